/*
 * Derives the backup and temporary file names for a pack from the path of the file being packed.
 */
#include "drivers/dbase3/PackNames.h"

#include "platform/core/FileIo.h"

namespace qz::xb {

PackNames packNames(const std::string& file, const char* backupExtension,
                    const char* temporaryExtension) {
    const size_t slash = file.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    // The directory is cut off first so that a dot in it is not taken for the extension:
    // "a.b/CUST" keeps its base name CUST.
    std::string base = file.substr(dir.size());
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos) base.resize(dot);
    PackNames names{dir + base + backupExtension, {}};
    for (unsigned n = 0;; ++n) {
        names.temporary = dir + std::to_string(n) + temporaryExtension;
        if (!fileIo().exists(names.temporary)) return names;
    }
}

} // namespace qz::xb
