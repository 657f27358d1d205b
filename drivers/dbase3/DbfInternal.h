#pragma once
#include "drivers/dbase3/DbfTable.h"

#include <cstdint>
#include <memory>
#include <string>

// Helpers shared by the table's own source files.
namespace qz::xb::dbf {

inline constexpr size_t HeaderSize = 32;
inline constexpr size_t DescriptorSize = 32;
inline constexpr uint8_t Terminator = 0x0D;
inline constexpr uint8_t EndOfFile = 0x1A;
inline constexpr uint8_t MemoVersionBit = 0x80;
inline constexpr uint8_t PlainVersion = 0x03;
inline constexpr uint8_t Active = ' ';
inline constexpr uint8_t Deleted = '*';
inline constexpr uint64_t CountOffset = 4;
inline constexpr uint64_t CountLength = 4;
inline constexpr uint64_t WholeLength = 0x7FFFFFFF;
inline constexpr uint32_t BlockBytes = 16384;

inline uint64_t recordOffset(const DbfTable& t, uint32_t r) {
    return t.header.headerLength + uint64_t(r - 1) * t.header.recordLength;
}

// Today's date as the header's three date bytes.
void today(uint8_t& year, uint8_t& month, uint8_t& day);
// Reads the record count from header offset 4.
Result rereadCount(DbfTable& t);
// Re-reads it in a shared table unless this task holds the count (or the whole file).
Result refreshCount(DbfTable& t);
// Sets the header date to today and writes bytes 1..3 (withCount: 1..7, count included).
Result writeHeaderDate(DbfTable& t, bool withCount);
// Writes a changed read-ahead block back with the header's count and date (and the end
// marker after appends), so other programs read it; loading another block does this.
Result writeBlock(DbfTable& t);
// The same, then flushes the file to disk: where the caller asks for durability (Flush, end
// of batch, unlock, pack, close), not at every block.
Result flushBlock(DbfTable& t);

bool recordLocked(const DbfTable& t, uint32_t r);
bool countLocked(const DbfTable& t);
Result lockRecordOf(DbfTable& t, uint32_t r);
Result unlockRecordOf(DbfTable& t, uint32_t r);
Result lockCountOf(DbfTable& t);
Result unlockCountOf(DbfTable& t);
Result unlockAllOf(DbfTable& t);

// Loads record r into the record buffer (the range is checked by the caller).
Result readRecord(DbfTable& t, uint32_t r);
// Appends the record buffer / rewrites record r from it, locks already settled.
Result appendRecord(DbfTable& t, uint32_t& r);
Result updateRecord(DbfTable& t, uint32_t r);

void getField(const DbfTable& t, const DbfField& f, void* value);
Result putField(DbfTable& t, const DbfField& f, const void* value);
void unpackRecord(const DbfTable& t, uint8_t* unpacked);
Result packRecord(DbfTable& t, const uint8_t* unpacked);

// Opens and validates a table into a new control block (no handle yet).
Result openTable(const std::string& name, uint16_t flags, std::unique_ptr<DbfTable>& out);
// Reads and validates the header and descriptors of t's open file, and sizes its buffers.
Result loadTable(DbfTable& t, int dialect);

} // namespace qz::xb::dbf
