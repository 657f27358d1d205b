#include "platform/ui/ListControl.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace {

// A row of cells of every width and alignment, each cell's text drawn by paint.
QImage paintCells(
    const QFont& font, QImage::Format format, const QString& text, int top, int height,
    const std::function<void(QPainter&, const QRect&, Qt::Alignment, const QString&)>& paint) {
    QImage image(1000, 80, format);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    int x = 1;
    for (int width : {1, 9, 23, 57, 120, 301})
        for (Qt::Alignment align : {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter}) {
            paint(p, QRect(x, top, width, height), align, text);
            x += width / 3 + 2; // cells overlap: each is compared with all it covers
        }
    return image;
}

// How many pixels differ between the two pictures.
int differingPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

} // namespace

// A cell's text is drawn as the text layout draws it, elided to the cell or not: the same
// picture for every text (fitting or not, plain or not), font, cell size, alignment and image
// format.
TEST(ListControlTest, DrawsCellTextAsTheTextLayoutDoes) {
    const QString texts[] = {
        "Smith, John",
        "12,345.67",
        "W",
        "Muller & S\u00f8n",
        "\u00c5ngstr\u00f6m",
        "  leading spaces",
        "trailing spaces   ",
        "tab\there",
        "line\nbreak",
        "soft\u00adhyphen",
        "\u05e9\u05dc\u05d5\u05dd abc",
        "\u4e2d\u6587 text",
        "e\u0301t\u00e9",
        "A very long name that fits in no narrow cell at all",
        "",
        "%&*()[]{}<>|~^`",
        "AVAVAVAV Ta To Wa Yo LT",
        "WWWWWWWW",
        "iiiiiiiiiiii",
        "1111.11",
    };
    QFont bold = QApplication::font();
    bold.setBold(true);
    QFont large = QApplication::font();
    large.setPointSizeF(13.5);
    QFont serif("DejaVu Serif", 9);
    QFont italic("DejaVu Sans Mono", 8);
    italic.setItalic(true);
    const QFont fonts[] = {QApplication::font(), bold, large, serif, italic};
    for (const QFont& font : fonts) {
        for (Qt::TextElideMode mode : {Qt::ElideRight, Qt::ElideNone}) {
            qz::ui::CellText cellText(font);
            const auto drawn = [&](QPainter& p, const QRect& cell, Qt::Alignment align,
                                   const QString& text) {
                cellText.draw(p, cell, align, text, mode);
            };
            const auto reference = [&](QPainter& p, const QRect& cell, Qt::Alignment align,
                                       const QString& text) {
                p.drawText(cell, Qt::AlignVCenter | align,
                           QFontMetricsF(font).elidedText(text, mode, cell.width()));
            };
            for (QImage::Format format :
                 {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
                for (const QString& text : texts)
                    for (auto [top, height] : {std::pair{0, 15}, {3, 16}, {17, 17}, {20, 30}})
                        EXPECT_EQ(
                            differingPixels(paintCells(font, format, text, top, height, drawn),
                                            paintCells(font, format, text, top, height, reference)),
                            0)
                            << font.toString().toStdString() << " elide " << int(mode) << " format "
                            << int(format) << " \"" << text.toStdString() << "\" top " << top
                            << " height " << height;
        }
    }
}
