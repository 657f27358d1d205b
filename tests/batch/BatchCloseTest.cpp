/*
 * Runs the batch close of work orders inside the test process and checks the records it leaves,
 * its response and the texts its progress window showed. A counting entry sits between the
 * application's work-order declaration and the STORMBAY driver, so a test can count rewrites or
 * make a chosen one fail. Tests seed the file first, set failPutAt or pressCancelAtBar next, and
 * then start the procedure, because SetUp resets both values. The results are read back by another
 * station, in the order in which the records were added.
 */
#include "app/batch/BatchClose.h"
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/procedures/CallWords.h"
#include "drivers/stormbay/Stormbay.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "platform/ui/ProgressWindow.h"
#include "platform/ui/Window.h"
#include "tests/batch/BatchFixture.h"
#include "tests/ui/UiTestSupport.h"

#include <QProcess>
#include <fstream>

using namespace qz;
using namespace qz::test;

namespace {

// The work-order file's driver, counting rewrites and failing the one asked for.
long puts = 0;
// Counted from 1. With 0 nothing fails, since puts is at least 1 when the two are compared.
long failPutAt = 0;

// The failing rewrite is counted too, but it never reaches STORMBAY, so the stored record keeps
// its old contents.
int32_t countingStormbay(uint16_t op, FileDeclaration* file, const uint8_t* args) {
    if (op == OP_PUT && ++puts == failPutAt) {
        rt::setError(err::AccessDenied);
        return 0;
    }
    return STORMBAY(op, file, args);
}

class BatchCloseTest : public BatchFixture {
protected:
    void SetUp() override {
        BatchFixture::SetUp();
        puts = 0;
        failPutAt = 0;
        // Seeding adds records and does not rewrite them, so puts counts the rewrites of the run
        // alone.
        app::WorkOrderFile.entry = &countingStormbay;
    }
    // The declaration is global and outlives the fixture; without the reset, later tests in this
    // program would still go through the counter.
    void TearDown() override {
        BatchFixture::TearDown();
        app::WorkOrderFile.entry = &STORMBAY;
    }
    // A fatal failure in here leaves this helper only; the test body carries on with its own
    // checks.
    void runBatchClose() {
        startProcedure(&app::BTCHCLOSEWO, 7);
        ASSERT_TRUE(waitUntilDone());
    }
};

struct StatusCase {
    const char* status;
    double due;
    const char* after;
};

TEST_F(BatchCloseTest, OpenWorkOrdersWithNothingDueAreCompletedAndEveryOneIsRewritten) {
    // Only the exact status "Open" with exactly 0 due changes. One cent due, a credit of 5 and a
    // lower-case "open" all leave the status as it was.
    const StatusCase cases[] = {
        {"Open", 0, "Completed"},
        {"Open", 0.01, "Open"},
        {"Cancelled", 0, "Cancelled"},
        {"Completed", 0, "Completed"},
        {"Open", -5, "Open"},
        {"open", 0, "open"},
        {"Completed", 12.5, "Completed"},
        {"", 0, ""},
    };
    std::vector<Order> orders;
    for (size_t i = 0; i < std::size(cases); ++i)
        orders.push_back({number(int(i)), cases[i].status, cases[i].due});
    addWorkOrders(orders);
    runBatchClose();
    EXPECT_EQ(app::CallResponse, 1);
    EXPECT_EQ(app::CallRequest, 0);
    // Eight rewrites for eight records, although the first is the only one whose status changes.
    EXPECT_EQ(puts, long(std::size(cases)));
    const std::vector<Order> stored = storedWorkOrders();
    ASSERT_EQ(stored.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(stored[i].status, cases[i].after) << cases[i].status << " " << cases[i].due;
        EXPECT_EQ(stored[i].due, cases[i].due);
    }
    EXPECT_EQ(shown.front().text, "0.0% Completed");
    EXPECT_EQ(shown.back().text, "Process Completed");
}

// 100 records of 117 bytes: each is one percent of the file.
TEST_F(BatchCloseTest, TheFirstOfAHundredRecordsShowsOnePercentAndTheLastAFullBar) {
    std::vector<Order> orders;
    // With 10 due every order stays Open, which shows that the percentage follows the records
    // handled, not the orders completed.
    for (int i = 0; i < 100; ++i) orders.push_back({number(i), "Open", 10});
    addWorkOrders(orders);
    runBatchClose();
    // Must stop the test on failure: with fewer than two entries the unsigned size() - 2 below
    // would wrap around.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "0.0% Completed");
    EXPECT_EQ(shown[0].bar, 0);
    // Percentages of the run are padded to five characters, "  1.0" like "100.0"; the opening text
    // has no padding.
    EXPECT_EQ(shown[1].text, "  1.0% Completed");
    EXPECT_EQ(shown[1].bar, 1);
    EXPECT_EQ(shown[shown.size() - 2].text, "100.0% Completed");
    EXPECT_EQ(shown[shown.size() - 2].bar, 100);
    EXPECT_EQ(shown.back().text, "Process Completed");
    EXPECT_EQ(app::CallResponse, 1);
}

TEST_F(BatchCloseTest, AnEmptyFileClosesTheWindowAtOnceAndWritesNothing) {
    runBatchClose();
    // The same response as after a Cancel, not the 1 of a run that had records.
    EXPECT_EQ(app::CallResponse, 2);
    EXPECT_EQ(puts, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "0.0% Completed");
    EXPECT_EQ(ui::findOpenWindow(ui::kProgressWindow.name), nullptr);
}

// With failPutAt at 5, records 0 to 3 are completed, the fifth rewrite fails, and records 4 to 39
// stay Open. A puts of exactly 5 shows that the failed rewrite is not tried again and no later one
// follows.
TEST_F(BatchCloseTest, AFailedRewriteIsShownOnceAndEndsTheRunKeepingWhatWasDone) {
    std::vector<Order> orders;
    for (int i = 0; i < 40; ++i) orders.push_back({number(i), "Open", 0});
    addWorkOrders(orders);
    failPutAt = 5;
    // Started without runBatchClose, which would wait for the end before the message box has been
    // answered.
    startProcedure(&app::BTCHCLOSEWO, 0);
    Box box;
    ASSERT_TRUE(answer(QMessageBox::Ok, &box));
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(box.caption, "Process PUT Error");
    EXPECT_EQ(box.text, "An error was experienced when making changes to the WRKORDR file.  "
                        "Error: Access denied (5)");
    EXPECT_EQ(app::CallResponse, 1);
    EXPECT_EQ(puts, 5);
    const std::vector<Order> stored = storedWorkOrders();
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored[i].status, i < 4 ? "Completed" : "Open") << i;
}

