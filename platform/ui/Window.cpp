#include "platform/ui/Window.h"

#include "platform/ui/Ansi.h"
#include "platform/ui/HelpWindow.h"
#include "platform/ui/Keys.h"
#include "platform/ui/ListControl.h"
#include "platform/ui/Printer.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/WindowImpl.h"

#include "platform/core/Picture.h"
#include "platform/core/Text.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>

namespace qz::ui {

namespace {

// What an entry shows of its variable's text: numbers without their padding, texts without
// trailing blanks.
QString entryText(const QLineEdit& edit, const std::string& shown) {
    // Right alignment is the only mark of a number here. "   12.50" shows as "12.50", while a text
    // keeps its leading blanks.
    const bool number = edit.alignment() & Qt::AlignRight;
    return number ? fromAnsi(shown).trimmed() : fromAnsi(std::string(clip(shown)));
}

// An option bound to a text holds the chosen radio's text ("Open"); bound to a number, the
// radio's position in its group.
bool holdsText(const Binding& b) {
    return b.type == VarType::Field || b.type == VarType::String;
}

// The label's mnemonic mark is dropped, so "&Open" gives "Open". Both redisplay and update go
// through here, so the text stored is the text matched later.
std::string radioValue(const QAbstractButton& radio) {
    return toAnsi(radio.text().remove(QLatin1Char('&')));
}

// A text box shows a stored text's CR LF line ends as lines and stores its lines so.
QString boxText(const std::string& shown) {
    // modified compares the box's content with this same conversion; if the two differed in line
    // ends, an untouched box would count as edited.
    return fromAnsi(std::string(clip(shown))).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
// "a\nb" in the box is stored as "a\r\nb". Trailing blanks that boxText cut off are not put back.
std::string storedText(const QPlainTextEdit& box) {
    return toAnsi(box.toPlainText().replace(u'\n', QStringLiteral("\r\n")));
}

// Holds a window from its constructor to its destructor, oldest first, so it also lists windows
// not yet open or already closed; code that needs an open one tests opened. The pointers are not
// owned.
std::vector<Window::Impl*>& registry() {
    static std::vector<Window::Impl*> windows;
    return windows;
}

// Set when a window with a main window opens and cleared when that window closes, so it can be
// null at any call.
Window* theFrame = nullptr;
Window* closeDownKeeper = nullptr; // waits for the other windows to close
Window* closeDownAsked = nullptr;  // the one asked to close down now

// Only compares addresses and never reads through w, so it may be asked about a window that has
// been destroyed.
bool registered(const Window* w) {
    for (auto* impl : registry())
        if (impl->self == w) return true;
    return false;
}

// Delivering either event makes the next wait end the window, unless cancelClose comes in between.
bool isCloseEvent(int number) {
    return number == event::CloseWindow || number == event::CloseDown;
}

// Only a blank starts a new word: "anna SMITH-jones" becomes "Anna Smith-jones". The cast to
// unsigned char matters, since toupper and tolower are undefined for negative values.
std::string capitalised(std::string text) {
    bool wordStart = true;
    for (char& ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        ch = char(wordStart ? std::toupper(c) : std::tolower(c));
        wordStart = c == ' ';
    }
    return text;
}

// Climbs from the widget to the nearest ancestor that is some window's content, so with nested
// windows the inner one is found. Null, or a widget outside every content area, gives null.
Window::Impl* windowHolding(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        for (auto* impl : registry())
            if (impl->content == w) return impl;
    return nullptr;
}

// The control message of the widget that just got the focus goes to the status bar.
void showFocusMessage(QWidget*, QWidget* now) {
    // The focus may land on an inner part of a control, so the climb goes on to the first widget
    // that carries a control number. With no new focus widget the loop does not run and the last
    // message stays.
    for (QWidget* w = now; w; w = w->parentWidget()) {
        const QVariant number = w->property("qzControl");
        if (!number.isValid()) continue;
        Window::Impl* impl = windowHolding(w);
        if (const ControlInfo* c = impl ? impl->control(number.toInt()) : nullptr)
            impl->self->setStatusText(0, c->def->message);
        return;
    }
}

// Each window's constructor calls this, but the connection is made once. Without an application
// object the flag stays unset, so a later call tries again.
void watchFocus() {
    static bool connected = false;
    if (connected || !qApp) return;
    connected = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, &showFocusMessage);
}

// An MDI child without a declared position goes one title bar further down and right for each
// child already open. It never stands at the area's corner, where its saved place (0) would
// count as none and the next opening would not find its size again.
QPoint cascadePlace(const QMdiSubWindow& sub) {
    const int step = sub.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &sub);
    int open = 0;
    for (const QMdiSubWindow* other : sub.mdiArea()->subWindowList())
        if (other != &sub && other->isVisible()) ++open;
    // Runs from 1 to 8 and then wraps: with a title bar of 30 pixels, two other visible children
    // give 90, 90 and eight give 30, 30.
    const int place = open % 8 + 1;
    return {step * place, step * place};
}

// The text without its mnemonic mark; "&&" stays, an ampersand shown as such.
QString withoutMnemonic(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            if (text[i + 1] != u'&') continue;
            out += text[i++];
        }
        out += text[i];
    }
    return out;
}

// The frame's menu keys come before the mnemonics of its MDI children, as a menu's accelerator
// does: a child's button whose mnemonic is one of them gives it up, and no longer underlines
// the letter.
void yieldFrameKeys(Window::Impl& child, const Window::Impl& frame) {
    for (auto& [number, c] : child.controls) {
        auto* button = qobject_cast<QAbstractButton*>(c.widget.data());
        if (!button || button->shortcut().isEmpty()) continue;
        for (const auto& [item, action] : frame.menuItems)
            if (action->shortcut() == button->shortcut()) {
                // A text without a mark sets no mnemonic.
                button->setText(withoutMnemonic(button->text()));
                break;
            }
    }
}

