#include "platform/ui/MessageBox.h"

#include "platform/ui/Ansi.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFrame>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <array>
#include <cstdio>
#include <utility>

namespace qz::ui {

namespace {

constexpr std::array<std::pair<int, QMessageBox::StandardButton>, 7> kButtons = {{
    {button::Ok, QMessageBox::Ok},
    {button::Yes, QMessageBox::Yes},
    {button::No, QMessageBox::No},
    {button::Abort, QMessageBox::Abort},
    {button::Retry, QMessageBox::Retry},
    {button::Ignore, QMessageBox::Ignore},
    {button::Cancel, QMessageBox::Cancel},
}};

QMessageBox::Icon iconOf(Icon icon) {
    switch (icon) {
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Exclamation:
        return QMessageBox::Warning;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Hand:
        return QMessageBox::Critical;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The box's title bar: the caption and a close button drawn as the style draws a title bar;
// dragging it moves the box, the close button closes the box as Escape does.
class BoxTitle final : public QWidget {
public:
    explicit BoxTitle(QMessageBox& box) : QWidget(&box), box_(box), edge_(new QFrame(&box)) {
        edge_->setFrameShape(QFrame::Box);
        edge_->setAttribute(Qt::WA_TransparentForMouseEvents);
        edge_->lower();
        const int line = edge_->frameWidth();
        box.setWindowFlag(Qt::FramelessWindowHint);
        box.setContentsMargins(line, line + barHeight(), line, line);
        box.installEventFilter(this);
    }

    int barHeight() const {
        const QStyleOptionTitleBar o = option();
        return style()->pixelMetric(QStyle::PM_TitleBarHeight, &o, this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &box_) return false;
        switch (event->type()) {
        case QEvent::Resize: {
            const int line = edge_->frameWidth();
            edge_->setGeometry(box_.rect());
            setGeometry(line, line, box_.width() - 2 * line, barHeight());
            break;
        }
        case QEvent::WindowTitleChange:
        case QEvent::ActivationChange:
            update();
            break;
        default:
            break;
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QStyleOptionTitleBar o = option();
        // Square corners: a style that rounds the bar's corners would leave specks of the box.
        if (o.state & QStyle::State_Active) painter.fillRect(rect(), o.palette.highlight());
        style()->drawComplexControl(QStyle::CC_TitleBar, &o, &painter, this);
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        closing_ = onClose(e->position().toPoint());
        grab_ = e->globalPosition().toPoint() - box_.pos();
        update();
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        if (!closing_ && (e->buttons() & Qt::LeftButton))
            box_.move(e->globalPosition().toPoint() - grab_);
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !closing_) return;
        closing_ = false;
        update();
        if (onClose(e->position().toPoint())) box_.close();
    }

private:
    QStyleOptionTitleBar option() const {
        QStyleOptionTitleBar o;
        o.initFrom(this);
        o.rect = rect();
        o.text = box_.windowTitle();
        o.subControls = QStyle::SC_TitleBarLabel | QStyle::SC_TitleBarCloseButton;
        // Styles draw the close button of a title bar with a system menu; without the menu's
        // sub-control no menu button is drawn.
        o.titleBarFlags =
            Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (box_.isActiveWindow()) {
            o.state |= QStyle::State_Active;
            o.titleBarState = QStyle::State_Active;
        }
        if (closing_) {
            o.activeSubControls = QStyle::SC_TitleBarCloseButton;
            o.state |= QStyle::State_Sunken;
        }
        return o;
    }

    bool onClose(QPoint at) const {
        const QStyleOptionTitleBar o = option();
        return style()->hitTestComplexControl(QStyle::CC_TitleBar, &o, at, this) ==
               QStyle::SC_TitleBarCloseButton;
    }

    QMessageBox& box_;
    QFrame* edge_;
    QPoint grab_;
    bool closing_ = false;
};

bool& unattendedFlag() {
    static bool flag = false;
    return flag;
}

// The box as a line on standard error, answered with its default button.
int answerUnattended(std::string_view text, std::string_view caption, int buttons,
                     int defaultButton) {
    std::fprintf(stderr, "%s: %s\n", fromAnsi(caption).toLocal8Bit().constData(),
                 fromAnsi(text).toLocal8Bit().constData());
    if (buttons == 0) buttons = button::Ok;
    // buttons & -buttons keeps the lowest set bit: Yes and No together are 6, which gives 2, Yes.
    // This also applies when the default is not among the buttons.
    return (defaultButton & buttons) ? defaultButton : buttons & -buttons;
}

// The answer for a box closed without a button. Where Cancel, No and Ok are all absent the lowest
// bit wins: Abort, Retry and Ignore make 56, which gives 8, Abort.
int escapeAnswer(int buttons) {
    for (int b : {button::Cancel, button::No, button::Ok})
        if (buttons & b) return b;
    return buttons & -buttons;
}

struct MessageAwaiter {
    QString text, caption;
    Icon icon;
    int buttons, defaultButton;
    int answer = 0;
    Window* held = nullptr;
    Window* owner = nullptr;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        held = detail::holdInput();
        owner = held ? held : frameWindow();
        QWidget* parent = owner ? owner->placementWidget() : nullptr;
        auto* box = new QMessageBox(iconOf(icon), caption, text, QMessageBox::NoButton,
                                    parent ? parent->window() : nullptr);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        drawOwnTitle(*box);
        if (buttons == 0) buttons = button::Ok;
        for (auto [ours, standard] : kButtons)
            if (buttons & ours) box->addButton(standard);
        for (auto [ours, standard] : kButtons)
            if (defaultButton == ours && (buttons & ours)) box->setDefaultButton(standard);
        const int onEscape = escapeAnswer(buttons);
        for (auto [ours, standard] : kButtons)
            if (onEscape == ours) box->setEscapeButton(standard);
        ProcThread* thread = currentThread();
        const int all = buttons;
        QObject::connect(box, &QMessageBox::finished, box, [this, box, waiter, thread, all] {
            answer = escapeAnswer(all);
            if (QAbstractButton* clicked = box->clickedButton())
                for (auto [ours, standard] : kButtons)
                    if (box->standardButton(clicked) == standard) answer = ours;
            resumeLater(waiter, thread);
        });
        box->show();
        box->raise();
        box->activateWindow();
    }
    int await_resume() {
        detail::releaseInput(held);
        detail::reactivate(owner);
        return answer;
    }
};

} // namespace

Task<int> message(std::string_view text, std::string_view caption, Icon icon, int buttons,
                  int defaultButton) {
    if (unattended()) co_return answerUnattended(text, caption, buttons, defaultButton);
    // A named awaiter: g++ 12 destroys temporaries of a co_await expression twice.
    MessageAwaiter awaiter{fromAnsi(text), fromAnsi(caption), icon, buttons, defaultButton};
    co_return co_await awaiter;
}

int messageFromBlockingCall(std::string_view text, std::string_view caption, Icon icon, int buttons,
                            int defaultButton, int fallback) {
    // Tested before the worker call, so that in unattended mode even a call on the GUI thread gets
    // the default button instead of fallback.
    if (unattended()) return answerUnattended(text, caption, buttons, defaultButton);
    return runTaskFromWorker([&] { return message(text, caption, icon, buttons, defaultButton); },
                             fallback);
}

void drawOwnTitle(QMessageBox& box) {
    new BoxTitle(box);
}

void setUnattended(bool value) {
    unattendedFlag() = value;
}

bool unattended() {
    return unattendedFlag();
}

} // namespace qz::ui
