#pragma once
#include "app/browse/BrowseDefinition.h"
#include "platform/ui/Task.h"

// The browse engine: a list window over one key of one file that never holds more than the
// page of rows its list shows, and reads the file again from stored row positions whenever
// a scroll leaves the page. Insert, Change and Delete hand the highlighted record to the
// browse's update form. With CallRequest 4 the browse picks a record for its caller: Select
// leaves it in the record buffer and CallResponse 1.
namespace qz::app {

ui::Task<void> runBrowse(const BrowseDefinition& definition);

} // namespace qz::app