// Cancel pressed while a slice runs is served before the next one; another program reads the
// whole file over and over meanwhile.
TEST_F(BatchCloseTest, CancelInTheMiddleKeepsWhatWasDoneWhileAnotherProgramReads) {
    constexpr int kOrders = 2000;
    std::vector<Order> orders;
    for (int i = 0; i < kOrders; ++i) orders.push_back({number(i), "Open", 0});
    addWorkOrders(orders);
    QProcess reader;
    reader.start(QString::fromLatin1(QZ_BATCH_STATION), {"read-work-orders", "STOP"});
    ASSERT_TRUE(reader.waitForStarted());
    // The run starts only after the reader has finished one whole pass. peek leaves the output in
    // the buffer for the check of all passes below.
    ASSERT_TRUE(uitest::pumpUntil([&] {
        reader.waitForReadyRead(10);
        return reader.peek(4096).contains("pass 1:");
    }));
    pressCancelAtBar = 30;
    runBatchClose();
    EXPECT_EQ(app::CallResponse, 2);
    EXPECT_NE(shown.back().text, "Process Completed");
    // The reader looks for STOP between passes, so its last pass is always a full one. It exits
    // with the file error if a pass ended in anything but the end of the file.
    std::ofstream("STOP").put('\n');
    ASSERT_TRUE(reader.waitForFinished(20000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QList<QByteArray> passes = reader.readAllStandardOutput().trimmed().split('\n');
    // The first line of output is "ready", so three lines mean at least two passes.
    ASSERT_GE(passes.size(), 3);
    EXPECT_TRUE(passes.back().endsWith(": 2000 records")) << passes.back().toStdString();
    const std::vector<Order> stored = storedWorkOrders();
    ASSERT_EQ(stored.size(), size_t(kOrders));
    size_t completed = 0;
    while (completed < stored.size() && stored[completed].status == "Completed") ++completed;
    // Completed orders must form one unbroken run from the start of the file; a completed order
    // after an open one would mean that a record was skipped.
    for (size_t i = completed; i < stored.size(); ++i) ASSERT_EQ(stored[i].status, "Open") << i;
    // Cancel came at 30 percent, within the slice of about 1000 bytes that was running.
    EXPECT_GE(completed, size_t(kOrders * 30 / 100 - 10));
    // 2000 * 30 / 100 is 600, so 590 to 610 orders may be completed. A slice of 1000 bytes is
    // about nine records of 117 bytes, which fits into the margin of 10.
    EXPECT_LE(completed, size_t(kOrders * 30 / 100 + 10));
    EXPECT_EQ(long(completed), puts);
}

} // namespace
