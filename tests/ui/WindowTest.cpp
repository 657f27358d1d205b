#include "platform/ui/Window.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Program.h"
#include "platform/ui/Scheduler.h"

#include "platform/core/Text.h"
#include "tests/ui/UiTestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <string>
#include <vector>

using namespace qz;
using namespace qz::ui;
using qz::uitest::pumpUntil;
using qz::uitest::settle;

namespace {

constexpr ListColumn kColumns[] = {{"Name", 60}, {"City", 40}};

// Tests address these controls by number. Control 2 is the sole required entry, so it decides
// whether the form can be completed; buttons 7 and 8 have the same size, which the comparison of
// their pictures at the end relies on.
constexpr ControlDef kFormControls[] = {
    {.number = 1, .kind = ControlKind::Prompt, .text = "&Id:", .x = 4, .y = 4, .w = 30, .h = 10},
    {.number = 2,
     .kind = ControlKind::Entry,
     .x = 40,
     .y = 4,
     .w = 60,
     .h = 12,
     .picture = "s10",
     .attributes = attr::Required | attr::Upper,
     .message = "A unique code"},
    {.number = 3,
     .kind = ControlKind::Entry,
     .x = 40,
     .y = 20,
     .w = 60,
     .h = 12,
     .picture = "n10.2",
     .message = "An amount"},
    {.number = 4,
     .kind = ControlKind::Entry,
     .x = 40,
     .y = 36,
     .w = 60,
     .h = 12,
     .picture = "s20",
     .attributes = attr::Caps},
    {.number = 5,
     .kind = ControlKind::Check,
     .text = "Referral",
     .x = 40,
     .y = 52,
     .w = 60,
     .h = 12},
    {.number = 6,
     .kind = ControlKind::List,
     .x = 110,
     .y = 4,
     .w = 110,
     .h = 80,
     .columns = kColumns},
    {.number = 7,
     .kind = ControlKind::Button,
     .text = "OK",
     .x = 4,
     .y = 90,
     .w = 40,
     .h = 14,
     .attributes = attr::Default},
    {.number = 8,
     .kind = ControlKind::Button,
     .text = "Cancel",
     .x = 50,
     .y = 90,
     .w = 40,
     .h = 14,
     .attributes = attr::Cancel},
};

const WindowResource kForm{.name = "TEST$FORM",
                           .title = "Form",
                           .w = 230,
                           .h = 110,
                           .font = {"Arial", 10},
                           .controls = kFormControls,
                           .timer = 5};

// Backs the list control. Rows and columns count from 0 here, while the highlighted row reported
// by the window counts from 1. A change to the rows is followed by redisplay() in the tests that
// make one.
class Page : public ListSource {
public:
    std::vector<std::pair<std::string, std::string>> rows;
    int rowCount() const override { return int(rows.size()); }
    std::string cell(int row, int column) const override {
        return column == 0 ? rows[size_t(row)].first : rows[size_t(row)].second;
    }
};

// A procedure that records every event it gets and keeps its window until told to stop.
struct Recorder {
    // Has no initial value of its own; run() fills it before the window is opened. The window is
    // bound to these members, so the recorder must outlive it.
    uint8_t id[10];
    double amount = 0;
    std::string name;
    uint8_t referral = 0;
    Page page;
    std::vector<Event> events;
    std::vector<std::pair<int, std::string>> keysRead; // as each alert-key event was handled
    bool keepOpenOnClose = false;
    bool done = false;
    // Points at a local of the running procedure, so it is valid from shortly after the start
    // until the event loop ends, and null otherwise.
    Window* window = nullptr;

