#include "platform/ui/ListControl.h"
#include "platform/ui/WindowImpl.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <utility>

namespace qz::ui {

namespace {

std::vector<const WindowResource*>& pending() {
    static std::vector<const WindowResource*> windows;
    return windows;
}

std::vector<std::function<void()>>& pendingWork() {
    static std::vector<std::function<void()>> work;
    return work;
}

QString printableCharacters() {
    QString text;
    for (char c = ' '; c <= '~'; ++c) text += QLatin1Char(c);
    return text;
}

// Text is drawn at quarter-pixel positions, each glyph cached apart for each of the four.
constexpr int kSubpixelPositions = 4;

// Builds the window as an MDI child, with every cell of its lists holding more text than fits,
// and paints it out of sight, then every printable character of its lists' fonts at each
// position a glyph can take. The toolkit keeps the fonts, glyphs, shaping, icons and styles
// this loads for the windows that open later.
void prepare(const WindowResource& resource, const QFont& frameFont) {
    Window::Impl w(nullptr, resource, {});
    w.ended = true; // it takes no events
    w.build();
    QMdiArea area;
    area.setFont(frameFont);
    QMdiSubWindow* sub = w.addToArea(area, QSize(w.units.x(resource.w), w.units.y(resource.h)));
    sub->setWindowTitle(QString::fromLatin1(resource.title));
    area.resize(sub->size());
    const QString printable = printableCharacters();
    std::vector<ListControl*> lists;
    for (auto& [number, c] : w.controls)
        if (auto* list = dynamic_cast<ListControl*>(c.widget.data())) {
            const QStringList cells(std::max<qsizetype>(c.def->columns.size(), 1), printable);
            list->setRows(std::vector<QStringList>(size_t(list->visibleRows()), cells));
            lists.push_back(list);
        }
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    area.render(&image);
    QPainter painter(&image);
    for (ListControl* list : lists) {
        painter.setFont(list->font());
        for (int i = 0; i < kSubpixelPositions; ++i)
            painter.drawText(QPointF(double(i) / kSubpixelPositions, image.height() / 2.0),
                             printable);
    }
}

bool everyShownWindowPainted() {
    const auto windows = QGuiApplication::topLevelWindows();
    return std::none_of(windows.begin(), windows.end(),
                        [](const QWindow* w) { return w->isVisible() && !w->isExposed(); });
}

// Prepares the waiting windows once the event loop falls idle with every shown window on screen:
// after the frame and what opened over it have painted, before the user reaches a menu.
class Preparation : public QObject {
public:
    explicit Preparation(QWidget& frame) : QObject(&frame), frame_(frame) {
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                &Preparation::onIdle);
    }

private:
    void onIdle() {
        if (!everyShownWindowPainted()) return;
        disconnect(QAbstractEventDispatcher::instance(), nullptr, this, nullptr);
        QTimer::singleShot(0, this, [this] {
            for (const WindowResource* r : std::exchange(pending(), {})) prepare(*r, frame_.font());
            for (const auto& work : std::exchange(pendingWork(), {})) work();
            deleteLater();
        });
    }

    QWidget& frame_;
};

} // namespace

void prepareBeforeOpening(const WindowResource& resource) {
    if (std::find(pending().begin(), pending().end(), &resource) == pending().end())
        pending().push_back(&resource);
}

void prepareBeforeOpening(std::function<void()> work) {
    pendingWork().push_back(std::move(work));
}

void prepareOnceShown(QWidget& frame) {
    if (!pending().empty() || !pendingWork().empty()) new Preparation(frame);
}

} // namespace qz::ui
