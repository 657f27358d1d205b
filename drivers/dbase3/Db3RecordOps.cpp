/*
 * Carries out the record calls: adding, putting, deleting, duplicate tests, reads by key or
 * number, and the requests that prepare a later read. The engine keeps one DBF record image per
 * table, and the steps share it: a put loads the stored record there to find the old index
 * entries, then lays fields and memos over it and writes it. Old key values therefore come from
 * that image and new ones from the record buffer, and the order of steps matters. file.current
 * names the record that puts and deletes start from.
 */
#include "drivers/dbase3/Db3Handlers.h"
#include "drivers/dbase3/Db3Keys.h"
#include "drivers/dbase3/Db3Memos.h"
#include "drivers/dbase3/Db3Records.h"
#include "drivers/dbase3/Db3Report.h"
#include "drivers/dbase3/Db3Values.h"
#include "drivers/dbase3/DbfTable.h"
#include "platform/core/Operations.h"

#include <algorithm>
#include <cstdlib>

namespace qz::db3 {

Db3Key* keyArgument(frame::Call& call);
int32_t positionNumber(const std::string& text);

namespace {

Db3File& fileOf(frame::Call& call) {
    return call.record<Db3File>();
}

int finish(frame::Call& call, int result) {
    return report(call, fileOf(call), result);
}

// A read by record number, optionally checked against the key that found it.
int readRecord(Db3File& file, int32_t number, const Db3Key* key) {
    if (number <= 0) return err::RecordNotFound;
    const auto record = static_cast<uint32_t>(number);
    if (const int e = enterHold(file)) return e;
    int result = loadRecord(file, record);
    if (result == err::None && key && !sameComponents(file, *key)) result = err::RecordHeld;
    if (result == err::None) result = unpackRecord(file, record);
    return finishHold(file, result, record, key);
}

// Blanks the status byte too, so a new record doesn't inherit a '*' from the record last loaded.
void blankRecord(Db3File& file) {
    std::vector<uint8_t>& image = xb::dbfTable(file.table)->record;
    std::fill(image.begin(), image.end(), ' ');
}

// Values come from the record buffer. With changedOnly set, keys that removeChangedEntries marked
// Unchanged are skipped, as their old entries are still in place.
int addEntries(Db3File& file, uint32_t record, bool changedOnly) {
    for (const auto& key : file.keys) {
        if (!key->maintained() || key->handle < 0) continue;
        if (changedOnly && (key->state & keystate::Unchanged)) continue;
        xb::KeyValue value;
        if (const int e = bufferKeyValue(file, *key, value)) return e;
        if (const int e = addEntry(*key, value, record); stops(e)) return e;
    }
    return err::None;
}

// Fields and memos go into the blank image before dbfWrite appends it; the memos must be first
// because they put their block numbers there. Index entries come last, since they need the record
// number the append gives.
int writeNew(Db3File& file, bool withKeys) {
    releaseHeld(file);
    blankRecord(file);
    if (const int e = writeFields(file); stops(e)) return e;
    if (const int e = writeMemos(file, xb::WriteAppend)) return e;
    uint32_t record = 0;
    if (const xb::Result r = xb::dbfWrite(file.table, xb::WriteAppend, record); stops(r)) return r;
    file.current = record;
    return withKeys ? addEntries(file, record, false) : err::None;
}

int watchTest(Db3File& file, uint32_t record) {
    if (file.watchCopy.empty()) return err::None;
    const bool watched = file.watchRecord == record;
    std::vector<uint8_t> copy;
    // Takes the copy out of the file, so a watch serves one put only, even if that put is refused
    // or goes to another record.
    copy.swap(file.watchCopy);
    if (!watched) return err::None;
    const xb::Result r = xb::dbfRead(file.table, record);
    if (xb::failed(r)) return err::ChangedByOther;
    // Compares whole images, status byte included, so a change to a field outside the keys is
    // noticed as well. A record that can't be read counts as changed.
    return xb::dbfTable(file.table)->record == copy ? err::None : err::ChangedByOther;
}

// Marks each maintained key changed or unchanged against the stored current record and
// removes the old entries of the changed ones.
int removeChangedEntries(Db3File& file) {
    // Loads the stored record into the table's image, where sameComponents and recordKeyValue look
    // for the old values. This has to happen before writeFields replaces them.
    if (const xb::Result r = xb::dbfRead(file.table, file.current); xb::failed(r)) return r;
    for (const auto& key : file.keys) {
        if (!key->maintained() || key->handle < 0) continue;
        key->state &= static_cast<uint8_t>(~keystate::Unchanged);
        if (sameComponents(file, *key)) {
            key->state |= keystate::Unchanged;
            continue;
        }
        xb::KeyValue old;
        if (const int e = recordKeyValue(file, *key, old)) return e;
        if (const int e = removeEntry(*key, old, file.current); stops(e)) return e;
        key->state |= keystate::Removed;
    }
    return err::None;
}

bool anyChanged(const Db3File& file) {
    for (const auto& key : file.keys)
        if (key->maintained() && key->handle >= 0 && !(key->state & keystate::Unchanged))
            return true;
    return false;
}

// Writes the record buffer over record n and moves the entries of the keys it changed.
int writeOver(Db3File& file, uint32_t record) {
    bool duplicate = false;
    // A put over the current record mustn't find its own entries as duplicates. With record 5
    // current, a put to 5 excludes 5, while a put to 7 excludes nothing.
    const uint32_t excluded = record == file.current ? file.current : 0;
    if (const int e = duplicatesAny(file, excluded, duplicate)) return e;
    if (duplicate) return err::DuplicateKey;
    // Comes after the duplicate test, so a put refused as a duplicate leaves the indexes
    // untouched.
    if (const int e = removeChangedEntries(file)) return e;
    if (file.held == file.current)
        file.held = 0; // the put's own lock on it is given back at the end
    else
        releaseHeld(file);
    // removeChangedEntries left the current record in the image; another target has to be loaded
    // so that the status byte tested below is its own.
    if (record != file.current)
        if (const int e = xb::dbfRead(file.table, record); stops(e)) return e;
    const bool deleted = xb::dbfTable(file.table)->record[0] == '*';
    if (const int e = writeFields(file); stops(e)) return e;
    // rewrite asks for the memo lock under the same flag, so the two conditions must stay alike.
    if (file.has(opt::MemosRead))
        if (const int e = writeMemos(file, xb::WriteUpdate)) return e;
    uint32_t at = record;
    if (const int e = xb::dbfWrite(file.table, xb::WriteUpdate, at); stops(e)) return e;
    file.current = record;
    // deleteRecord took out the entries of all maintained open keys, so a recalled record needs
    // them all back, not just those of changed keys.
    if (file.has(opt::IgnoreStatus) && deleted) {
        if (const int e = xb::dbfRecall(file.table, record); stops(e)) return e;
        return addEntries(file, record, false);
    }
    return anyChanged(file) ? addEntries(file, record, true) : err::None;
}

int rewrite(Db3File& file, uint32_t record) {
    if (const int e = watchTest(file, record)) return e;
    const bool shared = xb::dbfTable(file.table)->shared;
    // Kept aside because writeOver moves file.current to the record written, while the unlock must
    // name the record locked here.
    const uint32_t locked = file.current;
    if (shared && xb::failed(xb::lockRecord(file.table, locked))) return err::AccessDenied;
    int result = err::None;
    {
        // The inner block ends the life of the write locks before the record lock is given back.
        // The target is passed as 0 when it is the current record, which is already locked above
        // on a shared table.
        WriteLocks locks(file);
        result = locks.take(record == locked ? 0 : record, true, file.has(opt::MemosRead));
        if (result == err::None) result = writeOver(file, record);
    }
    const xb::Result unlocked = shared ? xb::unlockRecord(file.table, locked) : xb::Result(0);
    // A put ends a hold on the record it locked, refused or not: the lock is gone.
    if (file.held == locked) file.held = 0;
    // An earlier error wins; a failed unlock is reported only when the put itself succeeded.
    return result == err::None && xb::failed(unlocked) ? int(unlocked) : result;
}

// Reads the old key values from the table's DBF record, so it must run while the table is still on
// the record just deleted.
int removeEntries(Db3File& file) {
    for (const auto& key : file.keys) {
        if (!key->maintained() || key->handle < 0) continue;
        xb::KeyValue value;
        if (const int e = recordKeyValue(file, *key, value)) return e;
        if (const int e = removeEntry(*key, value, file.current); stops(e)) return e;
        key->state |= keystate::Removed;
    }
    return err::None;
}

int readByPosition(frame::Call& call, const Db3Key* key) {
    return finish(call, readRecord(fileOf(call), positionNumber(call.operand), key));
}

} // namespace

Db3Key* keyArgument(frame::Call& call) {
    KeyDescriptor* descriptor = call.args.key();
    return descriptor ? static_cast<Db3Key*>(descriptor->driverKey) : nullptr;
}

// Text that starts with no number gives 0, which readRecord answers with RecordNotFound.
int32_t positionNumber(const std::string& text) {
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

int addRecord(frame::Call& call) {
    Db3File& file = fileOf(call);
    // Taken before the duplicate test and kept until the handler returns, so test and write happen
    // under the same locks.
    WriteLocks locks(file);
    if (const int e = locks.take(0, true, true)) return finish(call, e);
    bool duplicate = false;
    if (const int e = duplicatesAny(file, 0, duplicate)) return finish(call, e);
    if (duplicate) return err::DuplicateKey;
    return finish(call, writeNew(file, true));
}

int appendRecord(frame::Call& call) {
    Db3File& file = fileOf(call);
    WriteLocks locks(file);
    // The second argument is false here, unlike in addRecord: an append neither tests for
    // duplicates nor adds index entries.
    if (const int e = locks.take(0, false, true)) return finish(call, e);
    return finish(call, writeNew(file, false));
}

int putRecord(frame::Call& call) {
    Db3File& file = fileOf(call);
    return finish(call, rewrite(file, file.current));
}

// Another record than the current one is written with the current record's lock, change
// detection and old entries: for the current record this is exactly a put.
int putRecordAt(frame::Call& call) {
    const int32_t number = call.args.long32();
    if (number <= 0) return err::RecordNotFound;
    return finish(call, rewrite(fileOf(call), static_cast<uint32_t>(number)));
}

// The entries removed are those of the stored record, so a changed buffer leaves none behind.
int deleteRecord(frame::Call& call) {
    Db3File& file = fileOf(call);
    WriteLocks locks(file);
    if (const int e = locks.take(file.current, true, false)) return finish(call, e);
    // The record is marked first; if that fails, its index entries are still there.
    if (const xb::Result r = xb::dbfDelete(file.table, file.current); xb::failed(r))
        return finish(call, r);
    return finish(call, removeEntries(file));
}

int duplicateAny(frame::Call& call) {
    Db3File& file = fileOf(call);
    // A current record is left out of the test, so it isn't reported as a duplicate of itself.
    // Without one, 0 excludes nothing.
    const uint32_t excluded = (file.frame.state & frame::ST_CURRENT) ? file.current : 0;
    bool duplicate = false;
    const int e = duplicatesAny(file, excluded, duplicate);
    call.value = duplicate ? 1 : 0;
    return finish(call, e);
}

int duplicateKey(frame::Call& call) {
    Db3File& file = fileOf(call);
    const Db3Key* key = keyArgument(call);
    if (!key) return err::DeclarationMismatch;
    const uint32_t excluded = (file.frame.state & frame::ST_CURRENT) ? file.current : 0;
    bool duplicate = false;
    const int e = duplicates(file, *key, excluded, duplicate);
    call.value = duplicate ? 1 : 0;
    return finish(call, e);
}

int getByKey(frame::Call& call) {
    Db3File& file = fileOf(call);
    const Db3Key* key = keyArgument(call);
    if (!key || key->handle < 0) return err::DeclarationMismatch;
    xb::KeyValue value;
    if (const int e = bufferKeyValue(file, *key, value)) return finish(call, e);
    uint32_t record = 0;
    const int r = seekEntry(*key, value, record);
    if (xb::failed(r)) return finish(call, r);
    // seekEntry also answers with positions that aren't errors, such as 204 on the next greater
    // key; only 0 is an exact match.
    if (r != 0) return err::RecordNotFound;
    // Passing the key makes readRecord compare the record loaded with the key asked for.
    return finish(call, readRecord(file, static_cast<int32_t>(record), key));
}

int getByPointer(frame::Call& call) {
    return finish(call, readRecord(fileOf(call), call.args.long32(), nullptr));
}

int getByKeyPointer(frame::Call& call) {
    // The key is read only to get past it to the record number; it takes no part in the read.
    keyArgument(call);
    return getByPointer(call);
}

int getByPosition(frame::Call& call) {
    return readByPosition(call, nullptr);
}

int getByKeyPosition(frame::Call& call) {
    keyArgument(call);
    return readByPosition(call, nullptr);
}

int pointer(frame::Call& call) {
    call.value = static_cast<int32_t>(fileOf(call).current);
    return err::None;
}

int keyPointer(frame::Call& call) {
    keyArgument(call);
    return pointer(call);
}

int position(frame::Call& call) {
    // The same number as pointer gives, as text: record 12 becomes "12", which positionNumber
    // turns back into 12.
    call.text = std::to_string(fileOf(call).current);
    return err::None;
}

int keyPosition(frame::Call& call) {
    keyArgument(call);
    return position(call);
}

// Locks nothing yet; it only sets holdTime, where -1 takes the place of the time a timed hold
// passes.
int holdNext(frame::Call& call) {
    fileOf(call).holdTime = -1;
    return err::None;
}

int holdNextTimed(frame::Call& call) {
    fileOf(call).holdTime = call.args.word();
    return err::None;
}

int releaseRecord(frame::Call& call) {
    releaseHeld(fileOf(call));
    return err::None;
}

int watchNext(frame::Call& call) {
    fileOf(call).set(opt::WatchNext, true);
    return err::None;
}

int noMemoNext(frame::Call& call) {
    fileOf(call).set(opt::NoMemoNext, true);
    return err::None;
}

} // namespace qz::db3
