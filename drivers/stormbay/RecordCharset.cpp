/*
 * Converts the text of a record image in place. The fields are first turned into a map with one
 * flag per image byte, then each run of flagged bytes goes to the converter in one call. Both
 * public functions share this path and differ only in the converter they pass.
 */
#include "drivers/stormbay/RecordCharset.h"

#include "platform/core/Charset.h"

#include <algorithm>
#include <vector>

namespace qz::sby {
namespace {

using Convert = void (*)(uint8_t*, size_t);

// Marks the bytes of the image that hold text.
std::vector<bool> textBytes(std::span<const SbyField> fields, size_t imageLength) {
    std::vector<bool> text(imageLength, false);
    for (const SbyField& field : fields) {
        // A string field without elements is dropped here, before the division below.
        if (field.type < 18 || field.type > 20 || field.elements == 0) continue;
        const size_t elementSize = field.totalSize / field.elements;
        // A type 20 field at offset 10 with three elements in 12 bytes marks bytes 11-13, 15-17
        // and 19-21.
        for (size_t e = 0; e < field.elements; ++e) {
            const size_t start = field.offset + e * elementSize + (field.type == 20 ? 1 : 0);
            const size_t end = std::min<size_t>(field.offset + (e + 1) * elementSize, imageLength);
            for (size_t i = start; i < end; ++i) text[i] = true;
        }
    }
    return text;
}

void convert(std::span<const SbyField> fields, std::span<uint8_t> image, Convert how) {
    const std::vector<bool> text = textBytes(fields, image.size());
    for (size_t i = 0; i < image.size();) {
        if (!text[i]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < image.size() && text[end]) ++end;
        how(image.data() + i, end - i);
        i = end;
    }
}

} // namespace

void recordAnsiToOem(std::span<const SbyField> fields, std::span<uint8_t> image) {
    convert(fields, image, ansiToOem);
}

void recordOemToAnsi(std::span<const SbyField> fields, std::span<uint8_t> image) {
    convert(fields, image, oemToAnsi);
}

} // namespace qz::sby
