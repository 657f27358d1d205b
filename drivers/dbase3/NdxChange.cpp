#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/NdxInternal.h"

#include <algorithm>
#include <cstring>

namespace qz::xb {
namespace ndx {
namespace {

// Items an interior page holds: its keys and its right-most child.
size_t keysOf(const Items& items, bool leaf) {
    return leaf ? items.count() : items.count() - 1;
}

// Copies the entry (record number and key) of from into to, keeping to's child.
void copyEntry(const NdxIndex& x, uint8_t* to, const uint8_t* from) {
    std::memcpy(to + 4, from + 4, x.itemSize - 4u);
}

Result growRoot(NdxIndex& x, const std::vector<uint8_t>& separator, uint32_t right) {
    Page top;
    if (const Result e = newPage(x, top.number)) return e;
    Items items(x.itemSize);
    items.append(separator.data());
    std::vector<uint8_t> last(x.itemSize, 0);
    putLe32(last.data(), right);
    items.append(last.data());
    items.fill(x, top, 0, 2, false);
    if (const Result e = storePage(x, top)) return e;
    return setRoot(x, top.number);
}

// Inserts item at pos into the page at path level; retarget, when set, becomes the child of
// the item after it (the half of a split page that the old item now covers). A full page
// splits: its upper half moves to a new page and the separator goes up a level.
Result insertAt(NdxIndex& x, size_t level, size_t pos, const uint8_t* item, uint32_t retarget) {
    Page p;
    if (const Result e = readPage(x, x.path[level].page, p)) return e;
    const bool leaf = isLeaf(p);
    if (leaf && retarget) return code::FileCorrupted; // a leaf above another page
    Items items(x.itemSize);
    items.appendPage(x, p);
    pos = std::min(pos, keysOf(items, leaf));
    items.insert(pos, item);
    if (retarget) putLe32(items.at(pos + 1), retarget);
    const size_t keys = keysOf(items, leaf);
    if (keys <= (leaf ? x.keysPerPage : x.maxInterior)) {
        items.fill(x, p, 0, items.count(), leaf);
        return storePage(x, p);
    }

    Page right;
    if (const Result e = newPage(x, right.number)) return e;
    // A leaf keeps keys per page - floor(keys per page / 2) + 1 entries and passes on the other
    // floor(keys per page / 2); an interior page sends one key up and keeps the larger half of
    // the rest.
    const size_t leftItems = leaf ? x.halfHigh + 1u : keys - 1 - (keys - 1) / 2 + 1;
    items.fill(x, p, 0, leftItems, leaf);
    items.fill(x, right, leftItems, items.count() - leftItems, leaf);
    const std::vector<uint8_t> separator = separatorFor(x, p.number, items.at(leftItems - 1));
    if (const Result e = storePage(x, p)) return e;
    if (const Result e = storePage(x, right)) return e;
    if (level == 0) return growRoot(x, separator, right.number);
    return insertAt(x, level - 1, size_t(x.path[level - 1].index), separator.data(), right.number);
}

// Refills an underfull page at path level from a sibling: the two are merged when they fit in
// one page, else entries move across and the separator changes. Answers whether the parent
// lost a key (and may be underfull now).
Result rebalance(NdxIndex& x, size_t level, bool& merged) {
    merged = false;
    Page parent;
    if (const Result e = readPage(x, x.path[level - 1].page, parent)) return e;
    const int parentKeys = int(keyCount(parent));
    const int at = std::min(x.path[level - 1].index, parentKeys);
    const int s = at == parentKeys ? at - 1 : at; // separator between the two pages
    if (s < 0) return code::FileCorrupted;
    Page left, right;
    if (const Result e = readPage(x, childAt(x, parent, s), left)) return e;
    if (const Result e = readPage(x, childAt(x, parent, s + 1), right)) return e;
    const bool leaf = isLeaf(left);
    if (leaf != isLeaf(right)) return code::FileCorrupted;

    Items items(x.itemSize);
    items.appendPage(x, left);
    if (!leaf) copyEntry(x, items.at(items.count() - 1), itemAt(x, parent, s));
    items.appendPage(x, right);
    Items above(x.itemSize);
    above.appendPage(x, parent);

    const size_t keys = keyCount(left) + size_t(keyCount(right));
    if (keys < (leaf ? x.keysPerPage : x.maxInterior)) {
        items.fill(x, left, 0, items.count(), leaf);
        putLe32(above.at(size_t(s) + 1), left.number);
        above.erase(size_t(s));
        above.fill(x, parent, 0, above.count(), false);
        if (const Result e = storePage(x, left)) return e;
        if (const Result e = storePage(x, parent)) return e;
        freePage(x, right.number);
        merged = true;
        return code::Ok;
    }
    const size_t leftItems = leaf ? keys / 2 : keys / 2 + 1;
    items.fill(x, left, 0, leftItems, leaf);
    items.fill(x, right, leftItems, items.count() - leftItems, leaf);
    copyEntry(x, above.at(size_t(s)), separatorFor(x, 0, items.at(leftItems - 1)).data());
    above.fill(x, parent, 0, above.count(), false);
    if (const Result e = storePage(x, left)) return e;
    if (const Result e = storePage(x, right)) return e;
    return storePage(x, parent);
}

// While the root is an interior page without keys, its only child takes its place.
Result collapseRoot(NdxIndex& x) {
    for (size_t depth = 0; depth < MaxDepth; ++depth) {
        Page root;
        if (const Result e = readPage(x, x.root, root)) return e;
        if (isLeaf(root) || keyCount(root) != 0) return code::Ok;
        const uint32_t child = childAt(x, root, 0);
        freePage(x, root.number);
        if (const Result e = setRoot(x, child)) return e;
    }
    return code::FileCorrupted;
}

} // namespace

Result insertEntry(NdxIndex& x, const SearchKey& key) {
    const std::vector<uint8_t> item =
        makeItem(x, 0, key.record, reinterpret_cast<const uint8_t*>(key.bytes.data()));
    if (const Result e = descend(x, key)) return e;
    for (uint32_t crossed = 0;; ++crossed) {
        if (crossed >= x.pageCount) return code::FileCorrupted; // pages in a circle
        int k = 0;
        if (const Result e = seekInLeaf(x, key, k)) return e;
        const int i = x.path.back().index;
        if (i < k) {
            if (compareCurrent(x, key, false) == 0) return code::KeyPresent;
            return insertAt(x, x.path.size() - 1, size_t(i), item.data(), 0);
        }
        // Every entry here is below key. The entry goes at the end of this leaf unless the
        // next leaf goes on with its key and lower records.
        if (k == 0) return insertAt(x, x.path.size() - 1, 0, item.data(), 0);
        const std::vector<PathStep> here = x.path;
        x.path.back().index = k - 1;
        const Result step = stepForward(x);
        if (failed(step)) return step;
        const bool goesOn = step == code::Ok && compareCurrent(x, key, true) == 0;
        if (goesOn && (x.unique || compareCurrent(x, key, false) == 0)) return code::KeyPresent;
        if (goesOn && compareCurrent(x, key, false) < 0) continue;
        x.path = here;
        return insertAt(x, x.path.size() - 1, size_t(k), item.data(), 0);
    }
}

Result removeEntry(NdxIndex& x, const SearchKey& key) {
    if (const Result r = position(x, key)) return r;
    size_t level = x.path.size() - 1;
    Page leaf;
    if (const Result e = readPage(x, x.path[level].page, leaf)) return e;
    Items items(x.itemSize);
    items.appendPage(x, leaf);
    items.erase(size_t(x.path[level].index));
    items.fill(x, leaf, 0, items.count(), true);
    if (const Result e = storePage(x, leaf)) return e;
    for (; level > 0; --level) {
        Page p;
        if (const Result e = readPage(x, x.path[level].page, p)) return e;
        if (keyCount(p) >= x.halfLow) break;
        bool merged = false;
        if (const Result e = rebalance(x, level, merged)) return e;
        if (!merged) break;
    }
    return collapseRoot(x);
}

} // namespace ndx

namespace {

using ndx::NdxIndex;

Result change(int handle, const KeyValue& key, uint32_t record,
              Result (*apply)(NdxIndex&, const ndx::SearchKey&)) {
    if (!context()) return code::TaskLookupFailed;
    NdxIndex* x = ndx::selectIndex(handle);
    if (!x) return setError(code::InvalidHandle);
    bool lockedHere = false;
    Result r = ndx::beginChange(*x, lockedHere);
    if (r) return setError(r);
    ndx::SearchKey search;
    r = ndx::searchKeyFor(*x, key, true, search);
    search.withRecord = !x->unique;
    search.record = record;
    if (!r) r = apply(*x, search);
    return setError(ndx::endChange(*x, lockedHere, r));
}

} // namespace

Result ndxAddKey(int handle, const KeyValue& key, uint32_t record) {
    return change(handle, key, record, ndx::insertEntry);
}

Result ndxRemoveKey(int handle, const KeyValue& key, uint32_t record) {
    return change(handle, key, record, ndx::removeEntry);
}

} // namespace qz::xb
