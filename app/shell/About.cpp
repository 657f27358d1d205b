/*
 * Shows the About window and waits until OK is accepted or the window has no more events. The
 * caller awaits it, so the caller goes on only after the window has closed. On the way out it
 * reports through the shared CallResponse.
 */
#include "app/shell/About.h"

#include "app/procedures/CallWords.h"
#include "app/shell/AppPicture.h"

#include "platform/ui/Window.h"

namespace qz::app {

namespace {

constexpr ui::FontDef kNameFont{"Arial", 24, true, true, 0x008080};

// The image is found by the name that registerAppPicture registers, and its 67 by 82 size matches
// the grid the picture is drawn on, so it keeps its proportions.
constexpr ui::ControlDef kAboutControls[] = {
    {.number = 1,
     .kind = ui::ControlKind::Image,
     .text = kAppPictureName,
     .x = 2,
     .y = 0,
     .w = 67,
     .h = 82},
    {.number = 2,
     .kind = ui::ControlKind::Line,
     .x = 76,
     .y = 6,
     .w = 1,
     .h = 104,
     .color = 0xFF0000},
    {.number = 3,
     .kind = ui::ControlKind::Prompt,
     .text = "JOBLYNX",
     .x = 88,
     .y = 28,
     .w = 196,
     .h = 34,
     .font = &kNameFont},
    {.number = kAboutOk,
     .kind = ui::ControlKind::Button,
     .text = "OK",
     .x = 124,
     .y = 120,
     .w = 42,
     .h = 20,
     // Escape closes the window as OK does: it has nothing to cancel.
     .attributes = ui::attr::Default | ui::attr::Cancel},
};

} // namespace

const ui::WindowResource kAboutWindow{.name = "SCRNABOUT$WINDOW",
                                      .w = 291,
                                      .h = 144,
                                      .attributes = ui::winattr::NoTitle,
                                      .controls = kAboutControls};

ui::Task<void> SCRNABOUT() {
    ui::Window win(kAboutWindow);
    win.open();
    while (auto ev = co_await win.nextEvent()) {
        if (ev.number == ui::event::OpenWindow) win.redisplay();
        if (ev.number == ui::event::Accepted && ev.control == kAboutOk) break;
    }
    win.close();
    // Fills in a response only when none is set; a nonzero value is left alone.
    if (CallResponse == 0) CallResponse = 2;
}

} // namespace qz::app
