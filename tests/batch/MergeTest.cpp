/*
 * Runs the customer merge and checks the rows it writes to the merge file against seeded
 * customers, work orders and recommendations. The selection travels through the globals Criteria
 * and MergeCriteria: a test sets them before a run, and they stay in force for later runs of that
 * test until the fixture resets them. A counting entry in front of the DBASE3 driver can make a
 * chosen add fail. Several tests run the merge more than once, since each run must leave its own
 * rows and none of an earlier one.
 */
#include "app/batch/MergeCriteria.h"
#include "app/batch/MergeProcess.h"
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/procedures/CallWords.h"
#include "app/reports/Criteria.h"
#include "drivers/dbase3/Dbase3.h"
#include "platform/core/DateTime.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "platform/ui/ProgressWindow.h"
#include "platform/ui/Scheduler.h"
#include "tests/batch/BatchFixture.h"
#include "tests/forms/support/SeedCustomers.h"
#include "tests/ui/UiTestSupport.h"

#include <QProcess>
#include <cstring>
#include <fstream>

using namespace qz;
using namespace qz::test;
using app::Criteria;
using app::MergeCriteria;

namespace {

long adds = 0;
// Counted from 1; 0 lets every add through, because adds is already 1 at the first comparison.
long failAddAt = 0;

// The refused add does not get to DBASE3, so it leaves no row behind, though it is counted.
int32_t countingDbase3(uint16_t op, FileDeclaration* file, const uint8_t* args) {
    if (op == OP_ADD && ++adds == failAddAt) {
        rt::setError(err::AccessDenied);
        return 0;
    }
    return DBASE3(op, file, args);
}

// Takes the field as an array reference, so its length comes from its type; a plain pointer would
// lose it.
template <size_t N> std::string text(const uint8_t (&field)[N]) {
    return fieldText(field, N);
}

// Fills exactly the field's own length, which the compiler takes from the array, so a call cannot
// pass a wrong size.
template <size_t N> void set(uint8_t (&field)[N], const char* value) {
    storeField(field, N, value);
}

// An empty date, with all parts zero, comes out as "0000-00-00"; the tests compare blank date
// fields with that text.
std::string dateOf(const app::PackedDate& d) {
    char out[16];
    std::snprintf(out, sizeof out, "%04u-%02u-%02u", unsigned(d.year), unsigned(d.month),
                  unsigned(d.day));
    return out;
}

class MergeTest : public BatchFixture {
protected:
    void SetUp() override {
        BatchFixture::SetUp();
        // The merge reads its selection from globals, so every test has to start from the initial
        // values.
        app::setInitialCriteria();
        app::setInitialMergeCriteria();
        adds = 0;
        failAddAt = 0;
        app::MergeFile.entry = &countingDbase3;
    }
    void TearDown() override {
        BatchFixture::TearDown();
        app::MergeFile.entry = &DBASE3;
        // Keeps a selection made here from reaching tests of other fixtures in the same program.
        app::setInitialCriteria();
        app::setInitialMergeCriteria();
    }
    void runMerge() {
        startProcedure(&app::BTCHMERGE, 7);
        ASSERT_TRUE(waitUntilDone());
    }
    // Customer ids in record order, so comparing them checks the order of the rows as well as the
    // choice.
    std::vector<std::string> rowIds() {
        std::vector<std::string> ids;
        for (const app::MergeRecord& r : mergeRows()) ids.push_back(text(r.CUSTID));
        return ids;
    }
    // The two ends count only while NameOn is set. The choice holds for all later runs in the same
    // test.
    void selectNames(const char* start, const char* end) {
        MergeCriteria.NameOn = 1;
        set(Criteria.Name.Start, start);
        set(Criteria.Name.End, end);
    }
};

// Follows one customer through every column of a row. The long values show where text is cut:
// names, technician and job code have 20 characters in the row and the first address line has 40.
TEST_F(MergeTest, ARowCarriesTheCustomerItsWorkOrderAndTheEarliestRecommendation) {
    files::create(app::CustomerFile);
    {
        Station other(app::CustomerFile);
        app::CustomerRecord& c = other.customer();
        // Blanks the whole record first, so that fields not set below hold no leftovers; the
        // number and date fields then get real values.
        std::memset(&c, ' ', sizeof c);
        set(c.CUSTOMER_ID, "C1");
        set(c.FIRSTNAME, "Patricia-Anne Maximiliana Wolfeschlegel");
        set(c.LASTNAME, "Featherstonehaugh-Cholmondeley");
        set(c.ADDRESS_1, "12345 North Very Long Boulevard Name Extension Building C");
        set(c.ADDRESS_2, "Suite 100");
        set(c.CITY, "Springfield");
        set(c.STATE, "IL");
        set(c.ZIP, "62701");
        set(c.HOME_PHONE, "(217) 555-0100");
        set(c.WORK_PHONE, "(217) 555-0199   12");
        set(c.COUNTY, "Sangamon");
        c.REFERRAL = 1;
        c.CONTACTAGAIN = dateSerial(2001, 6, 21);
        set(c.ENTEREDBY, "CARL");
        c.ENTERYDATE = 0;
        set(c.SOURCE, "Referral");
        files::add(other.decl);
        ASSERT_EQ(rt::errorCode(), 0);
    }
    addWorkOrders(
        {{"W1", "Completed", 42.5, "C1", 1, dateSerial(2000, 6, 22), dateSerial(2000, 6, 23)}});
    {
        // The scheduled time and the completion time of the one work order.
        Station other(app::WorkOrderFile);
        // The record has to be read before put can rewrite it, and reading it keeps the fields
        // addWorkOrders stored. The times are set here because Order has no place for them.
        files::setFile(other.decl);
        files::next(other.decl);
        ASSERT_EQ(rt::errorCode(), 0);
        app::WorkOrderRecord& w = other.workOrder();
        w.SCHEDULED_TIME = timeSerial(9, 30, 0);
        w.TIME2 = timeSerial(13, 5, 0);
        set(w.TECHNICIAN, "Earl Vance");
        set(w.JOBCODE, "Residential duct cleaning and sealing");
        files::put(other.decl);
        ASSERT_EQ(rt::errorCode(), 0);
    }
    // The later recommendation of W1 is added first, so taking the first record would give the
    // wrong one. The one of W2 is older than both, but belongs to another work order and must not
    // be picked.
    addRecommendations({{"W1", "FILTER", dateSerial(2001, 6, 22), "Later one"},
                        {"W1", "CHIM-CAP", dateSerial(2000, 12, 24), "Inspect the cap."},
                        {"W2", "OTHER", dateSerial(1999, 1, 1), "Another order's"}});
    runMerge();
    EXPECT_EQ(app::CallResponse, 1);
    const std::vector<app::MergeRecord> rows = mergeRows();
    ASSERT_EQ(rows.size(), 1u);
    const app::MergeRecord& m = rows[0];
    EXPECT_EQ(text(m.CUSTID), "C1");
    // "Featherstonehaugh" has 17 characters, so "-Ch" fills the 20 of the field.
    EXPECT_EQ(text(m.LNAME), "Featherstonehaugh-Ch");
    EXPECT_EQ(text(m.FNAME), "Patricia-Anne Maximi");
    EXPECT_EQ(text(m.ADDRESS1), "12345 North Very Long Boulevard Name Ext");
    EXPECT_EQ(text(m.ADDRESS2), "Suite 100");
    EXPECT_EQ(text(m.CITY), "Springfield");
    EXPECT_EQ(text(m.STATE), "IL");
    EXPECT_EQ(text(m.ZIP), "62701");
    EXPECT_EQ(text(m.COUNTY), "Sangamon");
    EXPECT_EQ(text(m.HPHONE), "(217) 555-0100");
    // The extension is held right-aligned in four places, "  12", and comes out filled with zeros
    // as "0012".
    EXPECT_EQ(text(m.WPHONE), "(217) 555-0199 0012");
    EXPECT_EQ(dateOf(m.CONTACTAGN), "2001-06-21");
    EXPECT_EQ(text(m.SOURCE), "Referral");
    EXPECT_EQ(text(m.WONUMBER), "W1");
    EXPECT_EQ(dateOf(m.SCHEDDATE), "2000-06-22");
    // Times are written as hours and minutes in 24-hour form: 13:05:00 becomes "13:05" in the
    // second time below.
    EXPECT_EQ(text(m.SCHEDTIME), "09:30");
    EXPECT_EQ(text(m.SCHDTIME2), "13:05");
    EXPECT_EQ(dateOf(m.COMPLDATE), "2000-06-23");
    EXPECT_EQ(text(m.TECH), "Earl Vance");
    EXPECT_EQ(text(m.JOBCODE), "Residential duct cle");
    EXPECT_DOUBLE_EQ(m.AMNTDUE, 42.5);
    EXPECT_EQ(text(m.RCMNDPROC), "CHIM-CAP");
    EXPECT_EQ(dateOf(m.RCMNDDATE), "2000-12-24");
    EXPECT_EQ(text(m.RCMNDCMNT), "Inspect the cap.");
}

TEST_F(MergeTest, ACustomerWithoutWorkOrdersGetsARowWithBlankWorkOrderFields) {
    addCustomers({{"C1", "Adams"}});
    runMerge();
    const std::vector<app::MergeRecord> rows = mergeRows();
    ASSERT_EQ(rows.size(), 1u);
    const app::MergeRecord& m = rows[0];
    EXPECT_EQ(text(m.LNAME), "Adams");
    EXPECT_EQ(text(m.HPHONE), "");
    // The customer was added without a phone, and no extension of zeros is made up for it.
    EXPECT_EQ(text(m.WPHONE), "");
    EXPECT_EQ(text(m.WONUMBER), "");
    EXPECT_EQ(text(m.SCHEDTIME), "");
    EXPECT_EQ(text(m.SCHDTIME2), "");
    EXPECT_EQ(dateOf(m.SCHEDDATE), "0000-00-00");
    EXPECT_EQ(dateOf(m.RCMNDDATE), "0000-00-00");
    EXPECT_EQ(m.AMNTDUE, 0.0);
    EXPECT_EQ(text(m.RCMNDPROC), "");
}

// The first run leaves three rows, the second selects Baker alone. A run that added to the file
// would leave four rows, and one that only wrote over the start would leave C2 followed by old
// rows.
TEST_F(MergeTest, TwoRunsInARowLeaveOnlyTheSecondRunsRows) {
    addCustomers({{"C1", "Adams"}, {"C2", "Baker"}, {"C3", "Clark"}});
    runMerge();
    EXPECT_EQ(rowIds(), (std::vector<std::string>{"C1", "C2", "C3"}));
    selectNames("B", "Bz");
    runMerge();
    EXPECT_EQ(rowIds(), (std::vector<std::string>{"C2"}));
    EXPECT_EQ(app::CallResponse, 1);
}

TEST_F(MergeTest, TheNameFlagWithABlankEndWritesNoRow) {
    addCustomers({{"C1", "Adams"}, {"C2", "Baker"}, {"C3", ""}});
    // Without the name flag the customer with the blank last name is taken like the others, which
    // makes the next run a test of the flag alone.
    runMerge();
    ASSERT_EQ(mergeRows().size(), 3u);
    // With NameOn set, a blank end is a real bound and does not mean "no limit".
    selectNames("", "");
    runMerge();
    // Every non-blank last name lies above the blank end; the blank one is not below the start.
    EXPECT_EQ(rowIds(), (std::vector<std::string>{"C3"}));
    EXPECT_EQ(app::CallResponse, 1);
}

// C1 has three work orders with different statuses, and W4 belongs to a customer who is not in the
// file. "Open" passes over W1 and takes W2; "Don't Care" takes the first in record order, W1.
TEST_F(MergeTest, TheFirstWorkOrderWithTheChosenStatusIsTaken) {
    addCustomers({{"C1", "Adams"}});
    addWorkOrders({{"W1", "Completed", 0, "C1"},
                   {"W2", "Open", 10, "C1"},
                   {"W3", "Cancelled", 0, "C1"},
                   {"W4", "Open", 5, "C2"}});
    struct Case {
        const char* status;
        const char* chosen;
    };
    const Case cases[] = {
        {"Open", "W2"}, {"Cancelled", "W3"}, {"Don't Care", "W1"}, {"Completed", "W1"}};
    for (const Case& c : cases) {
        set(Criteria.Status, c.status);
        runMerge();
        const std::vector<app::MergeRecord> rows = mergeRows();
        // Each run replaces the row of the case before, so there is exactly one to look at.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(text(rows[0].WONUMBER), c.chosen) << c.status;
    }
    set(Criteria.Status, "Open");
    MergeCriteria.ContactOn = 1;
    // The status "Open" would still match W2, but a customer outside the range gets no row at all,
    // not even one with blank work-order fields.
    MergeCriteria.Contact = {1, 5};
    runMerge();
    EXPECT_TRUE(mergeRows().empty()) << "a customer outside the contact range";
}

// With "Yes", C3 passes on its second work order, W4, because W3 has no ADC; C2 has no ADC order
// and is dropped. "Don't Care" keeps all three customers with their first work orders.
TEST_F(MergeTest, TheAdcOptionTakesOrSkipsCustomersByTheirWorkOrders) {
    addCustomers({{"C1", "Adams"}, {"C2", "Baker"}, {"C3", "Clark"}});
    addWorkOrders({{"W1", "Open", 0, "C1", 1},
                   {"W2", "Open", 0, "C2", 0},
                   {"W3", "Open", 0, "C3", 0},
                   {"W4", "Open", 0, "C3", 1}});
    struct Case {
        const char* adc;
        std::vector<std::string> ids;
        std::vector<std::string> orders;
    };
    // With "No" the first work order passes before the later ADC one is read.
    const Case cases[] = {{"Yes", {"C1", "C3"}, {"W1", "W4"}},
                          {"No", {"C2", "C3"}, {"W2", "W3"}},
                          {"Don't Care", {"C1", "C2", "C3"}, {"W1", "W2", "W3"}}};
    for (const Case& c : cases) {
        set(MergeCriteria.Adc, c.adc);
        runMerge();
        std::vector<std::string> orders;
        for (const app::MergeRecord& r : mergeRows()) orders.push_back(text(r.WONUMBER));
        EXPECT_EQ(rowIds(), c.ids) << c.adc;
        // Ids and orders are compared in the same row order, so together they check which order
        // went with which customer.
        EXPECT_EQ(orders, c.orders) << c.adc;
    }
}

TEST_F(MergeTest, AHandfulSelectedOutOfManyStillReadsEveryCustomer) {
    constexpr int kCustomers = 3000;
    ASSERT_EQ(station("seed " + std::to_string(kCustomers)), 0);
    selectNames("N001000", "N001004");
    // The counter keeps running from the seeding and earlier reads, so only the difference belongs
    // to this run.
    const long before = customerReads();
    runMerge();
    EXPECT_EQ(app::CallResponse, 1);
    // Every customer and the read that found the end.
    EXPECT_EQ(customerReads() - before, kCustomers + 1);
    std::vector<std::string> names;
    for (const app::MergeRecord& r : mergeRows()) names.push_back(text(r.LNAME));
    // Sorted, so the check does not depend on the order in which the seed stored the customers.
    // Both ends of the range are included, which gives five names from N001000 to N001004.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"N001000", "N001001", "N001002", "N001003", "N001004"}));
    EXPECT_EQ(shown.back().text, "Process Completed");
    // The percentage follows the customers read, not the rows written, so it reaches 100 with five
    // rows out of 3000 customers.
    EXPECT_EQ(shown[shown.size() - 2].text, "100.0% Completed");
}

TEST_F(MergeTest, AnotherProgramHoldingTheMergeFileGetsMessage30AndOnlyThisRunsRows) {
    addCustomers({{"C1", "Adams"}, {"C2", "Baker"}, {"C3", "Clark"}});
    runMerge();
    ASSERT_EQ(mergeRows().size(), 3u);
    QProcess holder;
    holder.start(QString::fromLatin1(QZ_BATCH_STATION), {"hold-merge", "STOP"});
    ASSERT_TRUE(holder.waitForStarted());
    // The holder prints "ready" once it has the merge file open; starting the merge earlier could
    // find the file still free.
    ASSERT_TRUE(uitest::pumpUntil([&] {
        holder.waitForReadyRead(10);
        return holder.peek(64).startsWith("ready");
    }));
    // Takes Adams and Baker but not Clark, so a row C3 afterwards could only be a leftover of the
    // first run.
    selectNames("A", "Bz");
    startProcedure(&app::BTCHMERGE, 0);
    Box box;
    ASSERT_TRUE(answer(QMessageBox::Ok, &box));
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(box.caption, "File Access Error");
    // rfind with position 0 matches at the start of the text only, so this checks the beginning
    // and leaves the system's error text open.
    EXPECT_EQ(box.text.rfind("File (Merge File) could not be opened.  Error: ", 0), 0u) << box.text;
    // The message does not end the run: after OK it goes on, responds 1 and leaves its own two
    // rows.
    EXPECT_EQ(app::CallResponse, 1);
    EXPECT_EQ(rowIds(), (std::vector<std::string>{"C1", "C2"}));
    std::ofstream("STOP").put('\n');
    ASSERT_TRUE(holder.waitForFinished(20000));
    EXPECT_EQ(holder.exitCode(), 0) << holder.readAllStandardError().toStdString();
    // The next run empties the file in place again.
    runMerge();
    // The name range from above is still set, so the same two rows are expected; four would mean
    // that the file had not been emptied.
    EXPECT_EQ(rowIds(), (std::vector<std::string>{"C1", "C2"}));
}

// A second merge of the same program while the first one writes: message 30 and no row of its
// own; the first run's file stays whole.
TEST_F(MergeTest, ASecondMergeWhileOneRunsWritesNothing) {
    constexpr int kCustomers = 3000;
    ASSERT_EQ(station("seed " + std::to_string(kCustomers)), 0);
    bool second = false;
    // Takes the place of the fixture's observer, so shown stays empty and pressCancelAtBar has no
    // effect in this test.
    ui::setProgressObserver([&](std::string_view, int bar) {
        // At 20 percent the first run is in the middle of writing. The flag is set before the
        // start, so the updates that follow cannot start a third run.
        if (bar < 20 || second) return;
        second = true;
        ui::start(app::BTCHMERGE());
    });
    startProcedure(&app::BTCHMERGE, 0);
    Box box;
    ASSERT_TRUE(answer(QMessageBox::Ok, &box));
    // The message belongs to the second run, which finds the merge file already opened by the
    // first.
    EXPECT_EQ(box.text.rfind("File (Merge File) could not be opened.  Error: File already open", 0),
              0u)
        << box.text;
    ASSERT_TRUE(waitUntilDone());
    // Both runs have to be over before the rows are counted and before the local flag that the
    // observer refers to goes away.
    ASSERT_TRUE(uitest::pumpUntil([] { return ui::liveThreads() == 0; }));
    EXPECT_EQ(app::CallResponse, 1);
    // One row for each customer: the second run neither emptied the file nor added rows of its
    // own.
    EXPECT_EQ(mergeRows().size(), size_t(kCustomers));
}

// The third add fails, so C1 and C2 are stored, C3 is not, and the run ends before C4. The
// response is still 1, as after a complete run.
TEST_F(MergeTest, AFailedAddIsShownAndEndsTheRunKeepingTheRowsBefore) {
    addCustomers({{"C1", "Adams"}, {"C2", "Baker"}, {"C3", "Clark"}, {"C4", "Dunn"}});
    failAddAt = 3;
    startProcedure(&app::BTCHMERGE, 0);
    Box box;
    ASSERT_TRUE(answer(QMessageBox::Ok, &box));
    ASSERT_TRUE(waitUntilDone());
    EXPECT_NE(box.text.find("the Merge File file.  Error: Access denied (5)"), std::string::npos)
        << box.text;
    EXPECT_EQ(app::CallResponse, 1);
    EXPECT_EQ(rowIds(), (std::vector<std::string>{"C1", "C2"}));
}

TEST_F(MergeTest, CancelKeepsTheRowsWrittenSoFar) {
    constexpr int kCustomers = 3000;
    ASSERT_EQ(station("seed " + std::to_string(kCustomers)), 0);
    // One percent is 30 customers here, and the press comes at the first update with the bar at 40
    // or more.
    pressCancelAtBar = 40;
    runMerge();
    EXPECT_EQ(app::CallResponse, 2);
    const size_t rows = mergeRows().size();
    EXPECT_GE(rows, size_t(kCustomers * 40 / 100 - 5));
    // 3000 * 40 / 100 is 1200, so 1195 to 1205 rows may be there: all those written before the
    // Cancel was served, with none taken back.
    EXPECT_LE(rows, size_t(kCustomers * 40 / 100 + 5));
}

} // namespace
