/*
 * Prints address labels for the customers that the customer listing would select, and runs the
 * option window that asks for the range. The report definition reuses the listing's files, start
 * position, test and open ends, so a change to that selection changes both reports. The engine
 * calls the print function once for each selected customer, with that customer in the record
 * buffer.
 */
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/reports/CustomerList.h"
#include "app/reports/LayoutItems.h"
#include "app/reports/ReportValues.h"
#include "app/reports/WorkOrderReports.h"
#include "app/reports/WorkOrderSelection.h"

namespace qz::app {

namespace {

using namespace ui::report;
using layout::field;

// Four lines a label; an empty second address line stays an empty line.
const Item kLabelItems[] = {
    field(104, 104, "s40", value(CustomerFullName)),
    field(104, 313, "s40", value(CUS.ADDRESS_1)),
    field(104, 521, "s40", value(CUS.ADDRESS_2)),
    field(104, 729, "s40", value(CustomerCityLine)),
};
// The band's height is the label stock's pitch.
const Band kLabel[] = {{1156, layout::kArial10, kLabelItems}};

// Six labels of 1156 take 6936 of the detail area's height of 7000; a seventh would need 8092.
const Layout kLayout{
    .orientation = Orientation::Portrait, .detail = {0, 0, 6000, 7000}, .bands = kLabel};

void printLabel(ReportPrinter& printer) {
    // Has to come before the band: two of the four lines show the strings it sets, which still
    // hold the previous customer's text until then.
    computeCustomerLines();
    printer.printBand(0);
}

} // namespace

const ReportDefinition kCustomerLabelsReport{.name = "RPTCUSTLBLS",
                                             .layout = &kLayout,
                                             .files = kCustomerFiles,
                                             .quickScan = kCustomerFiles,
                                             .scanned = &CustomerFile,
                                             .key = &CUS_LASTNAMESORT,
                                             .position = &positionAtNameStart,
                                             .wholeFile = false,
                                             .test = &nameAndRecallTest,
                                             .print = &printLabel,
                                             .openEnds = kCustomerOpenEnds,
                                             .fillsRecallEnd = true};

ui::Task<void> SCRNCUSTLBLS() {
    // The entries are bound to the same criteria as the listing's window, so a range typed there
    // also appears here.
    static const OptionWindowDefinition d{.window = &kCustomerLabelsWindow,
                                          .placementSection = "ScrnCustLbls",
                                          .bindings = kCustomerCriteriaBindings,
                                          .ranges = {},
                                          .okButton = kCustomerCriteriaOk,
                                          .cancelButton = kCustomerCriteriaCancel,
                                          .keptOpen = nullptr,
                                          .report = &reportProcedure<kCustomerLabelsReport>};
    auto run = runOptionWindow(d);
    co_await run;
}

} // namespace qz::app
