#include "app/procedures/CallWords.h"
#include "app/procedures/Procedures.h"
#include "app/shell/About.h"
#include "app/shell/Calculator.h"
#include "app/shell/MainFrame.h"
#include "app/shell/SingleInstance.h"

#include "platform/core/DateTime.h"
#include "platform/ui/HelpWindow.h"
#include "platform/ui/Ini.h"
#include "platform/ui/Printer.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"
#include "tests/ui/UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPrintDialog>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <algorithm>

using namespace qz;
using namespace qz::ui;
using qz::uitest::pumpUntil;
using qz::uitest::settle;

namespace {

constexpr ControlDef kChildControls[] = {
    {.number = 1,
     .kind = ControlKind::Entry,
     .x = 4,
     .y = 4,
     .w = 60,
     .h = 12,
     .picture = "s10",
     .message = "A unique code to identify each customer"},
};
const WindowResource kChild{.name = "TEST$CHILD",
                            .title = "Child",
                            .w = 120,
                            .h = 40,
                            .attributes = winattr::Mdi,
                            .controls = kChildControls};

// Shared by every run of childProcedure, so a test that counts on them sets both to zero first.
int childrenStarted = 0;
int childrenClosedDown = 0;

// Stands in for a browse procedure of the program. The counter goes up before the window is
// opened, so a raised count does not yet mean that a window exists. The bound string is declared
// ahead of the window and therefore outlives it.
Task<void> childProcedure() {
    ++childrenStarted;
    std::string code;
    Window win(kChild, {bindString(1, code)});
    win.open();
    while (auto ev = co_await win.nextEvent())
        if (ev.number == event::CloseDown) ++childrenClosedDown;
}

Window* frame() {
    return frameWindow();
}
bool aboutShown() {
    return findOpenWindow(app::kAboutWindow.name) != nullptr;
}

// Searches submenus too, since findChildren descends through the whole menu tree. The text has to
// match exactly, ampersand included, as in "T&ile"; the first match wins and nullptr means there
// is none.
QAction* menuItem(const QString& text) {
    auto* main = static_cast<QMainWindow*>(frame()->placementWidget());
    for (QAction* a : main->menuBar()->findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

// A test calls startFrame, then passAbout before it uses the menus, because the frame is disabled
// while the about window is open.
class FrameTest : public testing::Test {
protected:
    void startFrame(const WindowResource& resource = app::kMainFrame) {
        start(app::runMainFrame(resource));
        ASSERT_TRUE(pumpUntil(aboutShown));
    }
    // The about window must be open, as the lookup result is used without a check. Waiting for its
    // closing alone would not do: the frame also has to be enabled again before menu actions can
    // work.
    void passAbout() {
        findOpenWindow(app::kAboutWindow.name)->press(app::kAboutOk);
        ASSERT_TRUE(pumpUntil([] { return !aboutShown() && !frame()->disabled(0); }));
    }
    void TearDown() override {
        // A test may have closed the frame itself, in which case there is nothing to post to and
        // just the wait remains.
        if (frame()) frame()->post(event::CloseWindow);
        ASSERT_TRUE(pumpUntil([] { return liveThreads() == 0; }));
    }
};

} // namespace

TEST_F(FrameTest, AboutWindowComesFirstAndTheFrameIsUsableOnlyAfterItCloses) {
    startFrame();
    ASSERT_NE(frame(), nullptr);
    auto* main = static_cast<QMainWindow*>(frame()->placementWidget());
    EXPECT_FALSE(main->menuBar()->isEnabled());
    EXPECT_TRUE(frame()->statusText(1).empty());
    passAbout();
    EXPECT_TRUE(main->menuBar()->isEnabled());
    EXPECT_EQ(frame()->text(0), "JOBLYNX");
    EXPECT_EQ(frame()->statusText(1), app::dateZoneText(todaySerial()));
    EXPECT_FALSE(frame()->statusText(2).empty());
    EXPECT_EQ(app::CallResponse, 2);
}

TEST_F(FrameTest, TimerIntervalOutsideOneToOneHundredBecomesOneHundred) {
    // Both ends of the range are covered: 1 is kept and 101 becomes 100, while 0 and 250 lie well
    // outside and become 100 as well.
    const std::pair<int, int> cases[] = {{0, 100}, {250, 100}, {50, 50}, {1, 1}, {101, 100}};
    for (auto [given, expected] : cases) {
        // The frame is started with a reference to this copy, so the pass waits for all tasks to
        // end before the copy goes out of scope.
        WindowResource resource = app::kMainFrame;
        resource.timer = given;
        startFrame(resource);
        passAbout();
        EXPECT_EQ(frame()->timer(), expected) << given;
        frame()->post(event::CloseWindow);
        ASSERT_TRUE(pumpUntil([] { return liveThreads() == 0; }));
    }
    // Each run saved the frame's placement under "Main" when it closed.
    EXPECT_EQ(readIniEntry(QStringLiteral("Main"), QStringLiteral("Width"), QString(),
                           QStringLiteral("JOBLYNX.INI")),
              QStringLiteral("310"));
}

TEST_F(FrameTest, MenuStartsRegisteredProceduresAsIndependentChildWindows) {
    app::registerProcedure("BRWSCUSTID", &childProcedure);
    childrenStarted = 0;
    childrenClosedDown = 0;
    startFrame();
    passAbout();
    // Negative numbers address menu items. Items whose procedure is not registered are expected to
    // be disabled.
    EXPECT_TRUE(frame()->disabled(-3)) << "BRWSECUSTNAME is not part of the program";
    EXPECT_TRUE(frame()->disabled(-29));
    EXPECT_FALSE(frame()->disabled(-4));
    EXPECT_FALSE(frame()->disabled(-37));
    // Whether a calculator is installed depends on the machine, so the item is compared with the
    // search result and not with a fixed value.
    EXPECT_EQ(frame()->disabled(app::kCalculatorItem), app::findCalculator().empty());

    QAction* idCode = menuItem(QStringLiteral("ID Code"));
    ASSERT_NE(idCode, nullptr);
    idCode->hover();
    EXPECT_EQ(frame()->statusText(0), "Browse customers by ID Code");
    idCode->trigger();
    idCode->trigger();
    ASSERT_TRUE(pumpUntil([] { return childrenStarted == 2; }));
    auto* mdi = static_cast<QMdiArea*>(frame()->widget());
    // A separate wait, because the start counter rises before the child opens its window.
    ASSERT_TRUE(pumpUntil([&] { return mdi->subWindowList().size() == 2; }));
    // The frame and the two children, so the same menu item started two independent tasks.
    EXPECT_EQ(liveThreads(), 3);

    Window* child = findOpenWindow("TEST$CHILD");
    child->select(1);
    ASSERT_TRUE(pumpUntil(
        [] { return frame()->statusText(0) == "A unique code to identify each customer"; }));

    menuItem(QStringLiteral("T&ile"))->trigger();
    const QList<QMdiSubWindow*> subs = mdi->subWindowList();
    // Tiled windows share no pixel. After cascading, the two have different corners but overlap,
    // which tells the two arrangements apart.
    EXPECT_FALSE(subs[0]->geometry().intersects(subs[1]->geometry()));
    menuItem(QStringLiteral("&Cascade"))->trigger();
    EXPECT_NE(subs[0]->pos(), subs[1]->pos());
    EXPECT_TRUE(subs[0]->geometry().intersects(subs[1]->geometry()));

    // Closing the frame closes every child first.
    frame()->post(event::CloseWindow);
    ASSERT_TRUE(pumpUntil([] { return liveThreads() == 0; }));
    EXPECT_EQ(childrenClosedDown, 2);
}

// Resting on a menu or a submenu shows that menu's own message, not another menu's.
TEST_F(FrameTest, EveryMenuShowsItsOwnMessage) {
    startFrame();
    passAbout();
    const std::pair<const char*, const char*> cases[] = {
        {"&Help", "Windows Help"},
        {"&File", ""},
        {"Customer List", "Browse Customers by Name or ID#"},
        {"Work Orders", ""},
        {"&Reports", "Print Reports"},
        {"Name", "List Customers by last name"},
    };
    for (auto [text, message] : cases) {
        QAction* item = menuItem(QString::fromLatin1(text));
        ASSERT_NE(item, nullptr) << text;
        item->hover();
        EXPECT_EQ(frame()->statusText(0), message) << text;
    }
    frame()->post(event::CloseWindow);
    ASSERT_TRUE(pumpUntil([] { return liveThreads() == 0; }));
}

// An entry's message in the status bar goes with its window.
TEST_F(FrameTest, TheFieldHintLeavesTheStatusBarWithItsWindow) {
    app::registerProcedure("BRWSCUSTID", &childProcedure);
    startFrame();
    passAbout();
    menuItem(QStringLiteral("ID Code"))->trigger();
    ASSERT_TRUE(pumpUntil([] { return findOpenWindow("TEST$CHILD") != nullptr; }));
    settle();
    findOpenWindow("TEST$CHILD")->select(1);
    ASSERT_TRUE(pumpUntil(
        [] { return frame()->statusText(0) == "A unique code to identify each customer"; }));
    // Closes the child through its Qt widget, as a user would, instead of posting the event to the
    // procedure.
    findOpenWindow("TEST$CHILD")->placementWidget()->close();
    ASSERT_TRUE(pumpUntil([] { return findOpenWindow("TEST$CHILD") == nullptr; }));
    settle();
    EXPECT_EQ(frame()->statusText(0), "");
}

TEST_F(FrameTest, EscapeClosesTheAboutWindow) {
    startFrame();
    uitest::pressKey(findOpenWindow(app::kAboutWindow.name)->widget(), Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([] { return !aboutShown() && !frame()->disabled(0); }));
}

// About opens before the window manager activates the frame; when the frame is then activated
// (a click on it), About takes the keyboard, so Escape closes it without a click into it.
TEST_F(FrameTest, AboutTakesTheKeyboardWhenTheFrameIsActivatedAfterItOpened) {
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    startFrame();
    // Activated a second time because opening the frame and the about window may have taken the
    // activation. The test needs both of them to be inactive before it activates the frame.
    elsewhere.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &elsewhere; }));
    QWidget* about = findOpenWindow(app::kAboutWindow.name)->widget()->window();
    QApplication::setActiveWindow(frame()->placementWidget()->window());
    ASSERT_TRUE(pumpUntil([about] { return QApplication::activeWindow() == about; }));
    EXPECT_EQ(findOpenWindow(app::kAboutWindow.name)->focusedControl(), app::kAboutOk);
    // Sent to whichever widget has the focus, not to the about window directly; otherwise the key
    // would arrive even if the keyboard had stayed with the frame.
    uitest::pressKey(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([] { return !aboutShown() && !frame()->disabled(0); }));
}