// What the status bar says about an entry that was refused, by picture error.
struct Refusal {
    int error;
    const char* text;
};
// Not a picture error: validate returns it for a required entry left blank. It shares the table
// with the picture errors, so it must differ from all of them and from 0, which means accepted.
constexpr int kRequiredBlank = -1;
constexpr Refusal kRefusals[] = {
    {kRequiredBlank, "this entry is required"},
    {kPictureInvalid, "the entry's picture is not valid"},
    {kPictureNotNumber, "not a number"},
    {kPictureSignNotAllowed, "the number cannot be negative"},
    {kPictureTooWide, "the number is too large for the field"},
    {kPictureBadDate, "not a valid date"},
    {kPictureBadTime, "not a valid time"},
    {kPictureTooLong, "the text is too long for the field"},
    {kPictureNoMatch, "the text does not fit the field's pattern"},
};

// An error with no row in the table gets the general sentence, so the user is told something in
// any case.
std::string refusalText(int error) {
    for (const Refusal& r : kRefusals)
        if (r.error == error) return r.text;
    return "the entry was refused";
}

// Lines up the minimised children along the bottom edge from the left: two icons 160 pixels wide
// stand at 0 and 160.
void arrangeIcons(QMdiArea* area) {
    int x = 0;
    const int bottom = area->viewport()->height();
    for (QMdiSubWindow* sub : area->subWindowList()) {
        // A closed window's frame exists, hidden, until the window is destroyed; it must not leave
        // a gap in the row.
        if (!sub->isMinimized() || sub->isHidden()) continue;
        sub->move(x, bottom - sub->height());
        x += sub->width();
    }
}

} // namespace

// A function-local static, so the path exists at the first call even during static initialisation.
// It is empty until setHelpFile is called.
std::string& helpFilePath() {
    static std::string path;
    return path;
}

void setHelpFile(const std::string& path) {
    helpFilePath() = path;
}

const std::string& helpFile() {
    return helpFilePath();
}

namespace {
// The windows are asked one at a time, the latest opened first (a called form before the browse
// that waits for it), so that one that cancels leaves all the others as they were. Once none is
// left, the keeper closes.
void askNextToCloseDown() {
    closeDownAsked = nullptr;
    const auto& all = registry();
    // With a frame as keeper, a browse and a form constructed in that order, the form is asked
    // first. Its close calls this function again, which asks the browse, and the browse's close
    // leads to the keeper.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!(*it)->opened || (*it)->self == closeDownKeeper) continue;
        closeDownAsked = (*it)->self;
        (*it)->enqueue({event::CloseDown, 0});
        return;
    }
    // The keeper is forgotten before its event is posted, so its own closing is no longer part of
    // a close-down. It must not be null here: closeDownOthers sets it and close tests it first.
    std::exchange(closeDownKeeper, nullptr)->post(event::CloseWindow);
}
} // namespace

// True means no other window is open and the keeper may close now. False means the asking has
// begun; the keeper gets a CloseWindow event once the others are gone, and calling this again then
// gives true if nothing new was opened.
bool closeDownOthers(Window& keeper) {
    const bool any = std::any_of(registry().begin(), registry().end(),
                                 [&](auto* impl) { return impl->opened && impl->self != &keeper; });
    if (!any) return true;
    closeDownKeeper = &keeper;
    askNextToCloseDown();
    return false;
}

// When several windows of the same resource are open, the one constructed first is returned.
Window* findOpenWindow(std::string_view resourceName) {
    for (auto* impl : registry())
        if (impl->opened && resourceName == impl->resource.name) return impl->self;
    return nullptr;
}

Window* frameWindow() {
    return theFrame;
}

// The latest window stands for the procedure now at work: with a browse and the form it called
// both open, the form is returned. Null outside any procedure, or when its thread has no open
// window.
Window* activeProcedureWindow() {
    ProcThread* thread = currentThread();
    if (!thread) return nullptr;
    for (auto it = thread->windows.rbegin(); it != thread->windows.rend(); ++it)
        if ((*it)->isOpen()) return *it;
    return nullptr;
}

namespace detail {
// Returns the window it blocked so that releaseInput gets that very one; by then another may be
// the active one. Blocks are counted, so each hold needs its release.
Window* holdInput() {
    Window* held = activeProcedureWindow();
    if (held) held->blockInput(true);
    return held;
}
// The held window may have been destroyed while the input was held, hence the registry test before
// it is touched.
void releaseInput(Window* held) {
    if (held && registered(held)) held->blockInput(false);
}
// An owner destroyed meanwhile is skipped here; one that is closed but still exists is skipped by
// activate.
void reactivate(Window* owner) {
    if (owner && registered(owner)) owner->activate();
}
} // namespace detail

// --- Impl ---------------------------------------------------------------------------------

Window::Impl::Impl(Window* w, const WindowResource& r, std::vector<Binding> b)
    : self(w), resource(r), bindings(std::move(b)), thread(currentThread()), font(fontFor(r.font)),
      units(font), windowUnits(r.x, r.y, r.w, r.h), timerHundredths(r.timer) {}

// A control whose widget is missing counts as no control at all, so callers that get a result may
// use its widget without a test.
ControlInfo* Window::Impl::control(int number) {
    auto it = controls.find(number);
    return it == controls.end() || !it->second.widget ? nullptr : &it->second;
}

const ControlInfo* Window::Impl::control(int number) const {
    auto it = controls.find(number);
    return it == controls.end() || !it->second.widget ? nullptr : &it->second;
}

// A negative index means the control has no variable. The pointer refers into the bindings vector,
// so it holds only as long as that vector is not changed.
const Binding* Window::Impl::bindingOf(const ControlInfo& c) const {
    return c.binding < 0 ? nullptr : &bindings[size_t(c.binding)];
}

