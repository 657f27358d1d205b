#pragma once
#include "drivers/stormbay/Cursor.h"
#include "drivers/stormbay/KeyEncoding.h"
#include "drivers/stormbay/TableDef.h"
#include "drivers/stormbay/Tree.h"
#include "drivers/stormbay/WriteControl.h"
#include "platform/core/Result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// A table's records in its file's tree: data records with their key entries, record counts
// with their out-of-date marks, and the stored definition.
namespace qz::sby {

using SbyImage = std::span<const uint8_t>;

// An attached table as the record operations see it.
struct SbyTable {
    // The count cursors stand on nothing until PositionCursors.
    SbyTable(SbyFileTree& tree, SbyWriteControl& control, SbyTableDef def, const SbyId& number,
             SbyCharset charset);

    SbyFileTree& tree;
    SbyWriteControl& control;
    SbyTableDef def;
    SbyId number;
    SbyCharset charset;

    SbyCursor dataCount;
    SbyCursor dataInsert;
    std::vector<std::unique_ptr<SbyCursor>> keyCounts;   // per key
    std::vector<std::unique_ptr<SbyCursor>> keyInserts;  // per key: where its last entry went
    std::vector<std::unique_ptr<SbyMemoryTree>> dynamic; // per key: the tree of a dynamic index

    // The current record (none: all zero) and the image last read or written.
    SbyId current{};
    Bytes lastRead;
    // Where the last direct lookup (of a data record or a key entry) and the last sequential
    // step ended, so that the next ones near them stay on their leaf.
    SbyLeafHint lookupHint;
    SbyLeafHint stepHint;
    // Room for the records an add or change builds (its data record, the new and the old key
    // entry), kept so that later ones allocate nothing.
    SbyRecord dataRoom, newEntryRoom, oldEntryRoom;
    // Per key: the new entries of a key allowing duplicates wait here to go in sorted (none
    // for other keys). Last, so that what is left goes in while the cursors and counts are
    // still there.
    std::vector<std::unique_ptr<SbyDeferredInserts>> deferred;

    SbyPhysicalFile& file() { return tree.file(); }
    // Where key's entries live: the file's tree, or a dynamic index's own tree.
    SbyOrderedSet& entriesOf(const SbyKey& key);
    // countOf: kind::Data or a key number.
    SbyCursor& countCursor(uint8_t countOf);
};

inline constexpr int ErrNoRecord = 33;
inline constexpr int ErrRecordMissing = 35;
inline constexpr int ErrDuplicate = 40;
inline constexpr int ErrAccess = 5;
inline constexpr int ErrChangedByOther = 89;

// Writes the definition and fresh record-count records (counts and marks 0) of a new or
// emptied table, and positions the cursors. Write mode.
// 0, or 47 for a definition the stored format cannot hold.
Result WriteFreshTable(SbyTable& table);
// Puts the count cursors on the table's record-count records.
void PositionCursors(SbyTable& table);

// --- definition ---------------------------------------------------------------------------------
Result WriteDefinition(SbyTable& table);
Result ReadDefinition(SbyTable& table, SbyTableDef& out);
// 0, or 47 when the stored definition differs from the table's.
Result CompareDefinition(SbyTable& table);

// --- record counts ------------------------------------------------------------------------------
std::optional<SbyCount> RecordCount(SbyTable& table, uint8_t countOf);
void StoreCount(SbyTable& table, uint8_t countOf, const SbyCount& count);
// Adds delta to the count; the new count, 0 when the record-count record is missing.
uint32_t CountAdd(SbyTable& table, uint8_t countOf, int32_t delta);
// Lowers the out-of-date mark to record (0 counts as higher than every record number).
void MarkOutOfDate(SbyTable& table, uint8_t countOf, const SbyId& record);

// --- data records
// --------------------------------------------------------------------------------- Adds image (the
// record buffer, def.recordLength bytes) as a new record with its key entries and memos (from the
// memo buffers); with append, keys are only marked out of date. The new record becomes current. 0,
// 40 or 5 (no data record count; nothing is stored then), or the write control's error.
Result AddRecord(SbyTable& table, SbyImage image, bool append);

struct SbyChangeOptions {
    const Bytes* watchCopy = nullptr; // the image a watched read kept
    bool writeMemos = true;           // false after a read that skipped the memos
    bool held = false;                // the record is already locked by this user
};
// Rewrites record from image. 0, 33, 5 (locked by another user), 40 or 89. The record lock is
// released at the end.
Result ChangeRecord(SbyTable& table, const SbyId& record, SbyImage image,
                    const SbyChangeOptions& options = {});
// Removes record with its key entries and memos. 0 or 33 (also when another user holds it).
Result DeleteRecord(SbyTable& table, const SbyId& record, bool held = false);
// Copies record into image (and the memo buffers, when asked); it becomes current. stored,
// when given, is the record's data as a step has just found it in the tree. 0 or 35.
Result ReadRecord(SbyTable& table, const SbyId& record, std::span<uint8_t> image,
                  bool readMemos = true, std::optional<std::string_view> stored = std::nullopt);
// The ANSI image of a stored data record's data.
Bytes storedImage(const SbyTable& table, std::string_view data);
// The same into image, which keeps its buffer.
void storeImage(const SbyTable& table, std::string_view data, Bytes& image);
// The ANSI image of record into image, touching nothing else. 0 or 35.
Result FindImage(SbyTable& table, const SbyId& record, Bytes& image);
// FindImage of each record in turn into imageOf(i), the records looked up together. How many
// were found before the first that is not.
size_t FindImages(SbyTable& table, std::span<const SbyId> records,
                  const std::function<Bytes&(size_t)>& imageOf);

} // namespace qz::sby
