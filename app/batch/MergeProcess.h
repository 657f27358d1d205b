#pragma once
#include "platform/ui/Task.h"

// The merge process: empties MRG.DBF and fills it with one row per selected customer, with the
// first of its work orders that passes the criteria and that work order's first recommendation
// in the date range. CallResponse is 1 when every customer was read, 2 when cancelled.
namespace qz::app {

ui::Task<void> BTCHMERGE();

// The same for a script: 0 when every row was written, 1 when one could not be.
ui::Task<int> runMerge();

} // namespace qz::app
