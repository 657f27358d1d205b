#pragma once
#include "drivers/dbase3/OpenFile.h"
#include "drivers/dbase3/XbCodes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// DBF tables (dBase III data files). Every call selects its table by engine handle (failing
// with InvalidHandle), needs the calling process's engine context (TaskLookupFailed without
// one) and leaves its result in the error register. Record numbers count from 1, field
// indexes from 0.
namespace qz::xb {

inline constexpr int MaxFields = 128;
inline constexpr uint32_t MaxRecordLength = 4000;
inline constexpr int StandardDialect = 1; // header terminator 0x0D
inline constexpr int PaddedDialect = 9;   // header terminator: 0x0D and 31 zero bytes

// Write modes.
inline constexpr int WriteAppend = 0;
inline constexpr int WriteUpdate = 256;

// A field of a table to create. Type letters C, N, D, L, M in either case.
struct DbfFieldDef {
    std::string name; // 1 to 10 characters
    char type;
    uint16_t length;   // C 1..254, N 1..19; fixed for D, L and M
    uint16_t decimals; // N: 0, or at most length - 2 and at most 15
};

// A field of an open table, as its descriptor gives it.
struct DbfField {
    char name[11];    // upper case, NUL-terminated
    char type;        // C, N, F, D, L or M
    uint32_t offset;  // inside the record; the deletion byte is at 0
    uint16_t length;  // C fields include the high byte of their descriptor
    uint8_t decimals; // N and F
    double largest;   // N and F: the largest storable magnitude (N 6.2: 999.99)
};

// The 32-byte file header.
struct DbfHeader {
    uint8_t version = 0; // 0x03, or 0x83 with memo fields
    uint8_t year = 0;    // year - 1900
    uint8_t month = 0;
    uint8_t day = 0;
    uint32_t recordCount = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
    uint8_t indexFlag = 0;
};

// The records read ahead (or appended) and not yet written.
struct ReadAheadBlock {
    std::vector<uint8_t> data; // capacity × record length
    uint32_t capacity = 0;     // records the block holds
    uint32_t first = 0;        // record number of its first record
    uint32_t loaded = 0;
    bool dirty = false;
    bool appended = false; // the end-of-file marker must be rewritten at flush
};

// The control block of one open table.
struct DbfTable final : OpenFile {
    static constexpr FileKind Kind = FileKind::Table;
    DbfTable() : OpenFile(Kind) {}
    Result shutdown() override;

    uint8_t dialect = StandardDialect;
    bool hasMemo = false;
    DbfHeader header;
    std::vector<DbfField> fields;
    uint16_t largestField = 0;
    std::vector<uint8_t> record; // the current record, deletion byte first
    uint32_t current = 0;
    ReadAheadBlock block; // empty (capacity 0) in single-record mode
};

// The control block behind handle, for the layers built on tables (indexes, memos, keys, the
// driver); nullptr when handle names no open table. Its record buffer is the current record.
DbfTable* dbfTable(int handle);

// Writes a new empty table and closes it. Dialect 0..9; 9 writes the padded terminator.
Result dbfCreate(const std::string& name, std::span<const DbfFieldDef> fields, int dialect);
// Opens and validates a table. flags: dialect in the low byte and openflag bits. Answers
// SizeMismatch (207) when the file size disagrees with the header; the table is open then.
// On failure handle is -1.
Result dbfOpen(const std::string& name, uint16_t flags, int& handle);
// Flushes, releases every lock of the table, closes it and frees its handle.
Result dbfClose(int handle);

// Makes record r current in the record buffer; RecordDeleted (201) when it is marked deleted.
// With unpacked, the record is also unpacked into it (see unpackedSize).
Result dbfRead(int handle, uint32_t r, uint8_t* unpacked = nullptr);
// WriteUpdate rewrites record r from the record buffer; WriteAppend appends the record buffer
// and sets r to the new record's number. With unpacked, it is packed into the record buffer
// first (ValueCut (205) when a text was cut). In a shared table an update needs record r
// locked and an append the record-count lock (either may be a whole-file lock); a table
// opened with lock on demand takes them itself, else MustLockFirst.
Result dbfWrite(int handle, int mode, uint32_t& r, const uint8_t* unpacked = nullptr);
// Writes the read-ahead block when it holds changes and commits the file.
Result dbfFlush(int handle);
// Marks record r deleted ('*') or active again (' '); nothing is written when it already is.
// Loads r into the record buffer.
Result dbfDelete(int handle, uint32_t r);
Result dbfRecall(int handle, uint32_t r);
// The record count (re-read from the file in a shared table).
Result dbfRecordCount(int handle, uint32_t& count);
// The whole records the file holds after its header, whatever the header counts: one more
// after a write cut off between a record and the header's count.
Result dbfRecordsHeld(int handle, uint32_t& held);
// Makes the header count the whole records the file holds, with the end marker after the
// last one (a part of a record after it is cut off); count is the new count. A table open
// for writing and not shared.
Result dbfRepairCount(int handle, uint32_t& count);
// Removes deleted records: the old file stays as NAME.BAK; the handle stays valid.
Result dbfPack(int handle);

// Field values of the current record. Value forms: C NUL-terminated text (length + 1 bytes);
// N and F a double; D a NUL-terminated YYYYMMDD text, or 8 spaces for no date (9 bytes); L one
// byte, 1 true, 0 false, '?' unknown (put also takes 'T','t','Y','y',0x01 / 'F','f','N','n',0
// / ' '); M a uint32_t block number (0 no memo). Values may be unaligned.
Result dbfFieldGet(int handle, int field, void* value);
// ValueCut (205) when a text was cut; BadData when a number, logical or block does not fit.
Result dbfFieldPut(int handle, int field, const void* value);
// Raw field text whatever the type: get writes length bytes and a NUL; put copies the text
// left-aligned, space-padded (ValueCut when cut).
Result dbfFieldGetText(int handle, int field, char* text);
Result dbfFieldPutText(int handle, int field, const char* text);

// Bytes a field takes in an unpacked record: C length + 1, N/F 8, D 11, L 1, M 4. An unpacked
// record is the deletion byte followed by every field in order.
size_t unpackedFieldSize(const DbfField& field);
size_t unpackedRecordSize(const DbfTable& table);

// Table locks (shared tables). Records are locked at header length + (r - 1) × record length
// for record length bytes, the record count at offset 4 for 4 bytes, the whole file at 0 for
// 0x7FFFFFFF bytes. Taking the count or the whole file re-reads the record count.
Result lockRecord(int handle, uint32_t r);
Result unlockRecord(int handle, uint32_t r);
Result lockCount(int handle);
Result unlockCount(int handle);
// Replaces every lock of the table by one whole-file lock.
Result lockFile(int handle);
Result unlockAll(int handle);

} // namespace qz::xb
