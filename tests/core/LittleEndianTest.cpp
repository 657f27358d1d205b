#include "platform/core/LittleEndian.h"

#include <gtest/gtest.h>

namespace {

// The stored order is low byte first on every machine; values with every byte distinct and the
// top bit set catch a swapped pair, a sign extension or a lost high byte.
TEST(LittleEndian, StoresLowByteFirstAndReadsBackEveryBit) {
    uint8_t bytes[6] = {0xEE, 0, 0, 0, 0, 0xEE};
    qz::putLe32(bytes + 1, 0x89ABCDEFu);
    EXPECT_EQ(bytes[1], 0xEF);
    EXPECT_EQ(bytes[2], 0xCD);
    EXPECT_EQ(bytes[3], 0xAB);
    EXPECT_EQ(bytes[4], 0x89);
    EXPECT_EQ(bytes[0], 0xEE) << "nothing written before the field";
    EXPECT_EQ(bytes[5], 0xEE) << "nothing written after the field";
    EXPECT_EQ(qz::getLe32(bytes + 1), 0x89ABCDEFu);
    EXPECT_EQ(qz::getLe16(bytes + 3), 0x89ABu);

    qz::putLe16(bytes, 0xF00D);
    EXPECT_EQ(bytes[0], 0x0D);
    EXPECT_EQ(bytes[1], 0xF0);
    EXPECT_EQ(bytes[2], 0xCD) << "a 16-bit store leaves the next byte alone";
    EXPECT_EQ(qz::getLe16(bytes), 0xF00Du);
    static constexpr uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    static_assert(qz::getLe32(ones) == 0xFFFFFFFFu, "no sign extension from the top byte");
}

} // namespace
