/*
 * Serves file operations from tables in memory, so that forms can be tested without files on disk.
 * The entry function counts each operation and dispatches it to a handler through the table near
 * the end. A table holds record images by id and, for each key, an ordered set of key value and
 * id; declarations with the same name share it. Position, current record and watch belong to the
 * single declaration. A table must be created before it can be opened, and its key sets must
 * change together with its records.
 */
#include "tests/forms/support/MemoryDriver.h"

#include "drivers/frame/Dispatch.h"
#include "platform/core/Operations.h"
#include "platform/core/Text.h"

#include <cctype>
#include <cstring>
#include <optional>

namespace qz::test {
namespace {

struct Field {
    uint16_t offset;
    uint8_t type;
    uint16_t width;
};

// The fields of a record's type descriptor, in declaration order.
std::vector<Field> fieldsOf(const uint8_t* d) {
    // A missing descriptor, or one with another first byte, gives no fields. Key components refer
    // to fields by their place in this list, so each field must yield exactly one entry.
    std::vector<Field> fields;
    if (!d || *d++ != 0x16) return fields;
    // Reads two bytes, low byte first, and moves on: 0x34 0x12 gives 0x1234.
    auto word = [&d] {
        const uint16_t v = uint16_t(d[0] | (d[1] << 8));
        d += 2;
        return v;
    };
    while (*d == 0x18) {
        ++d;
        const uint16_t offset = word();
        d += std::strlen(reinterpret_cast<const char*>(d)) + 1;
        // Counts multiply, so 3 followed by 4 gives 12 elements. They widen the one entry instead
        // of adding more, which keeps the numbering of the fields.
        uint16_t count = 1;
        while (*d == 0x17) {
            ++d;
            count = uint16_t(count * word());
        }
        const uint8_t type = *d++;
        uint16_t width = type == 0x01 ? 1 : type == 0x09 ? 8 : 4;
        // These types carry their own width, followed by a string that is skipped. A width of 20
        // with a count of 3 ends as one field of 60 bytes.
        if (type == 0x12 || type == 0x13 || type == 0x14) {
            width = word();
            d += std::strlen(reinterpret_cast<const char*>(d)) + 1;
        }
        fields.push_back({offset, type, uint16_t(width * count)});
    }
    return fields;
}

// Where the next step begins. Start, AtEntry and AtValue may return the place they name; After
// excludes the entry, since it was already returned. The entry is held by value, not as an
// iterator, so other stations may change the set between steps.
struct Sequence {
    enum class Mode : uint8_t { None, Start, AtEntry, AtValue, After };
    Mode mode = Mode::None;
    int key = 0;
    std::pair<std::string, uint32_t> entry;
};

struct MemoryFile {
    frame::FileState frame;
    std::string name;
    MemoryTable* table = nullptr;
    std::vector<Field> fields;
    Sequence sequence;
    // Id of the record that put and erase work on; 0 when skip, erase or a refused add has left
    // none.
    uint32_t current = 0;
    // The image last read or written. Positions are built from it, so edits in the record buffer
    // don't alter them.
    std::vector<uint8_t> lastRead;
    bool watchNext = false;
    std::optional<std::vector<uint8_t>> watched;
    std::optional<MemoryTable> snapshot; // the table as the transaction found it
};

MemoryFile& rec(frame::Call& call) {
    return call.record<MemoryFile>();
}

// Compares addresses, not contents, so callers must pass the declaration's own descriptors. A key
// that is not found counts as the first.
int keyIndex(const FileDeclaration& file, const KeyDescriptor* key) {
    for (int k = 0; k < file.keyCount; ++k)
        if (file.keys[k] == key) return k;
    return 0;
}

// The key's value of a record image: texts upper-cased, longs big-endian with the sign bit
// flipped so that byte order is numeric order. Empty when every component is blank or zero.
std::string keyValue(const MemoryFile& f, const KeyDescriptor& key, const uint8_t* image) {
    std::string value;
    bool blank = true;
    for (uint8_t c = 0; c < key.componentCount; ++c) {
        // Component numbers start at 1.
        const Field& field = f.fields[size_t(key.components[c] - 1)];
        const uint8_t* p = image + field.offset;
        if (field.type == 0x06) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            if (v) blank = false;
            // With the sign bit flipped, -1 becomes 7FFFFFFF, 0 becomes 80000000 and 1 becomes
            // 80000001. Strings compare bytes as unsigned, so these sort in numeric order.
            v ^= 0x80000000u;
            for (int shift = 24; shift >= 0; shift -= 8) value += char(v >> shift);
        } else {
            for (uint16_t i = 0; i < field.width; ++i) {
                if (p[i] != ' ' && p[i] != 0) blank = false;
                value += char(std::toupper(p[i]));
            }
        }
    }
    // One component with content is enough to keep the whole value, blank parts included.
    return blank ? std::string() : value;
}

// Derives the entries from the stored image, so a removal must run before that image is changed or
// erased; otherwise the old entries would stay in the sets. Empty key values have no entry.
void indexRecord(MemoryFile& f, const FileDeclaration& file, uint32_t id, bool add) {
    const std::vector<uint8_t>& image = f.table->records[id];
    for (int k = 0; k < file.keyCount; ++k) {
        const std::string v = keyValue(f, *file.keys[k], image.data());
        if (v.empty()) continue;
        if (add)
            f.table->keys[size_t(k)].insert({v, id});
        else
            f.table->keys[size_t(k)].erase({v, id});
    }
}

void readInto(frame::Call& call, uint32_t id) {
    MemoryFile& f = rec(call);
    const auto& image = f.table->records.at(id);
    std::memcpy(call.file->record, image.data(), image.size());
    f.current = id;
    f.lastRead = image;
    // A watch request is used up by one read. The copy kept here is what put later compares with
    // the stored record.
    if (f.watchNext) f.watched = image;
    f.watchNext = false;
}

// Packs the id high byte first, then the key value: id 258 starts with the bytes 0, 0, 1, 2.
// entryOf takes it apart again.
std::string positionText(uint32_t id, const std::string& value) {
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i) text[size_t(i)] = char(id >> (24 - 8 * i));
    return text + value;
}

