/*
 * Runs the customer listing from its criteria to preview, PDF or print dialog, and checks what is
 * selected, how progress is shown and what is left behind. Tests fill an empty customer file, set
 * the shared Criteria either through the option window or directly, start the report, and pump
 * events until a window appears or the procedure is done. CallResponse then tells a completed run,
 * 1, from one that was stopped or found nothing, 2. A small option window built here tests check
 * boxes, radio buttons and ranges apart from any real report. Criteria and the progress observer
 * are global, so the fixture resets them around every test.
 */
#include "app/data/Files.h"
#include "app/data/UseCounts.h"
#include "app/procedures/CallWords.h"
#include "app/reports/Criteria.h"
#include "app/reports/CustomerList.h"
#include "app/reports/ReportValues.h"
#include "app/shell/ReportPreview.h"

#include "platform/core/Text.h"
#include "platform/ui/ProgressWindow.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"
#include "tests/forms/support/AppFixture.h"
#include "tests/ui/UiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace qz::app {
namespace {

using uitest::pumpUntil;
using uitest::settle;

// Null while the option window is closed; the tests use this to check that it outlives the report.
ui::Window* optionWindow() {
    return ui::findOpenWindow(kCustomerCriteriaWindow.name);
}
ui::Window* previewWindow() {
    return ui::findOpenWindow(kPreviewWindow.name);
}
ui::Window* progressWindow() {
    return ui::findOpenWindow(ui::kProgressWindow.name);
}

// Record fields have a fixed width and no terminator to rely on, so the width must be passed in.
// Padding is clipped, and a blank field compares equal to "".
std::string text(const uint8_t* field, size_t width) {
    return std::string(clip(std::string_view(reinterpret_cast<const char*>(field), width)));
}

// The last names of the customer listing in a PDF, in their printed order.
std::vector<std::string> listedNames(const QString& pdf) {
    // Needs the pdftotext tool on the path. The layout option keeps a customer's columns on one
    // text line, and the final dash sends the text to standard output. The check is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(tool.waitForFinished(30000));
    std::vector<std::string> names;
    for (const QString& line : QString::fromUtf8(tool.readAllStandardOutput()).split('\n')) {
        // Runs of blanks are reduced to one before splitting, so the columns become plain words:
        // "C1000 Pat Adams ... Referral" yields "Adams" from index 2. Headings and other lines
        // fail the test on the first or last word.
        const QStringList words = line.simplified().split(' ');
        // "C00012 First Last ... Referral"
        if (words.size() >= 3 && words[0].startsWith('C') && words.last() == "Referral")
            names.push_back(words[2].toStdString());
    }
    return names;
}

class ReportEngineTest : public test::FilesFixture {
protected:
    void SetUp() override {
        FilesFixture::SetUp();
        // Criteria is shared by all tests in the process, so a range set by an earlier one must
        // not narrow this listing.
        setInitialCriteria();
        useFile(CustomerFile); // the file is made empty at its first open
        leaveFile(CustomerFile);
    }
    void TearDown() override {
        // An observer may hold references to locals of the test that has just returned, so it is
        // removed before anything else.
        ui::setProgressObserver({});
        FilesFixture::TearDown();
    }

    // Customers C000 ... with the last names given; every one of them is listed by default.
    void addNamed(const std::vector<std::string>& lastNames) {
        // The customer values take raw character pointers into ids and lastNames. All ids are
        // therefore built before the first pointer is taken, since a growing vector moves its
        // strings, and both vectors stay alive until addCustomers returns.
        std::vector<std::string> ids;
        for (size_t i = 0; i < lastNames.size(); ++i) ids.push_back("C" + std::to_string(1000 + i));
        std::vector<test::CustomerValues> values;
        for (size_t i = 0; i < lastNames.size(); ++i)
            values.push_back({ids[i].c_str(), "Pat", lastNames[i].c_str()});
        addCustomers(values);
    }
    void addMany(int count) {
        std::vector<std::string> names;
        // Starting at 10000 gives every number five digits, so alphabetical order is also the
        // order of creation.
        for (int i = 0; i < count; ++i) names.push_back("Name" + std::to_string(10000 + i));
        addNamed(names);
    }

