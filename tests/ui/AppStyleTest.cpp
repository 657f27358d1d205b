#include "platform/ui/AppStyle.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QScrollBar>
#include <QSemaphore>
#include <QStyle>
#include <QStyleFactory>
#include <QThreadPool>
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

// The application's style paints a scroll bar as its base style does, whatever its length, its
// orientation, its position, its state and the part painted, and it fills it on the painting
// thread: with the thread pool's only thread held, the paint still finishes before the thread is
// let go.
TEST(AppStyleTest, PaintsScrollBarsAsItsBaseStyleOnThePaintingThread) {
    const std::unique_ptr<QStyle> base(QStyleFactory::create(QApplication::style()->name()));
    qz::ui::installAppStyle();
    struct Case {
        Qt::Orientation orientation;
        QSize size;
        int value;
        bool enabled;
        QRect part; // empty: the whole bar
    };
    const Case cases[] = {
        {Qt::Vertical, {17, 40}, 0, true, {}},
        {Qt::Vertical, {17, 64}, 50, true, {}},
        {Qt::Vertical, {17, 65}, 50, true, {}},
        {Qt::Vertical, {17, 330}, 0, true, {}},
        {Qt::Vertical, {17, 330}, 100, true, {}},
        {Qt::Vertical, {17, 500}, 37, false, {}},
        {Qt::Vertical, {17, 330}, 60, true, {0, 50, 17, 140}},
        {Qt::Vertical, {14, 187}, 90, true, {}},
        {Qt::Horizontal, {400, 17}, 70, true, {}},
        {Qt::Horizontal, {620, 14}, 0, true, {}},
        {Qt::Horizontal, {620, 14}, 45, true, {}},
        {Qt::Horizontal, {300, 17}, 100, false, {}},
        {Qt::Horizontal, {620, 14}, 80, true, {100, 0, 300, 14}},
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " at "
                                        << c.value << (c.part.isEmpty() ? "" : ", a part"));
        auto paint = [&](QStyle* style) {
            QScrollBar bar(c.orientation);
            if (style) bar.setStyle(style);
            bar.setRange(0, 100);
            bar.setPageStep(10);
            bar.setValue(c.value);
            bar.setEnabled(c.enabled);
            bar.resize(c.size);
            return (c.part.isEmpty() ? bar.grab() : bar.grab(c.part)).toImage();
        };
        const QImage expected = paint(base.get());
        QSemaphore held, release;
        bool heldToTheEnd = false;
        pool->start([&] {
            held.release();
            heldToTheEnd = release.tryAcquire(1, 60000);
        });
        held.acquire();
        const QImage painted = paint(nullptr);
        release.release();
        pool->waitForDone();
        EXPECT_TRUE(heldToTheEnd) << "the paint waited for the thread pool";
        EXPECT_EQ(painted, expected);
    }
    pool->setMaxThreadCount(threads);
}
