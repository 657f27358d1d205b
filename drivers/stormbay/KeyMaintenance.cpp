#include "drivers/stormbay/KeyMaintenance.h"

namespace qz::sby {

std::optional<SbyKeyEntry> BuildEntry(const SbyTable& table, const SbyKey& key, SbyImage image,
                                      const SbyId& record) {
    return buildEntry(table.def, key, image, table.number, record, table.charset);
}

bool BuildEntryRecord(const SbyTable& table, const SbyKey& key, SbyImage image, const SbyId& record,
                      SbyRecord& out) {
    const auto keyLength =
        buildEntryInto(table.def, key, image, table.number, record, table.charset, out.bytes);
    if (!keyLength) return false;
    out.keyLength = uint16_t(*keyLength);
    out.child = 0;
    return true;
}

std::optional<SbyId> entryTarget(const SbyKey& key, SbyRecordView entry) {
    return entryRecord(asBytes(entry.key()), asBytes(entry.data()), key.allowsDuplicates());
}

namespace {

int maintainKey(SbyTable& table, const SbyKey& key, std::optional<SbyImage> newImage,
                std::optional<SbyImage> oldImage, const SbyId& record, bool append) {
    const bool markOnly = append || (key.attributes & sbykey::NotMaintained);
    if (markOnly) {
        const auto count = RecordCount(table, key.number);
        if (count && count->outOfDateMark != 0 && idValue(record) >= count->outOfDateMark) return 0;
    }
    const SbyRecord& oldEntry = table.oldEntryRoom;
    const SbyRecord& newEntry = table.newEntryRoom;
    const bool hasOld =
        oldImage && BuildEntryRecord(table, key, *oldImage, record, table.oldEntryRoom);
    const bool hasNew =
        newImage && BuildEntryRecord(table, key, *newImage, record, table.newEntryRoom);
    if (hasOld && hasNew && oldEntry.key() == newEntry.key()) return 0;
    if (markOnly) {
        MarkOutOfDate(table, key.number, record);
        return 0;
    }
    SbyOrderedSet& entries = table.entriesOf(key);
    int32_t delta = 0;
    if (hasNew && table.deferred[key.number]) {
        // Nothing to look up: it goes in later with others, counted then.
        table.tree.DeferInsertNew(*table.deferred[key.number], newEntry);
    } else if (hasNew) {
        // Through the key's cursor: entries in the order of their keys need no descent.
        if (entries.CursorInsertNew(*table.keyInserts[key.number], newEntry))
            ++delta;
        else if (!key.allowsDuplicates())
            return ErrDuplicate;
    }
    if (hasOld) {
        const auto stored = entries.Find(oldEntry.key());
        if (stored && entryTarget(key, *stored) == record) {
            entries.Remove(oldEntry.key());
            --delta;
        }
    }
    if (delta != 0) CountAdd(table, key.number, delta);
    return 0;
}

} // namespace

Result MaintainKeys(SbyTable& table, std::optional<SbyImage> newImage,
                    std::optional<SbyImage> oldImage, const SbyId& record, bool append) {
    const auto& keys = table.def.keys;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].isDynamic()) continue;
        if (maintainKey(table, keys[i], newImage, oldImage, record, append) == 0) continue;
        // Bring the keys already changed back from the new image to the old one.
        for (size_t j = 0; j < i; ++j)
            if (!keys[j].isDynamic())
                maintainKey(table, keys[j], oldImage, newImage, record, append);
        return ErrDuplicate;
    }
    return 0;
}

Result IsDuplicate(SbyTable& table, const SbyKey& key, SbyImage image,
                   const std::optional<SbyId>& self) {
    if (key.allowsDuplicates()) return 0;
    // Without duplicates the record number is not part of the entry's key, so a default one serves
    // when self is nothing.
    const auto entry = BuildEntry(table, key, image, self.value_or(SbyId{}));
    if (!entry) return 0;
    const auto stored = table.entriesOf(key).Find(asKey(entry->key));
    if (!stored) return 0;
    return self && entryTarget(key, *stored) == *self ? 0 : 1;
}

} // namespace qz::sby
