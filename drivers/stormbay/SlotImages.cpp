#include "drivers/stormbay/SlotImages.h"

#include <algorithm>
#include <cstring>

namespace qz::sby {

void SbySlotImages::setCapacity(size_t bytes) {
    clear();
    capacityUnits_ = uint32_t(std::min<size_t>(bytes / UnitBytes, UINT32_MAX / 2));
}

void SbySlotImages::clear() {
    ring_.reset();
    next_ = heldUnits_ = firstEntry_ = 0;
    entries_.clear();
    index_.clear();
}

bool SbySlotImages::overlapsOldest(uint32_t start, uint32_t units) const {
    return !entries_.empty() && entries_.front().start >= start &&
           entries_.front().start < start + units;
}

void SbySlotImages::dropOldest() {
    const Entry& e = entries_.front();
    // The index may name a later image of the same reference.
    if (index_.find(e.ref) == firstEntry_ + 1) index_.erase(e.ref);
    heldUnits_ -= e.units;
    entries_.pop_front();
    ++firstEntry_;
}

void SbySlotImages::add(PageRef ref, std::span<const uint8_t> image) {
    // An image kept before under ref is no longer found, whether this one is kept or not.
    index_.erase(ref);
    const auto units = uint32_t(image.size() / UnitBytes);
    if (units == 0 || units > capacityUnits_) return;
    const bool wraps = next_ + units > capacityUnits_;
    if ((wraps || overlapsOldest(next_, units)) && ++addsWhenFull_ % KeptWhenFullEvery != 0) return;
    // Numbers for the index run out after about four thousand million images: start over.
    if (firstEntry_ + entries_.size() + 1 >= UINT32_MAX) clear();
    if (!ring_) ring_.reset(new uint8_t[capacity()]);
    // The images from the last lap lie from next_ on, oldest first. Where the end has no room,
    // those up to it leave and the image goes to the ring's start.
    if (wraps) {
        while (!entries_.empty() && entries_.front().start >= next_) dropOldest();
        next_ = 0;
    }
    while (overlapsOldest(next_, units)) dropOldest();
    std::memcpy(ring_.get() + size_t(next_) * UnitBytes, image.data(), size_t(units) * UnitBytes);
    entries_.push_back({ref, next_, units});
    index_.set(ref, uint32_t(firstEntry_ + entries_.size()));
    next_ += units;
    heldUnits_ += units;
}

} // namespace qz::sby