    void openOptions() {
        startProcedure(&SCRNCUSTLIST, 0);
        ASSERT_TRUE(pumpUntil([] { return optionWindow() != nullptr; }));
        settle();
    }
    // Cancel ends the option procedure; waiting for it lets the caller check use counts
    // afterwards.
    void closeOptions() {
        optionWindow()->press(kCustomerCriteriaCancel);
        ASSERT_TRUE(waitUntilDone());
    }
    // Runs the report as the program does, without its option window.
    void startReport() { startProcedure(&RPTCUSTLIST, 0); }
};

TEST_F(ReportEngineTest, NameRangeFromMToBlankListsTheRestOfTheKeyAndTheEndIsBlankAgain) {
    addNamed({"Adams", "Lopez", "Miller", "Mason", "Nolan", "Zeller", "mcKay"});
    openOptions();
    ui::Window& options = *optionWindow();
    uitest::typeInto(options.widget(kCustomerNameStart), "m");
    EXPECT_EQ(options.text(kCustomerNameStart), "M"); // names are typed in upper case
    options.press(kCustomerCriteriaOk);
    ASSERT_TRUE(pumpUntil([] { return previewWindow() != nullptr; }));
    // The tildes expected below sort after every ASCII letter, so the filled end cuts off no name
    // in this test.
    settle();
    // While the report runs the blank end reads as open-ended.
    EXPECT_EQ(text(Criteria.Name.End, sizeof Criteria.Name.End), "~~~~~");
    // Five names qualify: Mason, mcKay, Miller, Nolan and Zeller. At four customers a page that
    // makes two pages; if the key told upper from lower case, mcKay would be missed and one page
    // would do.
    EXPECT_EQ(previewWindow()->statusText(preview::PageZone), "Page 1 of 2");

    // Closing the preview prints nothing and leaves the option window open.
    previewWindow()->placementWidget()->close();
    ASSERT_TRUE(pumpUntil([] { return previewWindow() == nullptr; }));
    settle();
    // Looks for a print dialog in two ways, as the active modal window and among all top-level
    // widgets.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QPrintDialog*>(w), nullptr);
    ASSERT_NE(optionWindow(), nullptr);
    // The preview itself answers 2 when closed, yet the report as a whole answers 1, since its
    // scan was complete.
    EXPECT_EQ(CallResponse, 1); // the report ran to the end of its selection
    EXPECT_EQ(text(Criteria.Name.End, sizeof Criteria.Name.End), "");
    EXPECT_EQ(optionWindow()->text(kCustomerNameEnd), "");
    EXPECT_EQ(optionWindow()->text(kCustomerNameStart), "M");
    // The recall end filled for the run is blank again too.
    EXPECT_EQ(Criteria.Recall.End, 0);
    closeOptions();
    // Holds only after the option window has closed too, as every user of the file must have
    // released it.
    EXPECT_EQ(useCount(CustomerFile), 0);
}

TEST_F(ReportEngineTest, TheListingHoldsExactlyTheNamesFromTheRangeStartInKeyOrder) {
    addNamed({"Adams", "Lopez", "Miller", "Mason", "Nolan", "Zeller", "Lyle"});
    storeField(Criteria.Name.Start, sizeof Criteria.Name.Start, "M");
    const QString pdf = QDir::current().filePath("list.pdf");
    bool done = false;
    // The lambda captures nothing and takes its values as parameters. A coroutine's frame copies
    // its parameters, whereas captures would live in the temporary lambda, which is gone when this
    // statement ends. The flag is a reference to a local, so the test waits for it before
    // returning.
    ui::start([](QString file, bool& finished) -> ui::Task<void> {
        auto run = runReport(kCustomerListReport, {file});
        co_await run;
        finished = true;
    }(pdf, done));
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_EQ(CallResponse, 1);
    // Miller was added before Mason but is listed after it, which shows that the key sets the
    // order. Lopez and Lyle fall just below the start.
    EXPECT_EQ(listedNames(pdf), (std::vector<std::string>{"Mason", "Miller", "Nolan", "Zeller"}));
}

TEST_F(ReportEngineTest, AStartAboveTheEndPrintsNothingAndShowsNoPreview) {
    addNamed({"Adams", "Miller", "Zeller"});
    storeField(Criteria.Name.Start, sizeof Criteria.Name.Start, "Z");
    storeField(Criteria.Name.End, sizeof Criteria.Name.End, "A");
    bool previewSeen = false;
    startReport();
    // The preview is looked for at every turn of the wait, not just at the end, so that one which
    // opened and closed again in between is noticed.
    ASSERT_TRUE(pumpUntil([&] {
        previewSeen |= previewWindow() != nullptr;
        return procedureDone();
    }));
    EXPECT_FALSE(previewSeen);
    EXPECT_EQ(CallResponse, 2);
    EXPECT_EQ(progressWindow(), nullptr);
    // An end typed by the user is left as it was; blanking afterwards is for an end that the run
    // filled in.
    EXPECT_EQ(text(Criteria.Name.End, sizeof Criteria.Name.End), "A");
}

TEST_F(ReportEngineTest, CancelInTheProgressWindowShowsNoPreview) {
    addMany(120);
    // Adding the customers may have read the file as well, so the check below uses the difference.
    const long before = reads(CustomerFile);
    // Cancel is pressed as soon as the first record has been read, whatever the machine's speed.
    ui::setProgressObserver([](std::string_view text, int) {
        if (text == "  1.0% Completed") progressWindow()->press(ui::progress::CancelButton);
    });
    startReport();
    bool previewSeen = false;
    ASSERT_TRUE(pumpUntil([&] {
        previewSeen |= previewWindow() != nullptr;
        return procedureDone();
    }));
    EXPECT_FALSE(previewSeen);
    EXPECT_EQ(CallResponse, 2);
    // A complete scan would have to read all 120 customers, so a smaller count proves that Cancel
    // took effect during the scan.
    EXPECT_LT(reads(CustomerFile) - before, 120); // the scan stopped part-way
    EXPECT_EQ(useCount(CustomerFile), 0);
}

TEST_F(ReportEngineTest, AKeyedScanFillsTheBarAtOneHundredRecordsAndKeepsItFull) {
    addMany(140);
    std::vector<std::pair<std::string, int>> seen;
    // The text arrives as a view, so each one is copied into a string to be kept after the call.
    ui::setProgressObserver([&](std::string_view text, int bar) { seen.emplace_back(text, bar); });
    startReport();
    ASSERT_TRUE(pumpUntil([] { return previewWindow() != nullptr; }));
    // Stops the test before seen[100] is read from a list that is too short.
    ASSERT_GE(seen.size(), 101u);
    // The list holds the opening zero and then one entry for each of the first hundred records,
    // 101 in all. The opening text has no padding; the later numbers are padded to five
    // characters, as "  1.0" and "100.0" show.
    EXPECT_EQ(seen[0], (std::pair<std::string, int>{"0.0% Completed", 0}));
    EXPECT_EQ(seen[1], (std::pair<std::string, int>{"  1.0% Completed", 1}));
    EXPECT_EQ(seen[100], (std::pair<std::string, int>{"100.0% Completed", 100}));
    // Nothing more is shown for the remaining 40 records.
    EXPECT_EQ(seen.size(), 101u);
    // 140 customers at four a page.
    EXPECT_EQ(previewWindow()->statusText(preview::PageZone), "Page 1 of 35");
    // The procedure waits for the preview's answer, so it must be closed before the wait for its
    // end.
    previewWindow()->placementWidget()->close();
    ASSERT_TRUE(waitUntilDone());
}

TEST_F(ReportEngineTest, PrintInThePreviewPrintsTheCollectedPages) {
    addNamed({"Adams", "Baker"});
    startReport();
    ASSERT_TRUE(pumpUntil([] { return previewWindow() != nullptr; }));
    settle();
    previewWindow()->post(ui::event::Accepted, preview::Print);
    QPrintDialog* dialog = nullptr;
    // The dialog is made by the program, so it is searched for among the top-level widgets until a
    // visible one turns up.
    ASSERT_TRUE(pumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QPrintDialog*>(w); d && d->isVisible()) dialog = d;
        return dialog != nullptr;
    }));
    const QString pdf = QDir::current().filePath("printed.pdf");
    // The printer is redirected to a PDF file before the dialog is accepted, because printing
    // starts on acceptance.
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog->printer()->setOutputFileName(pdf);
    dialog->done(QDialog::Accepted);
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(CallResponse, 1);
    // The PDF is read back to show that the printed pages hold the same customers as the scan.
    EXPECT_EQ(listedNames(pdf), (std::vector<std::string>{"Adams", "Baker"}));
}

