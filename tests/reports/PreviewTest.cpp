/*
 * Drives the report preview by menu commands, mouse presses and keys, and compares its status
 * zones and pictures with pages whose text is known. Each test calls open, which builds the pages,
 * starts the preview as a coroutine and waits for its window; then it acts through choose, click
 * or key presses and reads back with zones and shown. The coroutine keeps references to the
 * fixture's pages and to its end flag, so both must outlive it. TearDown therefore closes a
 * preview that is still open and waits for the flag before the fixture goes away.
 */
#include "app/procedures/CallWords.h"
#include "app/shell/ReportPreview.h"

#include "platform/ui/Ansi.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"
#include "tests/reports/PageSet.h"
#include "tests/ui/UiTestSupport.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace qz::app {
namespace {

using namespace preview;
using uitest::pumpUntil;
using uitest::settle;

// Looked up afresh at every call, so a test sees null as soon as the window has closed and holds
// no stale pointer.
ui::Window* previewWindow() {
    return ui::findOpenWindow(kPreviewWindow.name);
}
ui::Window* jumpWindow() {
    return ui::findOpenWindow(kJumpWindow.name);
}

class PreviewTest : public testing::Test {
protected:
    // A second call within one test is allowed only after the earlier preview has ended, because
    // replacing pages_ destroys the strings that preview refers to. CallResponse is zeroed so that
    // a 1 or 2 found later must come from this run.
    void open(int pages, ui::report::Orientation orientation = {}) {
        pages_ = std::make_unique<test::PageSet>(pages, orientation);
        CallResponse = 0;
        ended_ = false;
        ui::start(run(pages_->pages(), ended_));
        ASSERT_TRUE(pumpUntil([] { return previewWindow() != nullptr; }));
        settle();
    }
    // Waiting for the window to vanish would not be enough: the coroutine still has to write
    // ended_ after the preview returns. When a test has already ended the preview, the flag is set
    // and the wait finishes at once.
    void TearDown() override {
        if (previewWindow()) previewWindow()->post(ui::event::CloseWindow);
        pumpUntil([this] { return ended_; });
    }

    // Both parameters are references, and the coroutine frame keeps them as references, not
    // copies. The flag is set after the awaited preview has returned, so it also tells that
    // CallResponse has its final value.
    static ui::Task<void> run(const std::vector<std::string>& pages, bool& ended) {
        co_await REPORTPREVIEW(pages);
        ended = true;
    }

    // Valid only while the preview is open; there is no null check.
    ui::Window& w() { return *previewWindow(); }

    // Chooses a command as the menu does: a disabled command does nothing.
    void choose(int item) {
        // The action is found by its current label, since the labels change with the view: the
        // Facing item reads "&Facing Pages!" in single view and "&Single Pages!" in facing view.
        // The window's text is ANSI and is converted before the comparison.
        auto* bars = static_cast<QMainWindow*>(w().placementWidget());
        const QString text = ui::fromAnsi(w().text(item));
        QAction* found = nullptr;
        for (QAction* a : bars->menuBar()->actions())
            if (a->text() == text) found = a;
        ASSERT_NE(found, nullptr) << w().text(item);
        found->trigger();
        settle();
    }
    // The press goes directly to the region's widget, bypassing Qt's own choice of the widget
    // under the mouse. A hidden region thus receives it too, and it is up to the preview to ignore
    // it. No release is sent, so the press alone has to do the zooming.
    void click(int region) {
        QWidget* target = w().widget(region);
        ASSERT_NE(target, nullptr);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5),
                          target->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        settle();
    }
    // Joins the three zones with bars, so one comparison covers them all. Outside zoom the first
    // zone is empty, which gives a leading bar, as in "|Single Page|Page 1 of 4".
    std::string zones() {
        return w().statusText(ZoomZone) + "|" + w().statusText(ViewZone) + "|" +
               w().statusText(PageZone);
    }
    // A visible image gives its page picture, comparable with page(n); a hidden one gives a fixed
    // word that no page picture equals.
    std::string shown(int image) {
        return w().hidden(image) ? std::string("hidden") : w().picture(image);
    }
    // Counts from 1 as the status zone does: page(1) is element 0. The argument must lie between 1
    // and the number of pages opened.
    const std::string& page(int n) { return pages_->pages()[size_t(n - 1)]; }

    std::unique_ptr<test::PageSet> pages_;
    bool ended_ = false;
};

