/*
 * Copies a file's record and memo buffers into one flat byte image, copies such an image back, and
 * blanks both. The functions walk the memos in descriptor order, so offsets agree only between
 * calls on the same declaration.
 */
#include "app/data/RecordImage.h"

#include <algorithm>
#include <cstring>

namespace qz::app {

std::vector<uint8_t> recordImage(const FileDeclaration& file) {
    std::vector<uint8_t> image(file.record, file.record + file.recordLength);
    for (uint8_t m = 0; m < file.memoCount; ++m) {
        const MemoDescriptor& memo = *file.memos[m];
        // A memo without a buffer still takes its full size in blanks, which keeps the memos after
        // it at their offsets.
        if (memo.buffer)
            image.insert(image.end(), memo.buffer, memo.buffer + memo.size);
        else
            image.insert(image.end(), memo.size, uint8_t(' '));
    }
    return image;
}

void restoreRecordImage(FileDeclaration& file, std::span<const uint8_t> image) {
    // Counts the image bytes consumed so far. With a 117-byte record and one 4000-byte memo, a
    // 117-byte image leaves n at 0 and the memo untouched.
    size_t at = std::min<size_t>(file.recordLength, image.size());
    std::memcpy(file.record, image.data(), at);
    for (uint8_t m = 0; m < file.memoCount; ++m) {
        MemoDescriptor& memo = *file.memos[m];
        const size_t n = std::min<size_t>(memo.size, image.size() - at);
        if (memo.buffer) std::memcpy(memo.buffer, image.data() + at, n);
        // Advances even when the memo has no buffer; since n is capped, at never passes
        // image.size() and the subtraction above cannot wrap.
        at += n;
    }
}

size_t recordImageSize(const FileDeclaration& file) {
    size_t size = file.recordLength;
    for (uint8_t m = 0; m < file.memoCount; ++m) size += file.memos[m]->size;
    return size;
}

namespace {

// Blank-padded string fields, found through the record's type descriptor: the group byte, then
// per field 0x18, its 16-bit offset, its name, array prefixes (0x17 and a 16-bit count), the
// type byte and, for strings, the 16-bit width and the picture.
void blankStringFields(FileDeclaration& file) {
    constexpr uint8_t kEntry = 0x18, kArray = 0x17, kString = 0x12, kCString = 0x13,
                      kPString = 0x14;
    const uint8_t* d = file.typeDescriptor;
    if (!d || *d++ != 0x16) return;
    auto word = [&d] {
        const uint16_t v = uint16_t(d[0] | (d[1] << 8));
        d += 2;
        return v;
    };
    while (*d == kEntry) {
        ++d;
        const uint16_t offset = word();
        d += std::strlen(reinterpret_cast<const char*>(d)) + 1;
        size_t count = 1;
        // Prefixes can follow one another, so the counts multiply into the total number of
        // elements.
        while (*d == kArray) {
            ++d;
            count *= word();
        }
        const uint8_t type = *d++;
        if (type == kString || type == kCString || type == kPString) {
            const uint16_t width = word();
            d += std::strlen(reinterpret_cast<const char*>(d)) + 1;
            // The other two string types are stepped over but stay zero. CUS:CITY, offset 210 and
            // width 40, blanks bytes 210 to 249.
            if (type == kString && offset + count * width <= file.recordLength)
                std::memset(file.record + offset, ' ', count * width);
        }
    }
}

} // namespace

void clearRecord(FileDeclaration& file) {
    // Numbers are empty at zero, texts blank-padded.
    std::memset(file.record, 0, file.recordLength);
    // Has to follow the zero fill, which would otherwise wipe out the blanks.
    blankStringFields(file);
    for (uint8_t m = 0; m < file.memoCount; ++m) {
        MemoDescriptor& memo = *file.memos[m];
        if (memo.buffer) std::memset(memo.buffer, ' ', memo.size);
    }
}

} // namespace qz::app
