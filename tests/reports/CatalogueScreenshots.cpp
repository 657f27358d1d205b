// Every report of the catalogue over seeded demo data on a real X server (Xvfb): its option
// window, its first page in the preview and its first PDF page, saved as PNG files in this
// build folder for people to look at.
#include "app/forms/ShowWarning.h"
#include "app/procedures/ThreadRecords.h"
#include "app/reports/Criteria.h"
#include "app/reports/CustomerList.h"
#include "app/reports/WorkOrderOptions.h"
#include "app/reports/WorkOrderReports.h"
#include "app/shell/ReportPreview.h"

#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"
#include "tests/reports/ReportPages.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"

#include <QPixmap>
#include <QProcess>
#include <cstdlib>
#include <gtest/gtest.h>

namespace qz::app {
namespace {

using uitest::pumpUntil;
using uitest::settle;

// Lets pending window work finish before the widget is drawn into the picture. The image format
// follows from the .png ending of the name. A failed ASSERT leaves this helper, and the calling
// test goes on.
void save(QWidget* window, const std::string& name) {
    settle();
    const QPixmap picture = window->grab();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QString::fromStdString(name))) << name;
}

// What the test needs for one report: the procedure that opens its option window, the resource
// whose name finds that window, the control numbers to press, and the report for the PDF run.
struct Shot {
    ui::Task<void> (*options)();
    const ui::WindowResource* window;
    int ok, cancel;
    const ReportDefinition* report;
};

TEST(CatalogueScreenshots, EachReportsOptionsPreviewAndPdfPage) {
    // Taken before the working directory changes, so that the pictures land in the folder where
    // the test was started and not among the temporary data.
    const std::string here = std::filesystem::current_path().string();
    test::TempDir data;
    const std::string seed =
        std::string(QZ_QZDATA) + " seed " + data.path() + "/d --customers 300 > /dev/null";
    ASSERT_EQ(std::system(seed.c_str()), 0);
    // The reports run from inside the seeded folder; the test returns to the first folder at its
    // end.
    std::filesystem::current_path(data.path() + "/d");
    installWarningService();
    giveEachThreadItsOwnRecords();

    const Shot shots[] = {
        {&SCRNCUSTLIST, &kCustomerCriteriaWindow, kCustomerCriteriaOk, kCustomerCriteriaCancel,
         &kCustomerListReport},
        {&SCRNCUSTLBLS, &kCustomerLabelsWindow, kCustomerCriteriaOk, kCustomerCriteriaCancel,
         &kCustomerLabelsReport},
        {&SCRNWOSMMRY, &kWorkOrderSummaryWindow, wocontrol::Ok, wocontrol::Cancel,
         &kWorkOrderSummaryReport},
        {&SCRNWODETAIL, &kWorkOrderDetailWindow, wocontrol::Ok, wocontrol::Cancel,
         &kWorkOrderDetailReport},
        {&SCRNWOTECHRPRT, &kTechnicianWindow, wocontrol::Ok, wocontrol::Cancel, &kTechnicianReport},
        {&SCRNWORKCMPLTD, &kWorkCompletedWindow, wocontrol::Ok, wocontrol::Cancel,
         &kWorkCompletedReport},
        {&SCRNACCTRCVBL, &kReceivablesWindow, arcontrol::Ok, arcontrol::Cancel,
         &kReceivablesReport},
    };
    for (const Shot& shot : shots) {
        const std::string name = shot.report->name;
        SCOPED_TRACE(name);
        // Every range shown, to see the entries beside their prompts.
        setInitialCriteria();
        for (uint8_t* flag : {&Criteria.NumberOn, &Criteria.ScheduledOn, &Criteria.CompletedOn,
                              &Criteria.TechnicianOn, &Criteria.JobCodeOn})
            *flag = 1;
        // The window need not be open when start returns, so the test pumps until it can be found
        // by name. The condition also stores the pointer that is used below.
        ui::start(shot.options());
        ui::Window* options = nullptr;
        ASSERT_TRUE(pumpUntil(
            [&] { return (options = ui::findOpenWindow(shot.window->name)) != nullptr; }));
        save(options->placementWidget(), here + "/catalogue-" + name + "-options.png");
        // Undoes the flags set for the picture, so the report starts from the initial criteria.
        setInitialCriteria();
        options->press(shot.ok);
        ui::Window* preview = nullptr;
        ASSERT_TRUE(pumpUntil(
            [&] { return (preview = ui::findOpenWindow(kPreviewWindow.name)) != nullptr; }));
        // A fixed size makes the preview pictures alike; save lets the new layout settle before it
        // draws.
        preview->placementWidget()->resize(1000, 980);
        save(preview->placementWidget(), here + "/catalogue-" + name + "-preview.png");
        // The preview has to be gone before the option window, which is still open beneath it, is
        // cancelled in turn.
        preview->post(ui::event::Accepted, preview::Cancel);
        ASSERT_TRUE(pumpUntil([] { return ui::findOpenWindow(kPreviewWindow.name) == nullptr; }));
        options->press(shot.cancel);
        ASSERT_TRUE(pumpUntil([&] { return ui::findOpenWindow(shot.window->name) == nullptr; }));

        const QString pdf = QString::fromStdString(data.path() + "/" + name + ".pdf");
        // Runs the report a second time, straight to a file and without the windows above. The PDF
        // stays in the temporary folder; the picture of its first page is what is kept.
        ASSERT_TRUE(test::runToPdf(*shot.report, pdf));
        QProcess render;
        // The options -f 1 and -l 1 limit the output to the first page, and -r sets 100 dots per
        // inch. With -singlefile no page number is added, so the name given gets just the .png
        // ending.
        render.start(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                      QStringLiteral("1"), QStringLiteral("-r"), QStringLiteral("100"),
                      QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
                      QString::fromStdString(here + "/catalogue-" + name + "-page1")});
        // Also fails if the program could not be started or takes longer than 60 seconds.
        ASSERT_TRUE(render.waitForFinished(60000));
        EXPECT_EQ(render.exitCode(), 0);
    }
    // The threads started for the windows must have ended before the test leaves the data folder
    // and the folder object is destroyed.
    ASSERT_TRUE(pumpUntil([] { return ui::liveThreads() == 0; }));
    std::filesystem::current_path(here);
}

} // namespace
} // namespace qz::app
