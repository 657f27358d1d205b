#pragma once
#include "platform/ui/WindowResource.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

// A list that shows exactly the page of rows its procedure holds. It never scrolls by itself:
// every key, wheel turn and scroll-bar action that would move past the page is reported as an
// event, and the procedure refills the page. The scroll bar shows a thumb position 0..100.
namespace qz::ui {

// Draws cells' text in one font as painter.drawText(cell, Qt::AlignVCenter | align, text
// elided to the cell's width by mode) does, the same picture. A plain line of text that fits is
// drawn at its point, without building the layout that form builds, and a left-aligned one
// that fits by far is not measured either.
class CellText {
public:
    explicit CellText(const QFont& font) : font_(font), metrics_(font) { advances_.fill(-1); }
    // The one kept for the font, so that the lists of every window share what it measured.
    static CellText& of(const QFont& font);
    void draw(QPainter& painter, const QRect& cell, Qt::Alignment align, const QString& text,
              Qt::TextElideMode mode);

private:
    bool fitsByFar(const QString& text, int width);

    QFont font_;
    QFontMetricsF metrics_;
    std::array<qreal, 256> advances_; // each Latin-1 character's own advance, -1 until needed
};

class ListControl : public QWidget {
public:
    struct Handlers {
        std::function<void(int event)> event; // list events (event::ScrollUp, ...)
        std::function<bool(int key, const QString& text)> alert; // true when the key was alerted
    };

    struct ColumnLook {
        int width; // pixels
        Qt::Alignment align = Qt::AlignLeft;
        bool separator = false; // a vertical line on the column's right
    };

    ListControl(std::vector<QString> headings, std::vector<ColumnLook> columns, Handlers handlers,
                QWidget* parent);

    void setRows(std::vector<QStringList> rows);
    int rowCount() const { return int(rows_.size()); }
    int highlighted() const { return highlighted_; } // 1-based, 0 when the page is empty
    void setHighlighted(int row);
    int visibleRows() const;
    int thumb() const { return scrollBar_->value(); }
    void setThumb(int position);
    QString cellText(int row, int column) const; // 1-based row

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int rowHeight() const;
    int headerHeight() const;
    int rowAt(int y) const;
    void onScrollAction(int action);

    std::vector<QString> headings_;
    std::vector<ColumnLook> columns_;
    int shownRows_ = 0; // visibleRows() when last told
    Handlers handlers_;
    std::vector<QStringList> rows_;
    int highlighted_ = 0;
    int thumb_ = 0;
    QScrollBar* scrollBar_;
};

} // namespace qz::ui
