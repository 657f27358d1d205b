#include "app/browse/BrowseProcedures.h"

#include "app/browse/CustomerBrowses.h"
#include "app/browse/PriceListBrowses.h"
#include "app/browse/RecommendationBrowse.h"
#include "app/browse/WorkOrderBrowses.h"
#include "app/data/Files.h"
#include "app/data/OpenDataFile.h"
#include "app/procedures/Procedures.h"
#include "platform/ui/Window.h"

namespace qz::app {
namespace {

// About the rows of a browse's page.
constexpr int kPageRows = 20;

} // namespace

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
    // So does a page of customers and one of work orders read once: the driver's read path and
    // the files' first pages are then in memory.
    ui::prepareBeforeOpening([] {
        readAhead(CustomerFile, CUS_LASTNAMESORT, kPageRows);
        readAhead(WorkOrderFile, WRK_WONUMBERSORT, kPageRows);
    });
}

} // namespace qz::app
