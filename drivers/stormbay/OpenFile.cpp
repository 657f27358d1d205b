/*
 * Builds the shared state of one open file: the physical file first, then the locks, tree and
 * write control that work on it, and last the switch to read-only mode with no current header.
 */
#include "drivers/stormbay/OpenFile.h"

#include "drivers/stormbay/Commit.h"

namespace qz::sby {

Result OpenSbyFile(const std::string& path, std::string_view owner, uint16_t mode,
                   std::unique_ptr<SbyOpenFile>& out) {
    auto file = std::make_unique<SbyOpenFile>();
    // On failure out is left as it was.
    if (const int rc = SbyPhysicalFile::OpenPhysical(path, owner, mode, file->physical)) return rc;
    file->path = path;
    // The owner ends at its first zero byte, or is kept whole without one.
    file->owner = std::string(owner.substr(0, owner.find('\0')));
    file->mode = mode;
    file->writable = (mode & access::AccessMask) != access::Read;
    file->locks = std::make_unique<SbyOperationLocks>(file->physical->handle());
    file->tree = std::make_unique<SbyFileTree>(*file->physical);
    file->control = std::make_unique<SbyFileControl>(*file);
    file->committed = file->physical->header();
    // The open read the header without a lock and without looking at the log.
    file->physical->setReadOnlyMode(true);
    file->physical->invalidateHeader();
    out = std::move(file);
    return 0;
}

} // namespace qz::sby
