#include "platform/ui/AppStyle.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>
#include <memory>

namespace {

QImage imageOf(const QIcon& icon) {
    return icon.pixmap(16, 16).toImage();
}

} // namespace

// The application's style gives every icon its base style gives, the kept title-bar ones on
// every request as on the first.
TEST(AppStyleTest, GivesTheIconsOfItsBaseStyle) {
    const std::unique_ptr<QStyle> base(QStyleFactory::create(QApplication::style()->name()));
    qz::ui::installAppStyle();
    const QStyle::StandardPixmap icons[] = {
        QStyle::SP_TitleBarCloseButton, QStyle::SP_TitleBarMinButton,
        QStyle::SP_TitleBarMaxButton,   QStyle::SP_TitleBarNormalButton,
        QStyle::SP_TitleBarMenuButton,  QStyle::SP_DialogOkButton,
        QStyle::SP_MessageBoxWarning,
    };
    for (int request = 0; request < 2; ++request)
        for (QStyle::StandardPixmap icon : icons)
            EXPECT_EQ(imageOf(QApplication::style()->standardIcon(icon)),
                      imageOf(base->standardIcon(icon)))
                << "icon " << int(icon) << ", request " << request;
}
