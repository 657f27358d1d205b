/*
 * Shows a message box without blocking and hands its answer to the awaiting coroutine. message
 * builds a MessageAwaiter, which holds the input, opens the box and suspends; the box's finished
 * signal stores the answer and schedules the resume, and await_resume gives the input back. In
 * unattended mode no box is made and the answer is computed at once. Button sets are bit masks,
 * translated to Qt's buttons through kButtons.
 */
#include "platform/ui/MessageBox.h"

#include "platform/ui/Ansi.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QMessageBox>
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
        // Kept apart from held: owner may fall back to the frame window, which is activated again
        // afterwards but was not held and must not be released.
        owner = held ? held : frameWindow();
        QWidget* parent = owner ? owner->placementWidget() : nullptr;
        auto* box = new QMessageBox(iconOf(icon), caption, text, QMessageBox::NoButton,
                                    parent ? parent->window() : nullptr);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        if (buttons == 0) buttons = button::Ok;
        for (auto [ours, standard] : kButtons)
            if (buttons & ours) box->addButton(standard);
        for (auto [ours, standard] : kButtons)
            if (defaultButton == ours && (buttons & ours)) box->setDefaultButton(standard);
        const int onEscape = escapeAnswer(buttons);
        for (auto [ours, standard] : kButtons)
            if (onEscape == ours) box->setEscapeButton(standard);
        // Noted now, because the finished handler runs later from the event loop, when another
        // procedure may be current.
        ProcThread* thread = currentThread();
        const int all = buttons;
        // The awaiter lives in the suspended coroutine's frame, so this stays valid until the
        // resume.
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

void setUnattended(bool value) {
    unattendedFlag() = value;
}

bool unattended() {
    return unattendedFlag();
}

} // namespace qz::ui
