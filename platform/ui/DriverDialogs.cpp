/*
 * Answers a driver's request for a file or for one item of a list by running a window as a
 * coroutine task. The installed services start the task from the worker that calls them and wait
 * for its result. File requests go through runFileChooser, which picks the plain dialog or the
 * import window; item requests go through runPickList, where ItemList supplies the visible rows.
 * Each window edits local strings through its bindings, and copyOut moves them into the request's
 * fixed buffers once the loop has ended. An empty name or result accompanies a cancelled request.
 */
#include "platform/ui/DriverDialogs.h"

#include "platform/ui/FileDialog.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"

#include "platform/core/Text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qz::ui {

namespace {

constexpr FontDef kDialogFont{"MS Sans Serif", 8, true, false, 0};

constexpr ControlDef kPickControls[] = {
    {.number = 1, .kind = ControlKind::Prompt, .text = "&Name", .x = 4, .y = 0},
    {.number = 2, .kind = ControlKind::Entry, .x = 4, .y = 12, .w = 88, .h = 12, .picture = "s20"},
    {.number = 3, .kind = ControlKind::List, .x = 4, .y = 28, .w = 88, .h = 68},
    {.number = 4,
     .kind = ControlKind::Button,
     .text = "&OK",
     .x = 96,
     .y = 12,
     .w = 44,
     .h = 12,
     .attributes = attr::Default},
    {.number = 5,
     .kind = ControlKind::Button,
     .text = "&Cancel",
     .x = 96,
     .y = 28,
     .w = 44,
     .h = 12,
     .attributes = attr::Cancel},
};

// The file name prompt has number 9: number 0 is the window itself.
constexpr ControlDef kSelectFileControls[] = {
    {.number = 9,
     .kind = ControlKind::Prompt,
     .text = "File&name :",
     .x = 8,
     .y = 8,
     .w = 36,
     .h = 10},
    {.number = 1, .kind = ControlKind::Entry, .x = 48, .y = 7, .w = 101, .h = 12, .picture = "s80"},
    {.number = 2, .kind = ControlKind::Button, .text = "...", .x = 153, .y = 6, .w = 12, .h = 14},
    {.number = 3,
     .kind = ControlKind::Prompt,
     .text = "O&wner :",
     .x = 7,
     .y = 26,
     .w = 28,
     .h = 10},
    {.number = 4,
     .kind = ControlKind::Entry,
     .x = 48,
     .y = 24,
     .w = 117,
     .h = 12,
     .picture = "s80"},
    {.number = 5,
     .kind = ControlKind::Prompt,
     .text = "O&ptions :",
     .x = 7,
     .y = 45,
     .w = 33,
     .h = 10},
    {.number = 6,
     .kind = ControlKind::Entry,
     .x = 48,
     .y = 44,
     .w = 117,
     .h = 12,
     .picture = "s255"},
    {.number = 7,
     .kind = ControlKind::Button,
     .text = "&OK",
     .x = 172,
     .y = 23,
     .w = 45,
     .h = 14,
     .attributes = attr::Default},
    {.number = 8,
     .kind = ControlKind::Button,
     .text = "&Cancel",
     .x = 172,
     .y = 43,
     .w = 45,
     .h = 14,
     .attributes = attr::Cancel},
};

// Equals the distance from the owner prompt to the options prompt (26 to 45), so a shifted row
// lands where the hidden one was.
constexpr int kRowStep = 19; // dialog units between the rows of the import window

// The entries' text into a request buffer: cut to the buffer, trailing blanks removed.
void copyOut(const std::string& text, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    const std::string_view clipped = clip(text);
    // One byte is kept for the terminator: a buffer of 8 takes at most 7 characters.
    const size_t n = std::min(clipped.size(), size - 1);
    std::memcpy(buffer, clipped.data(), n);
    buffer[n] = '\0';
}

// Empty items between bars are kept, so "a||b" gives three items and "a|" gives two. Null or empty
// input gives none, which callers must handle before they index the result.
std::vector<std::string> splitItems(const char* items) {
    std::vector<std::string> out;
    if (!items || !*items) return out;
    std::string_view rest(items);
    for (;;) {
        const size_t bar = rest.find('|');
        // Without a further bar the length is npos, so substr takes all that remains as the last
        // item.
        out.emplace_back(rest.substr(0, bar));
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    return out;
}

// The items as a list that scrolls through them a page at a time.
class ItemList : public ListSource {
public:
    // Only a reference is kept: the vector must outlive the list and must not change while the
    // window shows it.
    explicit ItemList(const std::vector<std::string>& items) : items_(items) {}
    // Rows are counted from the first visible item, so row 0 of the control is item first_.
    int rowCount() const override { return int(items_.size()) - first_; }
    std::string cell(int row, int) const override { return items_[size_t(first_ + row)]; }

    // Moves the highlight by delta items; returns the item now highlighted (0-based).
    int move(Window& win, int control, int delta) {
        const int page = win.listVisibleRows(control);
        const int count = int(items_.size());
        // The window counts highlighted rows from 1. No highlight is treated as the first visible
        // row.
        const int current = first_ + std::max(win.listHighlighted(control), 1) - 1;
        // The clamp needs at least one item; runPickList returns before building the list if there
        // are none.
        const int target = std::clamp(current + delta, 0, count - 1);
        if (target < first_) first_ = target;
        // Scrolls just far enough to make the target the last visible row. With 5 rows, first_ 0
        // and target 5, first_ becomes 1 and the highlight goes to row 5.
        if (target >= first_ + page) first_ = target - page + 1;
        // The rows are drawn again from the new first_ before the highlight is set by its row on
        // the new page.
        win.redisplay(control);
        win.listHighlight(control, target - first_ + 1);
        // The thumb runs from 0 to 100: item 5 of 11, counted from 0, stands at 50. A single item
        // would divide by zero and gets 0.
        win.setListThumb(control, count > 1 ? target * 100 / (count - 1) : 0);
        return target;
    }
    int highlighted(const Window& win, int control) const {
        return first_ + std::max(win.listHighlighted(control), 1) - 1;
    }

private:
    const std::vector<std::string>& items_;
    int first_ = 0;
};

// Turns a scroll event into a signed number of items. Zero means the event is no scroll step,
// which runPickList uses to let other events of the list pass on to its later branches.
int listStep(const Window& win, int control, int ev) {
    const int page = win.listVisibleRows(control);
    switch (ev) {
    case event::ScrollUp:
        return -1;
    case event::ScrollDown:
        return 1;
    case event::PageUp:
        return -page;
    case event::PageDown:
        return page;
    case event::ScrollTop:
        // Larger than the lists expected here; ItemList::move clamps the step to the first or last
        // item.
        return -1000000;
    case event::ScrollBottom:
        return 1000000;
    default:
        return 0;
    }
}

std::string textOf(const char* text) {
    return text ? text : "";
}

// The task is built before it is awaited: g++ 12 destroys temporaries of a co_await expression
// twice.
Task<FileChoice> askForFile(const rt::FileRequest& r, std::string initialName, bool several) {
    return chooseExistingFile(textOf(r.title), textOf(r.filter), std::move(initialName),
                              textOf(r.defaultExtension), several);
}

// Without owner and options, or for several files, the open-file dialog itself.
Task<int> openFileDialog(rt::FileRequest& r) {
    auto ask = askForFile(r, textOf(r.name), r.flags & rt::filerequest::Several);
    FileChoice choice = co_await ask;
    if (!choice.chosen) {
        copyOut({}, r.name, r.nameSize);
        co_return 37;
    }
    // The extra one is the terminator. A path of 80 characters needs a buffer of 81; a shorter
    // buffer gets an empty name and code 8, so the driver is not handed a cut path.
    if (choice.path.size() + 1 > r.nameSize) {
        copyOut({}, r.name, r.nameSize);
        co_return 8;
    }
    copyOut(choice.path, r.name, r.nameSize);
    co_return 0;
}

// Shows the import window with the rows the request asks for and closes the gap left by a missing
// one. runFileChooser comes here only if owner or options are wanted, so at most one row is absent
// and a single kRowStep is enough.
Task<int> importWindow(rt::FileRequest& r) {
    const bool askOwner = r.flags & rt::filerequest::AskOwner;
    const bool askOptions = r.flags & rt::filerequest::AskOptions;
    std::string name(80, ' ');
    std::string owner(askOwner ? 80 : 0, ' ');
    std::string options(askOptions ? 255 : 0, ' ');
    // The strings are declared before the window because its bindings point at them until it is
    // destroyed.
    Window win(kSelectFileWindow,
               {bindString(1, name), bindString(4, owner), bindString(6, options)});
    if (!askOptions) {
        win.setHidden(5, true);
        win.setHidden(6, true);
    } else if (!askOwner) {
        win.setHidden(3, true);
        win.setHidden(4, true);
        for (int control : {5, 6}) {
            const QRect p = win.position(control);
            win.setPosition(control, p.x(), p.y() - kRowStep, p.width(), p.height());
        }
    }
    if (!askOwner || !askOptions) {
        const QRect w = win.position(0);
        // With one row gone the window is 63 - 19 = 44 units high, and both buttons move up by the
        // same step to stay inside it.
        win.setPosition(0, w.x(), w.y(), w.width(), w.height() - kRowStep);
        for (int control : {7, 8}) {
            const QRect p = win.position(control);
            win.setPosition(control, p.x(), p.y() - kRowStep, p.width(), p.height());
        }
    }
    win.open();
    if (r.title && *r.title) win.setText(0, r.title);
    int result = 0;
    while (auto ev = co_await win.nextEvent()) {
        if (ev.number == event::OpenWindow) {
            win.redisplay();
            win.select(1);
        } else if (ev.number == event::Accepted && ev.control == 2) {
            // Reads the typed name back first, so that the file dialog starts from what the entry
            // shows now.
            win.update(1);
            auto ask = askForFile(r, name, false);
            FileChoice choice = co_await ask;
            result = choice.chosen ? 0 : 37;
            if (choice.chosen) name = choice.path;
            win.redisplay(1);
        } else if (ev.number == event::Accepted && ev.control == 7) {
            for (int control : {1, 4, 6}) win.update(control);
            break;
        } else if ((ev.number == event::Accepted && ev.control == 8) ||
                   ev.number == event::CloseWindow) {
            // A cancelled choice leaves no name behind, whatever was typed.
            name.clear();
            result = 37;
            break;
        }
    }
    win.close();
    copyOut(name, r.name, r.nameSize);
    // The owner and options buffers are written only if the request asked for them; otherwise they
    // stay untouched.
    if (askOwner) copyOut(owner, r.owner, r.ownerSize);
    if (askOptions) copyOut(options, r.options, r.optionsSize);
    co_return result;
}

Task<int> chooseFileAnswer(rt::FileRequest& r) {
    co_return co_await runFileChooser(r);
}

// Gives the pick list a result of 0, so the service can tell a finished task from the -1 that
// stands for one that did not run.
Task<int> pickItemAnswer(rt::PickRequest& r) {
    co_await runPickList(r);
    co_return 0;
}

} // namespace

const WindowResource kPickWindow{.name = "IMPORT:PICKITEM$PICKWIN",
                                 .title = "Select",
                                 .w = 144,
                                 .h = 100,
                                 .font = kDialogFont,
                                 .controls = kPickControls};

const WindowResource kSelectFileWindow{.name = "IMPORT:PICKFILE$SELECTFILEWIN",
                                       .title = "Import File",
                                       .w = 222,
                                       .h = 63,
                                       .font = kDialogFont,
                                       .controls = kSelectFileControls};

Task<int> runFileChooser(rt::FileRequest& r) {
    // Several takes precedence: such a request gets the plain dialog even if it also asks for
    // owner or options.
    const bool plain = !(r.flags & (rt::filerequest::AskOwner | rt::filerequest::AskOptions)) ||
                       (r.flags & rt::filerequest::Several);
    if (plain) co_return co_await openFileDialog(r);
    co_return co_await importWindow(r);
}

Task<void> runPickList(rt::PickRequest& r) {
    // The items live in the coroutine's frame, so the list's reference to them holds across each
    // wait for an event.
    const std::vector<std::string> items = splitItems(r.items);
    std::string entry;
    if (items.empty()) {
        copyOut({}, r.result, r.resultSize);
        co_return;
    }
    ItemList list(items);
    entry = items.front();
    Window win(kPickWindow, {bindString(2, entry), bindList(3, list)});
    win.open();
    if (r.title && *r.title) win.setText(0, r.title);
    if (r.prompt && *r.prompt) win.setText(1, r.prompt);
    while (auto ev = co_await win.nextEvent()) {
        if (ev.number == event::OpenWindow) {
            win.redisplay();
            win.select(2);
        } else if (ev.number == event::NewSelection && ev.control == 3) {
            // The index comes from the list's scroll position plus the highlighted row: first_ 10
            // and row 3 give items[12].
            entry = items[size_t(list.highlighted(win, 3))];
            win.redisplay(2);
        } else if (ev.control == 3 && listStep(win, 3, ev.number) != 0) {
            entry = items[size_t(list.move(win, 3, listStep(win, 3, ev.number)))];
            win.redisplay(2);
        } else if (ev.number == event::Accepted && (ev.control == 4 || ev.control == 2)) {
            // Accepting the entry counts the same as pressing OK; the entry is read back before
            // the window closes.
            win.update(2);
            break;
        } else if ((ev.number == event::Accepted && ev.control == 5) ||
                   ev.number == event::CloseWindow) {
            entry.clear();
            break;
        }
    }
    win.close();
    copyOut(entry, r.result, r.resultSize);
}

void installDriverDialogs() {
    auto& service = rt::dialogService();
    service.chooseFile = [](rt::FileRequest& r) {
        // The request is captured by reference, which holds because the driver's call waits here
        // until the task has ended. A negative value is turned into an empty name and 37, the same
        // answer as a cancelled dialog.
        const int rc = runTaskFromWorker([&r] { return chooseFileAnswer(r); }, -1);
        if (rc >= 0) return rc;
        copyOut({}, r.name, r.nameSize);
        return 37;
    };
    service.pickItem = [](rt::PickRequest& r) {
        if (runTaskFromWorker([&r] { return pickItemAnswer(r); }, -1) < 0)
            copyOut({}, r.result, r.resultSize);
    };
}

} // namespace qz::ui
