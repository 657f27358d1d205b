/*
 * Carries one operation from the driver's entry point to its handler and back. dispatch() attaches
 * the per-file record when there is none, checks the state table, runs the handler and the
 * after-operation step, then updates the state, does the post-actions and posts the error.
 * FileState lives inside the record, so it must not be touched after the release. Nested
 * operations share that state but leave services, post-actions and posting to the outer call.
 */
#include "drivers/frame/Dispatch.h"

#include "drivers/frame/CommonOptions.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"

#include <new>

namespace qz::frame {
namespace {

bool takesOperand(uint16_t op) {
    switch (op) {
    case OP_BUILD_DYNAMIC:
    case OP_COPY:
    case OP_RENAME:
    case OP_SEND:
    case OP_RESET_FILE:
    case OP_RESET_KEY:
    case OP_GET_BY_POSITION:
    case OP_GET_BY_KEY_POSITION:
        return true;
    default:
        return false;
    }
}

bool givesText(uint16_t op) {
    return op == OP_NAME || op == OP_SEND || op == OP_POSITION || op == OP_KEY_POSITION;
}

bool opens(uint16_t op) {
    return op == OP_OPEN || op == OP_OPEN_2;
}

// Builds a fresh reader at the first argument, because the handler may already have consumed items
// from call.args.
uint16_t accessModeArgument(const uint8_t* args) {
    return ArgReader(args).word();
}

Handler handlerFor(const Driver& driver, uint16_t op) {
    return op == OP_SEND ? &sendCommonOptions : driver.handlers[op];
}

// Driver code reports failures as codes; memory running out is the one exception it meets.
template <typename F> int guarded(F&& step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return err::NoMemory;
    }
}

// The state check, the operation and the after-operation step.
int run(Call& call, const FileState& fs) {
    const StateRow* row = stateRow(call.op);
    int result = row ? checkState(*row, fs.state) : err::NotSupported;
    if (result == err::None) {
        const Handler handler = handlerFor(call.driver, call.op);
        result = handler ? guarded([&] { return handler(call); }) : err::NotSupported;
    }
    const auto after = call.driver.afterOperation;
    // This also runs when the state check refused the operation, so the step can't assume that the
    // handler ran.
    const int afterResult = after ? guarded([&] { return after(call); }) : err::None;
    return result != err::None ? result : afterResult;
}

// The state bits the operation's row changes.
void updateState(uint16_t op, int result, const uint8_t* args, FileState& fs) {
    const StateRow* row = stateRow(op);
    if (!row) return;
    if (result != err::None) {
        fs.state &= ~row->clearOnError;
        return;
    }
    // The clear mask is applied last, so a bit in both masks ends up off.
    fs.state = (fs.state | row->set) & ~row->clear;
    if (opens(op)) {
        const uint16_t mode = accessModeArgument(args);
        fs.accessMode = mode;
        fs.state = exclusiveMode(mode) ? fs.state | ST_EXCLUSIVE : fs.state & ~ST_EXCLUSIVE;
        fs.state = writableMode(mode) ? fs.state | ST_WRITABLE : fs.state & ~ST_WRITABLE;
    }
}

// The post-actions the outcome adds: the row's on success; on failure its release, unless
// the file was already open. A failed open releases the record it attached for.
uint16_t postActions(uint16_t op, int result) {
    const StateRow* row = stateRow(op);
    if (!row) return 0;
    if (result == err::None) return row->post;
    // The record belongs to the earlier open, so a second open must not free it.
    if (result == err::AlreadyOpen) return 0;
    if (opens(op)) return POST_RELEASE;
    return row->post & POST_RELEASE;
}

void callServices(uint16_t op, FileDeclaration* file, const uint8_t* args) {
    const rt::Services& services = rt::services();
    if (opens(op) && services.postOpen) services.postOpen(file, accessModeArgument(args));
    if (op == OP_CLOSE && services.closed) services.closed(file);
}

void finishPostActions(const Driver& driver, uint16_t op, FileDeclaration* file) {
    FileState& fs = driver.state(file->driverFile);
    if ((fs.post & POST_NOTIFY) && rt::services().notify) rt::services().notify(file);
    if (fs.post & POST_REMEMBER) fs.lastOp = op;
    // Release comes last because fs is part of the record it frees.
    if (fs.post & POST_RELEASE) driver.release(file);
}

void post(const Call& call, int result) {
    if (result == err::None || result == err::Refused) return;
    if (result == err::DriverError && call.driverCode != 0)
        rt::setDriverError(call.driverCode, call.driverText);
    else
        rt::setError(result);
    rt::errorFile() = call.file;
}

} // namespace

FileState& Call::state() const {
    return driver.state(file->driverFile);
}

int Call::driverError(int code, std::string_view message) {
    driverCode = code;
    driverText = message;
    return err::DriverError;
}

int32_t dispatch(const Driver& driver, uint16_t op, FileDeclaration* file, const uint8_t* args) {
    if (op == OP_PROBE) return 0;

    Call call(driver, op, file, args);
    if (takesOperand(op)) rt::takeOperand(call.operand);
    if (opens(op) && rt::services().preOpen) rt::services().preOpen(file);

    // A record left by an earlier call is reused. After a failed attach the slot stays null and
    // the state steps below are skipped.
    int result = file->driverFile ? err::None : guarded([&] { return driver.attach(file); });
    if (result == err::None) {
        FileState& fs = driver.state(file->driverFile);
        // Drops the bits of the previous call before handlers add theirs during run().
        fs.post = 0;
        result = run(call, fs);
        // The services run before the state bits change and before any release, so the record is
        // still there for them.
        if (result == err::None) callServices(op, file, args);
    }

    // A failed call pushes an empty text, so one result is pushed either way.
    if (givesText(op)) rt::pushResult(result == err::None ? std::string_view(call.text) : "");

    if (file->driverFile) {
        FileState& fs = driver.state(file->driverFile);
        updateState(op, result, args, fs);
        fs.post |= postActions(op, result);
        finishPostActions(driver, op, file);
    }

    // The call holds its own copy of the driver's text, so posting works even after the record is
    // gone.
    post(call, result);
    if (result == err::None) return call.value;
    // An error reads as true, so a loop that tests for the beginning or end does not run on.
    if (op == OP_BOF || op == OP_EOF) return 1;
    return result == err::Refused ? err::Refused : 0;
}

int runNested(Call& outer, uint16_t op, const uint8_t* args) {
    Call call(outer.driver, op, outer.file, args);
    FileState& fs = call.state();
    const int result = run(call, fs);
    // Updated at once so that the next nested operation is checked against it: VALIDATEFILE's
    // close sees the state its open left.
    updateState(op, result, args, fs);
    return result;
}

} // namespace qz::frame
