/*
 * Turns the few numbers and texts of a BrowseLook into a complete window resource. The constructor
 * first copies the column looks, then places the list, then appends the buttons from left to
 * right, and last fills the resource with the finished controls. The list control's columns are a
 * view into columns_, so the object has to live as long as its resource is used.
 */
#include "app/browse/BrowseWindow.h"

namespace qz::app {
namespace {

constexpr int kMargin = 4;
constexpr int kButtonWidth = 38;
constexpr int kButtonHeight = 14;
constexpr int kButtonStep = 41;

} // namespace

BrowseWindow::BrowseWindow(const BrowseLook& look) : columns_(look.columns) {
    namespace attr = ui::attr;
    // Works upwards from the bottom edge: with h = 147 the buttons start at 147 - 14 - 4 = 129,
    // and the list gets 129 - 8 - 1 = 120 units of height.
    const int buttonsTop = look.h - kButtonHeight - kMargin;
    controls_.push_back({.number = browse::List,
                         .kind = ui::ControlKind::List,
                         .x = kMargin,
                         .y = kMargin,
                         .w = look.w - 2 * kMargin,
                         .h = buttonsTop - 2 * kMargin - 1,
                         .attributes = attr::Grow,
                         .tip = look.listTip,
                         .columns = columns_.look()});
    struct Button {
        int number;
        const char* text;
        const char* tip;
        uint32_t attributes;
    };
    const Button buttons[] = {
        {browse::Insert, look.insertText, look.tips.insert, 0},
        {browse::Change, "&Change", look.tips.change, attr::Default},
        {browse::Delete, "&Delete", look.tips.erase, 0},
        {browse::Select, "&Select", look.tips.select, 0},
        {browse::Close, "Close", look.tips.close, attr::Cancel},
        {browse::Extra, look.extraText, "", 0},
    };
    int x = kMargin;
    for (const Button& b : buttons) {
        // A null text leaves the button out before x advances, so a missing button leaves no gap.
        // With all six, x runs 4, 45, 86, 127, 168, 209.
        if (!b.text) continue;
        controls_.push_back({.number = b.number,
                             .kind = ui::ControlKind::Button,
                             .text = b.text,
                             .x = x,
                             .y = buttonsTop,
                             .w = kButtonWidth,
                             .h = kButtonHeight,
                             .attributes = b.attributes,
                             .tip = b.tip});
        x += kButtonStep;
    }
    resource_ = {.name = look.name,
                 .title = look.title,
                 .w = look.w,
                 .h = look.h,
                 .font = look.font,
                 .attributes = ui::winattr::Mdi,
                 .controls = controls_};
}

} // namespace qz::app
