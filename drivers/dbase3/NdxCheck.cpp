/*
 * Verifies the structure of an index from the root down. ndxCheck brings root and page count up to
 * date, then a single TreeCheck walks the pages depth first, handing each subtree the separators
 * that bound it. The last leaf entry and the depth of the first leaf are carried along, so leaves
 * under different parents can be compared.
 */
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/NdxInternal.h"

#include <cstdint>
#include <set>
#include <vector>

namespace qz::xb {
namespace ndx {
namespace {

// Walks the tree from the root in key order. The keys below a separator are not above it and
// those after it not below it; the entries of the leaves ascend strictly from one to the next.
class TreeCheck {
public:
    using Bound = std::vector<uint8_t>; // an item; empty for no bound

    explicit TreeCheck(NdxIndex& x) : x_(x) {}

    Result walk(uint32_t number, size_t depth, const Bound& low, const Bound& high) {
        // A page met twice means a cycle or a page with two parents.
        if (depth >= MaxDepth || !seen_.insert(number).second) return code::FileCorrupted;
        Page p;
        if (const Result e = readPage(x_, number, p)) return e;
        const bool leaf = isLeaf(p);
        const int k = int(keyCount(p));
        // With 31 keys per page, pages below the root need 15; an interior root needs one, and
        // only a leaf root may be empty.
        const int fewest = depth == 0 ? (leaf ? 0 : 1) : x_.halfLow;
        if (k < fewest || k > (leaf ? x_.keysPerPage : x_.maxInterior)) return code::FileCorrupted;
        std::vector<Bound> items;
        for (int i = 0; i < k; ++i) {
            const uint8_t* item = itemAt(x_, p, i);
            items.emplace_back(item, item + x_.itemSize);
            // Keys equal to either bound pass, because equal keys may continue from one leaf into
            // the next.
            if (!low.empty() && compare(items.back(), low, false) < 0) return code::FileCorrupted;
            if (!high.empty() && compare(items.back(), high, false) > 0) return code::FileCorrupted;
            // A unique index compares keys alone, so a repeated key fails; otherwise the record
            // number decides between equal keys.
            if (leaf && !last_.empty() && compare(items.back(), last_, !x_.unique) <= 0)
                return code::FileCorrupted;
            if (leaf) last_ = items.back();
        }
        if (leaf) {
            if (leafDepth_ == SIZE_MAX) leafDepth_ = depth;
            entries_ += uint64_t(k);
            return leafDepth_ == depth ? code::Ok : code::FileCorrupted;
        }
        // With two keys, child 0 lies between low and key 0, child 1 between key 0 and key 1,
        // child 2 between key 1 and high.
        for (int i = 0; i <= k; ++i) {
            const Bound& lower = i == 0 ? low : items[size_t(i) - 1];
            const Bound& upper = i < k ? items[size_t(i)] : high;
            if (!lower.empty() && !upper.empty() && compare(upper, lower, false) < 0)
                return code::FileCorrupted;
            if (const Result e = walk(childAt(x_, p, i), depth + 1, lower, upper)) return e;
        }
        return code::Ok;
    }

    uint64_t entries() const { return entries_; }

private:
    int compare(const Bound& item, const Bound& bound, bool withRecord) const {
        SearchKey key;
        key.bytes.assign(reinterpret_cast<const char*>(bound.data() + ItemHeader), x_.keyLength);
        key.compared = x_.keyLength;
        key.record = getLe32(bound.data() + 4);
        key.withRecord = withRecord;
        return compareEntry(x_, item.data(), key);
    }

    NdxIndex& x_;
    std::set<uint32_t> seen_;
    size_t leafDepth_ = SIZE_MAX;
    uint64_t entries_ = 0;
    Bound last_; // the last leaf entry walked
};

} // namespace
} // namespace ndx

Result ndxCheck(int handle, uint64_t& entries) {
    entries = 0;
    if (!context()) return code::TaskLookupFailed;
    ndx::NdxIndex* x = ndx::selectIndex(handle);
    if (!x) return setError(code::InvalidHandle);
    if (const Result e = ndx::refreshHeader(*x)) return setError(e);
    ndx::TreeCheck check(*x);
    const Result r = check.walk(x->root, 0, {}, {});
    // Set on failure too, then with the entries counted before the walk stopped.
    entries = check.entries();
    return setError(r);
}

} // namespace qz::xb
