#pragma once
#include "drivers/stormbay/SizeClasses.h"

#include <array>
#include <cstdint>
#include <span>

namespace qz::sby {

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
    // False when the signature is wrong (not a Stormbay file, or another owner text).
    static bool decode(std::span<const uint8_t, Bytes> image, SbyHeader& out);
    void encode(std::span<uint8_t, Bytes> image) const;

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
