#pragma once
#include "drivers/dbase3/XbCodes.h"
#include "platform/core/FileIo.h"

#include <cstdint>

// Byte-range locks of the calling task, kept in its lock table. A lock never waits: a
// conflict with another program fails at once. Failed calls leave the lock table unchanged.
namespace qz::xb {

// Locks a region exclusively and records it (LockBufferOverflow when the table is full).
Result lockRegion(FileId file, uint64_t offset, uint64_t length);
// Unlocks a region and removes its entry (same offset, length and file) from the table.
Result unlockRegion(FileId file, uint64_t offset, uint64_t length);
// Whether exactly this region is in the calling task's lock table.
bool isLocked(FileId file, uint64_t offset, uint64_t length);
// Unlocks every region of file in table order; the first failure is returned.
Result unlockAllRegions(FileId file);
// Removes the entries of file inside [0, end) without unlocking them: a lock that covers them
// has replaced them (an open file's own locks merge).
void forgetRegionsBelow(FileId file, uint64_t end);
// The engine result for a DOS error of the lock service.
Result lockError(int dosError);

} // namespace qz::xb
