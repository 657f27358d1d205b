#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// Helpers for the browses whose range is one value of the key's first fields: the remaining
// key fields at their lowest or highest before positioning at the key value.
namespace qz::app {

// A text no stored text collates above: the last letter of the key collation in each byte.
inline void setHighestText(uint8_t* field, size_t width) {
    std::memset(field, 0xFE, width);
}

} // namespace qz::app