    Task<void> run() {
        storeField(id, sizeof id, "");
        Window win(kForm, {bindField(2, id), bindReal(3, amount), bindString(4, name),
                           bindByte(5, referral), bindList(6, page)});
        window = &win;
        // Asks for these keys on the list to be reported as alert-key events. AnyCharacter covers
        // ordinary typing, such as the letter s.
        win.alert(6, key::Insert);
        win.alert(6, key::AnyCharacter);
        win.alert(6, key::MouseLeft2);
        win.open();
        while (auto ev = co_await win.nextEvent()) {
            events.push_back(ev);
            // The last key is read at the moment the event is handled, so a test can tell whether
            // it belongs to this event or to a key typed later.
            if (ev.number == event::AlertKey)
                keysRead.emplace_back(win.lastKey(), win.lastKeyText());
            if (ev.number == event::CloseWindow && keepOpenOnClose) {
                // Works once: the first close request is cancelled and the next one ends the loop,
                // so teardown can still close the window.
                keepOpenOnClose = false;
                win.cancelClose();
            }
        }
        // Cleared while the window still exists, so teardown doesn't post to a destroyed one.
        window = nullptr;
        done = true;
    }

    // Searches the whole history, so a second event of the same kind can't be awaited until the
    // list is cleared. The control has to match exactly: leaving it out looks for 0, not for any
    // control.
    bool got(int number, int control = 0) const {
        for (const Event& e : events)
            if (e.number == number && e.control == control) return true;
        return false;
    }
};

class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        rec = std::make_unique<Recorder>();
        start(rec->run());
        // Tests may use win() from here on, since the procedure has opened its window and is
        // waiting for events.
        ASSERT_TRUE(pumpUntil([&] { return rec->got(event::OpenWindow); }));
    }
    void TearDown() override {
        // A test that has already closed the window leaves a null pointer, and then nothing is
        // posted.
        if (rec->window) rec->window->post(event::CloseWindow);
        ASSERT_TRUE(pumpUntil([&] { return rec->done; }));
    }
    Window& win() { return *rec->window; }
    std::unique_ptr<Recorder> rec;
};

} // namespace

TEST_F(WindowTest, ControlsArePlacedInDialogUnitsOfTheWindowFont) {
    const DialogUnits units(fontFor(kForm.font));
    // Widget geometry is in pixels and goes through the unit conversion, whereas position() gives
    // back the dialog units of the resource, as the last check shows.
    EXPECT_EQ(win().widget(2)->geometry(), units.rect(40, 4, 60, 12));
    EXPECT_EQ(win().widget(6)->geometry(), units.rect(110, 4, 110, 80));
    EXPECT_EQ(win().widget()->size(), units.rect(0, 0, 230, 110).size());
    EXPECT_GT(units.averageCharWidth(), 4);
    EXPECT_EQ(win().position(3), QRect(40, 20, 60, 12));
}

TEST_F(WindowTest, AcceptingAnEntryReadsItBackThroughItsPictureAndAttributes) {
    uitest::typeInto(win().widget(2), QStringLiteral("ab12"));
    uitest::typeInto(win().widget(3), QStringLiteral("1234.5"));
    uitest::typeInto(win().widget(4), QStringLiteral("mary ann o'neil"));
    // The last field typed is awaited, since its acceptance comes after those of the earlier
    // fields.
    ASSERT_TRUE(pumpUntil([&] { return rec->got(event::Accepted, 4); }));
    EXPECT_TRUE(rec->got(event::Accepted, 2));
    EXPECT_EQ(fieldText(rec->id, sizeof rec->id), "AB12");
    EXPECT_DOUBLE_EQ(rec->amount, 1234.5);
    // Capitalisation starts a new word after a blank but not after an apostrophe, so "o'neil"
    // becomes "O'neil".
    EXPECT_EQ(rec->name, "Mary Ann O'neil");
    // The accepted text is shown again through its picture: 1234.5 gains a thousands comma and a
    // second decimal.
    EXPECT_EQ(win().text(3), "1,234.50");
}

TEST_F(WindowTest, RefusedReadBackKeepsTheVariableAndPostsNothing) {
    rec->amount = 7;
    uitest::typeInto(win().widget(3), QStringLiteral("seven"));
    // Nothing is expected to happen, so there is no condition to wait for; the queue is drained
    // before the absence of the event is checked.
    settle();
    EXPECT_FALSE(rec->got(event::Accepted, 3));
    EXPECT_DOUBLE_EQ(rec->amount, 7);
}

