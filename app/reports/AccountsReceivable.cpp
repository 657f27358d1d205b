/*
 * Describes the receivables report as layout tables and two callbacks, joined in
 * kReceivablesReport. The test callback decides which work orders appear, and the print callback
 * looks up the customer, spreads the amount due over the aging buckets and prints the detail band.
 * The layout items are tied to the record buffers and the aged array, so these must be filled
 * before the band is printed. Totals over the same values are shown once, in the closing footer.
 */
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/reports/Criteria.h"
#include "app/reports/LayoutItems.h"
#include "app/reports/ReportValues.h"
#include "app/reports/WorkOrderReports.h"
#include "app/reports/WorkOrderSelection.h"

#include "platform/core/DateTime.h"

// Completed work orders with an amount due, in customer order, the amount in the column of
// its age against today.
namespace qz::app {

namespace {

using namespace ui::report;
using namespace layout;

constexpr int kPageWidth = 10000;

// The aging buckets: current, 30, 60 and 90 days.
double aged[4] = {};

const Item kHeaderItems[] = {
    headerTitle("Accounts Receivable"),       text(kLandscapePageAt, 208, "Page"),
    pageNumber(kLandscapeNumberAt, 208),      text(52, kHeadingsY, "Schd Date"),
    text(781, kHeadingsY, "Technician"),      text(1563, kHeadingsY, "Last Name"),
    text(2865, kHeadingsY, "Address Line 1"), text(4219, kHeadingsY, "City"),
    text(5313, kHeadingsY, "Phone"),          text(6354, kHeadingsY, "Current"),
    text(7031, kHeadingsY, "30 Days"),        text(7813, kHeadingsY, "60 Days"),
    text(8490, kHeadingsY, "90 Days"),        text(9531, kHeadingsY, "Total"),
    rule(52, kHeadingRuleY, kPageWidth - 52),
};
const Band kHeader{1000, kArial10, kHeaderItems};

// Column positions are repeated in the headings and the footer, so moving a column means changing
// all three tables.
const Item kDetailItems[] = {
    field(104, 0, "D1", value(WRK.SCHEDULED_DATE)),
    field(781, 0, "s10", value(WRK.TECHNICIAN)),
    field(1510, 0, "s20", value(CUS.LASTNAME)),
    field(2813, 0, "s20", value(CUS.ADDRESS_1)),
    field(4167, 0, "s20", value(CUS.CITY)),
    field(5313, 0, "P(###) ###-####PB", value(CUS.HOME_PHONE)),
    field(6250, 0, "n-10.2b", value(aged[0])),
    field(6979, 0, "n-10.2b", value(aged[1])),
    field(7708, 0, "n-10.2b", value(aged[2])),
    field(8438, 0, "n-10.2b", value(aged[3])),
    field(9167, 0, "n-12.2b", value(WRK.AMOUNTDUE)),
};
const Band kDetail[] = {{177, kArial8, kDetailItems}};

// The order matters, because the footer picks these sums by index: 0 to 3 for the buckets, 4 for
// the amount due. Each order fills one bucket, so the first four sums add up to the last.
const Total kTotals[] = {
    {.kind = TotalKind::Sum, .value = value(aged[0])},
    {.kind = TotalKind::Sum, .value = value(aged[1])},
    {.kind = TotalKind::Sum, .value = value(aged[2])},
    {.kind = TotalKind::Sum, .value = value(aged[3])},
    {.kind = TotalKind::Sum, .value = value(WRK.AMOUNTDUE)},
};

// The bucket totals use a picture one position wider than the detail fields and start about 52
// further left, as with 6198 against 6250, to keep the columns aligned.
const Item kGrandFooterItems[] = {
    rule(0, 26, kPageWidth),        total(6198, 104, "n-11.2b", 0), total(6927, 104, "n-11.2b", 1),
    total(7656, 104, "n-11.2b", 2), total(8385, 104, "n-11.2b", 3), total(9167, 104, "n-12.2b", 4),
};
const Band kGrandFooter{469, kArial8, kGrandFooterItems};
// Without a key the group closes once, after the last work order.
const Group kGroups[] = {{.footer = &kGrandFooter}};

// The areas must not overlap: the header ends at 250 + 1000 = 1250, where the detail begins, and
// the detail ends at 1250 + 6250 = 7500, above the footer area at 7600.
const Layout kLayout{.orientation = Orientation::Landscape,
                     .detail = {0, 1250, kPageWidth, 6250},
                     .pageHeader = &kHeader,
                     .headerArea = {0, 250, kPageWidth, 1000},
                     .footerArea = {0, 7600, 5979, 510}, // on the page: it is 8,500 high
                     .bands = kDetail,
                     .groups = kGroups,
                     .totals = kTotals};

RecordStatus receivableTest() {
    // Every step answers Skip: the records come in customer order, so an order that fails a test
    // says nothing about those after it.
    static constexpr TestStep kSteps[] = {
        {WorkOrderTest::Scheduled, true, RecordStatus::Skip},
        {WorkOrderTest::Technician, true, RecordStatus::Skip},
        {WorkOrderTest::JobCode, true, RecordStatus::Skip},
        {WorkOrderTest::Number, true, RecordStatus::Skip},
        {WorkOrderTest::Status, false, RecordStatus::Skip},
        {WorkOrderTest::Scheduled, false, RecordStatus::Skip},
    };
    // A date of 0 means not completed. Without this test ageOf would put such an order in the
    // oldest bucket.
    if (WRK.COMPLETEDDATE == 0) return RecordStatus::Skip;
    // Print means here only that no step turned the order down; the amount is still to be
    // compared.
    if (const RecordStatus status = testWorkOrder(kSteps); status != RecordStatus::Print)
        return status;
    // The minimum itself qualifies: with a minimum of 50, an order of 50.00 prints and one of
    // 49.99 does not.
    return WRK.AMOUNTDUE >= Criteria.MinimumDue ? RecordStatus::Print : RecordStatus::Skip;
}

// 0 current (completed at most 30 days ago, or after today), 1 to 3 the 30, 60 and 90 days.
int ageOf(int32_t completed, int32_t today) {
    // Each limit belongs to the younger bucket. With today as day 1000, day 970 gives 0, 969 and
    // 940 give 1, 939 and 910 give 2, and 909 gives 3.
    if (completed >= today - 30) return 0;
    if (completed >= today - 60) return 1;
    if (completed >= today - 90) return 2;
    return 3;
}

void printReceivable(ReportPrinter& printer) {
    // The name, address and phone columns read the customer record, so it is fetched before the
    // band is printed.
    lookUpCustomer();
    // The array outlives the record; without clearing it, the previous order's amount could appear
    // in a second column of this line.
    for (double& bucket : aged) bucket = 0;
    aged[ageOf(WRK.COMPLETEDDATE, todaySerial())] = WRK.AMOUNTDUE;
    printer.printBand(0);
}

} // namespace

// The whole file is read in customer order with no position function, which leaves the choice of
// records to receivableTest.
const ReportDefinition kReceivablesReport{.name = "RPRTACCTRCVBL",
                                          .layout = &kLayout,
                                          .files = kWorkOrderAndCustomer,
                                          .quickScan = kWorkOrderAndCustomer,
                                          .scanned = &WorkOrderFile,
                                          .key = &WRK_CUSTOMERSORT,
                                          .position = nullptr,
                                          .wholeFile = true,
                                          .test = &receivableTest,
                                          .print = &printReceivable,
                                          .openEnds = {kWorkOrderOpenEnds, 2}}; // not the job code

} // namespace qz::app
