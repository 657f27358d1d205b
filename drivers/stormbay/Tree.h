#pragma once
#include "drivers/stormbay/Cursor.h"
#include "drivers/stormbay/DeferredInserts.h"
#include "drivers/stormbay/OrderedSet.h"
#include "drivers/stormbay/PhysicalFile.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// `sbybt`: the single ordered tree of a Stormbay file, over the pages of its physical file.
//
// Leaves hold records; branch pages hold separators (keys only) with the child one level
// down. A separator equals its child's first key when it is made and never exceeds it; the
// empty record, the smallest key, is inserted with the root and never removed. The root
// stays the root: when it splits, its content moves down into a new page. Pages are never
// merged; a page that becomes empty loses its separator and its slot.
namespace qz::sby {

// A page splits when its size estimate exceeds this, or SplitManyRecords while it holds more
// than SplitRecordCount records.
inline constexpr uint32_t SplitEstimate = 15094;
inline constexpr uint32_t SplitManyRecords = 4096;
inline constexpr size_t SplitRecordCount = 20;
// What a leaf record adds to its page's size estimate beyond its bytes.
inline constexpr uint32_t LeafRecordExtra = 5;

class SbyFileTree : public SbyOrderedSet {
public:
    // Any number of trees may stand on one physical file; they install the drop handler
    // that detaches cursors from pages leaving the cache.
    explicit SbyFileTree(SbyPhysicalFile& file);

    SbyPhysicalFile& file() { return file_; }

    std::optional<SbyRecord> Find(std::string_view key) override;
    std::optional<SbyRecord> After(std::string_view key) override;
    std::optional<SbyRecord> Before(std::string_view key) override;
    void Insert(const SbyRecord& record) override;
    bool InsertNew(const SbyRecord& record) override;
    bool Remove(std::string_view key) override;
    std::optional<SbyRecordView> Seek(SbyLeafHint& hint, std::string_view key,
                                      SbySeek how) override;
    void Walk(SbyLeafHint& hint, std::string_view key, bool forward,
              const std::function<bool(SbyRecordView)>& visit) override;
    void FindEach(SbyLeafHint& hint, std::span<const std::string_view> keys,
                  const EachFound& visit) override;

    void Position(SbyCursor& cursor, std::string_view key) override;
    void CursorInsert(SbyCursor& cursor, const SbyRecord& record) override;
    bool CursorInsertNew(SbyCursor& cursor, const SbyRecord& record) override;
    const SbyRecord* CursorCurrent(SbyCursor& cursor) override;
    void CursorReplaceData(SbyCursor& cursor, std::string_view data) override;
    bool CursorRewriteData(SbyCursor& cursor, const DataRewrite& rewrite) override;
    void CursorRemoveAndAdvance(SbyCursor& cursor) override;

    // Keeps an InsertNew of record, whose key lies in deferred's range, for later. The file
    // counts as changed at once.
    void DeferInsertNew(SbyDeferredInserts& deferred, SbyRecordView record);
    // Applies every range that waits; before the commit and whatever reads the pages directly.
    void ApplyDeferred();
    // Forgets what waits, as the changes are dropped.
    void DropDeferred();
    // The most they may take; without it, DeferredPercent of the changed budget.
    void setDeferredLimit(std::optional<size_t> bytes) { deferredLimit_ = bytes; }
    // What an operation at a key may read or change: the record itself, the first after it
    // (or at it), the last before it, or any record (a walk, whose visit may read anywhere).
    enum class Reach : uint8_t { Exact, After, AtOrAfter, Before, Any };

private:
    struct Step {
        SbyPage* page;
        size_t index; // branch: the child taken; leaf: unused
    };
    class Path;

