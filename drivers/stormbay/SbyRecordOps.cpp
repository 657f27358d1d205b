#include "drivers/stormbay/KeyMaintenance.h"
#include "drivers/stormbay/SbyHandlers.h"
#include "platform/core/Operations.h"

namespace qz::sby {
namespace {

bool startsWith(std::string_view key, const Bytes& prefix) {
    return key.substr(0, prefix.size()) == asKey(prefix);
}

int addRecord(frame::Call& call, bool append) {
    SbyFileRecord& rec = fileRecord(call);
    endHold(rec);
    // Cleared before the write starts, so an add that cannot begin leaves no current record
    // behind.
    rec.table().current = {};
    if (const int rc = beginWrite(rec)) return rc;
    return AddRecord(rec.table(), recordImage(rec), append);
}

int change(SbyFileRecord& rec, const SbyId& record, bool writeMemos) {
    SbyChangeOptions options;
    // The watch copy counts only for the record it was read from. After a watched read of record
    // 5, a put to record 8 passes null.
    options.watchCopy = (rec.requests & request::WatchKept) && rec.lastReadRecord == record
                            ? &rec.watchCopy
                            : nullptr;
    options.writeMemos = writeMemos;
    options.held = (rec.requests & request::Held) && rec.heldRecord == record;
    const int rc = ChangeRecord(rec.table(), record, recordImage(rec), options);
    // After a failure both flags stay, so the caller can try again under the same hold and watch.
    if (rc == 0) rec.requests &= ~(request::Held | request::WatchKept);
    return rc;
}

// True when the last read of this record left its memos out. The memo buffers then do not hold its
// text, and writing them would replace the stored memos with something else.
bool memosSkippedFor(const SbyFileRecord& rec, const SbyId& record) {
    return (rec.requests & request::MemosSkipped) && rec.lastReadRecord == record;
}

// The record the key's entry for the buffer's value leads to: for a key with duplicates the
// first entry of that value.
std::optional<SbyId> findByValue(SbyFileRecord& rec, const SbyKey& key) {
    SbyTable& table = rec.table();
    SbyOrderedSet& entries = table.entriesOf(key);
    const Bytes value = keyValue(rec, key, recordImage(rec));
    const Bytes probe = entryKey(rec, key, value, {});
    if (!key.allowsDuplicates()) {
        const auto found = entries.Seek(table.lookupHint, asKey(probe), SbySeek::Exact);
        return found ? entryTarget(key, *found) : std::nullopt;
    }
    const Bytes prefix(probe.begin(), probe.end() - sizeof(SbyId));
    const auto found = entries.AtOrAfter(asKey(probe));
    if (!found || !startsWith(found->key(), prefix) || found->key().size() != probe.size())
        return std::nullopt;
    return entryTarget(key, *found);
}

int readAt(frame::Call& call, const std::optional<SbyId>& record) {
    SbyFileRecord& rec = fileRecord(call);
    // A missing id is answered inside the attempt, so a failure of beginAccess is reported first.
    return holdingRead(
        rec, [&] { return record ? readRecord(rec, *record) : int(err::RecordNotFound); });
}

int countOf(frame::Call& call, uint8_t counted) {
    SbyFileRecord& rec = fileRecord(call);
    if (const int rc = beginAccess(rec)) return rc;
    const auto count = RecordCount(rec.table(), counted);
    call.value = count ? static_cast<int32_t>(count->entries) : 0;
    return 0;
}

// The buffer's own record for the duplicate tests, or nothing when no record is current, so that a
// stored record can be told apart from the others with its value.
std::optional<SbyId> self(SbyFileRecord& rec) {
    if (!(rec.frame.state & frame::ST_CURRENT) || rec.table().current == SbyId{})
        return std::nullopt;
    return rec.table().current;
}

std::string storedBytes(const SbyId& id) {
    return {reinterpret_cast<const char*>(id.data()), id.size()};
}

} // namespace

int opAdd(frame::Call& call) {
    return addRecord(call, false);
}

int opAppend(frame::Call& call) {
    return addRecord(call, true);
}

int opPut(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const SbyId record = rec.table().current;
    return change(rec, record, !memosSkippedFor(rec, record));
}

int opPutPointer(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const SbyId record = toId(static_cast<uint32_t>(call.args.long32()));
    // Ends the hold before the current record changes, so the change below always runs with held
    // false.
    endHold(rec);
    rec.table().current = record;
    return change(rec, record, !memosSkippedFor(rec, record));
}

int opDelete(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    // The hold counts only if it is on the very record to be deleted.
    const bool held = (rec.requests & request::Held) && rec.heldRecord == rec.table().current;
    const int rc = DeleteRecord(rec.table(), rec.table().current, held);
    if (rc == 0) rec.requests &= ~(request::Held | request::WatchKept);
    return rc;
}

int opGetByKey(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const SbyKey* key = keyArgument(call);
    if (!key) return err::BadTypeDescriptor;
    // The key is looked up again in each attempt, because others may have written while
    // pauseAccess had given up the lock.
    return holdingRead(rec, [&] {
        const auto record = findByValue(rec, *key);
        return record ? readRecord(rec, *record) : int(err::RecordNotFound);
    });
}

int opGetByPointer(frame::Call& call) {
    return readAt(call, toId(static_cast<uint32_t>(call.args.long32())));
}

int opGetByKeyPointer(frame::Call& call) {
    // Read all the same, because the pointer is the argument after it.
    call.args.key(); // the key plays no part
    return readAt(call, toId(static_cast<uint32_t>(call.args.long32())));
}

int opGetByPosition(frame::Call& call) {
    return readAt(call, positionRecord(call.operand));
}

int opGetByKeyPosition(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const SbyKey* key = keyArgument(call);
    if (!key) return err::BadTypeDescriptor;
    const auto record = positionRecord(call.operand);
    if (!record) return err::RecordNotFound;
    const std::string_view value = std::string_view(call.operand).substr(sizeof(SbyId));
    return holdingRead(rec, [&] {
        const Bytes at = entryKey(rec, *key, asBytes(value), *record);
        const auto found = rec.table().entriesOf(*key).Find(asKey(at));
        // In a key without duplicates the same value may by now belong to another record, so the
        // entry's target is compared with the record in the position.
        if (!found || entryTarget(*key, *found) != record) return int(err::RecordNotFound);
        return readRecord(rec, *record);
    });
}

int opPointer(frame::Call& call) {
    call.value = static_cast<int32_t>(idValue(fileRecord(call).table().current));
    return 0;
}

int opKeyPointer(frame::Call& call) {
    call.args.key();
    return opPointer(call);
}

int opPosition(frame::Call& call) {
    call.text = storedBytes(fileRecord(call).table().current);
    return 0;
}

int opKeyPosition(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const SbyKey* key = keyArgument(call);
    if (!key) return err::BadTypeDescriptor;
    SbyTable& table = rec.table();
    // Taken from the record as last read, so fields changed in the buffer since then do not alter
    // the position.
    const Bytes value = keyValue(rec, *key, table.lastRead);
    call.text = storedBytes(table.current) + std::string(asKey(value));
    return 0;
}

int opRecords(frame::Call& call) {
    return countOf(call, kind::Data);
}

int opKeyRecords(frame::Call& call) {
    const SbyKey* key = keyArgument(call);
    if (!key) return err::BadTypeDescriptor;
    // Key entries are counted under the key's number, as data records are under kind::Data.
    return countOf(call, key->number);
}

int opBytes(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    // With a current record the answer is the length of one record, otherwise that of all of them:
    // 20 records of 50 bytes give 1000.
    if (rec.frame.state & frame::ST_CURRENT) {
        call.value = rec.definition().recordLength;
        return 0;
    }
    if (const int rc = countOf(call, kind::Data)) return rc;
    call.value *= rec.definition().recordLength;
    return 0;
}

int opDuplicateAny(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    if (const int rc = beginAccess(rec)) return rc;
    call.value = 0;
    // Stops at the first key that reports a duplicate; a table without keys leaves the 0 set
    // above.
    for (const SbyKey& key : rec.definition().keys)
        if ((call.value = IsDuplicate(rec.table(), key, recordImage(rec), self(rec))) == 1) break;
    return 0;
}

int opDuplicateKey(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const SbyKey* key = keyArgument(call);
    if (!key) return err::BadTypeDescriptor;
    if (const int rc = beginAccess(rec)) return rc;
    call.value = IsDuplicate(rec.table(), *key, recordImage(rec), self(rec));
    return 0;
}

} // namespace qz::sby
