#pragma once
#include "platform/ui/Task.h"

#include <string_view>

class QMessageBox;

// Message boxes: shown without blocking the event loop; the procedure awaits the answer while
// its own window takes no input. Other procedures' windows stay usable.
namespace qz::ui {

namespace button {
inline constexpr int Ok = 1;
inline constexpr int Yes = 2;
inline constexpr int No = 4;
inline constexpr int Abort = 8;
inline constexpr int Retry = 16;
inline constexpr int Ignore = 32;
inline constexpr int Cancel = 64;
} // namespace button

enum class Icon : uint8_t { None, Question, Exclamation, Information, Hand };

// Texts are Windows-1252. Returns the button pressed; closing the box answers Cancel when it
// has one, else No, else OK.
Task<int> message(std::string_view text, std::string_view caption, Icon icon = Icon::None,
                  int buttons = button::Ok, int defaultButton = 0);

// The same for a synchronous service that a blocking call (callBlocking) reaches on its worker
// thread: shows the box and waits for the answer. On the GUI thread it cannot wait and answers
// fallback without showing anything.
int messageFromBlockingCall(std::string_view text, std::string_view caption, Icon icon, int buttons,
                            int defaultButton, int fallback);

// Gives the box, not yet shown, a title bar of its own with only a close button and an edge, in
// place of the window manager's frame: some managers draw minimise and maximise buttons on
// every dialog whatever the window asks for.
void drawOwnTitle(QMessageBox& box);

// Without a person at the screen (scripts, scheduled jobs): every box is written to standard
// error as "caption: text" and answered at once with its default button (else its first).
void setUnattended(bool unattended);
bool unattended();

} // namespace qz::ui
