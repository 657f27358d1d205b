#include "drivers/stormbay/OrderedSet.h"

#include "drivers/stormbay/Cursor.h"

namespace qz::sby {

SbyRecord makeRecord(std::span<const uint8_t> key, std::span<const uint8_t> data) {
    SbyRecord record;
    record.keyLength = uint16_t(key.size());
    record.bytes.reserve(key.size() + data.size());
    record.bytes.append(asKey(key));
    record.bytes.append(asKey(data));
    return record;
}

std::optional<SbyRecord> SbyOrderedSet::AtOrAfter(std::string_view key) {
    if (auto found = Find(key)) return found;
    return After(key);
}

void SbyOrderedSet::RemoveRange(std::string_view from, std::string_view to) {
    for (auto record = AtOrAfter(from); record && compareKeys(record->key(), to) < 0;
         record = After(record->key()))
        Remove(record->key());
}

namespace {
bool ofKind(const std::optional<SbyRecord>& record, const Bytes& start) {
    return record && record->key().substr(0, start.size()) == asKey(start);
}
} // namespace

// The search may run past the wanted kind into the next kind or table, so the prefix check turns
// such a hit into an empty result.
std::optional<SbyRecord> SbyOrderedSet::First(const SbyId& table, uint8_t kindByte) {
    const Bytes start = kindStart(table, kindByte);
    auto record = AtOrAfter(asKey(start));
    return ofKind(record, start) ? record : std::nullopt;
}

std::optional<SbyRecord> SbyOrderedSet::Last(const SbyId& table, uint8_t kindByte) {
    const Bytes start = kindStart(table, kindByte);
    // A kind byte of 0x20 gives an end of 0x21, and Before then yields the greatest key below
    // that.
    Bytes end = start;
    // The kind bytes in use stay below 0xFF, so kind + 1 bounds the kind.
    ++end.back();
    auto record = Before(asKey(end));
    return ofKind(record, start) ? record : std::nullopt;
}

std::optional<SbyRecordView> SbyOrderedSet::Seek(SbyLeafHint& hint, std::string_view key,
                                                 SbySeek how) {
    switch (how) {
    case SbySeek::Exact:
        hint.held = Find(key);
        break;
    case SbySeek::After:
        hint.held = After(key);
        break;
    case SbySeek::Before:
        hint.held = Before(key);
        break;
    }
    if (!hint.held) return std::nullopt;
    return SbyRecordView(*hint.held);
}

void SbyOrderedSet::Walk(SbyLeafHint& hint, std::string_view key, bool forward,
                         const std::function<bool(SbyRecordView)>& visit) {
    std::string at(key);
    while (const auto found = Seek(hint, at, forward ? SbySeek::After : SbySeek::Before)) {
        if (!visit(*found)) return;
        at.assign(found->key());
    }
}

void SbyOrderedSet::FindEach(SbyLeafHint& hint, std::span<const std::string_view> keys,
                             const EachFound& visit) {
    for (size_t i = 0; i < keys.size(); ++i)
        if (!visit(i, Seek(hint, keys[i], SbySeek::Exact))) return;
}

void SbyOrderedSet::Position(SbyCursor& cursor, std::string_view key) {
    cursor.current = AtOrAfter(key);
}

void SbyOrderedSet::CursorInsert(SbyCursor& cursor, const SbyRecord& record) {
    Insert(record);
    cursor.current = record;
}

bool SbyOrderedSet::CursorInsertNew(SbyCursor& cursor, const SbyRecord& record) {
    if (!InsertNew(record)) return false;
    cursor.current = record;
    return true;
}

const SbyRecord* SbyOrderedSet::CursorCurrent(SbyCursor& cursor) {
    if (!cursor.current) return nullptr;
    auto found = Find(cursor.current->key());
    // The cursor keeps its old copy, so CursorRemoveAndAdvance can still step on from that key.
    if (!found) return nullptr;
    cursor.current = std::move(found);
    return &*cursor.current;
}

void SbyOrderedSet::CursorReplaceData(SbyCursor& cursor, std::string_view data) {
    const SbyRecord* current = CursorCurrent(cursor);
    if (!current) return;
    SbyRecord record = *current;
    // Cuts the old data off; the key stays as it was.
    record.bytes.resize(record.keyLength);
    record.bytes.append(data);
    Insert(record);
    cursor.current = std::move(record);
}

bool SbyOrderedSet::CursorRewriteData(SbyCursor& cursor, const DataRewrite& rewrite) {
    const SbyRecord* current = CursorCurrent(cursor);
    if (!current) return false;
    SbyRecord record = *current;
    auto* data = reinterpret_cast<uint8_t*>(record.bytes.data()) + record.keyLength;
    if (!rewrite(record.key(), {data, record.bytes.size() - record.keyLength})) return false;
    Insert(record);
    cursor.current = std::move(record);
    return true;
}

void SbyOrderedSet::CursorRemoveAndAdvance(SbyCursor& cursor) {
    if (!cursor.current) return;
    const std::string key(cursor.current->key());
    Remove(key);
    cursor.current = After(key);
}

} // namespace qz::sby
