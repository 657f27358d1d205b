#include "app/browse/BrowseProcedures.h"

#include "app/browse/CustomerBrowses.h"
#include "app/browse/PriceListBrowses.h"
#include "app/browse/RecommendationBrowse.h"
#include "app/browse/WorkOrderBrowses.h"
#include "app/procedures/Procedures.h"
#include "platform/ui/Window.h"

namespace qz::app {

void registerBrowses() {
    struct Entry {
        const char* name;
        Procedure procedure;
    };
    const Entry browses[] = {
        {"BRWSECUSTNAME", &BRWSECUSTNAME}, {"BRWSCUSTID", &BRWSCUSTID},
        {"BRWSCUSTWO", &BRWSCUSTWO},       {"BRWSEWONUMBER", &BRWSEWONUMBER},
        {"BRWSOPENWO", &BRWSOPENWO},       {"BRWSEWOSCHEDDATE", &BRWSEWOSCHEDDATE},
        {"BRWSEWORCMND", &BRWSEWORCMND},   {"BRWSPROC", &BRWSPROC},
        {"BRWSEMPLOYEE", &BRWSEMPLOYEE},
    };
    for (const Entry& e : browses) registerProcedure(e.name, e.procedure);
    // The browses all look alike: one prepared at start-up makes the first of any open quickly.
    ui::prepareBeforeOpening(kCustomerNameBrowseWindow);
}

} // namespace qz::app
