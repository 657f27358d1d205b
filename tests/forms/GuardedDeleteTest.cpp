/*
 * Runs app::GuardedDelete on stored work orders and counts what is left of the orders, their
 * detail lines and their recommendations. A test seeds records, then startDelete reads one order
 * into the application's record, notes its position and starts the delete as a UI task.
 * finishDelete pumps events until that task has written its answer into result. The two halves are
 * separate so that a test can answer a message box while the delete is waiting.
 */
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/data/UseCounts.h"
#include "app/forms/GuardedWrite.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "platform/ui/Scheduler.h"
#include "tests/forms/support/AppFixture.h"
#include "tests/forms/support/MemoryDriver.h"
#include "tests/ui/UiTestSupport.h"

#include <cstring>

using namespace qz;
using namespace qz::test;

namespace {

class WorkOrderDeleteTest : public AppFixture {
protected:
    void addLines(const char* order, int details, int recommendations) {
        Station detail(app::WorkDetailFile);
        for (int i = 0; i < details; ++i) {
            auto& d = *reinterpret_cast<app::WorkDetailRecord*>(detail.buffer.data());
            // The fill has to come first: it overwrites the whole record, numeric fields included,
            // so the values set below must follow it.
            std::memset(&d, ' ', sizeof d);
            storeField(d.WO_NUMBER, sizeof d.WO_NUMBER, order);
            d.ITEMNUMBER = uint8_t(i + 1);
            d.QUANTITY = 1.0;
            d.CHARGE = 0.0;
            files::add(detail.decl);
        }
        Station rcmd(app::WorkRecommendationFile);
        for (int i = 0; i < recommendations; ++i) {
            auto& r = *reinterpret_cast<app::WorkRecommendationRecord*>(rcmd.buffer.data());
            std::memset(&r, ' ', sizeof r);
            storeField(r.WORKORDER_NUMBER, sizeof r.WORKORDER_NUMBER, order);
            r.DATE = 80000 + i;
            files::add(rcmd.decl);
        }
    }
    // The task can outlive the call that starts it, so it takes a pointer to a member of the
    // running test and a static position rather than references to locals of startDelete.
    static ui::Task<void> erase(int* out) {
        auto guarded = app::GuardedDelete(app::WorkOrderFile, position);
        *out = co_await guarded;
    }
    void startDelete(const char* number) {
        app::useFile(app::WorkOrderFile);
        storeField(app::WRK.WO_NUMBER, sizeof app::WRK.WO_NUMBER, number);
        files::get(app::WorkOrderFile, app::WRK_WONUMBERSORT);
        EXPECT_EQ(rt::errorCode(), 0);
        position = app::recordPosition(app::WorkOrderFile);
        // -1 marks a delete still running; finishDelete waits for any other value, so the reset
        // must come before the task starts.
        result = -1;
        ui::start(erase(&result));
    }
    int finishDelete() {
        EXPECT_TRUE(uitest::pumpUntil([&] { return result != -1; }));
        // Gives back the use that startDelete took, so the two calls must come in pairs.
        app::leaveFile(app::WorkOrderFile);
        return result;
    }
    int deleteWorkOrder(const char* number) {
        startDelete(number);
        return finishDelete();
    }
    int result = -1;
    static inline std::string position;
};

} // namespace

TEST_F(WorkOrderDeleteTest, DeletesTheOrderWithAllItsLinesAndOnlyThose) {
    addWorkOrder("W1", "C1");
    addWorkOrder("W2", "C1");
    addWorkOrder("W3", "C2");
    addLines("W1", 3, 2);
    addLines("W2", 2, 1);
    // W1 goes with 3 details and 2 recommendations: 5 - 3 leaves 2 details and 3 - 2 leaves 1
    // recommendation, both of W2.
    EXPECT_EQ(deleteWorkOrder("W1"), 0);
    EXPECT_EQ(storedCount("WORKORDR"), 2u);
    EXPECT_EQ(storedCount("WRKORDR\\!WORKDTL"), 2u);
    EXPECT_EQ(storedCount("WRKORDR\\!WORKRCMD"), 1u);
    EXPECT_EQ(deleteWorkOrder("W3"), 0); // one without lines
    EXPECT_EQ(storedCount("WORKORDR"), 1u);
    EXPECT_EQ(app::useCount(app::WorkDetailFile), 0);
    EXPECT_EQ(memoryWorld().tables["WORKORDR"].lockedBy, nullptr);
}

TEST_F(WorkOrderDeleteTest, AFailedTransactionStartDeletesNothing) {
    addWorkOrder("W1", "C1");
    addLines("W1", 2, 0);
    Station other(app::WorkDetailFile);
    FileDeclaration* const held[] = {&other.decl};
    // The other station's transaction on the detail file is still open when the delete tries to
    // start its own.
    ASSERT_EQ(files::beginTransaction(held, 2), 0);
    startDelete("W1");
    Box box;
    ASSERT_TRUE(answer(QMessageBox::Ok, &box));
    EXPECT_EQ(box.caption, "Delete Operation Error");
    EXPECT_EQ(finishDelete(), 1);
    files::rollback(held);
    EXPECT_EQ(storedCount("WORKORDR"), 1u);
    EXPECT_EQ(storedCount("WRKORDR\\!WORKDTL"), 2u);
}