// An option window with a range behind a check box, over the shared criteria.
int reportRuns = 0;
// Stands in for a report. It leaves values in the criteria that differ from what the window shows,
// so the test can tell whether the window reads them again after a run.
ui::Task<void> countingReport() {
    ++reportRuns;
    storeField(Criteria.Number.Start, sizeof Criteria.Number.Start, "W100");
    storeField(Criteria.Status, sizeof Criteria.Status, "Open");
    co_return;
}

// The tables below and the test refer to these controls by number. The check box, 1, governs the
// prompt and the two dates, 2 to 4; 5 is a plain text entry; 6 and 7 are the buttons. The radio
// buttons 9 to 12 lie within the rectangle of the group, 8, and their captions double as the
// stored status texts, apart from "Don't Care", which stands for a blank status.
constexpr ui::ControlDef kRangeControls[] = {
    {.number = 1,
     .kind = ui::ControlKind::Check,
     .text = "Sched Date",
     .x = 4,
     .y = 4,
     .w = 60,
     .h = 10},
    {.number = 2,
     .kind = ui::ControlKind::Prompt,
     .text = "Sched Date Range:",
     .x = 70,
     .y = 4,
     .w = 60,
     .h = 10},
    {.number = 3,
     .kind = ui::ControlKind::Entry,
     .x = 130,
     .y = 4,
     .w = 50,
     .h = 12,
     .picture = "d1b"},
    {.number = 4,
     .kind = ui::ControlKind::Entry,
     .x = 190,
     .y = 4,
     .w = 50,
     .h = 12,
     .picture = "d1b"},
    {.number = 5,
     .kind = ui::ControlKind::Entry,
     .x = 130,
     .y = 20,
     .w = 50,
     .h = 12,
     .picture = "s10"},
    {.number = 6,
     .kind = ui::ControlKind::Button,
     .text = "OK",
     .x = 130,
     .y = 40,
     .w = 40,
     .h = 14},
    {.number = 7,
     .kind = ui::ControlKind::Button,
     .text = "Cancel",
     .x = 180,
     .y = 40,
     .w = 40,
     .h = 14},
    {.number = 8,
     .kind = ui::ControlKind::Option,
     .text = "Status",
     .x = 4,
     .y = 60,
     .w = 200,
     .h = 30},
    {.number = 9,
     .kind = ui::ControlKind::Radio,
     .text = "Don't Care",
     .x = 8,
     .y = 70,
     .w = 45,
     .h = 10},
    {.number = 10,
     .kind = ui::ControlKind::Radio,
     .text = "Open",
     .x = 55,
     .y = 70,
     .w = 45,
     .h = 10},
    {.number = 11,
     .kind = ui::ControlKind::Radio,
     .text = "Completed",
     .x = 100,
     .y = 70,
     .w = 45,
     .h = 10},
    {.number = 12,
     .kind = ui::ControlKind::Radio,
     .text = "Cancelled",
     .x = 150,
     .y = 70,
     .w = 45,
     .h = 10},
};
const ui::WindowResource kRangeWindow{.name = "TEST$RANGES",
                                      .title = "Ranges",
                                      .w = 250,
                                      .h = 60,
                                      .attributes = ui::winattr::Mdi,
                                      .controls = kRangeControls};
