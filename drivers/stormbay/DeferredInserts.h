#pragma once
#include "drivers/stormbay/Cursor.h"
#include "drivers/stormbay/OrderedSet.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::sby {

// The share of the file's changed budget that inserts kept back may take, all ranges together;
// it comes out of the held images' share.
inline constexpr size_t DeferredPercent = 25;

class SbyFileTree;

// Inserts into one key range that no lookup has to accept (an entry of a key allowing
// duplicates names its record, so it never meets another), kept back until an operation comes
// near the range, the commit, or their share of the budget is full. They then go in sorted,
// through the cursor: in a transaction larger than the changed budget, each leaf they go to is
// brought back once for all of its entries instead of once for each. Dependent is a record
// outside the range that follows from it (the key's count): reading it applies them too.
// Applied hears how many went in (an entry whose key is there already does not).
//
// They wait in sorted runs, encoded and compressed in chunks as pages are, which takes a
// fraction of what the entries do; the newest wait as they came until they fill a run.
class SbyDeferredInserts {
public:
    SbyDeferredInserts(SbyFileTree& tree, std::string prefix, std::string dependent,
                       SbyCursor& cursor, std::function<void(size_t applied)> applied);
    // Applies what waits: the cursor and the dependent record are the owner's.
    ~SbyDeferredInserts();
    SbyDeferredInserts(const SbyDeferredInserts&) = delete;
    SbyDeferredInserts& operator=(const SbyDeferredInserts&) = delete;

    size_t size() const { return count_; }
    // Room without a limit, for the one entry a share too small for it keeps.
    static constexpr size_t AnyRoom = size_t{1} << 40;
    // What the newest entries, waiting unsorted, may take of share.
    static size_t newestRoom(size_t share);
    // What they take in memory.
    size_t bytes() const;

private:
    friend class SbyFileTree;
    struct Entry {
        uint64_t order; // the first bytes after the prefix, so most comparisons read no key
        uint32_t at;
        uint16_t length;
        uint16_t keyLength;
    };
    // A sorted run: page images of its records in order.
    using Run = std::vector<std::vector<uint8_t>>;

    std::string_view keyOf(const Entry& entry) const {
        return {bytes_.data() + entry.at, entry.keyLength};
    }
    // False when the record does not fit the newest run's room.
    bool add(SbyRecordView record, size_t room);
    size_t newestBytes() const;
    // Sorts the newest entries into a run of their own, its chunks sized by the share.
    void seal(size_t share);
    // Every record, in key order, and empties the runs.
    void drain(size_t share, const std::function<void(SbyRecordView)>& take);
    void clear(bool release);

    SbyFileTree& tree_;
    std::string prefix_;
    std::string dependent_;
    SbyCursor& cursor_;
    std::function<void(size_t)> applied_;
    // The newest, as they came.
    std::vector<char> bytes_; // a vector reserves what it is asked for, a string doubles
    std::vector<Entry> entries_;
    std::vector<Run> runs_;
    size_t runBytes_ = 0;
    size_t count_ = 0;
    std::string lowest_, highest_; // the smallest and the largest key waiting
};

} // namespace qz::sby
