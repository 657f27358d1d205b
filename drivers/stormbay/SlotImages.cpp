#include "drivers/stormbay/SlotImages.h"

#include <algorithm>
#include <cstring>

namespace qz::sby {

void SbySlotImages::setCapacity(size_t bytes) {
    clear();
    capacityBlocks_ = uint32_t(std::min<size_t>(bytes / BlockBytes, UINT32_MAX / 2));
}

void SbySlotImages::clear() {
    ring_.reset();
    next_ = heldBlocks_ = firstEntry_ = 0;
    entries_.clear();
    index_.clear();
}

bool SbySlotImages::overlapsOldest(uint32_t start, uint32_t blocks) const {
    return !entries_.empty() && entries_.front().start >= start &&
           entries_.front().start < start + blocks;
}

void SbySlotImages::dropOldest() {
    const Entry& e = entries_.front();
    // The index may name a later image of the same reference.
    if (index_.find(e.ref) == firstEntry_ + 1) index_.erase(e.ref);
    heldBlocks_ -= e.blocks;
    entries_.pop_front();
    ++firstEntry_;
}

void SbySlotImages::shrinkTo(size_t bytes) {
    while (this->bytes() > bytes) dropOldest();
}

void SbySlotImages::add(PageRef ref, std::span<const uint8_t> image, size_t slotBytes,
                        size_t limit) {
    // An image kept before under ref is no longer found, whether this one is kept or not.
    index_.erase(ref);
    const auto blocks = uint32_t((image.size() + BlockBytes - 1) / BlockBytes);
    if (image.empty() || blocks > capacityBlocks_ || image.size() > MaxPageBytes ||
        slotBytes > MaxPageBytes)
        return;
    const size_t limitBlocks = std::min<size_t>(capacityBlocks_, limit / BlockBytes);
    shrinkTo(limitBlocks * BlockBytes);
    if (blocks > limitBlocks) return;
    const bool wraps = next_ + blocks > capacityBlocks_;
    const bool full = wraps || overlapsOldest(next_, blocks) || heldBlocks_ + blocks > limitBlocks;
    if (full && ++addsWhenFull_ % KeptWhenFullEvery != 0) return;
    // Numbers for the index run out after about four thousand million images: start over.
    if (firstEntry_ + entries_.size() + 1 >= UINT32_MAX) clear();
    if (!ring_) ring_.reset(new uint8_t[capacity()]);
    // The images from the last lap lie from next_ on, oldest first. Where the end has no room,
    // those up to it leave and the image goes to the ring's start.
    if (wraps) {
        while (!entries_.empty() && entries_.front().start >= next_) dropOldest();
        next_ = 0;
    }
    while (overlapsOldest(next_, blocks)) dropOldest();
    shrinkTo((limitBlocks - blocks) * BlockBytes);
    std::memcpy(ring_.get() + size_t(next_) * BlockBytes, image.data(), image.size());
    entries_.push_back(
        {ref, next_, uint16_t(blocks), uint16_t(image.size()), uint16_t(slotBytes / UnitBytes)});
    index_.set(ref, uint32_t(firstEntry_ + entries_.size()));
    next_ += blocks;
    heldBlocks_ += blocks;
}

} // namespace qz::sby
