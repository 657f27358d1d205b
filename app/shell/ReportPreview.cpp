#include "app/shell/ReportPreview.h"

#include "app/procedures/CallWords.h"

#include "platform/ui/Window.h"

#include <QApplication>
#include <string>

namespace qz::app {

namespace {

using ui::ControlKind;
using namespace preview;

constexpr uint32_t kWhite = 0xFFFFFF;

constexpr ui::MenuItemDef kPreviewMenu[] = {
    {0, "&Cancel!", Cancel, "Cancel the printing of this report"},
    {0, "&Print!", Print, "Print this report"},
    {0, "&Zoom In!", Zoom, "Zoom in on a page of this report"},
    {0, "&Previous Page!", Previous, "View the previous page(s) of this report",
     ui::MenuAction::None, Qt::Key_PageUp},
    {0, "&Next Page!", Next, "View the next page(s) of this report", ui::MenuAction::None,
     Qt::Key_PageDown},
    {0, "&Jump!", Jump, "Jump to a selected page of the report"},
    {0, "&Facing Pages!", Facing, "View the report two pages at a time"},
};

constexpr ui::ControlDef kPreviewControls[] = {
    {.number = LeftBox,
     .kind = ControlKind::Box,
     .x = 9,
     .y = 2,
     .w = 136,
     .h = 176,
     .attributes = ui::attr::Bordered | ui::attr::Scale,
     .color = kWhite},
    {.number = LeftImage,
     .kind = ControlKind::Image,
     .x = 9,
     .y = 2,
     .w = 136,
     .h = 176,
     .attributes = ui::attr::Scale},
    {.number = LeftRegion,
     .kind = ControlKind::Region,
     .x = 9,
     .y = 2,
     .w = 136,
     .h = 176,
     .attributes = ui::attr::Scale},
    {.number = RightBox,
     .kind = ControlKind::Box,
     .x = 155,
     .y = 2,
     .w = 136,
     .h = 176,
     .attributes = ui::attr::Bordered | ui::attr::Scale,
     .color = kWhite},
    {.number = RightImage,
     .kind = ControlKind::Image,
     .x = 155,
     .y = 2,
     .w = 136,
     .h = 176,
     .attributes = ui::attr::Scale},
    {.number = RightRegion,
     .kind = ControlKind::Region,
     .x = 155,
     .y = 2,
     .w = 136,
     .h = 176,
     .attributes = ui::attr::Scale},
    {.number = CentreBox,
     .kind = ControlKind::Box,
     .x = 84,
     .y = 2,
     .w = 136,
     .h = 176,
     .attributes = ui::attr::Bordered | ui::attr::Scale,
     .color = kWhite},
    {.number = CentreImage,
     .kind = ControlKind::Image,
     .x = 84,
     .y = 2,
     .w = 136,
     .h = 176,
     .attributes = ui::attr::Scale},
    {.number = CentreRegion,
     .kind = ControlKind::Region,
     .x = 84,
     .y = 2,
     .w = 136,
     .h = 176,
     .attributes = ui::attr::Scale},
    {.number = ZoomImage,
     .kind = ControlKind::Image,
     .x = 0,
     .y = 0,
     .w = 300,
     .h = 180,
     .attributes = ui::attr::Hidden | ui::attr::Scale},
};

// Messages, the view, the zoom mark and the page numbers.
constexpr int kPreviewZones[] = {-1, 40, 64, 110};

constexpr ui::ControlDef kJumpControls[] = {
    {.number = 1, .kind = ControlKind::Prompt, .text = "Page:", .x = 4, .y = 4, .w = 24, .h = 10},
    {.number = JumpPage,
     .kind = ControlKind::Entry,
     .x = 30,
     .y = 3,
     .w = 30,
     .h = 12,
     .picture = "n5",
     .message = "Select a page of the report"},
    {.number = JumpOk,
     .kind = ControlKind::Button,
     .text = "OK",
     .x = 66,
     .y = 2,
     .w = 38,
     .h = 14,
     .attributes = ui::attr::Default,
     .message = "Jump to the selected page"},
    {.number = JumpCancel,
     .kind = ControlKind::Button,
     .text = "Cancel",
     .x = 108,
     .y = 2,
     .w = 38,
     .h = 14,
     .attributes = ui::attr::Cancel,
     .message = "Cancel this selection"},
};

enum class Mode : uint8_t { Single = 0, Zoomed = 1, Facing = 2 };

// The texts a command takes in each of its states.
struct CommandText {
    int item;
    const char* text;
    const char* message;
};
constexpr CommandText kZoomIn{Zoom, "&Zoom In!", "Zoom in on a page of this report"};
constexpr CommandText kZoomOutToFacing{Zoom, "&Zoom Out!", "Zoom out to facing page mode"};
constexpr CommandText kZoomOutToSingle{Zoom, "&Zoom Out!", "Zoom out to full page mode"};
constexpr CommandText kFacingPages{Facing, "&Facing Pages!", "View the report two pages at a time"};
constexpr CommandText kSinglePages{Facing, "&Single Pages!", "View the report one page at a time"};

void setCommand(ui::Window& w, const CommandText& c) {
    w.setText(c.item, c.text);
    w.setMessage(c.item, c.message);
}

class Preview {
public:
    Preview(ui::Window& window, const std::vector<std::string>& pages)
        : w_(window), pages_(pages), count_(int(pages.size())) {}

