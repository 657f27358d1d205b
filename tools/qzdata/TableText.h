#pragma once
#include <string>
#include <vector>

// Rows of values as the data tool prints them: " | " between cells for people, quoted CSV for
// programs.
namespace qz::qzdata {

std::string csvQuoted(const std::string& text);
void printRow(const std::vector<std::string>& cells, bool csv);

} // namespace qz::qzdata
