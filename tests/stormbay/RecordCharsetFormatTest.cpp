#include "drivers/stormbay/RecordCharset.h"

#include <gtest/gtest.h>

namespace qz::sby {
namespace {

using Bytes = std::vector<uint8_t>;

SbyField field(uint8_t type, uint16_t offset, uint16_t size, uint16_t elements = 1,
               bool liesOver = false) {
    SbyField f;
    f.type = type;
    f.offset = offset;
    f.totalSize = size;
    f.elements = elements;
    f.liesOver = liesOver;
    return f;
}

// e acute: 0xE9 in the application's set, 0x82 in the OEM set.
TEST(RecordCharset, StringFieldsAreConvertedAndNothingElse) {
    const std::vector<SbyField> fields = {
        field(18, 0, 3),          // blank-padded
        field(6, 3, 4),           // a long whose bytes look like text
        field(20, 7, 6, 2),       // two length-prefixed elements of 3 bytes
        field(19, 13, 3),         // NUL-terminated
        field(18, 0, 2, 1, true), // lies over the first string
        field(18, 14, 10),        // runs past the image's end
    };
    Bytes image = {0xE9, 'a',  0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9,
                   0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0,    0xE9};
    const Bytes original = image;
    recordAnsiToOem(fields, image);
    const Bytes expected = {0x82, 'a',  0x82, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9,
                            0x82, 0x82, 0xE9, 0x82, 0x82, 0x82, 0,    0x82};
    EXPECT_EQ(image, expected);
    recordOemToAnsi(fields, image);
    EXPECT_EQ(image, original);
}

} // namespace
} // namespace qz::sby
