#include "platform/ui/AppStyle.h"

#include <QApplication>
#include <QIcon>
#include <QProxyStyle>
#include <QStyleFactory>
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

class KeptTitleBarIcons : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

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
    QApplication::setStyle(
        new KeptTitleBarIcons(QStyleFactory::create(QApplication::style()->name())));
}

} // namespace qz::ui
