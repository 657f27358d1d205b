#include "platform/ui/AppStyle.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <map>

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

// Lines of a vertical scroll bar painted at a time, and the margin painted above and below them
// and left out, where clipping at a band's end could change how the style's lines meet. The
// painter hands a fill of more than about 96 lines, or a line of as many pixels, to the thread
// pool in parts and waits for them; after the program sat idle, waking those threads takes
// longer than a scroll bar's painting, which made each browse's first paint slow.
constexpr int kScrollBarBand = 64;
constexpr int kScrollBarBandMargin = 8;

class AppStyleProxy : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // A tall scroll bar is painted band by band, each into an image that bounds every fill
    // whatever clip the style sets, and drawn over the bar; the bands make the bar's picture
    // with its own options and states.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        const QRect bar = option->rect;
        if (control != CC_ScrollBar || bar.height() <= kScrollBarBand ||
            bar.width() > bar.height()) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        QImage band(QSize(bar.width(), kScrollBarBand + 2 * kScrollBarBandMargin) * ratio,
                    QImage::Format_ARGB32_Premultiplied);
        band.setDevicePixelRatio(ratio);
        for (int top = bar.top(); top <= bar.bottom(); top += kScrollBarBand) {
            band.fill(Qt::transparent);
            QPainter bandPainter(&band);
            bandPainter.setRenderHints(painter->renderHints());
            bandPainter.setFont(painter->font());
            bandPainter.translate(-bar.left(), kScrollBarBandMargin - top);
            QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
            bandPainter.end();
            const QRect shown =
                QRect(bar.left(), top, bar.width(), kScrollBarBand).intersected(bar);
            painter->drawImage(
                shown, band,
                QRectF(QPointF(0, kScrollBarBandMargin) * ratio, QSizeF(shown.size()) * ratio));
        }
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
