#include "app/forms/WorkOrderForm.h"
#include "app/browse/BrowseProcedures.h"
#include "app/browse/CustomerBrowses.h"
#include "app/browse/PriceListBrowses.h"
#include "app/browse/RecommendationBrowse.h"
#include "app/browse/SelectedCustomer.h"
#include "app/browse/WorkOrderBrowses.h"
#include "app/data/Files.h"
#include "app/data/RecordImage.h"
#include "app/data/Records.h"
#include "app/data/UseCounts.h"
#include "app/data/WorkOrderNumbering.h"
#include "app/forms/LineForms.h"
#include "app/procedures/CallWords.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "platform/ui/ListControl.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"
#include "tests/browse/CatalogueSupport.h"
#include "tests/forms/support/AppFixture.h"
#include "tests/ui/UiTestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace qz;
using namespace qz::test;
using QB = QMessageBox;
using uitest::pumpUntil;
using uitest::settle;

namespace {

// Control numbers in the work order window, as passed to widget, text, type and press. They must
// match the window's resource.
constexpr int kNumber = 2, kCustomerName = 5, kTechnician = 20, kComment = 26, kList = 27,
              kInsertLine = 28, kDeleteLine = 30, kOk = 32, kCancel = 33;
// The same for the detail line window, whose numbers overlap with those above, so each set goes
// with its own window.
constexpr int kLineProc = 6, kLineQuantity = 9, kLineCharge = 13, kLineOk = 14, kLineCancel = 15;

struct Line {
    int item;
    double quantity;
    double charge;
};

// Helpers shared by the tests below. Those that read or add records go through the application's
// global record buffers, so a call overwrites whatever record was there before.
class WorkOrderFormTest : public FilesFixture {
protected:
    void SetUp() override {
        FilesFixture::SetUp();
        app::registerBrowses();
        // The lines that the tests seed or type name the procedure DUCT, so it is put on file for
        // every test.
        addProcedure("DUCT", "Duct cleaning", 189);
    }

    // The form for a new work order, as a browse hands it over.
    ui::Window* newWorkOrder() {
        // A new work order must start from an empty record, or fields left by an earlier read
        // would appear in the form.
        app::clearRecord(app::WorkOrderFile);
        startProcedure(&app::UPDTWORKORDERS, 1);
        return shown(app::kWorkOrderFormWindow);
    }
    // The form for the stored work order with that number.
    ui::Window* changeWorkOrder(const char* number) {
        app::useFile(app::WorkOrderFile);
        storeField(app::WRK.WO_NUMBER, sizeof app::WRK.WO_NUMBER, number);
        // The form works on the record in app::WRK, so it is read here first. The file stays in
        // use until the form's window is open, and is given back only then.
        files::get(app::WorkOrderFile, app::WRK_WONUMBERSORT);
        EXPECT_EQ(rt::errorCode(), 0);
        startProcedure(&app::UPDTWORKORDERS, 2);
        ui::Window* form = shown(app::kWorkOrderFormWindow);
        app::leaveFile(app::WorkOrderFile);
        return form;
    }
    // A detail line entered through the form's Insert button and the line form.
    static void insertLine(ui::Window& form, const char* quantity, const char* charge) {
        // An ASSERT that fails in here leaves this helper but not the test that called it, so
        // later checks in that test still run.
        form.press(kInsertLine);
        ui::Window* line = shown(app::kDetailFormWindow);
        ASSERT_NE(line, nullptr);
        type(*line, kLineProc, "DUCT");
        type(*line, kLineQuantity, quantity);
        type(*line, kLineCharge, charge);
        line->press(kLineOk);
        ASSERT_TRUE(closed(app::kDetailFormWindow));
        // Lets the form take in the finished line and refresh its list before the caller looks at
        // it.
        settle();
    }
    static ui::ListControl& list(ui::Window& form) {
        return *static_cast<ui::ListControl*>(form.widget(kList));
    }

