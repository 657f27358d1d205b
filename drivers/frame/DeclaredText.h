#pragma once
#include <cstdint>
#include <string>

namespace qz::frame {

// A driver's own copy of a counted text of the declaration (not NUL-terminated there):
// the text without its trailing blanks; empty for a null text.
std::string declaredText(const char* text, uint16_t length);

} // namespace qz::frame
