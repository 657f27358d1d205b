// The merge window and the progress window on a real X server (Xvfb), saved as PNG files in
// this build folder for people to look at.
#include "app/batch/BatchClose.h"
#include "app/batch/MergeCriteria.h"
#include "app/batch/MergeProcess.h"
#include "app/batch/MergeWindow.h"
#include "app/reports/Criteria.h"
#include "platform/ui/ProgressWindow.h"
#include "platform/ui/Window.h"
#include "tests/batch/BatchFixture.h"
#include "tests/ui/UiTestSupport.h"

#include <QAbstractButton>
#include <QPixmap>
#include <filesystem>

using namespace qz;
using namespace qz::test;

namespace {

// The folder the program started in: the tests on real files work in a folder of their own.
const std::string kShotsFolder = std::filesystem::current_path().string();

bool save(QWidget* widget, const char* file) {
    const QPixmap picture = widget->grab();
    return !picture.isNull() && picture.save(QString::fromStdString(kShotsFolder + "/" + file));
}

class BatchScreenshots : public BatchFixture {};

TEST_F(BatchScreenshots, MergeWindowWithTwoRangesOn) {
    app::setInitialCriteria();
    app::setInitialMergeCriteria();
    startProcedure(&app::SCRNMERGE, 0);
    ASSERT_TRUE(uitest::pumpUntil(
        [] { return ui::findOpenWindow(app::kMergeCriteriaWindow.name) != nullptr; }));
    ui::Window& w = *ui::findOpenWindow(app::kMergeCriteriaWindow.name);
    for (int check : {1, 17}) qobject_cast<QAbstractButton*>(w.widget(check))->click();
    uitest::settle();
    uitest::typeInto(w.widget(2), "Baker");
    uitest::typeInto(w.widget(4), "Miller");
    uitest::settle();
    EXPECT_TRUE(save(w.placementWidget(), "merge_window.png"));
    w.press(app::kMergeCancel);
    ASSERT_TRUE(waitUntilDone());
    app::setInitialCriteria();
    app::setInitialMergeCriteria();
}

// Saves the progress window once its bar is a third full, then cancels the run.
void shootProgressAtAThird(const char* file, bool& saved) {
    ui::setProgressObserver([file, &saved](std::string_view, int bar) {
        ui::Window* w = ui::findOpenWindow(ui::kProgressWindow.name);
        if (saved || bar < 33 || !w) return;
        saved = save(w->placementWidget(), file);
        w->press(ui::progress::CancelButton);
    });
}

TEST_F(BatchScreenshots, ProgressWindowOfTheBatchCloseAtAThird) {
    std::vector<Order> orders;
    for (int i = 0; i < 1500; ++i) orders.push_back({number(i), "Open", 0});
    addWorkOrders(orders);
    bool saved = false;
    shootProgressAtAThird("progress_batch_close.png", saved);
    startProcedure(&app::BTCHCLOSEWO, 0);
    ASSERT_TRUE(waitUntilDone());
    EXPECT_TRUE(saved);
}

TEST_F(BatchScreenshots, ProgressWindowOfTheMergeAtAThird) {
    ASSERT_EQ(station("seed 3000"), 0);
    bool saved = false;
    shootProgressAtAThird("progress_merge.png", saved);
    startProcedure(&app::BTCHMERGE, 0);
    ASSERT_TRUE(waitUntilDone());
    EXPECT_TRUE(saved);
}

} // namespace
