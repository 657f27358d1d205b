#pragma once
#include <Qt>

// Keys a procedure can alert on a control: Qt key combinations plus two codes of our own.
namespace qz::ui::key {

inline constexpr int MouseLeft2 = 0x7fff0001;   // double-click with the left button
inline constexpr int AnyCharacter = 0x7fff0002; // every key that types a character
inline constexpr int Enter = Qt::Key_Return;
inline constexpr int CtrlEnter = int(Qt::ControlModifier) | Qt::Key_Return;
inline constexpr int Escape = Qt::Key_Escape;
inline constexpr int AltF4 = int(Qt::AltModifier) | Qt::Key_F4;
inline constexpr int Backspace = Qt::Key_Backspace;
inline constexpr int Space = Qt::Key_Space;
inline constexpr int Insert = Qt::Key_Insert;
inline constexpr int Delete = Qt::Key_Delete;

} // namespace qz::ui::key
