#include "app/reports/WorkOrderOptions.h"

#include "app/data/Files.h"
#include "app/reports/Criteria.h"
#include "app/reports/OptionWindow.h"
#include "app/reports/ReportValues.h"
#include "app/reports/WorkOrderReports.h"
#include "app/reports/WorkOrderSelection.h"

#include "platform/core/Text.h"

namespace qz::app {

namespace {

using ui::ControlDef;
using ui::ControlKind;
namespace attr = ui::attr;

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

constexpr int row(int i) {
    return 6 + i * kRowStep;
}

constexpr ControlDef kWorkOrderControls[] = {
    check(1, "WO# Range", row(0)),
    prompt(2, "W.O. # Range:", row(0)),
    entry(3, kStartX, row(0), 60, "s10", attr::Upper, "Starting work order number"),
    entry(4, kEndX, row(0), 60, "s10", attr::Upper, "Ending work order number"),
    check(5, "Sched Date", row(1)),
    prompt(6, "Sched Date Range:", row(1)),
    entry(7, kStartX, row(1), 60, "d1b", 0, "Starting scheduled date for work orders"),
    entry(8, kEndX, row(1), 60, "d1b", 0, "Ending scheduled date"),
    check(9, "Compl Date", row(2)),
    prompt(10, "Compl Date Range:", row(2)),
    entry(11, kStartX, row(2), 60, "d1b", 0, "Starting completed date"),
    entry(12, kEndX, row(2), 60, "d1b", 0, "Ending completed date"),
    check(13, "Tech Range", row(3)),
    prompt(14, "Tech Start:", row(3)),
    entry(15, kStartX, row(3), 82, "s20", attr::Caps, ""),
    entry(16, kEndX, row(3), 82, "s20", attr::Caps, ""),
    check(17, "Job Range", row(4)),
    prompt(18, "Job Start:", row(4)),
    entry(19, kStartX, row(4), 82, "s40", attr::Upper, ""),
    entry(20, kEndX, row(4), 82, "s40", attr::Upper, ""),
    option(21, row(5)),
    radio(22, "Don't Care", 14, row(5) + 10),
    radio(23, "Open", 86, row(5) + 10),
    radio(24, "Completed", 158, row(5) + 10),
    radio(25, "Cancelled", 230, row(5) + 10),
    ok(26, 115),
    cancel(27, 115),
};

constexpr ControlDef kReceivablesControls[] = {
    check(1, "WO# Range", row(0)),
    prompt(2, "W.O. # Range:", row(0)),
    entry(3, kStartX, row(0), 60, "s10", attr::Upper, "Starting work order number"),
    entry(4, kEndX, row(0), 60, "s10", attr::Upper, "Ending work order number"),
    check(5, "Sched Date", row(1)),
    prompt(6, "Sched Date Range:", row(1)),
    entry(7, kStartX, row(1), 60, "d1b", 0, "Starting scheduled date for work orders"),
    entry(8, kEndX, row(1), 60, "d1b", 0, "Ending scheduled date"),
    check(9, "Tech Range", row(2)),
    prompt(10, "Tech Start:", row(2)),
    entry(11, kStartX, row(2), 82, "s20", attr::Caps, ""),
    entry(12, kEndX, row(2), 82, "s20", attr::Caps, ""),
    check(13, "Job Range", row(3)),
    prompt(14, "Job Start:", row(3)),
    entry(15, kStartX, row(3), 82, "s40", attr::Upper, ""),
    entry(16, kEndX, row(3), 82, "s40", attr::Upper, ""),
    prompt(17, "Minimum Due:", row(4)),
    entry(18, kStartX, row(4), 60, "n10.2", 0, ""),
    option(19, row(5)),
    radio(20, "Don't Care", 14, row(5) + 10),
    radio(21, "Open", 86, row(5) + 10),
    radio(22, "Completed", 158, row(5) + 10),
    radio(23, "Cancelled", 230, row(5) + 10),
    ok(24, 115),
    cancel(25, 115),
};

constexpr ui::WindowResource window(const char* name, const char* title,
                                    std::span<const ControlDef> controls) {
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

ReportCriteria& c = Criteria;

void blankNumbers() {
    storeField(c.Number.Start, sizeof c.Number.Start, "");
    storeField(c.Number.End, sizeof c.Number.End, "");
}
void blankTechnicians() {
    storeField(c.Technician.Start, sizeof c.Technician.Start, "");
    storeField(c.Technician.End, sizeof c.Technician.End, "");
}
void resetScheduled() {
    c.Scheduled = {0, SwitchedOffDateEnd};
}
void resetCompleted() {
    c.Completed = {0, SwitchedOffDateEnd};
}

const ui::Binding kWorkOrderBindings[] = {
    bound(1, c.NumberOn),      bound(3, c.Number.Start),      bound(4, c.Number.End),
    bound(5, c.ScheduledOn),   bound(7, c.Scheduled.Start),   bound(8, c.Scheduled.End),
    bound(9, c.CompletedOn),   bound(11, c.Completed.Start),  bound(12, c.Completed.End),
    bound(13, c.TechnicianOn), bound(15, c.Technician.Start), bound(16, c.Technician.End),
    bound(17, c.JobCodeOn),    bound(19, c.JobCode.Start),    bound(20, c.JobCode.End),
};
const SwitchedRange kWorkOrderRanges[] = {
    {1, 2, 3, 4, &blankNumbers, &c.NumberOn},
    {5, 6, 7, 8, &resetScheduled, &c.ScheduledOn},
    {9, 10, 11, 12, &resetCompleted, &c.CompletedOn},
    {13, 14, 15, 16, &blankTechnicians, &c.TechnicianOn},
    {17, 18, 19, 20, nullptr, &c.JobCodeOn}, // a job range only hides
};

const ui::Binding kReceivablesBindings[] = {
    bound(1, c.NumberOn),     bound(3, c.Number.Start),      bound(4, c.Number.End),
    bound(5, c.ScheduledOn),  bound(7, c.Scheduled.Start),   bound(8, c.Scheduled.End),
    bound(9, c.TechnicianOn), bound(11, c.Technician.Start), bound(12, c.Technician.End),
    bound(13, c.JobCodeOn),   bound(15, c.JobCode.Start),    bound(16, c.JobCode.End),
    bound(18, c.MinimumDue),
};
const SwitchedRange kReceivablesRanges[] = {
    {1, 2, 3, 4, &blankNumbers, &c.NumberOn},
    {5, 6, 7, 8, &resetScheduled, &c.ScheduledOn},
    {9, 10, 11, 12, &blankTechnicians, &c.TechnicianOn},
    {13, 14, 15, 16, nullptr, &c.JobCodeOn},
};

OptionWindowDefinition workOrderOptions(const ui::WindowResource& w, const char* section,
                                        ui::Task<void> (*report)()) {
    return {.window = &w,
            .placementSection = section,
            .bindings = kWorkOrderBindings,
            .ranges = kWorkOrderRanges,
            .okButton = wocontrol::Ok,
            .cancelButton = wocontrol::Cancel,
            .statusOption = wocontrol::Status,
            .keptOpen = &WorkOrderFile,
            .report = report};
}

} // namespace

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

ui::Task<void> SCRNACCTRCVBL() {
    static const OptionWindowDefinition d{.window = &kReceivablesWindow,
                                          .placementSection = "ScrnAcctRcvbl",
                                          .bindings = kReceivablesBindings,
                                          .ranges = kReceivablesRanges,
                                          .okButton = arcontrol::Ok,
                                          .cancelButton = arcontrol::Cancel,
                                          .statusOption = arcontrol::Status,
                                          .keptOpen = &WorkOrderFile,
                                          .report = &reportProcedure<kReceivablesReport>};
    auto run = runOptionWindow(d);
    co_await run;
}

} // namespace qz::app