// Two separate reasons can disable a window, and both must be gone before it takes input. If a
// procedure disabled its window itself, the closing of a called window brings blocked back to 0
// but leaves the window disabled.
void Window::Impl::applyEnabled() {
    const bool enabled = blocked == 0 && !selfDisabled;
    // The frame keeps its MDI children usable while its own procedure waits.
    if (main)
        main->menuBar()->setEnabled(enabled);
    else if (root)
        root->setEnabled(enabled);
}

// Events for a window that has ended are dropped, so late toolkit callbacks cannot wake its
// procedure.
void Window::Impl::enqueue(Event ev) {
    if (ended) return;
    // These say only that something is due, so one pending is enough: a procedure busy for five
    // timer ticks gets one Timer event. Accepted and AlertKey events are each kept, as each stands
    // for its own act of the user.
    const bool coalesce = ev.number == event::Timer || ev.number == event::GainFocus ||
                          ev.number == event::CloseWindow;
    if (coalesce && ev.control == 0 && std::any_of(queue.begin(), queue.end(), [&](const Event& q) {
            return q.number == ev.number && q.control == 0;
        }))
        return;
    queue.push_back(ev);
    // Taking the waiter out means that a second event arriving before the coroutine runs only
    // joins the queue and does not resume it twice. The resumption goes through the event loop, so
    // the procedure never runs inside the Qt handler that called here.
    if (auto h = std::exchange(waiter, {})) resumeLater(h, thread);
}

void Window::Impl::onUserAccept(int number) {
    // The entry writes its variable in the record buffers of the window's own procedure.
    detail::withCopiesOf(thread, [this, number] {
        ControlInfo* c = control(number);
        if (!c) return;
        // The variable is written before the event is queued, so the procedure finds the new value
        // when it sees Accepted. A refused entry gives no event.
        if (const int rc = self->update(number); rc != 0) {
            refuse(*c, rc);
            return;
        }
        enqueue({event::Accepted, number});
    });
}

void Window::Impl::refuse(ControlInfo& c, int error) {
    QApplication::beep();
    c.widget->setFocus(Qt::OtherFocusReason);
    // After the focus moved: the focus shows the entry's own message, which this replaces.
    std::string why = refusalText(error);
    // The label whose buddy is this control supplies the name: "&Quantity:" is cut to "Quantity",
    // and the message becomes "Quantity: not a number". Without such a label the reason stands
    // alone.
    for (const auto& [number, other] : controls) {
        const auto* prompt = qobject_cast<const QLabel*>(other.widget.data());
        if (!prompt || prompt->buddy() != c.widget) continue;
        std::string name = toAnsi(prompt->text());
        std::erase(name, '&');
        while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
        if (!name.empty()) why = name + ": " + why;
        break;
    }
    // Needed mainly for a reason without a name, as the table's texts begin in lower case.
    if (!why.empty()) why[0] = char(std::toupper(static_cast<unsigned char>(why[0])));
    self->setStatusText(0, why);
}

// Returns whether the key was one the procedure asked for; only then is an event queued.
bool Window::Impl::onAlertKey(int number, int key, const QString& text) {
    ControlInfo* c = control(number);
    if (!c) return false;
    // Enter or Escape may come with a control character as text. Those are not printable, so they
    // do not count as AnyCharacter and reach the event with an empty text.
    const bool typed = !text.isEmpty() && text.at(0).isPrint();
    const bool alerted = std::find(c->alerts.begin(), c->alerts.end(), key) != c->alerts.end() ||
                         (typed && std::find(c->alerts.begin(), c->alerts.end(),
                                             key::AnyCharacter) != c->alerts.end());
    if (!alerted) return false;
    enqueue({event::AlertKey, number, key, toAnsi(typed ? text : QString())});
    return true;
}

// An MDI child's activation comes from the frame's subWindowActivated signal, any other window's
// from the event filter. One that arrives while the window is not open is ignored and does not use
// up the first activation.
void Window::Impl::onGainFocus() {
    if (!opened) return;
    if (!activatedOnce) {
        activatedOnce = true; // the first activation is the opening itself
        return;
    }
    enqueue({event::GainFocus, 0});
}

// A window the frame's procedure opened before the window manager activated the frame (About
// at start-up) never got the keyboard: the frame, waiting for it, passes the activation on, as
// a desktop does for a dialog over its owner.
void Window::Impl::passActivation() {
    // This runs from a queued call, so the frame may have lost the activation again by now;
    // passing it on then would pull the focus back to the application's window.
    if (!thread || !root || QApplication::activeWindow() != root) return;
    for (auto it = thread->windows.rbegin(); it != thread->windows.rend(); ++it) {
        if (!(*it)->isOpen()) continue;
        Impl& latest = *(*it)->impl_;
        // Only the thread's latest open window is considered. If that is the frame itself or an
        // MDI child inside it, the activation stays where it is.
        if (&latest != this && !latest.sub && latest.root && latest.root->isWindow())
            (*it)->activate();
        return;
    }
}

// The user's wish to close is only queued. The window stays on the screen until its procedure acts
// on the event and calls close.
void Window::Impl::onCloseRequest() {
    enqueue({event::CloseWindow, 0});
}

// Takes the first match in the controls' order that can be used at the moment; a hidden or
// disabled button counts as none, and the result is then false.
bool Window::Impl::pressKeyButton(uint32_t attribute) {
    for (int number : order) {
        ControlInfo& c = controls[number];
        auto* button = qobject_cast<QPushButton*>(c.widget.data());
        if (!button || !button->isVisible() || !button->isEnabled()) continue;
        // The default is read from the widget, because setDefaultButton may have moved it since
        // the resource was declared. Other attributes cannot move and come from the resource.
        const bool match =
            attribute == attr::Default ? button->isDefault() : (c.def->attributes & attribute) != 0;
        if (match) {
            enqueue({event::Accepted, number});
            return true;
        }
    }
    return false;
}

