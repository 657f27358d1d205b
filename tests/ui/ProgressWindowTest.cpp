/*
 * Checks the progress window at two levels: the text and bar computed from work done, and the
 * sequence of steps it hands to a process running in slices. An observer set by the fixture
 * collects each reported text and bar width, so the reports can be compared with the window and
 * read after it has closed. The sliced process asks for a step, does one slice per Tick and leaves
 * its loop on Ended, while the test body steers it through the window and a shared record.
 */
#include "platform/ui/ProgressWindow.h"
#include "platform/ui/Scheduler.h"

#include "tests/ui/UiTestSupport.h"

#include <QLabel>
#include <string>
#include <vector>

using namespace qz;
using namespace qz::ui;
using qz::uitest::pumpUntil;

namespace {

struct Shown {
    std::string text;
    int bar;
};

class ProgressWindowTest : public testing::Test {
protected:
    // The observer captures this fixture, so TearDown has to remove it before the object is
    // destroyed.
    void SetUp() override {
        setProgressObserver([this](std::string_view text, int bar) {
            shown.push_back({std::string(text), bar});
        });
    }
    void TearDown() override {
        setProgressObserver({});
        // A process still running here would carry over into the next test, so the fixture waits
        // for all of them to end.
        ASSERT_TRUE(pumpUntil([] { return liveThreads() == 0; }));
    }
    std::vector<Shown> shown;
};

struct AdvanceCase {
    std::vector<std::pair<double, double>> steps; // done, total
    const char* text;
    int bar;
};

// The text is rounded to one decimal and padded to five places before the percent sign, while the
// bar drops the fraction: 6660 of 10000 gives " 66.6%" and a bar of 66, and 5 of 1000 gives "
// 0.5%" and a bar of 0.
TEST_F(ProgressWindowTest, PercentageTextAndBarFollowTheWorkDoneUntilFull) {
    const AdvanceCase cases[] = {
        // The first 100-byte record of a 10000-byte file.
        {{{100, 10000}}, "  1.0% Completed", 1},
        {{{117, 11700 * 3}}, "  0.3% Completed", 0},
        {{{5, 1000}}, "  0.5% Completed", 0},
        {{{6660, 10000}}, " 66.6% Completed", 66},
        {{{10000, 10000}}, "100.0% Completed", 100},
        // A file that grew after its size was taken never goes past full.
        {{{12000, 10000}}, "100.0% Completed", 100},
        // Nothing to do is done at once; once full the bar stays full.
        {{{1, 0}}, "100.0% Completed", 100},
        {{{100, 100}, {150, 1000}}, "100.0% Completed", 100},
    };
    for (const AdvanceCase& c : cases) {
        // Each case needs a new window because being full sticks: after 100 of 100, a step of 150
        // of 1000 would otherwise read 15.0%.
        ProgressWindow progress;
        progress.open("Processing Records", "");
        for (auto [done, total] : c.steps) progress.advance(done, total);
        EXPECT_EQ(progress.text(), c.text);
        EXPECT_EQ(progress.barWidth(), c.bar) << c.text;
        // Reports of earlier cases stay in the list, so the last one is compared.
        EXPECT_EQ(shown.back().text, c.text);
        EXPECT_EQ(shown.back().bar, c.bar);
    }
}

TEST_F(ProgressWindowTest, OpensWithItsTitleLineAndAnEmptyBar) {
    ProgressWindow progress;
    progress.open("Creating Merge Data File", "Merging");
    EXPECT_EQ(progress.window().text(0), "Creating Merge Data File");
    EXPECT_EQ(progress.window().text(progress::Line), "Merging");
    // The opening text has no padding, unlike those written by advance().
    EXPECT_EQ(progress.text(), "0.0% Completed");
    EXPECT_EQ(progress.barWidth(), 0);
    EXPECT_TRUE(progress.window().hidden(progress::Bar));
    auto* cancel = progress.window().widget(progress::CancelButton);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isVisible());
    auto* percent = qobject_cast<QLabel*>(progress.window().widget(progress::Percent));
    ASSERT_NE(percent, nullptr);
    EXPECT_TRUE(percent->alignment() & Qt::AlignHCenter);
}

// A process of many slices: counts what it was given and stops on Cancel.
struct SlicedRun {
    // Shared by reference between the test body and the coroutine, so it has to live until ended
    // is set.
    int starts = 0;
    int ticks = 0;
    int ticksBeforeStart = 0;
    int ticksAfterCancelPressed = 0;
    bool cancelPressed = false;
    bool cancelled = false;
    bool ended = false;
    int sliceLimit = 0; // the process finishes by itself after this many slices; 0 never
};

Task<void> slicedProcess(SlicedRun& run) {
    ProgressWindow progress;
    progress.open("Processing Records", "");
    for (;;) {
        auto step = progress.next();
        const ProgressStep s = co_await step;
        if (s == ProgressStep::Ended) break;
        if (s == ProgressStep::Start) ++run.starts;
        if (s == ProgressStep::Cancel) {
            run.cancelled = true;
            // close() does not leave the loop. The process goes back to next() and stops when
            // Ended arrives, which is also how it stops after its last slice.
            progress.close();
        }
        if (s != ProgressStep::Tick) continue;
        if (run.starts == 0) ++run.ticksBeforeStart;
        if (run.cancelPressed) ++run.ticksAfterCancelPressed;
        // The total is far above the slice counts: 300 slices are 0.03%, so the final text of that
        // run comes from setText() and not from reaching full.
        progress.advance(++run.ticks, 1000000);
        if (run.sliceLimit && run.ticks == run.sliceLimit) {
            progress.setText("Process Completed");
            progress.close();
        }
    }
    run.ended = true;
}

TEST_F(ProgressWindowTest, SlicesFollowEachOtherUntilTheProcessClosesTheWindow) {
    SlicedRun run;
    run.sliceLimit = 300;
    start(slicedProcess(run));
    ASSERT_TRUE(pumpUntil([&] { return run.ended; }));
    EXPECT_EQ(run.starts, 1);
    EXPECT_EQ(run.ticksBeforeStart, 0);
    EXPECT_EQ(run.ticks, 300);
    EXPECT_FALSE(run.cancelled);
    EXPECT_EQ(shown.back().text, "Process Completed");
}

TEST_F(ProgressWindowTest, CancelIsServedBetweenSlices) {
    SlicedRun run;
    start(slicedProcess(run));
    ASSERT_TRUE(pumpUntil([&] { return run.ticks >= 20; }));
    Window* w = findOpenWindow("PROGRESS$WINDOW");
    ASSERT_NE(w, nullptr);
    // Set before the press, so that a slice running from that moment on is counted.
    run.cancelPressed = true;
    w->press(progress::CancelButton);
    ASSERT_TRUE(pumpUntil([&] { return run.ended; }));
    EXPECT_TRUE(run.cancelled);
    // A slice already due may still run; none follows the Cancel.
    EXPECT_LE(run.ticksAfterCancelPressed, 1);
}

TEST_F(ProgressWindowTest, ClosingTheWindowCancels) {
    SlicedRun run;
    start(slicedProcess(run));
    ASSERT_TRUE(pumpUntil([&] { return run.ticks >= 5; }));
    Window* w = findOpenWindow("PROGRESS$WINDOW");
    ASSERT_NE(w, nullptr);
    // Closes the top-level widget, as the user's window manager would. The process still gets a
    // Cancel step, the one place where cancelled is set.
    w->widget()->window()->close();
    ASSERT_TRUE(pumpUntil([&] { return run.ended; }));
    EXPECT_TRUE(run.cancelled);
}

} // namespace
