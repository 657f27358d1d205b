#pragma once
#include "drivers/stormbay/Page.h"
#include "drivers/stormbay/RecordKeys.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// An ordered set of records as the tree module `sbybt` offers it: the file's paged tree or an
// in-memory tree (dynamic indexes). Records are ordered by their keys (Page.h: compareKeys);
// no two records share a key.
namespace qz::sby {

struct SbyCursor;
struct SbyLeafHint;

// What Seek looks for: the record with the key, the first after it or the last before it.
enum class SbySeek : uint8_t { Exact, After, Before };

class SbyOrderedSet {
public:
    virtual ~SbyOrderedSet() = default;

    // The record with exactly this key.
    virtual std::optional<SbyRecord> Find(std::string_view key) = 0;
    // The first record with a greater key.
    virtual std::optional<SbyRecord> After(std::string_view key) = 0;
    // The last record with a smaller key; never the empty record.
    virtual std::optional<SbyRecord> Before(std::string_view key) = 0;
    // Adds the record; a record with the same key gets the new data.
    virtual void Insert(const SbyRecord& record) = 0;
    // Adds the record unless one with its key is there already: false then, and nothing
    // changes.
    virtual bool InsertNew(const SbyRecord& record) = 0;
    // Removes the record with this key; false when there is none.
    virtual bool Remove(std::string_view key) = 0;

    // Find, After or Before without a copy: a view of the record as the set holds it (none
    // when there is none). It stays valid until the set is used again through any call,
    // this hint included, or the hint is detached. A paged tree answers from the hint's leaf
    // when the key belongs to it, so a walk along neighbouring keys descends once per leaf.
    virtual std::optional<SbyRecordView> Seek(SbyLeafHint& hint, std::string_view key, SbySeek how);
    // Hands visit the records after (forward) or before key one by one, in order, until visit
    // answers false or the set ends. A view lasts for its call of visit, which may read the
    // set but not change it. When visit stops the walk, the hint is left on the record it was
    // given last. A paged tree descends once and then steps from leaf to leaf.
    virtual void Walk(SbyLeafHint& hint, std::string_view key, bool forward,
                      const std::function<bool(SbyRecordView)>& visit);
    // Seek Exact for each key in turn: visit gets each key's index and answer, in order, until
    // it answers false. An answer lasts for its call of visit, which may not use the set. A
    // paged tree looks keys up a group at a time, so that their memory misses overlap.
    using EachFound = std::function<bool(size_t, std::optional<SbyRecordView>)>;
    virtual void FindEach(SbyLeafHint& hint, std::span<const std::string_view> keys,
                          const EachFound& visit);

    // Cursors (Cursor.h). Position puts the cursor on the record at or after key; the other
    // calls work on its current record. A tree with pages overrides them with fast paths.
    virtual void Position(SbyCursor& cursor, std::string_view key);
    virtual void CursorInsert(SbyCursor& cursor, const SbyRecord& record);
    // InsertNew through a cursor, which stands on the record once it is added, so that keys
    // following one another go into its leaf without a descent.
    virtual bool CursorInsertNew(SbyCursor& cursor, const SbyRecord& record);
    // The current record as the set holds it now; null when it is gone or none is set.
    virtual const SbyRecord* CursorCurrent(SbyCursor& cursor);
    // Gives the current record new data.
    virtual void CursorReplaceData(SbyCursor& cursor, std::string_view data);
    // Rewrites the current record's data in place: rewrite gets the record's key and data and
    // changes the data's bytes, or answers false (having changed nothing) to leave the record
    // as it is. False when the record is gone or rewrite declined.
    using DataRewrite = std::function<bool(std::string_view key, std::span<uint8_t> data)>;
    virtual bool CursorRewriteData(SbyCursor& cursor, const DataRewrite& rewrite);
    // Removes the current record; the record after it becomes current.
    virtual void CursorRemoveAndAdvance(SbyCursor& cursor);

    std::optional<SbyRecord> AtOrAfter(std::string_view key);
    // Removes every record with a key from `from` (inclusive) to `to` (exclusive). Each step
    // moves past the key it removed, so the walk ends even where a record cannot be removed.
    void RemoveRange(std::string_view from, std::string_view to);
    // The first and last record of one kind of a table.
    std::optional<SbyRecord> First(const SbyId& table, uint8_t kindByte);
    std::optional<SbyRecord> Last(const SbyId& table, uint8_t kindByte);
};

// Byte helpers between the format layer's byte vectors and the tree's records.
inline std::string_view asKey(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
inline std::span<const uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}
SbyRecord makeRecord(std::span<const uint8_t> key, std::span<const uint8_t> data = {});

} // namespace qz::sby
