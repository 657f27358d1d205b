#include "app/batch/BatchClose.h"

#include "app/batch/ByteSlices.h"
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/data/UseCounts.h"
#include "app/forms/ShowWarning.h"
#include "app/procedures/CallWords.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "platform/ui/ProgressWindow.h"

#include <cstring>

namespace qz::app {

namespace {

constexpr int kPutError = 31;

class BatchClose {
public:
    ui::Task<int> run();

private:
    bool readNext();
    void finish();

    ui::ProgressWindow progress_;
    ByteSlices slices_;
    int32_t response_ = 2;
    int status_ = 0;
};

// The next work order in record order, counted; false at the end or on a failed read.
bool BatchClose::readNext() {
    response_ = 2;
    files::next(WorkOrderFile);
    if (rt::errorCode() != 0) return false;
    slices_.count(files::bytes(WorkOrderFile), progress_);
    response_ = 1;
    return true;
}

void BatchClose::finish() {
    response_ = 1;
    progress_.setText("Process Completed");
    progress_.close();
}

// An open work order with nothing left to pay is done.
void closeIfPaid(WorkOrderRecord& order) {
    if (order.AMOUNTDUE == 0.0 && fieldText(order.STATUS, sizeof order.STATUS) == "Open")
        storeField(order.STATUS, sizeof order.STATUS, "Completed");
}

ui::Task<int> BatchClose::run() {
    CallRequest = 0;
    CallResponse = 0;
    useFile(WorkOrderFile);
    slices_.BytesToProcess = files::bytes(WorkOrderFile);
    progress_.open("Processing Records", "");
    files::send(WorkOrderFile, "QUICKSCAN=on");
    for (;;) {
        auto step = progress_.next();
        const ui::ProgressStep s = co_await step;
        if (s == ui::ProgressStep::Ended) break;
        if (s == ui::ProgressStep::Cancel) {
            response_ = 2;
            progress_.close();
        } else if (s == ui::ProgressStep::Start) {
            files::setFile(WorkOrderFile);
            if (!readNext()) {
                response_ = 2;
                progress_.close();
            }
        } else {
            slices_.startTick();
            while (slices_.tickOpen()) {
                closeIfPaid(WRK);
                files::put(WorkOrderFile);
                if (rt::errorCode() != 0) {
                    status_ = 1;
                    auto warning = ShowWarning(kPutError, "Put", "WRKORDR", "", "");
                    co_await warning;
                    finish();
                    break;
                }
                if (!readNext()) {
                    finish();
                    break;
                }
            }
        }
    }
    files::send(WorkOrderFile, "QUICKSCAN=off");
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
