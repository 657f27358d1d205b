/*
 * Turns an owner text into a 16-word key and transforms 64-byte units in place with it. The
 * constructor scatters the owner characters over a block, enciphers that block twice with itself
 * and keeps the result as the key.
 */
#include "drivers/stormbay/Cipher.h"
#include "platform/core/LittleEndian.h"

namespace qz::sby {
namespace {

// Key-block position of owner character i: a fixed permutation of the 64 positions.
constexpr size_t keyPosition(size_t i) {
    // 37 is odd and so shares no factor with 64: no two characters collide. Characters 0, 1 and 2
    // go to 11, 48 and 21.
    return (i * 37 + 11) % SbyCipher::UnitBytes;
}

} // namespace

std::array<uint8_t, SbyCipher::UnitBytes> SbyCipher::ownerSequence(std::string_view owner) {
    const std::string_view text = owner.substr(0, owner.find('\0'));
    const size_t cycle = text.size() + 1; // the terminating zero belongs to the cycle
    std::array<uint8_t, UnitBytes> seq{};
    for (size_t i = 0; i < UnitBytes; ++i) {
        const size_t at = (i + 1) % cycle;
        seq[i] = at < text.size() ? uint8_t(text[at]) : 0;
    }
    return seq;
}

SbyCipher::SbyCipher(std::string_view owner) {
    const auto seq = ownerSequence(owner);
    uint8_t block[UnitBytes];
    for (size_t i = 0; i < UnitBytes; ++i) block[keyPosition(i)] = uint8_t(seq[i] + i);
    for (int pass = 0; pass < 2; ++pass) {
        Words self;
        for (size_t w = 0; w < 16; ++w) self[w] = getLe32(block + 4 * w);
        encipherWith(self, block);
    }
    for (size_t w = 0; w < 16; ++w) key_[w] = getLe32(block + 4 * w);
}

void SbyCipher::encipherWith(const Words& key, uint8_t* unit) {
    Words d;
    for (size_t w = 0; w < 16; ++w) d[w] = getLe32(unit + 4 * w);
    for (size_t i = 0; i < 16; ++i) {
        const uint32_t k = key[i];
        const size_t j = k % 16;
        // Bits set in k stay in place, clear ones swap between words i and j, then k is added.
        // Reading both words first makes j == i yield a + k.
        const uint32_t a = d[i], b = d[j];
        d[j] = ((k & b) | (~k & a)) + k;
        d[i] = ((k & a) | (~k & b)) + k;
    }
    for (size_t w = 0; w < 16; ++w) putLe32(unit + 4 * w, d[w]);
}

void SbyCipher::decipher(uint8_t* unit) const {
    Words d;
    for (size_t w = 0; w < 16; ++w) d[w] = getLe32(unit + 4 * w);
    // Later rounds may have changed the same words, so the last round is undone first.
    for (size_t n = 16; n-- > 0;) {
        const uint32_t k = key_[n];
        const size_t j = k % 16;
        const uint32_t x = d[n] - k, y = d[j] - k;
        d[n] = (k & x) | (~k & y);
        d[j] = (k & y) | (~k & x);
    }
    for (size_t w = 0; w < 16; ++w) putLe32(unit + 4 * w, d[w]);
}

} // namespace qz::sby
