#pragma once
#include <cstddef>
#include <cstdint>

// Page references, slot size classes and the limits of the page format.
namespace qz::sby {

// Names the file offset 512 + 256 * ref. Negative: a temporary reference of a page that
// has no slot yet (made by a split, placed at the next commit).
using PageRef = int32_t;

inline constexpr uint32_t HeaderBytes = 512;
inline constexpr uint32_t UnitBytes = 256;
// Class i holds slots of i units; entry 0 of the region arrays is not used for pages.
inline constexpr int ClassEntries = 60;
inline constexpr int MaxClass = 59;
inline constexpr uint32_t MaxPageBytes = MaxClass * UnitBytes; // 15104
inline constexpr uint32_t MaxRecordBytes = 15093;              // key plus data
// The header's root reference while the file holds no page yet.
inline constexpr PageRef NoRoot = -1;

// Page header: home offset, stored size, uncompressed size, size estimate, count, level.
inline constexpr uint32_t PageHeaderBytes = 13;
inline constexpr uint32_t ChildRefBytes = 4;

inline constexpr uint64_t homeOffset(PageRef ref) {
    return HeaderBytes + uint64_t(UnitBytes) * uint32_t(ref);
}
inline constexpr size_t roundToUnit(size_t bytes) {
    return (bytes + UnitBytes - 1) / UnitBytes * UnitBytes;
}
inline constexpr int classForBytes(size_t bytes) {
    return int(roundToUnit(bytes) / UnitBytes);
}

} // namespace qz::sby
