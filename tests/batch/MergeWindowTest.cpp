/*
 * Drives the merge criteria window through the event loop: its opening state, what switching
 * ranges does to the criteria, and two merges from one window. A test gets the window from
 * openWindow, which starts app::SCRNMERGE, works its controls by number, and ends with close,
 * which cancels and waits for the procedure to finish. What is typed lands in the globals Criteria
 * and MergeCriteria, so the fixture resets both around each test.
 */
#include "app/batch/MergeWindow.h"
#include "app/batch/MergeCriteria.h"
#include "app/data/Files.h"
#include "app/data/UseCounts.h"
#include "app/procedures/CallWords.h"
#include "app/reports/Criteria.h"
#include "platform/core/Text.h"
#include "platform/ui/ProgressWindow.h"
#include "platform/ui/Window.h"
#include "tests/batch/BatchFixture.h"
#include "tests/ui/UiTestSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

using namespace qz;
using namespace qz::test;
using app::Criteria;
using app::MergeCriteria;

namespace {

class MergeWindowTest : public BatchFixture {
protected:
    void SetUp() override {
        BatchFixture::SetUp();
        app::setInitialCriteria();
        app::setInitialMergeCriteria();
    }
    // The criteria are globals that outlive the fixture. Without this second reset, a name or
    // range set here would still be there for the next test in the process.
    void TearDown() override {
        BatchFixture::TearDown();
        app::setInitialCriteria();
        app::setInitialMergeCriteria();
    }
    // The window is found by name once events have been pumped. The reference is only good while
    // the window is open, so close comes last.
    ui::Window& openWindow() {
        startProcedure(&app::SCRNMERGE, 0);
        EXPECT_TRUE(uitest::pumpUntil(
            [] { return ui::findOpenWindow(app::kMergeCriteriaWindow.name) != nullptr; }));
        uitest::settle();
        return *ui::findOpenWindow(app::kMergeCriteriaWindow.name);
    }
    void click(ui::Window& w, int control) {
        qobject_cast<QAbstractButton*>(w.widget(control))->click();
        uitest::settle();
    }
    void close(ui::Window& w) {
        w.press(app::kMergeCancel);
        ASSERT_TRUE(waitUntilDone());
    }
};

TEST_F(MergeWindowTest, EveryControlInWindowOrderWithTheRangesHiddenUntilSwitchedOn) {
    ui::Window& w = openWindow();
    EXPECT_EQ(w.text(0), "Merge Data File Criteria");
    EXPECT_EQ(app::useCount(app::WorkOrderFile), 1);
    const char* checks[] = {"Name Range", "Contact Again Range", "Recmnd Date Range", "WO# Range",
                            "Sched Date", "Compl Date",          "Tech Range",        "Job Range"};
    for (int i = 0; i < 8; ++i) {
        // Each range takes four controls, the check box and then three that it shows or hides: i =
        // 1 gives check box 5 with 6 to 8, i = 7 gives 29 with 30 to 32.
        const int check = 1 + 4 * i;
        EXPECT_EQ(w.text(check), checks[i]);
        EXPECT_FALSE(qobject_cast<QCheckBox*>(w.widget(check))->isChecked());
        for (int c : {check + 1, check + 2, check + 3}) EXPECT_TRUE(w.hidden(c)) << c;
    }
    EXPECT_EQ(qobject_cast<QLineEdit*>(w.widget(34))->text(), "0.01");
    EXPECT_EQ(w.text(35), "ADC Status");
    EXPECT_TRUE(qobject_cast<QRadioButton*>(w.widget(36))->isChecked());
    EXPECT_EQ(w.text(39), "Work Order Status");
    EXPECT_TRUE(qobject_cast<QRadioButton*>(w.widget(40))->isChecked());
    EXPECT_EQ(w.text(app::kMergeOk), "OK");
    EXPECT_EQ(w.text(app::kMergeCancel), "Cancel");
    close(w);
    EXPECT_EQ(app::useCount(app::WorkOrderFile), 0);
    EXPECT_EQ(app::CallResponse, 2);
}

TEST_F(MergeWindowTest, SwitchingARangeOffPutsBackTheValuesThatSelectEverything) {
    ui::Window& w = openWindow();
    click(w, 5); // Contact Again Range on
    for (int c : {6, 7, 8}) EXPECT_FALSE(w.hidden(c));
    uitest::typeInto(w.widget(6), "01/02/99");
    uitest::typeInto(w.widget(8), "03/04/99");
    uitest::settle();
    EXPECT_EQ(MergeCriteria.ContactOn, 1);
    EXPECT_NE(MergeCriteria.Contact.Start, 0);
    click(w, 5); // off
    for (int c : {6, 7, 8}) EXPECT_TRUE(w.hidden(c));
    EXPECT_EQ(MergeCriteria.Contact.Start, 0);
    EXPECT_EQ(MergeCriteria.Contact.End, app::SwitchedOffDateEnd);
    click(w, 1); // name on, then off: blank again
    uitest::typeInto(w.widget(2), "M");
    uitest::settle();
    EXPECT_EQ(fieldText(Criteria.Name.Start, sizeof Criteria.Name.Start), "M");
    click(w, 1);
    EXPECT_EQ(fieldText(Criteria.Name.Start, sizeof Criteria.Name.Start), "");
    // Unlike the name range above, switching this one off does not blank its start value.
    click(w, 29); // the job range keeps what it had
    uitest::typeInto(w.widget(30), "Duct");
    uitest::settle();
    click(w, 29);
    EXPECT_EQ(fieldText(Criteria.JobCode.Start, sizeof Criteria.JobCode.Start), "Duct");
    click(w, 38); // ADC Yes
    click(w, 41); // status Open
    EXPECT_EQ(fieldText(MergeCriteria.Adc, sizeof MergeCriteria.Adc), "Yes");
    EXPECT_EQ(fieldText(Criteria.Status, sizeof Criteria.Status), "Open");
    close(w);
}

TEST_F(MergeWindowTest, OkRunsTheMergeAndTheWindowStaysForAnotherRun) {
    addCustomers({{"C1", "Adams"}, {"C2", "Baker"}, {"C3", "Clark"}});
    ui::Window& w = openWindow();
    click(w, 1);
    // "B" to "Bz" leaves out Adams, which sorts before it, and Clark, which sorts after it, so one
    // row is expected.
    uitest::typeInto(w.widget(2), "B");
    uitest::typeInto(w.widget(4), "Bz");
    uitest::settle();
    click(w, app::kMergeOk);
    ASSERT_TRUE(uitest::pumpUntil([this] {
        return !shown.empty() && shown.back().text == "Process Completed" &&
               !ui::findOpenWindow(ui::kProgressWindow.name);
    }));
    ASSERT_EQ(mergeRows().size(), 1u);
    EXPECT_EQ(fieldText(mergeRows()[0].LNAME, 20), "Baker");
    EXPECT_TRUE(w.isOpen());
    EXPECT_EQ(app::CallResponse, 1);
    // Switching the range off blanks the name limits again. Three rows then mean that Baker from
    // the first run is not there twice.
    click(w, 1); // every name for the second run
    click(w, app::kMergeOk);
    // This waits for the rows and not for the message, because the first run's "Process Completed"
    // may still be the last entry in shown.
    ASSERT_TRUE(uitest::pumpUntil([this] {
        return mergeRows().size() == 3 && !ui::findOpenWindow(ui::kProgressWindow.name);
    }));
    close(w);
}

} // namespace
