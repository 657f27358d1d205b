#include "tools/qzdata/Commands.h"

#include <cctype>
#include <filesystem>
#include <string>

namespace qz::qzdata {
namespace {

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
    return true;
}

} // namespace

// A table part ("FILE\!TABLE") or the extension .SBY names a Stormbay file; a name without
// an extension does when FILE.SBY exists; every other name is a DBF table.
FileKind kindOf(std::string_view name) {
    if (name.find("\\!") != std::string_view::npos) return FileKind::Stormbay;
    const std::filesystem::path path{std::string(name)};
    const std::string extension = path.extension().string();
    if (sameText(extension, ".SBY")) return FileKind::Stormbay;
    if (extension.empty() && std::filesystem::exists(std::string(name) + ".SBY"))
        return FileKind::Stormbay;
    return FileKind::Dbf;
}

} // namespace qz::qzdata
