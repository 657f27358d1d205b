/*
 * Builds the criteria windows of five work order reports and the procedures that open them. Four
 * windows share one control list, one set of bindings and one set of switched ranges; receivables
 * has its own, without the completed dates but with a minimum amount. Control numbers come from
 * the position in the list, and the bindings and ranges repeat them as literals, so adding or
 * moving a control means changing those tables too. The bindings all point into the single global
 * Criteria, and each procedure hands a static definition to runOptionWindow and waits for it.
 */
#include "app/reports/WorkOrderOptions.h"

#include "app/data/Files.h"
#include "app/reports/Criteria.h"
#include "app/reports/OptionWindow.h"
#include "app/reports/ReportValues.h"
#include "app/reports/WorkOrderReports.h"
#include "app/reports/WorkOrderSelection.h"

#include "platform/core/Text.h"

#include <vector>

namespace qz::app {

namespace {

using ui::ControlDef;
using ui::ControlKind;
namespace attr = ui::attr;

// The columns leave room for entries up to 86 wide: 126 + 86 = 212, where the end entry begins,
// and 212 + 86 = 298 in a window 300 wide. The widest rows use 82.
constexpr int kCheckX = 6, kPromptX = 58, kStartX = 126, kEndX = 212;
constexpr int kRowStep = 16;

constexpr ControlDef check(int number, const char* text, int y) {
    return {.number = number,
            .kind = ControlKind::Check,
            .text = text,
            .x = kCheckX,
            .y = y,
            .w = 50,
            .h = 12};
}
// Starts 2 lower and is 2 less high than the entry beside it, so both end on the same line.
constexpr ControlDef prompt(int number, const char* text, int y) {
    return {.number = number,
            .kind = ControlKind::Prompt,
            .text = text,
            .x = kPromptX,
            .y = y + 2,
            .w = 66,
            .h = 10};
}
constexpr ControlDef entry(int number, int x, int y, int w, const char* picture,
                           uint32_t attributes, const char* tip) {
    return {.number = number,
            .kind = ControlKind::Entry,
            .x = x,
            .y = y,
            .w = w,
            .h = 12,
            .picture = picture,
            .attributes = attributes,
            .tip = tip};
}
constexpr ControlDef radio(int number, const char* text, int x, int y) {
    return {.number = number,
            .kind = ControlKind::Radio,
            .text = text,
            .x = x,
            .y = y,
            .w = 56,
            .h = 10};
}
// The frame covers 6 to 294 across and must enclose the four radio buttons, the last of which ends
// at 14 + 3 x 72 + 56 = 286.
constexpr ControlDef option(int number, int y) {
    return {.number = number,
            .kind = ControlKind::Option,
            .text = "Status",
            .x = 6,
            .y = y,
            .w = 288,
            .h = 24};
}
constexpr ControlDef ok(int number, int y) {
    return {.number = number,
            .kind = ControlKind::Button,
            .text = "OK",
            .x = 186,
            .y = y,
            .w = 50,
            .h = 14,
            .attributes = attr::Default,
            .tip = "Create customer list report "};
}
constexpr ControlDef cancel(int number, int y) {
    return {.number = number,
            .kind = ControlKind::Button,
            .text = "Cancel",
            .x = 244,
            .y = y,
            .w = 50,
            .h = 14,
            .attributes = attr::Cancel,
            .tip = "Cancel the request for this report"};
}

// Rows count from 0: row(0) is 6, row(4) is 70 and row(5), the status frame, is 86.
constexpr int row(int i) {
    return 6 + i * kRowStep;
}

// One range row: its check box, prompt and two entries, numbered from first.
struct RangeRow {
    const char* check;
    const char* prompt;
    // Picture, attributes and width apply to both the start and the end entry.
    const char* picture;
    uint32_t attributes;
    int width;
    const char* startTip;
    const char* endTip;
};
constexpr RangeRow kNumberRow{"WO# Range",
                              "W.O. # Range:",
                              "s10",
                              attr::Upper,
                              60,
                              "Starting work order number",
                              "Ending work order number"};
constexpr RangeRow kScheduledRow{"Sched Date",
                                 "Sched Date Range:",
                                 "d1b",
                                 0,
                                 60,
                                 "Starting scheduled date for work orders",
                                 "Ending scheduled date"};
constexpr RangeRow kCompletedRow{
    "Compl Date",           "Compl Date Range:", "d1b", 0, 60, "Starting completed date",
    "Ending completed date"};
constexpr RangeRow kTechnicianRow{"Tech Range", "Tech Start:", "s20", attr::Caps, 82, "", ""};
constexpr RangeRow kJobCodeRow{"Job Range", "Job Start:", "s40", attr::Upper, 82, "", ""};

using Controls = std::vector<ControlDef>;

// Numbers follow the list size, so a control's number is its place counted from 1. Each row adds
// four: check box, prompt, start, end. The second row gets 5 to 8. The order of the pushes must
// match the numbers, and the bindings and ranges depend on them.
void addRange(Controls& controls, int line, const RangeRow& r) {
    const int first = int(controls.size()) + 1;
    controls.push_back(check(first, r.check, row(line)));
    controls.push_back(prompt(first + 1, r.prompt, row(line)));
    controls.push_back(
        entry(first + 2, kStartX, row(line), r.width, r.picture, r.attributes, r.startTip));
    controls.push_back(
        entry(first + 3, kEndX, row(line), r.width, r.picture, r.attributes, r.endTip));
}

// The status option with its four radio buttons on line 5, then OK and Cancel.
void addStatusAndButtons(Controls& controls) {
    // After the 20 range controls of the work order windows this gives option 21, radios 22 to 25,
    // OK 26 and Cancel 27. After the 18 controls of receivables it gives 19, 20 to 23, 24 and 25.
    // The constants in wocontrol and arcontrol have to agree.
    const int first = int(controls.size()) + 1;
    // Row 5 is free in both windows: one fills rows 0 to 4 with ranges, the other with four ranges
    // and the minimum.
    controls.push_back(option(first, row(5)));
    for (int i = 0; i < 4; ++i)
        controls.push_back(radio(first + 1 + i, StatusChoices[i], 14 + 72 * i, row(5) + 10));
    controls.push_back(ok(first + 5, 115));
    controls.push_back(cancel(first + 6, 115));
}

// Rows in this order take the numbers 1-4, 5-8, 9-12, 13-16 and 17-20; kWorkOrderBindings and
// kWorkOrderRanges are written to match.
const Controls kWorkOrderControls = [] {
    Controls c;
    int line = 0;
    for (const RangeRow* r :
         {&kNumberRow, &kScheduledRow, &kCompletedRow, &kTechnicianRow, &kJobCodeRow})
        addRange(c, line++, *r);
    addStatusAndButtons(c);
    return c;
}();

const Controls kReceivablesControls = [] {
    Controls c;
    int line = 0;
    for (const RangeRow* r : {&kNumberRow, &kScheduledRow, &kTechnicianRow, &kJobCodeRow})
        addRange(c, line++, *r);
    // The four ranges above take numbers 1 to 16, so 17 and 18 are written out; another range
    // before them would shift these, and the tables below as well.
    c.push_back(prompt(17, "Minimum Due:", row(line)));
    c.push_back(entry(18, kStartX, row(line), 60, "n10.2", 0, ""));
    addStatusAndButtons(c);
    return c;
}();

ui::WindowResource window(const char* name, const char* title, const Controls& controls) {
    return {.name = name,
            .title = title,
            .x = 29,
            .y = 21,
            .w = 300,
            .h = 135,
            .font = {"Arial", 9},
            .attributes = ui::winattr::Mdi,
            .controls = controls};
}

// The reset functions are plain pointers without arguments, so they reach the criteria through
// this name.
ReportCriteria& c = Criteria;

void blankNumbers() {
    storeField(c.Number.Start, sizeof c.Number.Start, "");
    storeField(c.Number.End, sizeof c.Number.End, "");
}
void blankTechnicians() {
    storeField(c.Technician.Start, sizeof c.Technician.Start, "");
    storeField(c.Technician.End, sizeof c.Technician.End, "");
}
// Sets the widest range rather than 0 to 0, which would leave dated orders beyond its end.
void resetScheduled() {
    c.Scheduled = {0, SwitchedOffDateEnd};
}
void resetCompleted() {
    c.Completed = {0, SwitchedOffDateEnd};
}

// Prompts hold no variable, so 2, 6, 10, 14 and 18 are absent. The status is bound to the option
// control, not to its radio buttons.
const ui::Binding kWorkOrderBindings[] = {
    bound(1, c.NumberOn),          bound(3, c.Number.Start),
    bound(4, c.Number.End),        bound(5, c.ScheduledOn),
    bound(7, c.Scheduled.Start),   bound(8, c.Scheduled.End),
    bound(9, c.CompletedOn),       bound(11, c.Completed.Start),
    bound(12, c.Completed.End),    bound(13, c.TechnicianOn),
    bound(15, c.Technician.Start), bound(16, c.Technician.End),
    bound(17, c.JobCodeOn),        bound(19, c.JobCode.Start),
    bound(20, c.JobCode.End),      bound(wocontrol::Status, c.Status),
};
// Each entry gives the check box, prompt, start and end of a row, the function that resets its
// values, and the flag behind the check box.
const SwitchedRange kWorkOrderRanges[] = {
    {1, 2, 3, 4, &blankNumbers, &c.NumberOn},
    {5, 6, 7, 8, &resetScheduled, &c.ScheduledOn},
    {9, 10, 11, 12, &resetCompleted, &c.CompletedOn},
    {13, 14, 15, 16, &blankTechnicians, &c.TechnicianOn},
    {17, 18, 19, 20, nullptr, &c.JobCodeOn}, // a job range only hides
};

// Numbers differ from the table above from 9 on: without the completed dates, technician moves
// from 13 up to 9 and job code from 17 to 13.
const ui::Binding kReceivablesBindings[] = {
    bound(1, c.NumberOn),     bound(3, c.Number.Start),           bound(4, c.Number.End),
    bound(5, c.ScheduledOn),  bound(7, c.Scheduled.Start),        bound(8, c.Scheduled.End),
    bound(9, c.TechnicianOn), bound(11, c.Technician.Start),      bound(12, c.Technician.End),
    bound(13, c.JobCodeOn),   bound(15, c.JobCode.Start),         bound(16, c.JobCode.End),
    bound(18, c.MinimumDue),  bound(arcontrol::Status, c.Status),
};
const SwitchedRange kReceivablesRanges[] = {
    {1, 2, 3, 4, &blankNumbers, &c.NumberOn},
    {5, 6, 7, 8, &resetScheduled, &c.ScheduledOn},
    {9, 10, 11, 12, &blankTechnicians, &c.TechnicianOn},
    {13, 14, 15, 16, nullptr, &c.JobCodeOn},
};

// Holds what the four work order windows share. The definition keeps the address of the window, so
// the caller must pass one that outlives it, as the constants below do.
OptionWindowDefinition workOrderOptions(const ui::WindowResource& w, const char* section,
                                        ui::Task<void> (*report)()) {
    return {.window = &w,
            .placementSection = section,
            .bindings = kWorkOrderBindings,
            .ranges = kWorkOrderRanges,
            .okButton = wocontrol::Ok,
            .cancelButton = wocontrol::Cancel,
            .keptOpen = &WorkOrderFile,
            .report = report};
}

} // namespace

// These windows are built at start-up from the control lists. Initialisation within a source file
// follows the order of definition, so the lists have to stay above.
const ui::WindowResource kWorkOrderSummaryWindow =
    window("SCRNWOSMMRY$WINDOW", "Work Order List Criteria", kWorkOrderControls);
const ui::WindowResource kWorkOrderDetailWindow =
    window("SCRNWODETAIL$WINDOW", "Work Order List Criteria", kWorkOrderControls);
const ui::WindowResource kTechnicianWindow =
    window("SCRNWOTECHRPRT$WINDOW", "Work Order By Technician Criteria", kWorkOrderControls);
const ui::WindowResource kWorkCompletedWindow =
    window("SCRNWORKCMPLTD$WINDOW", "Work Completed Criteria", kWorkOrderControls);
const ui::WindowResource kReceivablesWindow =
    window("SCRNACCTRCVBL$WINDOW", "Accounts Receivable Criteria", kReceivablesControls);

// The definition is static, so it is built on the first call and stays valid while the coroutine
// is suspended. The report is chosen by template argument, which yields a function without
// parameters, as the definition expects.
ui::Task<void> SCRNWOSMMRY() {
    static const OptionWindowDefinition d = workOrderOptions(
        kWorkOrderSummaryWindow, "ScrnWOSmmry", &reportProcedure<kWorkOrderSummaryReport>);
    auto run = runOptionWindow(d);
    co_await run;
}

ui::Task<void> SCRNWODETAIL() {
    static const OptionWindowDefinition d = workOrderOptions(
        kWorkOrderDetailWindow, "ScrnWODetail", &reportProcedure<kWorkOrderDetailReport>);
    auto run = runOptionWindow(d);
    co_await run;
}

ui::Task<void> SCRNWOTECHRPRT() {
    static const OptionWindowDefinition d =
        workOrderOptions(kTechnicianWindow, "ScrnWOTechRprt", &reportProcedure<kTechnicianReport>);
    auto run = runOptionWindow(d);
    co_await run;
}

ui::Task<void> SCRNWORKCMPLTD() {
    static const OptionWindowDefinition d = workOrderOptions(
        kWorkCompletedWindow, "ScrnWorkCmpltd", &reportProcedure<kWorkCompletedReport>);
    auto run = runOptionWindow(d);
    co_await run;
}

// Written out in full because its bindings, ranges and button numbers differ from those
// workOrderOptions fills in.
ui::Task<void> SCRNACCTRCVBL() {
    static const OptionWindowDefinition d{.window = &kReceivablesWindow,
                                          .placementSection = "ScrnAcctRcvbl",
                                          .bindings = kReceivablesBindings,
                                          .ranges = kReceivablesRanges,
                                          .okButton = arcontrol::Ok,
                                          .cancelButton = arcontrol::Cancel,
                                          .keptOpen = &WorkOrderFile,
                                          .report = &reportProcedure<kReceivablesReport>};
    auto run = runOptionWindow(d);
    co_await run;
}

} // namespace qz::app
