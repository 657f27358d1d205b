#pragma once
#include "platform/ui/Binding.h"
#include "platform/ui/Events.h"
#include "platform/ui/WindowResource.h"

#include <QRect>
#include <QSizeF>
#include <coroutine>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

// A window built from its resource, with its controls bound to variables. The procedure that
// owns it runs its loop with `while (auto ev = co_await win.nextEvent()) { ... }`.
// Control 0 is the window itself; menu items are addressed by their (negative) numbers.
namespace qz::ui {

struct ProcThread;

class Window {
public:
    // The resource is kept by reference: resources are static tables that outlive windows.
    // Bound variables must outlive the window too.
    Window(const WindowResource& resource, std::vector<Binding> bindings = {});
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Shows the window and queues "opened".
    void open();
    void close();
    bool isOpen() const;

    // --- events ---------------------------------------------------------------------------
    struct EventAwaiter {
        Window& window;
        bool await_ready() const;
        void await_suspend(std::coroutine_handle<> waiter);
        Event await_resume();
    };
    // The next event; a false event once a close was delivered and not cancelled.
    EventAwaiter nextEvent() { return {*this}; }
    void post(int event, int control = 0);
    // On a close event: keeps the window open and the loop running.
    void cancelClose();
    // The key and the typed character of the alert-key event the procedure got last: the one
    // it is handling (as Event::key and Event::keyText).
    int lastKey() const;
    std::string lastKeyText() const;
    void alert(int control, int key);

    // --- controls and variables -------------------------------------------------------------
    // Gives a control the focus. Control 0 reads every entry back into its variable, and when
    // none is refused (required entries must not be blank) queues "completed".
    void select(int control);
    // One entry as control 0 checks it: what was typed is read back, and a required entry
    // must not be blank. 0 when it passes; else the entry gets the focus, the status bar says
    // why and the computer beeps.
    int validate(int control);
    // True while an entry holds typing that has not been read back into its variable.
    bool modified(int control) const;
    int focusedControl() const;
    // Copies the variables into the controls; the focus stays where it was.
    void redisplay();
    void redisplay(int control);
    // Copies what a control shows into its variable; 0 when read back, else the picture error.
    int update(int control);
    // Presses a button as a click does (posts "accepted").
    void press(int control);

    // --- properties -------------------------------------------------------------------------
    std::string text(int control) const; // Windows-1252
    void setText(int control, std::string_view text);
    // The status-bar message of a menu item while it is highlighted.
    std::string message(int item) const;
    void setMessage(int item, std::string_view text);
    bool hidden(int control) const;
    void setHidden(int control, bool hidden);
    bool disabled(int control) const;
    void setDisabled(int control, bool disabled);
    bool readOnly(int control) const;
    void setReadOnly(int control, bool readOnly);
    std::string picture(int control) const;
    void setPicture(int control, std::string_view picture);
    // In dialog units; control 0: the window's position and client size.
    QRect position(int control) const;
    void setPosition(int control, int x, int y, int w, int h);
    int timer() const; // hundredths of a second
    void setTimer(int hundredths);
    bool maximized() const;
    void setMaximized(bool maximized);
    void setDefaultButton(int control);
    // Status bar zones; windows without a status bar use the frame's.
    std::string statusText(int zone) const;
    void setStatusText(int zone, std::string_view text);

    // --- list controls ----------------------------------------------------------------------
    int listHighlighted(int control) const; // 1-based, 0 when the page is empty
    void listHighlight(int control, int row);
    int listVisibleRows(int control) const;
    int listThumb(int control) const;
    void setListThumb(int control, int position);

    // --- the toolkit side -------------------------------------------------------------------
    QWidget* widget(int control = 0) const;
    // The widget whose geometry is the window's placement (the MDI sub-window for children).
    QWidget* placementWidget() const;
    // Pixels per dialog unit of the window's font, horizontally and vertically.
    QSizeF pixelsPerUnit() const;
    const WindowResource& resource() const;
    ProcThread* thread() const;
    // While the procedure waits for a call or a message box its window takes no input.
    void blockInput(bool blocked);
    // Makes the window the active one (an MDI child: the frame's active child).
    void activate();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// A window the user is likely to open: once the frame is first shown, it is built and painted
// out of sight, so that its fonts, glyphs and styles are loaded before its first opening.
void prepareBeforeOpening(const WindowResource& resource);
// Work that makes a likely first command quick, run once at the same moment, after the windows
// are prepared: it must leave nothing open and nothing changed that a procedure could see.
void prepareBeforeOpening(std::function<void()> work);

// The first open window built from the named resource, else nullptr.
Window* findOpenWindow(std::string_view resourceName);
// The application frame while it is open, else nullptr.
Window* frameWindow();
// The window of the running procedure that takes input (its latest open window).
Window* activeProcedureWindow();
// The help file the frame's help items open.
void setHelpFile(const std::string& path);
const std::string& helpFile();
// Asks every other open window to close down (event::CloseDown), one after the other, the
// latest opened first. True when there is none; otherwise the keeper gets event::CloseWindow
// once they have all closed. A window that cancels its close down ends it: the windows not asked
// yet are left as they were.
bool closeDownOthers(Window& keeper);

namespace detail {
// While the running procedure waits for a message box, a dialog or a blocking call, its window
// takes no input. Returns the window held, nullptr when the procedure has none open.
Window* holdInput();
// Gives the held window its input back, unless it has gone meanwhile.
void releaseInput(Window* held);
// Makes the window that owned a message box or a dialog active again once it has closed, as
// its owner becomes on every platform (offscreen too). Nothing when it has gone.
void reactivate(Window* owner);
} // namespace detail

} // namespace qz::ui
