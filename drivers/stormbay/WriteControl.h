#pragma once
#include "drivers/stormbay/PhysicalFile.h"
#include "drivers/stormbay/RecordKeys.h"
#include "platform/core/Result.h"

// What the record operations ask of the layer that owns a physical file's write mode, its
// locks and its commit. Record operations switch to write mode first and leave the commit of
// their changes to the end of the operation; only a key build commits on its way, so that an
// interrupted build resumes from its stored progress.
namespace qz::sby {

class SbyWriteControl {
public:
    virtual ~SbyWriteControl() = default;
    // Leaves read-only mode for a write operation: 0 or an error.
    virtual Result BeginWrite(SbyPhysicalFile& file) = 0;
    // Commits the changes made so far and stays in write mode: 0 or the commit's error.
    virtual Result Commit(SbyPhysicalFile& file) = 0;
    // A record lock (the record's stored number): true when taken, false when another
    // user holds it.
    virtual bool LockRecord(SbyPhysicalFile& file, const SbyId& record) = 0;
    virtual void UnlockRecord(SbyPhysicalFile& file, const SbyId& record) = 0;
};

} // namespace qz::sby
