#pragma once
#include "app/batch/ByteSlices.h"
#include "platform/core/Declarations.h"
#include "platform/ui/ProgressWindow.h"
#include "platform/ui/Task.h"

#include <cstdint>

// What the batch processes share: a walk over one file in record order, in slices of about
// 1000 bytes of records, under the progress window "Processing Records" with the file's quick
// scan on. A process says what happens when the window opens and in each slice.
namespace qz::app {

class SlicedWalk {
public:
    virtual ~SlicedWalk() = default;

protected:
    // Opens the window with its line of text and runs the slices until it closes.
    ui::Task<void> walk(FileDeclaration& file, const char* line);
    // When the window has opened (the file is set to its first record): false when there is
    // nothing to do, which closes the window at once.
    virtual bool start() = 0;
    // One slice: records until the slice has read its quota, or the end.
    virtual ui::Task<void> slice() = 0;

    // The next record, counted in the progress; false at the end or on a failed read.
    bool readCounted(FileDeclaration& file);
    // The walk reached its end: "Process Completed" and the window closes.
    void finish();
    // A record could not be written: message 31 for the operation and the file, then finish.
    ui::Task<void> writeFailed(const char* operation, const char* fileLabel);

    ui::ProgressWindow progress_;
    ByteSlices slices_;
    int32_t response_ = 2; // 1 completed, 2 cancelled
    int status_ = 0;       // for scripts: 1 once a record could not be written
};

} // namespace qz::app
