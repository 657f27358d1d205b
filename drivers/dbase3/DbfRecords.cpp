/*
 * Reads, writes, deletes and counts records through one record buffer, t.record. In single-record
 * mode a transfer goes straight to the file; otherwise it goes through the read-ahead block, a run
 * of consecutive records that is written back when another run is needed, or at a flush or close.
 * Calls that name a record check its number against the count, and changes take missing locks
 * first; OnDemand releases at scope end just the locks it took. In a shared table the count in
 * memory is re-read unless this task holds the count lock.
 */
#include "drivers/dbase3/DbfInternal.h"
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/SharedOpen.h"
#include "platform/core/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace qz::xb {
namespace dbf {
namespace {

// Tests r >= first before subtracting, as the difference is unsigned. With first 11 and loaded 5,
// records 11 to 15 are inside and 16 is not.
bool inBlock(const ReadAheadBlock& b, uint32_t r) {
    return b.loaded && r >= b.first && r - b.first < b.loaded;
}

// r must be in the block. With first 11 and record length 50, record 13 starts at byte 100.
uint8_t* blockSlot(DbfTable& t, uint32_t r) {
    return &t.block.data[size_t(r - t.block.first) * t.header.recordLength];
}

// Makes the block hold record r: writes the old block back, then loads up to its capacity.
Result loadBlock(DbfTable& t, uint32_t r) {
    if (inBlock(t.block, r)) return code::Ok;
    // Reading overwrites the data, so changed records must reach the file first. The caller must
    // have checked that r is at most the record count, or the subtraction below would wrap.
    if (const Result e = writeBlock(t)) return e;
    const uint32_t rl = t.header.recordLength;
    const uint32_t want = std::min(t.block.capacity, t.header.recordCount - r + 1);
    size_t got = 0;
    // Marks the block empty until the read succeeds, so a failed read cannot leave half-replaced
    // data looking valid.
    t.block.loaded = 0;
    if (fileIo().read(t.file, recordOffset(t, r), t.block.data.data(), size_t(want) * rl, got))
        return code::FileReadFailure;
    if (got < rl) return code::FileReadFailure;
    t.block.first = r;
    t.block.loaded = static_cast<uint32_t>(std::min<size_t>(got / rl, want));
    return code::Ok;
}

// Takes what a shared table's write needs and was not taken by the caller.
struct OnDemand {
    DbfTable& t;
    uint32_t record = 0; // locked here
    bool count = false;  // locked here
    // Unlocking a region this task locked fails only when the file is gone; the write's own
    // result is what the caller hears.
    ~OnDemand() {
        if (record) static_cast<void>(unlockRecordOf(t, record));
        if (count) static_cast<void>(unlockCountOf(t));
    }
    // A lock the caller already holds is not noted in record, so the destructor leaves it in
    // place.
    Result needRecord(uint32_t r) {
        if (!t.shared || recordLocked(t, r)) return code::Ok;
        if (!t.lockOnDemand) return code::MustLockFirst;
        if (const Result e = lockRecordOf(t, r)) return e;
        record = r;
        return code::Ok;
    }
    // An append passes true: its record number comes from the count, so the caller must hold the
    // lock or have opened the table with lock on demand. Flushes and updates pass false, and the
    // lock is then taken whatever that option says.
    Result needCount(bool mustBeHeld) {
        if (!t.shared || countLocked(t)) return code::Ok;
        if (mustBeHeld && !t.lockOnDemand) return code::MustLockFirst;
        if (const Result e = lockCountOf(t)) return e;
        count = true;
        return code::Ok;
    }
};

Result checkRange(DbfTable& t, uint32_t r) {
    if (const Result e = refreshCount(t)) return e;
    return r < 1 || r > t.header.recordCount ? code::SeekFailed : code::Ok;
}

} // namespace

Result rereadCount(DbfTable& t) {
    uint8_t raw[4];
    if (const Result r = readExact(t.file, CountOffset, raw, sizeof raw)) return r;
    t.header.recordCount = getLe32(raw);
    return code::Ok;
}

Result refreshCount(DbfTable& t) {
    // While this task holds the count, its own (maybe unflushed) count is the true one.
    return t.shared && !countLocked(t) ? rereadCount(t) : code::Ok;
}

// One write from offset 1 covers the three date bytes and, with withCount, the count at offset 4
// as well. Without it the count bytes in the file stay as they are.
Result writeHeaderDate(DbfTable& t, bool withCount) {
    DbfHeader& h = t.header;
    today(h.year, h.month, h.day);
    uint8_t bytes[7] = {h.year, h.month, h.day};
    putLe32(bytes + 3, h.recordCount);
    return writeAll(t.file, 1, bytes, withCount ? 7 : 3);
}

Result writeBlock(DbfTable& t) {
    ReadAheadBlock& b = t.block;
    if (!b.dirty) return code::Ok;
    OnDemand locks{t};
    // Taking the count lock re-reads the count, so a flush never writes back a stale one.
    if (const Result e = locks.needCount(false)) return e;
    const uint32_t rl = t.header.recordLength;
    if (const Result e =
            writeAll(t.file, recordOffset(t, b.first), b.data.data(), size_t(b.loaded) * rl))
        return e;
    if (const Result e = writeHeaderDate(t, true)) return e;
    if (b.appended) {
        const uint8_t eof = EndOfFile;
        // With a 97-byte header and 3 records of 20 bytes the marker goes to offset 157. Updates
        // alone do not move the end, so they skip this.
        const uint64_t end = t.header.headerLength + uint64_t(t.header.recordCount) * rl;
        if (const Result e = writeAll(t.file, end, &eof, 1)) return e;
    }
    // The flags are cleared only after every write has succeeded, so after an error the next flush
    // tries again.
    b.dirty = false;
    b.appended = false;
    return code::Ok;
}

Result flushBlock(DbfTable& t) {
    if (!t.block.dirty) return code::Ok;
    if (const Result e = writeBlock(t)) return e;
    return fileIo().flush(t.file) == 0 ? code::Ok : code::FlushFailure;
}

// r must be in range already. RecordDeleted still means that the record was loaded; callers that
// test with failed() carry on with it.
Result readRecord(DbfTable& t, uint32_t r) {
    if (t.singleRecord) {
        if (const Result e =
                readExact(t.file, recordOffset(t, r), t.record.data(), t.record.size()))
            return e;
    } else {
        if (const Result e = loadBlock(t, r)) return e;
        std::memcpy(t.record.data(), blockSlot(t, r), t.record.size());
    }
    t.current = r;
    return t.record[0] == Active ? code::Ok : code::RecordDeleted;
}

Result appendRecord(DbfTable& t, uint32_t& r) {
    const uint32_t rl = t.header.recordLength;
    const uint32_t next = t.header.recordCount + 1;
    t.record[0] = Active;
    if (t.singleRecord) {
        std::vector<uint8_t> bytes(t.record);
        bytes.push_back(EndOfFile);
        if (const Result e = writeAll(t.file, recordOffset(t, next), bytes.data(), bytes.size()))
            return e;
        t.header.recordCount = next;
        if (const Result e = writeHeaderDate(t, true)) return e;
    } else {
        ReadAheadBlock& b = t.block;
        // The record joins the block only if it follows directly on it and there is room. With
        // first 21 and loaded 4, record 25 joins; with first 11 and loaded 5 it does not, so the
        // old block is written back and a new one starts at 25.
        const bool continues = b.loaded && b.loaded < b.capacity && b.first + b.loaded == next;
        if (!continues) {
            if (const Result e = writeBlock(t)) return e;
            b.first = next;
            b.loaded = 0;
        }
        std::memcpy(&b.data[size_t(b.loaded) * rl], t.record.data(), rl);
        ++b.loaded;
        b.dirty = true;
        b.appended = true;
        t.header.recordCount = next;
    }
    t.current = next;
    r = next;
    return code::Ok;
}

Result updateRecord(DbfTable& t, uint32_t r) {
    if (t.singleRecord) {
        OnDemand locks{t};
        if (const Result e = locks.needCount(false)) return e;
        if (const Result e = writeAll(t.file, recordOffset(t, r), t.record.data(), t.record.size()))
            return e;
        if (const Result e = writeHeaderDate(t, false)) return e;
    } else {
        // May write back and replace the block, but leaves t.record, which holds the new contents,
        // alone.
        if (const Result e = loadBlock(t, r)) return e;
        std::memcpy(blockSlot(t, r), t.record.data(), t.record.size());
        t.block.dirty = true;
    }
    t.current = r;
    return code::Ok;
}

} // namespace dbf

