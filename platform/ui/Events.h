#pragma once
#include <string>

// Event numbers a procedure's loop receives.
namespace qz::ui {

namespace event {
// Window events (control 0).
inline constexpr int CloseWindow = 0x201;
inline constexpr int CloseDown = 0x202;
inline constexpr int OpenWindow = 0x203;
inline constexpr int GainFocus = 0x206;
inline constexpr int Timer = 0x20B;
inline constexpr int Completed = 0x225;
// Control events.
inline constexpr int Accepted = 1;
inline constexpr int NewSelection = 2;
inline constexpr int ScrollUp = 3;
inline constexpr int ScrollDown = 4;
inline constexpr int PageUp = 5;
inline constexpr int PageDown = 6;
inline constexpr int ScrollTop = 7;
inline constexpr int ScrollBottom = 8;
inline constexpr int ScrollDrag = 9;
inline constexpr int ListResized = 10; // the list now shows another number of rows
inline constexpr int AlertKey = 0x10;
inline constexpr int Selected = 0x101; // the control received the focus
} // namespace event

struct Event {
    int number = 0; // 0: the window's loop has ended
    int control = 0;
    // Alert keys: the key (a Qt key combination or a key:: code) and the character it typed
    // (Windows-1252, empty for none). Each event keeps its own, however many wait in the queue.
    int key = 0;
    std::string keyText = {};
    explicit operator bool() const { return number != 0; }
};

} // namespace qz::ui
