/*
 * Takes and releases locks on single records, on the record count in the header and on the whole
 * file. Byte ranges are locked through the region functions, while lockState and lockCount in the
 * table summarise what is held and must change together with them. Gaining the count or the whole
 * file rereads the record count; giving it up marks the header stale. The functions taking a
 * handle look up the table, call these helpers and pass the result through setError.
 */
#include "drivers/dbase3/DbfInternal.h"
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/RegionLocks.h"

namespace qz::xb {
namespace dbf {

// Records count from 1: with a 129-byte header and 50-byte records, record 3 is the range of 50
// bytes at 129 + 2 * 50 = 229.
bool recordLocked(const DbfTable& t, uint32_t r) {
    return t.lockState == lockstate::Whole ||
           isLocked(t.file, recordOffset(t, r), t.header.recordLength);
}

bool countLocked(const DbfTable& t) {
    return t.lockState == lockstate::Whole || (t.lockState & lockstate::Count);
}

Result lockRecordOf(DbfTable& t, uint32_t r) {
    // Record 0 would wrap r - 1 in recordOffset to a huge offset.
    if (r < 1) return code::SeekFailed;
    // A second lock of the same record succeeds without raising lockCount, so locks do not nest
    // and one unlock releases it.
    if (recordLocked(t, r)) return code::Ok;
    if (const Result e = lockRegion(t.file, recordOffset(t, r), t.header.recordLength)) return e;
    t.lockState |= lockstate::Records;
    ++t.lockCount;
    return code::Ok;
}

Result unlockRecordOf(DbfTable& t, uint32_t r) {
    if (r < 1 || !(t.lockState & lockstate::Records)) return code::Ok;
    const uint64_t offset = recordOffset(t, r);
    if (!isLocked(t.file, offset, t.header.recordLength)) return code::Ok;
    if (const Result e = unlockRegion(t.file, offset, t.header.recordLength)) return e;
    --t.lockCount;
    // lockCount includes the count lock, which must not keep the Records flag alive. With the
    // count and two records held it is 3; after one release 2 - 1 = 1 keeps the flag, after the
    // next 1 - 1 = 0 clears it.
    const int recordLocks = t.lockCount - ((t.lockState & lockstate::Count) ? 1 : 0);
    if (recordLocks <= 0) t.lockState &= static_cast<uint8_t>(~lockstate::Records);
    return code::Ok;
}

Result lockCountOf(DbfTable& t) {
    if (countLocked(t)) return code::Ok;
    if (const Result e = lockRegion(t.file, CountOffset, CountLength)) return e;
    t.lockState |= lockstate::Count;
    ++t.lockCount;
    t.headerStale = false;
    // If the reread fails, its error is returned with the lock still held and recorded.
    return rereadCount(t);
}

Result unlockCountOf(DbfTable& t) {
    if (t.lockState == lockstate::Whole || !(t.lockState & lockstate::Count)) return code::Ok;
    if (const Result e = unlockRegion(t.file, CountOffset, CountLength)) return e;
    t.lockState &= static_cast<uint8_t>(~lockstate::Count);
    --t.lockCount;
    // Other programs can append once the lock is gone, so the count in memory may be out of date.
    t.headerStale = true;
    return code::Ok;
}

Result unlockAllOf(DbfTable& t) {
    const Result r = unlockAllRegions(t.file);
    // Must be tested before lockState is reset below. The reset happens whatever unlockAllRegions
    // returned.
    if (t.lockState == lockstate::Whole || (t.lockState & lockstate::Count)) t.headerStale = true;
    t.lockState = lockstate::None;
    t.lockCount = 0;
    return r;
}

} // namespace dbf

namespace {

// Selects the table of a lock call; InvalidHandle / TaskLookupFailed when there is none.
DbfTable* lockTarget(int handle, Result& r) {
    // r is set in advance and has meaning only when the returned pointer is null.
    r = context() ? code::InvalidHandle : code::TaskLookupFailed;
    return context() ? dbfTable(handle) : nullptr;
}

// Takes the whole file, then forgets the smaller locks it replaced: a failed lock leaves the
// record and count locks as they were.
Result lockWholeTable(DbfTable& t) {
    if (t.lockState == lockstate::Whole) return code::Ok;
    EngineContext* ctx = context();
    size_t own = 0;
    for (const LockEntry& e : ctx->locks) own += e.file == t.file;
    // This file's entries will be replaced by a single one, so they are left out: with 5 entries,
    // 4 of them its own, 1 counts. Testing before the lock call means a full list changes nothing.
    if (ctx->locks.size() - own >= LockCapacity) return code::LockBufferOverflow;
    if (const Result e = lockError(fileIo().lock(t.file, 0, dbf::WholeLength, true))) return e;
    forgetRegionsBelow(t.file, dbf::WholeLength);
    // any lock beyond the whole-file region
    if (const Result e = unlockAllRegions(t.file)) return e;
    ctx->locks.push_back({0, dbf::WholeLength, t.file});
    t.lockState = lockstate::Whole;
    t.lockCount = 1;
    t.headerStale = false;
    return dbf::rereadCount(t);
}

} // namespace

Result lockRecord(int handle, uint32_t r) {
    Result e;
    DbfTable* t = lockTarget(handle, e);
    return t ? setError(dbf::lockRecordOf(*t, r)) : setError(e);
}

Result unlockRecord(int handle, uint32_t r) {
    Result e;
    DbfTable* t = lockTarget(handle, e);
    return t ? setError(dbf::unlockRecordOf(*t, r)) : setError(e);
}

Result lockCount(int handle) {
    Result e;
    DbfTable* t = lockTarget(handle, e);
    return t ? setError(dbf::lockCountOf(*t)) : setError(e);
}

// Pending appends are written while the count is still held, so no other program can take
// their record numbers.
Result unlockCount(int handle) {
    Result e;
    DbfTable* t = lockTarget(handle, e);
    if (!t) return setError(e);
    if (const Result f = dbf::flushBlock(*t)) return setError(f);
    return setError(dbf::unlockCountOf(*t));
}

Result lockFile(int handle) {
    Result e;
    DbfTable* t = lockTarget(handle, e);
    return t ? setError(lockWholeTable(*t)) : setError(e);
}

Result unlockAll(int handle) {
    Result e;
    DbfTable* t = lockTarget(handle, e);
    if (!t) return setError(e);
    // A failed flush returns before anything is unlocked, so the caller still holds its locks.
    if (const Result f = dbf::flushBlock(*t)) return setError(f);
    return setError(dbf::unlockAllOf(*t));
}

} // namespace qz::xb