    // The stored work order numbers in the key's order.
    static std::vector<std::string> storedNumbers() {
        std::vector<std::string> numbers;
        app::useFile(app::WorkOrderFile);
        files::setKey(app::WorkOrderFile, app::WRK_WONUMBERSORT);
        // Setting the key starts the reading at its beginning, and the loop ends at the first
        // error, which is normally the end of the file. An empty file gives an empty vector.
        for (files::next(app::WorkOrderFile); rt::errorCode() == 0; files::next(app::WorkOrderFile))
            numbers.push_back(text(app::WRK.WO_NUMBER));
        app::leaveFile(app::WorkOrderFile);
        return numbers;
    }
    static app::WorkOrderRecord stored(const char* number) {
        app::useFile(app::WorkOrderFile);
        storeField(app::WRK.WO_NUMBER, sizeof app::WRK.WO_NUMBER, number);
        files::get(app::WorkOrderFile, app::WRK_WONUMBERSORT);
        EXPECT_EQ(rt::errorCode(), 0) << number;
        // A copy, because app::WRK is overwritten by the next read. The memo is not part of it: it
        // stays in the buffer of WRK_COMMENT, so a test that wants the memo reads it there after
        // this call.
        const app::WorkOrderRecord record = app::WRK;
        app::leaveFile(app::WorkOrderFile);
        return record;
    }
    static void addLines(const char* number, const std::vector<Line>& lines) {
        for (const Line& l : lines)
            addRecord(app::WorkDetailFile, [&] {
                storeField(app::WDT.WO_NUMBER, sizeof app::WDT.WO_NUMBER, number);
                storeField(app::WDT.PROC, sizeof app::WDT.PROC, "DUCT");
                app::WDT.ITEMNUMBER = uint8_t(l.item);
                app::WDT.QUANTITY = l.quantity;
                app::WDT.CHARGE = l.charge;
            });
    }
    // Adds the numbers in the order given, which need not be the order of the key, all for
    // customer C1.
    static void addNumbers(const std::vector<const char*>& numbers) {
        for (const char* n : numbers) addWorkOrders({{n, "C1"}});
    }

