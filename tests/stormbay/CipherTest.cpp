/*
 * Checks the sequence derived from an owner text and that deciphering restores enciphered 64-byte
 * units.
 */
#include "drivers/stormbay/Cipher.h"

#include <gtest/gtest.h>
#include <random>

namespace qz::sby {
namespace {

TEST(Cipher, OwnerTextCyclesFromItsSecondCharacterThroughItsZero) {
    const auto one = SbyCipher::ownerSequence("A");
    // The terminating zero is part of the cycle, so "A" gives 0, 'A', 0, 'A' and so on.
    for (size_t i = 0; i < one.size(); ++i) ASSERT_EQ(one[i], i % 2 == 0 ? 0 : 'A') << i;
    const auto three = SbyCipher::ownerSequence("XYZ");
    const uint8_t cycle[] = {'Y', 'Z', 0, 'X'};
    for (size_t i = 0; i < three.size(); ++i) ASSERT_EQ(three[i], cycle[i % 4]) << i;
    // The view holds 8 characters, but the text ends at its first zero.
    EXPECT_EQ(SbyCipher::ownerSequence(std::string_view("XYZ\0junk", 8)), three);
}

TEST(Cipher, DecipheringUndoesEncipheringAndKeysDiffer) {
    std::mt19937 rng(3);
    const SbyCipher a("OWNER"), b("OWNES");
    for (int round = 0; round < 100; ++round) {
        uint8_t plain[64], unit[64], other[64];
        // Odd rounds use full random bytes, even rounds bytes of 0 or 1; the fixed seed repeats
        // the same data on each run.
        for (uint8_t& v : plain) v = uint8_t(rng() % (round % 2 ? 256 : 2));
        std::copy(plain, plain + 64, unit);
        std::copy(plain, plain + 64, other);
        a.encipher(unit);
        b.encipher(other);
        EXPECT_FALSE(std::equal(unit, unit + 64, other));
        a.decipher(unit);
        ASSERT_TRUE(std::equal(unit, unit + 64, plain)) << round;
    }
}

} // namespace
} // namespace qz::sby
