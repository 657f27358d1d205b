#pragma once
#include "drivers/dbase3/OpenFile.h"
#include "drivers/dbase3/XbCodes.h"

// Whole-file locks of indexes (offset 0, 512 bytes: the header page) and memo files (offset
// 0, 24 bytes: the header). Locking re-reads the protected header through the control
// block's reloadHeader; unlocking marks it stale.
namespace qz::xb {

inline constexpr uint64_t IndexLockLength = 512;
inline constexpr uint64_t MemoLockLength = 24;

// For the index and memo layers, on their own control blocks.
Result lockWhole(OpenFile& file, uint64_t length);
Result unlockWhole(OpenFile& file, uint64_t length);

Result indexLock(int handle);
Result indexUnlock(int handle);
Result memoLock(int handle);
Result memoUnlock(int handle);

} // namespace qz::xb