TEST_F(WindowTest, RedisplayCopiesVariablesIntoControls) {
    storeField(rec->id, sizeof rec->id, "C100");
    rec->amount = -5;
    rec->referral = 1;
    rec->page.rows = {{"Smith", "Boston"}, {"Jones", "Salem"}};
    win().redisplay();
    // Checked without pumping, because redisplay() updates the controls before it returns.
    EXPECT_EQ(win().text(2), "C100");
    EXPECT_EQ(win().text(3), "-5.00");
    EXPECT_TRUE(static_cast<QCheckBox*>(win().widget(5))->isChecked());
    // Filling the list highlights its first row, which is number 1.
    EXPECT_EQ(win().listHighlighted(6), 1);
    win().listHighlight(6, 2);
    EXPECT_EQ(win().listHighlighted(6), 2);
}

TEST_F(WindowTest, SelectingWindowValidatesRequiredEntriesBeforeCompleted) {
    // Selecting control 0 asks for the whole form to be completed. The required entry is still
    // blank, so the request stops there, moves the focus to it and reports no completion.
    win().select(0);
    settle();
    EXPECT_FALSE(rec->got(event::Completed));
    EXPECT_EQ(win().focusedControl(), 2);
    // Plain setText does not leave the field, so the value can reach the variable only through the
    // check that select(0) makes. The upper-case attribute then turns "x1" into "X1".
    static_cast<QLineEdit*>(win().widget(2))->setText(QStringLiteral("x1"));
    win().select(0);
    ASSERT_TRUE(pumpUntil([&] { return rec->got(event::Completed); }));
    EXPECT_EQ(fieldText(rec->id, sizeof rec->id), "X1");
}

TEST_F(WindowTest, ListReportsScrollingAndAlertKeysAsEvents) {
    rec->page.rows = {{"Smith", "Boston"}, {"Jones", "Salem"}};
    win().redisplay();
    QWidget* list = win().widget(6);
    const std::vector<std::pair<int, int>> keys = {
        {Qt::Key_Down, event::ScrollDown},   {Qt::Key_Up, event::ScrollUp},
        {Qt::Key_PageDown, event::PageDown}, {Qt::Key_PageUp, event::PageUp},
        {Qt::Key_Home, event::ScrollTop},    {Qt::Key_End, event::ScrollBottom}};
    for (auto [key, expected] : keys) {
        uitest::pressKey(list, key);
        ASSERT_TRUE(pumpUntil([&] { return rec->got(expected, 6); })) << expected;
    }
    uitest::pressKey(list, Qt::Key_Insert);
    ASSERT_TRUE(pumpUntil([&] { return rec->got(event::AlertKey, 6); }));
    EXPECT_EQ(win().lastKey(), key::Insert);
    // Without this the Insert event from above would satisfy the next wait at once, before the
    // letter had been handled.
    rec->events.clear();
    uitest::pressKey(list, Qt::Key_S, Qt::NoModifier, QStringLiteral("s"));
    ASSERT_TRUE(pumpUntil([&] { return rec->got(event::AlertKey, 6); }));
    EXPECT_EQ(win().lastKeyText(), "s");
    EXPECT_GT(win().listVisibleRows(6), 2);
    win().setListThumb(6, 50);
    EXPECT_EQ(win().listThumb(6), 50);
}

// Pins down that every queued event carries its own key. If the window merely remembered the
// latest key, all four events would read back as "i".
TEST_F(WindowTest, AlertKeysTypedBeforeTheProcedureHandlesAnyAreReadBackInOrder) {
    const std::pair<int, std::string> typed[] = {
        {Qt::Key_S, "s"}, {Qt::Key_M, "m"}, {key::Insert, ""}, {Qt::Key_I, "i"}};
    // No turn of the event loop between the keys, as when someone types quickly.
    for (const auto& [k, text] : typed)
        uitest::pressKey(win().widget(6), k, Qt::NoModifier, QString::fromLatin1(text.c_str()));
    ASSERT_TRUE(pumpUntil([&] { return rec->keysRead.size() == std::size(typed); }));
    // The keys stored in the events are collected apart from those read through lastKey(), and
    // both must match the typed order.
    std::vector<std::pair<int, std::string>> carried;
    for (const Event& e : rec->events)
        if (e.number == event::AlertKey) carried.emplace_back(e.key, e.keyText);
    const std::vector<std::pair<int, std::string>> expected(std::begin(typed), std::end(typed));
    EXPECT_EQ(rec->keysRead, expected);
    EXPECT_EQ(carried, expected);
}

