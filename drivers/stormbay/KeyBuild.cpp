#include "drivers/stormbay/KeyBuild.h"

#include "drivers/stormbay/DynamicKeyText.h"
#include "drivers/stormbay/KeyMaintenance.h"

#include <algorithm>

namespace qz::sby {
namespace {

constexpr size_t BatchBytes = 1000000;
constexpr size_t EntryOverhead = 38;
constexpr size_t CommitPages = 40;
constexpr int ErrNoSuchField = 76;

bool startsWith(std::string_view key, const Bytes& prefix) {
    // substr stops at the key's end, so a key shorter than the prefix just compares unequal.
    return key.substr(0, prefix.size()) == asKey(prefix);
}

// The record number is the last four bytes of a data key, so the key must have at least four.
SbyId recordOfDataKey(std::string_view key) {
    SbyId id{};
    std::copy_n(key.end() - 4, 4, id.begin());
    return id;
}

// Removes the entries of records from mark on; the number of entries left.
uint32_t dropEntriesFrom(SbyOrderedSet& entries, const SbyKey& key, const Bytes& prefix,
                         uint32_t mark) {
    uint32_t kept = 0;
    // The walk goes on from the entry's key, not from a position, so it can step past an entry it
    // has removed. An entry without a target is removed too.
    for (auto entry = entries.AtOrAfter(asKey(prefix)); entry && startsWith(entry->key(), prefix);
         entry = entries.After(entry->key())) {
        const auto target = entryTarget(key, *entry);
        if (target && idValue(*target) < mark)
            ++kept;
        else
            entries.Remove(entry->key());
    }
    return kept;
}

// A duplicate's record number: the lowest one met is where the mark stays.
void noteDuplicate(uint32_t& lowest, const SbyId& record) {
    const uint32_t r = idValue(record);
    // 0 stands for none yet: after records 9, 5 and 7 the result is 5.
    if (lowest == 0 || r < lowest) lowest = r;
}

// Builds the key's entries of the records from its out-of-date mark on.
Result buildFromMark(SbyTable& table, uint8_t keyNumber) {
    const SbyKey& key = table.def.keys.at(keyNumber);
    SbyOrderedSet& entries = table.entriesOf(key);
    const auto stored = RecordCount(table, keyNumber);
    if (!stored || stored->outOfDateMark == 0) return 0;
    SbyCount count = *stored;
    uint32_t mark = count.outOfDateMark;
    const Bytes prefix = keyEntryPrefix(table.number, keyNumber);
    if (key.attributes & sbykey::NotMaintained)
        count.entries = dropEntriesFrom(entries, key, prefix, mark);

    const bool fileEntries = &entries == &table.tree;
    const size_t batch = buildBatchRecords(keyValueSize(table.def, key));
    const Bytes dataStart = kindStart(table.number, kind::Data);
    uint32_t lowestDuplicate = 0;
    const auto progress = [&](uint32_t next) {
        return lowestDuplicate != 0 && (next == 0 || lowestDuplicate < next) ? lowestDuplicate
                                                                             : next;
    };
    SbyCursor inserter(entries);
    while (mark != 0) {
        SbyMemoryTree sorted;
        uint32_t next = 0;
        size_t taken = 0;
        for (auto data = table.tree.AtOrAfter(asKey(dataRecordKey(table.number, toId(mark))));
             data && startsWith(data->key(), dataStart); data = table.tree.After(data->key())) {
            const SbyId record = recordOfDataKey(data->key());
            if (taken++ == batch) {
                next = idValue(record);
                break;
            }
            const Bytes image = storedImage(table, data->data());
            const auto entry = BuildEntry(table, key, image, record);
            if (!entry) continue;
            if (sorted.Find(asKey(entry->key))) {
                if (!key.allowsDuplicates()) noteDuplicate(lowestDuplicate, record);
                continue;
            }
            sorted.Insert(makeRecord(entry->key, entry->data));
        }
        for (const auto& [entryKey, entryData] : sorted.records()) {
            SbyRecord entry;
            entry.bytes = entryKey + entryData;
            entry.keyLength = uint16_t(entryKey.size());
            if (const auto stored = entries.Find(entryKey)) {
                const auto mine = entryTarget(key, entry);
                if (!key.allowsDuplicates() && entryTarget(key, *stored) != mine)
                    noteDuplicate(lowestDuplicate, *mine);
                continue;
            }
            entries.CursorInsert(inserter, entry);
            ++count.entries;
            if (fileEntries && table.file().changedCount() >= CommitPages) {
                StoreCount(table, keyNumber, {count.entries, progress(mark)});
                if (const int rc = table.control.Commit(table.file())) return rc;
            }
        }
        mark = next;
    }
    StoreCount(table, keyNumber, {count.entries, lowestDuplicate});
    if (fileEntries)
        if (const int rc = table.control.Commit(table.file())) return rc;
    return lowestDuplicate != 0 ? ErrDuplicate : 0;
}

} // namespace

size_t buildBatchRecords(size_t valueSize) {
    // A value of 62 bytes gives 1000000 / 100 = 10000 records. The minimum of 1 matters: with 0
    // the build would stop at the first record, take it as the next mark and never advance.
    return std::max<size_t>(1, BatchBytes / (valueSize + EntryOverhead));
}

Result BuildKey(SbyTable& table, uint8_t keyNumber) {
    // A dynamic index starts from nothing each time it is built.
    if (table.def.keys.at(keyNumber).isDynamic()) return RebuildKey(table, keyNumber);
    return buildFromMark(table, keyNumber);
}

Result RebuildKey(SbyTable& table, uint8_t keyNumber) {
    const Bytes prefix = keyEntryPrefix(table.number, keyNumber);
    const Bytes end = keyEntryPrefix(table.number, uint8_t(keyNumber + 1));
    table.entriesOf(table.def.keys.at(keyNumber)).RemoveRange(asKey(prefix), asKey(end));
    StoreCount(table, keyNumber, {0, 1}); // out of date from the first record on
    return buildFromMark(table, keyNumber);
}

Result DefineDynamic(SbyTable& table, uint8_t keyNumber, std::string_view text) {
    SbyKey& key = table.def.keys.at(keyNumber);
    if (!key.isDynamic()) return ErrNoSuchField;
    std::vector<SbyKeyPart> parts;
    if (const int rc = parseDynamicKeyText(table.def, text, parts)) return rc;
    // Replaced only after the text has parsed, so a bad text leaves the index with its former
    // components and entries.
    key.parts = std::move(parts);
    return BuildKey(table, keyNumber);
}

} // namespace qz::sby
