/*
 * Shows a report's page images and runs the window's event loop until it closes, leaving the
 * user's choice in CallResponse. The loop changes the page number and mode held by Preview and
 * then calls show(), which derives the whole picture from them. Clicks on a page are posted as the
 * Zoom command, so they take the same path as the menu. Resizing bypasses the loop: an event
 * filter refits the page shapes. Jumping to a page runs a second window with its own loop inside
 * the first.
 */
#include "app/shell/ReportPreview.h"

#include "app/procedures/CallWords.h"

#include "platform/ui/PageImages.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QResizeEvent>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <string>

namespace qz::app {

namespace {

using ui::ControlKind;
using namespace preview;

constexpr uint32_t kWhite = 0xFFFFFF;

// These texts suit the starting state, a single page without zoom. Zoom and Facing are reworded
// when the mode changes.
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

// The left pages span 9 to 145 and the right ones 155 to 291, while the centre ones span 84 to 220
// and overlap both, so show() never shows the centre page together with a side page. The left and
// right boxes also serve as the rooms into which fitPages() fits the real page shape.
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

// Zoomed is a temporary state: Preview::facingBeforeZoom tells which of the other two follows it.
enum class Mode : uint8_t { Single = 0, Zoomed = 1, Facing = 2 };

// The texts a command takes in each of its states.
struct CommandText {
    int item;
    const char* text;
    const char* message;
};
constexpr CommandText kZoomIn{Zoom, "&Zoom In!", "Zoom in on a page of this report"};
// Zooming out returns to the mode before the zoom, so the wording depends on facingBeforeZoom.
constexpr CommandText kZoomOutToFacing{Zoom, "&Zoom Out!", "Zoom out to facing page mode"};
constexpr CommandText kZoomOutToSingle{Zoom, "&Zoom Out!", "Zoom out to full page mode"};
constexpr CommandText kFacingPages{Facing, "&Facing Pages!", "View the report two pages at a time"};
constexpr CommandText kSinglePages{Facing, "&Single Pages!", "View the report one page at a time"};

void setCommand(ui::Window& w, const CommandText& c) {
    w.setText(c.item, c.text);
    w.setMessage(c.item, c.message);
}

// The largest rectangle of the page's shape centred in the room (dialog units, whose pixels
// are not square).
QRect fitted(const QRect& room, const QSizeF& page, const QSizeF& pixelsPerUnit) {
    // Scaling is done in pixels and converted back. At 2 by 4 pixels a unit, a room of 136 by 176
    // units is 272 by 704 pixels. A page shaped 100 by 200 becomes 272 by 544 pixels, which is 136
    // by 136 units, and a room starting at y 2 places it at y 22.
    const QSizeF size = page.scaled(
        QSizeF(room.width() * pixelsPerUnit.width(), room.height() * pixelsPerUnit.height()),
        Qt::KeepAspectRatio);
    // Adding 0.5 before the cut to int rounds to the nearest unit.
    const int w = int(size.width() / pixelsPerUnit.width() + 0.5);
    const int h = int(size.height() / pixelsPerUnit.height() + 0.5);
    return {room.x() + (room.width() - w) / 2, room.y() + (room.height() - h) / 2, w, h};
}

// The state of the view and its drawing. It keeps references to the window and the page list, so
// both must outlive it.
class Preview {
public:
    Preview(ui::Window& window, const std::vector<std::string>& pages)
        : w_(window), pages_(pages), count_(int(pages.size())) {}

    // Counted from 1. In facing mode show() makes it the odd, right-hand page, which can be one
    // past the end: with 4 pages the last pair is 4 and 5.
    int16_t page = 1;
    // One less than page after each show(); 0 means there is no left page.
    int16_t leftPage = 0;
    Mode mode = Mode::Single;
    // Set on entering the facing view and cleared on returning to single pages. Zooming leaves it
    // alone, so it still holds the mode to go back to.
    bool facingBeforeZoom = false;