TEST_F(WindowTest, EnterPressesTheDefaultButtonAndEscapeTheCancelButton) {
    // The focus is put in an entry, so neither key can reach a button just because that button has
    // the focus.
    win().select(4);
    uitest::pressKey(win().widget(4), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return rec->got(event::Accepted, 7); }));
    uitest::pressKey(win().widget(4), Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return rec->got(event::Accepted, 8); }));
    // Making button 8 the default must also take that role from button 7, as two defaults would
    // leave Enter ambiguous.
    win().setDefaultButton(8);
    EXPECT_TRUE(static_cast<QPushButton*>(win().widget(8))->isDefault());
    EXPECT_FALSE(static_cast<QPushButton*>(win().widget(7))->isDefault());
}

TEST_F(WindowTest, CloseRequestCanBeCancelledAndOtherwiseEndsTheLoop) {
    rec->keepOpenOnClose = true;
    win().placementWidget()->close();
    ASSERT_TRUE(pumpUntil([&] { return rec->got(event::CloseWindow); }));
    // Gives the loop time to end if the cancellation had not held; checking at once would prove
    // little.
    settle();
    EXPECT_FALSE(rec->done);
    EXPECT_TRUE(win().placementWidget()->isVisible());
    win().placementWidget()->close();
    ASSERT_TRUE(pumpUntil([&] { return rec->done; }));
}

TEST_F(WindowTest, TimerDeliversTimerEventsAndPropertiesChangeControls) {
    // The resource sets a timer, so these events arrive without any action by the test. It is
    // switched off afterwards to keep the remaining steps quiet.
    ASSERT_TRUE(pumpUntil([&] { return rec->got(event::Timer); }));
    EXPECT_EQ(win().timer(), 5);
    win().setTimer(0);
    win().setHidden(5, true);
    EXPECT_TRUE(win().hidden(5));
    EXPECT_FALSE(win().widget(5)->isVisible());
    win().setDisabled(7, true);
    EXPECT_TRUE(win().disabled(7));
    EXPECT_FALSE(win().widget(7)->isEnabled());
    win().setText(7, "Save");
    EXPECT_EQ(win().text(7), "Save");
    win().setPosition(7, 10, 92, 50, 14);
    // The position comes back in the same dialog units it was set in, with no rounding from the
    // trip through pixels.
    EXPECT_EQ(win().position(7), QRect(10, 92, 50, 14));
    win().setReadOnly(2, true);
    EXPECT_TRUE(static_cast<QLineEdit*>(win().widget(2))->isReadOnly());
}

// --- message boxes ------------------------------------------------------------------------

namespace {

// The value -1 means not answered yet. It is set again before each box, or the wait would end on
// the previous answer.
int answer = -1;
Task<void> ask(int buttons, int defaultButton) {
    answer = co_await message("Save the changes?", "Update Cancelled", Icon::Question, buttons,
                              defaultButton);
}

struct BoxCase {
    int buttons;
    int defaultButton;
    QMessageBox::StandardButton expectedDefault;
    QMessageBox::StandardButton press; // NoButton: close the box with Escape
    int expectedAnswer;
};

} // namespace

