/*
 * Runs an option window from opening to closing as one event loop. Entries edit the shared
 * criteria in place; a check box hides or shows its range, OK leads to Completed and so to the
 * report, and Cancel posts the close that ends the loop. Values are shown again after steps that
 * may have changed them.
 */
#include "app/reports/OptionWindow.h"

#include "app/data/UseCounts.h"
#include "app/procedures/CallWords.h"
#include "app/procedures/Placement.h"

#include "platform/ui/Window.h"

#include <vector>

namespace qz::app {

namespace {

void showRange(ui::Window& window, const SwitchedRange& range) {
    const bool hide = *range.flag == 0;
    for (int control : {range.prompt, range.start, range.end})
        if (window.hidden(control) != hide) window.setHidden(control, hide);
}

const SwitchedRange* rangeOf(const OptionWindowDefinition& d, int control) {
    for (const SwitchedRange& range : d.ranges)
        if (range.check == control) return &range;
    return nullptr;
}

} // namespace

ui::Task<void> runOptionWindow(const OptionWindowDefinition& d) {
    CallRequest = 0;
    CallResponse = 0;
    if (d.keptOpen) useFile(*d.keptOpen);
    ui::Window window(*d.window, std::vector<ui::Binding>(d.bindings.begin(), d.bindings.end()));
    // The criteria may have changed anywhere meanwhile: another window or the report.
    auto redisplay = [&] { window.redisplay(); };
    window.open();
    restorePlacement(window, d.placementSection);
    for (const SwitchedRange& range : d.ranges) showRange(window, range);
    redisplay();
    while (auto ev = co_await window.nextEvent()) {
        switch (ev.number) {
        case ui::event::Accepted:
            if (const SwitchedRange* range = rangeOf(d, ev.control)) {
                showRange(window, *range);
                // The reset comes before the redisplay, so that the window takes up the select-all
                // values and not the old ones.
                if (*range->flag == 0 && range->switchOff) range->switchOff();
                redisplay();
            } else if (ev.control == d.okButton) {
                window.select(0); // every entry read back first; "completed" follows
            } else if (ev.control == d.cancelButton) {
                window.post(ui::event::CloseWindow);
            }
            break;
        case ui::event::Completed: {
            // The loop waits here, so it takes no further event of this window until the report is
            // done.
            auto report = d.report();
            co_await report;
            redisplay();
            break;
        }
        case ui::event::GainFocus:
            redisplay();
            break;
        default:
            break;
        }
    }
    savePlacement(window, d.placementSection);
    window.close();
    if (d.keptOpen) leaveFile(*d.keptOpen);
    // Set last, because a report run in between leaves its own answer here.
    CallResponse = 2;
}

} // namespace qz::app