    // Runs the station program to its end and returns its exit code, or -1 if it did not exit
    // normally. The arguments pass through the shell, so a text with spaces needs quotes.
    int workOrderStation(const std::string& arguments) {
        const std::string command = std::string(QZ_WORKORDER_STATION) + " " + arguments;
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// The numbers already stored and the one a new work order must then get.
struct NumberingCase {
    const char* name;
    std::vector<const char*> onFile;
    const char* expected;
};

// GoogleTest finds this by overload lookup and prints the case's name instead of its contents.
void PrintTo(const NumberingCase& c, std::ostream* out) {
    *out << c.name;
}

class NumberingTest : public WorkOrderFormTest,
                      public testing::WithParamInterface<NumberingCase> {};

} // namespace

// The new number comes from the entry last in the key's text order; numbers the form writes
// keep that order numeric past 9 and 99, while a number that is not numeric reads as 0.
TEST_P(NumberingTest, ANewWorkOrderTakesTheNumberAfterTheKeysLastEntry) {
    const NumberingCase& c = GetParam();
    addNumbers(c.onFile);
    ui::Window* form = newWorkOrder();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->text(kNumber), c.expected);
    EXPECT_TRUE(static_cast<QRadioButton*>(form->widget(7))->isChecked());
    EXPECT_EQ(clip(form->text(34)), "Record will be Added");
    std::vector<std::string> expected(c.onFile.begin(), c.onFile.end());
    expected.push_back(c.expected);
    // The numbers are text, so a plain string sort gives the order of the key. With "10" and "9"
    // on file, the new "0000000010" sorts before both.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(storedNumbers(), expected); // the placeholder is on file while the form is open
    form->press(kOk);
    ASSERT_TRUE(waitUntilDone());
    // The form leaves 1 here after OK; the tests that cancel expect 2.
    EXPECT_EQ(app::CallResponse, 1);
    // OK rewrites the record stored when the form opened, so the list must not have grown by a
    // second entry.
    EXPECT_EQ(storedNumbers(), expected);
}

// In oldLeftAligned the last entry is "9", because '9' sorts after '1', so the next number is 10
// although "10" is on file; the two texts differ, so the add succeeds. In notNumeric, W sorts
// after the digits and its entry reads as 0, so the result is 1 even though 5 is stored.
INSTANTIATE_TEST_SUITE_P(
    OnFile, NumberingTest,
    testing::Values(NumberingCase{"empty", {}, "0000000001"},
                    NumberingCase{"pastNine", {"0000000008", "0000000009"}, "0000000010"},
                    NumberingCase{"pastNinetyNine", {"0000000099", "0000000007"}, "0000000100"},
                    NumberingCase{"oldLeftAligned", {"10", "9"}, "0000000010"},
                    NumberingCase{"notNumeric", {"0000000005", "W0000001"}, "0000000001"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkOrderFormTest, NumberingGoesOnFromItsOwnNumbersPastNineAndNinetyNine) {
    addNumbers({"0000000001"});
    app::useFile(app::WorkOrderFile);
    // Runs over the steps from 9 to 10 and from 99 to 100, where numbers without leading zeros
    // would stop sorting in numeric order.
    for (int n = 2; n <= 101; ++n) {
        app::clearRecord(app::WorkOrderFile);
        EXPECT_EQ(app::addNumberedWorkOrder(), 0) << n;
        EXPECT_EQ(text(app::WRK.WO_NUMBER), app::workOrderNumberText(n));
    }
    app::leaveFile(app::WorkOrderFile);
    EXPECT_EQ(storedNumbers().back(), "0000000101");
}

TEST_F(WorkOrderFormTest, CancellingAnUntouchedNewWorkOrderRemovesItWithItsLines) {
    addNumbers({"0000000003"});
    ui::Window* form = newWorkOrder();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->text(kNumber), "0000000004");
    // One at 0.00 keeps the amount due at zero, so the added line does not count as a change when
    // Cancel recomputes it.
    insertLine(*form, "1", "0.00");
    ASSERT_EQ(list(*form).rowCount(), 1);
    EXPECT_EQ(recordCount(app::WorkDetailFile), 1);
    form->press(kCancel);
    ASSERT_TRUE(waitUntilDone()); // nothing changed: no question
    EXPECT_EQ(app::CallResponse, 2);
    EXPECT_EQ(storedNumbers(), std::vector<std::string>{"0000000003"});
    EXPECT_EQ(recordCount(app::WorkDetailFile), 0);
}

// The line changes the amount due that Cancel recomputes, so the form asks; No removes the
// work order and its line, Yes keeps both.
TEST_F(WorkOrderFormTest, AddingALineThenCancelAsksWhetherToSave) {
    // The first round answers No, which removes work order 1, so the second round gets the same
    // number again. That is why one order and one line remain after two rounds.
    for (const auto button : {QB::No, QB::Yes}) {
        ui::Window* form = newWorkOrder();
        ASSERT_NE(form, nullptr);
        insertLine(*form, "2", "10.00");
        // Rows of the list count from 1 and columns from 0; column 4 holds the charge.
        EXPECT_EQ(list(*form).cellText(1, 4).toStdString(), "10.00");
        form->press(kCancel);
        Box asked;
        ASSERT_TRUE(answer(button, &asked));
        EXPECT_EQ(asked.caption, "Update Cancelled");
        EXPECT_EQ(asked.text, "Do you want to save the changes to this record?");
        ASSERT_TRUE(waitUntilDone());
    }
    EXPECT_EQ(storedNumbers(), std::vector<std::string>{"0000000001"});
    EXPECT_EQ(recordCount(app::WorkDetailFile), 1);
    // 2 * 10.00, stored by the Yes round.
    EXPECT_DOUBLE_EQ(double(stored("0000000001").AMOUNTDUE), 20.0);
}

TEST_F(WorkOrderFormTest, TheAmountDueIsTheSumOfQuantityTimesChargeNegativeChargesIncluded) {
    addCustomerRecords({{"C1", "Ann", "Lee"}});
    addNumbers({"0000000001", "0000000002"});
    addLines("0000000001", {{1, 2, 10.00}, {2, 1, -5.00}});
    // 700.00 on another work order, there to show that lines of other orders stay out of the sum.
    addLines("0000000002", {{1, 7, 100.00}});
    ui::Window* form = changeWorkOrder("0000000001");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(clip(form->text(kCustomerName)), "Ann Lee");
    EXPECT_EQ(clip(form->text(34)), "Record will be Changed");
    ASSERT_EQ(list(*form).rowCount(), 2);
    EXPECT_EQ(list(*form).cellText(2, 0).toStdString(), "2");
    EXPECT_EQ(list(*form).cellText(2, 4).toStdString(), "-5.00");
    form->press(kOk);
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(app::CallResponse, 1);
    // 2 * 10.00 + 1 * -5.00 = 15.00.
    EXPECT_DOUBLE_EQ(double(stored("0000000001").AMOUNTDUE), 15.0);
}

TEST_F(WorkOrderFormTest, TheNumberOfAWorkOrderOnFileRefusesInputAndTheRestIsSaved) {
    addNumbers({"0000000001"});
    ui::Window* form = changeWorkOrder("0000000001");
    ASSERT_NE(form, nullptr);
    QWidget* number = form->widget(kNumber);
    number->setFocus();
    // Tries both ways to alter the number, adding a digit at the end and removing one; either
    // would show in the text if the field took input.
    uitest::pressKey(number, Qt::Key_End);
    uitest::pressKey(number, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    uitest::pressKey(number, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(form->text(kNumber), "0000000001");
    // Typed in small letters and expected back as "Earl Vance", so the form capitalises the words
    // of this field.
    type(*form, kTechnician, "earl vance");
    static_cast<QPlainTextEdit*>(form->widget(kComment))->setPlainText("Two vents\nBack door");
    static_cast<QRadioButton*>(form->widget(8))->click(); // Completed
    form->press(kOk);
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(storedNumbers(), std::vector<std::string>{"0000000001"});
    const app::WorkOrderRecord saved = stored("0000000001");
    EXPECT_EQ(text(saved.TECHNICIAN), "Earl Vance");
    EXPECT_EQ(text(saved.STATUS), "Completed");
    // stored() gives its own use of the file back before it returns, so this outer one keeps the
    // file in use while the memo buffer is read.
    app::useFile(app::WorkOrderFile);
    stored("0000000001");
    // The editor's single line feed is stored as a carriage return and line feed.
    EXPECT_EQ(text(reinterpret_cast<const uint8_t*>(app::WRK_COMMENT.buffer),
                   size_t(app::WRK_COMMENT.size)),
              "Two vents\r\nBack door");
    app::leaveFile(app::WorkOrderFile);
}

// Digits position the list on the first line with at least that item number.
TEST_F(WorkOrderFormTest, TypingADigitInTheListGoesToThatLine) {
    addNumbers({"0000000001"});
    addLines("0000000001", {{1, 1, 1}, {3, 1, 3}, {5, 1, 5}});
    ui::Window* form = changeWorkOrder("0000000001");
    ASSERT_NE(form, nullptr);
    auto& lines = list(*form);
    ASSERT_EQ(lines.rowCount(), 3);
    // With items 1, 3 and 5 in rows 1 to 3, "4" stops at item 5 in row 3 and "2" at item 3 in row
    // 2. "x" is no digit and is expected on row 1, and "5" matches row 3 exactly, which is also
    // the line deleted next.
    for (const auto& [typed, row] :
         std::vector<std::pair<const char*, int>>{{"4", 3}, {"2", 2}, {"x", 1}, {"5", 3}}) {
        lines.setFocus();
        // The key code is the same for all four; the text sent with it is what varies.
        uitest::pressKey(&lines, Qt::Key_A, Qt::NoModifier, QString::fromLatin1(typed));
        settle();
        EXPECT_EQ(lines.highlighted(), row) << typed;
    }
    form->press(kDeleteLine);
    ASSERT_TRUE(answer(QB::Ok)); // confirm the delete of line 5
    ASSERT_TRUE(pumpUntil([&] { return lines.rowCount() == 2; }));
    form->press(kCancel);
    // The lines left add up to 1 + 3 = 4, which the seeded record does not hold, so Cancel asks.
    ASSERT_TRUE(answer(QB::No)); // the amount due changed
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(recordCount(app::WorkDetailFile), 2);
}

// Insert on a highlighted line opens a new line of this work order that starts from the
// highlighted line's procedure, description and charge, with the primed quantity 1.
TEST_F(WorkOrderFormTest, ANewLineStartsFromTheHighlightedLine) {
    addNumbers({"0000000001"});
    addLines("0000000001", {{1, 2, 149}});
    ui::Window* form = changeWorkOrder("0000000001");
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(list(*form).rowCount(), 1);
    form->press(kInsertLine);
    ui::Window* line = shown(app::kDetailFormWindow);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(clip(line->text(2)), "0000000001");
    EXPECT_EQ(clip(line->text(kLineProc)), "DUCT");
    // The highlighted line has quantity 2, so a 1 here shows that the quantity is primed and not
    // copied with the rest.
    EXPECT_EQ(line->text(kLineQuantity), "1");
    EXPECT_EQ(line->text(kLineCharge), "149.00");
    line->press(kLineCancel);
    ASSERT_TRUE(closed(app::kDetailFormWindow));
    settle();
    form->press(kCancel);
    ASSERT_TRUE(answer(QB::No)); // the amount due of the seeded line was never computed
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(recordCount(app::WorkDetailFile), 1);
}

// Another station took every number the form tries: after three failed adds message 25;
// Retry starts three new attempts, which succeed once the number is free.
TEST_F(WorkOrderFormTest, NumberingThatFailsThreeTimesOffersRetry) {
    addNumbers({"0000000001", "ZZZ"}); // the last entry reads as 0, so the form tries 1
    app::clearRecord(app::WorkOrderFile);
    startProcedure(&app::UPDTWORKORDERS, 1);
    // Round 0 answers Retry while number 1 is still taken, so a second box must follow. Round 1
    // frees the number first, so the next attempts can succeed.
    for (int round = 0; round < 2; ++round) {
        Box failed;
        // Waiting for the box before touching the file makes sure that the three attempts of this
        // round have already failed.
        ASSERT_TRUE(pumpUntil([] { return uitest::shownMessageBox() != nullptr; }));
        if (round == 1) {
            // A station has its own declaration and record buffer, so erasing through it does not
            // disturb the record the form is trying to add.
            Station other(app::WorkOrderFile);
            storeField(other.workOrder().WO_NUMBER, sizeof app::WRK.WO_NUMBER, "0000000001");
            files::get(other.decl, app::WRK_WONUMBERSORT);
            ASSERT_EQ(rt::errorCode(), 0);
            files::erase(other.decl);
            ASSERT_EQ(rt::errorCode(), 0);
        }
        ASSERT_TRUE(answer(QB::Retry, &failed));
        EXPECT_EQ(failed.caption, "Auto Increment Error");
        EXPECT_NE(failed.text.find("Attempts to automatically number this record have failed."),
                  std::string::npos);
        // Numbering comes before the window opens, so no form may be visible while it is still
        // failing.
        EXPECT_EQ(ui::findOpenWindow(app::kWorkOrderFormWindow.name), nullptr);
    }
    ui::Window* form = shown(app::kWorkOrderFormWindow);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->text(kNumber), "0000000001");
    form->press(kCancel);
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(storedNumbers(), std::vector<std::string>{"ZZZ"});

    // Cancelling the form removed number 1. Putting it back makes the numbering fail again, this
    // time to be given up with Cancel instead of Retry.
    addNumbers({"0000000001"});
    app::clearRecord(app::WorkOrderFile);
    startProcedure(&app::UPDTWORKORDERS, 1);
    ASSERT_TRUE(answer(QB::Cancel));
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(app::CallResponse, 2);
}

// A rewrite of a new work order under a number another one has names the key.
TEST_F(WorkOrderFormTest, ANewWorkOrderRenumberedOntoAnotherNamesTheNumberKey) {
    addNumbers({"0000000001"});
    ui::Window* form = newWorkOrder();
    ASSERT_NE(form, nullptr);
    // The number of a new work order can still be edited, unlike that of one opened for change.
    // This one was given 2 and is moved onto the 1 already stored.
    type(*form, kNumber, "0000000001");
    form->press(kOk);
    Box duplicate;
    ASSERT_TRUE(answer(QB::Ok, &duplicate));
    EXPECT_EQ(duplicate.text,
              "Adding this record creates a duplicate entry for the key:WRK:WONumberSort");
    // The refused save leaves the form open, so going back to the free number and pressing OK
    // again must work.
    type(*form, kNumber, "0000000002");
    form->press(kOk);
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(app::CallResponse, 1);
    EXPECT_EQ(storedNumbers(), (std::vector<std::string>{"0000000001", "0000000002"}));
}

// Only the memo differs in the file: the save is refused as a changed record.
TEST_F(WorkOrderFormTest, AMemoChangedByAnotherProcessStopsTheSave) {
    addNumbers({"0000000001"});
    ui::Window* form = changeWorkOrder("0000000001");
    ASSERT_NE(form, nullptr);
    // The other process has to write after the form has read the record; only then does the file
    // differ from what the form remembers.
    ASSERT_EQ(workOrderStation("memo 0000000001 'Gate code 4417'"), 0);
    type(*form, kTechnician, "Earl");
    form->press(kOk);
    Box box;
    ASSERT_TRUE(answer(QB::Ok, &box));
    EXPECT_EQ(box.caption, "Update Operation Error");
    EXPECT_EQ(box.text, "This record was changed by another station.");
    // Two boxes follow the first: this one offers to try the save again, and the No leads to the
    // question whether to keep the changes.
    ASSERT_TRUE(answer(QB::No, &box));
    EXPECT_EQ(box.caption, "Record Update Error");
    ASSERT_TRUE(answer(QB::No)); // message 33: leave without saving
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(app::CallResponse, 2);
    app::useFile(app::WorkOrderFile);
    const app::WorkOrderRecord kept = stored("0000000001");
    // The "Earl" typed into the form must not have reached the file, while the other process's
    // memo must have stayed.
    EXPECT_EQ(text(kept.TECHNICIAN), "Earl Vance");
    EXPECT_EQ(text(reinterpret_cast<const uint8_t*>(app::WRK_COMMENT.buffer),
                   size_t(app::WRK_COMMENT.size)),
              "Gate code 4417");
    app::leaveFile(app::WorkOrderFile);
}

// Two processes read the same last number; the one whose add comes second gets a duplicate
// and takes the next number.
TEST_F(WorkOrderFormTest, TwoStationsReadingTheSameLastNumberEndWithTwoNumbers) {
    addNumbers({"0000000005"});
    // Both processes are started through pipes, so they run side by side. Each announces itself
    // with its own ready file and then waits for the shared file named go, all in the current
    // folder.
    FILE* a = popen((std::string(QZ_WORKORDER_STATION) + " race ready-a go").c_str(), "r");
    FILE* b = popen((std::string(QZ_WORKORDER_STATION) + " race ready-b go").c_str(), "r");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(pumpUntil(
        [] { return std::filesystem::exists("ready-a") && std::filesystem::exists("ready-b"); }));
    // An empty file is enough as the signal. It is created only after both ready files exist, so
    // that both stations have read the last number, 5, before either adds.
    std::fclose(std::fopen("go", "w"));
    // Returns the station's first line of output, or an empty string if it printed nothing or
    // ended with an error. The empty string then fails the check for "first=6 " below.
    auto result = [](FILE* pipe) {
        char line[128] = {};
        const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
        const int status = pclose(pipe);
        return read && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::string(line)
                                                                     : std::string();
    };
    const std::string first = result(a), second = result(b);
    const std::vector<std::string> results{first, second};
    EXPECT_EQ(results.size(), 2u);
    int retried = 0;
    for (const std::string& r : results) {
        EXPECT_EQ(r.rfind("first=6 ", 0), 0u) << r;
        // Adds 1 for a station that needed a second attempt. Both must have tried 6 first, and
        // exactly one of them must have been refused and moved on to 7.
        retried += r.find("attempts=2") != std::string::npos;
    }
    EXPECT_EQ(retried, 1) << first << second;
    EXPECT_EQ(storedNumbers(),
              (std::vector<std::string>{"0000000005", "0000000006", "0000000007"}));
}

TEST_F(WorkOrderFormTest, TwoProcessesNumberingAtOnceNeverShareANumber) {
    constexpr int kEach = 60;
    recordCount(app::WorkOrderFile); // the file exists before the stations open it
    const std::string command =
        std::string(QZ_WORKORDER_STATION) + " number " + std::to_string(kEach);
    FILE* a = popen(command.c_str(), "r");
    FILE* b = popen(command.c_str(), "r");
    ASSERT_TRUE(a && b);
    // pclose waits for its process to end, so the file is read only after both stations have
    // finished.
    EXPECT_EQ(pclose(a), 0);
    EXPECT_EQ(pclose(b), 0);
    std::vector<std::string> expected;
    // 60 from each station must give 1 to 120 without a gap or a repeat, whichever station got
    // which number.
    for (int n = 1; n <= 2 * kEach; ++n) expected.push_back(app::workOrderNumberText(n));
    EXPECT_EQ(storedNumbers(), expected);
}

// The demo data numbers its work orders as the form does, so a new one follows the last.
TEST_F(WorkOrderFormTest, ANewWorkOrderOnDemoDataFollowsTheLastSeededOne) {
    ASSERT_EQ(std::system((std::string(QZ_QZDATA) + " seed demo --customers 40 --seed 3").c_str()),
              0);
    // The fixture opens its files in the current folder, so after this the helpers and the form
    // work on the seeded data.
    ASSERT_EQ(chdir("demo"), 0); // the folder is removed with the fixture's
    const std::vector<std::string> seeded = storedNumbers();
    // With more than nine orders the comparison also covers the step to two digits.
    ASSERT_GT(seeded.size(), 9u);
    for (size_t i = 0; i < seeded.size(); ++i)
        EXPECT_EQ(seeded[i], app::workOrderNumberText(int64_t(i + 1)));
    ui::Window* form = newWorkOrder();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->text(kNumber), app::workOrderNumberText(int64_t(seeded.size() + 1)));
    form->press(kCancel);
    ASSERT_TRUE(waitUntilDone());
    // Cancel removes the order that was added when the form opened, so the demo data must be as it
    // was.
    EXPECT_EQ(storedNumbers(), seeded);
}

// A browse procedure and the window it opens, so that one test body can serve several browses.
struct BrowseCase {
    const char* name;
    ui::Task<void> (*browse)();
    const ui::WindowResource* window;
};

class FromBrowseTest : public WorkOrderFormTest, public testing::WithParamInterface<BrowseCase> {};

void PrintTo(const BrowseCase& c, std::ostream* out) {
    *out << c.name;
}

// Each work order browse adds through the form, finds the new work order on its page, and
// changes it through the form again, its number then fixed.
TEST_P(FromBrowseTest, InsertAndChangeGoThroughTheWorkOrderForm) {
    const BrowseCase& c = GetParam();
    addCustomerRecords({{"C1", "Ann", "Lee"}});
    addWorkOrders({{"0000000001", "C1", "Open", 72700}});
    // Set in every case because the browse of one customer's orders needs to know the customer;
    // the other browses are started with it too.
    storeField(app::SelectedCustomerId, sizeof app::SelectedCustomerId, "C1");
    startProcedure(c.browse, 0);
    ui::Window* browse = shown(*c.window);
    ASSERT_NE(browse, nullptr);
    auto& rows = *static_cast<ui::ListControl*>(browse->widget(1));
    ASSERT_EQ(rows.rowCount(), 1);
    browse->press(2);
    ui::Window* form = shown(app::kWorkOrderFormWindow);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->text(kNumber), "0000000002");
    // Only this browse belongs to a particular customer, so a new order started from it already
    // carries the name.
    if (c.browse == &app::BRWSCUSTWO) {
        EXPECT_EQ(clip(form->text(kCustomerName)), "Ann Lee");
    }
    form->press(kOk);
    ASSERT_TRUE(closed(app::kWorkOrderFormWindow));
    settle();
    ASSERT_EQ(rows.rowCount(), 2);
    // After the form closes, the browse must have read its page again and put the highlight on the
    // new order; the Change pressed next depends on that.
    EXPECT_EQ(rows.cellText(rows.highlighted(), 0).toStdString(), "0000000002");
    browse->press(3);
    form = shown(app::kWorkOrderFormWindow);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->text(kNumber), "0000000002");
    // The same work order that took a number as new is now on file, so its number no longer
    // accepts input.
    EXPECT_TRUE(form->readOnly(kNumber));
    form->press(kCancel);
    ASSERT_TRUE(closed(app::kWorkOrderFormWindow));
    browse->press(6);
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(storedNumbers(), (std::vector<std::string>{"0000000001", "0000000002"}));
}