    int count() const { return count_; }

    // Each page's box, image and region take the shape of the report's pages: a facing page
    // within its half, the single page within both halves, so a landscape page fills the
    // width instead of sitting small in a portrait box. `client` is the window's client size
    // in pixels; the controls scale with it.
    void fitPages(const QSize& client) {
        // The first page sets the shape for all. With no pages, or a page without a size, the
        // controls stay where they are.
        const QSizeF page = count_ > 0 ? ui::report::pageSize(pages_.front()) : QSizeF();
        if (page.isEmpty()) return;
        // The controls grow with the window but never shrink below their declared size.
        const QSizeF declaredUnit = w_.pixelsPerUnit();
        // A client 900 pixels wide gives 900 / 300 = 3 pixels a unit. With a declared 2 pixels a
        // unit, one of 450 pixels would give 1.5 and is held at 2.
        const QSizeF unit(
            std::max(double(client.width()) / kPreviewWindow.w, declaredUnit.width()),
            std::max(double(client.height()) / kPreviewWindow.h, declaredUnit.height()));
        // The rooms come from the control table, not from the current positions, so repeated
        // resizing does not add up rounding or shrink the pages.
        const QRect left = declared(LeftBox), right = declared(RightBox);
        place(LeftBox, fitted(left, page, unit));
        place(RightBox, fitted(right, page, unit));
        // Both halves together run from 9 to 291, a room 282 units wide for the single page.
        place(CentreBox, fitted(left.united(right), page, unit));
    }

    // Callers set page and mode first. Each mode states the visibility of all its parts, so it
    // does not matter which mode was shown before.
    void show() {
        // Worked out afresh here, so a caller that moves the view needs to change page alone.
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
            // This also disables the click regions, so they post no further Zoom while the page is
            // enlarged.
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
            // The left page is the last one when the count is even, and then nothing stands on the
            // right.
            showPage(RightBox, leftPage != count_);
            if (leftPage != count_) load(RightImage, page);
            std::string pages;
            // With 4 pages the texts run "Page 1 of 4", "Pages 2 and 3 of 4" and "Page 4 of 4".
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
        // In facing mode page is odd by now, so the first pair is recognised by page 1 as well.
        setDisabled(Previous, page == 1);
        // Not a test for equality, because page can be count_ + 1 in the facing view and is 1 in a
        // report without pages.
        setDisabled(Next, page >= count_);
    }

private:
    std::string total() const { return std::to_string(count_); }

