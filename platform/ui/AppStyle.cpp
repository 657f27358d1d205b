#include "platform/ui/AppStyle.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <map>
#include <vector>

namespace qz::ui {

namespace {

// The icons of an MDI child's system menu and title bar buttons; they depend on nothing but the
// style. (The menu button shows the window's own icon, which the style does not keep.)
constexpr QStyle::StandardPixmap kTitleBarIcons[] = {
    QStyle::SP_TitleBarMinButton,         QStyle::SP_TitleBarMaxButton,
    QStyle::SP_TitleBarCloseButton,       QStyle::SP_TitleBarNormalButton,
    QStyle::SP_TitleBarShadeButton,       QStyle::SP_TitleBarUnshadeButton,
    QStyle::SP_TitleBarContextHelpButton,
};

// A scroll bar is painted a band at a time, so that no fill or outline reaches the painter with
// about 96 spans or more (a fill's lines, a line's pixels): those it splits across the thread
// pool and waits for, and after the program sat idle waking those threads takes longer than the
// whole bar, which made each browse's first paint slow. A horizontal bar's band holds an
// outline's two long sides, so it is half as long.
constexpr int kVerticalBand = 64;
constexpr int kHorizontalBand = 32;

class AppStyleProxy : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // A long scroll bar is painted into an image once per band, the image's system clip (which
    // no clip the style sets can widen) kept to the band, and drawn over the bar band by band;
    // the picture is the base style's to the pixel, with the bar's own options and states. On a
    // device with a pixel ratio other than 1 bands would not meet on whole pixels: the bar is
    // painted in one piece there.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        const QRect bar = option->rect;
        const bool vertical = bar.height() >= bar.width();
        const int length = vertical ? bar.height() : bar.width();
        const int step = vertical ? kVerticalBand : kHorizontalBand;
        if (control != CC_ScrollBar || length <= step || !painter->device() ||
            painter->device()->devicePixelRatio() != 1.0) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        std::vector<QRect> bands;
        for (int along = 0; along < length; along += step)
            bands.push_back(QRect(QPoint(0, 0), bar.size())
                                .intersected(vertical ? QRect(0, along, bar.width(), step)
                                                      : QRect(along, 0, step, bar.height())));
        QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        for (const QRect& band : bands) {
            image.paintEngine()->setSystemClip(QRegion(band));
            QPainter bandPainter(&image);
            bandPainter.setRenderHints(painter->renderHints());
            bandPainter.setFont(painter->font());
            bandPainter.translate(-bar.topLeft());
            QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
        }
        for (const QRect& band : bands)
            painter->drawImage(band.topLeft() + bar.topLeft(), image, band);
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override {
        const bool titleBar = std::find(std::begin(kTitleBarIcons), std::end(kTitleBarIcons),
                                        icon) != std::end(kTitleBarIcons);
        if (option || !titleBar) return QProxyStyle::standardIcon(icon, option, widget);
        auto kept = kept_.find(icon);
        if (kept == kept_.end())
            kept = kept_.emplace(icon, QProxyStyle::standardIcon(icon, nullptr, widget)).first;
        return kept->second;
    }

private:
    mutable std::map<StandardPixmap, QIcon> kept_;
};

} // namespace

void installAppStyle() {
    QApplication::setStyle(new AppStyleProxy(QStyleFactory::create(QApplication::style()->name())));
}

} // namespace qz::ui
