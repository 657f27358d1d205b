/*
 * Appends the check's number in decimal to the fixed text and hands it to rt::fatal.
 */
#include "drivers/stormbay/InternalError.h"

#include "platform/core/Runtime.h"

#include <string>

namespace qz::sby {

void internalError(int checkNumber) {
    rt::fatal("Internal error : sbybt line " + std::to_string(checkNumber));
}

} // namespace qz::sby
