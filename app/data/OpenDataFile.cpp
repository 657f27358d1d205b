#include "app/data/OpenDataFile.h"

#include "app/data/AppServices.h"
#include "app/data/RecordImage.h"
#include "app/data/UseCounts.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"

#include <string>
#include <vector>

namespace qz::app {
namespace {

// The messages of a failed open.
constexpr int kInvalidFile = 1;
constexpr int kInvalidKey = 2;
constexpr int kKeyRebuildError = 3;
constexpr int kFileCreationError = 4;
constexpr int kCreatedFileOpenError = 5;
constexpr int kFileAccessError = 30;

// The error state as it stands, put back when this goes.
class KeptError {
public:
    KeptError()
        : code_(rt::errorCode()), driverCode_(rt::driverErrorCode()), text_(rt::errorText()),
          file_(rt::errorFile()) {}
    ~KeptError() {
        if (code_ == err::DriverError)
            rt::setDriverError(driverCode_, text_);
        else
            rt::setError(code_);
        rt::errorFile() = file_;
    }
    KeptError(const KeptError&) = delete;
    KeptError& operator=(const KeptError&) = delete;

private:
    const int code_;
    const int driverCode_;
    const std::string text_;
    FileDeclaration* const file_;
};

// The file's full name as its driver reports it. Asking clears the error state, and the
// message about to be shown reports that error, so it is put back.
std::string reportedName(FileDeclaration& file) {
    const KeptError kept;
    return files::name(file);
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

void readAhead(FileDeclaration& file, KeyDescriptor& key, int records) {
    if (useCount(file) != 0) return;
    const KeptError kept;
    const std::vector<uint8_t> image = recordImage(file);
    files::open(file, access::Read | access::DenyNone);
    if (rt::errorCode() != err::None) return;
    files::setKey(file, key);
    for (int i = 0; i < records && rt::errorCode() == err::None; ++i) files::next(file);
    files::close(file);
    restoreRecordImage(file, image);
}

} // namespace qz::app
