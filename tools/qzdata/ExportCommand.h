#pragma once
#include <span>
#include <string_view>

namespace qz::qzdata {

// `export NAME FILE.DBF [--force]`: a Stormbay table written as a dBase III table.
int exportSby(std::span<const std::string_view> args);

} // namespace qz::qzdata
