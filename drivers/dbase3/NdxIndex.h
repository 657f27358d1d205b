#pragma once
#include "drivers/dbase3/Expr.h"
#include "drivers/dbase3/XbCodes.h"

#include <cstdint>
#include <string>
#include <string_view>

// NDX indexes: one key over one table, kept as a tree of 512-byte pages (page 0 the header).
// Entries pair a key with a record number; they are ordered by key (character keys byte by
// byte, numeric keys as reals) and then by record number. Every call selects its index by
// engine handle (InvalidHandle otherwise), needs the calling process's engine context
// (TaskLookupFailed) and leaves its result in the error register.
namespace qz::xb {

inline constexpr uint32_t NdxPageSize = 512;
inline constexpr int MaxCharacterKey = 100;
// Set on the key type letter of ndxCreate for an index that keeps one entry per key.
inline constexpr uint8_t UniqueKeyFlag = 0x80;

enum class SeekMode {
    Key,          // the first entry whose key begins with the search key (or follows it)
    KeyAndRecord, // the entry with this whole key and record number (or the one after it)
};

// An entry of an index: the key as stored (key length bytes; numeric keys an 8-byte real)
// and its record number.
struct NdxEntry {
    std::string key;
    uint32_t record = 0;
};

// Writes a new empty index: type letter C (key length 1..100), N or D (key length 8), in either
// case, with UniqueKeyFlag for a unique index. The expression is stored without spaces, upper
// case, at most 220 characters (BadKeyExpression).
Result ndxCreate(const std::string& name, uint8_t typeLetter, int keyLength,
                 std::string_view expression);
// Opens and checks an index (open flags as for tables, without a dialect). Answers SizeMismatch
// (207) when the file size is not 512 × its page count; the index is open then. On failure
// handle is -1.
Result ndxOpen(const std::string& name, uint16_t flags, int& handle);
// Writes changed pages and the header, releases the index's lock and closes it.
Result ndxClose(int handle);
Result ndxFlush(int handle);

// The page cache: 10 pages by default, 3 in single-record mode (where it cannot be resized).
// Fewer than 3 is InvalidCommand; PartialBuffers (209) when not every page could be allocated.
Result ndxSetBuffers(int handle, int pages);
Result ndxGetBuffers(int handle, int& pages);

// The index's header values.
// The keys per page of a new index with items of itemSize bytes: as many as 504 bytes hold.
inline constexpr uint16_t keysPerPageFor(uint16_t itemSize) {
    return static_cast<uint16_t>(504 / itemSize);
}

struct NdxInfo {
    uint32_t root = 0;
    uint32_t pageCount = 0;
    uint16_t keyLength = 0;
    uint16_t keysPerPage = 0;
    uint16_t itemSize = 0;
    bool numeric = false;
    bool unique = false;
    std::string expression;
};
Result ndxInfo(int handle, NdxInfo& info);

// Positions on the first entry not less than key: 0 when it equals key over the compared
// length (a character search key compares over its own length, so a prefix finds the first key
// that begins with it), GreaterKey (204) when it is greater, PastEnd (203) when none is left,
// Empty (202) for an empty index. In KeyAndRecord mode the whole key and then record decide:
// 0 only for that very entry.
// On 0 and 204, record is the entry's record number.
Result ndxSeek(int handle, SeekMode mode, const KeyValue& key, uint32_t& record);
// Moves the current entry; record is the new current entry's record number. First and Last
// answer Empty on an empty index, Next and Previous PastEnd when no entry is left. Without a
// current entry (after open, AddKey or RemoveKey) Next starts at the first entry and Previous
// at the last.
Result ndxFirst(int handle, uint32_t& record);
Result ndxLast(int handle, uint32_t& record);
Result ndxNext(int handle, uint32_t& record);
Result ndxPrevious(int handle, uint32_t& record);
// The current entry (PastEnd when there is none).
Result ndxCurrent(int handle, NdxEntry& entry);

// Adds an entry (character keys are padded with spaces or cut to the key length). KeyPresent
// (211) when the same entry, or in a unique index the same key, is already there. A shared
// index must be locked (or opened with lock on demand): MustLockFirst otherwise.
Result ndxAddKey(int handle, const KeyValue& key, uint32_t record);
// Removes an entry; when it is not there, the search's status (202, 203 or 204) is returned.
Result ndxRemoveKey(int handle, const KeyValue& key, uint32_t record);

// The index key of the table's current record (its record buffer).
Result ndxKeyOf(int indexHandle, int tableHandle, KeyValue& key);
// Replaces the index's entries by those of every record of the table, built through sorted
// runs in a temporary file beside the index. A unique index keeps the lowest record of a key.
Result ndxBuild(int tableHandle, int indexHandle);

// Walks every page reachable from the root and checks the tree: entries in order, separators
// bounding their subtrees, every page but the root holding at least half of keys per page,
// all leaves on one level. FileCorrupted when anything is wrong; entries counts the entries.
Result ndxCheck(int handle, uint64_t& entries);

} // namespace qz::xb
