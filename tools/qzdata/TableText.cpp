#include "tools/qzdata/TableText.h"

#include <cstdio>

namespace qz::qzdata {

std::string csvQuoted(const std::string& text) {
    // A line end of either kind ends a CSV record unless it is quoted.
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

void printRow(const std::vector<std::string>& cells, bool csv) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) line += csv ? "," : " | ";
        line += csv ? csvQuoted(cells[i]) : cells[i];
    }
    // Written by length: a damaged field may hold NUL bytes, which must not end the row.
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}

} // namespace qz::qzdata
