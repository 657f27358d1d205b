#pragma once
#include "platform/ui/Task.h"

#include <string>
#include <utility>
#include <vector>

// The merge run by a script: the criteria start at their initial values and the criteria
// options given change them (a name bound switches the merge's name range on).
namespace qz::app {

// The exit status: 0 when every selected customer got its row, 1 when a row could not be
// written, 2 for a criterion value that is refused.
ui::Task<int> mergeWithCriteria(std::vector<std::pair<std::string, std::string>> criteria);

} // namespace qz::app