TEST(MessageBox, ShowsButtonsAndDefaultAndReturnsTheButtonPressed) {
    using B = QMessageBox;
    // The last column shows what Escape means: with a Cancel button it answers Cancel, and with
    // just Yes and No it answers No. In the first row no default is asked for, so NoButton there
    // skips the default check.
    const BoxCase cases[] = {
        {button::Ok, 0, B::NoButton, B::Ok, button::Ok},
        {button::Yes | button::No, button::Yes, B::Yes, B::No, button::No},
        {button::Yes | button::No | button::Cancel, button::Cancel, B::Cancel, B::Yes, button::Yes},
        {button::Yes | button::No | button::Cancel, button::No, B::No, B::NoButton, button::Cancel},
        {button::Ok | button::Cancel, button::Cancel, B::Cancel, B::Ok, button::Ok},
        {button::Retry | button::Cancel, button::Cancel, B::Cancel, B::Retry, button::Retry},
        {button::Yes | button::No, button::Yes, B::Yes, B::NoButton, button::No},
    };
    for (const BoxCase& c : cases) {
        answer = -1;
        start(ask(c.buttons, c.defaultButton));
        ASSERT_TRUE(pumpUntil([] { return uitest::shownMessageBox() != nullptr; }));
        QMessageBox* box = uitest::shownMessageBox();
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Update Cancelled"));
        EXPECT_EQ(box->text(), QStringLiteral("Save the changes?"));
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        if (c.expectedDefault != B::NoButton) {
            EXPECT_EQ(box->defaultButton(), box->button(c.expectedDefault));
        }
        if (c.press == B::NoButton)
            uitest::pressKey(box, Qt::Key_Escape);
        else
            box->button(c.press)->click();
        ASSERT_TRUE(pumpUntil([] { return answer != -1; }));
        EXPECT_EQ(answer, c.expectedAnswer) << c.buttons;
        // The answer is stored before the task has fully ended, so the next case waits until no
        // task is left and cannot meet the old box.
        ASSERT_TRUE(pumpUntil([] { return liveThreads() == 0; }));
        settle();
    }
}

namespace {

void sendMouse(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(to->mapToGlobal(at)), changed, held, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &e);
}

} // namespace

// The box brings its own title bar, so no window manager adds minimise or maximise buttons:
// the bar shows the caption above the box's contents, dragging it moves the box, and its only
// button closes the box as Escape does.
TEST(MessageBox, HasATitleBarOfItsOwnWithOnlyACloseButton) {
    answer = -1;
    start(ask(button::Yes | button::No | button::Cancel, button::Yes));
    ASSERT_TRUE(pumpUntil([] { return uitest::shownMessageBox() != nullptr; }));
    QMessageBox* box = uitest::shownMessageBox();
    settle();
    EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);
    QWidget* bar = box->childAt(box->width() / 2, box->contentsMargins().top() / 2);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->width(), box->width() - 2 * bar->x());
    for (QAbstractButton* b : box->buttons())
        EXPECT_GT(b->mapTo(box, QPoint(0, 0)).y(), bar->geometry().bottom());
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));

    const QPoint from = box->pos();
    const QPoint middle(bar->width() / 2, bar->height() / 2);
    sendMouse(bar, QEvent::MouseButtonPress, middle, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseMove, middle + QPoint(30, 20), Qt::LeftButton);
    sendMouse(bar, QEvent::MouseButtonRelease, middle + QPoint(30, 20), Qt::NoButton);
    EXPECT_EQ(box->pos(), from + QPoint(30, 20));
    EXPECT_EQ(answer, -1);

    const QPoint closeButton(bar->width() - bar->height() / 2, bar->height() / 2);
    sendMouse(bar, QEvent::MouseButtonPress, closeButton, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseButtonRelease, closeButton, Qt::NoButton);
    ASSERT_TRUE(pumpUntil([] { return answer != -1; }));
    EXPECT_EQ(answer, button::Cancel);
    ASSERT_TRUE(pumpUntil([] { return liveThreads() == 0; }));
    settle();
}

