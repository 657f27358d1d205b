/*
 * Translates engine results into driver error codes and, on request, displays a message line for
 * them. Results that are already driver codes return early, before any table lookup or display.
 */
#include "drivers/dbase3/ReportError.h"

#include "drivers/dbase3/ErrorTable.h"
#include "platform/core/Runtime.h"

#include <cstdio>
#include <string>

namespace qz::xb {
namespace {

constexpr int ExtendedError = 90;
constexpr size_t MessageLimit = 80;

void writeToStderr(std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

// A function-local static is set up on first use, so the display works however early it is called.
MessageDisplay& display() {
    static MessageDisplay current = writeToStderr;
    return current;
}

std::string_view baseName(std::string_view path) {
    const size_t cut = path.find_last_of("/\\:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

} // namespace

// A null pointer restores the standard error output. The text handed to a display is valid only
// during the call.
void setMessageDisplay(MessageDisplay d) {
    display() = d ? d : writeToStderr;
}

int reportError(std::string_view fileName, bool extErrors, Result result) {
    if (result == code::Ok || (result >= code::RecordDeleted && result <= code::KeyPresent))
        return 0;
    if (result >= -200) return result;
    const ErrorEntry* row = findError(result);
    const int driverError = row ? row->driverError : int(result);
    // Driver error 90 goes on even without extErrors, because its details must still reach the run
    // time.
    if (!extErrors && driverError != ExtendedError) return driverError;
    std::string_view message;
    if (driverError == ExtendedError) {
        // row cannot be null here: without a row, driverError is the result itself, which is below
        // -200 and so never 90.
        message = row->message.substr(0, MessageLimit);
        rt::setDriverError(result, message);
    } else {
        message = rt::errorTextFor(driverError);
    }
    if (extErrors) {
        const std::string name(baseName(fileName));
        const std::string text(message);
        // The first call only measures; the second writes n characters, and its terminator lands
        // on the string's own, hence the size + 1.
        const int n = std::snprintf(nullptr, 0, "File %s, xBase Error (%d): %s", name.c_str(),
                                    int(result), text.c_str());
        std::string line(static_cast<size_t>(n), '\0');
        std::snprintf(line.data(), line.size() + 1, "File %s, xBase Error (%d): %s", name.c_str(),
                      int(result), text.c_str());
        display()(line);
    }
    return driverError;
}

} // namespace qz::xb