    int16_t page = 1;
    int16_t leftPage = 0;
    Mode mode = Mode::Single;
    bool facingBeforeZoom = false;

    int count() const { return count_; }

    void show() {
        leftPage = int16_t(page - 1);
        switch (mode) {
        case Mode::Single:
            showPage(LeftBox, false);
            showPage(RightBox, false);
            setHidden(ZoomImage, true);
            showPage(CentreBox, true);
            load(CentreImage, page);
            setZones("", "Single Page", "Page " + std::to_string(page) + " of " + total());
            break;
        case Mode::Zoomed:
            showPage(LeftBox, false);
            showPage(RightBox, false);
            showPage(CentreBox, false);
            load(ZoomImage, page);
            setHidden(ZoomImage, false);
            setZones("ZOOM", "Single Page", "Page " + std::to_string(page) + " of " + total());
            break;
        case Mode::Facing: {
            // Pairs are (0, 1), (2, 3), ...: page 1 stands alone on the right.
            if (page % 2 == 0) ++page, ++leftPage;
            setHidden(ZoomImage, true);
            showPage(CentreBox, false);
            showPage(LeftBox, leftPage != 0);
            if (leftPage != 0) load(LeftImage, leftPage);
            showPage(RightBox, leftPage != count_);
            if (leftPage != count_) load(RightImage, page);
            std::string pages;
            if (leftPage == 0)
                pages = "Page " + std::to_string(page) + " of " + total();
            else if (page <= count_)
                pages = "Pages " + std::to_string(leftPage) + " and " + std::to_string(page) +
                        " of " + total();
            else
                pages = "Page " + std::to_string(leftPage) + " of " + total();
            setZones("", "Facing Pages", pages);
            break;
        }
        }
        setDisabled(Previous, page == 1);
        setDisabled(Next, page >= count_);
    }

private:
    std::string total() const { return std::to_string(count_); }

    void setHidden(int control, bool hide) {
        if (w_.hidden(control) != hide) w_.setHidden(control, hide);
    }
    void setDisabled(int control, bool disable) {
        if (w_.disabled(control) != disable) w_.setDisabled(control, disable);
    }
    // A page is its box, its image and its click region, numbered in that order.
    void showPage(int box, bool shown) {
        setHidden(box, !shown);
        setHidden(box + 1, !shown);
        setDisabled(box + 2, !shown);
    }
    void load(int image, int number) {
        const bool exists = number >= 1 && number <= count_;
        w_.setPicture(image, exists ? pages_[size_t(number - 1)] : std::string());
    }
    void setZones(const std::string& zoom, const std::string& view, const std::string& pages) {
        w_.setStatusText(ZoomZone, zoom);
        w_.setStatusText(ViewZone, view);
        w_.setStatusText(PageZone, pages);
    }