namespace {

const WindowResource kFrame{
    .name = "TEST$FRAME", .title = "Frame", .w = 300, .h = 200, .attributes = winattr::Frame};
constexpr ControlDef kNoteControls[] = {
    {.number = 1, .kind = ControlKind::Button, .text = "OK", .x = 4, .y = 4, .w = 40, .h = 14},
    {.number = 2, .kind = ControlKind::Button, .text = "Again", .x = 50, .y = 4, .w = 40, .h = 14},
};
const WindowResource kNote{
    .name = "TEST$NOTE", .title = "Note", .w = 100, .h = 40, .controls = kNoteControls};
// Shares its name with the plain note, so one lookup by name finds whichever of the two is open.
const WindowResource kMdiNote{.name = "TEST$NOTE",
                              .title = "Note",
                              .w = 100,
                              .h = 40,
                              .attributes = winattr::Mdi,
                              .controls = kNoteControls};

Task<void> frameProcedure() {
    Window win(kFrame);
    win.open();
    // The loop has nothing to handle; it keeps the frame open until it is told to close.
    while (co_await win.nextEvent()) {
    }
}

bool noteAnswered = false;
Task<void> noteWithMessage(const WindowResource* resource) {
    Window win(*resource);
    win.open();
    // Kept as a local instead of awaiting the call directly, so the object still exists while the
    // focus is set below.
    auto box = message("Saved.", "Note");
    co_await box;
    // Right after the box, in the same stretch of code, the focus goes where the procedure says.
    win.select(2);
    noteAnswered = true;
    // Accepting any control ends the procedure; the test presses button 1 for that.
    while (auto ev = co_await win.nextEvent())
        if (ev.number == event::Accepted) break;
}

// A child window is never the active window itself, so two things have to hold for it: the
// top-level window that contains it is active, and it is the active child of its area. A plain
// window needs just the first.
bool activeAgain(Window& win) {
    QWidget* placed = win.placementWidget();
    auto* sub = qobject_cast<QMdiSubWindow*>(placed);
    return QApplication::activeWindow() == placed->window() && placed->isEnabled() &&
           (!sub || sub->mdiArea()->activeSubWindow() == sub);
}

} // namespace

TEST(MessageBox, TheWindowThatOwnedTheBoxIsActiveAgainAndTakesTheFocusOnceItCloses) {
    for (const WindowResource* resource : {&kNote, &kMdiNote}) {
        const bool child = resource->attributes & winattr::Mdi;
        // A child note needs a frame to live in, so the frame is opened first and closed after the
        // note.
        if (child) {
            start(frameProcedure());
            ASSERT_TRUE(pumpUntil([] { return frameWindow() != nullptr; }));
        }
        noteAnswered = false;
        start(noteWithMessage(resource));
        ASSERT_TRUE(pumpUntil([] { return uitest::shownMessageBox() != nullptr; }));
        // Waits until the box has really taken the activation. Otherwise the later check could
        // pass because the note had not lost it in the first place.
        ASSERT_TRUE(
            pumpUntil([] { return QApplication::activeWindow() == uitest::shownMessageBox(); }));
        Window& note = *findOpenWindow(kNote.name);
        EXPECT_FALSE(note.placementWidget()->isEnabled()) << child;
        ASSERT_TRUE(uitest::answerMessageBox(QMessageBox::Ok));
        ASSERT_TRUE(pumpUntil([] { return noteAnswered; }));
        ASSERT_TRUE(pumpUntil([&] { return activeAgain(note); })) << child;
        // The procedure asks for control 2 immediately after the box, possibly before its window
        // is active again, and that request must not be lost.
        ASSERT_TRUE(pumpUntil([&] { return note.focusedControl() == 2; })) << child;
        note.press(1);
        if (child) frameWindow()->post(event::CloseWindow);
        ASSERT_TRUE(pumpUntil([] { return liveThreads() == 0; }));
    }
}

namespace {
int blockingAnswer = -1;
Task<void> askFromDriverCall() {
    // The box is requested by synchronous code that can't await. The task is suspended meanwhile,
    // so the test's event loop stays free to show the box and click it.
    blockingAnswer = co_await callBlocking<int>([] {
        return messageFromBlockingCall("Rebuild the key?", "Invalid Key", Icon::Question,
                                       button::Yes | button::No, button::Yes, -1);
    });
}
} // namespace

TEST(MessageBox, SynchronousServiceInsideABlockingCallWaitsForTheAnswer) {
    start(askFromDriverCall());
    ASSERT_TRUE(uitest::answerMessageBox(QMessageBox::No));
    ASSERT_TRUE(pumpUntil([] { return blockingAnswer != -1; }));
    EXPECT_EQ(blockingAnswer, button::No);
    // Called here outside any blocking call, the function shows no box and returns its last
    // argument.
    EXPECT_EQ(messageFromBlockingCall("x", "y", Icon::None, button::Ok, 0, 99), 99);
}

