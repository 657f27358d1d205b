/*
 * Turns an operation's result into its driver error; only an engine result without its own code
 * attaches a message, cut to 80 characters.
 */
#include "drivers/dbase3/Db3Report.h"

#include "drivers/dbase3/ErrorTable.h"
#include "drivers/dbase3/ReportError.h"
#include "platform/core/Operations.h"

namespace qz::db3 {

int report(frame::Call& call, const Db3File& file, int result) {
    const int error = xb::reportError(file.fileName, file.has(opt::ExtErrors), result);
    if (error != err::DriverError || result == err::DriverError) return error;
    return call.driverError(result, xb::errorMessage(result).substr(0, 80));
}

} // namespace qz::db3
