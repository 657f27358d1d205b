#pragma once
#include "drivers/dbase3/Dbase3.h"
#include "drivers/frame/Dispatch.h"

// Every operation ends by turning its engine result into a driver error code.
namespace qz::db3 {

// The driver error for an engine result or a driver code; an engine error without a code of
// its own becomes 90 with the engine's code and message carried by the call.
int report(frame::Call& call, const Db3File& file, int result);

// Whether a result (engine result or driver code) stops an operation: anything but 0 and the
// engine's statuses 201 to 211.
inline bool stops(int result) {
    return result != 0 && !(result >= 201 && result <= 211);
}

} // namespace qz::db3
