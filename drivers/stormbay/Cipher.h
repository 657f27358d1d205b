#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace qz::sby {

// The enciphering of a file opened with an owner text: every 64-byte unit read or written,
// the header included, passes through it, so a wrong owner text fails the signature check.
class SbyCipher {
public:
    static constexpr size_t UnitBytes = 64;

    // Builds the key block from the owner text (the text ends at its first zero byte).
    explicit SbyCipher(std::string_view owner);

    void encipher(uint8_t* unit) const { encipherWith(key_, unit); }
    void decipher(uint8_t* unit) const;

    // The 64 owner-text characters the key block is built from, in position order: the
    // text from its second character, its terminating zero, then again from the first.
    static std::array<uint8_t, UnitBytes> ownerSequence(std::string_view owner);

private:
    using Words = std::array<uint32_t, 16>;
    static void encipherWith(const Words& key, uint8_t* unit);

    Words key_{};
};

} // namespace qz::sby
