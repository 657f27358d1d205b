/*
 * Turns the rows of LockTable into byte ranges and takes them through the file layer. The writer
 * range spans all the reader slots, so a writer excludes readers, while readers on different slots
 * coexist. SbyOperationLocks holds at most one of the two and retries while busy; LockRecord
 * reports a conflict to its caller instead.
 */
#include "drivers/stormbay/LockSpace.h"

#include "drivers/stormbay/InternalError.h"
#include "platform/core/DosErrors.h"
#include "platform/core/Runtime.h"

#include <chrono>
#include <thread>

namespace qz::sby {
namespace {

// DOS "function not available": the file system has no lock support.
constexpr int NoLockSupport = 1;

const SbyLockRow& rowOf(SbyLock lock) {
    for (const SbyLockRow& row : LockTable)
        if (row.lock == lock) return row;
    internalError(check::LockFailed);
}

// 0 taken, LockViolation busy; other errors are internal.
int lockOnce(FileId handle, SbyLockRange range) {
    const int rc = fileIo().lock(handle, range.offset, range.length, true);
    // Without lock support the lock counts as taken, so the retry loops end instead of spinning.
    if (rc == dos::Ok || rc == NoLockSupport) return dos::Ok;
    if (rc == dos::LockViolation) return rc;
    internalError(check::LockFailed);
}

void waitBriefly() {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

} // namespace

SbyLockRange lockRange(SbyLock lock, uint32_t n) {
    const SbyLockRow& row = rowOf(lock);
    return {uint32_t(LockBase + row.offset + n), row.length};
}

uint32_t identifierLockNumber(const SbyId& id) {
    // Bytes 05 01 00 00 give 0x105, which lockRange places at 0x80000000 + 0x400 + 0x105 =
    // 0x80000505.
    return uint32_t(id[0]) | uint32_t(id[1]) << 8 | uint32_t(id[2]) << 16 | uint32_t(id[3]) << 24;
}

bool SbyOperationLocks::tryLock(SbyLockRange range) {
    return lockOnce(handle_, range) == dos::Ok;
}

void SbyOperationLocks::TakeReaderSlot() {
    if (held_ == Held::Reader) return;
    Release();
    if (!slotChosen_) {
        slot_ = uint32_t(rt::clockHundredths() % ReaderSlots);
        slotChosen_ = true;
    }
    for (uint32_t tried = 0;; ++tried) {
        if (tryLock(lockRange(SbyLock::ReaderSlot, slot_))) break;
        // Slot 1023 is followed by slot 0. The pause comes only after 1024 failed tries, a full
        // round.
        slot_ = (slot_ + 1) % ReaderSlots;
        // Every slot busy means a writer holds them all: wait for it.
        if (tried % ReaderSlots == ReaderSlots - 1) waitBriefly();
    }
    held_ = Held::Reader;
}

void SbyOperationLocks::TakeWriterLock() {
    if (held_ == Held::Writer) return;
    // A reader slot lies inside the writer's range, so it is given up first. Another user may get
    // in between, so the change from reader to writer is not atomic.
    Release();
    while (!tryLock(lockRange(SbyLock::Writer, 0))) waitBriefly();
    held_ = Held::Writer;
}

void SbyOperationLocks::Release() {
    if (held_ == Held::Reader) {
        // slot_ must still be the number that was locked; TakeReaderSlot changes it only while
        // nothing is held.
        const SbyLockRange range = lockRange(SbyLock::ReaderSlot, slot_);
        fileIo().unlock(handle_, range.offset, range.length);
    } else if (held_ == Held::Writer) {
        const SbyLockRange range = lockRange(SbyLock::Writer, 0);
        fileIo().unlock(handle_, range.offset, range.length);
    }
    held_ = Held::None;
}

Result LockRecord(FileId handle, const SbyId& id) {
    return lockOnce(handle, lockRange(SbyLock::Identifier, identifierLockNumber(id)));
}

void UnlockRecord(FileId handle, const SbyId& id) {
    const SbyLockRange range = lockRange(SbyLock::Identifier, identifierLockNumber(id));
    fileIo().unlock(handle, range.offset, range.length);
}

} // namespace qz::sby
