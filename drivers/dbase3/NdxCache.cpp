/*
 * Keeps recently used index pages in memory and writes changed pages, the root and the page count
 * back to the file. A page asked for is copied out of its slot, or read from the file and given
 * one; a changed copy takes effect only through storePage. Slots move between the order list, most
 * recent first, and the unused list, while a third list owns them. In write-through mode changes
 * go to the file at once; otherwise dirty flags on the slots and the index leave them for
 * flushPages and writeCounts.
 */
#include "drivers/dbase3/NdxInternal.h"
#include "drivers/dbase3/SharedOpen.h"

#include <algorithm>
#include <new>

namespace qz::xb::ndx {
namespace {

uint64_t pageOffset(uint32_t number) {
    // Widened before the multiplication, so the product is not cut to 32 bits.
    return uint64_t(number) * NdxPageSize;
}

Result writeCached(NdxIndex& x, CachedPage& c) {
    if (const Result e = writeAll(x.file, pageOffset(c.number), c.bytes.data(), c.bytes.size()))
        return e;
    // Cleared only after the write succeeded, so a page that failed stays marked for another try.
    c.dirty = false;
    return code::Ok;
}

auto findCached(NdxIndex& x, uint32_t number) {
    return std::find_if(x.cache.order.begin(), x.cache.order.end(),
                        [number](const CachedPage* c) { return c->number == number; });
}

void moveToFront(NdxIndex& x, std::vector<CachedPage*>::iterator it) {
    // With pages A, B, C and it at C, the order becomes C, A, B. Afterwards it points at another
    // page, so callers read through it before they call this.
    std::rotate(x.cache.order.begin(), it, it + 1);
}

// A slot for another page at the front: a free one, or the least recently used one, written
// first when it holds changes (a failed write leaves the cache as it was).
Result takeSlot(NdxIndex& x, CachedPage*& slot) {
    auto& order = x.cache.order;
    if (!x.cache.unused.empty()) {
        slot = x.cache.unused.back();
        x.cache.unused.pop_back();
        order.insert(order.begin(), slot);
        return code::Ok;
    }
    if (order.empty()) return code::NoIndexPages;
    CachedPage* last = order.back();
    if (last->dirty)
        if (const Result e = writeCached(x, *last)) return e;
    // The slot still holds the old page's number and bytes; the caller overwrites all its fields.
    slot = last;
    moveToFront(x, order.end() - 1);
    return code::Ok;
}

// The number of keys that page may hold.
bool countFits(const NdxIndex& x, const Page& p) {
    const uint32_t k = keyCount(p);
    return isLeaf(p) ? k <= x.keysPerPage : k <= x.maxInterior;
}

Result writeHeaderWord(NdxIndex& x, size_t offset, uint32_t value) {
    putLe32(&x.header[offset], value);
    return writeAll(x.file, offset, &x.header[offset], 4);
}

} // namespace

Result allocateCache(NdxIndex& x, int pages) {
    x.cache.order.clear();
    x.cache.unused.clear();
    x.cache.slots.clear();
    for (int i = 0; i < pages; ++i) {
        CachedPage* page = new (std::nothrow) CachedPage;
        // Stopping here keeps the slots allocated so far, and the result below reports the
        // shortfall.
        if (!page) break;
        x.cache.slots.emplace_back(page);
        x.cache.unused.push_back(page);
    }
    return int(x.cache.slots.size()) == pages ? code::Ok : code::PartialBuffers;
}

Result resizeCache(NdxIndex& x, int pages) {
    // Changed pages must reach the file first, since allocateCache destroys the old slots; a
    // failed write leaves them in place.
    if (const Result e = dropPages(x)) return e;
    return allocateCache(x, pages);
}

Result readPage(NdxIndex& x, uint32_t number, Page& out) {
    if (number == 0 || number >= x.pageCount) return code::SeekFailed;
    out.number = number;
    if (auto it = findCached(x, number); it != x.cache.order.end()) {
        out.bytes = (*it)->bytes;
        moveToFront(x, it);
    } else {
        if (const Result e = readExact(x.file, pageOffset(number), out.bytes.data(), NdxPageSize))
            return e;
        // Tested before a slot is taken, so a corrupt page does not push out a good one.
        if (!countFits(x, out)) return code::FileCorrupted;
        CachedPage* slot = nullptr;
        if (const Result e = takeSlot(x, slot)) return e;
        slot->number = number;
        slot->dirty = false;
        slot->bytes = out.bytes;
    }
    return code::Ok;
}

Result storePage(NdxIndex& x, const Page& p) {
    if (x.readOnly) return code::ReadOnly;
    CachedPage* slot = nullptr;
    if (auto it = findCached(x, p.number); it != x.cache.order.end()) {
        slot = *it;
        moveToFront(x, it);
    } else if (const Result e = takeSlot(x, slot)) {
        return e;
    }
    slot->number = p.number;
    slot->bytes = p.bytes;
    slot->dirty = true;
    if (!x.writeThrough()) {
        x.pagesDirty = true;
        return code::Ok;
    }
    if (const Result e = writeCached(x, *slot)) return e;
    // Another program may change the page once it is written without the lock.
    if (x.shared && x.lockState != lockstate::Whole) {
        // The slot is at the front here, put there by moveToFront or takeSlot, so erasing the
        // first element removes this very page.
        x.cache.unused.push_back(slot);
        x.cache.order.erase(x.cache.order.begin());
    }
    return code::Ok;
}

Result flushPages(NdxIndex& x) {
    if (!x.pagesDirty) return code::Ok;
    for (CachedPage* c : x.cache.order)
        if (c->dirty)
            if (const Result e = writeCached(x, *c)) return e;
    // Reached only when no write failed; after a failure the next flush skips the slots already
    // written.
    x.pagesDirty = false;
    return code::Ok;
}

Result dropPages(NdxIndex& x) {
    if (const Result e = flushPages(x)) return e;
    x.cache.unused.insert(x.cache.unused.end(), x.cache.order.begin(), x.cache.order.end());
    x.cache.order.clear();
    return code::Ok;
}

Result setRoot(NdxIndex& x, uint32_t root) {
    x.root = root;
    putLe32(&x.header[0], root);
    if (!x.writeThrough()) {
        x.headerDirty = true;
        return code::Ok;
    }
    return writeHeaderWord(x, 0, root);
}

Result newPage(NdxIndex& x, uint32_t& number) {
    if (!x.freed.empty()) {
        number = x.freed.back();
        x.freed.pop_back();
        return code::Ok;
    }
    // Keeps the file size within 32 bits: the limit is 8388607 pages, or 4294966784 bytes.
    if (x.pageCount == UINT32_MAX / NdxPageSize) return code::FileWriteFailure;
    number = x.pageCount;
    if (fileIo().truncate(x.file, pageOffset(number + 1)) != 0) return code::FileWriteFailure;
    ++x.pageCount;
    putLe32(&x.header[4], x.pageCount);
    if (!x.writeThrough()) {
        x.headerDirty = true;
        return code::Ok;
    }
    return writeHeaderWord(x, 4, x.pageCount);
}

void freePage(NdxIndex& x, uint32_t number) {
    // Kept only in memory: the file does not shrink, and newPage hands out the page freed last
    // before it extends the file.
    x.freed.push_back(number);
}

Result writeCounts(NdxIndex& x) {
    if (!x.headerDirty) return code::Ok;
    if (const Result e = writeAll(x.file, 0, x.header.data(), 8)) return e;
    x.headerDirty = false;
    return code::Ok;
}

Result refreshHeader(NdxIndex& x) {
    if (!x.shared || !x.headerStale) return code::Ok;
    if (const Result e = x.reloadHeader()) return e;
    // Stays set when the reload fails, so the next call tries again.
    x.headerStale = false;
    return code::Ok;
}

} // namespace qz::xb::ndx
