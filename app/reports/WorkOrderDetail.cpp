/*
 * Prints work orders in number order, each as a block: a header band, its charge lines, its
 * recommendations and a gap. The engine scans the work orders and calls printWorkOrder for one
 * that passes; that function then walks two related files by key, from the order's first entry
 * until the order number changes. The bands show the global record buffers and two variables
 * computed here, so a value must be in place before its band prints. WRK has to stay unchanged
 * throughout, as both walks compare against it.
 */
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/reports/LayoutItems.h"
#include "app/reports/ReportValues.h"
#include "app/reports/WorkOrderReports.h"
#include "app/reports/WorkOrderSelection.h"

#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"

#include <cstring>
#include <limits>
#include <string>

namespace qz::app {

namespace {

using namespace ui::report;
using namespace layout;

std::string customerName; // string 40
double extended = 0;      // the charge line's quantity x charge

// Indexes into kBands, so the two must keep the same order. It is not the order of printing:
// HeadingBand is last here but prints ahead of the recommendations.
enum DetailBand { WorkOrderBand, ChargeBand, RecommendationBand, SpacerBand, HeadingBand };

// The column headings of the charges are part of this band, so they appear even for an order
// without charge lines.
const Item kWorkOrderItems[] = {
    text(104, 104, "Work Order", &kArial20),
    field(1667, 104, "s20", value(WRK.WO_NUMBER), &kArial20),
    rule(0, 417, 7500),
    text(104, 521, "Schd Date"),
    field(833, 521, "D1B", value(WRK.SCHEDULED_DATE)),
    text(1667, 521, "Compl Date"),
    field(2500, 521, "D1B", value(WRK.COMPLETEDDATE)),
    text(3542, 521, "Customer"),
    field(4271, 521, "s54", value(customerName)),
    text(104, 729, "Schd Time"),
    field(833, 729, "T3B", value(WRK.SCHEDULED_TIME)),
    text(1667, 729, "Compl Time"),
    field(2500, 729, "T3B", value(WRK.TIME2)),
    text(3750, 729, "Status"),
    field(4271, 729, "s20", value(WRK.STATUS)),
    text(208, 1042, "Work order charges"),
    text(0, 1250, "#"),
    text(417, 1250, "Procedure"),
    text(1250, 1250, "Description"),
    text(4688, 1250, "Quantity"),
    text(5417, 1250, "Charge"),
    text(6250, 1250, "Extended"),
    rule(0, 1458, 7500),
};
const Item kChargeItems[] = {
    field(0, 0, "N3B", value(WDT.ITEMNUMBER)),     field(417, 0, "s10", value(WDT.PROC)),
    field(1250, 0, "s50", value(WDT.DESCRIPTION)), field(4792, 0, "N5.2B", value(WDT.QUANTITY)),
    field(5313, 0, "N8.2", value(WDT.CHARGE)),     field(6250, 0, "N-10.2B", value(extended)),
};
const Item kRecommendationItems[] = {
    field(104, 0, "D1B", value(WRC.DATE)),
    field(833, 0, "s20", value(WRC.PROC)),
    field(1771, 0, "s70", value(WRC.COMMENT)),
};
const Item kHeadingItems[] = {
    text(2656, 104, "Recommendations", &kArial14),
    text(156, 417, "Date"),
    text(833, 417, "Procedure"),
    text(1823, 417, "Comment"),
    rule(0, 625, 7500),
};
// The first number is the band's height. The spacer has no items and just moves the print position
// down by 500. An order with three charges and two recommendations takes 1500 + 3 x 198 + 688 + 2
// x 198 + 500 = 3678 of the 9000 available.
const Band kBands[] = {
    {1500, kArial10, kWorkOrderItems},     {198, kArial10, kChargeItems},
    {198, kArial10, kRecommendationItems}, {500, kArial10, {}},
    {688, kArial10, kHeadingItems},
};

const Layout kLayout{.orientation = Orientation::Portrait,
                     .detail = {500, 500, 7500, 9000},
                     .headerArea = {500, 500, 6000, 52},
                     .bands = kBands};

FileDeclaration* const kFiles[] = {&CustomerFile, &WorkDetailFile, &WorkOrderFile,
                                   &WorkRecommendationFile};

// Starts at this order's number with item 0, then reads forward. The walk ends on an error, such
// as the end of the file, or on the first line of another order; that line is left in WDT but not
// printed. The comparison uses WRK because each read overwrites WDT.
void printChargeLines(ReportPrinter& printer) {
    std::memcpy(WDT.WO_NUMBER, WRK.WO_NUMBER, sizeof WDT.WO_NUMBER);
    WDT.ITEMNUMBER = 0;
    files::setKeyValue(WorkDetailFile, WDT_WONUMBERSORT);
    if (rt::errorCode() != 0) return;
    for (;;) {
        files::next(WorkDetailFile);
        if (rt::errorCode() != 0 ||
            std::memcmp(WDT.WO_NUMBER, WRK.WO_NUMBER, sizeof WDT.WO_NUMBER) != 0)
            return;
        // Computed before the band, which shows it: quantity 2 at 45.50 gives 91.00.
        extended = WDT.QUANTITY * WDT.CHARGE;
        printer.printBand(ChargeBand);
    }
}

// Works like printChargeLines, with the lowest possible date as the start, so undated
// recommendations are found too.
void printRecommendations(ReportPrinter& printer) {
    std::memcpy(WRC.WORKORDER_NUMBER, WRK.WO_NUMBER, sizeof WRC.WORKORDER_NUMBER);
    WRC.DATE = std::numeric_limits<int32_t>::min();
    files::setKeyValue(WorkRecommendationFile, WRC_WORKORDERSORT);
    if (rt::errorCode() != 0) return;
    for (bool first = true;; first = false) {
        files::next(WorkRecommendationFile);
        if (rt::errorCode() != 0 ||
            std::memcmp(WRC.WORKORDER_NUMBER, WRK.WO_NUMBER, sizeof WRC.WORKORDER_NUMBER) != 0)
            return;
        // The heading waits until a matching record has been read, so an order without
        // recommendations gets none.
        if (first) printer.printBand(HeadingBand);
        printer.printBand(RecommendationBand);
    }
}

// The customer must be loaded before the name is built from it. The spacer follows whether or not
// the two walks printed anything.
void printWorkOrder(ReportPrinter& printer) {
    lookUpCustomer();
    customerName = customerFullName(40);
    printer.printBand(WorkOrderBand);
    printChargeLines(printer);
    printRecommendations(printer);
    printer.printBand(SpacerBand);
}

} // namespace

// Scanned and positioned by number. The walks in the print step read other files, so they do not
// move the scan of WorkOrderFile.
const ReportDefinition kWorkOrderDetailReport{.name = "RPTWODETAIL",
                                              .layout = &kLayout,
                                              .files = kFiles,
                                              .quickScan = kWorkOrderAndCustomer,
                                              .scanned = &WorkOrderFile,
                                              .key = &WRK_WONUMBERSORT,
                                              .position = &positionAtNumberStart,
                                              .wholeFile = false,
                                              .test = &numberOrderTest,
                                              .print = &printWorkOrder,
                                              .openEnds = kWorkOrderOpenEnds};

} // namespace qz::app