namespace {

Result writeTable(DbfTable& t, int mode, uint32_t& r, const uint8_t* unpacked) {
    if (mode != WriteAppend && mode != WriteUpdate) return code::InvalidCommand;
    if (t.readOnly) return code::ReadOnly;
    Result status = code::Ok;
    if (mode == WriteUpdate) {
        if (r == 0) return code::SeekFailed;
        if (const Result e = dbf::refreshCount(t)) return e;
        // Writing past the last record would leave a hole and a misplaced end marker.
        if (r > t.header.recordCount) return code::SeekFailed;
    }
    // A warning such as a cut text is kept in status and returned once the write has succeeded.
    if (unpacked) {
        status = dbf::packRecord(t, unpacked);
        if (failed(status)) return status;
    }
    dbf::OnDemand locks{t};
    if (mode == WriteUpdate) {
        if (const Result e = locks.needRecord(r)) return e;
        if (const Result e = dbf::updateRecord(t, r)) return e;
    } else {
        // Taking the count lock re-reads the count: if another task has raised it from 10 to 11,
        // this record becomes 12.
        if (const Result e = locks.needCount(true)) return e;
        if (const Result e = dbf::appendRecord(t, r)) return e;
    }
    return status;
}

Result setFlag(DbfTable& t, uint32_t r, uint8_t flag) {
    if (t.readOnly) return code::ReadOnly;
    if (const Result e = dbf::checkRange(t, r)) return e;
    dbf::OnDemand locks{t};
    // In a shared table the lock comes before the read, so that no other task's locked update
    // falls between reading the record and writing it back.
    if (const Result e = locks.needRecord(r)) return e;
    if (const Result e = dbf::readRecord(t, r); failed(e)) return e;
    if (t.record[0] == flag) return code::Ok;
    t.record[0] = flag;
    return dbf::updateRecord(t, r);
}

} // namespace