    // The window is called only for a real change, so show() can state the full layout each time.
    void setHidden(int control, bool hide) {
        if (w_.hidden(control) != hide) w_.setHidden(control, hide);
    }
    void setDisabled(int control, bool disable) {
        if (w_.disabled(control) != disable) w_.setDisabled(control, disable);
    }
    // The place in the control table, whatever fitPages() has done since; an unknown number gives
    // an empty rectangle.
    static QRect declared(int control) {
        for (const ui::ControlDef& c : kPreviewControls)
            if (c.number == control) return {c.x, c.y, c.w, c.h};
        return {};
    }
    // A page is its box, its image and its click region, numbered in that order.
    void place(int box, const QRect& r) {
        for (int control = box; control < box + 3; ++control)
            w_.setPosition(control, r.x(), r.y(), r.width(), r.height());
    }
    // The box and the image are hidden, while the region is switched off by disabling it.
    void showPage(int box, bool shown) {
        setHidden(box, !shown);
        setHidden(box + 1, !shown);
        setDisabled(box + 2, !shown);
    }
    void load(int image, int number) {
        // A number outside the report loads an empty name instead of reading past the list.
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

// Passes each new size of a widget to a function. The function may refer to local objects, so the
// watch must be destroyed before them.
class ResizeWatch : public QObject {
public:
    ResizeWatch(QWidget* widget, std::function<void(const QSize&)> resized)
        : resized_(std::move(resized)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize) resized_(static_cast<QResizeEvent*>(e)->size());
        // False lets the event travel on, so the widget still handles its own resize.
        return false;
    }

private:
    std::function<void(const QSize&)> resized_;
};

// The jump window's own loop: true with the chosen page, false when cancelled.
ui::Task<bool> askPage(int32_t& value, int last) {
    // The entry is bound to the caller's variable, which may therefore hold a refused number after
    // a cancel. The caller must test the result before using it.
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

// The width and height are also the divisors with which fitPages() turns the client size into
// pixels per unit.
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

// The coroutine keeps only a reference to the list, so the caller's list must live until the task
// has finished.
ui::Task<void> REPORTPREVIEW(const std::vector<std::string>& pages) {
    ui::Window window(kPreviewWindow);
    // Set before the loop, so every way of closing other than Print counts as a cancel.
    CallResponse = 2;
    window.open();
    Preview view(window, pages);
    QWidget* client = window.widget(LeftBox)->parentWidget();
    // The first fit is made by hand; later ones come through the watch below, which is declared
    // after the view and so destroyed before it.
    view.fitPages(client->size());
    // Before the window places its controls for the new size.
    ResizeWatch watch(client, [&view](const QSize& size) { view.fitPages(size); });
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
                // The facing command is off while zoomed, so its branch below deals with the two
                // unzoomed modes alone.
                window.setDisabled(Facing, true);
                // The facing view's last step may show only a left page: that one is zoomed.
                if (view.page > view.count()) view.page = int16_t(view.count());
                view.mode = Mode::Zoomed;
                setCommand(window, view.facingBeforeZoom ? kZoomOutToFacing : kZoomOutToSingle);
            } else {
                // A report of one page never gets the command back.
                window.setDisabled(Facing, view.count() == 1);
                setCommand(window, kZoomIn);
                view.mode = view.facingBeforeZoom ? Mode::Facing : Mode::Single;
            }
            view.show();
            break;
        case Previous:
        case Next: {
            // A step of 2 keeps the page odd in the facing view: from the pair 2 and 3, Next leads
            // to 4 and 5. The range is kept by show(), which disables the command at either end.
            const int step = view.mode == Mode::Facing ? 2 : 1;
            view.page = int16_t(view.page + (ev.control == Next ? step : -step));
            view.show();
            break;
        }
        case Jump: {
            // On a last pair without a right page, page is past the end, so the left page is
            // suggested instead.
            int32_t value = view.page <= view.count() ? view.page : view.leftPage;
            auto ask = askPage(value, view.count());
            // After a cancel the page stays as it was, whatever was typed.
            if (co_await ask) view.page = int16_t(value);
            view.show();
            break;
        }
        case Facing:
            if (view.mode != Mode::Facing) {
                // From page 4 this gives page 5 with 4 on its left. show() then finds an odd page
                // and keeps the pair.
                if (view.page % 2 == 0) ++view.page, ++view.leftPage;
                view.facingBeforeZoom = true;
                view.mode = Mode::Facing;
                setCommand(window, kSinglePages);
            } else {
                // Leaving the pair 4 and 5 of a report of 4 pages must land on page 4, as 5 does
                // not exist.
                if (view.page > view.count()) view.page = view.leftPage;
                view.mode = Mode::Single;
                view.facingBeforeZoom = false;
                setCommand(window, kFacingPages);
            }
            view.show();
            break;
        case LeftRegion:
            // Zoom enlarges the current page, which is the right one of the pair, so the left one
            // is made current first.
            view.page = view.leftPage;
            window.post(ui::event::Accepted, Zoom);
            break;
        case RightRegion:
        case CentreRegion:
            // The right and the centre image already show the current page.
            window.post(ui::event::Accepted, Zoom);
            break;
        default:
            break;
        }
    }
    window.close();
}

} // namespace qz::app
