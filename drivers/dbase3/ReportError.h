#pragma once
#include "drivers/dbase3/XbCodes.h"

#include <string_view>

namespace qz::xb {

// Where the EXTERRORS message goes; the default writes it to the standard error stream.
using MessageDisplay = void (*)(std::string_view text);
void setMessageDisplay(MessageDisplay display);

// Turns an engine result into the driver error code the platform receives: 0 and the
// statuses give 0; results from -200 to 200 and above 211 are driver codes already; engine
// errors take their table's driver code (unknown ones stay as they are). Driver error 90
// hands the engine code and its message to the run time as the extended error. With
// extErrors, "File %s, xBase Error (%d): %s" (file name without its directory) is displayed.
int reportError(std::string_view fileName, bool extErrors, Result result);

} // namespace qz::xb
