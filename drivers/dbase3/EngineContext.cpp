/*
 * Keeps one engine context per process, with the table of open files inside it. acquireContext
 * creates or joins the context and releaseContext counts its users down; the handle functions and
 * the error register reach it through context(), which compares the stored process id with the
 * current one. After a fork the child therefore sees no context until it acquires its own.
 */
#include "drivers/dbase3/EngineContext.h"

#include <pthread.h>
#include <unistd.h>

namespace qz::xb {
namespace {

// The calling process, without a system call on every engine call; a forked child resets it.
pid_t& cachedTask() {
    static pid_t task = 0;
    return task;
}

pid_t currentTask() {
    // The static initialiser registers the fork handler once; the handler sets the cached id to 0
    // in the child, whose next call then asks getpid again.
    static const bool registered = [] {
        pthread_atfork(nullptr, nullptr, [] { cachedTask() = 0; });
        return true;
    }();
    (void)registered;
    pid_t& task = cachedTask();
    if (task == 0) task = getpid();
    return task;
}

std::unique_ptr<EngineContext>& slot() {
    static std::unique_ptr<EngineContext> current;
    return current;
}

void destroy(EngineContext& ctx) {
    for (auto& file : ctx.handles) {
        if (!file) continue;
        // The task is ending: nobody is left to hear a failed close.
        static_cast<void>(file->shutdown());
        file.reset();
    }
    ctx.openHandles = 0;
    ctx.locks.clear();
}

} // namespace

void OpenFile::applyOpenFlags(uint16_t flags) {
    // Lock on demand is dropped for a read-only file; otherwise it also switches on sharing and
    // single-record mode. openFlags keeps this adjusted set, not the one passed in.
    if (flags & openflag::LockOnDemand) {
        if (flags & openflag::ReadOnly)
            flags = static_cast<uint16_t>(flags & ~openflag::LockOnDemand);
        else
            flags |= openflag::Shared | openflag::SingleRecord;
    }
    openFlags = flags;
    readOnly = flags & openflag::ReadOnly;
    shared = flags & openflag::Shared;
    singleRecord = flags & (openflag::SingleRecord | openflag::SingleRecordOnly);
    lockOnDemand = (flags & openflag::LockOnDemand) && shared;
    headerStale = shared;
}

void acquireContext() {
    auto& current = slot();
    // The inherited context goes without destroy(), so shutdown() is not called from here on files
    // the parent opened.
    if (current && current->task != currentTask()) current.reset(); // inherited over fork
    if (!current) {
        current = std::make_unique<EngineContext>();
        current->task = currentTask();
        current->locks.reserve(LockCapacity);
    }
    ++current->users;
}

void releaseContext() {
    auto& current = slot();
    if (!current || current->task != currentTask()) return;
    // With two acquires, the first release leaves users at 1 and the files stay open; the second
    // one closes them.
    if (--current->users > 0) return;
    destroy(*current);
    current.reset();
}

EngineContext* context() {
    EngineContext* ctx = slot().get();
    return ctx && ctx->task == currentTask() ? ctx : nullptr;
}

Result setError(Result r) {
    if (EngineContext* ctx = context()) ctx->error = r;
    return r;
}

Result getError() {
    const EngineContext* ctx = context();
    return ctx ? ctx->error : code::TaskLookupFailed;
}

Result addHandle(std::unique_ptr<OpenFile> file, int& handle) {
    handle = -1;
    EngineContext* ctx = context();
    if (!ctx) return code::TaskLookupFailed;
    for (int i = 0; i < HandleCount; ++i) {
        if (ctx->handles[i]) continue;
        ctx->handles[i] = std::move(file);
        ++ctx->openHandles;
        handle = i;
        return code::Ok;
    }
    // file is owned by this call, so with no free slot the control block is destroyed on return.
    return code::NoHandles;
}

OpenFile* findHandle(int handle, FileKind kind) {
    EngineContext* ctx = context();
    if (!ctx || handle < 0 || handle >= HandleCount) return nullptr;
    // The kind comparison is what makes the static_cast in select valid: a table's handle passed
    // as a memo handle gives nullptr.
    OpenFile* file = ctx->handles[handle].get();
    return file && file->kind == kind ? file : nullptr;
}

std::unique_ptr<OpenFile> takeHandle(int handle) {
    EngineContext* ctx = context();
    if (!ctx || handle < 0 || handle >= HandleCount || !ctx->handles[handle]) return nullptr;
    --ctx->openHandles;
    // Moving from the unique_ptr leaves the slot empty, so putHandle or addHandle can fill it
    // again.
    return std::move(ctx->handles[handle]);
}

void putHandle(int handle, std::unique_ptr<OpenFile> file) {
    EngineContext* ctx = context();
    if (!ctx || handle < 0 || handle >= HandleCount || ctx->handles[handle]) return;
    ctx->handles[handle] = std::move(file);
    ++ctx->openHandles;
}

} // namespace qz::xb
