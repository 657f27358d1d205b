/*
 * Keeps one counted entry per path and owns it; callers get a raw pointer. A successful Open adds
 * one use and Release takes one back, so the two must pair up, and a pointer may dangle after its
 * Release.
 */
#include "drivers/stormbay/OpenFileList.h"

#include <algorithm>

namespace qz::sby {

Result SbyOpenFileList::Open(const std::string& path, std::string_view owner, uint16_t mode,
                             SbyOpenFile*& out) {
    if (SbyOpenFile* shared = find(path)) {
        if ((mode & access::AccessMask) != access::Read) shared->writable = true;
        ++shared->uses;
        out = shared;
        return 0;
    }
    std::unique_ptr<SbyOpenFile> opened;
    // A failed open returns before entries_ or out changes, so no half-open entry can be found
    // later.
    if (const int rc = OpenSbyFile(path, owner, mode, opened)) return rc;
    opened->uses = 1;
    out = opened.get();
    entries_.push_back(std::move(opened));
    return 0;
}

void SbyOpenFileList::Release(SbyOpenFile& file) {
    if (--file.uses > 0) return;
    // Must come before the erase, which destroys the entry and leaves file dangling.
    file.locks->Release();
    std::erase_if(entries_, [&](const auto& entry) { return entry.get() == &file; });
}

SbyOpenFile* SbyOpenFileList::find(std::string_view path) const {
    for (const auto& entry : entries_)
        if (entry->path == path) return entry.get();
    return nullptr;
}

SbyOpenFile* SbyOpenFileList::find(const SbyPhysicalFile& physical) const {
    for (const auto& entry : entries_)
        if (entry->physical.get() == &physical) return entry.get();
    return nullptr;
}

SbyOpenFileList& openFiles() {
    static SbyOpenFileList list;
    return list;
}

} // namespace qz::sby