INSTANTIATE_TEST_SUITE_P(
    Browses, FromBrowseTest,
    testing::Values(BrowseCase{"byNumber", &app::BRWSEWONUMBER, &app::kWorkOrderNumberBrowseWindow},
                    BrowseCase{"open", &app::BRWSOPENWO, &app::kOpenWorkOrderBrowseWindow},
                    BrowseCase{"customer", &app::BRWSCUSTWO, &app::kCustomerWorkOrderBrowseWindow}),
    [](const auto& info) { return std::string(info.param.name); });

// "Customer" and "..." pick through their browses in select mode; "Recmnd" lists the work
// order's recommendations. What they pick is saved with the work order.
TEST_F(WorkOrderFormTest, TheLookUpsPickTheCustomerAndTheTechnician) {
    addCustomerRecords({{"C1", "Ann", "Lee"}, {"C2", "Bo", "Adams"}});
    for (const char* name : {"Earl Vance", "Zed Young"})
        addRecord(app::EmployeeFile,
                  [&] { storeField(app::EMP.NAME, sizeof app::EMP.NAME, name); });
    addNumbers({"0000000001"});
    ui::Window* form = changeWorkOrder("0000000001");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(clip(form->text(kCustomerName)), "Ann Lee");

    form->press(3);
    ui::Window* customers = shown(app::kCustomerNameBrowseWindow);
    ASSERT_NE(customers, nullptr);
    auto& names = *static_cast<ui::ListControl*>(customers->widget(1));
    ASSERT_EQ(names.cellText(names.highlighted(), 0).toStdString(), "Lee, Ann"); // opens on it
    // The list is ordered by last name, so Adams stands directly above Lee.
    uitest::pressKey(&names, Qt::Key_Up);
    settle();
    customers->press(5);
    ASSERT_TRUE(closed(app::kCustomerNameBrowseWindow));
    settle();
    EXPECT_EQ(clip(form->text(kCustomerName)), "Bo Adams");

    form->press(21);
    ui::Window* employees = shown(app::kEmployeeBrowseWindow);
    ASSERT_NE(employees, nullptr);
    auto& people = *static_cast<ui::ListControl*>(employees->widget(1));
    // The technician field starts without a match for this check; one step down from Earl Vance
    // reaches Zed Young.
    uitest::pressKey(&people, Qt::Key_Down);
    settle();
    employees->press(5);
    ASSERT_TRUE(closed(app::kEmployeeBrowseWindow));
    settle();
    EXPECT_EQ(form->text(kTechnician), "Zed Young");

    form->press(31);
    ui::Window* recommendations = shown(app::kRecommendationBrowseWindow);
    ASSERT_NE(recommendations, nullptr);
    // Closes the list without choosing anything, so the customer and technician picked before must
    // survive this visit unchanged.
    recommendations->press(6);
    ASSERT_TRUE(closed(app::kRecommendationBrowseWindow));
    settle();
    form->press(kOk);
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(app::CallResponse, 1);
    const app::WorkOrderRecord saved = stored("0000000001");
    EXPECT_EQ(text(saved.CUSTOMERID), "C2");
    EXPECT_EQ(text(saved.TECHNICIAN), "Zed Young");
}

