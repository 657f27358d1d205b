#pragma once
#include "platform/ui/Task.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowResource.h"

#include <functional>
#include <string>
#include <string_view>

// The progress window of every long process (reports, the batch close, the merge): a line of
// text, a bar, the percentage and a Cancel button. The process drives it from its own loop:
//
//   ui::ProgressWindow progress;
//   progress.open("Processing Records", "");
//   for (;;) {
//       auto step = progress.next();
//       switch (co_await step) {
//       case ui::ProgressStep::Start: ...read the first record...; break;
//       case ui::ProgressStep::Tick: ...one slice of work, progress.advance(done, total)...;
//       case ui::ProgressStep::Cancel: progress.close(); break;
//       case ui::ProgressStep::Ended: ...the window has closed...
//       }
//   }
//
// Slices run back to back with one turn of the event loop between them, so the window is
// redrawn and Cancel is served after every slice while a long run still takes no idle time.
namespace qz::ui {

extern const WindowResource kProgressWindow; // PROGRESS$WINDOW

namespace progress {
inline constexpr int Line = 1;    // the caller's line of text
inline constexpr int Bar = 2;     // its width is the percentage, 0 to 100 units
inline constexpr int Percent = 3; // "  1.0% Completed", "Process Completed"
inline constexpr int CancelButton = 4;
} // namespace progress

// The percentage as the window shows it: picture N5.1 and "% Completed".
std::string percentText(double percent);

enum class ProgressStep : uint8_t {
    Ended,  // the window has closed; the loop ends
    Start,  // the window has opened: once, before any tick
    Tick,   // time for the next slice of work
    Cancel, // the user pressed Cancel or closed the window
};

class ProgressWindow {
public:
    ProgressWindow();
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // Opens the window with its title and line of text, the bar empty and "0.0% Completed".
    void open(std::string_view title, std::string_view line);
    void close();
    bool isOpen() const { return window_.isOpen(); }

    // The next step of the process's loop. Await it through a named variable.
    Task<ProgressStep> next();

    // Work done so far out of the total. While the percentage is below 100 it is computed
    // again (one decimal, at most 100), the bar takes its width and the text its value.
    void advance(double done, double total);
    double percent() const { return percent_; }
    int barWidth() const;
    // Replaces the percentage text (for example "Process Completed") and shows it at once.
    void setText(std::string_view text);
    std::string text() const;

    Window& window() { return window_; }

private:
    void show(std::string_view text);

    Window window_;
    double percent_ = 0;
    bool started_ = false;
    bool ticking_ = false;
};

// Sees every text the percentage shows and the bar's width with it: scripts print them on
// standard error, tests record them. Empty for none.
using ProgressObserver = std::function<void(std::string_view text, int barWidth)>;
void setProgressObserver(ProgressObserver observer);

} // namespace qz::ui