TEST_F(PreviewTest, AOnePageReportShowsItsPageWithPagingAndFacingDisabled) {
    open(1);
    EXPECT_EQ(zones(), "|Single Page|Page 1 of 1");
    EXPECT_EQ(shown(CentreImage), page(1));
    EXPECT_EQ(shown(LeftImage), "hidden");
    EXPECT_EQ(shown(RightImage), "hidden");
    EXPECT_EQ(shown(ZoomImage), "hidden");
    EXPECT_TRUE(w().disabled(Previous));
    EXPECT_TRUE(w().disabled(Next));
    EXPECT_TRUE(w().disabled(Facing));
    // Zooming in and out again keeps Facing Pages off for a single page.
    choose(Zoom);
    // Zoom leaves the view zone alone and fills only the first one.
    EXPECT_EQ(zones(), "ZOOM|Single Page|Page 1 of 1");
    choose(Zoom);
    EXPECT_TRUE(w().disabled(Facing));
}

// Each page's box takes the page's own shape: a landscape single page uses the width of both
// facing halves, a portrait one their height; facing pages stay within their halves.
TEST_F(PreviewTest, PagesTakeTheirOwnShapeAndTheRoomTheirViewHas) {
    for (const auto orientation :
         {ui::report::Orientation::Portrait, ui::report::Orientation::Landscape}) {
        // The fixture is opened twice in this test, once for each orientation, so the loop has to
        // end the first preview completely.
        open(3, orientation);
        // Letter paper: width over height is about 0.77 upright and 1.29 sideways. The tolerance
        // of 0.03 leaves room for rounding to whole pixels but still tells the two shapes apart.
        const double paper = orientation == ui::report::Orientation::Portrait ? 8.5 / 11 : 11 / 8.5;
        const QRect left = w().widget(LeftBox)->geometry();
        const QRect right = w().widget(RightBox)->geometry();
        const QRect single = w().widget(CentreBox)->geometry();
        for (const QRect& r : {left, right, single})
            EXPECT_NEAR(double(r.width()) / r.height(), paper, 0.03)
                << r.width() << "x" << r.height();
        // Compares each image with the control numbered one below it, so the test depends on how
        // the preview numbers its controls.
        for (int image : {LeftImage, RightImage, CentreImage})
            EXPECT_EQ(w().widget(image)->geometry(), w().widget(image - 1)->geometry());
        EXPECT_LE(left.right(), right.left());
        EXPECT_GE(single.left(), left.left());
        EXPECT_LE(single.right(), right.right());
        if (orientation == ui::report::Orientation::Landscape) {
            // A left page 200 pixels wide needs a single page of more than 300.
            EXPECT_GT(single.width(), left.width() * 3 / 2);
            // Sideways pages are limited by width, so the facing page fills its 136 window units;
            // upright ones are limited by height, 176 units. Units are turned into pixels at the
            // window's own scale, with three pixels allowed for rounding.
            EXPECT_NEAR(left.width(), w().pixelsPerUnit().width() * 136, 3);
        } else {
            EXPECT_NEAR(single.height(), w().pixelsPerUnit().height() * 176, 3);
        }
        previewWindow()->post(ui::event::CloseWindow);
        // The next pass replaces the pages, so the coroutine must have finished with them first.
        ASSERT_TRUE(pumpUntil([this] { return ended_; }));
    }
}

// Pages pair up as in a book, with even pages on the left and odd ones on the right. Four pages
// therefore take three steps: page 1 alone on the right, 2 and 3 together, then 4 alone on the
// left.
TEST_F(PreviewTest, FacingStepsOfAFourPageReportAndBackToSingle) {
    open(4);
    choose(Facing);
    EXPECT_EQ(zones(), "|Facing Pages|Page 1 of 4");
    EXPECT_EQ(shown(LeftImage), "hidden");
    EXPECT_EQ(shown(RightImage), page(1));
    EXPECT_EQ(shown(CentreImage), "hidden");
    // The label and the message describe the view the command leads to, not the one being shown.
    EXPECT_EQ(w().text(Facing), "&Single Pages!");
    EXPECT_EQ(w().message(Facing), "View the report one page at a time");
    EXPECT_TRUE(w().disabled(Previous));

    choose(Next);
    EXPECT_EQ(zones(), "|Facing Pages|Pages 2 and 3 of 4");
    EXPECT_EQ(shown(LeftImage), page(2));
    EXPECT_EQ(shown(RightImage), page(3));

    choose(Next);
    EXPECT_EQ(zones(), "|Facing Pages|Page 4 of 4");
    EXPECT_EQ(shown(LeftImage), page(4));
    EXPECT_EQ(shown(RightImage), "hidden");
    EXPECT_TRUE(w().disabled(Next));
    EXPECT_FALSE(w().disabled(Previous));

    choose(Facing);
    EXPECT_EQ(zones(), "|Single Page|Page 4 of 4");
    EXPECT_EQ(shown(CentreImage), page(4));
    EXPECT_EQ(shown(LeftImage), "hidden");
    EXPECT_EQ(w().text(Facing), "&Facing Pages!");
    EXPECT_EQ(w().message(Facing), "View the report two pages at a time");
}

