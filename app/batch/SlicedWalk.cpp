/*
 * Drives one pass over a file from the steps the progress window hands out: Start positions the
 * file and asks start(), and an ordinary step runs one slice. A slice reads through readCounted
 * and ends the walk with finish or writeFailed, which close the window.
 */
#include "app/batch/SlicedWalk.h"

#include "app/forms/ShowWarning.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"

namespace qz::app {

namespace {
constexpr int kWriteError = 31;
} // namespace

ui::Task<void> SlicedWalk::walk(FileDeclaration& file, const char* line) {
    // The size is taken before the first read, because readCounted uses the same call after a read
    // to get the bytes of that record.
    slices_.BytesToProcess = files::bytes(file);
    progress_.open("Processing Records", line);
    files::send(file, "QUICKSCAN=on");
    for (;;) {
        auto step = progress_.next();
        const ui::ProgressStep s = co_await step;
        // Cancel and finish just close the window; the loop leaves on Ended, so they too reach the
        // line that switches the quick scan off.
        if (s == ui::ProgressStep::Ended) break;
        if (s == ui::ProgressStep::Cancel) {
            response_ = 2;
            progress_.close();
        } else if (s == ui::ProgressStep::Start) {
            files::setFile(file);
            if (!start()) {
                response_ = 2;
                progress_.close();
            }
        } else {
            slices_.startTick();
            auto one = slice();
            co_await one;
        }
    }
    files::send(file, "QUICKSCAN=off");
}

bool SlicedWalk::readCounted(FileDeclaration& file) {
    files::next(file);
    if (rt::errorCode() != 0) return false;
    slices_.count(files::bytes(file), progress_);
    return true;
}

void SlicedWalk::finish() {
    response_ = 1;
    progress_.setText("Process Completed");
    progress_.close();
}

ui::Task<void> SlicedWalk::writeFailed(const char* operation, const char* fileLabel) {
    // status_ alone keeps the failure, since finish below sets response_ to 1 as for a complete
    // walk.
    status_ = 1;
    auto warning = ShowWarning(kWriteError, operation, fileLabel, "", "");
    co_await warning;
    finish();
}

} // namespace qz::app
