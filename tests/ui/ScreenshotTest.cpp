/*
 * Drives the program through its about window, main frame, open menus, pick list and import
 * chooser, saves a picture at each stop and checks the controls of the three dialogs for cut-off
 * text and overlaps. The windows belong to tasks on the scheduler, so a step starts a task or
 * presses a button, pumps the event loop until the expected window exists, settles, and then grabs
 * it. The order counts: the frame stays disabled until the about window has been answered, and the
 * run ends by closing the frame and waiting for all tasks to finish.
 */
#include "app/shell/About.h"
#include "app/shell/AppPicture.h"
#include "app/shell/MainFrame.h"

#include "platform/ui/DriverDialogs.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"
#include "tests/ui/UiTestSupport.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

using namespace qz;
using namespace qz::ui;
using qz::uitest::pumpUntil;
using qz::uitest::settle;

namespace {

// Saved beside the test program in the build folder, for people to look at.
void save(const QPixmap& picture, const char* name) {
    // A failed ASSERT leaves this helper and not the calling test, so a null picture is reported
    // and the remaining screenshots are still taken.
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QString::fromLatin1(name))) << name;
}

// Group boxes enclose other controls and would count as overlapping them. A property that is
// missing also converts to 0, so the caller tests for its presence first.
bool isContainer(QWidget* w) {
    return qobject_cast<QGroupBox*>(w) || w->property("qzControl").toInt() == 0;
}

// Every visible control of the window has room for its text and no two controls overlap.
void expectReadableLayout(const Window& win, const char* name) {
    std::vector<QWidget*> controls;
    for (QWidget* child : win.widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible() && child->property("qzControl").isValid() && !isContainer(child))
            controls.push_back(child);
    ASSERT_FALSE(controls.empty()) << name;
    for (size_t i = 0; i < controls.size(); ++i) {
        QWidget* a = controls[i];
        EXPECT_GE(a->fontInfo().pixelSize(), 10) << name;
        // Stays 0 for anything that is neither a label nor a button, so the width check then
        // passes. The ampersand is dropped because it marks the shortcut letter and takes no room.
        // A caption 40 pixels wide needs 44 and, with the tolerance of 2, passes from a width of
        // 42 up.
        int needed = 0;
        if (qobject_cast<QLabel*>(a)) needed = a->sizeHint().width();
        if (auto* b = qobject_cast<QAbstractButton*>(a))
            needed = b->fontMetrics().horizontalAdvance(QString(b->text()).remove(u'&')) + 4;
        EXPECT_LE(needed, a->width() + 2)
            << name << " control " << a->property("qzControl").toInt() << " is cut off";
        // Starting at i + 1 compares a pair once and spares a control from being compared with
        // itself.
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(a->geometry().intersects(controls[j]->geometry()))
                << name << ": controls " << a->property("qzControl").toInt() << " and "
                << controls[j]->property("qzControl").toInt() << " overlap";
    }
}

struct PickRun {
    // The request is given the address of this buffer, so the object has to stay in place while
    // its task runs.
    char result[32] = "";
    rt::PickRequest request{"Select Stormbay Table", "Table &Name", result, sizeof result,
                            "CUSTOMER|EMPLOYEE|WORKDTL|WORKRCMD|UNNAMED"};
    Task<void> run() { co_await runPickList(request); }
};

struct ImportRun {
    char name[145] = "", owner[81] = "", options[256] = "";
    rt::FileRequest request{
        rt::filerequest::AskOptions,    "Import File", name,         sizeof name, "SBY",
        "Stormbay Files (*.sby)|*.SBY", owner,         sizeof owner, options,     sizeof options};
    Task<void> run() { (void)co_await runFileChooser(request); }
};

} // namespace

TEST(Screenshots, FrameMenuAndAboutRenderReadablyWithoutOverlaps) {
    app::registerAppPicture();
    start(app::MAIN());
    ASSERT_TRUE(pumpUntil([] { return findOpenWindow(app::kAboutWindow.name) != nullptr; }));
    Window* about = findOpenWindow(app::kAboutWindow.name);
    settle();
    save(about->placementWidget()->grab(), "about.png");
    expectReadableLayout(*about, "About");
    about->press(app::kAboutOk);
    ASSERT_TRUE(pumpUntil([] { return frameWindow() && !frameWindow()->disabled(0); }));
    settle();

    auto* main = static_cast<QMainWindow*>(frameWindow()->placementWidget());
    save(main->grab(), "frame.png");
    QMenu* file = main->menuBar()->actions().front()->menu();
    file->popup(
        main->mapToGlobal(main->menuBar()->actionGeometry(file->menuAction()).bottomLeft()));
    ASSERT_TRUE(pumpUntil([&] { return file->isVisible(); }));
    QMenu* customers = file->actions().front()->menu();
    file->setActiveAction(customers->menuAction());
    customers->popup(file->mapToGlobal(file->actionGeometry(customers->menuAction()).topRight()));
    ASSERT_TRUE(pumpUntil([&] { return customers->isVisible(); }));
    settle();
    // Popup menus are top-level windows of their own and would be absent from a grab of the main
    // window, so the whole screen is taken.
    save(main->screen()->grabWindow(0), "frame-menu.png");
    EXPECT_FALSE(file->actionGeometry(file->actions()[1])
                     .intersects(file->actionGeometry(file->actions()[2])));
    customers->hide();
    file->hide();

    PickRun pick;
    start(pick.run());
    ASSERT_TRUE(pumpUntil([] { return findOpenWindow(kPickWindow.name) != nullptr; }));
    settle();
    save(findOpenWindow(kPickWindow.name)->placementWidget()->grab(), "pick-list.png");
    expectReadableLayout(*findOpenWindow(kPickWindow.name), "pick list");
    findOpenWindow(kPickWindow.name)->press(5);

    ImportRun import;
    start(import.run());
    ASSERT_TRUE(pumpUntil([] { return findOpenWindow(kSelectFileWindow.name) != nullptr; }));
    settle();
    save(findOpenWindow(kSelectFileWindow.name)->placementWidget()->grab(), "import-file.png");
    expectReadableLayout(*findOpenWindow(kSelectFileWindow.name), "import window");
    findOpenWindow(kSelectFileWindow.name)->press(8);

    frameWindow()->post(event::CloseWindow);
    ASSERT_TRUE(pumpUntil([] { return liveThreads() == 0; }));
}
