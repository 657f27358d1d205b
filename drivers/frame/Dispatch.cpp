#include "drivers/frame/Dispatch.h"

#include "drivers/frame/CommonOptions.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"

#include <new>

namespace qz::frame {
namespace {

// What the frame does around an operation besides its state row.
enum Trait : uint8_t {
    TakesOperand = 0x01, // the string operand of codes 5, 9, 38, 60, 63, 64, 66 and 67
    GivesText = 0x02,    // the text result of codes 23, 60, 61 and 62
    Opens = 0x04,
};

constexpr uint8_t traitsOf(uint16_t op) {
    switch (op) {
    case OP_BUILD_DYNAMIC:
    case OP_COPY:
    case OP_RENAME:
    case OP_RESET_FILE:
    case OP_RESET_KEY:
    case OP_GET_BY_POSITION:
    case OP_GET_BY_KEY_POSITION:
        return TakesOperand;
    case OP_SEND:
        return TakesOperand | GivesText;
    case OP_NAME:
    case OP_POSITION:
    case OP_KEY_POSITION:
        return GivesText;
    case OP_OPEN:
    case OP_OPEN_2:
        return Opens;
    default:
        return 0;
    }
}

bool opens(uint16_t op) {
    return traitsOf(op) & Opens;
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
int run(Call& call, const StateRow* row, const FileState& fs) {
    int result = row ? checkState(*row, fs.state) : err::NotSupported;
    if (result == err::None) {
        const Handler handler = handlerFor(call.driver, call.op);
        result = handler ? guarded([&] { return handler(call); }) : err::NotSupported;
    }
    const auto after = call.driver.afterOperation;
    const int afterResult = after ? guarded([&] { return after(call); }) : err::None;
    return result != err::None ? result : afterResult;
}

// The state bits the operation's row changes.
void updateState(const StateRow& row, bool opening, int result, const uint8_t* args,
                 FileState& fs) {
    if (result != err::None) {
        fs.state &= ~row.clearOnError;
        return;
    }
    fs.state = (fs.state | row.set) & ~row.clear;
    if (opening) {
        const uint16_t mode = accessModeArgument(args);
        fs.accessMode = mode;
        fs.state = exclusiveMode(mode) ? fs.state | ST_EXCLUSIVE : fs.state & ~ST_EXCLUSIVE;
        fs.state = writableMode(mode) ? fs.state | ST_WRITABLE : fs.state & ~ST_WRITABLE;
    }
}

// The post-actions the outcome adds: the row's on success; on failure its release, unless
// the file was already open. A failed open releases the record it attached for.
uint16_t postActions(const StateRow& row, bool opening, int result) {
    if (result == err::None) return row.post;
    if (result == err::AlreadyOpen) return 0;
    if (opening) return POST_RELEASE;
    return row.post & POST_RELEASE;
}

void finishPostActions(const Driver& driver, const rt::Services& services, uint16_t op,
                       FileDeclaration* file, FileState& fs) {
    if ((fs.post & POST_NOTIFY) && services.notify) services.notify(file);
    if (fs.post & POST_REMEMBER) fs.lastOp = op;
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

// The operation's traits, row and the run time's services are looked up once per call.
int32_t dispatch(const Driver& driver, uint16_t op, FileDeclaration* file, const uint8_t* args) {
    if (op == OP_PROBE) return 0;

    const uint8_t traits = traitsOf(op);
    const bool opening = traits & Opens;
    const StateRow* row = stateRow(op);
    const rt::Services& services = rt::services();

    Call call(driver, op, file, args);
    if (traits & TakesOperand) rt::takeOperand(call.operand);
    if (opening && services.preOpen) services.preOpen(file);

    int result = file->driverFile ? err::None : guarded([&] { return driver.attach(file); });
    if (result == err::None) {
        FileState& fs = driver.state(file->driverFile);
        fs.post = 0;
        result = run(call, row, fs);
        if (result == err::None && opening && services.postOpen)
            services.postOpen(file, accessModeArgument(args));
        if (result == err::None && op == OP_CLOSE && services.closed) services.closed(file);
    }

    if (traits & GivesText) rt::pushResult(result == err::None ? std::string_view(call.text) : "");

    // Looked up again: a failed attach left none, and a service called above may release it.
    if (file->driverFile) {
        FileState& fs = driver.state(file->driverFile);
        if (row) {
            updateState(*row, opening, result, args, fs);
            fs.post |= postActions(*row, opening, result);
        }
        finishPostActions(driver, services, op, file, fs);
    }

    post(call, result);
    if (result == err::None) return call.value;
    if (op == OP_BOF || op == OP_EOF) return 1;
    return result == err::Refused ? err::Refused : 0;
}

int runNested(Call& outer, uint16_t op, const uint8_t* args) {
    Call call(outer.driver, op, outer.file, args);
    FileState& fs = call.state();
    const StateRow* row = stateRow(op);
    const int result = run(call, row, fs);
    if (row) updateState(*row, opens(op), result, args, fs);
    return result;
}

} // namespace qz::frame
