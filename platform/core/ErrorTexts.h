#pragma once
#include <string_view>

namespace qz::rt {
// The run time's text for an error code; unknown codes get a generic text.
std::string_view runtimeErrorText(int code);
} // namespace qz::rt
