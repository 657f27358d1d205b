#include "app/batch/BatchClose.h"

#include "app/batch/SlicedWalk.h"
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/data/UseCounts.h"
#include "app/procedures/CallWords.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"

namespace qz::app {

namespace {

// An open work order with nothing left to pay is done.
void closeIfPaid(WorkOrderRecord& order) {
    if (order.AMOUNTDUE == 0.0 && fieldText(order.STATUS, sizeof order.STATUS) == "Open")
        storeField(order.STATUS, sizeof order.STATUS, "Completed");
}

class BatchClose : public SlicedWalk {
public:
    ui::Task<int> run();

private:
    bool start() override { return readNext(); }
    ui::Task<void> slice() override;
    // The next work order; the response says whether there was one.
    bool readNext() {
        response_ = 2;
        if (!readCounted(WorkOrderFile)) return false;
        response_ = 1;
        return true;
    }
};

// Every record read is rewritten, changed or not; the slice ends with the next one read.
ui::Task<void> BatchClose::slice() {
    while (slices_.tickOpen()) {
        closeIfPaid(WRK);
        files::put(WorkOrderFile);
        if (rt::errorCode() != 0) {
            auto failed = writeFailed("Put", "WRKORDR");
            co_await failed;
            co_return;
        }
        if (!readNext()) {
            finish();
            co_return;
        }
    }
}

ui::Task<int> BatchClose::run() {
    CallRequest = 0;
    CallResponse = 0;
    useFile(WorkOrderFile);
    auto walked = walk(WorkOrderFile, "");
    co_await walked;
    leaveFile(WorkOrderFile);
    CallResponse = response_ ? response_ : 2;
    co_return status_;
}

} // namespace

ui::Task<int> runBatchClose() {
    BatchClose process;
    auto run = process.run();
    co_return co_await run;
}

ui::Task<void> BTCHCLOSEWO() {
    auto run = runBatchClose();
    co_await run;
}

} // namespace qz::app
