#pragma once
#include "platform/ui/DialogUnits.h"
#include "platform/ui/Window.h"

#include <QFrame>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <map>

class QAction;
class QButtonGroup;
class QLabel;

// The inside of a Window, shared by the files that build it and run it.
namespace qz::ui {

class ListControl;

struct ControlInfo {
    const ControlDef* def = nullptr;
    QPointer<QWidget> widget;
    int binding = -1; // index into Impl::bindings
    QRect units;      // position in dialog units
    std::string picture;
    bool hidden = false;
    bool disabled = false;
    bool readOnly = false;
    std::vector<int> alerts;
    int option = 0;                 // radios: the option control they belong to
    int radioValue = 0;             // radios: 1, 2, ... within their option
    QButtonGroup* radios = nullptr; // options
};

class WindowEvents;

// Holds a window's controls. Its size hint is the window's declared client size, so that the
// MDI sub-window or the bar holder around it opens at that size.
class ContentFrame : public QFrame {
public:
    void setDeclaredSize(QSize size) {
        declared_ = size;
        updateGeometry();
    }
    QSize sizeHint() const override { return declared_; }

private:
    QSize declared_;
};

struct Window::Impl {
    Window* self = nullptr;
    const WindowResource& resource;
    std::vector<Binding> bindings;
    ProcThread* thread = nullptr;
    QFont font;
    DialogUnits units;

    QPointer<QMainWindow> main; // the frame
    QPointer<QMdiArea> mdi;
    std::vector<QLabel*> zones;
    QPointer<QWidget> content;           // holds the controls
    QPointer<ContentFrame> contentFrame; // the content of every window but the frame
    QPointer<QMdiSubWindow> sub;
    // A window other than the frame with a menu bar or a status bar: holds them and the content.
    QPointer<QMainWindow> bars;
    QPointer<QWidget> root; // the top-level or MDI sub-window
    WindowEvents* events = nullptr;

    std::map<int, ControlInfo> controls;
    std::vector<int> order; // control numbers as the resource lists them
    std::map<int, QAction*> menuItems;
    std::map<int, std::string> menuMessages; // Windows-1252
    QRect windowUnits;
    QSize grown;        // pixels the content has beyond the resource's size
    int growBottom = 0; // dialog units: controls from here down move as Grow controls grow

    std::deque<Event> queue;
    std::coroutine_handle<> waiter;
    bool closing = false; // a close event was delivered and not cancelled
    bool ended = false;
    bool opened = false;
    bool activatedOnce = false;
    bool closingByProcedure = false;
    QTimer timer;
    int timerHundredths = 0;
    int lastDelivered = 0; // the event number the procedure got last
    int lastKey = 0;
    std::string lastKeyText;
    int blocked = 0;
    bool selfDisabled = false;
    Window* caller = nullptr; // the window this one keeps from input while it is open

    Impl(Window* w, const WindowResource& r, std::vector<Binding> b);

    void build();          // WindowBuild.cpp
    void buildControls();  // WindowBuild.cpp
    void buildMenu();      // WindowBuild.cpp
    void buildStatusBar(); // WindowBuild.cpp
    void placeControl(ControlInfo& c);
    // Puts the content, of the client size, into a new MDI child of the area.
    QMdiSubWindow* addToArea(QMdiArea& area, QSize client);
    void followContentSize(); // Grow controls take the content's size beyond the resource's
    void applyEnabled();
    ControlInfo* control(int number);
    const ControlInfo* control(int number) const;
    const Binding* bindingOf(const ControlInfo& c) const;

    void enqueue(Event ev);
    void onUserAccept(int number); // an entry or check changed by the user
    // Keeps the focus on a refused entry and says why (a picture error, or -1: required blank).
    void refuse(ControlInfo& c, int error);
    bool onAlertKey(int number, int key, const QString& text);
    void onGainFocus();
    void passActivation();
    void onCloseRequest();
    bool pressKeyButton(uint32_t attribute); // false when no such button takes input
    void runMenuAction(MenuAction action, int number);
};

// Catches what Qt tells the window itself: close requests, activation, Enter and Escape.
class WindowEvents : public QObject {
public:
    explicit WindowEvents(Window::Impl& w) : window_(w) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Window::Impl& window_;
};

std::string& helpFilePath();
// The windows given to prepareBeforeOpening are prepared after the frame's first paint.
void prepareOnceShown(QWidget& frame); // WindowPrepare.cpp

} // namespace qz::ui
