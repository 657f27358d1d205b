// Decodes arbitrary bytes as a Stormbay page image. A malformed image must be reported with a
// check number, never read out of bounds; an image that decodes must encode back to pages
// that decode to the same records, and a probe of it must find each of them; compression
// must round-trip, also expanded in parts.
#include "drivers/stormbay/Compression.h"
#include "drivers/stormbay/PageCodec.h"

#include <algorithm>
#include <cstdlib>

namespace {

using namespace qz::sby;

void require(bool ok) {
    if (!ok) std::abort();
}

bool sameRecords(const SbyRecordList& a, const SbyRecordList& b, bool branch) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].bytes != b[i].bytes || a[i].keyLength != b[i].keyLength ||
            (branch && a[i].child != b[i].child))
            return false;
    return true;
}

void decode(std::span<const uint8_t> slot) {
    PageContent content;
    const int rc = parsePage(slot, content);
    if (rc != 0) return;
    std::vector<uint8_t> image;
    const uint32_t estimate = estimateOf(content.records, content.level);
    if (serializePage(content.level, estimate, content.records, image) != 0) return;
    PageContent again;
    require(parsePage(image, again) == 0);
    require(sameRecords(content.records, again.records, content.level > 0));
    // A leaf in key order: probing it for each key finds what decoding it found.
    if (content.level != 0) return;
    for (size_t i = 1; i < content.records.size(); ++i)
        if (compareKeys(content.records[i - 1].key(), content.records[i].key()) >= 0) return;
    std::vector<uint8_t> scratch;
    for (size_t i = 0; i < content.records.size(); ++i) {
        SbyRecord out;
        bool found = false;
        require(probeLeaf(slot, slot.size(), content.records[i].key(), out, found, scratch) == 0);
        require(found && out.bytes == content.records[i].bytes &&
                out.keyLength == content.records[i].keyLength);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    decode(input);
    // The same bytes in a slot of the size their header claims, so decoding goes deeper.
    if (size >= PageHeaderBytes) {
        const size_t stored = readPageFields(input).storedSize;
        std::vector<uint8_t> slot(input.begin(), input.begin() + std::min(size, stored));
        slot.resize(roundToUnit(stored), PaddingByte);
        decode(slot);
    }
    std::vector<uint8_t> packed, back;
    if (compressRuns(input, packed)) {
        require(expandRuns(packed, size, back));
        require(std::equal(back.begin(), back.end(), data, data + size));
    }
    back.clear();
    if (size >= 2 && expandRuns(input.subspan(2), data[0] | data[1] << 8, back))
        require(back.size() == size_t(data[0] | data[1] << 8));
    // Passing over a part of a stream and expanding the rest succeeds exactly where expanding
    // it whole does, with the same bytes from the one before the part's end.
    if (size >= 3) {
        const size_t length = data[0] | data[1] << 8;
        const std::span<const uint8_t> stream = input.subspan(3);
        std::vector<uint8_t> whole(length), parts(length);
        const bool ok = expandRunsInto(stream, whole);
        const size_t passed = size_t(data[2]) * length / 255;
        SbyRunExpander expander(stream, parts);
        require((expander.skipTo(passed) && expander.expandTo(length)) == ok);
        const size_t from = passed == 0 ? 0 : passed - 1;
        if (ok)
            require(std::equal(whole.begin() + ptrdiff_t(from), whole.end(),
                               parts.begin() + ptrdiff_t(from)));
    }
    return 0;
}
