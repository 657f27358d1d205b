#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The keys of the records a Stormbay file holds in its ordered tree, and the small data parts
// that go with some of them. Every table-scoped key starts with the table's identifier, so a
// table's records lie together in key order; the byte after it names the kind.
namespace qz::sby {

using Bytes = std::vector<uint8_t>;

// A table or record number as it is stored: big-endian, so byte order is numeric order.
using SbyId = std::array<uint8_t, 4>;

SbyId toId(uint32_t value);
uint32_t idValue(const SbyId& id);

// A table number whose first byte were 0xFE or 0xFF would read as a table-name record or the
// pending-transaction mark; the identifier counter must stay at or below this value.
inline constexpr uint32_t MaxIdentifier = 0xFDFFFFFF;

// The kind bytes (key numbers 0 to 239 are the key-entry kinds).
namespace kind {
inline constexpr uint8_t LastKey = 239;
inline constexpr uint8_t Data = 0xF3;
inline constexpr uint8_t Count = 0xF6;
inline constexpr uint8_t Definition = 0xFA;
inline constexpr uint8_t Memo = 0xFC;
inline constexpr uint8_t TableName = 0xFE;
inline constexpr uint8_t Pending = 0xFF;
} // namespace kind

inline constexpr size_t MaxKeys = kind::LastKey + 1;

enum class SbyRecordKind {
    Empty,      // the smallest key of every tree
    Data,       // T, 0xF3, R
    KeyEntry,   // T, k, encoded value [, R]
    Count,      // T, 0xF6, 0xF3 or k
    Definition, // T, 0xFA, block (16-bit LE)
    Memo,       // T, 0xFC, R, memo number, offset (16-bit LE)
    TableName,  // 0xFE, name in upper case
    Pending,    // 0xFF
    Invalid,
};

// --- building keys ---------------------------------------------------------------------------
Bytes emptyRecordKey();
Bytes dataRecordKey(const SbyId& table, const SbyId& record);
// The same key written at out.
inline constexpr size_t DataKeyBytes = 2 * sizeof(SbyId) + 1;
void writeDataRecordKey(const SbyId& table, const SbyId& record, uint8_t* out);
// T, k: the start of key k's entries; the encoded value (and R) follow.
Bytes keyEntryPrefix(const SbyId& table, uint8_t keyNumber);
// countOf is kind::Data for the data record count or a key number.
Bytes countRecordKey(const SbyId& table, uint8_t countOf);
Bytes definitionBlockKey(const SbyId& table, uint16_t block);
Bytes memoChunkKey(const SbyId& table, const SbyId& record, uint8_t memo, uint16_t offset);
Bytes tableNameKey(std::string_view name);
Bytes pendingMarkKey();

// T: the first key of a table's records. Together with tableEnd(T) (T + 1, exclusive) it
// bounds every record of the table.
Bytes tableStart(const SbyId& table);
Bytes tableEnd(const SbyId& table);
// T, kind: everything of one kind sorts after this and before kindStart(T, kind + 1).
Bytes kindStart(const SbyId& table, uint8_t kindByte);

// --- reading keys ----------------------------------------------------------------------------
struct SbyRecordKeyInfo {
    SbyRecordKind kind = SbyRecordKind::Invalid;
    SbyId table{};
    SbyId record{};      // Data, Memo
    uint8_t keyNumber{}; // KeyEntry
    uint8_t countOf{};   // Count: kind::Data or a key number
    uint16_t block{};    // Definition
    uint8_t memo{};      // Memo
    uint16_t offset{};   // Memo
    std::string tableName;
    std::span<const uint8_t> entryValue; // KeyEntry: the bytes after T, k (value, and R)
};

// Tells what a key is; kind Invalid for bytes no record kind produces.
SbyRecordKeyInfo parseRecordKey(std::span<const uint8_t> key);

// The record number a key entry points to: the key's last four bytes for a key with
// duplicates, else its 4-byte data. Nothing when the bytes are too short.
std::optional<SbyId> entryRecord(std::span<const uint8_t> key, std::span<const uint8_t> data,
                                 bool duplicates);

// --- data parts --------------------------------------------------------------------------------
// A record-count record: the number of entries and the out-of-date mark (a record number,
// 0 = up to date), both 32-bit little-endian.
struct SbyCount {
    uint32_t entries = 0;
    uint32_t outOfDateMark = 0;
};
inline constexpr size_t CountDataBytes = 8;
Bytes countRecordData(const SbyCount& count);
// The same bytes without an allocation.
std::array<uint8_t, CountDataBytes> countDataBytes(const SbyCount& count);
std::optional<SbyCount> parseCountData(std::span<const uint8_t> data);

// The pending-transaction mark: the transaction number (32-bit little-endian) and the
// control-file name, zero-terminated.
struct SbyPendingMark {
    uint32_t transaction = 0;
    std::string controlFile;
};
Bytes pendingMarkData(const SbyPendingMark& mark);
std::optional<SbyPendingMark> parsePendingMarkData(std::span<const uint8_t> data);

} // namespace qz::sby
