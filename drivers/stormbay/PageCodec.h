#pragma once
#include "drivers/stormbay/Page.h"
#include "platform/core/Result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The stored form of a page: the 13-byte header, the child references of a branch page,
// the encoded records (compressed as a whole when that saves a 256-byte unit) and the
// padding to the slot's end. Every call returns 0 or the number of the failed check
// (InternalError.h), so malformed input is reported, never acted on.
namespace qz::sby {

inline constexpr uint8_t PaddingByte = 0xB0;
// Record flag bits: a total length follows, a key length follows; the rest is the number
// of leading bytes shared with the previous record.
inline constexpr uint8_t FlagTotalLength = 0x80;
inline constexpr uint8_t FlagKeyLength = 0x40;
inline constexpr uint8_t MaxSharedPrefix = 0x3F;

// The header fields of a stored page image.
struct PageFields {
    uint32_t home = 0;
    uint16_t storedSize = 0;
    uint16_t uncompressedSize = 0;
    uint16_t sizeEstimate = 0;
    uint16_t count = 0;
    uint8_t level = 0;
};
PageFields readPageFields(std::span<const uint8_t> image); // image holds at least 13 bytes
void writeHome(std::span<uint8_t> image, uint32_t home);
// Rewrites the child references of a branch page image from its records.
void writeChildRefs(const SbyRecordList& records, std::span<uint8_t> image);

// What the format says a page's size estimate is: 13 + (total length + 5) per record, plus
// 4 per record on a branch page. The encoded size never exceeds it.
uint32_t estimateOf(const SbyRecordList& records, uint8_t level);

// Appends the encoded records (flag byte, lengths that changed, bytes after the shared
// prefix). 0, or RecordTooLong.
Result encodeRecords(const SbyRecordList& records, std::vector<uint8_t>& out);
// Decodes count records that must use every byte of in into out's buffer (out is emptied
// first). 0, or DecodedLength. Branch records carry a key only.
Result decodeRecords(std::span<const uint8_t> in, size_t count, bool branch, SbyRecordList& out);

// Builds the slot image (padded to whole units; the home offset is left 0 for WritePage).
// 0, RecordTooLong, EstimateExceeded or PageTooLong.
Result serializePage(uint8_t level, uint32_t sizeEstimate, const SbyRecordList& records,
                     std::vector<uint8_t>& image);

// The key of the first record of a slot image, none when it holds no records. 0,
// SlotSizeMismatch or DecodedLength.
Result firstKeyOf(std::span<const uint8_t> slot, std::optional<std::string>& out);

struct PageContent {
    uint8_t level = 0;
    uint16_t sizeEstimate = 0;
    SbyRecordList records;
};
// Decodes a slot image of any length into out (whose records' buffers are reused when they
// fit). 0, SlotSizeMismatch (the slot is not the stored size rounded up to whole units) or
// DecodedLength (anything else malformed). With roomToGrow the records' buffers get an
// eighth more room, for a page that is about to change.
Result parsePage(std::span<const uint8_t> slot, PageContent& out, bool roomToGrow = false);

// Looks for the record with exactly key in a leaf's slot image, decoding the records before
// it only as far as their keys and nothing after it. The image may leave out the padding
// after what the page stores; slotBytes is the size of its slot. found tells whether out holds
// it; scratch keeps its buffers between calls. 0, or the check a malformed image fails, as for
// parsePage (records after the one looked for are not checked).
Result probeLeaf(std::span<const uint8_t> image, size_t slotBytes, std::string_view key,
                 SbyRecord& out, bool& found, std::vector<uint8_t>& scratch);

} // namespace qz::sby
