/*
 * Supplies two report definitions that the engine drives through plain function pointers:
 * position, test, print. Data passes through the global record buffers; layout items and totals
 * are bound to those buffers and to two computed doubles, so a callback fills them first and then
 * prints band 0. The first report scans work orders by scheduled date and fetches the customer
 * when an order prints. The second scans charge lines from the start of a key, loads the related
 * records inside its test, and its print step relies on what that test left in the buffers.
 */
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/reports/Criteria.h"
#include "app/reports/LayoutItems.h"
#include "app/reports/ReportValues.h"
#include "app/reports/WorkOrderReports.h"
#include "app/reports/WorkOrderSelection.h"

#include <cstring>
#include <limits>

// The two landscape reports grouped by technician: work orders by scheduled day, and the
// charge lines with the commission and production rate each earns.
namespace qz::app {

namespace {

using namespace ui::report;
using namespace layout;

constexpr int kPageWidth = 10000;
// The page footer sits right under the detail area: the page is 8,500 high in landscape.
constexpr Area kLandscapeFooter{0, 7600, 5990, 510};

// --- by technician -----------------------------------------------------------------------

const Item kTechHeaderItems[] = {
    headerTitle("Work Order by Technician"), text(kLandscapePageAt, 208, "Page"),
    pageNumber(kLandscapeNumberAt, 208),     text(52, kHeadingsY, "WO #"),
    text(927, kHeadingsY, "Schd Date"),      text(1615, kHeadingsY, "Time"),
    text(2031, kHeadingsY, "Technician"),    text(2813, kHeadingsY, "Last Name"),
    text(4167, kHeadingsY, "Address 1"),     text(6615, kHeadingsY, "City"),
    text(7656, kHeadingsY, "Phone"),         text(8646, kHeadingsY, "Job Code"),
    rule(0, kHeadingRuleY, kPageWidth),
};
const Band kTechHeader{1000, kArial10, kTechHeaderItems};

// Items carry bindings to the record buffers rather than values, so this one constant array serves
// for each record: whatever WRK and CUS hold when the band prints is what appears.
const Item kTechDetailItems[] = {
    field(52, 0, "s20", value(WRK.WO_NUMBER), &kArial10),
    field(980, 0, "D1", value(WRK.SCHEDULED_DATE)),
    field(1510, 0, "T3B", value(WRK.SCHEDULED_TIME)),
    field(2083, 0, "s10", value(WRK.TECHNICIAN)),
    field(2813, 0, "s20", value(CUS.LASTNAME)),
    field(4167, 0, "s40", value(CUS.ADDRESS_1)),
    field(6615, 0, "s15", value(CUS.CITY)),
    field(7656, 0, "s14", value(CUS.HOME_PHONE)),
    field(8646, 0, "s20", value(WRK.JOBCODE)),
};
const Band kTechDetail[] = {{177, kArial8, kTechDetailItems}};

// Indexes into kTechTotals, used by the total() items of the two footers; keep both lists in the
// same order or a footer shows the wrong count.
enum TechTotal { TechGroupCount, TechRunningCount };
const Total kTechTotals[] = {
    {.kind = TotalKind::Count, .reset = TotalReset::Group, .group = 0},
    {.kind = TotalKind::Count, .reset = TotalReset::Never},
};

const Item kTechFooterItems[] = {
    text(677, 52, "Work Orders for"),
    field(1823, 52, "s20", value(WRK.TECHNICIAN)),
    text(3333, 52, "="),
    total(3490, 52, "N4", TechGroupCount),
};
const Band kTechFooter{344, kArial10, kTechFooterItems};
// The key is the technician alone: a change of date does not by itself close a group.
const Group kTechGroups[] = {{.key = value(WRK.TECHNICIAN), .footer = &kTechFooter}};

// This count has no reset, so the foot of a page shows the orders so far and the last page shows
// the count for the whole report.
const Item kTechPageFooterItems[] = {
    text(313, 52, "Total Work Orders:"),
    total(1563, 52, "N6", TechRunningCount),
};
const Band kTechPageFooter{510, kArial10, kTechPageFooterItems};

// The areas stack without overlap: the header runs from 250 to 1250, where the detail begins; the
// detail ends at 1250 + 6250 = 7500, and the footer starts at 7600. A change to one height has to
// be carried into the areas below it.
const Layout kTechLayout{.orientation = Orientation::Landscape,
                         .detail = {0, 1250, kPageWidth, 6250},
                         .pageHeader = &kTechHeader,
                         .headerArea = {0, 250, kPageWidth, 1000},
                         .pageFooter = &kTechPageFooter,
                         .footerArea = kLandscapeFooter,
                         .bands = kTechDetail,
                         .groups = kTechGroups,
                         .totals = kTechTotals};

// Puts the lowest technician and time beside the start date, so the scan begins before the first
// order of that day. The time is the smallest 32-bit number because 0 could be a stored value and
// would pass over anything below it.
void positionAtScheduledStart() {
    WRK.SCHEDULED_DATE = Criteria.Scheduled.Start;
    std::memset(WRK.TECHNICIAN, ' ', sizeof WRK.TECHNICIAN);
    WRK.SCHEDULED_TIME = std::numeric_limits<int32_t>::min();
}

// Scheduled is listed first with Stop because the scan runs in date order: past the end date no
// later record can match. The other criteria do not follow that order, so they have to Skip; a
// Stop there would drop matching orders further on.
RecordStatus scheduledOrderTest() {
    static constexpr TestStep kSteps[] = {
        {WorkOrderTest::Scheduled, false, RecordStatus::Stop},
        {WorkOrderTest::Completed, true, RecordStatus::Skip},
        {WorkOrderTest::Scheduled, true, RecordStatus::Skip},
        {WorkOrderTest::Technician, true, RecordStatus::Skip},
        {WorkOrderTest::JobCode, true, RecordStatus::Skip},
        {WorkOrderTest::Number, true, RecordStatus::Skip},
        {WorkOrderTest::Status, false, RecordStatus::Skip},
    };
    return testWorkOrder(kSteps);
}

// The customer plays no part in the test, so it is fetched here, for orders that passed, and
// before the band because four of its columns show CUS.
void printScheduled(ReportPrinter& printer) {
    lookUpCustomer();
    printer.printBand(0);
}

// --- work completed ----------------------------------------------------------------------

double commission = 0;     // the line's charge x the level's percentage x quantity
// Both doubles are bound into the detail band and the sums, so they need static lifetime and must
// be set before the band is printed.
double productionRate = 0; // the level's bonus x quantity

const Item kDoneHeaderItems[] = {
    headerTitle("Work Order by Technician"), text(kLandscapePageAt, 208, "Page"),
    pageNumber(kLandscapeNumberAt, 208),     text(52, kHeadingsY, "WO #"),
    text(927, kHeadingsY, "Schd Date"),      text(1667, kHeadingsY, "Technician"),
    text(2448, kHeadingsY, "Last Name"),     text(4010, kHeadingsY, "Job Code"),
    text(5365, kHeadingsY, "Procedure"),     text(8125, kHeadingsY, "Commission"),
    text(9219, kHeadingsY, "Prod Rate"),     rule(0, kHeadingRuleY, kPageWidth),
};
const Band kDoneHeader{1000, kArial10, kDoneHeaderItems};

const Item kDoneDetailItems[] = {
    field(52, 0, "s20", value(WRK.WO_NUMBER), &kArial10),
    field(980, 0, "D1", value(WRK.SCHEDULED_DATE)),
    field(1667, 0, "s10", value(WRK.TECHNICIAN)),
    field(2448, 0, "s20", value(CUS.LASTNAME)),
    field(3958, 0, "s20", value(WRK.JOBCODE)),
    field(5313, 0, "s10", value(WDT.PROC)),
    field(6042, 0, "s30", value(WDT.DESCRIPTION)),
    field(8281, 0, "N10.2B", value(commission)),
    field(9219, 0, "N10.2B", value(productionRate)),
};
const Band kDoneDetail[] = {{177, kArial8, kDoneDetailItems}};

// Positions in kDoneGroups, outermost first; the totals name their group by these numbers.
enum DoneGroup { AllLines, ByTechnician };
// Positions in kDoneTotals, in the same order: three that start again with each technician, then
// the same three running through the whole report for the grand footer.
enum DoneTotal { TechLines, TechCommission, TechRate, AllCount, AllCommission, AllRate };
const Total kDoneTotals[] = {
    {.kind = TotalKind::Count, .reset = TotalReset::Group, .group = ByTechnician},
    {.kind = TotalKind::Sum,
     .value = value(commission),
     .reset = TotalReset::Group,
     .group = ByTechnician},
    {.kind = TotalKind::Sum,
     .value = value(productionRate),
     .reset = TotalReset::Group,
     .group = ByTechnician},
    {.kind = TotalKind::Count, .reset = TotalReset::Never},
    {.kind = TotalKind::Sum, .value = value(commission), .reset = TotalReset::Never},
    {.kind = TotalKind::Sum, .value = value(productionRate), .reset = TotalReset::Never},
};

const Item kDoneTechFooterItems[] = {
    text(833, 52, "Work Orders for"),
    field(1823, 52, "s20", value(WRK.TECHNICIAN)),
    text(3333, 52, "="),
    total(3490, 52, "N4", TechLines),
    rule(8125, 26, 1823),
    total(8229, 52, "N11.2B", TechCommission),
    total(9167, 52, "N11.2B", TechRate),
};
const Band kDoneTechFooter{344, kArial8, kDoneTechFooterItems};

const Item kDoneGrandFooterItems[] = {
    rule(0, 26, kPageWidth),
    text(1354, 104, "Total Work Orders:"),
    total(2656, 104, "N8", AllCount),
    text(3698, 104, "Total Commission:"),
    total(5000, 104, "N12.2B", AllCommission),
    text(6146, 104, "Total Production Rate:"),
    total(7656, 104, "N11.2B", AllRate),
};
const Band kDoneGrandFooter{469, kArial10, kDoneGrandFooterItems};

// The outer group has no key: it closes once, after the last line, with the grand totals.
const Group kDoneGroups[] = {
    {.footer = &kDoneGrandFooter},
    {.key = value(WRK.TECHNICIAN), .footer = &kDoneTechFooter},
};

// There is no page footer band here, unlike the first report: the grand totals belong to the outer
// group's footer and so appear once, at the end.
const Layout kDoneLayout{.orientation = Orientation::Landscape,
                         .detail = {0, 1250, kPageWidth, 6250},
                         .pageHeader = &kDoneHeader,
                         .headerArea = {0, 250, kPageWidth, 1000},
                         .footerArea = kLandscapeFooter,
                         .bands = kDoneDetail,
                         .groups = kDoneGroups,
                         .totals = kDoneTotals};

// Holds the scanned file and the ones lookUpLine reads; a further look-up needs its file added
// here, so that the engine opens it.
FileDeclaration* const kDoneFiles[] = {&WorkDetailFile, &ProcedureFile, &WorkOrderFile,
                                       &EmployeeFile, &CustomerFile};

// Element level (1 to 5) of a rate array; a level outside them (0 is allowed on the employee
// form) earns nothing.
template <class T, size_t N> double rateAt(const T (&rates)[N], uint8_t level) {
    // Levels count from 1 and the array from 0: level 3 reads rates[2]. The range check comes
    // first, since level 0 would index before the array and level 6 of five rates past its end.
    return level >= 1 && level <= N ? double(rates[level - 1]) : 0.0;
}

// Follows the links from the charge line in the buffer. The work order has to be read before the
// employee, whose name comes from WRK.TECHNICIAN, and before the customer. The results of lookUp
// are not checked: a miss clears that record, so stale data from the line before cannot leak into
// this one. Each copy takes the width of the target field, so the source must be at least as wide.
void lookUpLine() {
    std::memcpy(PRO.PROC, WDT.PROC, sizeof PRO.PROC);
    lookUp(ProcedureFile, PRO_PROCSORT);
    std::memcpy(WRK.WO_NUMBER, WDT.WO_NUMBER, sizeof WRK.WO_NUMBER);
    lookUp(WorkOrderFile, WRK_WONUMBERSORT);
    std::memcpy(EMP.NAME, WRK.TECHNICIAN, sizeof EMP.NAME);
    lookUp(EmployeeFile, EMP_BYNAME);
    lookUpCustomer();
}

// The criteria concern the work order, not the line, so the related records are loaded before
// anything is tested. No step says Stop, because the scan is not ordered by these criteria and a
// later line may still match.
RecordStatus completedLineTest() {
    static constexpr TestStep kSteps[] = {
        {WorkOrderTest::Completed, true, RecordStatus::Skip},
        {WorkOrderTest::Scheduled, true, RecordStatus::Skip},
        {WorkOrderTest::Technician, true, RecordStatus::Skip},
        {WorkOrderTest::JobCode, true, RecordStatus::Skip},
        {WorkOrderTest::Number, true, RecordStatus::Skip},
        {WorkOrderTest::Status, false, RecordStatus::Skip},
    };
    lookUpLine();
    if (const RecordStatus status = testWorkOrder(kSteps); status != RecordStatus::Print)
        return status;
    // A line passes when either rate is nonzero. With bonus level 2 at rate 0 and commission level
    // 0, both calls give 0 and the line is skipped, so it enters neither the counts nor the sums.
    const bool earns =
        rateAt(PRO.BONUS, EMP.BONUSLEVEL) != 0 || rateAt(PRO.COMMISSION, EMP.COMMISIONLEVEL) != 0;
    return earns ? RecordStatus::Print : RecordStatus::Skip;
}

// Uses PRO, EMP and WDT as completedLineTest left them; nothing may reload them in between. A
// bonus of 2 at quantity 3 gives a rate of 6. A charge of 80 at 5 percent and quantity 2 gives 80
// x 0.05 x 2 = 8. Both are set before the band prints, because the band shows them and the totals
// add them up.
void printCompletedLine(ReportPrinter& printer) {
    productionRate = rateAt(PRO.BONUS, EMP.BONUSLEVEL) * WDT.QUANTITY;
    commission = WDT.CHARGE * (rateAt(PRO.COMMISSION, EMP.COMMISIONLEVEL) / 100.0) * WDT.QUANTITY;
    printer.printBand(0);
}

} // namespace

// The start position and the Stop in the test together confine the reading to the date range,
// which is why progress does not count against the whole file.
const ReportDefinition kTechnicianReport{.name = "RPRTWOTECH",
                                         .layout = &kTechLayout,
                                         .files = kWorkOrderAndCustomer,
                                         .quickScan = kWorkOrderAndCustomer,
                                         .scanned = &WorkOrderFile,
                                         .key = &WRK_SCHEDTECH,
                                         .position = &positionAtScheduledStart,
                                         .wholeFile = false,
                                         .test = &scheduledOrderTest,
                                         .print = &printScheduled,
                                         .openEnds = kWorkOrderOpenEnds};

// With no start position and no Stop the scan reads the file to its end, so progress can be
// measured against the record count. The groups break on WRK.TECHNICIAN, so the key has to deliver
// the lines technician by technician.
const ReportDefinition kWorkCompletedReport{.name = "RPRTWORKCMPLTD",
                                            .layout = &kDoneLayout,
                                            .files = kDoneFiles,
                                            .quickScan = kDoneFiles,
                                            .scanned = &WorkDetailFile,
                                            .key = &WDT_TECHSORT,
                                            .position = nullptr,
                                            .wholeFile = true,
                                            .test = &completedLineTest,
                                            .print = &printCompletedLine,
                                            .openEnds = kWorkOrderOpenEnds};

} // namespace qz::app
