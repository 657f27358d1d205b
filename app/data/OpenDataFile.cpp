#include "app/data/OpenDataFile.h"

#include "app/data/AppServices.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"

#include <string>

namespace qz::app {
namespace {

// The messages of a failed open.
constexpr int kInvalidFile = 1;
constexpr int kInvalidKey = 2;
constexpr int kKeyRebuildError = 3;
constexpr int kFileCreationError = 4;
constexpr int kCreatedFileOpenError = 5;
constexpr int kFileAccessError = 30;

// The file's full name as its driver reports it. Asking clears the error state, and the
// message about to be shown reports that error, so it is put back.
std::string reportedName(FileDeclaration& file) {
    const int code = rt::errorCode();
    const int driverCode = rt::driverErrorCode();
    const std::string text = rt::errorText();
    FileDeclaration* const errorFile = rt::errorFile();
    std::string name = files::name(file);
    if (code == err::DriverError)
        rt::setDriverError(driverCode, text);
    else
        rt::setError(code);
    rt::errorFile() = errorFile;
    return name;
}

// Shows the message naming the file and ends the application; returns the error left.
int stopWith(int message, FileDeclaration& file) {
    const int code = rt::errorCode();
    warn(message, reportedName(file));
    stopApplication();
    return code;
}

} // namespace

int OpenDataFile(FileDeclaration& file, bool createAllowed, bool noCreateOverride,
                 uint16_t accessMode) {
    files::open(file, accessMode);
    switch (rt::errorCode()) {
    case err::None:
    case err::AlreadyOpen:
        return err::None;
    case err::NotFound:
        if (noCreateOverride) break;
        if (!createAllowed) return stopWith(kFileCreationError, file);
        files::create(file);
        if (rt::errorCode() != err::None) return stopWith(kFileCreationError, file);
        files::open(file, accessMode);
        if (rt::errorCode() != err::None) return stopWith(kCreatedFileOpenError, file);
        break;
    case err::KeysNeedRebuild:
        if (warn(kInvalidKey, reportedName(file)) == button::No) {
            stopApplication();
            return err::KeysNeedRebuild;
        }
        files::build(file);
        if (rt::errorCode() != err::None) return stopWith(kKeyRebuildError, file);
        files::open(file, accessMode);
        break;
    case err::DeclarationMismatch:
        return stopWith(kInvalidFile, file);
    default:
        break;
    }
    if (rt::errorCode() != err::None) return stopWith(kFileAccessError, file);
    return err::None;
}

} // namespace qz::app
