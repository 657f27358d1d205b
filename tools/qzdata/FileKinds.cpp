#include "drivers/stormbay/DeclaredName.h"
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

std::string extensionOf(std::string_view name) {
    return std::filesystem::path{std::string(name)}.extension().string();
}

} // namespace

// An unquoted "FILE\!TABLE" reaches us as "FILE!TABLE" once the shell has taken the
// backslash, so a "!" after a Stormbay file name (no extension or .SBY in any case) before a
// table name without a dot is the table separator. A "!" inside a directory or a dBase name
// stays part of the name.
std::string declaredForm(std::string_view name) {
    if (sby::HasTablePart(name)) return std::string(name);
    const size_t lastSlash = name.rfind('/');
    const size_t bang = name.find('!', lastSlash == std::string_view::npos ? 0 : lastSlash + 1);
    if (bang == std::string_view::npos) return std::string(name);
    const std::string_view file = name.substr(0, bang);
    const std::string_view table = name.substr(bang + 1);
    const std::string extension = extensionOf(file);
    if (table.find('.') != std::string_view::npos ||
        !(extension.empty() || sameText(extension, sby::DefaultExtension)))
        return std::string(name);
    return std::string(file) + std::string(sby::TableSeparator) + std::string(table);
}

// A table part ("FILE\!TABLE") or the extension .SBY names a Stormbay file; a name without
// an extension does when FILE.SBY exists; every other name is a DBF table.
FileKind kindOf(std::string_view name) {
    if (sby::HasTablePart(name)) return FileKind::Stormbay;
    const std::string extension = extensionOf(name);
    if (sameText(extension, sby::DefaultExtension)) return FileKind::Stormbay;
    if (extension.empty() && std::filesystem::exists(std::string(name) + ".SBY"))
        return FileKind::Stormbay;
    return FileKind::Dbf;
}

} // namespace qz::qzdata
