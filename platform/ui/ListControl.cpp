/*
 * Draws one page of rows and turns keys, clicks, wheel turns and scroll-bar actions into calls of
 * the two handlers, without moving through the data itself. New content comes back through
 * setRows, setHighlighted and setThumb. Keys go to the alert handler first and become list events
 * only if it declines them. Painting and hit-testing rely on the same row and header heights, so
 * their layouts must change together.
 */
#include "platform/ui/ListControl.h"

#include "platform/ui/Events.h"
#include "platform/ui/Keys.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace qz::ui {

ListControl::ListControl(std::vector<QString> headings, std::vector<ColumnLook> columns,
                         Handlers handlers, QWidget* parent)
    : QWidget(parent), headings_(std::move(headings)), columns_(std::move(columns)),
      handlers_(std::move(handlers)), scrollBar_(new QScrollBar(Qt::Vertical, this)) {
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    scrollBar_->setRange(0, 100);
    scrollBar_->setPageStep(10);
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    connect(scrollBar_, &QScrollBar::actionTriggered, this, [this](int a) { onScrollAction(a); });
    // During a drag the bar's value follows the mouse but thumb_ does not, so a handler of
    // ScrollDrag can read the released position from thumb().
    connect(scrollBar_, &QScrollBar::sliderReleased, this,
            [this] { handlers_.event(event::ScrollDrag); });
}

// Keeps highlighted_ at 0 only while the page is empty: with row 8 highlighted, a page of 5 rows
// moves it to 5, an empty page to 0, and the next filled one to 1.
void ListControl::setRows(std::vector<QStringList> rows) {
    rows_ = std::move(rows);
    if (highlighted_ > rowCount()) highlighted_ = rowCount();
    if (highlighted_ == 0 && !rows_.empty()) highlighted_ = 1;
    update();
}

void ListControl::setHighlighted(int row) {
    // The empty page is handled apart because std::clamp must not get a lower bound, 1, above its
    // upper bound, 0.
    highlighted_ = rows_.empty() ? 0 : std::clamp(row, 1, rowCount());
    update();
}

int ListControl::rowHeight() const {
    return fontMetrics().height() + 2;
}
int ListControl::headerHeight() const {
    return headings_.empty() ? 0 : rowHeight() + 2;
}

int ListControl::visibleRows() const {
    // With rows 18 pixels high the header takes 20, so a height of 200 gives (200 - 20 - 2) / 18 =
    // 9 whole rows. The result is at least 1, however low the widget is.
    return std::max(1, (height() - headerHeight() - 2) / rowHeight());
}

void ListControl::setThumb(int position) {
    thumb_ = std::clamp(position, 0, 100);
    scrollBar_->setValue(thumb_);
}

QString ListControl::cellText(int row, int column) const {
    if (row < 1 || row > rowCount() || column < 0 || column >= rows_[size_t(row - 1)].size())
        return {};
    return rows_[size_t(row - 1)][column];
}

int ListControl::rowAt(int y) const {
    // With a 20-pixel header and 18-pixel rows, y = 39 gives 18 / 18 + 1 = row 2. Below the last
    // filled row the answer is 0.
    const int row = (y - headerHeight() - 1) / rowHeight() + 1;
    return row >= 1 && row <= rowCount() ? row : 0;
}

void ListControl::resizeEvent(QResizeEvent*) {
    const int w = scrollBar_->sizeHint().width();
    scrollBar_->setGeometry(width() - w - 1, 1, w, height() - 2);
    // The procedure's page follows the list's height: it reads again when that changes.
    const int shown = visibleRows();
    // shownRows_ is 0 until the first resize, which therefore only records the count and sends no
    // event.
    if (shownRows_ != 0 && shown != shownRows_) handlers_.event(event::ListResized);
    shownRows_ = shown;
}

void ListControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    const int right = scrollBar_->x();
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setClipRect(QRect(1, 1, right - 1, height() - 2));
    auto columnLeft = [this](size_t c) {
        int x = 1;
        for (size_t i = 0; i < c && i < columns_.size(); ++i) x += columns_[i].width;
        return x;
    };
    // The last column takes all the space up to the scroll bar, whatever its own width says.
    auto columnWidth = [&](size_t c, size_t count) {
        return c + 1 == count || c >= columns_.size() ? right - columnLeft(c) : columns_[c].width;
    };
    auto alignOf = [this](size_t c) {
        return c < columns_.size() ? columns_[c].align : Qt::AlignLeft;
    };
    // A list without column looks is still painted, as one left-aligned column over the full
    // width.
    const size_t columns = std::max(columns_.size(), size_t(1));
    const int top = headerHeight() + 1;
    if (!headings_.empty()) {
        const QRect header(1, 1, right - 1, headerHeight());
        p.fillRect(header, pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::ButtonText));
        for (size_t c = 0; c < headings_.size() && c < columns; ++c) {
            QRect cell(columnLeft(c) + 3, 1, columnWidth(c, columns) - 6, headerHeight());
            p.drawText(cell, Qt::AlignVCenter | alignOf(c), headings_[c]);
        }
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(1, headerHeight(), right, headerHeight());
    }
    const bool enabled = isEnabled();
    // One row more than fits whole is painted, so that a partly visible row fills the bottom; the
    // clip cuts it at the border.
    for (int r = 1; r <= std::min(rowCount(), visibleRows() + 1); ++r) {
        const int rowTop = top + (r - 1) * rowHeight();
        const QRect line(1, rowTop, right - 1, rowHeight());
        // The highlight stays while a message box holds the window, so the user sees the row
        // the box asks about.
        const bool lit = r == highlighted_;
        if (lit) p.fillRect(line, pal.color(hasFocus() ? QPalette::Highlight : QPalette::Mid));
        p.setPen(lit ? pal.color(QPalette::HighlightedText)
                     : pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        const QStringList& cells = rows_[size_t(r - 1)];
        for (size_t c = 0; c < columns && c < size_t(cells.size()); ++c) {
            QRect cell(columnLeft(c) + 3, rowTop, columnWidth(c, columns) - 6, rowHeight());
            const QString text =
                fontMetrics().elidedText(cells[qsizetype(c)], Qt::ElideRight, cell.width());
            p.drawText(cell, Qt::AlignVCenter | alignOf(c), text);
        }
    }
    p.setPen(pal.color(QPalette::Mid));
    for (size_t c = 0; c < columns_.size(); ++c)
        if (columns_[c].separator) {
            // Widths 50 and 70 put the columns at x = 1 and 51, so the first separator is drawn at
            // 50, the last pixel of its column.
            const int x = columnLeft(c + 1) - 1;
            if (x < right) p.drawLine(x, 1, x, height() - 2);
        }
}

void ListControl::keyPressEvent(QKeyEvent* e) {
    // Built like the constants in Keys.h, so that the two compare equal; other modifiers, such as
    // the keypad's, are dropped.
    const int combination =
        int(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) |
        e->key();
    if (handlers_.alert(combination, e->text())) return;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_Up:
        handlers_.event(event::ScrollUp);
        return;
    case Qt::Key_Down:
        handlers_.event(event::ScrollDown);
        return;
    case Qt::Key_PageUp:
        handlers_.event(ctrl ? event::ScrollTop : event::PageUp);
        return;
    case Qt::Key_PageDown:
        handlers_.event(ctrl ? event::ScrollBottom : event::PageDown);
        return;
    case Qt::Key_Home:
        handlers_.event(event::ScrollTop);
        return;
    case Qt::Key_End:
        handlers_.event(event::ScrollBottom);
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

void ListControl::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    if (int row = rowAt(int(e->position().y()))) {
        // The highlight moves before the event is sent, so the handler already reads the new row.
        setHighlighted(row);
        handlers_.event(event::NewSelection);
    }
}

// Qt delivers the first press of a double-click to mousePressEvent, so the row is already
// highlighted here.
void ListControl::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rowAt(int(e->position().y())))
        handlers_.alert(key::MouseLeft2, {});
}

void ListControl::wheelEvent(QWheelEvent* e) {
    // A wheel notch is 120 units: a delta of 240 sends ScrollUp twice, -120 sends ScrollDown once.
    const int steps = e->angleDelta().y() / 120;
    for (int i = 0; i < std::abs(steps); ++i)
        handlers_.event(steps > 0 ? event::ScrollUp : event::ScrollDown);
}

void ListControl::onScrollAction(int action) {
    int ev = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        ev = event::ScrollDown;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        ev = event::ScrollUp;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        ev = event::PageDown;
        break;
    case QAbstractSlider::SliderPageStepSub:
        ev = event::PageUp;
        break;
    case QAbstractSlider::SliderToMinimum:
        ev = event::ScrollTop;
        break;
    case QAbstractSlider::SliderToMaximum:
        ev = event::ScrollBottom;
        break;
    default:
        return; // a drag is reported when the thumb is released
    }
    // The thumb only moves when the procedure says where its page stands.
    scrollBar_->setSliderPosition(thumb_);
    handlers_.event(ev);
}

} // namespace qz::ui
