#include "drivers/stormbay/KeyMaintenance.h"
#include "drivers/stormbay/SbyHandlers.h"
#include "platform/core/Operations.h"

#include <algorithm>
#include <cstring>

namespace qz::sby {
namespace {

using Mode = SbySequenceMode;

// Read fetches the record and moves on, Peek only tells whether there is one, and Move changes the
// position without reading, as opSkip needs.
enum class StepCall { Read, Peek, Move };

// The record a step reaches: a data record, or a key entry leading to one. Key and data are
// the set's own bytes, valid until the table's records are used again.
struct Candidate {
    std::string_view key;
    std::string_view data;
    SbyId record{};
    // False when data holds the stored record itself, which spares readAhead a second read and
    // lets movePosition work out a key value from it.
    bool entry = false;
};

// The key starts with the table number and the kind byte.
bool ofKind(std::string_view key, const SbyId& table, uint8_t kindByte) {
    return key.size() > table.size() && asKey(table) == key.substr(0, table.size()) &&
           uint8_t(key[table.size()]) == kindByte;
}

// Filled in place where it is returned: a candidate built first and then copied there was
// read back in wider parts than it had been written in, which stalls the processor.
std::optional<Candidate> candidateOf(SbyRecordView found, const SbyId& record, bool entry) {
    std::optional<Candidate> d(std::in_place);
    d->key = found.key();
    d->data = found.data();
    d->record = record;
    d->entry = entry;
    return d;
}

std::optional<Candidate> asData(const SbyTable& table, const std::optional<SbyRecordView>& found) {
    constexpr size_t DataKeyBytes = sizeof(SbyId) + 1 + sizeof(SbyId);
    if (!found || found->key().size() != DataKeyBytes ||
        !ofKind(found->key(), table.number, kind::Data))
        return std::nullopt;
    SbyId record;
    std::memcpy(record.data(), found->bytes.data() + DataKeyBytes - sizeof(SbyId), sizeof(SbyId));
    return candidateOf(*found, record, false);
}

std::optional<Candidate> asEntry(const SbyTable& table, const SbyKey& key,
                                 const std::optional<SbyRecordView>& found) {
    if (!found || !ofKind(found->key(), table.number, key.number)) return std::nullopt;
    const auto target = entryTarget(key, *found);
    if (!target) return std::nullopt;
    return candidateOf(*found, *target, true);
}

SbySeek besideWay(bool forward) {
    return forward ? SbySeek::After : SbySeek::Before;
}

std::optional<Candidate> dataSeek(SbyTable& table, std::string_view key, SbySeek how) {
    return asData(table, table.tree.Seek(table.stepHint, key, how));
}

std::optional<Candidate> dataBeside(SbyTable& table, std::string_view key, bool forward) {
    return dataSeek(table, key, besideWay(forward));
}

// No data record has a key as short as the kind's start, so After finds the first.
std::optional<Candidate> dataAtEnd(SbyTable& table, bool forward) {
    return forward
               ? dataSeek(table, asKey(kindStart(table.number, kind::Data)), SbySeek::After)
               : dataSeek(table, asKey(kindStart(table.number, kind::Data + 1)), SbySeek::Before);
}

std::optional<Candidate> entrySeek(SbyTable& table, const SbyKey& key, std::string_view at,
                                   SbySeek how) {
    return asEntry(table, key, table.entriesOf(key).Seek(table.stepHint, at, how));
}

std::optional<Candidate> entryBeside(SbyTable& table, const SbyKey& key, std::string_view at,
                                     bool forward) {
    return entrySeek(table, key, at, besideWay(forward));
}

std::optional<Candidate> entryAtEnd(SbyTable& table, const SbyKey& key, bool forward) {
    return forward ? entrySeek(table, key, asKey(keyEntryPrefix(table.number, key.number)),
                               SbySeek::After)
                   : entrySeek(table, key, asKey(keyEntryPrefix(table.number, key.number + 1)),
                               SbySeek::Before);
}

std::optional<Candidate> entryAt(SbyTable& table, const SbyKey& key, std::string_view at) {
    return entrySeek(table, key, at, SbySeek::Exact);
}

// Modes FileFromKeyValue and KeyFromValue: the entry with the value itself when the key has
// no duplicates, else the first (last) entry of that value, else the one beside it.
std::optional<Candidate> locateValue(SbyFileRecord& rec, bool forward) {
    SbyTable& table = rec.table();
    const SbyKey& key = *rec.positionKey;
    Bytes probe = rec.positionEntry;
    if (key.allowsDuplicates() && probe.size() >= sizeof(SbyId)) {
        // Replaces the id with the lowest or highest possible one, so that the search lands on the
        // first or last entry of the value. With records 5 and 9 under one value, forward finds 5
        // and backward finds 9. If the value has no entry, the same search gives the neighbouring
        // value.
        std::fill(probe.end() - sizeof(SbyId), probe.end(), forward ? 0x00 : 0xFF);
    } else if (auto exact = entryAt(table, key, asKey(probe))) {
        return exact;
    }
    return entryBeside(table, key, asKey(probe), forward);
}

std::optional<Candidate> candidate(SbyFileRecord& rec, bool forward) {
    SbyTable& table = rec.table();
    switch (rec.mode) {
    case Mode::RecordOrder:
        return dataBeside(table, asKey(rec.positionEntry), forward);
    case Mode::KeyOrder:
        return entryBeside(table, *rec.positionKey, asKey(rec.positionEntry), forward);
    case Mode::FileStart:
        return dataAtEnd(table, forward);
    case Mode::FileFromRecord: {
        const Bytes at = dataRecordKey(table.number, rec.positionRecord);
        if (auto d = dataSeek(table, asKey(at), SbySeek::Exact)) return d;
        if (auto d = dataBeside(table, asKey(at), forward)) return d;
        return dataAtEnd(table, false);
    }
    case Mode::FileFromKeyValue:
    case Mode::KeyFromValue:
        return locateValue(rec, forward);
    case Mode::KeyStart:
        return entryAtEnd(table, *rec.positionKey, forward);
    case Mode::KeyFromEntry:
        if (auto d = entryAt(table, *rec.positionKey, asKey(rec.positionEntry))) return d;
        return entryBeside(table, *rec.positionKey, asKey(rec.positionEntry), forward);
    case Mode::KeyFromRecord: {
        const Bytes at = dataRecordKey(table.number, rec.positionRecord);
        if (auto d = dataSeek(table, asKey(at), SbySeek::Exact)) return d;
        return entryAtEnd(table, *rec.positionKey, false);
    }
    }
    return std::nullopt;
}

bool inRecordOrder(Mode mode) {
    return mode == Mode::RecordOrder || mode == Mode::FileStart || mode == Mode::FileFromRecord;
}

void movePosition(SbyFileRecord& rec, const Candidate& d) {
    SbyTable& table = rec.table();
    if (rec.mode == Mode::FileFromKeyValue) {
        rec.positionKey = nullptr;
        rec.positionEntry = dataRecordKey(table.number, d.record);
        rec.mode = Mode::RecordOrder;
        return;
    }
    if (rec.mode == Mode::KeyFromRecord && !d.entry) {
        const Bytes image = storedImage(table, d.data);
        rec.positionEntry =
            entryKey(rec, *rec.positionKey, keyValue(rec, *rec.positionKey, image), d.record);
        rec.mode = Mode::KeyOrder;
        return;
    }
    const auto to = asBytes(d.key);
    rec.positionEntry.assign(to.begin(), to.end());
    rec.mode = inRecordOrder(rec.mode) ? Mode::RecordOrder : Mode::KeyOrder;
}

// One sequential step. Peek answers 1 when nothing lies in that direction, else 0.
int step(SbyFileRecord& rec, StepCall call, bool forward) {
    for (;;) {
        const auto d = candidate(rec, forward);
        if (call == StepCall::Peek) return d ? 0 : 1;
        if (!d) {
            rec.requests &= ~request::OneShot;
            return err::NoRecord;
        }
        const int read =
            call == StepCall::Read
                ? readRecord(rec, d->record,
                             d->entry ? std::nullopt : std::optional<std::string_view>(d->data))
                : 0;
        if (read != 0 && read != err::RecordNotFound) return read;
        movePosition(rec, *d);
        // A key entry whose record is gone is passed over.
        if (read != err::RecordNotFound) return 0;
    }
}

// Steps a quick scan reads ahead while it holds the lock of one read: at most enough that the
// lock and the header read of that read cost little per record, few enough that a writer waits
// well under a millisecond for them. A step in key order looks its record up and costs about
// ten in record order, so it takes fewer (on a file of a million records the most take about
// 0.15 ms in record order, 0.4 ms in key order). A scan starts with about a browse page and
// doubles the steps each time it used what it read ahead, so a short scan reads few records it
// never asks for (for each by a key, a data page decoded) and a long one soon reads the most.
constexpr size_t FirstReadAheadSteps = 32;
constexpr size_t RecordOrderSteps = 1024;
constexpr size_t KeyOrderSteps = 256;

size_t readAheadSteps(size_t usedOfLast, bool keyOrder) {
    return std::clamp(2 * usedOfLast, FirstReadAheadSteps,
                      keyOrder ? KeyOrderSteps : RecordOrderSteps);
}

// Takes up to `limit` further steps after the one just read, in one walk along the leaves; the
// reader's position stays where that read left it.
void readAhead(SbyFileRecord& rec, bool forward, size_t limit) {
    SbyTable& table = rec.table();
    SbyReadAhead& ahead = rec.readAhead;
    ahead.clear();
    ahead.forward = forward;
    ahead.positionKey = rec.positionKey;
    ahead.changeCounter = rec.file().file().header().changeCounter;
    // A read leaves the position in record or key order.
    const Mode mode = rec.mode;
    const SbyKey* key = rec.positionKey;
    if (mode != (key ? Mode::KeyOrder : Mode::RecordOrder)) return;
    ahead.mode = mode;
    ahead.start = rec.positionEntry;
    SbyOrderedSet& set = key ? table.entriesOf(*key) : table.tree;
    set.Walk(table.stepHint, asKey(rec.positionEntry), forward, [&](SbyRecordView found) {
        const auto d = key ? asEntry(table, *key, found) : asData(table, found);
        if (!d) return false;
        if (ahead.steps.size() == ahead.count) ahead.steps.emplace_back();
        SbyReadAheadStep& next = ahead.steps[ahead.count];
        // A step in record order found the data record itself; a key entry leads to it.
        if (!d->entry) storeImage(table, d->data, next.image);
        // As bytes, so the copy is one block move rather than a conversion byte by byte.
        const auto to = asBytes(d->key);
        next.to.assign(to.begin(), to.end());
        next.record = d->record;
        return ++ahead.count < limit;
    });
    if (!key) return;
    // The records the entries lead to, looked up together; the steps end before the first
    // that is gone.
    thread_local std::vector<SbyId> records;
    records.clear();
    for (size_t i = 0; i < ahead.count; ++i) records.push_back(ahead.steps[i].record);
    ahead.count =
        FindImages(table, records, [&](size_t i) -> Bytes& { return ahead.steps[i].image; });
}

// A plain read of a quick scan: no hold, watch or memo request, a table without memos.
bool readsAhead(SbyFileRecord& rec) {
    // Memos rule it out because a stored step keeps only the record image.
    return rec.quickScan && !(rec.requests & request::OneShot) && rec.table().def.memos.empty();
}

// The next step read ahead, when it starts where the reader stands and nothing in this
// process has changed the file since.
bool stepFromReadAhead(SbyFileRecord& rec, bool forward) {
    SbyReadAhead& ahead = rec.readAhead;
    if (!readsAhead(rec) || ahead.next >= ahead.count || ahead.forward != forward) return false;
    const SbyPhysicalFile& phys = rec.file().file();
    if (!phys.headerValid() || phys.dirty() || phys.header().changeCounter != ahead.changeCounter)
        return false;
    const Bytes& from = ahead.next == 0 ? ahead.start : ahead.steps[ahead.next - 1].to;
    if (rec.positionKey != ahead.positionKey || rec.mode != ahead.mode || rec.positionEntry != from)
        return false;
    SbyReadAheadStep& next = ahead.steps[ahead.next++];
    SbyTable& table = rec.table();
    endHold(rec);
    std::swap(table.lastRead, next.image);
    std::copy_n(table.lastRead.begin(), std::min<size_t>(rec.recordLength, table.lastRead.size()),
                rec.record);
    table.current = rec.lastReadRecord = next.record;
    rec.requests &= ~(request::MemosSkipped | request::WatchKept);
    // A copy: the step after this one checks the position against it.
    rec.positionEntry = next.to;
    return true;
}

int readStep(frame::Call& call, bool forward) {
    SbyFileRecord& rec = fileRecord(call);
    if (stepFromReadAhead(rec, forward)) return 0;
    const size_t limit = readAheadSteps(rec.readAhead.next, rec.positionKey != nullptr);
    rec.readAhead.clear();
    const bool ahead = readsAhead(rec);
    const int rc = holdingRead(rec, [&] { return step(rec, StepCall::Read, forward); });
    if (rc == 0 && ahead) readAhead(rec, forward, limit);
    return rc;
}

int peekStep(frame::Call& call, bool forward) {
    SbyFileRecord& rec = fileRecord(call);
    if (const int rc = beginAccess(rec)) return rc;
    call.value = step(rec, StepCall::Peek, forward);
    return 0;
}

// sequenceKey is the key that opCurrentKey reports, while positionKey is the one used to find the
// position; they differ when a key only locates the start of record order. The entry is cleared,
// so callers must fill it after this call.
void startAt(SbyFileRecord& rec, Mode mode, const SbyKey* sequenceKey, const SbyKey* key) {
    rec.mode = mode;
    rec.sequenceKey = sequenceKey;
    rec.positionKey = key;
    rec.positionEntry.clear();
}

// The position entry built from the record buffer's key value.
void entryFromBuffer(SbyFileRecord& rec, const SbyKey& key, const SbyId& record) {
    // The value is taken now, so later changes to the buffer do not move the starting point.
    rec.positionEntry = entryKey(rec, key, keyValue(rec, key, recordImage(rec)), record);
}

SbyId recordArgument(int32_t pointer) {
    return toId(static_cast<uint32_t>(pointer));
}

} // namespace

void resetSequence(SbyFileRecord& rec) {
    startAt(rec, Mode::FileStart, nullptr, nullptr);
    rec.positionRecord = {};
    rec.readAhead.clear();
}

int opSetFile(frame::Call& call) {
    startAt(fileRecord(call), Mode::FileStart, nullptr, nullptr);
    return 0;
}

int opSetFileKey(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const SbyKey* key = keyArgument(call);
    if (!key) return err::BadTypeDescriptor;
    startAt(rec, Mode::FileFromKeyValue, nullptr, key);
    entryFromBuffer(rec, *key, {});
    return 0;
}

int opSetFilePointer(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const int32_t pointer = call.args.long32();
    // A pointer of zero or less names no record, so the sequence starts at whichever end the first
    // step comes from.
    startAt(rec, pointer <= 0 ? Mode::FileStart : Mode::FileFromRecord, nullptr, nullptr);
    rec.positionRecord = recordArgument(pointer);
    return 0;
}

int opSetKey(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const SbyKey* key = keyArgument(call);
    if (!key) return err::BadTypeDescriptor;
    startAt(rec, Mode::KeyStart, key, key);
    entryFromBuffer(rec, *key, {});
    return 0;
}

int opSetKeyValue(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const SbyKey* key = keyArgument(call);
    if (!key) return err::BadTypeDescriptor;
    startAt(rec, Mode::KeyFromValue, key, key);
    entryFromBuffer(rec, *key, {});
    return 0;
}

int opSetKeyRecord(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const SbyKey* key = keyArgument(call);
    const int32_t pointer = call.args.long32();
    if (!key) return err::BadTypeDescriptor;
    // Without a usable pointer the sequence starts at an end of the key, chosen by the direction
    // of the first step.
    startAt(rec, pointer <= 0 ? Mode::KeyStart : Mode::KeyFromRecord, key, key);
    rec.positionRecord = recordArgument(pointer);
    entryFromBuffer(rec, *key, rec.positionRecord);
    return 0;
}

int opSetKeyValuePointer(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const SbyKey* key = keyArgument(call);
    const int32_t pointer = call.args.long32();
    if (!key) return err::BadTypeDescriptor;
    // The pointer picks one entry among duplicates of the value. If that entry does not exist, the
    // first step takes its neighbour.
    startAt(rec, Mode::KeyFromEntry, key, key);
    entryFromBuffer(rec, *key, recordArgument(pointer));
    return 0;
}

int opResetFile(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    startAt(rec, Mode::FileFromRecord, nullptr, nullptr);
    // An operand without a position gives the zero id. When no record has that id, a forward step
    // falls on the first record and a backward one on the last.
    rec.positionRecord = positionRecord(call.operand).value_or(SbyId{});
    return 0;
}

int opResetKey(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const SbyKey* key = keyArgument(call);
    if (!key) return err::BadTypeDescriptor;
    startAt(rec, Mode::KeyFromEntry, key, key);
    const SbyId record = positionRecord(call.operand).value_or(SbyId{});
    // The value has the key's full size, with zeros where the operand is short: 6 bytes for a key
    // of 10 leave four zeros, and anything beyond 10 is cut.
    Bytes value(keyValueSize(rec.definition(), *key), 0);
    // The offset is limited to the operand's length, since substr throws when it starts past the
    // end.
    const std::string_view text =
        std::string_view(call.operand).substr(std::min(call.operand.size(), sizeof(SbyId)));
    std::copy_n(text.begin(), std::min(text.size(), value.size()), value.begin());
    rec.positionEntry = entryKey(rec, *key, value, record);
    return 0;
}

int opNext(frame::Call& call) {
    return readStep(call, true);
}

int opPrevious(frame::Call& call) {
    return readStep(call, false);
}

int opEof(frame::Call& call) {
    return peekStep(call, true);
}

int opBof(frame::Call& call) {
    return peekStep(call, false);
}

int opSkip(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const int32_t count = call.args.long32();
    if (const int rc = beginAccess(rec)) return rc;
    const bool forward = count > 0;
    // Counts in 64 bits, because -2147483648 has no positive counterpart in 32. A count of -3
    // takes three steps back, and reaching the end early is not an error.
    for (int64_t left = count > 0 ? int64_t{count} : -int64_t{count}; left > 0; --left)
        if (step(rec, StepCall::Move, forward) != 0) break;
    return 0;
}

int opCurrentKey(frame::Call& call) {
    const SbyFileRecord& rec = fileRecord(call);
    // One is added so that key number 0 differs from the 0 that stands for record order.
    call.value = rec.sequenceKey ? rec.sequenceKey->number + 1 : 0;
    return 0;
}

} // namespace qz::sby
