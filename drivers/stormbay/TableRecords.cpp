#include "drivers/stormbay/TableRecords.h"

#include "drivers/stormbay/DefinitionStream.h"
#include "drivers/stormbay/KeyMaintenance.h"
#include "drivers/stormbay/Memos.h"
#include "drivers/stormbay/RecordCharset.h"
#include "platform/core/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace qz::sby {

SbyTable::SbyTable(SbyFileTree& fileTree, SbyWriteControl& writeControl, SbyTableDef definition,
                   const SbyId& tableNumber, SbyCharset strings)
    : tree(fileTree), control(writeControl), def(std::move(definition)), number(tableNumber),
      charset(strings), dataCount(fileTree), dataInsert(fileTree) {
    for (const SbyKey& key : def.keys) {
        dynamic.push_back(key.isDynamic() ? std::make_unique<SbyMemoryTree>() : nullptr);
        keyCounts.push_back(std::make_unique<SbyCursor>(entriesOf(key)));
        keyInserts.push_back(std::make_unique<SbyCursor>(entriesOf(key)));
    }
    for (const SbyKey& key : def.keys) {
        if (key.isDynamic() || !key.allowsDuplicates()) {
            deferred.push_back(nullptr);
            continue;
        }
        const Bytes prefix = keyEntryPrefix(number, key.number);
        const Bytes count = countRecordKey(number, key.number);
        deferred.push_back(std::make_unique<SbyDeferredInserts>(
            tree, std::string(asKey(prefix)), std::string(asKey(count)), *keyInserts[key.number],
            [this, countOf = key.number](size_t applied) {
                CountAdd(*this, countOf, int32_t(applied));
            }));
    }
}

SbyOrderedSet& SbyTable::entriesOf(const SbyKey& key) {
    if (key.number < dynamic.size() && dynamic[key.number]) return *dynamic[key.number];
    return tree;
}

SbyCursor& SbyTable::countCursor(uint8_t countOf) {
    // A number that belongs to no key makes at() throw rather than read past the vector.
    return countOf == kind::Data ? dataCount : *keyCounts.at(countOf);
}

namespace {

bool isCountKey(const SbyTable& table, uint8_t countOf, std::string_view key) {
    return key.size() == sizeof(SbyId) + 2 &&
           std::equal(table.number.begin(), table.number.end(), asBytes(key).begin()) &&
           uint8_t(key[sizeof(SbyId)]) == kind::Count && uint8_t(key.back()) == countOf;
}

// The record-count record under the count cursor, found again when the cursor moved away.
// Each add asks for it several times, so a cursor still on it is checked without a key made.
const SbyRecord* countRecord(SbyTable& table, uint8_t countOf) {
    SbyCursor& cursor = table.countCursor(countOf);
    if (const SbyRecord* at = cursor.set->CursorCurrent(cursor);
        at && isCountKey(table, countOf, at->key()))
        return at;
    const Bytes key = countRecordKey(table.number, countOf);
    cursor.set->Position(cursor, asKey(key));
    if (cursor.current && cursor.current->key() == asKey(key)) return &*cursor.current;
    return nullptr;
}

bool sameImage(SbyImage a, const Bytes& b) {
    return std::ranges::equal(a, b);
}

} // namespace

void PositionCursors(SbyTable& table) {
    countRecord(table, kind::Data);
    for (const SbyKey& key : table.def.keys) countRecord(table, key.number);
    // The next kind starts just past the table's last data record, which is where a new highest
    // record number sorts in.
    table.tree.Position(table.dataInsert, asKey(kindStart(table.number, kind::Data + 1)));
}

Result WriteFreshTable(SbyTable& table) {
    if (const Result rc = WriteDefinition(table)) return rc;
    // With no count record there yet, StoreCount inserts one. PositionCursors comes last, when the
    // cursors have records to stand on.
    StoreCount(table, kind::Data, {});
    for (const SbyKey& key : table.def.keys) StoreCount(table, key.number, {});
    PositionCursors(table);
    return 0;
}

// --- definition ---------------------------------------------------------------------------------

Result WriteDefinition(SbyTable& table) {
    return writeDefinition(table.def, [&](uint16_t block, std::span<const uint8_t> bytes) {
        table.tree.Insert(makeRecord(definitionBlockKey(table.number, block), bytes));
        return 0;
    });
}

namespace {
DefinitionSource storedBlocks(SbyTable& table) {
    return [&table](uint16_t block, Bytes& bytes) {
        // A block that is not stored comes back as empty bytes with result 0, not as an error.
        bytes.clear();
        if (const auto found = table.tree.Find(asKey(definitionBlockKey(table.number, block)))) {
            const auto data = asBytes(found->data());
            bytes.assign(data.begin(), data.end());
        }
        return 0;
    };
}
} // namespace