// The group, 8, is bound to the status, not the single radio buttons, so choosing one stores its
// text in that field.
const ui::Binding kRangeBindings[] = {
    bound(1, Criteria.ScheduledOn), bound(3, Criteria.Scheduled.Start),
    bound(4, Criteria.Scheduled.End), bound(5, Criteria.Number.Start), bound(8, Criteria.Status)};
// Names the check box first, then the three controls it shows or hides. The function runs when the
// box is switched off and opens the range to all dates, from 0 to SwitchedOffDateEnd; the last
// entry is the field that holds the box's state.
const SwitchedRange kRanges[] = {{1, 2, 3, 4,
                                  [] {
                                      Criteria.Scheduled = {0, SwitchedOffDateEnd};
                                  },
                                  &Criteria.ScheduledOn}};
// Control 6 acts as OK and runs countingReport, while control 7 acts as Cancel.
const OptionWindowDefinition kRangeOptions{
    &kRangeWindow, "TestRanges", kRangeBindings, kRanges, 6, 7, nullptr, &countingReport};

TEST_F(ReportEngineTest, ACheckBoxShowsItsRangeAndSwitchingItOffSelectsEverything) {
    ui::Window* w = nullptr;
    bool done = false;
    // As in the PDF test, the flag is passed as a parameter so that nothing depends on the
    // temporary lambda.
    ui::start([](bool& finished) -> ui::Task<void> {
        auto run = runOptionWindow(kRangeOptions);
        co_await run;
        finished = true;
    }(done));
    // The window pointer is assigned inside the condition, so it is ready for use once the wait
    // succeeds.
    ASSERT_TRUE(pumpUntil([&] { return (w = ui::findOpenWindow(kRangeWindow.name)) != nullptr; }));
    settle();
    // The box starts switched off, so its prompt and both dates must be hidden from the beginning.
    for (int control : {2, 3, 4}) EXPECT_TRUE(w->hidden(control)) << control;

    w->widget(1)->setFocus();
    static_cast<QAbstractButton*>(w->widget(1))->click();
    settle();
    EXPECT_EQ(Criteria.ScheduledOn, 1);
    for (int control : {2, 3, 4}) EXPECT_FALSE(w->hidden(control)) << control;
    uitest::typeInto(w->widget(3), "12/01/99");
    uitest::typeInto(w->widget(4), "12/30/99");
    // Dates are stored as day numbers, so December 30 is one less than the last day of the year.
    EXPECT_EQ(Criteria.Scheduled.End, LastDayOf1999 - 1);

    static_cast<QAbstractButton*>(w->widget(1))->click();
    settle();
    for (int control : {2, 3, 4}) EXPECT_TRUE(w->hidden(control)) << control;
    // The dates typed above are gone: a hidden range must not go on limiting the report.
    EXPECT_EQ(Criteria.Scheduled.Start, 0);
    EXPECT_EQ(Criteria.Scheduled.End, SwitchedOffDateEnd);

    // The status radio buttons stand for the status texts.
    auto radio = [&](int control) { return static_cast<QAbstractButton*>(w->widget(control)); };
    // The status is still blank here, and a blank one selects "Don't Care".
    EXPECT_TRUE(radio(9)->isChecked());
    radio(11)->click();
    settle();
    EXPECT_EQ(text(Criteria.Status, sizeof Criteria.Status), "Completed");

    // OK runs the report and shows what it left in the criteria; the window stays.
    reportRuns = 0;
    w->press(6);
    // Waits for the run itself; the settle after it gives the window time to show the new values.
    ASSERT_TRUE(pumpUntil([] { return reportRuns == 1; }));
    settle();
    EXPECT_EQ(w->text(5), "W100");
    // The choice moves from Completed to Open because the report stored "Open" in the status.
    EXPECT_TRUE(radio(10)->isChecked());
    ASSERT_NE(ui::findOpenWindow(kRangeWindow.name), nullptr);
    w->press(7);
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_EQ(CallResponse, 2);
}

} // namespace
} // namespace qz::app