TEST(Program, ArgumentsReachTheProgramAsGivenWithoutAShell) {
    QTemporaryDir dir;
    // A shell would split this name at the semicolon and the blanks and run a second command.
    // Passed on as one argument, it creates exactly one file, which the count below confirms.
    const QString target = dir.filePath(QStringLiteral("a;rm -rf b"));
    ASSERT_TRUE(runProgram("touch", {target.toStdString()}));
    // The program runs on its own after the start, so the file may appear a little later.
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo::exists(target); }));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(runProgram("/no/such/program"));
    // Names that can't be found are skipped, and the search goes on to the next in the list.
    EXPECT_EQ(findProgram({"no-such-program-here", "touch"}).find("touch") != std::string::npos,
              true);
    EXPECT_TRUE(findProgram({"no-such-program-here"}).empty());
}

namespace {

constexpr ControlDef kChoiceControls[] = {
    {.number = 1, .kind = ControlKind::Option, .text = "Status", .x = 4, .y = 4, .w = 80, .h = 40},
    {.number = 2, .kind = ControlKind::Radio, .text = "Open", .x = 8, .y = 14, .w = 60, .h = 10},
    {.number = 3,
     .kind = ControlKind::Radio,
     .text = "Completed",
     .x = 8,
     .y = 26,
     .w = 60,
     .h = 10},
    {.number = 4, .kind = ControlKind::Text, .x = 90, .y = 4, .w = 60, .h = 10, .picture = "d1"},
};
const WindowResource kChoices{
    .name = "TEST$CHOICES", .title = "Choices", .w = 160, .h = 50, .controls = kChoiceControls};

int32_t status = 1;
// A day number that picture d1 shows as 12/31/99.
int32_t scheduled = 72686;
std::vector<Event> choiceEvents;

Task<void> choices() {
    Window win(kChoices, {bindLong(1, status), bindLong(4, scheduled)});
    win.open();
    while (auto ev = co_await win.nextEvent()) {
        choiceEvents.push_back(ev);
        // Brings the two variables into the controls once the window is open, so the test can wait
        // for the date text as a sign that the form is filled.
        if (ev.number == event::OpenWindow) win.redisplay();
    }
}

} // namespace

TEST(Options, RadioChoiceIsTheOptionValueAndTextShowsThroughItsPicture) {
    start(choices());
    ASSERT_TRUE(pumpUntil([] { return findOpenWindow("TEST$CHOICES") != nullptr; }));
    Window& win = *findOpenWindow("TEST$CHOICES");
    ASSERT_TRUE(pumpUntil([&] { return win.text(4) == "12/31/99"; }));
    // The option's value is the place of the chosen radio button, counted from 1: status 1 checks
    // "Open", and clicking "Completed" stores 2.
    EXPECT_TRUE(static_cast<QAbstractButton*>(win.widget(2))->isChecked());
    static_cast<QAbstractButton*>(win.widget(3))->click();
    ASSERT_TRUE(pumpUntil([] {
        return std::any_of(choiceEvents.begin(), choiceEvents.end(), [](const Event& e) {
            // The event names the option, control 1, and not the radio button that was clicked,
            // because the variable is bound to the option.
            return e.number == event::Accepted && e.control == 1;
        });
    }));
    EXPECT_EQ(status, 2);
    win.post(event::CloseWindow);
    ASSERT_TRUE(pumpUntil([] { return liveThreads() == 0; }));
}