std::pair<std::string, uint32_t> entryOf(const std::string& text) {
    uint32_t id = 0;
    for (size_t i = 0; i < 4 && i < text.size(); ++i) id = (id << 8) | uint8_t(text[i]);
    // The pair has the value first, as in the key sets. An empty text gives an empty value and id
    // 0, which sorts before the stored entries.
    return {text.size() > 4 ? text.substr(4) : std::string(), id};
}

int open(frame::Call& call) {
    // The access mode is read but has no effect here.
    call.args.word();
    MemoryFile& f = rec(call);
    auto found = memoryWorld().tables.find(f.name);
    if (found == memoryWorld().tables.end()) return err::NotFound;
    f.table = &found->second;
    f.table->keys.resize(call.file->keyCount);
    return err::None;
}

int create(frame::Call& call) {
    MemoryTable& t = memoryWorld().tables[rec(call).name];
    // Empties a table that already exists. Assigning in place keeps its address, which files
    // opened earlier still hold.
    t = MemoryTable{};
    t.recordLength = call.file->recordLength;
    t.keys.resize(call.file->keyCount);
    return err::None;
}

int close(frame::Call&) {
    return err::None;
}

int setKey(frame::Call& call) {
    MemoryFile& f = rec(call);
    // Only the direction of the first step decides whether reading starts at the first or the last
    // entry.
    f.sequence = {Sequence::Mode::Start, keyIndex(*call.file, call.args.key()), {}};
    return err::None;
}

int setKeyValue(frame::Call& call) {
    MemoryFile& f = rec(call);
    const KeyDescriptor* key = call.args.key();
    // The value is taken from the record buffer now; later changes to the buffer don't move the
    // starting point.
    f.sequence = {Sequence::Mode::AtValue,
                  keyIndex(*call.file, key),
                  {keyValue(f, *key, call.file->record), 0}};
    return err::None;
}

int resetKey(frame::Call& call) {
    MemoryFile& f = rec(call);
    f.sequence = {Sequence::Mode::AtEntry, keyIndex(*call.file, call.args.key()),
                  entryOf(call.operand)};
    return err::None;
}

// Take the entries A1, B2, B3, C4. From value B, next gives B2 and previous gives B3. After B2 has
// been read, next gives B3 and previous gives A1.
int step(frame::Call& call, bool forward) {
    MemoryFile& f = rec(call);
    Sequence& s = f.sequence;
    const auto& set = f.table->keys[size_t(s.key)];
    auto it = set.end();
    // Before the first entry there is nothing, which is reported as the end, so one test below
    // covers both directions.
    const auto before = [&set](auto at) { return at == set.begin() ? set.end() : std::prev(at); };
    switch (s.mode) {
    case Sequence::Mode::None:
        return err::NoRecord;
    case Sequence::Mode::Start:
        it = forward ? set.begin() : before(set.end());
        break;
    case Sequence::Mode::AtEntry:
        it = set.lower_bound(s.entry);
        // The entry itself counts if it still exists. If B2 was erased, the lower bound is B3, so
        // next takes B3 while previous must go back to A1.
        if (!forward && (it == set.end() || *it != s.entry)) it = before(it);
        break;
    case Sequence::Mode::AtValue:
        it = forward ? set.lower_bound({s.entry.first, 0})
                     : before(set.upper_bound({s.entry.first, UINT32_MAX}));
        break;
    case Sequence::Mode::After:
        it = forward ? set.upper_bound(s.entry) : before(set.lower_bound(s.entry));
        break;
    }
    // Running off either end leaves the sequence as it was, so a step the other way still works
    // from the last entry returned.
    if (it == set.end()) return err::NoRecord;
    s.entry = *it;
    s.mode = Sequence::Mode::After;
    readInto(call, it->second);
    return err::None;
}

