#include "drivers/stormbay/SlotAllocator.h"

#include "drivers/stormbay/InternalError.h"

#include <algorithm>

namespace qz::sby {
namespace {

// The child of the last separator whose key is not greater than key.
PageRef childFor(const SbyPage& branch, std::string_view key) {
    const size_t after = branch.records.upperBound(key);
    return branch.records.child(after == 0 ? 0 : after - 1);
}

void fixParent(SbyPhysicalFile& file, const SbyPage& page, PageRef from, PageRef to) {
    const std::optional<std::string> first = file.FirstKey(page);
    if (!first) internalError(check::ParentNotFound);
    const std::string& key = *first;
    SbyPage* at = &file.LoadPage(file.header().root);
    while (at->level > page.level + 1 && !at->records.empty())
        at = &file.LoadChild(*at, childFor(*at, key));
    if (at->level != page.level + 1 || at->records.empty()) internalError(check::ParentNotFound);
    const size_t after = at->records.upperBound(key);
    if (after == 0 || at->records.child(after - 1) != from) internalError(check::ParentNotFound);
    file.MarkChanged(*at);
    at->records.setChild(after - 1, to);
}

// Makes the gap below region i at least n units by moving region i-1 (and, recursively,
// the regions below it) downwards. False, with nothing moved, when there is no room.
bool roomBelow(SbyPhysicalFile& file, int i, PageRef n) {
    SbyHeader& h = file.header();
    const PageRef gap = h.regionStart[i] - h.regionEnd[i - 1];
    if (gap >= n) return true;
    const int k = i - 1;
    if (k == 0) return false;
    const PageRef need = k * ((n - gap + k - 1) / k);
    if (!roomBelow(file, k, need)) return false;
    while (h.regionStart[i] - h.regionEnd[k] < n) {
        if (!h.regionEmpty(k)) MovePage(file, h.regionEnd[k] - k, h.regionStart[k] - k);
        h.regionStart[k] -= k;
        h.regionEnd[k] -= k;
    }
    return true;
}

// Makes the gap above region i at least n units (n <= i) by moving the regions above it
// upwards; region 59 always has the file's tail.
void ensureGapAfter(SbyPhysicalFile& file, int i, PageRef n) {
    if (n > i) internalError(check::GapTooLarge);
    if (i == MaxClass) return;
    SbyHeader& h = file.header();
    const PageRef gap = h.regionStart[i + 1] - h.regionEnd[i];
    if (gap >= n) return;
    const int j = i + 1;
    if (h.regionEnd[j] - h.regionStart[j] <= j) {
        // At most one slot: shift the whole region by what is missing.
        const PageRef shift = n - gap;
        ensureGapAfter(file, j, shift);
        if (!h.regionEmpty(j)) MovePage(file, h.regionStart[j], h.regionStart[j] + shift);
        h.regionStart[j] += shift;
        h.regionEnd[j] += shift;
    } else {
        // Rotate the region up by one slot: its first page goes after its last.
        ensureGapAfter(file, j, j);
        MovePage(file, h.regionStart[j], h.regionEnd[j]);
        h.regionStart[j] += j;
        h.regionEnd[j] += j;
    }
}

} // namespace

void MovePage(SbyPhysicalFile& file, PageRef from, PageRef to) {
    if (from == to) return;
    // A spilled page moves as it is: only its reference changes.
    SbyPage* cached = file.findCached(from);
    SbyPage& page = cached ? *cached : file.LoadPage(from);
    file.MarkChanged(page);
    file.rehash(page, to);
    SbyHeader& h = file.header();
    if (h.root == from)
        h.root = to;
    else
        fixParent(file, page, from, to);
}

PageRef AllocateSlot(SbyPhysicalFile& file, int cls) {
    SbyHeader& h = file.header();
    file.setDirty(true);
    if (roomBelow(file, cls, cls)) return h.regionStart[cls] -= cls;
    ensureGapAfter(file, cls, cls);
    const PageRef slot = h.regionEnd[cls];
    h.regionEnd[cls] += cls;
    return slot;
}

void FreeSlot(SbyPhysicalFile& file, PageRef ref) {
    if (SbyPage* dead = file.findCached(ref)) file.DropPage(*dead);
    if (ref < 0) return;
    SbyHeader& h = file.header();
    const int cls = h.classOf(ref);
    if (cls == 0) internalError(check::SlotSizeMismatch);
    file.setDirty(true);
    MovePage(file, h.regionEnd[cls] - cls, ref);
    h.regionEnd[cls] -= cls;
}

void PlacePage(SbyPhysicalFile& file, SbyPage& page) {
    const int wanted = classForBytes(file.SerializePage(page));
    const PageRef ref = page.ref;
    const int current = ref < 0 ? 0 : file.header().classOf(ref);
    if (current == wanted) return;
    if (current != 0) {
        MovePage(file, ref, file.newTemporaryRef());
        FreeSlot(file, ref);
    }
    MovePage(file, page.ref, AllocateSlot(file, wanted));
}

void PlaceChangedPages(SbyPhysicalFile& file) {
    // Between two pages nothing holds a page's records and a spilled page keeps its object,
    // so the parents that moving pages reads back may leave memory again.
    for (SbyPage* page : file.changedPages()) {
        PlacePage(file, *page);
        file.SpillChanged();
    }
}

void CompactRegions(SbyPhysicalFile& file) {
    SbyHeader& h = file.header();
    for (int i = 2; i <= MaxClass; ++i) {
        PageRef& start = h.regionStart[i];
        PageRef& end = h.regionEnd[i];
        const PageRef below = h.regionEnd[i - 1];
        if (end - start >= 2 * i) {
            while (start - below >= i) {
                MovePage(file, end - i, start - i);
                start -= i;
                end -= i;
            }
        } else if (end - start == i) {
            MovePage(file, start, below);
            start = below;
            end = below + i;
        } else {
            start = end = below;
        }
    }
}

} // namespace qz::sby
