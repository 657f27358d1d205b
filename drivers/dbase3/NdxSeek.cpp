/*
 * Finds and walks entries of an NDX index. The shared state is the index's path, which lists the
 * page and item index chosen at each level from root to leaf, and current, a copy of the entry
 * last loaded. A seek descends from the root and may cross into later leaves; the step functions
 * move within the leaf or climb the path to a neighbouring subtree. The public functions resolve
 * the handle, refresh the header before a walk from the root, and pass their result through
 * setError.
 */
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/NdxInternal.h"

#include <algorithm>

namespace qz::xb {
namespace ndx {
namespace {

// The first of the k items of p that is not less than key (by key alone in interior pages).
int lowerBound(const NdxIndex& x, const Page& p, int k, const SearchKey& key) {
    const bool leaf = isLeaf(p);
    int lo = 0, hi = k;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const uint8_t* item = itemAt(x, p, mid);
        if ((leaf ? compareEntry(x, item, key) : compareKey(x, item, key)) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The last path step must already point at an existing entry of this leaf.
void loadCurrent(NdxIndex& x, const Page& leaf) {
    const int i = x.path.back().index;
    const uint8_t* key = keyAt(x, leaf, i);
    x.current.key.assign(reinterpret_cast<const char*>(key), x.keyLength);
    x.current.record = recordAt(x, leaf, i);
}

Result pushStep(NdxIndex& x, uint32_t number, int index) {
    // The depth limit also ends a descent through child links that form a loop.
    if (x.path.size() >= MaxDepth) return code::FileCorrupted;
    x.path.push_back({number, index});
    return code::Ok;
}

} // namespace

// The leaf step may end up at index k, one past its last entry, so callers must check it before
// loading an entry.
Result descend(NdxIndex& x, const SearchKey& key) {
    x.path.clear();
    uint32_t number = x.root;
    Page p;
    for (;;) {
        if (const Result e = readPage(x, number, p)) return e;
        const int k = int(keyCount(p));
        const int i = lowerBound(x, p, k, key);
        if (const Result e = pushStep(x, number, i)) return e;
        if (isLeaf(p)) return code::Ok;
        number = childAt(x, p, i);
    }
}

// Adds steps below whatever the path already holds: the caller first clears it to start at the
// root, or cuts it back to the parent of number.
Result descendEdge(NdxIndex& x, uint32_t number, bool first) {
    Page p;
    for (;;) {
        if (const Result e = readPage(x, number, p)) return e;
        const int k = int(keyCount(p));
        if (isLeaf(p)) {
            if (const Result e = pushStep(x, number, first ? 0 : k - 1)) return e;
            if (k > 0) {
                loadCurrent(x, p);
                return code::Ok;
            }
            // Only the root may be an empty leaf.
            return x.path.size() == 1 ? code::Empty : code::FileCorrupted;
        }
        // An interior page with k keys has k + 1 children, so the last one is at index k.
        const int i = first ? 0 : k;
        if (const Result e = pushStep(x, number, i)) return e;
        number = childAt(x, p, i);
    }
}

Result stepForward(NdxIndex& x) {
    Page p;
    if (const Result e = readPage(x, x.path.back().page, p)) return e;
    const int k = int(keyCount(p));
    int& index = x.path.back().index;
    if (index + 1 < k) {
        // An index of -1, left by a backward step past the start, becomes 0 here, so the walk
        // resumes at the first entry.
        index = std::max(index + 1, 0);
        loadCurrent(x, p);
        return code::Ok;
    }
    // Starts at the leaf's parent and climbs until a page has a child further right. A page with 3
    // keys has children 0 to 3, so a step at index 3 climbs on. With a lone root leaf the loop
    // body does not run.
    for (size_t level = x.path.size() - 1; level-- > 0;) {
        Page q;
        if (const Result e = readPage(x, x.path[level].page, q)) return e;
        const int children = int(keyCount(q)) + 1;
        if (x.path[level].index + 1 >= children) continue;
        const int next = ++x.path[level].index;
        // Drops the steps below this level, since descendEdge appends the new ones.
        x.path.resize(level + 1);
        return descendEdge(x, childAt(x, q, next), true);
    }
    // Parks the path one past the last entry and leaves current alone. After 3 entries the index
    // is 3, and a following stepBackward returns to entry 2.
    x.path.back().index = k;
    return code::PastEnd;
}

Result stepBackward(NdxIndex& x) {
    Page p;
    if (const Result e = readPage(x, x.path.back().page, p)) return e;
    const int k = int(keyCount(p));
    int& index = x.path.back().index;
    // The min handles a path index at or beyond the count just read: index 5 in a leaf of 3
    // entries steps to entry 2.
    if (std::min(index, k) - 1 >= 0) {
        index = std::min(index, k) - 1;
        loadCurrent(x, p);
        return code::Ok;
    }
    for (size_t level = x.path.size() - 1; level-- > 0;) {
        Page q;
        if (const Result e = readPage(x, x.path[level].page, q)) return e;
        const int at = std::min(x.path[level].index, int(keyCount(q)));
        if (at <= 0) continue;
        x.path[level].index = at - 1;
        x.path.resize(level + 1);
        return descendEdge(x, childAt(x, q, at - 1), false);
    }
    // Parks before the first entry, so stepForward comes back to entry 0 and another stepBackward
    // reports PastEnd again.
    x.path.back().index = -1;
    return code::PastEnd;
}

// Wraps the current entry as a page item with no child so that the page comparisons can be reused
// on it.
int compareCurrent(const NdxIndex& x, const SearchKey& key, bool keyOnly) {
    const auto item =
        makeItem(x, 0, x.current.record, reinterpret_cast<const uint8_t*>(x.current.key.data()));
    return keyOnly ? compareKey(x, item.data(), key) : compareEntry(x, item.data(), key);
}

// Replaces the leaf index with the lower bound of key. When that equals count, no entry qualifies
// and current keeps its old value.
Result seekInLeaf(NdxIndex& x, const SearchKey& key, int& count) {
    Page leaf;
    if (const Result e = readPage(x, x.path.back().page, leaf)) return e;
    count = int(keyCount(leaf));
    x.path.back().index = lowerBound(x, leaf, count, key);
    if (x.path.back().index < count) loadCurrent(x, leaf);
    return code::Ok;
}

// Ends on the first entry not less than key. If one leaf ends with key B record 3 and the next
// starts with B record 7, a search for B with record 7 descends to the first leaf, finds nothing
// there and matches after crossing. When no later leaf exists, PastEnd from stepForward is the
// result.
Result position(NdxIndex& x, const SearchKey& key) {
    if (const Result e = descend(x, key)) return e;
    for (uint32_t crossed = 0;; ++crossed) {
        // A walk that meets more leaves than the file has pages goes round in circles.
        if (crossed >= x.pageCount) return code::FileCorrupted;
        int k = 0;
        if (const Result e = seekInLeaf(x, key, k)) return e;
        if (k == 0 && x.path.size() == 1) return code::Empty;
        if (x.path.back().index < k) break;
        // Every entry of this leaf is below key: equal keys (with lower records), or a
        // separator left above the entries below it by removals, lead into the next leaf.
        x.path.back().index = k - 1;
        if (const Result e = stepForward(x)) return e;
    }
    return compareCurrent(x, key, false) == 0 ? code::Ok : code::GreaterKey;
}

} // namespace ndx

namespace {

using ndx::NdxIndex;

// The index behind handle, or nullptr with r set. A walk that starts at the root first
// brings a stale header up to date; stepping from the current entry keeps the path.
NdxIndex* indexFor(int handle, bool fromRoot, Result& r) {
    r = code::Ok;
    NdxIndex* x = ndx::selectIndex(handle);
    if (!x) {
        r = code::InvalidHandle;
        return nullptr;
    }
    if (fromRoot || x->path.empty()) r = ndx::refreshHeader(*x);
    return failed(r) ? nullptr : x;
}

// The record stays 0 unless the move lands on an entry.
Result moveTo(int handle, uint32_t& record, bool fromRoot, Result (*move)(NdxIndex&)) {
    record = 0;
    if (!context()) return code::TaskLookupFailed;
    Result r = code::Ok;
    NdxIndex* x = indexFor(handle, fromRoot, r);
    if (!x) return setError(r);
    r = move(*x);
    if (r == code::Ok) record = x->current.record;
    return setError(r);
}

Result toFirst(NdxIndex& x) {
    x.path.clear();
    return ndx::descendEdge(x, x.root, true);
}

Result toLast(NdxIndex& x) {
    x.path.clear();
    return ndx::descendEdge(x, x.root, false);
}

// An empty path means no position yet, so the walk starts at the first entry; indexFor has
// refreshed the header in that case too.
Result toNext(NdxIndex& x) {
    return x.path.empty() ? toFirst(x) : ndx::stepForward(x);
}

Result toPrevious(NdxIndex& x) {
    return x.path.empty() ? toLast(x) : ndx::stepBackward(x);
}

} // namespace

// In KeyAndRecord mode, record is also an input: the whole padded key and that record number must
// match. Other modes compare only the given characters of a text key and ignore the record. On any
// result but Ok or GreaterKey, record keeps its input value.
Result ndxSeek(int handle, SeekMode mode, const KeyValue& key, uint32_t& record) {
    if (!context()) return code::TaskLookupFailed;
    Result r = code::Ok;
    NdxIndex* x = indexFor(handle, true, r);
    if (!x) return setError(r);
    ndx::SearchKey search;
    const bool exact = mode == SeekMode::KeyAndRecord;
    if (const Result e = ndx::searchKeyFor(*x, key, exact, search)) return setError(e);
    search.withRecord = exact;
    search.record = record;
    r = ndx::position(*x, search);
    if (r == code::Ok || r == code::GreaterKey) record = x->current.record;
    return setError(r);
}

Result ndxFirst(int handle, uint32_t& record) {
    return moveTo(handle, record, true, toFirst);
}

Result ndxLast(int handle, uint32_t& record) {
    return moveTo(handle, record, true, toLast);
}

Result ndxNext(int handle, uint32_t& record) {
    return moveTo(handle, record, false, toNext);
}

Result ndxPrevious(int handle, uint32_t& record) {
    return moveTo(handle, record, false, toPrevious);
}

Result ndxCurrent(int handle, NdxEntry& entry) {
    if (!context()) return code::TaskLookupFailed;
    NdxIndex* x = ndx::selectIndex(handle);
    if (!x) return setError(code::InvalidHandle);
    if (x->path.empty()) return setError(code::PastEnd);
    ndx::Page leaf;
    if (const Result e = ndx::readPage(*x, x->path.back().page, leaf)) return setError(e);
    const int i = x->path.back().index;
    // A step past either end leaves the index at -1 or at the count while current still holds the
    // last entry loaded, so the index decides whether there is a current entry.
    if (i < 0 || i >= int(ndx::keyCount(leaf))) return setError(code::PastEnd);
    entry = x->current;
    return setError(code::Ok);
}

} // namespace qz::xb
