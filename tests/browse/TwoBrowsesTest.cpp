#include "app/browse/CustomerBrowses.h"
#include "app/data/Files.h"
#include "app/data/UseCounts.h"
#include "app/procedures/Procedures.h"
#include "app/shell/About.h"
#include "app/shell/MainFrame.h"
#include "platform/ui/ListControl.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"
#include "tests/forms/support/AppFixture.h"
#include "tests/ui/UiTestSupport.h"

#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <vector>

using namespace qz;
using namespace qz::test;
using uitest::pumpUntil;
using uitest::settle;

namespace {

constexpr int kList = 1;

// What a browse shows: its page, the highlighted row and the thumb.
struct Shown {
    std::vector<std::string> rows;
    int highlighted = 0;
    int thumb = 0;
    bool operator==(const Shown&) const = default;
};

QAction* menuItem(const QString& text) {
    auto* main = static_cast<QMainWindow*>(ui::frameWindow()->placementWidget());
    for (QAction* a : main->menuBar()->findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

// The customer browses on the frame's MDI area, in the order they were opened.
std::vector<QMdiSubWindow*> browses() {
    std::vector<QMdiSubWindow*> out;
    auto* mdi = static_cast<QMdiArea*>(ui::frameWindow()->widget());
    for (QMdiSubWindow* sub : mdi->subWindowList(QMdiArea::CreationOrder))
        if (sub->isVisible() && sub->windowTitle() == app::kCustomerNameBrowseWindow.title)
            out.push_back(sub);
    return out;
}

ui::ListControl* listOf(QMdiSubWindow* sub) {
    for (QWidget* w : sub->widget()->findChildren<QWidget*>())
        if (w->property("qzControl").toInt() == kList) return dynamic_cast<ui::ListControl*>(w);
    return nullptr;
}

Shown shown(QMdiSubWindow* sub) {
    ui::ListControl& list = *listOf(sub);
    Shown s{{}, list.highlighted(), list.thumb()};
    for (int r = 1; r <= list.rowCount(); ++r) s.rows.push_back(list.cellText(r, 0).toStdString());
    return s;
}

std::string highlightedName(QMdiSubWindow* sub) {
    const Shown s = shown(sub);
    return s.highlighted > 0 ? s.rows[size_t(s.highlighted - 1)] : std::string();
}

void press(QMdiSubWindow* sub, int key, const char* typed = "") {
    uitest::pressKey(listOf(sub), key, Qt::NoModifier, QString::fromLatin1(typed));
}

class TwoBrowsesTest : public FilesFixture {
protected:
    void SetUp() override {
        FilesFixture::SetUp();
        ASSERT_EQ(station("seed 30"), 0);
        app::registerProcedure("BRWSECUSTNAME", &app::BRWSECUSTNAME);
        ui::start(app::MAIN());
        ASSERT_TRUE(
            pumpUntil([] { return ui::findOpenWindow(app::kAboutWindow.name) != nullptr; }));
        ui::findOpenWindow(app::kAboutWindow.name)->press(app::kAboutOk);
        ASSERT_TRUE(pumpUntil([] {
            return !ui::findOpenWindow(app::kAboutWindow.name) && !ui::frameWindow()->disabled(0);
        }));
    }
    void TearDown() override {
        if (ui::frameWindow()) ui::frameWindow()->post(ui::event::CloseWindow);
        FilesFixture::TearDown();
    }
    // Gives the "Name" command and waits for its browse to show its first page.
    QMdiSubWindow* openByName() {
        const size_t before = browses().size();
        menuItem(QStringLiteral("Name"))->trigger();
        if (!pumpUntil([&] {
                return browses().size() == before + 1 && listOf(browses().back())->rowCount() > 0;
            }))
            return nullptr;
        settle();
        return browses().back();
    }
};

} // namespace

TEST_F(TwoBrowsesTest, TwoNameCommandsGiveTwoIndependentWindowsOverOneOpenFile) {
    EXPECT_EQ(app::useCount(app::CustomerFile), 0);
    QMdiSubWindow* first = openByName();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(app::useCount(app::CustomerFile), 1);
    QMdiSubWindow* second = openByName();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    EXPECT_EQ(app::useCount(app::CustomerFile), 2);
    EXPECT_EQ(shown(first), shown(second));
    EXPECT_EQ(highlightedName(second), "N000000, Ann");

    // Moving the highlight and scrolling in the first leave the second as it was.
    const Shown untouched = shown(second);
    press(first, Qt::Key_Down);
    settle();
    EXPECT_EQ(highlightedName(first), "N000001, Ann");
    EXPECT_EQ(shown(second), untouched);
    press(first, Qt::Key_PageDown);
    settle();
    EXPECT_NE(shown(first).rows.front(), "N000000, Ann");
    EXPECT_EQ(shown(second), untouched);

    // Closing the first leaves the second showing what it showed, and working.
    first->close();
    ASSERT_TRUE(pumpUntil([] { return browses().size() == 1; }));
    settle();
    EXPECT_EQ(app::useCount(app::CustomerFile), 1);
    ASSERT_EQ(browses().front(), second);
    EXPECT_EQ(shown(second), untouched);
    // Typed quickly: the locator gets every character in turn.
    const std::pair<int, const char*> typed[] = {
        {Qt::Key_N, "n"}, {Qt::Key_0, "0"}, {Qt::Key_0, "0"}, {Qt::Key_0, "0"},
        {Qt::Key_0, "0"}, {Qt::Key_2, "2"}, {Qt::Key_5, "5"}};
    for (auto [key, text] : typed) press(second, key, text);
    settle();
    EXPECT_EQ(highlightedName(second), "N000025, Ann");
    press(second, Qt::Key_Down);
    settle();
    EXPECT_EQ(highlightedName(second), "N000026, Ann");

    second->close();
    ASSERT_TRUE(pumpUntil([] { return browses().empty(); }));
    EXPECT_EQ(app::useCount(app::CustomerFile), 0);
    EXPECT_EQ(app::CustomerFile.driverFile, nullptr) << "the last browse closes the file";
}
