/*
 * Drives the import window, the file chooser and the pick list through live Qt widgets and checks
 * what lands in the request's buffers. A test starts a coroutine, pumps events until the expected
 * window can be found by name, acts on its numbered controls, then pumps again until the run
 * records its outcome. The run objects own both the request and the buffers it points to, and the
 * coroutine works on them in place, so a run has to finish before its object goes out of scope. In
 * the chooser runs, 0 is a confirmed choice and 37 a cancelled one.
 */
#include "platform/ui/DriverDialogs.h"

#include "platform/ui/DialogUnits.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"
#include "tests/ui/UiTestSupport.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <cstring>
#include <string>

using namespace qz;
using namespace qz::ui;
using qz::uitest::pumpUntil;

namespace {

constexpr char kStormbayFilter[] = "Stormbay Files (*.sby)|*.SBY|All Files (*.*)|*.*";

// One run of the file chooser, as a driver's import asks for it.
struct ChooserRun {
    // The request points into these arrays, so a run has to stay where it was built: a copy's
    // request would still write to the first object's buffers.
    char name[145] = "";
    char owner[81] = "";
    char options[256] = "";
    rt::FileRequest request{};
    // -1 means still running. The tests poll for any other value, which run() stores when the
    // chooser returns.
    int result = -1;

    // nameSize may be smaller than the array, to try out cutting: with 5 the chooser is told of
    // room for four characters and the terminating zero.
    explicit ChooserRun(uint8_t flags, size_t nameSize = sizeof(name)) {
        request = {flags, "Open Stormbay File", name,    nameSize,      "SBY", kStormbayFilter,
                   owner, sizeof owner,         options, sizeof options};
    }
    Task<void> run() { result = co_await runFileChooser(request); }
};

Window* importWindow() {
    return findOpenWindow(kSelectFileWindow.name);
}

// While the file dialog is up, the import window waits for it and takes no input.
bool importWindowTakesInput() {
    // Also false when the window is closed, so a wait on this ends with a window that is both open
    // and enabled.
    return importWindow() && importWindow()->placementWidget()->isEnabled();
}

// A file dialog that exists but is hidden is passed over; null means none is on screen.
QFileDialog* shownFileDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// Expected layout for one set of flags, in dialog units. Without the owner row everything below it
// moves up by 19: the options entry goes from 44 to 25, OK from 23 to 4 and the window height from
// 63 to 44.
struct GeometryCase {
    uint8_t flags;
    std::vector<int> hidden;
    int optionsPromptY, optionsEntryY, okY, cancelY, height;
};

} // namespace

TEST(ImportWindow, RowsThatAreNotAskedForAreHiddenAndTheRestMoveUp) {
    using namespace rt::filerequest;
    const GeometryCase cases[] = {
        {AskOwner, {5, 6}, 45, 44, 4, 24, 44},
        {AskOptions, {3, 4}, 26, 25, 4, 24, 44},
        {AskOwner | AskOptions, {}, 45, 44, 23, 43, 63},
    };
    for (const GeometryCase& c : cases) {
        ChooserRun run(c.flags);
        start(run.run());
        ASSERT_TRUE(pumpUntil([] { return importWindow() != nullptr; }));
        Window& win = *importWindow();
        for (int control = 1; control <= 8; ++control) {
            const bool hide =
                std::find(c.hidden.begin(), c.hidden.end(), control) != c.hidden.end();
            EXPECT_EQ(win.hidden(control), hide) << int(c.flags) << " control " << control;
            EXPECT_EQ(win.widget(control)->isVisible(), !hide);
        }
        // Positions are checked for hidden rows too: with AskOwner alone, controls 5 and 6 stay at
        // 45 and 44, because no row above them is missing.
        EXPECT_EQ(win.position(5).y(), c.optionsPromptY);
        EXPECT_EQ(win.position(6).y(), c.optionsEntryY);
        EXPECT_EQ(win.position(7), QRect(172, c.okY, 45, 14));
        EXPECT_EQ(win.position(8), QRect(172, c.cancelY, 45, 14));
        EXPECT_EQ(win.position(0).height(), c.height);
        // position() is in dialog units but geometry() is in pixels, so the expected values are
        // converted with the window's own font.
        const DialogUnits units(fontFor(kSelectFileWindow.font));
        EXPECT_EQ(win.widget(6)->geometry(), units.rect(48, c.optionsEntryY, 117, 12));
        EXPECT_EQ(win.widget()->height(), units.y(c.height));
        EXPECT_EQ(win.text(0), "Open Stormbay File");
        win.press(8);
        // The next case looks its window up by the same name, and the coroutine still uses run, so
        // this one has to be over before the loop goes on.
        ASSERT_TRUE(pumpUntil([&] { return run.result != -1; }));
        EXPECT_EQ(run.result, 37);
    }
}

