/*
 * Takes and releases the whole-file locks of index and memo files. The handle functions pass
 * through onHandle, which resolves the handle for its file kind and records the outcome with
 * setError. lockWhole and unlockWhole keep the lock state, count and stale mark in step with the
 * region lock.
 */
#include "drivers/dbase3/IndexMemoLocks.h"

#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/RegionLocks.h"

namespace qz::xb {
namespace {

Result onHandle(int handle, FileKind kind, Result (*op)(OpenFile&, uint64_t), uint64_t length) {
    if (!context()) return code::TaskLookupFailed;
    OpenFile* file = findHandle(handle, kind);
    if (!file) return setError(code::InvalidHandle);
    return setError(op(*file, length));
}

} // namespace

// Locks do not nest: a second call returns Ok without counting, so one unlock releases the file.
Result lockWhole(OpenFile& file, uint64_t length) {
    if (file.lockState == lockstate::Whole) return code::Ok;
    if (const Result e = lockRegion(file.file, 0, length)) return e;
    file.lockState = lockstate::Whole;
    file.lockCount = 1;
    file.headerStale = false;
    return file.reloadHeader();
}

Result unlockWhole(OpenFile& file, uint64_t length) {
    if (file.lockState != lockstate::Whole) return code::Ok;
    // On failure the state stays Whole, so a later call tries the unlock again.
    if (const Result e = unlockRegion(file.file, 0, length)) return e;
    file.lockState = lockstate::None;
    file.lockCount = 0;
    file.headerStale = true;
    return code::Ok;
}

Result indexLock(int handle) {
    return onHandle(handle, FileKind::Index, lockWhole, IndexLockLength);
}
Result indexUnlock(int handle) {
    return onHandle(handle, FileKind::Index, unlockWhole, IndexLockLength);
}
Result memoLock(int handle) {
    return onHandle(handle, FileKind::Memo, lockWhole, MemoLockLength);
}
Result memoUnlock(int handle) {
    return onHandle(handle, FileKind::Memo, unlockWhole, MemoLockLength);
}

} // namespace qz::xb
