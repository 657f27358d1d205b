#include "app/browse/BrowseProcedures.h"
#include "app/browse/CustomerBrowses.h"
#include "app/browse/WorkOrderBrowses.h"
#include "app/data/Files.h"
#include "app/data/UseCounts.h"
#include "app/forms/CustomerForm.h"
#include "app/forms/WorkOrderForm.h"
#include "app/procedures/Procedures.h"
#include "app/shell/About.h"
#include "app/shell/MainFrame.h"
#include "platform/ui/Ini.h"
#include "platform/ui/ListControl.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"
#include "tests/browse/CatalogueSupport.h"
#include "tests/forms/support/AppFixture.h"
#include "tests/ui/UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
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
    // Equality takes in all three members, so two browses count as alike when their rows,
    // highlight and thumb all agree.
    bool operator==(const Shown&) const = default;
};

// The text has to match exactly, including the & of a shortcut letter, as in "E&xit". Items inside
// submenus are found too, because findChildren searches all levels. The result is null if nothing
// matches.
QAction* menuItem(const QString& text) {
    auto* main = static_cast<QMainWindow*>(ui::frameWindow()->placementWidget());
    for (QAction* a : main->menuBar()->findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

// The windows with the title on the frame's MDI area, in the order they were opened.
std::vector<QMdiSubWindow*> windowsTitled(const char* title) {
    std::vector<QMdiSubWindow*> out;
    auto* mdi = static_cast<QMdiArea*>(ui::frameWindow()->widget());
    // A closed window can stay in the list for a while before it is deleted, so hidden ones are
    // passed over. Creation order makes back() the newest window, which openByName() and change()
    // rely on.
    for (QMdiSubWindow* sub : mdi->subWindowList(QMdiArea::CreationOrder))
        if (sub->isVisible() && sub->windowTitle() == title) out.push_back(sub);
    return out;
}
std::vector<QMdiSubWindow*> browses() {
    return windowsTitled(app::kCustomerNameBrowseWindow.title);
}
std::vector<QMdiSubWindow*> forms() {
    return windowsTitled(app::kCustomerFormWindow.title);
}

// Gives null if the window has no control 1 or if that control is not a list. onScreen() and
// press() use the result without a check, so they need a browse and not a form.
ui::ListControl* listOf(QMdiSubWindow* sub) {
    for (QWidget* w : sub->widget()->findChildren<QWidget*>())
        if (w->property("qzControl").toInt() == kList) return dynamic_cast<ui::ListControl*>(w);
    return nullptr;
}

Shown onScreen(QMdiSubWindow* sub) {
    ui::ListControl& list = *listOf(sub);
    Shown s{{}, list.highlighted(), list.thumb()};
    for (int r = 1; r <= list.rowCount(); ++r) s.rows.push_back(list.cellText(r, 0).toStdString());
    return s;
}

QWidget* control(QMdiSubWindow* sub, int number) {
    for (QWidget* w : sub->widget()->findChildren<QWidget*>())
        if (w->property("qzControl").toInt() == number) return w;
    return nullptr;
}

// The placeholder keeps a missing control, or one of another kind, from passing as an empty entry.
std::string entryText(QMdiSubWindow* sub, int number) {
    auto* edit = qobject_cast<QLineEdit*>(control(sub, number));
    return edit ? edit->text().toStdString() : std::string("(no entry)");
}

// Highlight numbers start at 1 and the vector at 0, so highlight 1 is rows[0]. A highlight of 0
// means no row and gives an empty name.
std::string highlightedName(QMdiSubWindow* sub) {
    const Shown s = onScreen(sub);
    return s.highlighted > 0 ? s.rows[size_t(s.highlighted - 1)] : std::string();
}

// Does not settle, so several keys can be sent before the browse handles them. A test that reads
// the list next has to settle first.
void press(QMdiSubWindow* sub, int key, const char* typed = "") {
    uitest::pressKey(listOf(sub), key, Qt::NoModifier, QString::fromLatin1(typed));
}

class TwoBrowsesTest : public FilesFixture {
protected:
    void SetUp() override {
        FilesFixture::SetUp();
        ASSERT_EQ(station("seed 30"), 0);
        app::registerBrowses();
        ui::start(app::MAIN());
        ASSERT_TRUE(
            pumpUntil([] { return ui::findOpenWindow(app::kAboutWindow.name) != nullptr; }));
        ui::findOpenWindow(app::kAboutWindow.name)->press(app::kAboutOk);
        // The frame takes menu commands once the about window is gone and the frame is no longer
        // disabled. Waiting for both keeps a test from triggering an item too early.
        ASSERT_TRUE(pumpUntil([] {
            return !ui::findOpenWindow(app::kAboutWindow.name) && !ui::frameWindow()->disabled(0);
        }));
    }
    void TearDown() override {
        // After a test that left the program through Exit there is no frame any more, so the close
        // is posted only while there is one.
        if (ui::frameWindow()) ui::frameWindow()->post(ui::event::CloseWindow);
        FilesFixture::TearDown();
    }
    // Gives the "Name" command and waits for its browse to show its first page.
    QMdiSubWindow* openByName() {
        // The count is taken before the command, so success means one window more than there was.
        // The size is tested first in the condition, so back() is read only once the new browse
        // exists. If it shows no rows in time, the result is null.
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

// Two customers of one last name before the seeded ones, each with a city of their own.
class TwoFormsTest : public TwoBrowsesTest {
protected:
    // Adams sorts before the seeded names, which begin with N, so Andrew is row 1 and Barbara row
    // 2 in the browse by name. The base set-up goes first because it seeds the file they are added
    // to.
    void SetUp() override {
        TwoBrowsesTest::SetUp();
        ASSERT_EQ(station("add A1 Andrew Adams"), 0);
        ASSERT_EQ(station("change A1 Boston"), 0);
        ASSERT_EQ(station("add A2 Barbara Adams"), 0);
        ASSERT_EQ(station("change A2 Chicago"), 0);
    }
    // Presses Change in the browse on its row and waits for the form it opens.
    QMdiSubWindow* change(QMdiSubWindow* browse, int row) {
        listOf(browse)->setHighlighted(row);
        settle();
        const size_t before = forms().size();
        static_cast<QPushButton*>(control(browse, kChangeButton))->click();
        if (!pumpUntil([&] { return forms().size() == before + 1; })) return nullptr;
        settle();
        return forms().back();
    }
    static constexpr int kChangeButton = 3;
    static constexpr int kId = 2, kFirst = 6, kAddress2 = 12, kCity = 14, kOk = 32, kCancel = 33;
};

// The window's content in pixels against its declared size, and its place in the MDI area.
struct Placed {
    QSize content;
    QSize declared;
    QPoint at;
};
// The declared size is in the window's own units, so both sides are multiplied by the pixels per
// unit and rounded before they are compared with Qt's pixel sizes. At 1.5 pixels a unit, a width
// of 333 would give 499.5 and so 500.
Placed placed(const char* resourceName) {
    ui::Window* w = ui::findOpenWindow(resourceName);
    if (!w) return {};
    const QSizeF perUnit = w->pixelsPerUnit();
    const QRect units = w->position(0);
    return {w->widget()->size(),
            QSize(int(std::lround(units.width() * perUnit.width())),
                  int(std::lround(units.height() * perUnit.height()))),
            w->placementWidget()->pos()};
}

QString iniEntry(const char* section, const char* entry) {
    return ui::readIniEntry(QString::fromLatin1(section), QString::fromLatin1(entry), {},
                            QStringLiteral("JOBLYNX.INI"));
}

class FirstStartTest : public TwoFormsTest {
protected:
    // The ini file has to go before the base set-up, which starts the program and opens its first
    // windows.
    void SetUp() override {
        QFile::remove(ui::iniFilePath(QStringLiteral("JOBLYNX.INI")));
        TwoFormsTest::SetUp();
    }
};

} // namespace

TEST_F(TwoBrowsesTest, TwoNameCommandsGiveTwoIndependentWindowsOverOneOpenFile) {
    // The use count follows the browses: 0, 1 and 2 as they open, then 1 and 0 as they close. At 0
    // the driver's file is gone as well.
    EXPECT_EQ(app::useCount(app::CustomerFile), 0);
    QMdiSubWindow* first = openByName();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(app::useCount(app::CustomerFile), 1);
    QMdiSubWindow* second = openByName();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    EXPECT_EQ(app::useCount(app::CustomerFile), 2);
    EXPECT_EQ(onScreen(first), onScreen(second));
    EXPECT_EQ(highlightedName(second), "N000000, Ann");

    // Moving the highlight and scrolling in the first leave the second as it was.
    const Shown untouched = onScreen(second);
    press(first, Qt::Key_Down);
    settle();
    EXPECT_EQ(highlightedName(first), "N000001, Ann");
    EXPECT_EQ(onScreen(second), untouched);
    press(first, Qt::Key_PageDown);
    settle();
    EXPECT_NE(onScreen(first).rows.front(), "N000000, Ann");
    EXPECT_EQ(onScreen(second), untouched);

    // Closing the first leaves the second showing what it showed, and working.
    first->close();
    ASSERT_TRUE(pumpUntil([] { return browses().size() == 1; }));
    settle();
    EXPECT_EQ(app::useCount(app::CustomerFile), 1);
    ASSERT_EQ(browses().front(), second);
    EXPECT_EQ(onScreen(second), untouched);
    // Typed quickly: the locator gets every character in turn.
    const std::pair<int, const char*> typed[] = {
        {Qt::Key_N, "n"}, {Qt::Key_0, "0"}, {Qt::Key_0, "0"}, {Qt::Key_0, "0"},
        {Qt::Key_0, "0"}, {Qt::Key_2, "2"}, {Qt::Key_5, "5"}};
    // There is no settle between the keys, so "n000025" is complete only if none of them is lost
    // on the way. The 30 seeded customers run from N000000 to N000029, so this one exists.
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

// The browse made ready while the frame waits for the user's first command opens no window and
// leaves no widget behind; the menu then opens it as ever.
TEST_F(TwoBrowsesTest, TheBrowsePreparedAtStartUpLeavesNothingBehind) {
    const qsizetype widgets = QApplication::allWidgets().size();
    // The event loop falls idle, as the program's does while the user reads the frame.
    QEventLoop idle;
    QTimer::singleShot(100, &idle, &QEventLoop::quit);
    idle.exec();
    settle();
    EXPECT_EQ(QApplication::allWidgets().size(), widgets);
    EXPECT_EQ(ui::findOpenWindow(app::kCustomerNameBrowseWindow.name), nullptr);
    EXPECT_TRUE(browses().empty());
    EXPECT_EQ(app::useCount(app::CustomerFile), 0);
    EXPECT_EQ(app::CustomerFile.driverFile, nullptr) << "the page read ahead closed the file";

    QMdiSubWindow* browse = openByName();
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(highlightedName(browse), "N000000, Ann");
    EXPECT_EQ(onScreen(browse).rows.size(), size_t(listOf(browse)->visibleRows()));
}

// Each browse and the form it called keep their own record buffers: reads of the other browse,
// its form and its paging never show in this form's fields, and its save writes its customer.
TEST_F(TwoFormsTest, TwoFormsAndTwoBrowsesOverOneFileKeepTheirOwnRecords) {
    QMdiSubWindow* first = openByName();
    QMdiSubWindow* second = openByName();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(highlightedName(first), "Adams, Andrew");

    QMdiSubWindow* andrew = change(first, 1);
    ASSERT_NE(andrew, nullptr);
    EXPECT_EQ(entryText(andrew, kFirst), "Andrew");
    QMdiSubWindow* barbara = change(second, 2);
    ASSERT_NE(barbara, nullptr);
    EXPECT_EQ(entryText(barbara, kFirst), "Barbara");
    EXPECT_EQ(entryText(barbara, kCity), "Chicago");
    // Nothing was changed in Barbara's form, so Escape closes it without a question. Andrew's form
    // stays open, although its record was read before hers.
    uitest::pressKey(control(barbara, kFirst), Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([] { return forms().size() == 1; }));
    settle();

    auto* mdi = static_cast<QMdiArea*>(ui::frameWindow()->widget());
    auto backToAndrew = [&] {
        mdi->setActiveSubWindow(andrew);
        settle();
        EXPECT_EQ(entryText(andrew, kId), "A1");
        EXPECT_EQ(entryText(andrew, kFirst), "Andrew");
        EXPECT_EQ(entryText(andrew, kCity), "Boston");
    };
    backToAndrew();
    // The second browse keeps paging while the first form is open.
    mdi->setActiveSubWindow(second);
    settle();
    // Home returns to Andrew in row 1 and Down goes on to Barbara in row 2, so the second browse
    // ends on a customer other than the one in the open form. The paging before that brings other
    // records through as well.
    for (int key : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home, Qt::Key_Down}) {
        press(second, key);
        settle();
    }
    EXPECT_EQ(highlightedName(second), "Adams, Barbara");
    backToAndrew();

    uitest::typeInto(control(andrew, kAddress2), QStringLiteral("Apt 5"));
    settle();
    static_cast<QPushButton*>(control(andrew, kOk))->click();
    // Waiting for a message box as well as for the form to close lets a refused save be reported
    // with its text and not as a plain timeout.
    ASSERT_TRUE(pumpUntil([] { return forms().empty() || uitest::shownMessageBox(); }));
    ASSERT_EQ(uitest::shownMessageBox(), nullptr)
        << uitest::shownMessageBox()->text().toStdString();
    app::CustomerRecord stored;
    ASSERT_TRUE(storedCustomer("A1", stored));
    EXPECT_EQ(text(stored.FIRSTNAME), "Andrew");
    EXPECT_EQ(text(stored.ADDRESS_2), "Apt 5");
    EXPECT_EQ(text(stored.CITY), "Boston");
    // The save must not have reached the customer the second browse last stood on, so A2 still has
    // her name and an empty second address line.
    ASSERT_TRUE(storedCustomer("A2", stored));
    EXPECT_EQ(text(stored.FIRSTNAME), "Barbara");
    EXPECT_EQ(text(stored.ADDRESS_2), "");
    settle();
    EXPECT_EQ(highlightedName(first), "Adams, Andrew");
    first->close();
    second->close();
    ASSERT_TRUE(pumpUntil([] { return browses().empty(); }));
}

// Without JOBLYNX.INI every window opens at its declared size, and what is saved on closing
// opens it the same way again.
TEST_F(FirstStartTest, WindowsOpenAtTheirDeclaredSizeAndReopenAsTheyWereSaved) {
    const char* browse = app::kCustomerNameBrowseWindow.name;
    const char* form = app::kCustomerFormWindow.name;
    // The program keeps running between the two rounds. The browse and the form are closed and
    // opened again, so the second round uses the places and sizes written at the end of the first.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "after a restart");
        QMdiSubWindow* sub = openByName();
        ASSERT_NE(sub, nullptr);
        const Placed b = placed(browse);
        EXPECT_EQ(b.content, b.declared);
        // A window the platform places stands clear of the corner, so its place is kept.
        EXPECT_GT(b.at.x(), 0);
        EXPECT_GT(b.at.y(), 0);
        ASSERT_NE(change(sub, 1), nullptr);
        const Placed f = placed(form);
        EXPECT_EQ(f.content, f.declared);
        ui::Window* formWindow = ui::findOpenWindow(form);
        const QSizeF perUnit = formWindow->pixelsPerUnit();
        EXPECT_EQ(f.at, QPoint(int(std::lround(18 * perUnit.width())),
                               int(std::lround(5 * perUnit.height()))));
        formWindow->press(33);
        ASSERT_TRUE(pumpUntil([] { return forms().empty(); }));
        sub->close();
        ASSERT_TRUE(pumpUntil([] { return browses().empty(); }));
        EXPECT_NE(iniEntry("BrwseCustName", "XPosit").toInt(), 0);
        EXPECT_GE(iniEntry("BrwseCustName", "Width").toInt(), 251);
        EXPECT_GE(iniEntry("BrwseCustName", "Height").toInt(), 147);
        EXPECT_GE(iniEntry("UpdtCustomer", "Width").toInt(), 333);
        EXPECT_GE(iniEntry("UpdtCustomer", "Height").toInt(), 159);
        // The position is saved in the window's units and not in pixels, so it is 18 whatever the
        // scale, the same 18 that was turned into pixels above.
        EXPECT_EQ(iniEntry("UpdtCustomer", "XPosit").toInt(), 18);
    }
}

// A maximised browse shows as many rows as its taller list holds, read again from the file,
// and the buttons stay under the list.
TEST_F(TwoBrowsesTest, AMaximisedBrowseShowsMoreRows) {
    QMdiSubWindow* browse = openByName();
    ASSERT_NE(browse, nullptr);
    const Shown before = onScreen(browse);
    const int buttonsTop = control(browse, 6)->y();
    browse->showMaximized();
    ASSERT_TRUE(pumpUntil([&] { return onScreen(browse).rows.size() > before.rows.size(); }));
    settle();
    const Shown after = onScreen(browse);
    EXPECT_EQ(after.rows.front(), before.rows.front());
    // This holds as long as the file has at least as many customers as the taller list has rows,
    // so the 30 seeded ones must be enough to fill it.
    EXPECT_EQ(int(after.rows.size()), listOf(browse)->visibleRows());
    EXPECT_GT(control(browse, 6)->y(), buttonsTop);
    EXPECT_GE(control(browse, 6)->y(), listOf(browse)->geometry().bottom());
    press(browse, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([] { return browses().empty(); }));
}

// Every browse the menu names starts from its item.
TEST_F(TwoBrowsesTest, TheMenuStartsEveryBrowseItNames) {
    struct Item {
        const char* text;
        const ui::WindowResource& window;
    };
    const Item items[] = {
        {"ID Code", app::kCustomerIdBrowseWindow},
        {"By Work Order Number", app::kWorkOrderNumberBrowseWindow},
        {"Open Work Orders By #", app::kOpenWorkOrderBrowseWindow},
        {"By Scheduled Date", app::kScheduledWorkOrderBrowseWindow},
    };
    for (const Item& item : items) {
        QAction* action = menuItem(QString::fromLatin1(item.text));
        ASSERT_NE(action, nullptr) << item.text;
        EXPECT_TRUE(action->isEnabled()) << item.text;
        action->trigger();
        const char* name = item.window.name;
        ASSERT_TRUE(pumpUntil([name] { return ui::findOpenWindow(name) != nullptr; })) << item.text;
        settle();
        ui::findOpenWindow(name)->press(6);
        ASSERT_TRUE(pumpUntil([name] { return ui::findOpenWindow(name) == nullptr; }));
    }
}

// The frame's "Name" key opens another browse while a browse has the focus, although that
// browse's Change button has the same letter; the button no longer underlines it, while its
// other letters keep theirs.
TEST_F(TwoBrowsesTest, TheNameKeyWorksWhileABrowseHasTheFocus) {
    QMdiSubWindow* first = openByName();
    ASSERT_NE(first, nullptr);
    const std::pair<int, const char*> buttons[] = {{2, "&Insert"}, {3, "Change"}, {4, "&Delete"}};
    for (auto [number, text] : buttons)
        EXPECT_EQ(static_cast<QPushButton*>(control(first, number))->text().toStdString(), text);
    listOf(first)->setFocus();
    settle();
    ASSERT_TRUE(first->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
    ASSERT_TRUE(pumpUntil(
        [] { return browses().size() == 2 && listOf(browses().back())->rowCount() > 0; }));
    settle();
    EXPECT_TRUE(forms().empty()) << "the key must not press the browse's Change button";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
    ASSERT_TRUE(pumpUntil([] { return browses().size() == 3; }));
    settle();
    for (QMdiSubWindow* sub : browses()) sub->close();
    ASSERT_TRUE(pumpUntil([] { return browses().empty(); }));
}

// Cancel at message 33 during File > Exit keeps every window as it was: the browse that called
// the form stays open after the form closes.
TEST_F(TwoFormsTest, CancelWhileExitingKeepsEveryWindow) {
    QMdiSubWindow* browse = openByName();
    ASSERT_NE(browse, nullptr);
    QMdiSubWindow* form = change(browse, 1);
    ASSERT_NE(form, nullptr);
    uitest::typeInto(control(form, kAddress2), QStringLiteral("Apt 5"));
    settle();
    menuItem(QStringLiteral("E&xit"))->trigger();
    Box box;
    ASSERT_TRUE(answer(QMessageBox::Cancel, &box));
    EXPECT_NE(box.text.find("save the changes"), std::string::npos) << box.text;
    settle();
    ASSERT_NE(ui::frameWindow(), nullptr);
    EXPECT_EQ(browses().size(), 1u);
    EXPECT_EQ(forms().size(), 1u);

    // The typed address is still in the form after the cancelled exit, so leaving the form asks
    // about it again and needs an answer.
    static_cast<QPushButton*>(control(form, kCancel))->click();
    ASSERT_TRUE(answer(QMessageBox::No)); // leave without saving
    ASSERT_TRUE(pumpUntil([] { return forms().empty(); }));
    // A close left over from the cancelled exit might come late, so several rounds of events go by
    // before the browses are counted.
    for (int i = 0; i < 10; ++i) settle();
    EXPECT_EQ(browses().size(), 1u) << "the browse closed after the exit was cancelled";
    ASSERT_NE(ui::frameWindow(), nullptr);
    for (QMdiSubWindow* sub : browses()) sub->close();
    ASSERT_TRUE(pumpUntil([] { return browses().empty(); }));
}

// When a look-up closes, the keyboard goes back to the form that called it, not to another
// window that happens to come next, where a key would work on other records.
TEST_F(TwoFormsTest, AClosedLookUpGivesTheKeyboardBackToTheFormThatCalledIt) {
    addWorkOrders({{"0000000001", "A2"}});
    QMdiSubWindow* names = openByName();
    ASSERT_NE(names, nullptr);
    menuItem(QStringLiteral("By Work Order Number"))->trigger();
    const char* ordersName = app::kWorkOrderNumberBrowseWindow.name;
    ASSERT_TRUE(pumpUntil([&] { return ui::findOpenWindow(ordersName) != nullptr; }));
    settle();
    ui::findOpenWindow(ordersName)->press(kChangeButton);
    const char* formName = app::kWorkOrderFormWindow.name;
    ASSERT_TRUE(pumpUntil([&] { return ui::findOpenWindow(formName) != nullptr; }));
    settle();
    ui::Window* form = ui::findOpenWindow(formName);
    auto latest = [form] { return form->thread()->windows.back(); };
    auto* mdi = static_cast<QMdiArea*>(ui::frameWindow()->widget());
    for (int button : {5, 6}) { // Select, Close
        SCOPED_TRACE(button);
        form->press(kChangeButton); // the form's Customer button
        ASSERT_TRUE(pumpUntil([&] { return latest() != form; }));
        settle();
        ASSERT_EQ(mdi->activeSubWindow(), latest()->placementWidget());
        latest()->press(button);
        ASSERT_TRUE(pumpUntil([&] { return latest() == form; }));
        settle();
        EXPECT_EQ(mdi->activeSubWindow(), form->placementWidget());
        EXPECT_TRUE(form->placementWidget()->isAncestorOf(QApplication::focusWidget()));
    }
    form->press(kOk);
    ASSERT_TRUE(pumpUntil([&] { return !ui::findOpenWindow(formName); }));
    ui::findOpenWindow(ordersName)->press(6);
    names->close();
    ASSERT_TRUE(pumpUntil([&] { return !ui::findOpenWindow(ordersName) && browses().empty(); }));
}

// Exit with a form open asks about its changes, then closes the form, its browse and the frame.
TEST_F(TwoFormsTest, ExitClosesTheFormThenItsBrowseThenTheFrame) {
    QMdiSubWindow* browse = openByName();
    ASSERT_NE(browse, nullptr);
    QMdiSubWindow* form = change(browse, 1);
    ASSERT_NE(form, nullptr);
    uitest::typeInto(control(form, kAddress2), QStringLiteral("Apt 5"));
    settle();
    menuItem(QStringLiteral("E&xit"))->trigger();
    ASSERT_TRUE(answer(QMessageBox::No)); // leave without saving
    // No live threads means that MAIN, the browse and the form have all ended, so the record is
    // read after the last moment at which a save could happen.
    ASSERT_TRUE(pumpUntil([] { return ui::liveThreads() == 0; }));
    app::CustomerRecord stored;
    ASSERT_TRUE(storedCustomer("A1", stored));
    EXPECT_EQ(text(stored.ADDRESS_2), "");
}

// The customer form is wider than the frame's area: the area scrolls to it, maximised too.
TEST_F(TwoFormsTest, TheAreaScrollsToAFormLargerThanItself) {
    QMdiSubWindow* browse = openByName();
    ASSERT_NE(browse, nullptr);
    QMdiSubWindow* form = change(browse, 1);
    ASSERT_NE(form, nullptr);
    auto* mdi = static_cast<QMdiArea*>(ui::frameWindow()->widget());
    // A form that fitted would need no scroll bar, so the test depends on the area being narrower
    // than the form from the start.
    ASSERT_LT(mdi->viewport()->width(), form->width());
    for (bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        if (maximised) form->showMaximized();
        settle();
        const Placed f = placed(app::kCustomerFormWindow.name);
        // Maximising may make the content larger than declared, but it must not squeeze the form
        // into the smaller area. The scroll bar then reaches what does not fit.
        EXPECT_GE(f.content.width(), f.declared.width());
        EXPECT_GE(f.content.height(), f.declared.height());
        EXPECT_TRUE(mdi->horizontalScrollBar()->isVisible());
        EXPECT_GT(mdi->horizontalScrollBar()->maximum(), 0);
    }
    // Nothing was typed into the form, so Cancel closes it without a question to answer.
    static_cast<QPushButton*>(control(form, kCancel))->click();
    ASSERT_TRUE(pumpUntil([] { return forms().empty(); }));
    browse->close();
    ASSERT_TRUE(pumpUntil([] { return browses().empty(); }));
}
