/*
 * Totals a work order's detail lines by reading the detail file in work order number order until
 * the number changes or a read fails.
 */
#include "app/procedures/AmountDue.h"

#include "app/data/Files.h"
#include "app/data/RecordImage.h"
#include "app/data/Records.h"
#include "app/data/UseCounts.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"

#include <cstring>

namespace qz::app {

void ComputeAmountDue() {
    useFile(WorkDetailFile);
    useFile(WorkOrderFile);
    clearRecord(WorkDetailFile);
    double due = 0;
    std::memcpy(WDT.WO_NUMBER, WRK.WO_NUMBER, sizeof WDT.WO_NUMBER);
    files::setKeyValue(WorkDetailFile, WDT_WONUMBERSORT);
    for (;;) {
        files::next(WorkDetailFile);
        // The key only sets where reading starts, so the number is compared after each read. Lines
        // of 2 at 15.00 and 1 at -5.00 give 25.00; an order without lines gets 0.
        if (rt::errorCode() != 0 ||
            std::memcmp(WDT.WO_NUMBER, WRK.WO_NUMBER, sizeof WDT.WO_NUMBER) != 0)
            break;
        due += double(WDT.QUANTITY) * double(WDT.CHARGE);
    }
    WRK.AMOUNTDUE = due;
    leaveFile(WorkOrderFile);
    leaveFile(WorkDetailFile);
}

} // namespace qz::app
