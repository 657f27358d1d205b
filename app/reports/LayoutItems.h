#pragma once
#include "platform/ui/ReportLayout.h"

// Short forms of the items the report layouts are written in.
namespace qz::app::layout {

using ui::report::Item;
using ui::report::ItemKind;

inline Item text(int x, int y, const char* text, const ui::FontDef* font = nullptr,
                 bool underline = false) {
    return {
        .kind = ItemKind::Text, .x = x, .y = y, .text = text, .font = font, .underline = underline};
}
inline Item field(int x, int y, const char* picture, ui::Binding value,
                  const ui::FontDef* font = nullptr) {
    return {
        .kind = ItemKind::Value, .x = x, .y = y, .picture = picture, .value = value, .font = font};
}
inline Item rule(int x, int y, int length) {
    return {.kind = ItemKind::Rule, .x = x, .y = y, .w = length};
}
inline Item total(int x, int y, const char* picture, int index) {
    return {.kind = ItemKind::Total, .x = x, .y = y, .picture = picture, .total = index};
}
inline Item pageNumber(int x, int y) {
    return {.kind = ItemKind::PageNumber, .x = x, .y = y, .picture = "n3"};
}

inline const ui::FontDef kArial8{"Arial", 8};
inline const ui::FontDef kArial10{"Arial", 10};
inline const ui::FontDef kArial14{"Arial", 14};
inline const ui::FontDef kArial20{"Arial", 20};

// The page header's first items: the title in Arial 20 underlined and "Page" with the number
// at the top right, for the page width of the orientation.
inline Item headerTitle(const char* title) {
    return text(1979, 208, title, &kArial20, true);
}
inline constexpr int kPortraitPageAt = 5313, kPortraitNumberAt = 5625;
inline constexpr int kLandscapePageAt = 9063, kLandscapeNumberAt = 9427;
inline constexpr int kHeadingsY = 729, kHeadingRuleY = 938;

} // namespace qz::app::layout