namespace {

constexpr int kCheckedZones[] = {-1};
constexpr ControlDef kCheckedControls[] = {
    {.number = 1, .kind = ControlKind::Prompt, .text = "&Code:", .x = 4, .y = 4, .w = 30, .h = 10},
    {.number = 2,
     .kind = ControlKind::Entry,
     .x = 40,
     .y = 4,
     .w = 60,
     .h = 12,
     .picture = "s10",
     .attributes = attr::Required,
     .message = "A code"},
    {.number = 3, .kind = ControlKind::Entry, .x = 40, .y = 20, .w = 60, .h = 12, .picture = "d1"},
    {.number = 4, .kind = ControlKind::Entry, .x = 40, .y = 36, .w = 60, .h = 12, .picture = "n5"},
};
const WindowResource kChecked{.name = "TEST$CHECKED",
                              .title = "Checked",
                              .w = 120,
                              .h = 60,
                              .controls = kCheckedControls,
                              .statusZones = kCheckedZones};

uint8_t checkedCode[10];
int32_t checkedDate = 0;
int32_t checkedCount = 0;
bool checkedDone = false;

Task<void> checkedForm() {
    storeField(checkedCode, sizeof checkedCode, "");
    Window win(kChecked,
               {bindField(2, checkedCode), bindLong(3, checkedDate), bindLong(4, checkedCount)});
    win.open();
    // An accepted event for control 0 serves as the signal to check the whole form; the test posts
    // it for the case of the blank code.
    while (auto ev = co_await win.nextEvent())
        if (ev.number == event::Accepted && ev.control == 0) win.select(0);
    checkedDone = true;
}

} // namespace

// A refused entry keeps the focus and says why in the status bar.
TEST(RefusedEntry, TheStatusBarSaysWhy) {
    checkedDone = false;
    start(checkedForm());
    ASSERT_TRUE(pumpUntil([] { return findOpenWindow(kChecked.name) != nullptr; }));
    settle();
    Window& win = *findOpenWindow(kChecked.name);
    struct Case {
        int control;
        const char* typed; // nullptr: every entry is checked with the code left blank
        const char* shown;
    };
    const Case cases[] = {
        {3, "13/45/99", "Not a valid date"},
        {4, "seven", "Not a number"},
        {2, nullptr, "Code: this entry is required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Blanks the zone so that the message of the case before can't pass for the new one.
        win.setStatusText(0, "");
        if (c.typed) {
            // Starts in a neighbouring entry, 4 for case 3 and 3 for case 4, so that typing moves
            // the focus into the field under test.
            win.select(c.control == 3 ? 4 : 3);
            uitest::typeInto(win.widget(c.control), QString::fromLatin1(c.typed));
        } else {
            // The refused texts of the first two cases are still in these entries. Cleared, they
            // leave the blank code as the one reason for a refusal.
            static_cast<QLineEdit*>(win.widget(3))->clear();
            static_cast<QLineEdit*>(win.widget(4))->clear();
            win.post(event::Accepted, 0);
        }
        settle();
        EXPECT_EQ(win.statusText(0), c.shown);
        EXPECT_EQ(win.focusedControl(), c.control);
    }
    win.post(event::CloseWindow);
    ASSERT_TRUE(pumpUntil([] { return checkedDone; }));
}

// The default button and the focused button look different, and each unlike a plain button.
TEST_F(WindowTest, TheDefaultButtonAndTheFocusedButtonLookDifferent) {
    auto* ok = static_cast<QPushButton*>(win().widget(7));
    auto* cancel = static_cast<QPushButton*>(win().widget(8));
    ASSERT_TRUE(ok->isDefault());
    // Gives the buttons the same caption before the picture is taken, so a difference between two
    // pictures comes from how the button is drawn and not from its text.
    const auto look = [](QPushButton* b) {
        b->setText(QStringLiteral("Same"));
        return b->grab().toImage();
    };
    // With the focus in an entry, Cancel is neither default nor focused and serves as the plain
    // sample, while OK shows the default look alone.
    win().select(2);
    settle();
    const QImage plain = look(cancel);
    const QImage asDefault = look(ok);
    win().select(8);
    settle();
    ASSERT_TRUE(cancel->hasFocus());
    const QImage focused = look(cancel);
    // Moves the default role to the button that already has the focus, to see that the two marks
    // together differ from either one alone.
    ok->setDefault(false);
    cancel->setDefault(true);
    settle();
    const QImage both = look(cancel);
    EXPECT_NE(asDefault, plain);
    EXPECT_NE(focused, plain);
    EXPECT_NE(asDefault, focused);
    EXPECT_NE(both, focused);
    EXPECT_NE(both, asDefault);
}
