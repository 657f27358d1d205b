#include "app/reports/OptionWindow.h"

#include "app/data/UseCounts.h"
#include "app/procedures/CallWords.h"
#include "app/procedures/Placement.h"
#include "app/reports/Criteria.h"

#include "platform/core/Text.h"

#include "platform/ui/Window.h"

#include <vector>

namespace qz::app {

namespace {

void showRange(ui::Window& window, const SwitchedRange& range) {
    const bool hide = *range.flag == 0;
    for (int control : {range.prompt, range.start, range.end})
        if (window.hidden(control) != hide) window.setHidden(control, hide);
}

// The radio button of the status criterion; an unknown text shows as "Don't Care".
int32_t statusChoice() {
    const std::string_view status(reinterpret_cast<const char*>(Criteria.Status),
                                  sizeof Criteria.Status);
    for (size_t i = 0; i < std::size(StatusChoices); ++i)
        if (equalFixed(status, StatusChoices[i])) return int32_t(i + 1);
    return 1;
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
    std::vector<ui::Binding> bindings(d.bindings.begin(), d.bindings.end());
    int32_t status = statusChoice();
    if (d.statusOption) bindings.push_back(ui::bindLong(d.statusOption, status));
    ui::Window window(*d.window, std::move(bindings));
    // The criteria may have changed anywhere meanwhile: another window or the report.
    auto redisplay = [&] {
        status = statusChoice();
        window.redisplay();
    };
    window.open();
    restorePlacement(window, d.placementSection);
    for (const SwitchedRange& range : d.ranges) showRange(window, range);
    redisplay();
    while (auto ev = co_await window.nextEvent()) {
        switch (ev.number) {
        case ui::event::Accepted:
            if (const SwitchedRange* range = rangeOf(d, ev.control)) {
                showRange(window, *range);
                if (*range->flag == 0 && range->switchOff) range->switchOff();
                redisplay();
            } else if (d.statusOption && ev.control == d.statusOption) {
                if (status >= 1 && status <= int32_t(std::size(StatusChoices)))
                    storeField(Criteria.Status, sizeof Criteria.Status, StatusChoices[status - 1]);
            } else if (ev.control == d.okButton) {
                window.select(0); // every entry read back first; "completed" follows
            } else if (ev.control == d.cancelButton) {
                window.post(ui::event::CloseWindow);
            }
            break;
        case ui::event::Completed: {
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
    CallResponse = 2;
}

} // namespace qz::app