Result ReadDefinition(SbyTable& table, SbyTableDef& out) {
    return readDefinition(storedBlocks(table), out);
}

Result CompareDefinition(SbyTable& table) {
    return compareDefinition(storedBlocks(table), table.def);
}

// --- record counts ------------------------------------------------------------------------------

std::optional<SbyCount> RecordCount(SbyTable& table, uint8_t countOf) {
    const SbyRecord* record = countRecord(table, countOf);
    if (!record) return std::nullopt;
    return parseCountData(asBytes(record->data()));
}

void StoreCount(SbyTable& table, uint8_t countOf, const SbyCount& count) {
    SbyCursor& cursor = table.countCursor(countOf);
    const auto data = countDataBytes(count);
    if (countRecord(table, countOf)) {
        cursor.set->CursorReplaceData(cursor, asKey(data));
        return;
    }
    cursor.set->CursorInsert(cursor, makeRecord(countRecordKey(table.number, countOf), data));
}

uint32_t CountAdd(SbyTable& table, uint8_t countOf, int32_t delta) {
    struct Change {
        const SbyTable& table;
        uint8_t countOf;
        int32_t delta;
        uint32_t entries = 0;
    } change{table, countOf, delta};
    // One reference captured, so the function holds it without an allocation.
    const auto add = [&change](std::string_view key, std::span<uint8_t> data) {
        if (!isCountKey(change.table, change.countOf, key) || data.size() != CountDataBytes)
            return false;
        change.entries = getLe32(data.data()) + uint32_t(change.delta);
        putLe32(data.data(), change.entries);
        return true;
    };
    // Mostly the cursor still stands on the record, which then changes in place at once.
    SbyCursor& cursor = table.countCursor(countOf);
    if (cursor.set->CursorRewriteData(cursor, add)) return change.entries;
    if (!countRecord(table, countOf)) return 0;
    return cursor.set->CursorRewriteData(cursor, add) ? change.entries : 0;
}

void MarkOutOfDate(SbyTable& table, uint8_t countOf, const SbyId& record) {
    auto count = RecordCount(table, countOf);
    if (!count) return;
    const uint32_t mark = idValue(record);
    // The mark only moves down. From 0, record 7 sets it to 7, record 9 then changes nothing, and
    // record 3 lowers it to 3.
    if (count->outOfDateMark != 0 && count->outOfDateMark <= mark) return;
    count->outOfDateMark = mark;
    StoreCount(table, countOf, *count);
}

// --- data records
// ---------------------------------------------------------------------------------

void storeImage(const SbyTable& table, std::string_view data, Bytes& image) {
    // Sized first and filled in place: a buffer used again mostly has the size already.
    image.resize(table.def.recordLength);
    const size_t n = std::min(data.size(), image.size());
    if (n != 0) std::memcpy(image.data(), data.data(), n);
    std::fill(image.begin() + ptrdiff_t(n), image.end(), uint8_t{0});
    if (table.charset == SbyCharset::Oem) recordOemToAnsi(table.def.fields, image);
}

Bytes storedImage(const SbyTable& table, std::string_view data) {
    Bytes image;
    storeImage(table, data, image);
    return image;
}

namespace {
// The data record of record as image gives it, built in the table's room for it.
const SbyRecord& dataRecordOf(SbyTable& table, const SbyId& record, SbyImage image) {
    SbyRecord& stored = table.dataRoom;
    stored.bytes.resize(DataKeyBytes + image.size());
    auto* const bytes = reinterpret_cast<uint8_t*>(stored.bytes.data());
    writeDataRecordKey(table.number, record, bytes);
    if (!image.empty()) std::memcpy(bytes + DataKeyBytes, image.data(), image.size());
    if (table.charset == SbyCharset::Oem)
        recordAnsiToOem(table.def.fields, {bytes + DataKeyBytes, image.size()});
    stored.keyLength = uint16_t(DataKeyBytes);
    return stored;
}
} // namespace

Result AddRecord(SbyTable& table, SbyImage image, bool append) {
    table.current = {};
    if (const int rc = table.control.BeginWrite(table.file())) return rc;
    // Checked first, so that an add without its count stores nothing.
    if (!countRecord(table, kind::Data)) return ErrAccess;
    const SbyId record = table.file().NextIdentifier();
    if (const int rc = MaintainKeys(table, image, std::nullopt, record, append)) return rc;
    table.lastRead.assign(image.begin(), image.end());
    table.tree.CursorInsert(table.dataInsert, dataRecordOf(table, record, image));
    table.current = record;
    CountAdd(table, kind::Data, 1);
    WriteMemos(table, record, SbyMemoWrite::Add);
    return 0;
}

