/*
 * Draws the application's picture with vector calls, so no image file is needed. The same paint
 * function serves the window layer, which gets it by name, and the icon, which is painted once
 * into a pixmap.
 */
#include "app/shell/AppPicture.h"

#include "platform/ui/Images.h"

#include <QPainterPath>
#include <QPixmap>

namespace qz::app {

namespace {
const QColor kTeal(0, 128, 128);
const QColor kGold(230, 170, 40);
} // namespace

// A teal badge with a gold wrench across it and the letters "JL": drawn on a 67 by 82 grid and
// scaled into the box, so it stays sharp at any size.
void paintAppPicture(QPainter& p, const QRect& box) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    // A box of 134 by 164 gives a factor of 2 both ways; a box of other proportions stretches the
    // picture.
    p.scale(box.width() / 67.0, box.height() / 82.0);

    QPainterPath badge;
    badge.moveTo(33.5, 2);
    badge.lineTo(63, 12);
    badge.lineTo(63, 44);
    badge.cubicTo(63, 64, 48, 74, 33.5, 80);
    badge.cubicTo(19, 74, 4, 64, 4, 44);
    badge.lineTo(4, 12);
    badge.closeSubpath();
    QLinearGradient fill(0, 0, 0, 82);
    fill.setColorAt(0, kTeal.lighter(140));
    fill.setColorAt(1, kTeal.darker(130));
    p.setPen(QPen(kTeal.darker(200), 2));
    p.setBrush(fill);
    p.drawPath(badge);

    // The inner save and restore keep the turn of 45 degrees to the wrench; without them the
    // letters would be tilted as well.
    p.save();
    p.translate(33.5, 44);
    p.rotate(-45);
    p.setPen(Qt::NoPen);
    p.setBrush(kGold);
    p.drawRoundedRect(QRectF(-4, -22, 8, 40), 3, 3);
    QPainterPath jaw;
    jaw.addEllipse(QPointF(0, -24), 10, 10);
    // Cuts a slot 8 wide from the centre of the circle up past its rim, which leaves the open jaw.
    QPainterPath mouth;
    mouth.addRect(QRectF(-4, -36, 8, 12));
    p.drawPath(jaw.subtracted(mouth));
    p.restore();

    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(20);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(4, 50, 59, 24), Qt::AlignCenter, QStringLiteral("JL"));
    p.restore();
}

void registerAppPicture() {
    ui::registerImage(kAppPictureName, &paintAppPicture);
}

QIcon appIcon() {
    QPixmap pixmap(67, 82);
    // A new pixmap has undefined content, and the badge does not cover the corners.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintAppPicture(painter, pixmap.rect());
    painter.end();
    return QIcon(pixmap);
}

} // namespace qz::app
