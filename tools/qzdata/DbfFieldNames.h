#pragma once
#include <string>
#include <vector>

// DBF field names for the columns of an exported table: upper case, letters, digits and '_'
// only, and at most ten characters, each different from the others.
namespace qz::qzdata {

inline constexpr size_t kDbfNameLength = 10;

// The names for the wanted ones, in the same order. A wanted name that fits and is not wanted
// earlier keeps it; a longer one keeps its first ten characters, and a name already taken
// ends in the smallest number that makes it unique ("SCHEDULED_DATE", "SCHEDULED_TIME" give
// "SCHEDULED_", "SCHEDULED1"). Names that fit are served first, so a long name never takes
// the name of a field that has it.
std::vector<std::string> uniqueDbfNames(const std::vector<std::string>& wanted);

// The name of element `number` (1-based) of an array: its name shortened so that the number
// fits behind it ("COMMISSION", 2 gives "COMMISSIO2").
std::string elementDbfName(const std::string& name, size_t number);

} // namespace qz::qzdata