int next(frame::Call& call) {
    return step(call, true);
}
int previous(frame::Call& call) {
    return step(call, false);
}

int skip(frame::Call& call) {
    call.args.long32();
    rec(call).current = 0;
    return err::None;
}

int getByKey(frame::Call& call) {
    MemoryFile& f = rec(call);
    const KeyDescriptor* key = call.args.key();
    const std::string v = keyValue(f, *key, call.file->record);
    const auto& set = f.table->keys[size_t(keyIndex(*call.file, key))];
    // Among equal values the lowest id wins. A blank key finds nothing, since blank values are not
    // in the sets. The sequence does not move.
    auto it = set.lower_bound({v, 0});
    if (it == set.end() || it->first != v) return err::RecordNotFound;
    readInto(call, it->second);
    return err::None;
}

int keyPosition(frame::Call& call) {
    MemoryFile& f = rec(call);
    const KeyDescriptor* key = call.args.key();
    // Needs a record read or added before, as the key value comes from that image.
    call.text = positionText(f.current, keyValue(f, *key, f.lastRead.data()));
    return err::None;
}

int getByKeyPosition(frame::Call& call) {
    MemoryFile& f = rec(call);
    const int k = keyIndex(*call.file, call.args.key());
    const auto entry = entryOf(call.operand);
    // Value and id must both match, so a position goes stale when the record's key value has
    // changed since.
    if (!f.table->keys[size_t(k)].count(entry)) return err::RecordNotFound;
    readInto(call, entry.second);
    return err::None;
}

// Keys that allow duplicates and blank values pass. The current record is left out, so a put that
// keeps its own key value is no duplicate of itself.
bool duplicates(MemoryFile& f, const FileDeclaration& file, int k) {
    const KeyDescriptor& key = *file.keys[k];
    if (key.attributes & keyattr::Duplicates) return false;
    const std::string v = keyValue(f, key, file.record);
    if (v.empty()) return false;
    const auto& set = f.table->keys[size_t(k)];
    for (auto it = set.lower_bound({v, 0}); it != set.end() && it->first == v; ++it)
        if (it->second != f.current) return true;
    return false;
}

int duplicateAny(frame::Call& call) {
    for (int k = 0; k < call.file->keyCount; ++k)
        if (duplicates(rec(call), *call.file, k)) call.value = 1;
    return err::None;
}

int duplicateKey(frame::Call& call) {
    call.value = duplicates(rec(call), *call.file, keyIndex(*call.file, call.args.key())) ? 1 : 0;
    return err::None;
}

int add(frame::Call& call) {
    MemoryFile& f = rec(call);
    // With no current record, an equal value in any stored record counts as a duplicate. The
    // checks come before an id is taken, so a refused add leaves the table unchanged.
    f.current = 0;
    for (int k = 0; k < call.file->keyCount; ++k)
        if (duplicates(f, *call.file, k)) return err::DuplicateKey;
    const uint32_t id = f.table->nextId++;
    f.table->records[id].assign(call.file->record, call.file->record + call.file->recordLength);
    indexRecord(f, *call.file, id, true);
    f.current = id;
    f.lastRead = f.table->records[id];
    return err::None;
}

int put(frame::Call& call) {
    MemoryFile& f = rec(call);
    auto found = f.table->records.find(f.current);
    if (found == f.table->records.end()) return err::RecordNotFound;
    // If this station watched its read and another has since changed the city, the images differ
    // and the put is refused before anything is altered.
    if (f.watched && *f.watched != found->second) return err::ChangedByOther;
    const uint32_t id = f.current;
    for (int k = 0; k < call.file->keyCount; ++k)
        if (duplicates(f, *call.file, k)) return err::DuplicateKey;
    // The old entries must go while the old image is still stored; the new ones are derived after
    // the assignment.
    indexRecord(f, *call.file, id, false);
    found->second.assign(call.file->record, call.file->record + call.file->recordLength);
    indexRecord(f, *call.file, id, true);
    f.lastRead = found->second;
    f.watched.reset();
    return err::None;
}

int erase(frame::Call& call) {
    MemoryFile& f = rec(call);
    if (!f.table->records.count(f.current)) return err::RecordNotFound;
    // Must precede the erase: indexRecord looks the record up by id and needs its image to find
    // the entries.
    indexRecord(f, *call.file, f.current, false);
    f.table->records.erase(f.current);
    f.current = 0;
    return err::None;
}

