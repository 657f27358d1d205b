#pragma once
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

#include <cstdint>
#include <string>

// The main frame: the application window whose menu starts every other procedure.
namespace qz::app {

extern const ui::WindowResource kMainFrame; // MAIN$APPFRAME
inline constexpr int kCalculatorItem = -14;

// The frame's timer: hundredths of a second below 1 or above 100 become 100.
int frameTimerInterval(int resourceInterval);
// The status bar's date zone ("Wednesday, <D4 date>") and time zone (T3).
std::string dateZoneText(int32_t dateSerial);
std::string timeZoneText(int32_t timeSerial);

ui::Task<void> MAIN();
// MAIN over another frame resource, for tests of its timer.
ui::Task<void> runMainFrame(const ui::WindowResource& frame);

} // namespace qz::app