    ui::Window& w_;
    const std::vector<std::string>& pages_;
    int count_;
};

// The jump window's own loop: true with the chosen page, false when cancelled.
ui::Task<bool> askPage(int32_t& value, int last) {
    ui::Window jump(kJumpWindow, {ui::bindLong(JumpPage, value)});
    jump.open();
    bool chosen = false;
    while (auto ev = co_await jump.nextEvent()) {
        if (ev.number == ui::event::OpenWindow) {
            jump.redisplay();
            jump.select(JumpPage);
        } else if (ev.number == ui::event::Accepted && ev.control == JumpOk) {
            // Only pages of the report are offered.
            if (jump.update(JumpPage) != 0 || value < 1 || value > last) {
                QApplication::beep();
                jump.redisplay(JumpPage);
                jump.select(JumpPage);
                continue;
            }
            chosen = true;
            jump.close();
        } else if (ev.number == ui::event::Accepted && ev.control == JumpCancel) {
            jump.close();
        }
    }
    co_return chosen;
}

} // namespace

const ui::WindowResource kPreviewWindow{.name = "REPORTPREVIEW$PREVIEWWINDOW",
                                        .title = "Print Preview",
                                        .w = 300,
                                        .h = 180,
                                        .attributes = ui::winattr::Resizable,
                                        .controls = kPreviewControls,
                                        .menu = kPreviewMenu,
                                        .statusZones = kPreviewZones};

const ui::WindowResource kJumpWindow{.name = "REPORTPREVIEW$JUMPWINDOW",
                                     .title = "Jump to a Report Page",
                                     .w = 150,
                                     .h = 18,
                                     .font = {"System", 10, true},
                                     .controls = kJumpControls};

ui::Task<void> REPORTPREVIEW(const std::vector<std::string>& pages) {
    ui::Window window(kPreviewWindow);
    CallResponse = 2;
    window.open();
    Preview view(window, pages);
    if (view.count() == 1) window.setDisabled(Facing, true);
    view.show();
    while (auto ev = co_await window.nextEvent()) {
        if (ev.number != ui::event::Accepted) continue;
        switch (ev.control) {
        case Cancel:
            window.post(ui::event::CloseWindow);
            break;
        case Print:
            CallResponse = 1;
            window.post(ui::event::CloseWindow);
            break;
        case Zoom:
            if (view.mode != Mode::Zoomed) {
                window.setDisabled(Facing, true);
                // The facing view's last step may show only a left page: that one is zoomed.
                if (view.page > view.count()) view.page = int16_t(view.count());
                view.mode = Mode::Zoomed;
                setCommand(window, view.facingBeforeZoom ? kZoomOutToFacing : kZoomOutToSingle);
            } else {
                window.setDisabled(Facing, view.count() == 1);
                setCommand(window, kZoomIn);
                view.mode = view.facingBeforeZoom ? Mode::Facing : Mode::Single;
            }
            view.show();
            break;
        case Previous:
        case Next: {
            const int step = view.mode == Mode::Facing ? 2 : 1;
            view.page = int16_t(view.page + (ev.control == Next ? step : -step));
            view.show();
            break;
        }
        case Jump: {
            int32_t value = view.page <= view.count() ? view.page : view.leftPage;
            auto ask = askPage(value, view.count());
            if (co_await ask) view.page = int16_t(value);
            view.show();
            break;
        }
        case Facing:
            if (view.mode != Mode::Facing) {
                if (view.page % 2 == 0) ++view.page, ++view.leftPage;
                view.facingBeforeZoom = true;
                view.mode = Mode::Facing;
                setCommand(window, kSinglePages);
            } else {
                if (view.page > view.count()) view.page = view.leftPage;
                view.mode = Mode::Single;
                view.facingBeforeZoom = false;
                setCommand(window, kFacingPages);
            }
            view.show();
            break;
        case LeftRegion:
            view.page = view.leftPage;
            window.post(ui::event::Accepted, Zoom);
            break;
        case RightRegion:
        case CentreRegion:
            window.post(ui::event::Accepted, Zoom);
            break;
        default:
            break;
        }
    }
    window.close();
}

} // namespace qz::app