int watchNext(frame::Call& call) {
    rec(call).watchNext = true;
    return err::None;
}

int records(frame::Call& call) {
    call.value = int32_t(rec(call).table->records.size());
    return err::None;
}

int name(frame::Call& call) {
    call.text = rec(call).name;
    return err::None;
}

int lockTimed(frame::Call& call) {
    call.args.word();
    MemoryTable& t = *rec(call).table;
    // The owner is a declaration, which may lock again. Another one gets the error at once,
    // without waiting.
    if (t.lockedBy && t.lockedBy != call.file) return err::FileLocked;
    t.lockedBy = call.file;
    return err::None;
}

int unlock(frame::Call& call) {
    MemoryTable& t = *rec(call).table;
    // Only the owner's unlock has an effect; from another declaration it succeeds and changes
    // nothing.
    if (t.lockedBy == call.file) t.lockedBy = nullptr;
    return err::None;
}

int begin(frame::Call& call) {
    // Copies the whole table: records, key sets and next id. Rollback puts this copy back.
    rec(call).snapshot = *rec(call).table;
    return err::None;
}

int commit(frame::Call& call) {
    rec(call).snapshot.reset();
    return err::None;
}

int rollback(frame::Call& call) {
    MemoryFile& f = rec(call);
    if (f.snapshot) {
        // The snapshot holds the lock as it was at the beginning. The present owner is carried
        // over so that a rollback neither drops nor revives a lock.
        const FileDeclaration* locker = f.table->lockedBy;
        *f.table = std::move(*f.snapshot);
        f.table->lockedBy = locker;
    }
    f.snapshot.reset();
    return err::None;
}

int build(MemoryFile& f, FileDeclaration& file) {
    f.name = std::string(clip(std::string_view(file.name, file.nameLength)));
    f.fields = fieldsOf(file.typeDescriptor);
    return err::None;
}

const frame::DriverRegistration kRegistration = frame::stormbayRegistration(&MEMORYDRIVER);

// Connects operations to handlers; a new handler takes effect only once it is entered here. Both
// open operations share one.
const frame::Driver kMemoryDriver{
    .registration = &kRegistration,
    .attach = &frame::attachRecord<MemoryFile, &build>,
    .release = &frame::releaseRecord<MemoryFile>,
    .state = &frame::recordState<MemoryFile>,
    .afterOperation = nullptr,
    .options = nullptr,
    .handlers = frame::HandlerTable()
                    .on(OP_OPEN, &open)
                    .on(OP_OPEN_2, &open)
                    .on(OP_CREATE, &create)
                    .on(OP_CLOSE, &close)
                    .on(OP_SET_KEY, &setKey)
                    .on(OP_SET_KEY_VALUE, &setKeyValue)
                    .on(OP_RESET_KEY, &resetKey)
                    .on(OP_NEXT, &next)
                    .on(OP_PREVIOUS, &previous)
                    .on(OP_SKIP, &skip)
                    .on(OP_GET_BY_KEY, &getByKey)
                    .on(OP_KEY_POSITION, &keyPosition)
                    .on(OP_GET_BY_KEY_POSITION, &getByKeyPosition)
                    .on(OP_DUPLICATE_ANY, &duplicateAny)
                    .on(OP_DUPLICATE_KEY, &duplicateKey)
                    .on(OP_ADD, &add)
                    .on(OP_PUT, &put)
                    .on(OP_DELETE, &erase)
                    .on(OP_WATCH_NEXT, &watchNext)
                    .on(OP_RECORDS, &records)
                    .on(OP_NAME, &name)
                    .on(OP_LOCK_TIMED, &lockTimed)
                    .on(OP_UNLOCK, &unlock)
                    .on(OP_BEGIN_TRANSACTION, &begin)
                    .on(OP_COMMIT, &commit)
                    .on(OP_ROLLBACK, &rollback),
    .send = {},
};

} // namespace

long MemoryWorld::reads() const {
    long n = 0;
    for (uint16_t op : {OP_NEXT, OP_PREVIOUS})
        if (auto it = calls.find(op); it != calls.end()) n += it->second;
    return n;
}

MemoryWorld& memoryWorld() {
    static MemoryWorld world;
    return world;
}

void resetMemoryWorld() {
    // Ends the old tables, so files opened before must not be used afterwards without a new open.
    // Call counts start again as well.
    memoryWorld() = MemoryWorld{};
}

int32_t MEMORYDRIVER(uint16_t op, FileDeclaration* file, const uint8_t* args) {
    // Counted before the dispatch, so operations that fail are included.
    ++memoryWorld().calls[op];
    return frame::dispatch(kMemoryDriver, op, file, args);
}

} // namespace qz::test
