/*
 * Cleans each wanted name to DBF characters, then assigns names in two passes that share one set
 * of taken names, so shortened and numbered names are fitted around those already reserved.
 */
#include "tools/qzdata/DbfFieldNames.h"

#include <cctype>
#include <set>

namespace qz::qzdata {
namespace {

// Upper case; any character a DBF field name cannot hold becomes '_'.
std::string dbfCharacters(const std::string& name) {
    std::string out;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        out += std::isalnum(u) && u < 0x80 ? static_cast<char>(std::toupper(u)) : '_';
    }
    // Must not be empty, because uniqueDbfNames reads an empty entry as not yet named.
    return out.empty() ? std::string("FIELD") : out;
}

std::string numbered(const std::string& name, size_t number) {
    const std::string digits = std::to_string(number);
    // Digits displace the tail only when space runs out: "DATE" with 1 gives "DATE1", "SCHEDULED_"
    // with 12 gives "SCHEDULE12".
    return name.substr(0, kDbfNameLength - digits.size()) + digits;
}

} // namespace

std::vector<std::string> uniqueDbfNames(const std::vector<std::string>& wanted) {
    std::vector<std::string> names(wanted.size());
    std::set<std::string> taken;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const std::string name = dbfCharacters(wanted[i]);
        if (name.size() <= kDbfNameLength && taken.insert(name).second) names[i] = name;
    }
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (!names[i].empty()) continue;
        const std::string name = dbfCharacters(wanted[i]);
        std::string candidate = name.substr(0, kDbfNameLength);
        // The insert both tests and reserves; numbering restarts from the cleaned name each time,
        // so digits don't pile up.
        for (size_t n = 1; !taken.insert(candidate).second; ++n) candidate = numbered(name, n);
        names[i] = candidate;
    }
    return names;
}

std::string elementDbfName(const std::string& name, size_t number) {
    return numbered(dbfCharacters(name), number);
}

} // namespace qz::qzdata
