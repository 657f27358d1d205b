/*
 * Prints one line for each selected work order, with its number, scheduled date, customer and
 * status. The definition at the end ties the layout to the shared selection: the positioning and
 * testing come from there, and only the printing is done here. The detail items read the record
 * buffers and customerName in place, so these must be filled before the band is printed.
 */
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/reports/LayoutItems.h"
#include "app/reports/ReportValues.h"
#include "app/reports/WorkOrderReports.h"
#include "app/reports/WorkOrderSelection.h"

#include <string>

namespace qz::app {

namespace {

using namespace ui::report;
using namespace layout;

// Lives at file level because a detail item is bound to it; printWorkOrder rewrites it for each
// work order.
std::string customerName; // string 40

const Item kHeaderItems[] = {
    headerTitle("Work Order Summary"),   text(kPortraitPageAt, 208, "Page"),
    pageNumber(kPortraitNumberAt, 208),  text(52, kHeadingsY, "WO #"),
    text(1000, kHeadingsY, "Schd Date"), text(1771, kHeadingsY, "Customer"),
    text(4063, kHeadingsY, "Status"),    rule(0, kHeadingRuleY, 6000),
};
const Band kHeader{1000, kArial10, kHeaderItems};

// The horizontal positions 52, 1000, 1771 and 4063 repeat those of the headings; move both
// together or the columns no longer line up.
const Item kDetailItems[] = {
    field(52, 0, "s20", value(WRK.WO_NUMBER)),
    field(1000, 0, "D1", value(WRK.SCHEDULED_DATE)),
    field(1771, 0, "s30", value(customerName)),
    field(4063, 0, "s20", value(WRK.STATUS)),
};
const Band kDetail[] = {{177, kArial10, kDetailItems}};

// The areas stack without overlapping: the header runs from 1000 to 2000, the detail to 9000 and
// the footer to 10000.
const Layout kLayout{.orientation = Orientation::Portrait,
                     .detail = {1000, 2000, 6000, 7000},
                     .pageHeader = &kHeader,
                     .headerArea = {1000, 1000, 6000, 1000},
                     .footerArea = {1000, 9000, 6000, 1000},
                     .bands = kDetail};

void printWorkOrder(ReportPrinter& printer) {
    lookUpCustomer();
    customerName = customerFullName(40);
    // Band 0 is the single entry of kDetail.
    printer.printBand(0);
}

} // namespace

// The key has to stay the work-order number, since numberOrderTest ends the scan at the first
// number out of range.
const ReportDefinition kWorkOrderSummaryReport{.name = "RPTWOSMMRY",
                                               .layout = &kLayout,
                                               .files = kWorkOrderAndCustomer,
                                               .quickScan = kWorkOrderAndCustomer,
                                               .scanned = &WorkOrderFile,
                                               .key = &WRK_WONUMBERSORT,
                                               .position = &positionAtNumberStart,
                                               .wholeFile = false,
                                               .test = &numberOrderTest,
                                               .print = &printWorkOrder,
                                               .openEnds = kWorkOrderOpenEnds};

} // namespace qz::app