TEST(ImportWindow, OkCopiesTheEntriesBackCutToTheBuffersWithoutTrailingBlanks) {
    ChooserRun run(rt::filerequest::AskOptions, 5);
    start(run.run());
    ASSERT_TRUE(pumpUntil([] { return importWindow() != nullptr; }));
    uitest::typeInto(importWindow()->widget(1), QStringLiteral("CUSTOMER.SBY"));
    uitest::typeInto(importWindow()->widget(6), QStringLiteral("QUICKSCAN=on   "));
    importWindow()->press(7);
    ASSERT_TRUE(pumpUntil([&] { return run.result != -1; }));
    EXPECT_EQ(run.result, 0);
    // Of CUSTOMER.SBY four characters fit, the fifth byte being the terminator. The options buffer
    // is large enough, so there just the three typed blanks go.
    EXPECT_STREQ(run.name, "CUST");
    EXPECT_STREQ(run.options, "QUICKSCAN=on");
}

TEST(ImportWindow, CancelLeavesNoNameBehind) {
    ChooserRun run(rt::filerequest::AskOwner);
    start(run.run());
    ASSERT_TRUE(pumpUntil([] { return importWindow() != nullptr; }));
    uitest::typeInto(importWindow()->widget(1), QStringLiteral("CUSTOMER.SBY"));
    // Escape in the entry has the same outcome as the Cancel button, and the name typed a moment
    // ago is not copied back.
    uitest::pressKey(importWindow()->widget(1), Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return run.result != -1; }));
    EXPECT_EQ(run.result, 37);
    EXPECT_STREQ(run.name, "");
}

