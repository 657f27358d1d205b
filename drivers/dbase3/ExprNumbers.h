#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Numbers as the expression evaluator reads and writes them: plain decimal text, independent
// of the process locale.
namespace qz::xb {

// The leading decimal number of the text: blanks, an optional sign, digits with an optional
// '.' and more digits. What follows is ignored; no digits at all read as 0.
double readDecimal(std::string_view text);

// The leading unsigned number of the text after blanks; 0 when there is none, the largest
// 32-bit value when it is larger.
uint32_t readBlockNumber(std::string_view text);

// The number right-aligned in exactly width characters with the given decimals; width
// asterisks when it does not fit or is not finite.
std::string formatFixed(double value, unsigned width, unsigned decimals);

} // namespace qz::xb