namespace qz::app {
namespace {

// The look-up takes its key from the record buffer and puts the record found into the same buffer.
// A miss has to clear it, or the previous customer's name would seem to belong to the missing
// number.
TEST_F(ReportEngineTest, ALookUpThatFindsNothingLeavesTheBufferBlank) {
    addNamed({"Adams"});
    useFile(CustomerFile);
    // C1000 is the number addNamed gives to the first customer.
    storeField(CUS.CUSTOMER_ID, sizeof CUS.CUSTOMER_ID, "C1000");
    EXPECT_TRUE(lookUp(CustomerFile, CUS_CUSTIDSORT));
    EXPECT_EQ(text(CUS.LASTNAME, sizeof CUS.LASTNAME), "Adams");
    storeField(CUS.CUSTOMER_ID, sizeof CUS.CUSTOMER_ID, "C9999");
    // A value other than zero is planted so that the check below can tell a cleared number from
    // one that was zero already.
    CUS.CONTACTAGAIN = 5;
    EXPECT_FALSE(lookUp(CustomerFile, CUS_CUSTIDSORT));
    EXPECT_EQ(text(CUS.LASTNAME, sizeof CUS.LASTNAME), "");
    EXPECT_EQ(text(CUS.CUSTOMER_ID, sizeof CUS.CUSTOMER_ID), "");
    EXPECT_EQ(int32_t(CUS.CONTACTAGAIN), 0);
    // Pairs with the useFile above, so the file's use count returns to what it was.
    leaveFile(CustomerFile);
}

} // namespace
} // namespace qz::app

namespace qz::app {
namespace {

TEST_F(ReportEngineTest, PagesThatCannotBePrintedAreReported) {
    addNamed({"Adams"});
    startReport();
    ASSERT_TRUE(pumpUntil([] { return previewWindow() != nullptr; }));
    settle();
    previewWindow()->post(ui::event::Accepted, preview::Print);
    QPrintDialog* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QPrintDialog*>(w); d && d->isVisible()) dialog = d;
        return dialog != nullptr;
    }));
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    // The folders in this path do not exist, so the PDF file cannot be created and printing has to
    // fail.
    dialog->printer()->setOutputFileName(QDir::current().filePath("missing/folder/x.pdf"));
    dialog->done(QDialog::Accepted);
    Box box;
    // The procedure waits in its message box, so the box is answered with OK and its contents are
    // kept for the checks. Only then can the wait for the procedure's end succeed.
    ASSERT_TRUE(answer(QMessageBox::Ok, &box));
    EXPECT_EQ(box.caption, "Report Error");
    EXPECT_NE(box.text.find("missing/folder/x.pdf"), std::string::npos) << box.text;
    ASSERT_TRUE(waitUntilDone());
}

} // namespace
} // namespace qz::app
