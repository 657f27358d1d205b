#pragma once
#include "drivers/stormbay/SizeClasses.h"

#include <array>
#include <cstdint>
#include <span>

namespace qz::sby {

// The highest region end a header can hold: the log bounds are 32-bit file offsets, so every
// slot must lie below 4 GB.
inline constexpr PageRef MaxRegionEnd = PageRef((0xFFFFFFFFu - HeaderBytes) / UnitBytes);

// What makes a region table one the format cannot hold, for the first region found so.
enum class RegionFault {
    None,
    OutOfRange, // a bound below 0 or above MaxRegionEnd
    Reversed,   // the region ends before it starts
    PartSlot,   // its length is no whole number of slots
    Overlap,    // it starts below the end of the region before it
};
struct RegionCheck {
    RegionFault fault = RegionFault::None;
    int cls = 0;
};

// The 512-byte header at offset 0. It begins like a page (home offset 0, stored size 512),
// so the commit can log it as one.
struct SbyHeader {
    static constexpr uint32_t Bytes = HeaderBytes;

    // The log of the last commit: [logStart, logEnd); equal when no log is pending.
    uint32_t logStart = 0;
    uint32_t logEnd = 0;
    // The last identifier issued, as stored (big-endian).
    std::array<uint8_t, 4> lastIdentifier{};
    uint32_t changeCounter = 0;
    PageRef root = NoRoot;
    // Region of class i: [regionStart[i], regionEnd[i]) in page references.
    std::array<PageRef, ClassEntries> regionStart{};
    std::array<PageRef, ClassEntries> regionEnd{};

    // The header of a file that holds nothing yet, as its first access sees it.
    static SbyHeader fresh();
    // False when the signature is wrong (not a Stormbay file, or another owner text); the
    // region table is taken as stored.
    static bool decodeFields(std::span<const uint8_t, Bytes> image, SbyHeader& out);
    // False as well when the region table is damaged: no slot arithmetic may trust it.
    static bool decode(std::span<const uint8_t, Bytes> image, SbyHeader& out);
    void encode(std::span<uint8_t, Bytes> image) const;

    // Regions lie in ascending class order, each a whole number of slots within the offsets
    // the header can hold.
    RegionCheck checkRegions() const;
    // The class whose region contains ref; 0 when none does (a page not yet placed).
    int classOf(PageRef ref) const;
    int slotCount(int cls) const { return (regionEnd[cls] - regionStart[cls]) / cls; }
    bool regionEmpty(int cls) const { return regionEnd[cls] == regionStart[cls]; }
    // 512 + 256 * end of the highest non-empty region (of region 0 when all are empty).
    uint64_t LogicalLength() const;
    // Adds one to the big-endian identifier and returns its four stored bytes.
    std::array<uint8_t, 4> advanceIdentifier();
};

} // namespace qz::sby
