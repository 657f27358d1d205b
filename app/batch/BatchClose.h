#pragma once
#include "platform/ui/Task.h"

// The batch close: walks every work order in the file's physical order and marks "Completed"
// each one still "Open" with nothing left to pay. CallResponse is 1 when the file was read to
// its end, 2 when cancelled or when there is no work order.
namespace qz::app {

ui::Task<void> BTCHCLOSEWO();

// The same for a script: 0 when every work order was rewritten, 1 when one could not be.
ui::Task<int> runBatchClose();

} // namespace qz::app
