#pragma once
#include "drivers/stormbay/OpenFile.h"
#include "platform/core/Result.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The open Stormbay DOS files of this process, one entry per full path: all tables whose
// names resolve to one path share one physical file, opened with the access mode and owner
// text of the first table and closed when the last one leaves.
namespace qz::sby {

class SbyOpenFileList {
public:
    // Shares the entry for path or opens it. A later opener asking for write access makes a
    // read-only entry writable. 0, a DOS error or 36.
    Result Open(const std::string& path, std::string_view owner, uint16_t mode, SbyOpenFile*& out);
    // Drops one use; the last one closes the file (uncommitted changes are dropped).
    void Release(SbyOpenFile& file);
    SbyOpenFile* find(std::string_view path) const;
    SbyOpenFile* find(const SbyPhysicalFile& physical) const;
    size_t size() const { return entries_.size(); }

private:
    std::vector<std::unique_ptr<SbyOpenFile>> entries_;
};

// The list of the loaded driver.
SbyOpenFileList& openFiles();

} // namespace qz::sby