// Only an item without an action of its own reaches the procedure, as Accepted with the item's
// number; the others are carried out here, and Close becomes a close request.
void Window::Impl::runMenuAction(MenuAction action, int number) {
    QWidget* focus = QApplication::focusWidget();
    auto* edit = qobject_cast<QLineEdit*>(focus);
    switch (action) {
    case MenuAction::None:
        enqueue({event::Accepted, number});
        break;
    case MenuAction::Close:
        onCloseRequest();
        break;
    case MenuAction::Tile:
        mdi->tileSubWindows();
        break;
    case MenuAction::Cascade:
        mdi->cascadeSubWindows();
        break;
    case MenuAction::ArrangeIcons:
        arrangeIcons(mdi);
        break;
    case MenuAction::Cut:
        if (edit) edit->cut();
        break;
    case MenuAction::Copy:
        if (edit) edit->copy();
        break;
    case MenuAction::Paste:
        if (edit) edit->paste();
        break;
    case MenuAction::PrinterSetup:
        showPrinterSetup(main);
        break;
    case MenuAction::HelpContents:
    case MenuAction::HelpSearch:
    case MenuAction::HelpOnHelp:
        showHelp(main);
        break;
    }
}

// The same filter sits on the content and on the root, so each branch first asks which of them the
// event is for. True stops the event there.
bool WindowEvents::eventFilter(QObject* watched, QEvent* e) {
    Window::Impl& w = window_;
    // A Close event from the user is refused and turned into a request to the procedure. The flag,
    // set by close and by the destructor, lets the window's real closing pass.
    if (watched == w.root && e->type() == QEvent::Close && !w.closingByProcedure) {
        e->ignore();
        w.onCloseRequest();
        return true;
    }
    // MDI children are left out, as the frame's signal already reports them; otherwise they would
    // be told twice.
    if (watched == w.root && e->type() == QEvent::WindowActivate && !w.sub) w.onGainFocus();
    if (watched == w.root && e->type() == QEvent::WindowActivate && w.main)
        QMetaObject::invokeMethod(
            w.main, [&w] { w.passActivation(); }, Qt::QueuedConnection);
    if (watched == w.content && e->type() == QEvent::Resize) w.followContentSize();
    // Qt hands an unhandled key press on to the parent widget, so a key pressed in a control
    // arrives here only if that control did not use it.
    if (watched == w.content && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && !(key->modifiers() & Qt::ControlModifier)) {
            // A focused button of this window takes Enter itself; from any other control Enter
            // presses the default button.
            if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
                button && w.content->isAncestorOf(button))
                button->click();
            else
                w.pressKeyButton(attr::Default);
            return true;
        }
        // Escape presses the Cancel button; Alt+F4 too, and closes a window that has none.
        const bool altF4 = key->key() == Qt::Key_F4 && (key->modifiers() & Qt::AltModifier);
        if (key->key() == Qt::Key_Escape || altF4) {
            // Escape in a window without a usable Cancel button is used up without effect.
            if (!w.pressKeyButton(attr::Cancel) && altF4) w.onCloseRequest();
            return true;
        }
    }
    return false;
}

// --- Window -------------------------------------------------------------------------------

Window::Window(const WindowResource& resource, std::vector<Binding> bindings)
    : impl_(std::make_unique<Impl>(this, resource, std::move(bindings))) {
    watchFocus();
    // The build must come first: it creates the content widget, which the filter below is attached
    // to and owned by.
    impl_->build();
    impl_->events = new WindowEvents(*impl_);
    impl_->events->setParent(impl_->content);
    impl_->content->installEventFilter(impl_->events);
    QObject::connect(&impl_->timer, &QTimer::timeout, &impl_->timer, [this] {
        impl_->enqueue({event::Timer, 0});
    });
    registry().push_back(impl_.get());
}

// The order matters: close still needs the window registered and its widgets alive, to free its
// caller and carry on a close-down. Only then does it leave the registry, and the widgets go last.
Window::~Window() {
    close();
    auto& all = registry();
    all.erase(std::remove(all.begin(), all.end(), impl_.get()), all.end());
    if (impl_->root) {
        impl_->closingByProcedure = true;
        delete impl_->root.data();
    } else if (impl_->content) {
        // A window never opened may have no root yet, so its content has no owner to delete it.
        delete impl_->content.data();
    }
}