// Switching view keeps the current page in sight: page 2 is even, so it becomes the left half and
// page 3 joins it.
TEST_F(PreviewTest, FacingChosenOnPageTwoShowsThePairTwoAndThree) {
    open(4);
    choose(Next);
    EXPECT_EQ(zones(), "|Single Page|Page 2 of 4");
    choose(Facing);
    EXPECT_EQ(zones(), "|Facing Pages|Pages 2 and 3 of 4");
}

TEST_F(PreviewTest, PageDownAndPageUpPageThroughTheReport) {
    open(3);
    QWidget* top = w().placementWidget();
    // The keys go to the top window, not to a control, so paging must work wherever the focus is.
    top->activateWindow();
    QTest::keyClick(top, Qt::Key_PageDown);
    settle();
    EXPECT_EQ(zones(), "|Single Page|Page 2 of 3");
    QTest::keyClick(top, Qt::Key_PageDown);
    settle();
    // A disabled Next shows that the second key press reached page 3, the last one.
    EXPECT_TRUE(w().disabled(Next));
    QTest::keyClick(top, Qt::Key_PageUp);
    settle();
    EXPECT_EQ(zones(), "|Single Page|Page 2 of 3");
}

// Each click region zooms its page, and zooming out returns to the view it came from.
struct ZoomCase {
    // Becomes the suffix of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    bool facing;
    // Pressed after the choice of view, so in facing view one press moves by a pair: from page 1
    // to pages 2 and 3.
    int nextPresses;
    int region;
    int zoomedPage;
    const char* zoomOutMessage;
    // The whole zones() text expected once zoomed out.
    const char* afterwards;
};

class PreviewZoomTest : public PreviewTest, public testing::WithParamInterface<ZoomCase> {};

TEST_P(PreviewZoomTest, ClickingARegionZoomsItsPageAndZoomOutReturns) {
    const ZoomCase& c = GetParam();
    open(4);
    if (c.facing) choose(Facing);
    for (int i = 0; i < c.nextPresses; ++i) choose(Next);
    click(c.region);
    EXPECT_EQ(zones(), "ZOOM|Single Page|Page " + std::to_string(c.zoomedPage) + " of 4");
    EXPECT_EQ(shown(ZoomImage), page(c.zoomedPage));
    EXPECT_EQ(shown(CentreImage), "hidden");
    EXPECT_EQ(shown(LeftImage), "hidden");
    // Facing is unavailable during zoom even though the report has several pages, and comes back
    // on zooming out.
    EXPECT_TRUE(w().disabled(Facing));
    EXPECT_EQ(w().text(Zoom), "&Zoom Out!");
    EXPECT_EQ(w().message(Zoom), c.zoomOutMessage);
    choose(Facing); // disabled: nothing happens
    EXPECT_EQ(zones(), "ZOOM|Single Page|Page " + std::to_string(c.zoomedPage) + " of 4");

    choose(Zoom);
    EXPECT_EQ(zones(), c.afterwards);
    EXPECT_FALSE(w().disabled(Facing));
    EXPECT_EQ(w().text(Zoom), "&Zoom In!");
    EXPECT_EQ(w().message(Zoom), "Zoom in on a page of this report");
    EXPECT_EQ(shown(ZoomImage), "hidden");
}

// The left and right cases start from the same pair and differ in the clicked half, giving page 2
// or 3. LonePageOne covers the opening position, where the right half holds page 1 and the left is
// empty.
INSTANTIATE_TEST_SUITE_P(
    Regions, PreviewZoomTest,
    testing::Values(ZoomCase{"Centre", false, 1, CentreRegion, 2, "Zoom out to full page mode",
                             "|Single Page|Page 2 of 4"},
                    ZoomCase{"Left", true, 1, LeftRegion, 2, "Zoom out to facing page mode",
                             "|Facing Pages|Pages 2 and 3 of 4"},
                    ZoomCase{"Right", true, 1, RightRegion, 3, "Zoom out to facing page mode",
                             "|Facing Pages|Pages 2 and 3 of 4"},
                    ZoomCase{"LonePageOne", true, 0, RightRegion, 1, "Zoom out to facing page mode",
                             "|Facing Pages|Page 1 of 4"}),
    [](const testing::TestParamInfo<ZoomCase>& info) { return info.param.name; });

