#pragma once
#include "drivers/stormbay/TableDef.h"

#include <cstdint>
#include <span>

// The character-set conversion of a record image for files whose strings are held in OEM:
// the text bytes of the string fields (types 18, 19 and 20; the count byte of each element of
// a type 20 field excepted) are converted, every other byte stays. Each byte is converted
// once even where fields lie over one another; bytes past the image's end are left alone.
namespace qz::sby {

void recordAnsiToOem(std::span<const SbyField> fields, std::span<uint8_t> image);
void recordOemToAnsi(std::span<const SbyField> fields, std::span<uint8_t> image);

} // namespace qz::sby