void Window::open() {
    Impl& w = *impl_;
    if (w.opened) return;
    const DialogUnits& u = w.units;
    const QSize client(u.x(w.windowUnits.width()), u.y(w.windowUnits.height()));
    const QString title = QString::fromLatin1(w.resource.title);
    const bool defaultPlace = w.windowUnits.x() < 0 || (w.resource.attributes & winattr::Centered);
    Window* frame = frameWindow();
    if (w.contentFrame) w.contentFrame->setDeclaredSize(client);
    if (w.main) {
        w.main->setWindowTitle(title);
        w.main->resize(client.width(), client.height() + w.main->menuBar()->sizeHint().height() +
                                           w.main->statusBar()->sizeHint().height());
        if (!defaultPlace) w.main->move(u.x(w.windowUnits.x()), u.y(w.windowUnits.y()));
        theFrame = this;
        QObject::connect(w.mdi, &QMdiArea::subWindowActivated, w.mdi, [](QMdiSubWindow* sub) {
            for (auto* impl : registry())
                if (sub && impl->sub == sub) impl->onGainFocus();
        });
    } else if ((w.resource.attributes & winattr::Mdi) && frame) {
        yieldFrameKeys(w, *frame->impl_);
        w.sub = w.addToArea(*frame->impl_->mdi, client);
        w.sub->move(defaultPlace ? cascadePlace(*w.sub)
                                 : QPoint(u.x(w.windowUnits.x()), u.y(w.windowUnits.y())));
        w.root = w.sub;
    } else {
        Qt::WindowFlags flags = Qt::Dialog;
        if (w.resource.attributes & winattr::NoTitle) flags |= Qt::FramelessWindowHint;
        // A window with a menu bar or a status bar is their holder; the client area is its content.
        QWidget* top = w.bars ? static_cast<QWidget*>(w.bars.data()) : w.content.data();
        top->setParent(frame ? frame->impl_->main.data() : nullptr, flags);
        top->setWindowTitle(title);
        if (w.resource.attributes & winattr::Resizable)
            w.content->resize(client);
        else
            w.content->setFixedSize(client);
        if (w.bars) w.bars->adjustSize();
        if (!defaultPlace) {
            top->move(u.x(w.windowUnits.x()), u.y(w.windowUnits.y()));
        } else {
            const QRect area = frame ? frame->impl_->main->frameGeometry()
                                     : QGuiApplication::primaryScreen()->availableGeometry();
            top->move(area.center() - QPoint(top->width() / 2, top->height() / 2));
        }
        w.root = top;
    }
    w.root->installEventFilter(w.events);
    w.opened = true;
    if (w.thread) {
        // With another window of the thread open, this one belongs to a procedure called from
        // there (or to a dialog of its own): that window takes no input until this one closes.
        auto& list = w.thread->windows;
        auto latest =
            std::find_if(list.rbegin(), list.rend(), [](Window* o) { return o->isOpen(); });
        if (latest != list.rend()) {
            w.caller = *latest;
            w.caller->blockInput(true);
        }
        list.push_back(this);
    }
    w.root->show();
    // Titled once shown: until then each step of the showing measures the title for every
    // edge and corner of the window's frame.
    if (w.sub) w.sub->setWindowTitle(title);
    if (w.main) prepareOnceShown(*w.main);
    activate();
    setTimer(w.timerHundredths);
    w.enqueue({event::OpenWindow, 0});
}

QMdiSubWindow* Window::Impl::addToArea(QMdiArea& area, QSize client) {
    if (contentFrame) contentFrame->setDeclaredSize(client);
    // Never smaller than declared: maximised in a small frame, the area scrolls instead.
    content->setMinimumSize(client);
    content->resize(client);
    QMdiSubWindow* child = area.addSubWindow(content);
    child->setAttribute(Qt::WA_DeleteOnClose, false);
    child->adjustSize();
    return child;
}