TEST_F(PreviewTest, HiddenPagesTakeNoClicks) {
    open(4);
    click(LeftRegion); // the single view hides the left page
    EXPECT_EQ(zones(), "|Single Page|Page 1 of 4");
}

// The menu's Zoom names no region, so the preview picks the page itself; here the pair has a left
// page and nothing on the right.
TEST_F(PreviewTest, ZoomFromTheLastLeftOnlyPairShowsTheLastPage) {
    open(4);
    choose(Facing);
    choose(Next);
    choose(Next);
    choose(Zoom);
    EXPECT_EQ(zones(), "ZOOM|Single Page|Page 4 of 4");
    EXPECT_EQ(shown(ZoomImage), page(4));
    choose(Zoom);
    EXPECT_EQ(zones(), "|Facing Pages|Page 4 of 4");
}

TEST_F(PreviewTest, JumpOffersTheShownPageAndLandsOnThePairThatHoldsTheChosenOne) {
    open(4);
    choose(Facing);
    choose(Jump);
    ASSERT_TRUE(pumpUntil([] { return jumpWindow() != nullptr; }));
    settle();
    ui::Window& jump = *jumpWindow();
    // The left half is empty at this point, so the right page's number is offered.
    EXPECT_EQ(jump.text(JumpPage), "1");
    EXPECT_TRUE(w().disabled(0)); // the preview waits for the jump window

    // A page beyond the report is refused and the window stays.
    uitest::typeInto(jump.widget(JumpPage), QStringLiteral("9"));
    jump.press(JumpOk);
    settle();
    ASSERT_NE(jumpWindow(), nullptr);

    // The same window is still open after the refusal, so the reference taken above remains good.
    // Once OK closes it, later steps look the window up again.
    uitest::typeInto(jump.widget(JumpPage), QStringLiteral("4"));
    jump.press(JumpOk);
    ASSERT_TRUE(pumpUntil([] { return jumpWindow() == nullptr; }));
    settle();
    EXPECT_EQ(zones(), "|Facing Pages|Page 4 of 4");

    // Past the end the left page is offered; Cancel changes nothing.
    choose(Jump);
    ASSERT_TRUE(pumpUntil([] { return jumpWindow() != nullptr; }));
    settle();
    EXPECT_EQ(jumpWindow()->text(JumpPage), "4");
    uitest::typeInto(jumpWindow()->widget(JumpPage), QStringLiteral("2"));
    jumpWindow()->press(JumpCancel);
    ASSERT_TRUE(pumpUntil([] { return jumpWindow() == nullptr; }));
    settle();
    EXPECT_EQ(zones(), "|Facing Pages|Page 4 of 4");

    choose(Jump);
    ASSERT_TRUE(pumpUntil([] { return jumpWindow() != nullptr; }));
    settle();
    // The same entry that Cancel discarded above is now accepted.
    uitest::typeInto(jumpWindow()->widget(JumpPage), QStringLiteral("2"));
    jumpWindow()->press(JumpOk);
    ASSERT_TRUE(pumpUntil([] { return jumpWindow() == nullptr; }));
    settle();
    EXPECT_EQ(zones(), "|Facing Pages|Pages 2 and 3 of 4");
}

// How the preview ends decides the answer: only Print answers 1.
struct EndCase {
    const char* name;
    // Zero matches no menu command, so the test branches on it and closes the window directly.
    int command; // 0: the window's close box
    int response;
};

class PreviewEndTest : public PreviewTest, public testing::WithParamInterface<EndCase> {};

TEST_P(PreviewEndTest, TheAnswerSaysWhetherToPrint) {
    open(2);
    if (GetParam().command)
        choose(GetParam().command);
    else
        w().placementWidget()->close();
    // The answer is read after the coroutine has ended, when the preview can no longer change it.
    ASSERT_TRUE(pumpUntil([this] { return ended_; }));
    EXPECT_EQ(CallResponse, GetParam().response);
    EXPECT_EQ(previewWindow(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ends, PreviewEndTest,
                         testing::Values(EndCase{"Print", Print, 1}, EndCase{"Cancel", Cancel, 2},
                                         EndCase{"CloseBox", 0, 2}),
                         [](const testing::TestParamInfo<EndCase>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace qz::app
