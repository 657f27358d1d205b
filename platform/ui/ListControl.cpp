#include "platform/ui/ListControl.h"

#include "platform/ui/Events.h"
#include "platform/ui/Keys.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>

namespace qz::ui {

namespace {

// Text the layout would place as one line, left to right, in the list's font, with its width
// as measured: printable Latin-1 only (no breaks, tabs, soft hyphens, marks, other scripts or
// fallback fonts), and no trailing space, which a right or centred line would not count.
bool plainLine(const QString& text) {
    if (text.isEmpty() || text.back() == u' ') return false;
    return std::all_of(text.begin(), text.end(), [](QChar ch) {
        const char16_t c = ch.unicode();
        return (c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff && c != 0xad);
    });
}

// The layout places a line in whole 1/64 pixel steps, cutting off the rest.
qreal onLayoutGrid(qreal v) {
    return std::trunc(v * 64) / 64;
}

} // namespace

CellText& CellText::of(const QFont& font) {
    // Lists use the few fonts their windows name.
    static std::vector<std::unique_ptr<CellText>> kept;
    for (const auto& c : kept)
        if (c->font_ == font) return *c;
    return *kept.emplace_back(std::make_unique<CellText>(font));
}

// Shaping moves a glyph by its kerning, far less than the margin left here.
bool CellText::fitsByFar(const QString& text, int width) {
    qreal sum = 0;
    for (QChar ch : text) {
        qreal& advance = advances_[ch.unicode()];
        if (advance < 0) advance = metrics_.horizontalAdvance(ch);
        sum += advance;
    }
    return sum * 1.125 + 2 <= width;
}

void CellText::draw(QPainter& painter, const QRect& cell, Qt::Alignment align, const QString& text,
                    Qt::TextElideMode mode) {
    // A line taller than the cell would be clipped to it.
    const qreal height = metrics_.ascent() + metrics_.descent();
    if (height <= cell.height() && plainLine(text)) {
        const bool left = !(align & (Qt::AlignRight | Qt::AlignHCenter));
        const qreal width =
            left && fitsByFar(text, cell.width()) ? 0 : metrics_.horizontalAdvance(text);
        if (width <= cell.width()) {
            qreal x = cell.x();
            if (align & Qt::AlignRight)
                x += cell.width() - width;
            else if (align & Qt::AlignHCenter)
                x += (cell.width() - width) / 2;
            const qreal y = cell.y() + (cell.height() - height) / 2;
            painter.drawText(QPointF(onLayoutGrid(x), onLayoutGrid(y) + metrics_.ascent()), text);
            return;
        }
    }
    painter.drawText(cell, Qt::AlignVCenter | align, metrics_.elidedText(text, mode, cell.width()));
}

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
    auto columnWidth = [&](size_t c, size_t count) {
        return c + 1 == count || c >= columns_.size() ? right - columnLeft(c) : columns_[c].width;
    };
    auto alignOf = [this](size_t c) {
        return c < columns_.size() ? columns_[c].align : Qt::AlignLeft;
    };
    const size_t columns = std::max(columns_.size(), size_t(1));
    const int top = headerHeight() + 1;
    CellText& cellText = CellText::of(font());
    if (!headings_.empty()) {
        const QRect header(1, 1, right - 1, headerHeight());
        p.fillRect(header, pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::ButtonText));
        for (size_t c = 0; c < headings_.size() && c < columns; ++c) {
            QRect cell(columnLeft(c) + 3, 1, columnWidth(c, columns) - 6, headerHeight());
            cellText.draw(p, cell, alignOf(c), headings_[c], Qt::ElideNone);
        }
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(1, headerHeight(), right, headerHeight());
    }
    const bool enabled = isEnabled();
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
            cellText.draw(p, cell, alignOf(c), cells[qsizetype(c)], Qt::ElideRight);
        }
    }
    p.setPen(pal.color(QPalette::Mid));
    for (size_t c = 0; c < columns_.size(); ++c)
        if (columns_[c].separator) {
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
