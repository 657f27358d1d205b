#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Fixed-width, blank-padded text as the record buffers hold it.
namespace qz {

// The text without its trailing blanks.
std::string_view clip(std::string_view text);
// Compares as fixed-width text does: trailing blanks do not count. <0, 0 or >0.
int compareFixed(std::string_view a, std::string_view b);
bool equalFixed(std::string_view a, std::string_view b);
// Writes text into a field of width bytes, cutting it or padding it with blanks.
void storeField(uint8_t* field, size_t width, std::string_view text);
// The field's text, trailing blanks removed.
std::string fieldText(const uint8_t* field, size_t width);
std::string upper(std::string_view text);

} // namespace qz