    void checkHeader() const;
    void checkWritable(int checkNumber) const;
    SbyPage& root();
    // From the root down to the leaf for key, or to the branch at `level` above it.
    void descend(std::string_view key, Path& path, uint8_t level = 0);
    // The record how asks for, by a descent from the root; the hint, if any, is attached to
    // the leaf it lies on.
    std::optional<SbyRecordView> search(std::string_view key, SbySeek how, SbyLeafHint* hint);
    // The exact record from a path down to the branch above its leaf (or to the root leaf):
    // an uncached leaf is probed in its stored form.
    std::optional<SbyRecordView> probeBelow(Path& path, std::string_view key, SbyLeafHint& hint);
    // The record how asks for from the leaf the path ends at, stepping to the next leaves.
    std::optional<SbyRecordView> searchFrom(Path& path, std::string_view key, SbySeek how,
                                            SbyLeafHint* hint);
    // Whether the hint's leaf is the one for key.
    bool hintHolds(const SbyLeafHint& hint, std::string_view key) const;
    // Walks from a leaf to the next (forward) or previous leaf; false at the end.
    bool stepLeaf(Path& path, bool forward, SbyPhysicalFile::Use use = SbyPhysicalFile::Use::Again);
    std::optional<std::string> upperBoundOf(const Path& path) const;
    // The same into bound, which keeps its buffer.
    void boundOf(const Path& path, std::optional<std::string>& bound) const;
    SbyPage* parentOf(const SbyPage& page);
    // Puts the record at `at`, its lower bound in the leaf (over a record with its key).
    void addToLeaf(SbyPage& leaf, size_t at, SbyRecordView record);
    // Gives the record at `at`, which has record's key, record's bytes.
    void replaceAt(SbyPage& leaf, size_t at, SbyRecordView record);
    // One descent for both: a record with the same key gets the new data when replace is
    // set, else it stays and the answer is false. A cursor given is left on the record.
    bool insert(const SbyRecord& record, bool replace, SbyCursor* cursor = nullptr);
    void splitCheck(SbyPage& page);
    void split(SbyPage& page);
    void repairUpwards(Path& path);
    bool fitsLeaf(const SbyCursor& cursor, std::string_view key) const;
    // Puts the cursor on the slot of its current record, looking for its leaf again when it
    // has left it; false when the record is gone. With refresh the cursor's copy of the
    // record is brought up to date.
    bool findCurrent(SbyCursor& cursor, bool refresh);

    // Applies the inserts kept back whose records the operation could meet.
    void applyNear(std::string_view key, Reach reach) {
        if (!waiting_.empty()) applyWaiting(key, reach);
    }
    void applyWaiting(std::string_view key, Reach reach);
    void apply(SbyDeferredInserts& deferred, bool release);
    size_t deferredShare() const;
    void noteDeferredBytes();

    SbyPhysicalFile& file_;
    std::vector<SbyDeferredInserts*> deferrals_; // every one made on this tree
    std::vector<SbyDeferredInserts*> waiting_;   // those holding inserts
    size_t deferredBytes_ = 0;
    std::optional<size_t> deferredLimit_;
    SbyRecord applyRoom_; // each insert applied, built here
    friend class SbyDeferredInserts;
};

// An ordered set in memory only (no DOS file): the trees of dynamic indexes and the sorted
// batches of a key build.
class SbyMemoryTree : public SbyOrderedSet {
public:
    std::optional<SbyRecord> Find(std::string_view key) override;
    std::optional<SbyRecord> After(std::string_view key) override;
    std::optional<SbyRecord> Before(std::string_view key) override;
    void Insert(const SbyRecord& record) override;
    bool InsertNew(const SbyRecord& record) override;
    bool Remove(std::string_view key) override;

    size_t size() const { return records_.size(); }
    void clear() { records_.clear(); }
    // Records in key order: key -> data.
    struct KeyOrder {
        bool operator()(const std::string& a, const std::string& b) const {
            return compareKeys(a, b) < 0;
        }
        using is_transparent = void;
        bool operator()(std::string_view a, const std::string& b) const {
            return compareKeys(a, b) < 0;
        }
        bool operator()(const std::string& a, std::string_view b) const {
            return compareKeys(a, b) < 0;
        }
    };
    const std::map<std::string, std::string, KeyOrder>& records() const { return records_; }

private:
    std::map<std::string, std::string, KeyOrder> records_;
};

// Pages changed by the tree, for the commit's threshold of 40 changed pages.
inline size_t changedPagesOf(SbyOrderedSet& set) {
    auto* tree = dynamic_cast<SbyFileTree*>(&set);
    return tree ? tree->file().changedCount() : 0;
}

} // namespace qz::sby