TEST(ImportWindow, BrowseButtonOpensTheFileDialogAndItsOutcomeIsTheResult) {
    ChooserRun cancelled(rt::filerequest::AskOwner);
    start(cancelled.run());
    ASSERT_TRUE(pumpUntil([] { return importWindow() != nullptr; }));
    importWindow()->press(2);
    ASSERT_TRUE(pumpUntil([] { return shownFileDialog() != nullptr; }));
    shownFileDialog()->reject();
    ASSERT_TRUE(pumpUntil(importWindowTakesInput));
    // OK after a rejected file dialog still gives 37: the outcome of the file dialog counts, not
    // the button that closes the import window.
    importWindow()->press(7);
    ASSERT_TRUE(pumpUntil([&] { return cancelled.result != -1; }));
    EXPECT_EQ(cancelled.result, 37);

    // The file is made in the current directory. Further down its absolute path is typed, yet the
    // name comes back without the folder.
    QFile file(QStringLiteral("PICKME.SBY"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ChooserRun chosen(rt::filerequest::AskOwner);
    start(chosen.run());
    ASSERT_TRUE(pumpUntil([] { return importWindow() != nullptr; }));
    importWindow()->press(2);
    ASSERT_TRUE(pumpUntil([] { return shownFileDialog() != nullptr; }));
    QFileDialog* dialog = shownFileDialog();
    // The filter string alternates descriptions and patterns, so its four parts make two filters.
    // The *.SBY pattern is offered in both cases, which lets lower-case file names match as well.
    EXPECT_EQ(dialog->nameFilters(), (QStringList{QStringLiteral("Stormbay Files (*.SBY *.sby)"),
                                                  QStringLiteral("All Files (*.*)")}));
    // The name typed into the dialog's own file name field.
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
        ->setText(QFileInfo(file).absoluteFilePath());
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the cast
    // still reaches the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept(); // as the Open button does
    ASSERT_TRUE(pumpUntil(importWindowTakesInput));
    EXPECT_EQ(importWindow()->text(1), "PICKME.SBY");
    importWindow()->press(7);
    ASSERT_TRUE(pumpUntil([&] { return chosen.result != -1; }));
    EXPECT_EQ(chosen.result, 0);
    EXPECT_STREQ(chosen.name, "PICKME.SBY");
    file.remove();
}

TEST(FileChooser, WithoutOwnerAndOptionsTheFileDialogAnswersDirectly) {
    ChooserRun run(0);
    // With text in the buffer beforehand, a name cleared by the rejected dialog can be told from
    // one that was left alone.
    std::strcpy(run.name, "old name");
    start(run.run());
    ASSERT_TRUE(pumpUntil([] { return shownFileDialog() != nullptr; }));
    EXPECT_EQ(importWindow(), nullptr);
    EXPECT_EQ(shownFileDialog()->windowTitle(), QStringLiteral("Open Stormbay File"));
    EXPECT_EQ(shownFileDialog()->fileMode(), QFileDialog::ExistingFile);
    shownFileDialog()->reject();
    ASSERT_TRUE(pumpUntil([&] { return run.result != -1; }));
    EXPECT_EQ(run.result, 37);
    EXPECT_STREQ(run.name, "");
}

// --- pick list ------------------------------------------------------------------------------

namespace {

// The request points at result, so this object must not be moved either. The starting "junk" shows
// whether result was written, and done is needed because an empty text is itself a valid outcome.
struct PickRun {
    char result[21] = "junk";
    rt::PickRequest request{};
    bool done = false;
    PickRun(const char* title, const char* prompt, const char* items) {
        request = {title, prompt, result, sizeof result, items};
    }
    Task<void> run() {
        co_await runPickList(request);
        done = true;
    }
};

Window* pickWindow() {
    return findOpenWindow(kPickWindow.name);
}

} // namespace

TEST(PickList, StartsOnTheFirstItemAndMovingInTheListCopiesTheLineIntoTheEntry) {
    PickRun run("Select Stormbay Table", "Table &Name", "CUSTOMER|INVOICE|UNNAMED");
    start(run.run());
    ASSERT_TRUE(pumpUntil([] { return pickWindow() != nullptr; }));
    Window& win = *pickWindow();
    // The entry is filled from the list, so its text is waited for instead of being read as soon
    // as the window is found.
    ASSERT_TRUE(pumpUntil([&] { return win.text(2) == "CUSTOMER"; }));
    EXPECT_EQ(win.text(0), "Select Stormbay Table");
    EXPECT_EQ(win.text(1), "Table &Name");
    uitest::pressKey(win.widget(3), Qt::Key_Down);
    ASSERT_TRUE(pumpUntil([&] { return win.text(2) == "INVOICE"; }));
    EXPECT_EQ(win.listHighlighted(3), 2);
    uitest::pressKey(win.widget(3), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return run.done; }));
    EXPECT_STREQ(run.result, "INVOICE");
}

TEST(PickList, CancelEmptiesTheResultAndNoItemsShowNoWindow) {
    PickRun cancelled("", "", "A|B");
    start(cancelled.run());
    ASSERT_TRUE(pumpUntil([] { return pickWindow() != nullptr; }));
    // An empty title and an empty prompt are replaced by default texts.
    EXPECT_EQ(pickWindow()->text(0), "Select");
    EXPECT_EQ(pickWindow()->text(1), "&Name");
    pickWindow()->press(5);
    ASSERT_TRUE(pumpUntil([&] { return cancelled.done; }));
    EXPECT_STREQ(cancelled.result, "");

    // With no items the run ends without any input from the test, and "junk" is still replaced by
    // an empty text.
    PickRun empty("T", "P", "");
    start(empty.run());
    ASSERT_TRUE(pumpUntil([&] { return empty.done; }));
    EXPECT_STREQ(empty.result, "");
    EXPECT_EQ(pickWindow(), nullptr);
}

TEST(PickList, TypedNameIsTheResult) {
    PickRun run("", "", "CUSTOMER|INVOICE");
    start(run.run());
    ASSERT_TRUE(pumpUntil([] { return pickWindow() != nullptr; }));
    // This name is not among the items, so the entry is not limited to the list. No button is
    // pressed afterwards: finishing the entry ends the run, and the two blanks are dropped.
    uitest::typeInto(pickWindow()->widget(2), QStringLiteral("WORKDTL  "));
    ASSERT_TRUE(pumpUntil([&] { return run.done; }));
    EXPECT_STREQ(run.result, "WORKDTL");
}