// Help > Contents shows the help file rendered in a window of the program; Escape closes it and
// asking again opens it again.
TEST_F(FrameTest, HelpContentsShowsTheHelpFileInAWindowOfItsOwn) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("guide.md"));
    QFile guide(path);
    ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
    guide.write("# Using the program\n\nChoose *Name* to list customers.\n");
    guide.close();
    setHelpFile(path.toStdString());
    startFrame();
    passAbout();
    // The second round shows that closing with Escape leaves the help window able to be opened
    // again.
    for (int round = 0; round < 2; ++round) {
        menuItem(QStringLiteral("&Contents"))->trigger();
        ASSERT_TRUE(pumpUntil([] { return helpWindow() && helpWindow()->isVisible(); }));
        auto* browser = qobject_cast<QTextBrowser*>(helpWindow());
        ASSERT_NE(browser, nullptr);
        const QString shown = browser->toPlainText();
        EXPECT_TRUE(shown.contains(QStringLiteral("Using the program"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(u'#')) << "the Markdown is rendered, not shown as text";
        uitest::pressKey(browser, Qt::Key_Escape);
        ASSERT_TRUE(pumpUntil([] { return helpWindow() == nullptr; }));
    }
    // The setting outlives this test but the temporary folder doesn't, so it is replaced before
    // the folder is removed.
    setHelpFile("");
}

// The stretching message zone reaches the date zone with no empty zone between them.
TEST_F(FrameTest, NoEmptyZoneStandsBeforeTheDate) {
    startFrame();
    passAbout();
    auto* main = static_cast<QMainWindow*>(frame()->placementWidget());
    std::vector<QLabel*> zones;
    for (QLabel* zone : main->statusBar()->findChildren<QLabel*>()) zones.push_back(zone);
    // Child lookup does not promise screen order, so the zones are sorted from left to right
    // before neighbours are compared.
    std::sort(zones.begin(), zones.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
    ASSERT_EQ(zones.size(), 3u);
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1. A zone ending at
    // pixel 99 and the next starting at 102 leave a gap of 2.
    const int gap = zones[1]->geometry().left() - zones[0]->geometry().right() - 1;
    const int spacing = zones[2]->geometry().left() - zones[1]->geometry().right() - 1;
    EXPECT_EQ(gap, spacing) << "the space before the date is that between any two zones";
}

TEST_F(FrameTest, AboutItemCallsTheAboutWindowOnTheFramesThread) {
    startFrame();
    passAbout();
    menuItem(QStringLiteral("&About..."))->trigger();
    ASSERT_TRUE(pumpUntil(aboutShown));
    EXPECT_TRUE(frame()->disabled(0));
    // Still a single task: the about window runs within the frame's own task, unlike the browse
    // windows, which add one apiece.
    EXPECT_EQ(liveThreads(), 1);
    passAbout();
}

// Printer Setup is the printer chooser over the printer reports print to; the frame goes on
// running its own loop while it is open.
TEST_F(FrameTest, PrinterSetupChoosesThePrinterReportsPrintToWithoutWaiting) {
    startFrame();
    passAbout();
    QAction* setup = menuItem(QStringLiteral("P&rinter Setup"));
    ASSERT_NE(setup, nullptr);
    setup->trigger();
    QPrintDialog* dialog = nullptr;
    // The program hands out no pointer to the chooser, so it is looked up among the top-level
    // widgets and kept for the checks below.
    ASSERT_TRUE(pumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QPrintDialog*>(w); d && d->isVisible()) dialog = d;
        return dialog != nullptr;
    }));
    // Compares addresses: the dialog has to work on the shared printer object itself, since
    // choices made on a copy would not reach the reports.
    EXPECT_EQ(dialog->printer(), &printer());
    EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
    EXPECT_FALSE(dialog->testOption(QAbstractPrintDialog::PrintPageRange));
    menuItem(QStringLiteral("&About..."))->trigger();
    ASSERT_TRUE(pumpUntil(aboutShown)) << "the frame's menu works while the chooser is open";
    passAbout();
    dialog->reject();
    ASSERT_TRUE(pumpUntil([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QPrintDialog*>(w) && w->isVisible()) return false;
        return true;
    }));
}

