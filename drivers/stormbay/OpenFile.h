#pragma once
#include "drivers/stormbay/FileHeader.h"
#include "drivers/stormbay/LockSpace.h"
#include "drivers/stormbay/PhysicalFile.h"
#include "drivers/stormbay/Tree.h"
#include "drivers/stormbay/WriteControl.h"
#include "platform/core/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// One open Stormbay DOS file as all its tables share it: the physical file, its tree, the
// locks it holds around an operation and what its commit keeps between operations.
namespace qz::sby {

struct SbyOpenFile {
    std::string path;      // full path
    std::string owner;     // of the first opener
    uint16_t mode = 0;     // the first opener's access and sharing byte
    bool writable = false; // some opener asked for write access
    uint32_t uses = 0;
    std::unique_ptr<SbyPhysicalFile> physical;
    std::unique_ptr<SbyOperationLocks> locks;
    std::unique_ptr<SbyFileTree> tree; // destroyed before the physical file
    std::unique_ptr<SbyWriteControl> control;

    // The header as it was last committed: the commit writes it back at offset 0 with the
    // new log bounds, so that offset 0 keeps describing the old state until the log is applied.
    SbyHeader committed;
    // A reader that found a complete commit in the log reads through the log map; it
    // remembers the bounds it read, so the next operation need not walk the log again.
    struct LogView {
        bool active = false;
        uint32_t start = 0, end = 0, changeCounter = 0;
    } logView;
    // The open read the header without looking at its log; the first refresh does.
    bool logChecked = false;
    bool joined = false; // joined the active transaction

    SbyPhysicalFile& file() { return *physical; }
};

// Opens the DOS file (mode: access and sharing byte, plus SbyPhysicalFile::CreateWhenMissing)
// and reads its header; the file starts in read-only mode with no header current, so the
// first operation locks and refreshes it. 0, a DOS error or 36.
Result OpenSbyFile(const std::string& path, std::string_view owner, uint16_t mode,
                   std::unique_ptr<SbyOpenFile>& out);

} // namespace qz::sby
