/*
 * Builds fonts from their definitions and converts dialog units to pixels with two sizes measured
 * once, in the constructor.
 */
#include "platform/ui/DialogUnits.h"

#include <QFontMetrics>
#include <cmath>

namespace qz::ui {

QFont fontFor(const FontDef& def) {
    QFont font(QString::fromLatin1(def.family));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(def.points);
    font.setBold(def.bold);
    font.setItalic(def.italic);
    return font;
}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The width of the 52 letters, halved with rounding, as the average character width.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The integer division comes first: 312 pixels give 12 + 1 = 13, halved to 6.5.
    charWidth_ = double(letters / 26 + 1) / 2.0;
    charHeight_ = metrics.height();
}

int DialogUnits::x(int units) const {
    return int(std::lround(units * charWidth_ / 4.0));
}
int DialogUnits::y(int units) const {
    return int(std::lround(units * charHeight_ / 8.0));
}

QRect DialogUnits::rect(int x0, int y0, int w, int h) const {
    // Sizes are rounded apart from positions: at width 6.5, x(4) is 7 but x(8) is 13, not 14.
    return QRect(x(x0), y(y0), x(w), y(h));
}

} // namespace qz::ui
