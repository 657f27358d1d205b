#pragma once
#include "drivers/dbase3/OpenFile.h"
#include "drivers/dbase3/XbCodes.h"
#include "platform/core/FileIo.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// The engine's per-task state. On Linux a task is a process: the context belongs to the
// process that created it, and a forked child must create its own.
namespace qz::xb {

inline constexpr int HandleCount = 250;
inline constexpr size_t LockCapacity = 2 * HandleCount;

// One region this task has locked.
struct LockEntry {
    uint64_t offset;
    uint64_t length;
    FileId file;
};

struct EngineContext {
    pid_t task = 0;
    Result error = code::Ok; // result of the last engine operation
    int lockRetries = 0;     // 0: one attempt only
    std::array<std::unique_ptr<OpenFile>, HandleCount> handles;
    int openHandles = 0;
    std::vector<LockEntry> locks; // in the order taken
    // Key-expression functions registered for this task, kept by the expression evaluator.
    std::vector<std::string> keyFunctions;
    int users = 0; // open driver file objects
};

// The driver calls acquireContext when a file object is opened or created and releaseContext
// when it is closed: the context is created at the first user (a stale one inherited over
// fork is dropped first) and destroyed at the last, closing every file still open.
void acquireContext();
void releaseContext();
// The calling process's context, or nullptr.
EngineContext* context();

// The error register. Without a context setError stores nothing and getError answers
// TaskLookupFailed. setError returns its argument, so operations end with `return setError(r)`.
Result setError(Result r);
Result getError();

// Handle table. addHandle stores a control block in the first free slot (NoHandles when none).
Result addHandle(std::unique_ptr<OpenFile> file, int& handle);
// The open file of the given kind behind handle, or nullptr (the caller reports InvalidHandle).
OpenFile* findHandle(int handle, FileKind kind);
// Typed form of findHandle for a control block type T with a static `Kind`.
template <class T> T* select(int handle) {
    return static_cast<T*>(findHandle(handle, T::Kind));
}
// Removes the control block from its slot and hands it back.
std::unique_ptr<OpenFile> takeHandle(int handle);
// Puts a control block back into the (free) slot of handle: a reopen keeps its handle.
void putHandle(int handle, std::unique_ptr<OpenFile> file);

} // namespace qz::xb
