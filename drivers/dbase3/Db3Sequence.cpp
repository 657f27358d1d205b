/*
 * Walks a table in record or key order. The set and reset operations store a start (record, key,
 * value) in file.start; next, previous, skip, bof and eof then go through sequentialRead and
 * findNext. frame.lastOp decides whether the start is itself the first candidate or a record
 * already read, to be moved past. findNext works on a Cursor copy, and sequentialRead writes it
 * back to file.start only after success, so a failed read or a probe leaves the position alone.
 */
#include "drivers/dbase3/Db3Handlers.h"
#include "drivers/dbase3/Db3Keys.h"
#include "drivers/dbase3/Db3Records.h"
#include "drivers/dbase3/Db3Report.h"
#include "drivers/dbase3/DbfTable.h"
#include "platform/core/Operations.h"

#include <climits>

namespace qz::db3 {

Db3Key* keyArgument(frame::Call& call);
int32_t positionNumber(const std::string& text);

namespace {

enum class Mode { Read, Skip, Probe };

Db3File& fileOf(frame::Call& call) {
    return call.record<Db3File>();
}

// Where a sequence stands while one read runs: the saved start, then the record found.
struct Cursor {
    int32_t record;
    Db3Key* key;
    xb::KeyValue value;
};

// The range test needs the set operations to have consecutive codes; the two resets are tested on
// their own.
bool positioning(uint16_t op) {
    return (op >= OP_SET_FILE && op <= OP_SET_KEY_VALUE_POINTER) || op == OP_RESET_FILE ||
           op == OP_RESET_KEY;
}

int recordCount(const Db3File& file, int32_t& count) {
    uint32_t n = 0;
    const xb::Result r = xb::dbfRecordCount(file.table, n);
    count = static_cast<int32_t>(n);
    return xb::failed(r) ? int(r) : err::None;
}

// An index position or a record number outside the table ends the sequence.
int ended(int result) {
    if (result == xb::code::Empty || result == xb::code::PastEnd ||
        result == xb::code::GreaterKey || result == xb::code::SeekFailed)
        return err::NoRecord;
    return result;
}

// Places the index on the entry after (value, record) in the direction: the first entry past
// it going forward, the last one before it going backward.
int locate(const Db3Key& key, const xb::KeyValue& value, uint32_t record, int direction,
           uint32_t& found) {
    found = record;
    const int r = seekAfter(key, value, found);
    if (direction > 0) {
        if (r != 0) return r;
        // The search can land on the starting entry itself, which is stepped over so that it is
        // not read twice.
        return found == record && atEntry(key, value, record) ? stepEntry(key, +1, found) : 0;
    }
    // Nothing lies after the place sought, so the index's last entry is the one before it.
    if (r == xb::code::PastEnd || r == xb::code::Empty) return firstEntry(key, -1, found);
    if (r != 0) return r;
    return stepEntry(key, -1, found);
}

// The first entry by the positioning operation that started the sequence.
int startInKey(Db3File& file, uint16_t op, Cursor& c, int direction, uint32_t& found,
               bool& fromRecord) {
    fromRecord = false;
    const Db3Key& key = *c.key;
    switch (op) {
    case OP_SET_KEY:
        return firstEntry(key, direction, found);
    case OP_SET_KEY_VALUE:
    case OP_SET_FILE_KEY:
        // Record 0 sorts before and UINT32_MAX after the value's own entries. With entries (A,1),
        // (B,2), (B,5), (C,3), a start at B gives record 2 going forward and record 5 going
        // backward.
        return locate(key, c.value, direction > 0 ? 0 : UINT32_MAX, direction, found);
    default:
        break;
    }
    int32_t count = 0;
    if (const int e = recordCount(file, count)) return e;
    if (op == OP_SET_KEY_RECORD && c.record <= 0) return firstEntry(key, direction, found);
    if (op == OP_SET_KEY_RECORD && c.record > count) return firstEntry(key, -1, found);
    const bool inTable = c.record > 0 && c.record <= count;
    if (!inTable && op != OP_SET_KEY_VALUE_POINTER) return xb::code::SeekFailed;
    if (inTable) {
        const xb::Result r = xb::dbfRead(file.table, static_cast<uint32_t>(c.record));
        if (xb::failed(r)) return r;
        const bool deleted = r == xb::code::RecordDeleted;
        xb::KeyValue stored;
        if (const int e = recordKeyValue(file, key, stored)) return e;
        // A value with a pointer needs the record to have the value asked for; the other starts
        // take the record unless it is deleted.
        const bool startsHere =
            op == OP_SET_KEY_VALUE_POINTER
                ? sameValue(key, stored, c.value) && (!deleted || file.has(opt::IgnoreStatus))
                : !deleted;
        if (startsHere) {
            found = static_cast<uint32_t>(c.record);
            fromRecord = true;
            return err::None;
        }
        // A deleted record still gives its key value, from which the search goes on.
        if (op != OP_SET_KEY_VALUE_POINTER) c.value = stored;
    }
    return locate(key, c.value, direction > 0 ? 0 : UINT32_MAX, direction, found);
}

// With 10 records, a pointer of 15 gives 10, and a pointer of 0 gives 1 forward or 10 backward. A
// reset keeps its number unchanged, even outside the table.
int startInRecords(Db3File& file, uint16_t op, const Cursor& c, int direction, int32_t& p) {
    int32_t count = 0;
    if (const int e = recordCount(file, count)) return e;
    p = c.record;
    if (op == OP_SET_FILE || (op == OP_SET_FILE_POINTER && c.record <= 0))
        p = direction > 0 ? 1 : count;
    else if (op == OP_SET_FILE_POINTER && c.record > count)
        p = count;
    return err::None;
}

// Finds the next record of the sequence and loads it: 0 with c.record set, 33 at an end.
int findNext(Db3File& file, uint16_t op, Cursor& c, int direction) {
    const bool first = positioning(op);
    if (!c.key) {
        int32_t p = c.record + direction;
        if (first)
            if (const int e = startInRecords(file, op, c, direction, p)) return e;
        for (;; p += direction) {
            // Only the lower end is tested here; past the upper end the load fails and ended turns
            // that into the end of the sequence.
            if (p <= 0) return err::NoRecord;
            const int e = loadRecord(file, static_cast<uint32_t>(p));
            if (e == err::RecordNotFound) continue;
            if (e) return ended(e);
            c.record = p;
            return err::None;
        }
    }
    uint32_t found = 0;
    bool fromRecord = false;
    int r = first ? startInKey(file, op, c, direction, found, fromRecord)
                  : locate(*c.key, c.value, static_cast<uint32_t>(c.record), direction, found);
    for (;;) {
        if (r != 0) return ended(r);
        const int e = loadRecord(file, found);
        // A start taken from the record itself has not placed the index on it, so there is no
        // entry to step from.
        if (e == err::RecordNotFound && !fromRecord) {
            r = stepEntry(*c.key, direction, found);
            continue;
        }
        if (e) return ended(e);
        c.record = static_cast<int32_t>(found);
        // Keeping the value lets the next read find its place again by value and record, even if
        // the index has moved meanwhile.
        return recordKeyValue(file, *c.key, c.value);
    }
}

int sequentialRead(Db3File& file, int direction, Mode mode) {
    Cursor c{file.start.record, file.start.key, file.start.value};
    const uint16_t op = file.frame.lastOp;
    int result = findNext(file, op, c, direction);
    if (mode == Mode::Probe) return result;
    if (result == err::None && mode == Mode::Read)
        result = unpackRecord(file, static_cast<uint32_t>(c.record));
    if (result == err::None) {
        if (c.key) c.key->state &= static_cast<uint8_t>(~keystate::Removed);
        // The key served only to find the first record: if that was 7, the next read goes on from
        // 8 in record order.
        if (op == OP_SET_FILE_KEY) c.key = nullptr;
        file.current = static_cast<uint32_t>(c.record);
        file.start = {c.record, c.key, c.value};
    }
    return result;
}

int readInDirection(frame::Call& call, int direction) {
    Db3File& file = fileOf(call);
    int result = enterHold(file);
    if (result == err::None) result = sequentialRead(file, direction, Mode::Read);
    // Runs even when enterHold failed, since it also ends the hold. After a good read file.current
    // is the record just read.
    result = finishHold(file, result, file.current);
    // Cleared after finishHold, whose second read of the record still needs both options.
    file.set(opt::NoMemoNext, false);
    file.set(opt::WatchNext, false);
    return report(call, file, result);
}

int probe(frame::Call& call, int direction) {
    Db3File& file = fileOf(call);
    const int result = sequentialRead(file, direction, Mode::Probe);
    call.value = result == err::None ? 0 : 1;
    return result == err::NoRecord ? err::None : report(call, file, result);
}

int startAt(frame::Call& call, int32_t record, Db3Key* key, bool withValue) {
    Db3File& file = fileOf(call);
    file.start = {record, key, {}};
    file.currentKey = key;
    if (!withValue) return err::None;
    if (!key || key->handle < 0) return err::DeclarationMismatch;
    // The value is taken from the record buffer now, so later changes to the buffer do not move
    // the start.
    return report(call, file, bufferKeyValue(file, *key, file.start.value));
}

int startInKeyOrder(frame::Call& call, int32_t record, bool withValue) {
    Db3Key* key = keyArgument(call);
    if (!key || key->handle < 0) return err::DeclarationMismatch;
    return startAt(call, record, key, withValue);
}

} // namespace

int setFile(frame::Call& call) {
    return startAt(call, 1, nullptr, false);
}

int setFilePointer(frame::Call& call) {
    return startAt(call, call.args.long32(), nullptr, false);
}

int resetFile(frame::Call& call) {
    return startAt(call, positionNumber(call.operand), nullptr, false);
}

int setKey(frame::Call& call) {
    return startInKeyOrder(call, 0, false);
}

int setKeyValue(frame::Call& call) {
    return startInKeyOrder(call, 0, true);
}

int setFileKey(frame::Call& call) {
    const int e = startInKeyOrder(call, 0, true);
    // start.key stays set for the first read; currentKey is cleared because the sequence itself
    // runs in record order.
    fileOf(call).currentKey = nullptr;
    return e;
}

int setKeyRecord(frame::Call& call) {
    Db3Key* key = keyArgument(call);
    if (!key || key->handle < 0) return err::DeclarationMismatch;
    return startAt(call, call.args.long32(), key, false);
}

int setKeyValuePointer(frame::Call& call) {
    Db3Key* key = keyArgument(call);
    if (!key || key->handle < 0) return err::DeclarationMismatch;
    return startAt(call, call.args.long32(), key, true);
}

int resetKey(frame::Call& call) {
    Db3Key* key = keyArgument(call);
    if (!key || key->handle < 0) return err::DeclarationMismatch;
    return startAt(call, positionNumber(call.operand), key, false);
}

int next(frame::Call& call) {
    return readInDirection(call, +1);
}

int previous(frame::Call& call) {
    return readInDirection(call, -1);
}

// Stops quietly at the first step that finds nothing.
int skip(frame::Call& call) {
    Db3File& file = fileOf(call);
    const int32_t count = call.args.long32();
    const int direction = count < 0 ? -1 : +1;
    // Counting in 64 bits lets the most negative 32-bit count be negated without overflow.
    for (int64_t i = 0; i < (count < 0 ? -int64_t{count} : int64_t{count}); ++i) {
        if (sequentialRead(file, direction, Mode::Skip) != err::None) break;
        // Makes the next step move on from the record just found. After setFile, a skip of 3 over
        // undeleted records passes 1, 2 and 3; without this each step would find record 1 again.
        file.frame.lastOp = OP_SKIP;
    }
    return err::None;
}

int bof(frame::Call& call) {
    return probe(call, -1);
}

int eof(frame::Call& call) {
    return probe(call, +1);
}

} // namespace qz::db3
