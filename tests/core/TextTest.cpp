/*
 * Checks blank-padded fixed-width text and the in-place conversion between the Windows and DOS
 * character sets.
 */
#include "platform/core/Charset.h"
#include "platform/core/Text.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(Text, FixedWidthFields) {
    EXPECT_EQ(clip("abc   "), "abc");
    EXPECT_EQ(clip("   "), "");
    // Trailing blanks do not count in a comparison, so a padded field equals its bare text.
    EXPECT_EQ(compareFixed("SMITH", "SMITH     "), 0);
    EXPECT_LT(compareFixed("SMIT", "SMITH"), 0);
    EXPECT_GT(compareFixed("b", "a  "), 0);
    uint8_t field[6];
    storeField(field, sizeof field, "ab");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 6), "ab    ");
    // Text too long for the field is cut and leaves no terminator, so readers must pass the width.
    storeField(field, sizeof field, "abcdefgh");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 6), "abcdef");
    EXPECT_EQ(fieldText(field, 6), "abcdef");
    EXPECT_EQ(upper("Mixed Case 1"), "MIXED CASE 1");
}

TEST(Charset, AnsiAndOemRoundTrip) {
    // é (0xE9 in 1252) is 0x82 in CP437; ü 0xFC is 0x81; the ASCII range stays.
    uint8_t text[] = {'A', 0xE9, 0xFC, ' ', 0};
    // The count of 4 leaves the terminator out.
    ansiToOem(text, 4);
    EXPECT_EQ(text[0], 'A');
    EXPECT_EQ(text[1], 0x82);
    EXPECT_EQ(text[2], 0x81);
    oemToAnsi(text, 4);
    EXPECT_EQ(text[1], 0xE9);
    EXPECT_EQ(text[2], 0xFC);
}

} // namespace
} // namespace qz
