#pragma once
#include <string_view>

// What the data layer asks of the screen and of the program: the numbered warning messages
// and ending the application. The shell installs the real ones at start-up; tests install
// recorders.
namespace qz::app {

// The buttons a message can answer with.
namespace button {
inline constexpr int Ok = 1;
inline constexpr int Yes = 2;
inline constexpr int No = 4;
inline constexpr int Retry = 16;
inline constexpr int Cancel = 64;
} // namespace button

struct AppServices {
    // Shows message number `message` with its four texts; returns the button pressed. Reads
    // the run time's current error for the message's error text.
    int (*warning)(int message, std::string_view text1, std::string_view text2,
                   std::string_view text3, std::string_view text4) = nullptr;
    // Ends the application.
    void (*stopApplication)() = nullptr;
};
AppServices& appServices();

// Through the installed service; without one the message goes to stderr and answers OK.
int warn(int message, std::string_view text1 = {}, std::string_view text2 = {},
         std::string_view text3 = {}, std::string_view text4 = {});
// Through the installed service; without one the process exits with status 1.
void stopApplication();

} // namespace qz::app
