/*
 * Completes file names and takes them apart by their text alone, on the last '/' and the last '.';
 * only isDirectory asks the file system.
 */
#include "drivers/dbase3/Db3Names.h"

#include "platform/core/Operations.h"

#include <climits>
#include <sys/stat.h>

namespace qz::db3 {

// A dot counts only after the last slash: "data.d/ITEMS" has no extension, "data/ITEMS.DBF" has
// one.
bool hasExtension(std::string_view name) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

std::string withExtension(std::string_view name, std::string_view extension) {
    std::string out(name);
    if (hasExtension(name)) out.erase(out.rfind('.'));
    out += extension;
    return out;
}

int completeName(std::string_view name, std::string_view extension, std::string& out) {
    // The limit applies to the name as declared, before the extension is added; the completed path
    // is checked separately below.
    if (name.empty() || name.size() > kMaxDeclaredName) return err::BadName;
    out = hasExtension(name) ? std::string(name) : std::string(name) + std::string(extension);
    return out.size() >= PATH_MAX ? err::PathInvalid : err::None;
}

std::string directoryOf(std::string_view name) {
    const size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash + 1));
}

std::string baseNameOf(std::string_view name) {
    const size_t slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

bool isDirectory(const std::string& name) {
    // stat follows symbolic links, so a link to a directory counts as one.
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace qz::db3
