/*
 * Steps through a table in record order or in the order of a key. The set and reset operations
 * only store a mode and a position in the record buffer; candidate turns them into the record a
 * step reaches, and movePosition then settles the mode to RecordOrder or KeyOrder, from where
 * later steps go on. step joins the two for reads, skips and the end tests. During a quick scan
 * readStep first serves steps that readAhead stored earlier, provided that position, direction and
 * file state still match.
 */
#include "drivers/stormbay/KeyMaintenance.h"
#include "drivers/stormbay/SbyHandlers.h"
#include "platform/core/Operations.h"

namespace qz::sby {
namespace {

using Mode = SbySequenceMode;

// Read fetches the record and moves on, Peek only tells whether there is one, and Move changes the
// position without reading, as opSkip needs.
enum class StepCall { Read, Peek, Move };

// The record a step reaches: a data record, or a key entry leading to one.
struct Candidate {
    std::string key;
    std::string data;
    SbyId record{};
    // False when data holds the stored record itself, which spares readAhead a second read and
    // lets movePosition work out a key value from it.
    bool entry = false;
};

bool startsWith(std::string_view key, const Bytes& prefix) {
    return key.substr(0, prefix.size()) == asKey(prefix);
}

std::optional<Candidate> asData(const SbyTable& table, const std::optional<SbyRecord>& found) {
    // The neighbour found in the tree may belong to another kind or table. A key that is not this
    // prefix plus exactly one id therefore counts as the end of the data.
    const Bytes prefix = kindStart(table.number, kind::Data);
    if (!found || !startsWith(found->key(), prefix) ||
        found->key().size() != prefix.size() + sizeof(SbyId))
        return std::nullopt;
    Candidate d{std::string(found->key()), std::string(found->data()), {}, false};
    std::copy_n(d.key.end() - sizeof(SbyId), sizeof(SbyId), d.record.begin());
    return d;
}

std::optional<Candidate> asEntry(const SbyTable& table, const SbyKey& key,
                                 const std::optional<SbyRecord>& found) {
    // An entry outside the key's prefix belongs to something else in the set, which is how the end
    // of the key shows.
    if (!found || !startsWith(found->key(), keyEntryPrefix(table.number, key.number)))
        return std::nullopt;
    const auto target = entryTarget(key, *found);
    if (!target) return std::nullopt;
    return Candidate{std::string(found->key()), std::string(found->data()), *target, true};
}

std::optional<Candidate> dataBeside(SbyTable& table, std::string_view key, bool forward) {
    return asData(table, forward ? table.tree.After(key) : table.tree.Before(key));
}

std::optional<Candidate> dataAtEnd(SbyTable& table, bool forward) {
    return forward ? asData(table, table.tree.First(table.number, kind::Data))
                   : asData(table, table.tree.Last(table.number, kind::Data));
}

std::optional<Candidate> entryBeside(SbyTable& table, const SbyKey& key, std::string_view at,
                                     bool forward) {
    SbyOrderedSet& set = table.entriesOf(key);
    return asEntry(table, key, forward ? set.After(at) : set.Before(at));
}

std::optional<Candidate> entryAtEnd(SbyTable& table, const SbyKey& key, bool forward) {
    SbyOrderedSet& set = table.entriesOf(key);
    // The entries of a key lie between its own prefix and that of the next number. For key 3,
    // going forward starts after prefix 3 and going backward starts before prefix 4.
    return asEntry(table, key,
                   forward ? set.After(asKey(keyEntryPrefix(table.number, key.number)))
                           : set.Before(asKey(keyEntryPrefix(table.number, key.number + 1))));
}

std::optional<Candidate> entryAt(SbyTable& table, const SbyKey& key, std::string_view at) {
    return asEntry(table, key, table.entriesOf(key).Find(at));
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
    // RecordOrder and KeyOrder go strictly past the stored position, because that record was
    // already reached. The modes that start from a record, value or entry may answer with the very
    // one they name.
    switch (rec.mode) {
    case Mode::RecordOrder:
        return dataBeside(table, asKey(rec.positionEntry), forward);
    case Mode::KeyOrder:
        return entryBeside(table, *rec.positionKey, asKey(rec.positionEntry), forward);
    case Mode::FileStart:
        return dataAtEnd(table, forward);
    case Mode::FileFromRecord: {
        // Tries the record itself, then its neighbour in the direction of the step, then the last
        // record of the table. With records 3 and 7, a forward start at 5 gives 7, and so does one
        // at 9.
        const Bytes at = dataRecordKey(table.number, rec.positionRecord);
        if (auto d = asData(table, table.tree.Find(asKey(at)))) return d;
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
        // Answers with the data record rather than its key entry; movePosition derives the entry
        // from the stored values. If the record is gone, the last entry of the key is used.
        const Bytes at = dataRecordKey(table.number, rec.positionRecord);
        if (auto d = asData(table, table.tree.Find(asKey(at)))) return d;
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
    // The key served only to find the first record. From here on the steps follow record order, so
    // the position becomes a data key and the key is dropped.
    if (rec.mode == Mode::FileFromKeyValue) {
        rec.positionKey = nullptr;
        rec.positionEntry = dataRecordKey(table.number, d.record);
        rec.mode = Mode::RecordOrder;
        return;
    }
    // The entry is built from the stored record, not from the buffer, whose fields may hold other
    // values. A fallback entry already has its own key and takes the common path below.
    if (rec.mode == Mode::KeyFromRecord && !d.entry) {
        const Bytes image = storedImage(table, d.data);
        rec.positionEntry =
            entryKey(rec, *rec.positionKey, keyValue(rec, *rec.positionKey, image), d.record);
        rec.mode = Mode::KeyOrder;
        return;
    }
    rec.positionEntry.assign(d.key.begin(), d.key.end());
    rec.mode = inRecordOrder(rec.mode) ? Mode::RecordOrder : Mode::KeyOrder;
}

// One sequential step. Peek answers 1 when nothing lies in that direction, else 0.
int step(SbyFileRecord& rec, StepCall call, bool forward) {
    for (;;) {
        const auto d = candidate(rec, forward);
        if (call == StepCall::Peek) return d ? 0 : 1;
        if (!d) {
            // Requests meant for this read end with it, so that a hold asked for at the end of the
            // file does not pass to a later read.
            rec.requests &= ~request::OneShot;
            return err::NoRecord;
        }
        const int read = call == StepCall::Read ? readRecord(rec, d->record) : 0;
        // The position has not moved yet, so when holdingRead tries again after RecordHeld, the
        // step reaches the same record.
        if (read != 0 && read != err::RecordNotFound) return read;
        // Must come before the loop repeats, or a key entry without a record would be found again
        // without end.
        movePosition(rec, *d);
        // A key entry whose record is gone is passed over.
        if (read != err::RecordNotFound) return 0;
    }
}

// Steps a quick scan reads ahead while it holds the lock of one read.
constexpr size_t ReadAheadSteps = 64;

// Takes up to ReadAheadSteps further steps after the one just read, then puts the position
// back where that read left it.
void readAhead(SbyFileRecord& rec, bool forward) {
    SbyTable& table = rec.table();
    SbyReadAhead& ahead = rec.readAhead;
    ahead.steps.clear();
    ahead.next = 0;
    ahead.forward = forward;
    ahead.positionKey = rec.positionKey;
    // Marks the state of the file these steps were read from; stepFromReadAhead refuses them once
    // the counter differs.
    ahead.changeCounter = rec.file().file().header().changeCounter;
    // The loop below works on the live position and table, so what the caller can see of them is
    // saved here and put back afterwards.
    const Mode mode = rec.mode;
    const Bytes entry = rec.positionEntry;
    const SbyId current = table.current;
    const Bytes lastRead = table.lastRead;
    while (ahead.steps.size() < ReadAheadSteps) {
        // Records where the step starts as well as where it ends, since it may be used only by a
        // reader standing at that start.
        SbyReadAheadStep next{rec.mode, rec.positionEntry, rec.mode, {}, {}, {}};
        const auto d = candidate(rec, forward);
        if (!d) break;
        // A step in record order found the data record itself; a key entry leads to it.
        if (d->entry) {
            // With no buffer given, the record arrives in table.lastRead and the caller's fields
            // stay untouched. A failure ends the run and leaves that record to an ordinary step.
            if (ReadRecord(table, d->record, {}, false) != 0) break;
            next.image = table.lastRead;
        } else {
            next.image = storedImage(table, d->data);
        }
        movePosition(rec, *d);
        next.mode = rec.mode;
        next.to = rec.positionEntry;
        next.record = d->record;
        ahead.steps.push_back(std::move(next));
    }
    rec.mode = mode;
    rec.positionEntry = entry;
    rec.positionKey = ahead.positionKey;
    table.current = current;
    table.lastRead = lastRead;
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
    if (!readsAhead(rec) || ahead.next >= ahead.steps.size() || ahead.forward != forward)
        return false;
    const SbyPhysicalFile& phys = rec.file().file();
    // Compares with the header in memory. An invalidated header or changes not yet written also
    // send the reader back to a real read.
    if (!phys.headerValid() || phys.dirty() || phys.header().changeCounter != ahead.changeCounter)
        return false;
    SbyReadAheadStep& next = ahead.steps[ahead.next];
    // A set, reset or skip between two reads moves the position, and the stored steps then no
    // longer follow from it.
    if (rec.positionKey != ahead.positionKey || rec.mode != next.fromMode ||
        rec.positionEntry != next.from)
        return false;
    ++ahead.next;
    SbyTable& table = rec.table();
    // From here on the effects match those of a plain readRecord: the old hold ends, and the
    // buffer, current record and flags are brought up to date.
    endHold(rec);
    table.lastRead = std::move(next.image);
    // Copies no more than both sides have: a buffer of 80 bytes and an image of 60 copy 60,
    // leaving the last 20 as they were.
    std::copy_n(table.lastRead.begin(), std::min<size_t>(rec.recordLength, table.lastRead.size()),
                rec.record);
    table.current = rec.lastReadRecord = next.record;
    rec.requests &= ~(request::MemosSkipped | request::WatchKept);
    rec.mode = next.mode;
    rec.positionEntry = std::move(next.to);
    return true;
}

int readStep(frame::Call& call, bool forward) {
    SbyFileRecord& rec = fileRecord(call);
    if (stepFromReadAhead(rec, forward)) return 0;
    rec.readAhead.steps.clear();
    // Decided before the read, because a successful read clears the one-shot requests and a read
    // with a hold would afterwards look like a plain one.
    const bool ahead = readsAhead(rec);
    const int rc = holdingRead(rec, [&] { return step(rec, StepCall::Read, forward); });
    if (rc == 0 && ahead) readAhead(rec, forward);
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
    rec.readAhead.steps.clear();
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
