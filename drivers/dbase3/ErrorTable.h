#pragma once
#include "drivers/dbase3/XbCodes.h"

#include <span>
#include <string_view>

namespace qz::xb {

// One row of the engine's error table: an engine error (-201..-261) with its message and the
// driver error code the platform receives, or a status (201..211) with its meaning and 0.
struct ErrorEntry {
    Result code;
    std::string_view message;
    int driverError;
};

std::span<const ErrorEntry> errorTable();
// The row of code, or nullptr when the table has none.
const ErrorEntry* findError(Result code);
// The message of code; empty when the table has none.
std::string_view errorMessage(Result code);

} // namespace qz::xb
