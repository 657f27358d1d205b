#include "drivers/stormbay/FileHeader.h"
#include "platform/core/LittleEndian.h"

#include <cstring>

namespace qz::sby {
namespace {

constexpr uint8_t Signature[4] = {'s', 'B', 'a', 'Y'};

namespace at {
constexpr size_t StoredSize = 4;
constexpr size_t LogStart = 6;
constexpr size_t LogEnd = 10;
constexpr size_t Signature = 14;
constexpr size_t Identifier = 20;
constexpr size_t ChangeCounter = 24;
constexpr size_t Root = 28;
// From 32 to 272 there is room for 60 references of 4 bytes, and from 272 to the end at 512 for
// another 60.
constexpr size_t RegionStarts = 32;
constexpr size_t RegionEnds = 272;
} // namespace at

} // namespace

SbyHeader SbyHeader::fresh() {
    SbyHeader h;
    h.changeCounter = 1;
    h.root = NoRoot;
    return h;
}

bool SbyHeader::decode(std::span<const uint8_t, Bytes> image, SbyHeader& out) {
    return decodeFields(image, out) && out.checkRegions().fault == RegionFault::None;
}

bool SbyHeader::decodeFields(std::span<const uint8_t, Bytes> image, SbyHeader& out) {
    const uint8_t* p = image.data();
    if (std::memcmp(p + at::Signature, Signature, sizeof Signature) != 0) return false;
    out.logStart = getLe32(p + at::LogStart);
    out.logEnd = getLe32(p + at::LogEnd);
    std::memcpy(out.lastIdentifier.data(), p + at::Identifier, 4);
    out.changeCounter = getLe32(p + at::ChangeCounter);
    out.root = PageRef(getLe32(p + at::Root));
    for (int i = 0; i < ClassEntries; ++i) {
        out.regionStart[i] = PageRef(getLe32(p + at::RegionStarts + 4 * i));
        out.regionEnd[i] = PageRef(getLe32(p + at::RegionEnds + 4 * i));
    }
    return true;
}

void SbyHeader::encode(std::span<uint8_t, Bytes> image) const {
    uint8_t* p = image.data();
    // Clears the bytes that no field below covers; the first four stay zero and serve as the home
    // offset 0.
    std::memset(p, 0, Bytes);
    // 512 is 0x0200, stored as 00 02.
    p[at::StoredSize] = Bytes & 0xFF;
    p[at::StoredSize + 1] = Bytes >> 8;
    putLe32(p + at::LogStart, logStart);
    putLe32(p + at::LogEnd, logEnd);
    std::memcpy(p + at::Signature, Signature, sizeof Signature);
    std::memcpy(p + at::Identifier, lastIdentifier.data(), 4);
    putLe32(p + at::ChangeCounter, changeCounter);
    putLe32(p + at::Root, uint32_t(root));
    for (int i = 0; i < ClassEntries; ++i) {
        putLe32(p + at::RegionStarts + 4 * i, uint32_t(regionStart[i]));
        putLe32(p + at::RegionEnds + 4 * i, uint32_t(regionEnd[i]));
    }
}

RegionCheck SbyHeader::checkRegions() const {
    for (int c = 0; c < ClassEntries; ++c) {
        const PageRef start = regionStart[c];
        const PageRef end = regionEnd[c];
        const auto fault = [c](RegionFault f) { return RegionCheck{f, c}; };
        if (start < 0 || end < 0 || start > MaxRegionEnd || end > MaxRegionEnd)
            return fault(RegionFault::OutOfRange);
        if (end < start) return fault(RegionFault::Reversed);
        if (c > 0 && (end - start) % c != 0) return fault(RegionFault::PartSlot);
        if (c > 0 && start < regionEnd[c - 1]) return fault(RegionFault::Overlap);
    }
    return {};
}

int SbyHeader::classOf(PageRef ref) const {
    // An empty region has equal bounds and so contains no reference. Region 0 is not searched,
    // which leaves 0 free to mean none.
    for (int c = 1; c <= MaxClass; ++c)
        if (ref >= regionStart[c] && ref < regionEnd[c]) return c;
    return 0;
}

uint64_t SbyHeader::LogicalLength() const {
    // Relies on the regions lying in class order, so that the highest non-empty one ends last.
    for (int c = MaxClass; c >= 1; --c)
        if (!regionEmpty(c)) return homeOffset(regionEnd[c]);
    return homeOffset(regionEnd[0]);
}

std::array<uint8_t, 4> SbyHeader::advanceIdentifier() {
    // The loop has no body: it moves to the next higher byte only while a byte wraps to 0. 00 00
    // 01 FF becomes 00 00 02 00, and FF FF FF FF becomes all zeros.
    for (int i = 3; i >= 0 && ++lastIdentifier[i] == 0; --i) {
    }
    return lastIdentifier;
}

} // namespace qz::sby
