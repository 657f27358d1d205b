/*
 * Reads single records with an optional hold and takes the locks a write needs. A held read runs
 * enterHold, then the caller's own read, then finishHold; holdTime, holdDeadline, held and the
 * HoldGate bit in Db3File carry the state between them. loadRecord fills the table's DBF record
 * and unpackRecord moves it on into the record buffer, in that order. WriteLocks notes each lock
 * it gets, so its destructor gives back just those.
 */
#include "drivers/dbase3/Db3Records.h"

#include "drivers/dbase3/Db3Keys.h"
#include "drivers/dbase3/Db3Memos.h"
#include "drivers/dbase3/Db3Values.h"
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/IndexMemoLocks.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"

namespace qz::db3 {
namespace {

constexpr uint32_t kRetryPause = 5; // hundredths of a second between lock attempts

// A negative hold time gives a deadline already past, so the lock is tried once; a hold of 3
// seconds at clock 5000 gives 5300.
uint64_t holdDeadline(const Db3File& file) {
    const uint64_t now = rt::clockHundredths();
    if (file.holdTime < 0) return now == 0 ? 0 : now - 1;
    return now + 100ull * static_cast<uint64_t>(file.holdTime);
}

// Tries take until it succeeds or the clock passes the deadline.
template <typename Take> xb::Result untilDeadline(uint64_t deadline, Take take) {
    for (;;) {
        const xb::Result r = take();
        // The clock is checked after the attempt, so even a past deadline allows one try.
        if (!xb::failed(r) || rt::clockHundredths() > deadline) return r;
        rt::sleepHundredths(kRetryPause);
    }
}

bool shared(const Db3File& file) {
    const xb::DbfTable* table = xb::dbfTable(file.table);
    return table && table->shared;
}

} // namespace

void releaseHeld(Db3File& file) {
    // An unlock fails only on a handle that is already closed, and then nothing is held.
    if (file.held != 0 && shared(file)) static_cast<void>(xb::unlockRecord(file.table, file.held));
    file.held = 0;
}

int enterHold(Db3File& file) {
    if (file.holdTime == 0 || file.has(opt::Locked)) return err::None;
    file.holdDeadline = holdDeadline(file);
    if (shared(file)) {
        const xb::Result r =
            untilDeadline(file.holdDeadline, [&] { return xb::lockCount(file.table); });
        if (xb::failed(r)) {
            // The hold is used up here; with HoldGate still off, finishHold then only releases the
            // record held before and passes this error on.
            file.holdTime = 0;
            return err::RecordHeld;
        }
    }
    file.set(opt::HoldGate, true);
    return err::None;
}

int finishHold(Db3File& file, int result, uint32_t record, const Db3Key* key) {
    const bool gate = file.has(opt::HoldGate);
    // A hold counts for one read, whatever its result.
    file.holdTime = 0;
    if (!gate) {
        releaseHeld(file);
        return result;
    }
    file.set(opt::HoldGate, false);
    if (shared(file)) static_cast<void>(xb::unlockCount(file.table));
    // A failed held read keeps the earlier held record locked.
    if (result != err::None) return result;
    if (file.held != record) releaseHeld(file);
    if (shared(file)) {
        const bool heldAlready = file.held == record;
        // The wait shares the deadline set in enterHold, so both locks together use up one hold
        // time.
        const xb::Result r =
            untilDeadline(file.holdDeadline, [&] { return xb::lockRecord(file.table, record); });
        if (xb::failed(r)) return err::RecordHeld;
        if (!heldAlready) {
            result = loadRecord(file, record);
            if (result == err::None && key && !sameComponents(file, *key)) result = err::RecordHeld;
            if (result == err::None) result = unpackRecord(file, record);
            if (result != err::None) {
                // The load's error is what the caller hears.
                static_cast<void>(xb::unlockRecord(file.table, record));
                return result;
            }
        }
    }
    file.held = record;
    return err::None;
}

int loadRecord(Db3File& file, uint32_t record) {
    const xb::Result r = xb::dbfRead(file.table, record);
    if (r == xb::code::AccessDenied) return err::RecordHeld;
    if (r == xb::code::RecordDeleted && !file.has(opt::IgnoreStatus)) return err::RecordNotFound;
    return xb::failed(r) ? int(r) : err::None;
}

int unpackRecord(Db3File& file, uint32_t record) {
    if (const int e = readFields(file)) return e;
    file.set(opt::MemosRead, false);
    if (!file.has(opt::NoMemoNext) && !file.memos.empty()) {
        if (const int e = readMemos(file)) return e;
        file.set(opt::MemosRead, true);
    }
    if (file.has(opt::WatchNext)) {
        file.watchCopy = xb::dbfTable(file.table)->record;
        file.watchRecord = record;
    }
    // Set last, so a failed field or memo read leaves current on the earlier record.
    file.current = record;
    return err::None;
}

int duplicates(Db3File& file, const Db3Key& key, uint32_t excluded, bool& duplicate) {
    duplicate = false;
    if (key.allowsDuplicates() || !key.maintained() || key.handle < 0) return err::None;
    // When the stored record still has the buffer's key components, the write does not change this
    // key and no search is needed. The read overwrites the table's DBF record.
    if (excluded != 0) {
        const xb::Result r = xb::dbfRead(file.table, excluded);
        if (!xb::failed(r) && sameComponents(file, key)) return err::None;
    }
    xb::KeyValue value;
    if (const int e = bufferKeyValue(file, key, value)) return e;
    uint32_t found = 0;
    const int r = seekEntry(key, value, found);
    if (xb::failed(r)) return r;
    // With excluded 7, an equal entry for record 7 is its own and passes, while one for record 9
    // is a duplicate. A result that is neither 0 nor a failure means no equal entry.
    duplicate = r == 0 && found != excluded;
    if (excluded != 0)
        if (const xb::Result e = xb::dbfRead(file.table, excluded); xb::failed(e)) return e;
    return err::None;
}

int duplicatesAny(Db3File& file, uint32_t excluded, bool& duplicate) {
    for (const auto& key : file.keys) {
        if (const int e = duplicates(file, *key, excluded, duplicate)) return e;
        if (duplicate) return err::None;
    }
    return err::None;
}

// Unlocking what this task locked fails only when the file is gone; the write's own result is
// what the caller hears.
WriteLocks::~WriteLocks() {
    for (const int index : indexes_) static_cast<void>(xb::indexUnlock(index));
    if (memo_) static_cast<void>(xb::memoUnlock(file_.memo));
    if (count_) static_cast<void>(xb::unlockCount(file_.table));
    // A record locked by a hold was not noted in record_, so the hold outlives the write.
    if (record_) static_cast<void>(xb::unlockRecord(file_.table, record_));
}

// One attempt is made for each lock. On a refusal the locks already taken stay until the object
// goes.
int WriteLocks::take(uint32_t record, bool indexes, bool memo) {
    const xb::DbfTable* table = xb::dbfTable(file_.table);
    if (!table || !table->shared || file_.has(opt::Locked)) return err::None;
    if (record != 0 && record != file_.held) {
        if (const xb::Result r = xb::lockRecord(file_.table, record); xb::failed(r)) return r;
        record_ = record;
    }
    // A count or whole-table lock already in place is not noted in count_, so it stays in force
    // after the write.
    if (!(table->lockState & (xb::lockstate::Count | xb::lockstate::Whole))) {
        if (const xb::Result r = xb::lockCount(file_.table); xb::failed(r)) return r;
        count_ = true;
    }
    for (const auto& key : file_.keys) {
        if (!indexes || !key->maintained() || key->handle < 0) continue;
        if (const xb::Result r = xb::indexLock(key->handle); xb::failed(r)) return r;
        indexes_.push_back(key->handle);
    }
    if (memo && file_.memo >= 0) {
        if (const xb::Result r = xb::memoLock(file_.memo); xb::failed(r)) return r;
        memo_ = true;
    }
    return err::None;
}

} // namespace qz::db3
