#include "drivers/stormbay/Commit.h"
#include "drivers/stormbay/LockSpace.h"
#include "drivers/stormbay/SbyHandlers.h"
#include "platform/core/DosErrors.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"

namespace qz::sby {
namespace {

// Between two attempts of a waiting read or lock.
constexpr uint32_t RetryPause = 5;

uint32_t clockNow() {
    return static_cast<uint32_t>(rt::clockHundredths());
}

// Whether more than `seconds` have passed since start, in the 32-bit hundredths of the clock.
bool timedOut(uint32_t start, int16_t seconds) {
    // Unsigned subtraction stays right when the clock wraps: start 4294967290 and now 4 give 10.
    // With 2 seconds the limit is 200, so 201 hundredths must pass. A negative value would turn
    // into a huge limit, so callers test for it first.
    return clockNow() - start > uint32_t(100) * uint32_t(seconds);
}

// A reader that waits gives up its reader slot meanwhile, so the user holding the record can
// write; a writer in a batch or transaction keeps its lock.
void pauseAccess(SbyFileRecord& rec) {
    SbyOpenFile& file = rec.file();
    if (file.file().readOnlyMode()) {
        file.locks->Release();
        file.file().invalidateHeader();
    }
    rt::sleepHundredths(RetryPause);
}

FileId handleOf(SbyFileRecord& rec) {
    return rec.file().file().handle();
}

int lockTable(SbyFileRecord& rec) {
    return LockRecord(handleOf(rec), rec.table().number) == 0 ? 0 : err::FileLocked;
}

} // namespace

// Clears the flag even when the file is closed, in which case there is nothing to unlock.
void endHold(SbyFileRecord& rec) {
    if (!(rec.requests & request::Held)) return;
    if (rec.open) UnlockRecord(handleOf(rec), rec.heldRecord);
    rec.requests &= ~request::Held;
}

int readRecord(SbyFileRecord& rec, const SbyId& record, std::optional<std::string_view> stored) {
    SbyTable& table = rec.table();
    endHold(rec);
    table.current = {};
    const bool hold = rec.requests & request::HoldNext;
    if (hold) {
        if (!stored && !table.tree.Seek(table.lookupHint,
                                        asKey(dataRecordKey(table.number, record)), SbySeek::Exact))
            return err::RecordNotFound;
        if (!table.control.LockRecord(table.file(), record)) return err::RecordHeld;
    }
    const bool memos = !(rec.requests & request::SkipMemos);
    if (const int rc = ReadRecord(table, record, {rec.record, rec.recordLength}, memos, stored)) {
        if (hold) table.control.UnlockRecord(table.file(), record);
        return rc;
    }
    rec.lastReadRecord = record;
    rec.requests &= ~(request::MemosSkipped | request::WatchKept);
    if (!memos) rec.requests |= request::MemosSkipped;
    if (hold) {
        rec.requests |= request::Held;
        rec.heldRecord = record;
    }
    if (rec.requests & request::WatchNext) {
        rec.watchCopy = table.lastRead;
        rec.requests |= request::WatchKept;
    }
    rec.requests &= ~request::OneShot;
    return 0;
}

int holdingRead(SbyFileRecord& rec, const std::function<int()>& attempt) {
    // Taken once, so the timeout spans all attempts together.
    if ((rec.requests & request::HoldNext) && rec.holdTimeout >= 0) rec.holdStart = clockNow();
    for (;;) {
        if (const int rc = beginAccess(rec)) return rc;
        const int rc = attempt();
        if (rc != err::RecordHeld || !(rec.requests & request::HoldNext)) return rc;
        if (rec.holdTimeout >= 0 && timedOut(rec.holdStart, rec.holdTimeout)) {
            rec.requests &= ~request::HoldNext;
            return rc;
        }
        pauseAccess(rec);
    }
}

int opHoldNext(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    rec.requests |= request::HoldNext;
    // A negative timeout makes holdingRead wait without limit.
    rec.holdTimeout = -1;
    return 0;
}

int opHoldNextTimed(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    rec.requests |= request::HoldNext;
    rec.holdTimeout = static_cast<int16_t>(call.args.word());
    return 0;
}

int opRelease(frame::Call& call) {
    endHold(fileRecord(call));
    return 0;
}

int opWatchNext(frame::Call& call) {
    fileRecord(call).requests |= request::WatchNext;
    return 0;
}

int opNoMemoNext(frame::Call& call) {
    fileRecord(call).requests |= request::SkipMemos;
    return 0;
}

int opLock(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    while (lockTable(rec) != 0) rt::sleepHundredths(RetryPause);
    return 0;
}

int opLockTimed(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const auto seconds = static_cast<int16_t>(call.args.word());
    const uint32_t start = clockNow();
    for (;;) {
        if (lockTable(rec) == 0) return 0;
        // Zero or negative seconds mean a single attempt.
        if (seconds <= 0 || timedOut(start, seconds)) return err::FileLocked;
        rt::sleepHundredths(RetryPause);
    }
}

int opUnlock(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    UnlockRecord(handleOf(rec), rec.table().number);
    return 0;
}

} // namespace qz::sby
