#include "drivers/stormbay/RecordKeys.h"

#include "platform/core/LittleEndian.h"
#include "platform/core/Text.h"

#include <algorithm>

namespace qz::sby {
namespace {

// The table-scoped kinds with a fixed key length (T and the kind byte included).
struct FixedKind {
    uint8_t kindByte;
    SbyRecordKind kind;
    size_t keyLength;
};
// A memo key, for example, has 4 bytes of table, 1 of kind, 4 of record, 1 of memo number and 2 of
// offset, 12 in all. Key entries vary in length, so they have no row here.
constexpr FixedKind fixedKinds[] = {
    {kind::Data, SbyRecordKind::Data, 9},
    {kind::Count, SbyRecordKind::Count, 6},
    {kind::Definition, SbyRecordKind::Definition, 7},
    {kind::Memo, SbyRecordKind::Memo, 12},
};

constexpr size_t TableScopeBytes = 5; // T and the kind byte

void appendId(Bytes& out, const SbyId& id) {
    out.insert(out.end(), id.begin(), id.end());
}

void appendWord(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void appendLong(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Does no bounds check, so callers test the length first. The bytes 2C 01 give 0x012C, which is
// 300.
uint16_t wordAt(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t longAt(std::span<const uint8_t> bytes, size_t at) {
    return getLe32(bytes.data() + at);
}

SbyId idAt(std::span<const uint8_t> bytes, size_t at) {
    SbyId id{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), id.size(), id.begin());
    return id;
}

// Room for the longest fixed key is made at once: the key grows without moving.
Bytes scoped(const SbyId& table, uint8_t kindByte) {
    Bytes key;
    key.reserve(sizeof(SbyId) + 1 + sizeof(SbyId));
    appendId(key, table);
    key.push_back(kindByte);
    return key;
}

bool validCountOf(uint8_t countOf) {
    return countOf <= kind::LastKey || countOf == kind::Data;
}

} // namespace

SbyId toId(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

uint32_t idValue(const SbyId& id) {
    return uint32_t{id[0]} << 24 | uint32_t{id[1]} << 16 | uint32_t{id[2]} << 8 | id[3];
}

Bytes emptyRecordKey() {
    return {};
}

Bytes dataRecordKey(const SbyId& table, const SbyId& record) {
    Bytes key(DataKeyBytes);
    writeDataRecordKey(table, record, key.data());
    return key;
}

void writeDataRecordKey(const SbyId& table, const SbyId& record, uint8_t* out) {
    out = std::copy(table.begin(), table.end(), out);
    *out++ = kind::Data;
    std::copy(record.begin(), record.end(), out);
}

Bytes keyEntryPrefix(const SbyId& table, uint8_t keyNumber) {
    return scoped(table, keyNumber);
}

Bytes countRecordKey(const SbyId& table, uint8_t countOf) {
    Bytes key = scoped(table, kind::Count);
    key.push_back(countOf);
    return key;
}

Bytes definitionBlockKey(const SbyId& table, uint16_t block) {
    Bytes key = scoped(table, kind::Definition);
    // The block number goes in low byte first, so key order is not numeric order: block 256 (00
    // 01) sorts before block 1 (01 00).
    appendWord(key, block);
    return key;
}

Bytes memoChunkKey(const SbyId& table, const SbyId& record, uint8_t memo, uint16_t offset) {
    Bytes key = scoped(table, kind::Memo);
    appendId(key, record);
    key.push_back(memo);
    appendWord(key, offset);
    return key;
}

Bytes tableNameKey(std::string_view name) {
    // The braces make a vector holding this one byte; parentheses would make one of 254 zero
    // bytes.
    Bytes key{kind::TableName};
    const std::string upperName = upper(name);
    key.insert(key.end(), upperName.begin(), upperName.end());
    return key;
}

Bytes pendingMarkKey() {
    return {kind::Pending};
}

Bytes tableStart(const SbyId& table) {
    return Bytes(table.begin(), table.end());
}

Bytes tableEnd(const SbyId& table) {
    // Adding to the number rather than to the last byte carries correctly: table 00 00 00 FF ends
    // at 00 00 01 00. The highest 32-bit number would wrap to zero, but MaxIdentifier lies below
    // it.
    const SbyId next = toId(idValue(table) + 1);
    return Bytes(next.begin(), next.end());
}

Bytes kindStart(const SbyId& table, uint8_t kindByte) {
    return scoped(table, kindByte);
}

// The kind stays Invalid until a key has passed its checks, so callers must test it before they
// use other members; the table number may already be filled in for a key that is then refused.
SbyRecordKeyInfo parseRecordKey(std::span<const uint8_t> key) {
    SbyRecordKeyInfo info;
    if (key.empty()) {
        info.kind = SbyRecordKind::Empty;
        return info;
    }
    // The two file-wide kinds are told by their first byte and must be tested before the table
    // number is read, or a name of four or more letters would pass for a table-scoped key.
    if (key[0] == kind::TableName) {
        info.kind = SbyRecordKind::TableName;
        info.tableName.assign(key.begin() + 1, key.end());
        return info;
    }
    if (key[0] == kind::Pending) {
        if (key.size() == 1) info.kind = SbyRecordKind::Pending;
        return info;
    }
    if (key.size() < TableScopeBytes) return info;

    info.table = idAt(key, 0);
    const uint8_t kindByte = key[4];
    if (kindByte <= kind::LastKey) {
        info.kind = SbyRecordKind::KeyEntry;
        info.keyNumber = kindByte;
        // This is a view into the caller's key, valid only as long as those bytes are. It is empty
        // when the key is just T, k.
        info.entryValue = key.subspan(TableScopeBytes);
        return info;
    }
    const auto fixed = std::find_if(std::begin(fixedKinds), std::end(fixedKinds),
                                    [&](const FixedKind& k) { return k.kindByte == kindByte; });
    // The length must match exactly, which also makes the fixed positions read below lie inside
    // the key.
    if (fixed == std::end(fixedKinds) || key.size() != fixed->keyLength) return info;

    switch (fixed->kind) {
    case SbyRecordKind::Data:
        info.record = idAt(key, 5);
        break;
    case SbyRecordKind::Count:
        if (!validCountOf(key[5])) return info;
        info.countOf = key[5];
        break;
    case SbyRecordKind::Definition:
        info.block = wordAt(key, 5);
        break;
    case SbyRecordKind::Memo:
        info.record = idAt(key, 5);
        info.memo = key[9];
        info.offset = wordAt(key, 10);
        break;
    default:
        return info;
    }
    info.kind = fixed->kind;
    return info;
}

std::optional<SbyId> entryRecord(std::span<const uint8_t> key, std::span<const uint8_t> data,
                                 bool duplicates) {
    const std::span<const uint8_t> holder = duplicates ? key : data;
    // With duplicates the key must hold the 5 scope bytes and a record number, so 9 bytes at
    // least; the encoded value between them may have any length.
    const size_t needed = duplicates ? TableScopeBytes + 4 : 4;
    if (holder.size() < needed) return std::nullopt;
    // Counted from the end because the value's length is not known here: in a 12-byte key with
    // duplicates the record number starts at byte 8.
    return idAt(holder, holder.size() - 4);
}

Bytes countRecordData(const SbyCount& count) {
    const auto data = countDataBytes(count);
    return Bytes(data.begin(), data.end());
}

std::array<uint8_t, CountDataBytes> countDataBytes(const SbyCount& count) {
    std::array<uint8_t, CountDataBytes> data;
    putLe32(data.data(), count.entries);
    putLe32(data.data() + 4, count.outOfDateMark);
    return data;
}

std::optional<SbyCount> parseCountData(std::span<const uint8_t> data) {
    if (data.size() != CountDataBytes) return std::nullopt;
    return SbyCount{longAt(data, 0), longAt(data, 4)};
}

Bytes pendingMarkData(const SbyPendingMark& mark) {
    Bytes data;
    appendLong(data, mark.transaction);
    data.insert(data.end(), mark.controlFile.begin(), mark.controlFile.end());
    data.push_back(0);
    return data;
}

std::optional<SbyPendingMark> parsePendingMarkData(std::span<const uint8_t> data) {
    // The shortest mark is 4 bytes of transaction number and the terminator of an empty name.
    if (data.size() < 5) return std::nullopt;
    const auto name = data.subspan(4);
    const auto end = std::find(name.begin(), name.end(), uint8_t{0});
    // A name without its terminator is refused as a whole; bytes after the first zero are ignored.
    if (end == name.end()) return std::nullopt;
    return SbyPendingMark{longAt(data, 0), std::string(name.begin(), end)};
}

} // namespace qz::sby