Result ChangeRecord(SbyTable& table, const SbyId& record, SbyImage image,
                    const SbyChangeOptions& options) {
    if (const int rc = table.control.BeginWrite(table.file())) return rc;
    if (record == SbyId{}) return ErrNoRecord;
    SbyPhysicalFile& file = table.file();
    if (!options.held && !table.control.LockRecord(file, record)) return ErrAccess;
    const auto fail = [&](int rc) {
        if (!options.held) table.control.UnlockRecord(file, record);
        return rc;
    };
    const Bytes key = dataRecordKey(table.number, record);
    const auto stored = table.tree.Find(asKey(key));
    if (!stored) return fail(ErrNoRecord);
    const Bytes old = storedImage(table, stored->data());
    if (options.watchCopy && *options.watchCopy != old) return fail(ErrChangedByOther);
    if (!sameImage(image, old)) {
        if (const int rc = MaintainKeys(table, image, SbyImage(old), record, false))
            return fail(rc);
        table.tree.Insert(dataRecordOf(table, record, image));
    }
    table.lastRead.assign(image.begin(), image.end());
    if (options.writeMemos) WriteMemos(table, record, SbyMemoWrite::Change);
    table.control.UnlockRecord(file, record);
    return 0;
}

Result DeleteRecord(SbyTable& table, const SbyId& record, bool held) {
    if (const int rc = table.control.BeginWrite(table.file())) return rc;
    if (record == SbyId{}) return ErrNoRecord;
    SbyPhysicalFile& file = table.file();
    if (!held && !table.control.LockRecord(file, record)) return ErrNoRecord;
    const Bytes key = dataRecordKey(table.number, record);
    const auto stored = table.tree.Find(asKey(key));
    if (!stored) {
        if (!held) table.control.UnlockRecord(file, record);
        return ErrNoRecord;
    }
    // Taken before the record goes: MaintainKeys needs the old image to find the entries to
    // remove, and lastRead keeps it afterwards.
    table.lastRead = storedImage(table, stored->data());
    table.tree.Remove(asKey(key));
    // Without a new image only entries are removed, which never meets a duplicate.
    static_cast<void>(MaintainKeys(table, std::nullopt, SbyImage(table.lastRead), record, false));
    CountAdd(table, kind::Data, -1);
    WriteMemos(table, record, SbyMemoWrite::Delete);
    table.control.UnlockRecord(file, record);
    table.current = {};
    return 0;
}

Result FindImage(SbyTable& table, const SbyId& record, Bytes& image) {
    const auto stored = table.tree.Seek(table.lookupHint,
                                        asKey(dataRecordKey(table.number, record)), SbySeek::Exact);
    if (!stored) return ErrRecordMissing;
    storeImage(table, stored->data(), image);
    return 0;
}

size_t FindImages(SbyTable& table, std::span<const SbyId> records,
                  const std::function<Bytes&(size_t)>& imageOf) {
    thread_local Bytes keyBytes;
    thread_local std::vector<std::string_view> keys;
    keyBytes.resize(records.size() * DataKeyBytes);
    keys.clear();
    for (size_t i = 0; i < records.size(); ++i) {
        uint8_t* at = keyBytes.data() + i * DataKeyBytes;
        writeDataRecordKey(table.number, records[i], at);
        keys.push_back(asKey({at, DataKeyBytes}));
    }
    size_t found = 0;
    table.tree.FindEach(table.lookupHint, keys, [&](size_t i, std::optional<SbyRecordView> stored) {
        if (!stored) return false;
        storeImage(table, stored->data(), imageOf(i));
        found = i + 1;
        return true;
    });
    return found;
}

Result ReadRecord(SbyTable& table, const SbyId& record, std::span<uint8_t> image, bool readMemos,
                  std::optional<std::string_view> stored) {
    if (stored)
        storeImage(table, *stored, table.lastRead);
    else if (const Result rc = FindImage(table, record, table.lastRead))
        return rc;
    const size_t n = std::min(image.size(), table.lastRead.size());
    if (n != 0) std::memcpy(image.data(), table.lastRead.data(), n); // a quick scan reads none
    table.current = record;
    if (readMemos) ReadMemos(table, record);
    return 0;
}

} // namespace qz::sby
