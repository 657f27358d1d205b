#pragma once
#include "drivers/stormbay/SizeClasses.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz::sby {

class SbyPhysicalFile;
struct SbyLeafHint; // the tree's cursors and hints, which pin the leaf they stand on

// One record of the tree: key and data as one byte string. Records are ordered by their key
// bytes compared as unsigned bytes, a prefix before the longer key; the data takes no part.
struct SbyRecord {
    std::string bytes; // key followed by data
    uint16_t keyLength = 0;
    PageRef child = 0; // branch pages only: the page one level down

    std::string_view key() const { return std::string_view(bytes).substr(0, keyLength); }
    std::string_view data() const { return std::string_view(bytes).substr(keyLength); }
    size_t totalLength() const { return bytes.size(); }
};

// Orders two keys as the tree does.
inline int compareKeys(std::string_view a, std::string_view b) {
    return a.compare(b); // compares as unsigned bytes
}

// A cached page. Its records are kept in key order by the tree; the cache owns the object.
// The tree keeps sizeEstimate up to date (total length + 5 per leaf record, key length + 9
// per separator) and calls MarkChanged before it changes records, level or estimate.
struct SbyPage {
    std::vector<SbyRecord> records;
    SbyPhysicalFile* file = nullptr;
    PageRef ref = 0;
    // The slot image: kept after a serialization until the page is written.
    std::vector<uint8_t> image;
    // While non-zero (or while cursors or hints stand on it) the cache never drops the page.
    uint32_t useCount = 0;
    uint32_t sizeEstimate = PageHeaderBytes;
    bool changed = false;
    uint8_t level = 0; // 0 leaf, n a branch n levels above the leaves
    std::vector<SbyLeafHint*> cursors;

    bool isBranch() const { return level > 0; }
    bool pinned() const { return useCount > 0 || !cursors.empty(); }
    // A changed page whose records wait in the spill file; LoadPage brings them back.
    bool spilled() const { return spilled_; }

private:
    friend class SbyPhysicalFile;
    static constexpr uint64_t NoSpillSlot = UINT64_MAX;
    uint32_t cachedBytes = 0; // what the clean list counted for this page
    uint64_t spillAt = NoSpillSlot;
    uint16_t spillUnits = 0;
    bool spillCurrent = false; // the spill slot holds the page as it is now
    bool spilled_ = false;
    SbyPage* listPrev = nullptr; // the clean list (use order) or the changed list
    SbyPage* listNext = nullptr;
    // Changed pages whose records are in memory, most recently used first, with the bytes
    // they were counted with.
    SbyPage* residentPrev = nullptr;
    SbyPage* residentNext = nullptr;
    uint32_t residentCounted = 0;
};

} // namespace qz::sby