// scripts/setup installs the calculator that fits a Qt desktop; the frame finds it on PATH.
TEST(Calculator, TheInstalledQtCalculatorIsFoundOnPath) {
    const std::string found = app::findCalculator();
    // If there is no slash, rfind gives npos and adding 1 wraps to 0, so the whole string is
    // compared. An empty result therefore fails the comparison instead of throwing.
    EXPECT_EQ(found.substr(found.rfind('/') + 1), "speedcrunch") << found;
}

TEST(DateZone, DayNameSlotWithoutTrailingBlanksThenCommaAndLongDate) {
    // Wednesday is the longest day name and Sunday among the shortest, so padding left after a
    // short name would show up before the comma.
    const std::pair<int32_t, const char*> cases[] = {
        {dateSerial(2000, 1, 2), "Sunday, January 2, 2000"},
        {dateSerial(1999, 12, 29), "Wednesday, December 29, 1999"},
        {dateSerial(2026, 12, 26), "Saturday, December 26, 2026"},
    };
    for (auto [serial, expected] : cases) EXPECT_EQ(app::dateZoneText(serial), expected);
    EXPECT_EQ(app::timeZoneText(timeSerial(13, 5, 0)), "1:05PM");
}

// --- one copy per user and display --------------------------------------------------------

namespace {

// Returns without waiting for the process to start. The caller owns the object.
QProcess* startJoblynx(const QProcessEnvironment& env) {
    auto* process = new QProcess;
    process->setProgram(QStringLiteral(JOBLYNX_BINARY));
    process->setProcessEnvironment(env);
    process->start();
    return process;
}

// Makes a real connection, waits up to 200 ms for it, and drops it when the probe goes out of
// scope.
bool listening(const QString& name) {
    QLocalSocket probe;
    probe.connectToServer(name);
    return probe.waitForConnected(200);
}

} // namespace

