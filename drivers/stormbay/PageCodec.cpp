#include "drivers/stormbay/PageCodec.h"

#include "drivers/stormbay/Compression.h"
#include "drivers/stormbay/InternalError.h"
#include "platform/core/LittleEndian.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace qz::sby {
namespace {

namespace at {
constexpr size_t Home = 0;
constexpr size_t StoredSize = 4;
constexpr size_t UncompressedSize = 6;
constexpr size_t SizeEstimate = 8;
constexpr size_t Count = 10;
constexpr size_t Level = 12;
} // namespace at

// Per record beyond its bytes: the flag byte and both lengths.
constexpr uint32_t RecordOverhead = 5;

size_t sharedPrefix(std::string_view a, std::string_view b) {
    const size_t limit = std::min({a.size(), b.size(), size_t(MaxSharedPrefix)});
    size_t n = 0;
    // Keys share long prefixes: eight bytes at a time, then the rest.
    static_assert(std::endian::native == std::endian::little);
    for (uint64_t x = 0, y = 0; n + sizeof x <= limit; n += sizeof x) {
        std::memcpy(&x, a.data() + n, sizeof x);
        std::memcpy(&y, b.data() + n, sizeof y);
        if (x != y) return n + size_t(std::countr_zero(x ^ y)) / 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

size_t prefixBytes(uint8_t level, size_t count) {
    return PageHeaderBytes + (level > 0 ? ChildRefBytes * count : 0);
}

} // namespace

PageFields readPageFields(std::span<const uint8_t> image) {
    const uint8_t* p = image.data();
    return {getLe32(p + at::Home),
            getLe16(p + at::StoredSize),
            getLe16(p + at::UncompressedSize),
            getLe16(p + at::SizeEstimate),
            getLe16(p + at::Count),
            p[at::Level]};
}

void writeHome(std::span<uint8_t> image, uint32_t home) {
    putLe32(image.data() + at::Home, home);
}

void writeChildRefs(const SbyRecordList& records, std::span<uint8_t> image) {
    for (size_t i = 0; i < records.size(); ++i)
        putLe32(image.data() + PageHeaderBytes + ChildRefBytes * i, uint32_t(records.child(i)));
}

uint32_t estimateOf(const SbyRecordList& records, uint8_t level) {
    uint32_t sum = PageHeaderBytes;
    for (const SbyRecordView r : records)
        sum += uint32_t(r.totalLength()) + RecordOverhead + (level > 0 ? ChildRefBytes : 0);
    return sum;
}

namespace {

// The most bytes the records take encoded: room for the longest form, so they are copied
// without a check each. 0, or RecordTooLong.
Result encodedRoom(const SbyRecordList& records, size_t& most) {
    most = 0;
    for (const SbyRecordView r : records) {
        if (r.totalLength() > MaxRecordBytes) return check::RecordTooLong;
        most += r.totalLength() + RecordOverhead;
    }
    return 0;
}

// Writes the encoded records at p, which holds encodedRoom's bytes; the bytes written.
size_t encodeAt(const SbyRecordList& records, uint8_t* const start) {
    uint8_t* p = start;
    std::string_view previous;
    size_t previousKey = 0;
    bool first = true;
    for (const SbyRecordView r : records) {
        const std::string_view bytes = r.bytes;
        const size_t shared = first ? 0 : sharedPrefix(previous, bytes);
        uint8_t flag = uint8_t(shared);
        if (first || bytes.size() != previous.size()) flag |= FlagTotalLength;
        if (first || r.keyLength != previousKey) flag |= FlagKeyLength;
        *p++ = flag;
        if (flag & FlagTotalLength) putLe16(p, uint16_t(bytes.size())), p += 2;
        if (flag & FlagKeyLength) putLe16(p, r.keyLength), p += 2;
        std::memcpy(p, bytes.data() + shared, bytes.size() - shared);
        p += bytes.size() - shared;
        previous = bytes;
        previousKey = r.keyLength;
        first = false;
    }
    return size_t(p - start);
}

// Room that only grows and is never cleared: encoding and compressing write every byte of
// it they use, so zeroing it first would only cost.
class Scratch {
public:
    std::span<uint8_t> room(size_t n) {
        n = std::max<size_t>(n, 1);
        if (n > capacity_) {
            bytes_.reset(new uint8_t[n]);
            capacity_ = n;
        }
        return {bytes_.get(), n};
    }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t capacity_ = 0;
};

} // namespace

Result encodeRecords(const SbyRecordList& records, std::vector<uint8_t>& out) {
    size_t most = 0;
    if (const int rc = encodedRoom(records, most)) return rc;
    const size_t base = out.size();
    out.resize(base + most);
    out.resize(base + encodeAt(records, out.data() + base));
    return 0;
}

namespace {

// Reads one record's flag and the lengths it changes, checked against the record before it
// (of which at most `previous` bytes may be shared) and against the bytes left; p moves past.
Result readRecordHead(const uint8_t*& p, const uint8_t* end, size_t previous, size_t& total,
                      size_t& keyLength, size_t& shared) {
    if (p == end) return check::DecodedLength;
    const uint8_t flag = *p++;
    if (flag & FlagTotalLength) {
        if (end - p < 2) return check::DecodedLength;
        total = getLe16(p), p += 2;
    }
    if (flag & FlagKeyLength) {
        if (end - p < 2) return check::DecodedLength;
        keyLength = getLe16(p), p += 2;
    }
    shared = flag & MaxSharedPrefix;
    if (keyLength > total || shared > total || shared > previous) return check::DecodedLength;
    if (size_t(end - p) < total - shared) return check::DecodedLength;
    return 0;
}

} // namespace

Result decodeRecords(std::span<const uint8_t> in, size_t count, bool branch, SbyRecordList& out) {
    out.clear();
    const uint8_t* p = in.data();
    const uint8_t* const end = p + in.size();
    size_t total = 0, keyLength = 0;
    for (size_t n = 0; n < count; ++n) {
        size_t shared = 0;
        const size_t previous = n == 0 ? 0 : out.back().totalLength();
        if (const int rc = readRecordHead(p, end, previous, total, keyLength, shared)) return rc;
        if (branch && keyLength != total) return check::DecodedLength;
        const size_t fresh = total - shared;
        out.appendShared(shared, {p, fresh}, uint16_t(keyLength));
        p += fresh;
    }
    return p == end ? 0 : check::DecodedLength;
}

Result serializePage(uint8_t level, uint32_t sizeEstimate, const SbyRecordList& records,
                     std::vector<uint8_t>& image) {
    const size_t prefix = prefixBytes(level, records.size());
    size_t most = 0;
    if (const int rc = encodedRoom(records, most)) return rc;
    // Kept between pages, so encoding and compressing allocate nothing once they have seen a
    // large page.
    thread_local Scratch plain, packed;
    const std::span<uint8_t> encoded = plain.room(most);
    const size_t bodyBytes = encodeAt(records, encoded.data());
    const size_t uncompressed = prefix + bodyBytes;
    if (uncompressed > sizeEstimate) return check::EstimateExceeded;
    if (uncompressed > UINT16_MAX || records.size() > UINT16_MAX) return check::PageTooLong;

    const std::span<const uint8_t> body = encoded.first(bodyBytes);
    const std::span<uint8_t> squeezed = packed.room(compressedRoom(bodyBytes));
    const size_t squeezedBytes = compressRunsInto(body, squeezed);
    const bool compress =
        squeezedBytes != 0 && roundToUnit(prefix + squeezedBytes) < roundToUnit(uncompressed);
    const std::span<const uint8_t> kept = compress ? squeezed.first(squeezedBytes) : body;
    const size_t stored = prefix + kept.size();
    const size_t slot = roundToUnit(stored);
    if (slot > MaxPageBytes) return check::PageTooLong;

    image.clear();
    image.reserve(slot);
    image.resize(prefix, 0);
    image.insert(image.end(), kept.begin(), kept.end());
    image.resize(slot, PaddingByte);
    uint8_t* p = image.data();
    putLe16(p + at::StoredSize, uint16_t(stored));
    putLe16(p + at::UncompressedSize, uint16_t(uncompressed));
    putLe16(p + at::SizeEstimate, uint16_t(std::min<uint32_t>(sizeEstimate, UINT16_MAX)));
    putLe16(p + at::Count, uint16_t(records.size()));
    p[at::Level] = level;
    if (level > 0) writeChildRefs(records, image);
    return 0;
}

namespace {
// The encoded records of a slot image as stored, and their length once expanded (more than
// the stored bytes when they are compressed).
Result storedBody(std::span<const uint8_t> image, size_t slotBytes, const PageFields& f,
                  std::span<const uint8_t>& body, size_t& length) {
    if (roundToUnit(f.storedSize) != slotBytes || f.storedSize > image.size())
        return check::SlotSizeMismatch;
    const size_t prefix = prefixBytes(f.level, f.count);
    if (f.storedSize < prefix || f.storedSize > f.uncompressedSize) return check::DecodedLength;
    body = image.subspan(prefix, f.storedSize - prefix);
    length = f.uncompressedSize - prefix;
    return 0;
}

// The buffer only grows: expanding writes each byte once and zeroes none first.
std::span<uint8_t> expandedRoom(std::vector<uint8_t>& expanded, size_t length) {
    if (expanded.size() < length) expanded.resize(length);
    return {expanded.data(), length};
}

// The encoded records of a slot image, expanded into `expanded` when they are compressed.
Result pageBody(std::span<const uint8_t> slot, const PageFields& f, std::vector<uint8_t>& expanded,
                std::span<const uint8_t>& body) {
    size_t length = 0;
    if (const int rc = storedBody(slot, slot.size(), f, body, length)) return rc;
    if (body.size() < length) {
        const std::span<uint8_t> out = expandedRoom(expanded, length);
        if (!expandRunsInto(body, out)) return check::DecodedLength;
        body = out;
    }
    return 0;
}

// The most bytes a record's head takes: the flag and both lengths.
constexpr size_t MaxRecordHeadBytes = 5;
} // namespace

Result probeLeaf(std::span<const uint8_t> image, size_t slotBytes, std::string_view key,
                 SbyRecord& out, bool& found, std::vector<uint8_t>& scratch) {
    found = false;
    if (image.size() < PageHeaderBytes) return check::SlotSizeMismatch;
    const PageFields f = readPageFields(image);
    std::span<const uint8_t> stored;
    size_t length = 0;
    if (const int rc = storedBody(image, slotBytes, f, stored, length)) return rc;
    // A compressed body is expanded only as far as the records read so far: on average the
    // record looked for lies halfway.
    const bool packed = stored.size() < length;
    const std::span<uint8_t> room = packed ? expandedRoom(scratch, length) : std::span<uint8_t>();
    const uint8_t* const start = packed ? room.data() : stored.data();
    const uint8_t* const end = start + length;
    std::string& bytes = out.bytes;
    // Of a record before the one looked for only the key is expanded at first, its data passed
    // over; a key that shares bytes of the data before it (rare) sends the probe round again,
    // keeping the bytes a next record may share.
    for (bool keepShared = !packed;; keepShared = true) {
        SbyRunExpander expander(stored, room);
        const auto expandedTo = [&](const uint8_t* upTo) {
            return !packed || expander.expandTo(size_t(upTo - start));
        };
        const auto passedTo = [&](const uint8_t* upTo) {
            return !packed || expander.skipTo(size_t(upTo - start));
        };
        // The leading bytes of the record before, as far as a record may share them, and how
        // many of them are at hand.
        char head[MaxSharedPrefix];
        size_t headLength = 0, headKept = 0, total = 0, keyLength = 0;
        const uint8_t* p = start;
        bool again = false;
        for (size_t n = 0; n < f.count; ++n) {
            size_t shared = 0;
            const size_t previous = n == 0 ? 0 : headLength;
            if (!expandedTo(p + std::min<size_t>(MaxRecordHeadBytes, end - p)))
                return check::DecodedLength;
            if (const int rc = readRecordHead(p, end, previous, total, keyLength, shared))
                return rc;
            if (shared > headKept) {
                again = true;
                break;
            }
            const size_t fresh = total - shared;
            const size_t keep = std::min(total, size_t(MaxSharedPrefix));
            const size_t wanted = keepShared ? std::max(keyLength, keep) : keyLength;
            if (!expandedTo(p + (wanted > shared ? wanted - shared : 0)))
                return check::DecodedLength;
            const char* freshBytes = reinterpret_cast<const char*>(p);
            bytes.assign(head, std::min(shared, keyLength));
            bytes.append(freshBytes, keyLength - bytes.size());
            const int order = compareKeys(bytes, key);
            if (order == 0) {
                if (!expandedTo(p + fresh)) return check::DecodedLength;
                bytes.assign(head, shared);
                bytes.append(freshBytes, fresh);
                out.keyLength = uint16_t(keyLength);
                out.child = 0;
                found = true;
                return 0;
            }
            // Passed even after a greater key, so a malformed record fails as decoding it
            // would.
            if (!passedTo(p + fresh)) return check::DecodedLength;
            if (order > 0) return 0;
            const size_t kept = keepShared ? keep : std::max(shared, std::min(keyLength, keep));
            if (kept > shared) std::copy_n(freshBytes, kept - shared, head + shared);
            headLength = keep;
            headKept = kept;
            p += fresh;
        }
        if (!again) return p == end ? 0 : check::DecodedLength;
    }
}

Result firstKeyOf(std::span<const uint8_t> slot, std::optional<std::string>& out) {
    out.reset();
    if (slot.size() < PageHeaderBytes) return check::SlotSizeMismatch;
    const PageFields f = readPageFields(slot);
    thread_local std::vector<uint8_t> expanded;
    std::span<const uint8_t> body;
    if (const int rc = pageBody(slot, f, expanded, body)) return rc;
    if (f.count == 0) return 0;
    // The first record gives both lengths and shares nothing with a record before it.
    constexpr size_t Head = 5;
    if (body.size() < Head || body[0] != (FlagTotalLength | FlagKeyLength))
        return check::DecodedLength;
    const size_t total = getLe16(body.data() + 1), keyLength = getLe16(body.data() + 3);
    if (keyLength > total || body.size() - Head < total) return check::DecodedLength;
    out.emplace(reinterpret_cast<const char*>(body.data() + Head), keyLength);
    return 0;
}

Result parsePage(std::span<const uint8_t> slot, PageContent& out, bool roomToGrow) {
    if (slot.size() < PageHeaderBytes) return check::SlotSizeMismatch;
    const PageFields f = readPageFields(slot);
    // Kept between pages, so expanding allocates nothing once it has seen a large page.
    thread_local std::vector<uint8_t> expanded;
    std::span<const uint8_t> body;
    if (const int rc = pageBody(slot, f, expanded, body)) return rc;
    // The estimate gives the decoded bytes exactly (it bounds them when it is wrong), so the
    // records take one buffer of their size.
    const size_t perRecord = RecordOverhead + (f.level > 0 ? ChildRefBytes : 0);
    const size_t overhead = PageHeaderBytes + perRecord * f.count;
    const size_t count = std::min<size_t>(f.count, body.size());
    const size_t bytes = f.sizeEstimate > overhead ? f.sizeEstimate - overhead : 0;
    constexpr size_t GrowRecords = 4, GrowBytes = 256;
    out.records.clear();
    // Buffers handed in are kept unless they are more than twice what the page needs.
    if (out.records.memoryBytes() > 2 * SbyRecordList::memoryFor(count, bytes))
        out.records.release();
    if (roomToGrow)
        out.records.reserve(count + count / 8 + GrowRecords, bytes + bytes / 8 + GrowBytes);
    else
        out.records.reserve(count, bytes);
    if (const int rc = decodeRecords(body, f.count, f.level > 0, out.records)) return rc;
    if (f.level > 0)
        for (size_t i = 0; i < out.records.size(); ++i)
            out.records.setChild(
                i, PageRef(getLe32(slot.data() + PageHeaderBytes + ChildRefBytes * i)));
    out.level = f.level;
    out.sizeEstimate = f.sizeEstimate;
    return 0;
}

} // namespace qz::sby