Result DbfTable::shutdown() {
    // Every step runs even after an error, and first keeps the earliest one. The flush comes while
    // the table's locks are still held.
    Result first = dbf::flushBlock(*this);
    if (const Result r = dbf::unlockAllOf(*this); r && !first) first = r;
    if (fileIo().close(file) != 0 && !first) first = code::CloseFailure;
    file = NoFile;
    return first;
}

Result dbfClose(int handle) {
    if (!context()) return code::TaskLookupFailed;
    if (!dbfTable(handle)) return setError(code::InvalidHandle);
    std::unique_ptr<OpenFile> t = takeHandle(handle);
    return setError(t->shutdown());
}

Result dbfRead(int handle, uint32_t r, uint8_t* unpacked) {
    if (!context()) return code::TaskLookupFailed;
    DbfTable* t = dbfTable(handle);
    if (!t) return setError(code::InvalidHandle);
    if (const Result e = dbf::checkRange(*t, r)) return setError(e);
    const Result result = dbf::readRecord(*t, r);
    // A deleted record is unpacked too; the caller learns of the deletion from the result.
    if (!failed(result) && unpacked) dbf::unpackRecord(*t, unpacked);
    return setError(result);
}

Result dbfWrite(int handle, int mode, uint32_t& r, const uint8_t* unpacked) {
    if (!context()) return code::TaskLookupFailed;
    DbfTable* t = dbfTable(handle);
    if (!t) return setError(code::InvalidHandle);
    return setError(writeTable(*t, mode, r, unpacked));
}

Result dbfFlush(int handle) {
    if (!context()) return code::TaskLookupFailed;
    DbfTable* t = dbfTable(handle);
    if (!t) return setError(code::InvalidHandle);
    return setError(dbf::flushBlock(*t));
}

Result dbfDelete(int handle, uint32_t r) {
    if (!context()) return code::TaskLookupFailed;
    DbfTable* t = dbfTable(handle);
    if (!t) return setError(code::InvalidHandle);
    return setError(setFlag(*t, r, dbf::Deleted));
}

Result dbfRecall(int handle, uint32_t r) {
    if (!context()) return code::TaskLookupFailed;
    DbfTable* t = dbfTable(handle);
    if (!t) return setError(code::InvalidHandle);
    return setError(setFlag(*t, r, dbf::Active));
}

Result dbfRecordCount(int handle, uint32_t& count) {
    count = 0;
    if (!context()) return code::TaskLookupFailed;
    DbfTable* t = dbfTable(handle);
    if (!t) return setError(code::InvalidHandle);
    if (const Result e = dbf::refreshCount(*t)) return setError(e);
    count = t->header.recordCount;
    return setError(code::Ok);
}

} // namespace qz::xb
