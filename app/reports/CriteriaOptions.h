#pragma once
#include <span>
#include <string>
#include <string_view>

// The criteria as command-line options, for reports printed without windows: one row per
// criterion, named as the README lists them (--name-start M, --recall-end 12/31/1999 ...).
namespace qz::app {

struct CriterionOption {
    const char* name;     // "--name-start"
    const char* argument; // what it takes: TEXT, DATE (mm/dd/yyyy), NUMBER or one of a list
    const char* help;
};

std::span<const CriterionOption> criterionOptions();
const CriterionOption* findCriterionOption(std::string_view name);
// Sets the criterion (a range given a bound is switched on); empty, or why the value is refused.
std::string setCriterion(std::string_view name, std::string_view value);

} // namespace qz::app
