/*
 * Takes and releases byte-range locks through the file service and mirrors them in the lock table
 * of the current engine context. Locking and unlocking call the service first and change the table
 * only afterwards, so that an entry stands for a lock that was granted. DOS error numbers are
 * translated to engine results on the way out.
 */
#include "drivers/dbase3/RegionLocks.h"

#include "drivers/dbase3/EngineContext.h"
#include "platform/core/DosErrors.h"

#include <algorithm>

namespace qz::xb {
namespace {

constexpr int DosInvalidFunction = 1;
constexpr int DosSharingBufferExceeded = 36;

// Matches the exact triple only: an entry for 10 bytes at offset 100 is not found by asking for 5
// bytes at 100.
std::vector<LockEntry>::iterator findEntry(std::vector<LockEntry>& locks, FileId file,
                                           uint64_t offset, uint64_t length) {
    return std::find_if(locks.begin(), locks.end(), [&](const LockEntry& e) {
        return e.file == file && e.offset == offset && e.length == length;
    });
}

} // namespace

Result lockError(int dosError) {
    switch (dosError) {
    case dos::Ok:
        return code::Ok;
    case dos::LockViolation:
        return code::LockViolation;
    case DosSharingBufferExceeded:
        return code::SharingBufferOverflow;
    case dos::InvalidHandle:
        return code::InvalidHandle;
    case DosInvalidFunction:
        return code::InvalidCommand;
    default:
        return unmappedDosError(dosError);
    }
}

Result lockRegion(FileId file, uint64_t offset, uint64_t length) {
    EngineContext* ctx = context();
    if (!ctx) return code::TaskLookupFailed;
    // Checked before the lock is taken, since a granted lock without a table entry would be missed
    // by unlockAllRegions.
    if (ctx->locks.size() >= LockCapacity) return code::LockBufferOverflow;
    if (const Result r = lockError(fileIo().lock(file, offset, length, true))) return r;
    ctx->locks.push_back({offset, length, file});
    return code::Ok;
}

Result unlockRegion(FileId file, uint64_t offset, uint64_t length) {
    EngineContext* ctx = context();
    if (!ctx) return code::TaskLookupFailed;
    if (const Result r = lockError(fileIo().unlock(file, offset, length))) return r;
    auto it = findEntry(ctx->locks, file, offset, length);
    // A region that was unlocked but has no entry still counts as success.
    if (it != ctx->locks.end()) ctx->locks.erase(it);
    return code::Ok;
}

bool isLocked(FileId file, uint64_t offset, uint64_t length) {
    EngineContext* ctx = context();
    return ctx && findEntry(ctx->locks, file, offset, length) != ctx->locks.end();
}

Result unlockAllRegions(FileId file) {
    EngineContext* ctx = context();
    if (!ctx) return code::TaskLookupFailed;
    Result first = code::Ok;
    for (size_t i = 0; i < ctx->locks.size();) {
        const LockEntry e = ctx->locks[i];
        if (e.file != file) {
            ++i;
            continue;
        }
        const Result r = lockError(fileIo().unlock(file, e.offset, e.length));
        if (r && !first) first = r;
        // The entry goes even if its unlock failed, and the loop carries on with the rest. i stays
        // put because the next entry slides into this place.
        ctx->locks.erase(ctx->locks.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return first;
}

void forgetRegionsBelow(FileId file, uint64_t end) {
    EngineContext* ctx = context();
    if (!ctx) return;
    // Only entries that lie wholly below end are dropped: with end 100, a lock on 90 to 99 goes,
    // while one of 10 bytes at 95 ends at 105 and stays.
    std::erase_if(ctx->locks,
                  [&](const LockEntry& e) { return e.file == file && e.offset + e.length <= end; });
}

} // namespace qz::xb