TEST_F(FrameTest, SecondCopyBringsTheRunningOneToTheFrontAndEndsWithZero) {
    // This server lives in the test process and takes the part of the first copy. The process
    // started below inherits the same environment, so it works out the same socket name.
    app::InstanceServer server;
    ASSERT_TRUE(server.listen(app::instanceSocketName(), &app::bringFrameToFront));
    startFrame();
    passAbout();
    frame()->placementWidget()->showMinimized();
    ASSERT_TRUE(frame()->placementWidget()->isMinimized());

    std::unique_ptr<QProcess> second(startJoblynx(QProcessEnvironment::systemEnvironment()));
    // Pumping instead of blocking in waitForFinished matters here, because the server that the
    // second copy talks to is served by this very event loop.
    ASSERT_TRUE(pumpUntil([&] { return second->state() == QProcess::NotRunning; }));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    ASSERT_TRUE(pumpUntil([] { return !frame()->placementWidget()->isMinimized(); }));
}

TEST(SingleInstance, SecondRealProcessExitsWithZeroWhileTheFirstRuns) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A display name of its own gives the two processes a socket apart from the one used inside
    // the test process. Process id 4321 gives ":qz-two-processes-4321".
    env.insert(QStringLiteral("DISPLAY"),
               QStringLiteral(":qz-two-processes-%1").arg(QCoreApplication::applicationPid()));
    // The socket name follows the caller's own DISPLAY, so the variable is switched for the length
    // of the call and then put back.
    const QString name = [&] {
        const QByteArray saved = qgetenv("DISPLAY");
        qputenv("DISPLAY", env.value(QStringLiteral("DISPLAY")).toLocal8Bit());
        const QString n = app::instanceSocketName();
        qputenv("DISPLAY", saved);
        return n;
    }();
    std::unique_ptr<QProcess> first(startJoblynx(env));
    // The second copy must not start before the first one listens, or both could take themselves
    // for the first.
    ASSERT_TRUE(pumpUntil([&] { return listening(name); }));
    std::unique_ptr<QProcess> second(startJoblynx(env));
    ASSERT_TRUE(pumpUntil([&] { return second->state() == QProcess::NotRunning; }));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    // The first copy would go on running, so it is ended by force and waited for before its
    // QProcess is destroyed.
    first->kill();
    first->waitForFinished();
}
