/*
 * Turns the events of a small window into the steps of a long process. open() resets the state,
 * next() waits until an event means something to the caller, and advance() turns work done into a
 * percentage, a bar width and a text. Ticks are produced on demand: each call of next() after the
 * start queues one timer event, so a slice is requested only when the caller comes back for it.
 * Texts pass through show(), which also tells the observer.
 */
#include "platform/ui/ProgressWindow.h"

#include "platform/core/Picture.h"

#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace qz::ui {

namespace {

// Numbers of the decorative boxes; they must stay clear of the progress:: numbers 1 to 4.
constexpr int kFrame = 10;
constexpr int kBackground = 11;
// The bar lies exactly over its background, which is 100 units wide, so one unit is one percent.
constexpr int kBarX = 21, kBarY = 18, kBarHeight = 6;

constexpr ControlDef kControls[] = {
    {.number = progress::Line,
     .kind = ControlKind::Text,
     .x = 0,
     .y = 3,
     .w = 141,
     .h = 10,
     .attributes = attr::Centered},
    {.number = kFrame,
     .kind = ControlKind::Box,
     .x = 15,
     .y = 15,
     .w = 111,
     .h = 12,
     .attributes = attr::Bordered,
     .color = 0xFFFFFF},
    {.number = kBackground,
     .kind = ControlKind::Box,
     .x = kBarX,
     .y = kBarY,
     .w = 100,
     .h = kBarHeight,
     .attributes = attr::Bordered,
     .color = 0xC0C0C0},
    {.number = progress::Bar,
     .kind = ControlKind::Box,
     .x = kBarX,
     .y = kBarY,
     .w = 100,
     .h = kBarHeight,
     .color = 0xFF0000},
    {.number = progress::Percent,
     .kind = ControlKind::Text,
     .x = 0,
     .y = 30,
     .w = 141,
     .h = 10,
     .attributes = attr::Centered},
    {.number = progress::CancelButton,
     .kind = ControlKind::Button,
     .text = "Cancel",
     .x = 45,
     .y = 42,
     .w = 50,
     .h = 15,
     .attributes = attr::Cancel},
};

ProgressObserver& observer() {
    static ProgressObserver seen;
    return seen;
}

} // namespace

const WindowResource kProgressWindow{.name = "PROGRESS$WINDOW",
                                     .title = "Progress...",
                                     .w = 142,
                                     .h = 59,
                                     .font = {"Arial", 8, false, false, 0},
                                     .attributes = winattr::Centered,
                                     .controls = kControls,
                                     .timer = 1};

std::string percentText(double percent) {
    return format(Picture::fromText("N5.1"), percent) + "% Completed";
}

void setProgressObserver(ProgressObserver seen) {
    observer() = std::move(seen);
}

ProgressWindow::ProgressWindow() : window_(kProgressWindow) {}

ProgressWindow::~ProgressWindow() {
    close();
}

void ProgressWindow::open(std::string_view title, std::string_view line) {
    percent_ = 0;
    // A window opened again must report Start once more before any Tick.
    started_ = false;
    ticking_ = false;
    window_.open();
    window_.setText(0, title);
    window_.setText(progress::Line, line);
    // The bar is emptied and hidden before show(), because show() passes barWidth() to the
    // observer.
    window_.setPosition(progress::Bar, kBarX, kBarY, 0, kBarHeight);
    window_.setHidden(progress::Bar, true);
    show("0.0% Completed");
}

void ProgressWindow::close() {
    window_.close();
}

Task<ProgressStep> ProgressWindow::next() {
    // The next slice follows at the event loop's next turn: input and painting come first.
    if (ticking_)
        if (QWidget* w = window_.widget())
            QTimer::singleShot(0, w, [win = &window_] { win->post(event::Timer); });
    // A break below leaves only the switch, so an event that is no step leads back to waiting.
    for (;;) {
        const Event ev = co_await window_.nextEvent();
        if (!ev) co_return ProgressStep::Ended;
        switch (ev.number) {
        case event::OpenWindow:
            // A repeated open event is swallowed, so the caller reads its first record once per
            // open().
            if (started_) break;
            started_ = ticking_ = true;
            co_return ProgressStep::Start;
        case event::Timer:
            // Timer events that arrive before the window has opened are dropped.
            if (started_) co_return ProgressStep::Tick;
            break;
        case event::Accepted:
            if (ev.control == progress::CancelButton) co_return ProgressStep::Cancel;
            break;
        case event::CloseWindow:
        case event::CloseDown:
            co_return ProgressStep::Cancel;
        default:
            break;
        }
    }
}

void ProgressWindow::advance(double done, double total) {
    // Once 100 is reached the figure is frozen until open(), so a later call cannot overwrite a
    // closing text set with setText().
    if (percent_ >= 100) return;
    // With 1 of 3 done this is 33.33, rounded to 33.3 and drawn 33 units wide. A total of 0 or
    // less counts as finished.
    const double exact = total > 0 ? done / total * 100 : 100;
    percent_ = std::min(std::round(exact * 10) / 10, 100.0);
    // The fraction is cut off, so 0.9 percent gives width 0 and the bar stays hidden.
    const int width = int(percent_);
    window_.setPosition(progress::Bar, kBarX, kBarY, width, kBarHeight);
    window_.setHidden(progress::Bar, width == 0);
    show(percentText(percent_));
}

int ProgressWindow::barWidth() const {
    return window_.hidden(progress::Bar) ? 0 : window_.position(progress::Bar).width();
}

void ProgressWindow::setText(std::string_view text) {
    show(text);
}

std::string ProgressWindow::text() const {
    return window_.text(progress::Percent);
}

void ProgressWindow::show(std::string_view text) {
    window_.setText(progress::Percent, text);
    if (observer()) observer()(text, barWidth());
}

} // namespace qz::ui
