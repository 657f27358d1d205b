/*
 * Resets both sets of criteria, applies the options in the order given and then runs the merge, so
 * a refused value ends with 2 before the merge file has been touched.
 */
#include "app/batch/MergeCommand.h"

#include "app/batch/MergeCriteria.h"
#include "app/batch/MergeProcess.h"
#include "app/reports/CriteriaOptions.h"

#include <cstdio>

namespace qz::app {

ui::Task<int> mergeWithCriteria(std::vector<std::pair<std::string, std::string>> criteria) {
    setInitialCriteria();
    setInitialMergeCriteria();
    for (const auto& [option, value] : criteria) {
        if (const std::string refused = setCriterion(option, value); !refused.empty()) {
            std::fprintf(stderr, "joblynx: %s\n", refused.c_str());
            co_return 2;
        }
        if (option.starts_with("--name-")) MergeCriteria.NameOn = 1;
    }
    auto run = runMerge();
    co_return co_await run;
}

} // namespace qz::app
