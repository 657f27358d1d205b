#pragma once
#include "drivers/stormbay/PageTable.h"
#include "drivers/stormbay/SizeClasses.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>

namespace qz::sby {

// A slot image as kept: its bytes up to the end of what the page stores (the padding of its
// last unit left out) and the size of its slot.
struct SbyKeptImage {
    std::span<const uint8_t> bytes;
    size_t slotBytes = 0;
};

// Stored slot images by reference, copied into one ring of 64-byte blocks within a capacity
// in bytes (and within the limit of each add). A lookup is one hashed entry and the image is read
// where it lies, which costs less than reading the slot again; the ring is taken only while it
// holds images, so an unused one takes no memory. Once the ring is full (or at the limit), only one
// image in KeptWhenFullEvery joins, in place of the oldest: lookups that go round more slots than
// fit again and again (as records read in the order of a key do) then keep finding most of those
// held, where taking every image would push each out before its turn came again; what is used from
// then on still finds its way in.
class SbySlotImages {
public:
    static constexpr uint32_t KeptWhenFullEvery = 8;
    static constexpr size_t BlockBytes = 64;

    // Drops every image; a capacity below one block keeps none.
    void setCapacity(size_t bytes);
    size_t capacity() const { return size_t(capacityBlocks_) * BlockBytes; }
    // The image kept for ref, valid until the next add or clear; no bytes when none is kept.
    SbyKeptImage find(PageRef ref) const {
        const uint32_t at = index_.find(ref);
        if (at == 0) return {};
        const Entry& e = entries_[at - 1 - firstEntry_];
        return {{ring_.get() + size_t(e.start) * BlockBytes, e.bytes}, size_t(e.units) * UnitBytes};
    }
    // Keeps a copy of image, the first bytes of a slot of slotBytes, under ref when the ring
    // takes it; an image kept before under ref is dropped either way, and so are the oldest
    // while the images take more than limit bytes.
    void add(PageRef ref, std::span<const uint8_t> image, size_t slotBytes, size_t limit);
    // Drops the oldest images until the rest take at most bytes.
    void shrinkTo(size_t bytes);
    // Drops every image and gives the ring back.
    void clear();
    // The bytes the images kept take.
    size_t bytes() const { return size_t(heldBlocks_) * BlockBytes; }
    size_t count() const { return entries_.size(); }

private:
    struct Entry {
        PageRef ref;
        uint32_t start; // in blocks from the ring's start
        uint16_t blocks;
        uint16_t bytes;
        uint16_t units; // of the slot
    };
    // Whether the oldest image lies within the blocks from start.
    bool overlapsOldest(uint32_t start, uint32_t blocks) const;
    void dropOldest();

    std::unique_ptr<uint8_t[]> ring_;
    uint32_t capacityBlocks_ = 0;
    uint32_t next_ = 0; // where the next image goes
    uint32_t heldBlocks_ = 0;
    uint32_t addsWhenFull_ = 0;
    // Oldest first. The index names an entry by its number since the ring was taken, plus
    // one, so entries leaving at the front do not renumber the others.
    std::deque<Entry> entries_;
    uint32_t firstEntry_ = 0;
    SbyRefTable<uint32_t> index_;
};

} // namespace qz::sby