// The customer look-up opens on the form's customer although a browse on another thread has
// paged the customer file since the form read it; of two customers with one name it opens on
// the form's.
TEST_F(WorkOrderFormTest, TheCustomerLookUpOpensOnTheFormsCustomerWhileAnotherBrowsePages) {
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i) ids.push_back("N" + std::to_string(100 + i));
    std::vector<CustomerValues> customers;
    for (const std::string& id : ids) customers.push_back({id.c_str(), "Ann", id.c_str()});
    customers.push_back({"C1", "Barbara", "Adams", "1 First Street"});
    customers.push_back({"C2", "Barbara", "Adams", "2 Second Street"});
    addCustomerRecords(customers);
    addWorkOrders({{"0000000001", "C2"}});

    app::CallRequest = 0;
    ui::start(app::BRWSECUSTNAME());
    ui::Window* pager = shown(app::kCustomerNameBrowseWindow);
    ASSERT_NE(pager, nullptr);
    ui::Window* form = changeWorkOrder("0000000001");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(clip(form->text(kCustomerName)), "Barbara Adams");
    auto& paged = *static_cast<ui::ListControl*>(pager->widget(1));
    for (int key : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_End}) {
        uitest::pressKey(&paged, key);
        settle();
    }
    ASSERT_NE(paged.cellText(paged.highlighted(), 0).toStdString(), "Adams, Barbara");

    // The look-up is the latest window of the form's thread.
    auto lookUp = [form]() -> ui::Window* {
        ui::Window* latest = form->thread()->windows.back();
        const std::string_view name = latest->resource().name;
        return name == app::kCustomerNameBrowseWindow.name ? latest : nullptr;
    };
    form->press(3);
    ASSERT_TRUE(pumpUntil([&] { return lookUp() != nullptr; }));
    settle();
    ui::Window* look = lookUp();
    auto& names = *static_cast<ui::ListControl*>(look->widget(1));
    const int row = names.highlighted();
    EXPECT_EQ(names.cellText(row, 0).toStdString(), "Adams, Barbara");
    EXPECT_EQ(names.cellText(row, 1).toStdString(), "2 Second Street");
    look->press(5);
    ASSERT_TRUE(pumpUntil([&] { return lookUp() == nullptr; }));
    settle();
    form->press(kOk);
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(text(stored("0000000001").CUSTOMERID), "C2");
    pager->press(6);
    ASSERT_TRUE(closed(app::kCustomerNameBrowseWindow));
}

// What was typed into the comment stays when the window shows its variables again, as when
// it regains the focus from another window.
TEST_F(WorkOrderFormTest, TypedCommentOutlivesARedisplay) {
    addNumbers({"0000000001"});
    ui::Window* form = changeWorkOrder("0000000001");
    ASSERT_NE(form, nullptr);
    auto* box = static_cast<QPlainTextEdit*>(form->widget(kComment));
    box->setFocus();
    // Sent as single key presses with the text attached, so the editor receives them as typing and
    // not as a text set by the program.
    for (const char ch : {'O', 'k'})
        uitest::pressKey(box, Qt::Key_A, Qt::NoModifier, QString(QChar::fromLatin1(ch)));
    form->widget(kTechnician)->setFocus();
    settle();
    // Posting the event makes the window show its variables again without needing a second window.
    // If the typed text had not reached the variable behind the field, the old empty memo would
    // replace it here.
    form->post(ui::event::GainFocus);
    settle();
    EXPECT_EQ(box->toPlainText().toStdString(), "Ok");
    form->press(kCancel);
    ASSERT_TRUE(answer(QB::No)); // the comment changed
    ASSERT_TRUE(waitUntilDone());
}
