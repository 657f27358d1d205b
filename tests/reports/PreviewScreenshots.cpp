// The customer listing of a seeded data folder, run from its option window, shown in the
// preview's three views and with its jump window on a real X server; saved as PNG files in
// this build folder for people to look at.
#include "app/forms/ShowWarning.h"
#include "app/procedures/ThreadRecords.h"
#include "app/reports/CustomerList.h"
#include "app/shell/ReportPreview.h"

#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"

#include <QMouseEvent>
#include <QPixmap>
#include <cstdlib>
#include <gtest/gtest.h>

namespace qz::app {
namespace {

using uitest::pumpUntil;
using uitest::settle;

// Callers post a command and save straight away, so the window settles before it is grabbed.
// QPixmap takes the PNG format from the file's extension. A failed assertion here leaves only this
// helper, and the test goes on to its next picture.
void save(QWidget* window, const char* name) {
    settle();
    const QPixmap picture = window->grab();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QString::fromLatin1(name))) << name;
}

// Gives null while the window is not open, which the waits below rely on for both opening and
// closing.
ui::Window* find(const ui::WindowResource& resource) {
    return ui::findOpenWindow(resource.name);
}

TEST(PreviewScreenshots, SingleFacingZoomedAndJump) {
    // Read before the working directory moves to the seeded data, so the pictures get absolute
    // paths back to the starting folder.
    const std::string here = std::filesystem::current_path().string();
    test::TempDir data;
    const std::string seed =
        std::string(QZ_QZDATA) + " seed " + data.path() + "/d --customers 60 > /dev/null";
    ASSERT_EQ(std::system(seed.c_str()), 0);
    std::filesystem::current_path(data.path() + "/d");
    installWarningService();
    giveEachThreadItsOwnRecords();

    ui::start(SCRNCUSTLIST());
    ASSERT_TRUE(pumpUntil([] { return find(kCustomerCriteriaWindow) != nullptr; }));
    save(find(kCustomerCriteriaWindow)->placementWidget(), (here + "/report-options.png").c_str());
    find(kCustomerCriteriaWindow)->press(kCustomerCriteriaOk);
    ASSERT_TRUE(pumpUntil([] { return find(kPreviewWindow) != nullptr; }));
    ui::Window& preview = *find(kPreviewWindow);
    save(preview.placementWidget(), (here + "/preview-single.png").c_str());

    preview.post(ui::event::Accepted, preview::Facing);
    // Facing view opens with page 1 alone on the right; one step on gives a picture with two
    // pages.
    preview.post(ui::event::Accepted, preview::Next);
    save(preview.placementWidget(), (here + "/preview-facing.png").c_str());

    // The left page of the pair fills the zoomed view, and choosing Zoom further down returns to
    // the pair.
    preview.post(ui::event::Accepted, preview::LeftRegion);
    save(preview.placementWidget(), (here + "/preview-zoomed.png").c_str());

    // A larger window shows larger pages.
    preview.placementWidget()->resize(1000, 900);
    save(preview.placementWidget(), (here + "/preview-zoomed-large.png").c_str());
    preview.post(ui::event::Accepted, preview::Zoom);
    save(preview.placementWidget(), (here + "/preview-facing-large.png").c_str());

    preview.post(ui::event::Accepted, preview::Jump);
    ASSERT_TRUE(pumpUntil([] { return find(kJumpWindow) != nullptr; }));
    save(find(kJumpWindow)->placementWidget(), (here + "/preview-jump.png").c_str());
    // Windows close from the innermost outwards: jump, preview, then options. The working
    // directory is restored after the last thread has ended, so no running procedure loses its
    // relative paths.
    find(kJumpWindow)->press(preview::JumpCancel);
    ASSERT_TRUE(pumpUntil([] { return find(kJumpWindow) == nullptr; }));

    preview.post(ui::event::Accepted, preview::Cancel);
    ASSERT_TRUE(pumpUntil([] { return find(kPreviewWindow) == nullptr; }));
    find(kCustomerCriteriaWindow)->press(kCustomerCriteriaCancel);
    ASSERT_TRUE(pumpUntil([] { return ui::liveThreads() == 0; }));
    std::filesystem::current_path(here);
}

} // namespace
} // namespace qz::app
