/*
 * Builders for control definitions, usable in constant expressions, that fix the sizes the update
 * forms share in one place. The OK and Cancel builders go through the general button builder and
 * differ only in text and attribute. Members a builder does not set keep their defaults.
 */
#pragma once
#include "platform/ui/WindowResource.h"

#include <cstdint>

// The controls of the update forms' windows, laid out alike: a prompt left of its entry, the
// OK and Cancel buttons, the action message in the bottom line.
namespace qz::app::form {

inline constexpr int kLineHeight = 11;

// Sits one unit lower than an entry with the same y and is one unit shorter, so both end level:
// for y 20 the prompt runs from 21 to 31 and the entry from 20 to 31.
constexpr ui::ControlDef prompt(int number, const char* text, int x, int y, int w = 52) {
    return {.number = number,
            .kind = ui::ControlKind::Prompt,
            .text = text,
            .x = x,
            .y = y + 1,
            .w = w,
            .h = kLineHeight - 1};
}
constexpr ui::ControlDef entry(int number, int x, int y, int w, const char* picture,
                               uint32_t attributes = 0, const char* message = "") {
    return {.number = number,
            .kind = ui::ControlKind::Entry,
            .x = x,
            .y = y,
            .w = w,
            .h = kLineHeight,
            .picture = picture,
            .attributes = attributes,
            .message = message};
}
constexpr ui::ControlDef button(int number, const char* text, int x, int y, int w,
                                uint32_t attributes = 0, const char* message = "") {
    return {.number = number,
            .kind = ui::ControlKind::Button,
            .text = text,
            .x = x,
            .y = y,
            .w = w,
            .h = 14,
            .attributes = attributes,
            .message = message};
}
constexpr ui::ControlDef okButton(int number, int x, int y, const char* message = "") {
    return button(number, "OK", x, y, 48, ui::attr::Default, message);
}
constexpr ui::ControlDef cancelButton(int number, int x, int y, const char* message = "") {
    return button(number, "Cancel", x, y, 48, ui::attr::Cancel, message);
}
// Has no text of its own; the form engine binds a string to its number.
constexpr ui::ControlDef actionMessage(int number, int x, int y, int w = 160) {
    return {.number = number,
            .kind = ui::ControlKind::Text,
            .x = x,
            .y = y,
            .w = w,
            .h = 10,
            .picture = "S40"};
}

} // namespace qz::app::form
