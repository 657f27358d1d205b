#pragma once
#include "app/data/Records.h"

// One row of the merge file from a customer, the work order chosen for it and that work
// order's recommendation (each may be cleared: blank texts, zero numbers).
namespace qz::app {

void buildMergeRow(const CustomerRecord& customer, const WorkOrderRecord& order,
                   const WorkRecommendationRecord& recommendation, MergeRecord& row);

} // namespace qz::app