void Window::close() {
    Impl& w = *impl_;
    if (!w.opened) return;
    w.opened = false;
    w.ended = true;
    w.timer.stop();
    if (w.thread) {
        auto& list = w.thread->windows;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    Window* caller = std::exchange(w.caller, nullptr);
    detail::releaseInput(caller);
    if (theFrame == this) theFrame = nullptr;
    if (closeDownKeeper == this) closeDownKeeper = closeDownAsked = nullptr;
    if (closeDownKeeper && closeDownAsked == this) askNextToCloseDown();
    // Its controls' messages go with the window; the control that takes the focus next shows
    // its own.
    if (w.zones.empty() && frameWindow()) setStatusText(0, "");
    if (w.root) {
        const bool active =
            w.root->isActiveWindow() && (!w.sub || w.sub->mdiArea()->activeSubWindow() == w.sub);
        w.closingByProcedure = true;
        w.root->hide();
        // The focus would go on to the next window in creation order, perhaps another
        // procedure's: the window that called this one takes the keyboard back.
        if (active) detail::reactivate(caller);
    }
}

bool Window::isOpen() const {
    return impl_->opened;
}

// The coroutine is suspended only if there is nothing to tell it. After a close event that was not
// cancelled there is: the window has ended.
bool Window::EventAwaiter::await_ready() const {
    const Impl& w = *window.impl_;
    return w.closing || w.ended || !w.queue.empty();
}

// The thread is noted at each wait, since the procedure waiting may run on another one than the
// window was constructed on; enqueue resumes it on this thread.
void Window::EventAwaiter::await_suspend(std::coroutine_handle<> h) {
    window.impl_->waiter = h;
    window.impl_->thread = currentThread();
}

Event Window::EventAwaiter::await_resume() {
    Impl& w = *window.impl_;
    // A close event takes two waits: the first returns CloseWindow and sets closing, the second
    // finds it still set and ends the window with an empty event. A cancelClose between them
    // clears it, and waiting goes on as before.
    if (w.closing) {
        w.closing = false;
        w.ended = true;
    }
    // Once the window has ended, events still in the queue are not delivered.
    if (w.ended || w.queue.empty()) return {};
    Event ev = w.queue.front();
    w.queue.pop_front();
    if (isCloseEvent(ev.number) && ev.control == 0) w.closing = true;
    // Kept so that cancelClose can tell a refused close-down from a refused close of this window
    // alone.
    w.lastDelivered = ev.number;
    // Copied out of the event, so lastKey and lastKeyText answer until the next alert key is
    // delivered.
    if (ev.number == event::AlertKey) {
        w.lastKey = ev.key;
        w.lastKeyText = ev.keyText;
    }
    return ev;
}

void Window::post(int event, int control) {
    impl_->enqueue({event, control});
}
// Has to be called after the close event is delivered and before the next wait, which would end
// the window.
void Window::cancelClose() {
    impl_->closing = false;
    // Refusing a CloseDown calls off the whole close-down: the windows not yet asked stay open,
    // and so does the keeper.
    if (impl_->lastDelivered == event::CloseDown) closeDownKeeper = closeDownAsked = nullptr;
}
int Window::lastKey() const {
    return impl_->lastKey;
}
std::string Window::lastKeyText() const {
    return impl_->lastKeyText;
}

void Window::alert(int control, int key) {
    if (ControlInfo* c = impl_->control(control)) c->alerts.push_back(key);
}

// A control number moves the focus there. With 0 the whole window is completed: the controls are
// validated in order up to the first refusal, which keeps the focus and its message, and Completed
// is queued only if all pass.
void Window::select(int control) {
    Impl& w = *impl_;
    if (control != 0) {
        if (ControlInfo* c = w.control(control)) c->widget->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (int number : w.order)
        if (validate(number) != 0) return;
    w.enqueue({event::Completed, 0});
}

// Returns 0 for an accepted control and for those that are not checked: unknown or hidden ones,
// and kinds other than entries and text boxes.
int Window::validate(int control) {
    ControlInfo* c = impl_->control(control);
    if (!c || (c->def->kind != ControlKind::Entry && c->def->kind != ControlKind::TextBox) ||
        c->hidden)
        return 0;
    // An entry nobody typed in keeps its variable as it is: reading the shown text back
    // through the picture and the letter case would rewrite a value that was never edited.
    const int rc = modified(control) ? update(control) : 0;
    const Binding* b = impl_->bindingOf(*c);
    // Judged from the variable after any update rather than from the widget, so a required entry
    // the user never visited is caught too.
    const bool blank =
        (c->def->attributes & attr::Required) && b && clip(displayText(*b, c->picture)).empty();
    if (rc == 0 && !blank) return 0;
    // An error from the update goes before the blank test, as it says more about what was typed.
    const int refusal = rc != 0 ? rc : kRequiredBlank;
    impl_->refuse(*c, refusal);
    return refusal;
}

bool Window::modified(int control) const {
    const ControlInfo* c = impl_->control(control);
    const auto* edit = c ? qobject_cast<const QLineEdit*>(c->widget.data()) : nullptr;
    const Binding* b = c ? impl_->bindingOf(*c) : nullptr;
    if (const auto* box = c ? qobject_cast<const QPlainTextEdit*>(c->widget.data()) : nullptr)
        return b && box->toPlainText() != boxText(displayText(*b, c->picture));
    if (!edit || !b) return false;
    // Qt's flag tells of typing, but setting a text from the program clears it. The comparison
    // catches that case, so a text given through setText is also read back.
    return edit->isModified() || edit->text() != entryText(*edit, displayText(*b, c->picture));
}

// Gives 0 when the focus is in no numbered control or in another window's control.
int Window::focusedControl() const {
    for (QWidget* f = QApplication::focusWidget(); f; f = f->parentWidget()) {
        const QVariant number = f->property("qzControl");
        if (number.isValid()) return windowHolding(f) == impl_.get() ? number.toInt() : 0;
    }
    return 0;
}

void Window::redisplay() {
    QWidget* focus = QApplication::focusWidget();
    for (int number : impl_->order) redisplay(number);
    // Setting the controls can move the focus; the user's place is put back.
    if (focus && QApplication::focusWidget() != focus) focus->setFocus(Qt::OtherFocusReason);
}

void Window::redisplay(int control) {
    ControlInfo* c = impl_->control(control);
    const Binding* b = c ? impl_->bindingOf(*c) : nullptr;
    if (!b) return;
    const auto kind = c->def->kind;
    if (kind == ControlKind::List) {
        const auto* rows = static_cast<const ListSource*>(b->data);
        // A list that declares no columns is read as having one.
        const int columns = std::max(int(c->def->columns.size()), 1);
        std::vector<QStringList> page;
        for (int r = 0; r < rows->rowCount(); ++r) {
            QStringList cells;
            for (int col = 0; col < columns; ++col) cells << fromAnsi(rows->cell(r, col));
            page.push_back(std::move(cells));
        }
        static_cast<ListControl*>(c->widget.data())->setRows(std::move(page));
        return;
    }
    const std::string shown = displayText(*b, c->picture);
    if (auto* edit = qobject_cast<QLineEdit*>(c->widget)) {
        edit->setText(entryText(*edit, shown));
        // Marks the text as shown, not typed, so validate leaves the variable alone until the user
        // edits it.
        edit->setModified(false);
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(c->widget)) {
        box->setPlainText(boxText(shown));
        box->document()->setModified(false);
    } else if (auto* check = qobject_cast<QCheckBox*>(c->widget)) {
        check->setChecked(integerValue(*b) != 0);
    } else if (c->radios && holdsText(*b)) {
        // If no radio's text equals the stored one, the present choice stays as it is.
        for (QAbstractButton* radio : c->radios->buttons())
            if (radioValue(*radio) == clip(shown)) radio->setChecked(true);
    } else if (c->radios) {
        // A number outside the group finds no button and changes nothing.
        if (auto* radio = c->radios->button(int(integerValue(*b)))) radio->setChecked(true);
    } else if (auto* label = qobject_cast<QLabel*>(c->widget)) {
        label->setText(fromAnsi(shown));
    }
}

// Moves the control's content into its variable. Returns 0, or the error of the entry's or text
// box's picture; a control without a variable gives 0.
int Window::update(int control) {
    ControlInfo* c = impl_->control(control);
    const Binding* b = c ? impl_->bindingOf(*c) : nullptr;
    if (!b) return 0;
    if (auto* edit = qobject_cast<QLineEdit*>(c->widget)) {
        std::string typed = toAnsi(edit->text());
        if (c->def->attributes & attr::Upper) typed = upper(typed);
        // Comes after the upper-casing and lowers the rest of each word, so it decides when both
        // attributes are set.
        if (c->def->attributes & attr::Caps) typed = capitalised(typed);
        const int rc = acceptText(*b, c->picture, typed);
        // Shows the accepted value in its picture's form. After a refusal the typed text is left
        // standing for the user to correct.
        if (rc == 0) redisplay(control);
        return rc;
    }
    if (auto* box = qobject_cast<QPlainTextEdit*>(c->widget))
        return acceptText(*b, c->picture, storedText(*box));
    if (auto* check = qobject_cast<QCheckBox*>(c->widget)) setIntegerValue(*b, check->isChecked());
    if (c->radios && holdsText(*b)) {
        // With no radio chosen the variable keeps its value.
        if (QAbstractButton* radio = c->radios->checkedButton())
            acceptText(*b, c->picture, radioValue(*radio));
    } else if (c->radios) {
        setIntegerValue(*b, c->radios->checkedId());
    }
    return 0;
}

// Goes through Qt's click, which does nothing on a disabled button.
void Window::press(int control) {
    if (ControlInfo* c = impl_->control(control))
        if (auto* button = qobject_cast<QPushButton*>(c->widget)) button->click();
}

// Numbers work alike in text, setText, hidden and disabled: 0 is the window itself, negative
// numbers are menu items and positive ones controls. An unknown number gives an empty text.
std::string Window::text(int control) const {
    const Impl& w = *impl_;
    // Before the window has a root widget the title still comes from the resource.
    if (control == 0) return w.root ? toAnsi(w.root->windowTitle()) : w.resource.title;
    if (control < 0) {
        auto it = w.menuItems.find(control);
        return it == w.menuItems.end() ? std::string() : toAnsi(it->second->text());
    }
    const ControlInfo* c = w.control(control);
    if (!c) return {};
    QWidget* widget = c->widget;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return toAnsi(edit->text());
    if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) return storedText(*box);
    if (auto* label = qobject_cast<QLabel*>(widget)) return toAnsi(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return toAnsi(button->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return toAnsi(group->title());
    return {};
}

// Changes only what is shown, not the bound variable; an entry's variable follows when the entry
// is next validated or updated.
void Window::setText(int control, std::string_view text) {
    Impl& w = *impl_;
    const QString t = fromAnsi(text);
    if (control == 0) {
        if (w.root) w.root->setWindowTitle(t);
        return;
    }
    if (control < 0) {
        if (auto it = w.menuItems.find(control); it != w.menuItems.end()) it->second->setText(t);
        return;
    }
    ControlInfo* c = w.control(control);
    if (!c) return;
    QWidget* widget = c->widget;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setText(t);
    if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(t);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(t);
        // The new text has given the button its mnemonic back, so a key the frame's menu uses must
        // be yielded again.
        if (Window* frame = frameWindow(); frame && w.sub) yieldFrameKeys(w, *frame->impl_);
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(t);
    // A control given no size in its resource grows with its text.
    if (c->units.width() == 0 || c->units.height() == 0) w.placeControl(*c);
}

std::string Window::message(int item) const {
    auto it = impl_->menuMessages.find(item);
    return it == impl_->menuMessages.end() ? std::string() : it->second;
}

void Window::setMessage(int item, std::string_view text) {
    // Only items that already have a message can be given another; other numbers are ignored.
    if (impl_->menuMessages.count(item)) impl_->menuMessages[item] = std::string(text);
}

bool Window::hidden(int control) const {
    if (control < 0) {
        auto it = impl_->menuItems.find(control);
        return it != impl_->menuItems.end() && !it->second->isVisible();
    }
    if (control == 0) return !impl_->root || impl_->root->isHidden();
    const ControlInfo* c = impl_->control(control);
    // Answers from the control's own flag, since Qt reports a control as not visible whenever its
    // window is not shown.
    return c && c->hidden;
}

void Window::setHidden(int control, bool hide) {
    if (control < 0) {
        if (auto it = impl_->menuItems.find(control); it != impl_->menuItems.end())
            it->second->setVisible(!hide);
        return;
    }
    if (control == 0) {
        if (impl_->root) impl_->root->setVisible(!hide);
        return;
    }
    if (ControlInfo* c = impl_->control(control)) {
        c->hidden = hide;
        c->widget->setVisible(!hide);
    }
}

bool Window::disabled(int control) const {
    if (control < 0) {
        auto it = impl_->menuItems.find(control);
        return it != impl_->menuItems.end() && !it->second->isEnabled();
    }
    // A window waiting for one it called counts as disabled, just like one its procedure disabled.
    if (control == 0) return impl_->selfDisabled || impl_->blocked > 0;
    const ControlInfo* c = impl_->control(control);
    // The flag is used because Qt also reports a control as disabled when only its window is.
    return c && c->disabled;
}

void Window::setDisabled(int control, bool disable) {
    if (control < 0) {
        if (auto it = impl_->menuItems.find(control); it != impl_->menuItems.end())
            it->second->setEnabled(!disable);
        return;
    }
    if (control == 0) {
        impl_->selfDisabled = disable;
        impl_->applyEnabled();
        return;
    }
    if (ControlInfo* c = impl_->control(control)) {
        c->disabled = disable;
        c->widget->setEnabled(!disable);
    }
}

bool Window::readOnly(int control) const {
    const ControlInfo* c = impl_->control(control);
    return c && c->readOnly;
}

void Window::setReadOnly(int control, bool value) {
    if (ControlInfo* c = impl_->control(control)) {
        c->readOnly = value;
        if (auto* edit = qobject_cast<QLineEdit*>(c->widget)) edit->setReadOnly(value);
        if (auto* box = qobject_cast<QPlainTextEdit*>(c->widget)) box->setReadOnly(value);
    }
}

std::string Window::picture(int control) const {
    const ControlInfo* c = impl_->control(control);
    return c ? c->picture : std::string();
}

void Window::setPicture(int control, std::string_view picture) {
    if (ControlInfo* c = impl_->control(control)) {
        c->picture = std::string(picture);
        // For an image the text does not format a value: it is handed to the widget as a property,
        // and a repaint is asked for.
        if (c->def->kind == ControlKind::Image) {
            c->widget->setProperty("qzImage", fromAnsi(picture));
            c->widget->update();
        }
        redisplay(control);
    }
}

// In dialog units, as declared or last set, not in pixels and not following moves made by the
// user.
QRect Window::position(int control) const {
    if (control == 0) return impl_->windowUnits;
    const ControlInfo* c = impl_->control(control);
    return c ? c->units : QRect();
}

void Window::setPosition(int control, int x, int y, int w, int h) {
    Impl& impl = *impl_;
    if (control != 0) {
        if (ControlInfo* c = impl.control(control)) {
            c->units = QRect(x, y, w, h);
            impl.placeControl(*c);
        }
        return;
    }
    impl.windowUnits = QRect(x, y, w, h);
    const QSize client(impl.units.x(w), impl.units.y(h));
    if (impl.contentFrame) impl.contentFrame->setDeclaredSize(client);
    if (impl.content && !impl.main) {
        // Equal limits are the mark of the fixed size that open gave the window. A plain resize
        // would be held at the old size, so the limits are moved instead.
        if (impl.content->minimumSize() == impl.content->maximumSize())
            impl.content->setFixedSize(client);
        else
            impl.content->resize(client);
    }
    if (impl.sub) impl.sub->adjustSize();
    // A negative x leaves the window where it is. Before opening, the place is only noted and open
    // uses it.
    if (impl.root && impl.opened && x >= 0) impl.root->move(impl.units.x(x), impl.units.y(y));
}

int Window::timer() const {
    return impl_->timerHundredths;
}

// Hundredths become Qt's milliseconds: 150 gives 1500. Zero or less stops the timer, and so does
// any value while the window is not open, though the value is kept for open.
void Window::setTimer(int hundredths) {
    impl_->timerHundredths = hundredths;
    if (hundredths > 0 && impl_->opened)
        impl_->timer.start(hundredths * 10);
    else
        impl_->timer.stop();
}

bool Window::maximized() const {
    return impl_->root && impl_->root->isMaximized();
}

void Window::setMaximized(bool value) {
    if (!impl_->root) return;
    if (value)
        impl_->root->showMaximized();
    else
        impl_->root->showNormal();
}

// At most one button is left as the default; a number that belongs to no push button leaves none.
void Window::setDefaultButton(int control) {
    for (auto& [number, c] : impl_->controls)
        if (auto* button = qobject_cast<QPushButton*>(c.widget))
            button->setDefault(number == control);
}

// A window without a status bar reads the frame's. The test against this keeps a frame without
// zones from asking itself for ever.
std::string Window::statusText(int zone) const {
    if (impl_->zones.empty()) {
        Window* frame = frameWindow();
        return frame && frame != this ? frame->statusText(zone) : std::string();
    }
    if (zone < 0 || zone >= int(impl_->zones.size())) return {};
    return toAnsi(impl_->zones[size_t(zone)]->text());
}

void Window::setStatusText(int zone, std::string_view text) {
    if (impl_->zones.empty()) {
        Window* frame = frameWindow();
        if (frame && frame != this) frame->setStatusText(zone, text);
        return;
    }
    if (zone >= 0 && zone < int(impl_->zones.size()))
        impl_->zones[size_t(zone)]->setText(fromAnsi(text));
}

namespace {
// Null for an unknown control and for one that is not a list; the getters below then answer 0 and
// the setters do nothing.
ListControl* listOf(const Window::Impl& w, int control) {
    const ControlInfo* c = w.control(control);
    return c ? dynamic_cast<ListControl*>(c->widget.data()) : nullptr;
}
} // namespace

int Window::listHighlighted(int control) const {
    auto* list = listOf(*impl_, control);
    return list ? list->highlighted() : 0;
}

void Window::listHighlight(int control, int row) {
    if (auto* list = listOf(*impl_, control)) list->setHighlighted(row);
}

int Window::listVisibleRows(int control) const {
    auto* list = listOf(*impl_, control);
    return list ? list->visibleRows() : 0;
}

int Window::listThumb(int control) const {
    auto* list = listOf(*impl_, control);
    return list ? list->thumb() : 0;
}

void Window::setListThumb(int control, int position) {
    if (auto* list = listOf(*impl_, control)) list->setThumb(position);
}

QWidget* Window::widget(int control) const {
    if (control == 0) return impl_->content;
    const ControlInfo* c = impl_->control(control);
    return c ? c->widget.data() : nullptr;
}

// The outermost widget, which for an MDI child is its subwindow: this is what is moved and
// maximised, not the content.
QWidget* Window::placementWidget() const {
    return impl_->root;
}

// A horizontal unit is a quarter of the average character width, a vertical one an eighth of the
// height: a font of 6 by 16 pixels gives 1.5 and 2.
QSizeF Window::pixelsPerUnit() const {
    return {impl_->units.averageCharWidth() / 4.0, impl_->units.charHeight() / 8.0};
}
const WindowResource& Window::resource() const {
    return impl_->resource;
}
ProcThread* Window::thread() const {
    return impl_->thread;
}

// Counted rather than switched: a window blocked twice takes input only after two releases, so
// each block needs exactly one.
void Window::blockInput(bool block) {
    impl_->blocked += block ? 1 : -1;
    impl_->applyEnabled();
}

void Window::activate() {
    Impl& w = *impl_;
    if (!w.opened || !w.root) return;
    w.root->raise();
    w.root->activateWindow();
    // The raise and activation above act on widgets; the MDI area has to be told separately which
    // child is the active one.
    if (w.sub) w.sub->mdiArea()->setActiveSubWindow(w.sub);
}

} // namespace qz::ui
