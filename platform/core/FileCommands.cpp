/*
 * Turns file commands into calls of a file's driver entry function, given an operation code and a
 * packed argument list. What does not fit the arguments travels through the run time's shared
 * state: operand texts are pushed before the call, and the error and any text result are read
 * after it. Single-file commands wipe that state first. Transactions work on a list of files (lock
 * all, begin on all, later commit or roll back and unlock) and decide for themselves which error
 * survives.
 */
#include "platform/core/FileCommands.h"

#include "platform/core/ArgList.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"

#include <optional>

namespace qz::files {
namespace {

int32_t call(FileDeclaration& file, uint16_t op, const ArgPacker& args = ArgPacker()) {
    // A declaration without a driver acts like a driver that refuses: the error is posted against
    // this file and the result is 0, so callers need no check of their own.
    if (!file.entry) {
        rt::setError(err::NotSupported);
        rt::errorFile() = &file;
        return 0;
    }
    return file.entry(op, &file, args.data());
}

// A command starts with no error and no text result left from an earlier one.
void startCommand() {
    rt::clearError();
    // Taking the result and dropping it keeps an old text from being returned by a command whose
    // driver sets none.
    rt::takeResult();
}

int32_t command(FileDeclaration& file, uint16_t op, const ArgPacker& args = ArgPacker()) {
    startCommand();
    return call(file, op, args);
}

int32_t operandCommand(FileDeclaration& file, uint16_t op, std::string_view operand,
                       const ArgPacker& args = ArgPacker()) {
    startCommand();
    // The operand goes through the run time and not through args, so a key can be passed beside
    // it, as resetKey() does.
    rt::pushOperand(operand);
    return call(file, op, args);
}

std::string textResult() {
    return rt::takeResult();
}

// Argument lists of one item. (Each packs into a local: a packer returned by value makes
// g++ 12 warn falsely about the vector's copy.)
int32_t keyCommand(FileDeclaration& file, uint16_t op, KeyDescriptor& key) {
    ArgPacker args;
    args.key(&key);
    return command(file, op, args);
}

int32_t wordCommand(FileDeclaration& file, uint16_t op, uint16_t value) {
    ArgPacker args;
    args.word(value);
    return command(file, op, args);
}

int32_t longCommand(FileDeclaration& file, uint16_t op, int32_t value) {
    ArgPacker args;
    args.long32(value);
    return command(file, op, args);
}

// The error a multi-file command keeps while it gives back what it took.
struct PostedError {
    int code;
    int driverCode;
    std::string driverText;
    FileDeclaration* file;

    static PostedError current() {
        const int code = rt::errorCode();
        // The text is saved only for a driver error; for other codes restore() gives setError()
        // the code alone.
        return {code, rt::driverErrorCode(), code == err::DriverError ? rt::errorText() : "",
                rt::errorFile()};
    }
    void restore() const {
        if (code == err::DriverError)
            rt::setDriverError(driverCode, driverText);
        else
            rt::setError(code);
        rt::errorFile() = file;
    }
};

// Runs op on each of files in turn, stopping at the first failure; the number that succeeded.
size_t runUntilFailure(std::span<FileDeclaration* const> files, uint16_t op,
                       const ArgPacker& args = ArgPacker()) {
    // The error state must be clear on entry, or a leftover error would look like a failure of the
    // first file. The index returned doubles as the count to undo: a failure at index 2 means that
    // files 0 and 1 succeeded. An empty list returns 0, which equals its size and so counts as
    // success.
    for (size_t i = 0; i < files.size(); ++i) {
        call(*files[i], op, args);
        if (rt::errorCode() != err::None) return i;
    }
    return files.size();
}

// Runs op on every file; the first failure, if any.
void runOnAll(std::span<FileDeclaration* const> files, uint16_t op,
              std::optional<PostedError>& first) {
    for (FileDeclaration* file : files) {
        // Clearing before each call keeps one file's error from being blamed on the next.
        rt::clearError();
        call(*file, op);
        if (rt::errorCode() != err::None && !first) first = PostedError::current();
    }
}

// Ends the transaction on every file with op and releases the locks. A failed commit rolls
// the transaction back on every file still in it (the others refuse silently), so that no
// file is left inside it holding its lock.
int endTransaction(std::span<FileDeclaration* const> files, uint16_t op) {
    std::optional<PostedError> first;
    rt::clearError();
    // If the second of three commits fails, its error is kept, the third commit is not tried, and
    // all three files are sent a rollback. Errors from those rollbacks are dropped, because first
    // is already set.
    if (op == OP_COMMIT && runUntilFailure(files, OP_COMMIT) < files.size()) {
        first = PostedError::current();
        op = OP_ROLLBACK;
    }
    if (op == OP_ROLLBACK) runOnAll(files, OP_ROLLBACK, first);
    runOnAll(files, OP_UNLOCK, first);
    // The last unlock may have left its own error posted, so the state is wiped before the first
    // error, if there is one, goes back.
    rt::clearError();
    if (first) first->restore();
    return rt::errorCode();
}

} // namespace

void open(FileDeclaration& file, uint16_t accessMode) {
    wordCommand(file, OP_OPEN, accessMode);
}
void create(FileDeclaration& file) {
    command(file, OP_CREATE);
}
void build(FileDeclaration& file) {
    command(file, OP_BUILD_ALL);
}
void close(FileDeclaration& file) {
    command(file, OP_CLOSE);
}
void empty(FileDeclaration& file) {
    command(file, OP_EMPTY);
}

void setKey(FileDeclaration& file, KeyDescriptor& key) {
    keyCommand(file, OP_SET_KEY, key);
}
void setKeyValue(FileDeclaration& file, KeyDescriptor& key) {
    keyCommand(file, OP_SET_KEY_VALUE, key);
}
void setFile(FileDeclaration& file) {
    command(file, OP_SET_FILE);
}
void next(FileDeclaration& file) {
    command(file, OP_NEXT);
}
void previous(FileDeclaration& file) {
    command(file, OP_PREVIOUS);
}

void get(FileDeclaration& file, KeyDescriptor& key) {
    keyCommand(file, OP_GET_BY_KEY, key);
}
void getByPointer(FileDeclaration& file, int32_t pointer) {
    longCommand(file, OP_GET_BY_POINTER, pointer);
}
void add(FileDeclaration& file) {
    command(file, OP_ADD);
}
void put(FileDeclaration& file) {
    command(file, OP_PUT);
}
void erase(FileDeclaration& file) {
    command(file, OP_DELETE);
}
bool duplicate(FileDeclaration& file) {
    // Without a driver the result is 0, so the answer is false with NotSupported posted; the error
    // tells this apart from a real "no".
    return command(file, OP_DUPLICATE_ANY) == 1;
}

std::string position(FileDeclaration& file) {
    command(file, OP_POSITION);
    return textResult();
}
void reset(FileDeclaration& file, std::string_view position) {
    operandCommand(file, OP_RESET_FILE, position);
}
void getByPosition(FileDeclaration& file, std::string_view position) {
    operandCommand(file, OP_GET_BY_POSITION, position);
}

std::string keyPosition(FileDeclaration& file, KeyDescriptor& key) {
    keyCommand(file, OP_KEY_POSITION, key);
    return textResult();
}
void resetKey(FileDeclaration& file, KeyDescriptor& key, std::string_view position) {
    ArgPacker args;
    args.key(&key);
    operandCommand(file, OP_RESET_KEY, position, args);
}
void getByKeyPosition(FileDeclaration& file, KeyDescriptor& key, std::string_view position) {
    ArgPacker args;
    args.key(&key);
    operandCommand(file, OP_GET_BY_KEY_POSITION, position, args);
}

int32_t records(FileDeclaration& file) {
    return command(file, OP_RECORDS);
}
std::string name(FileDeclaration& file) {
    command(file, OP_NAME);
    return textResult();
}
int32_t bytes(FileDeclaration& file) {
    return command(file, OP_BYTES);
}

std::string send(FileDeclaration& file, std::string_view text, int32_t* value) {
    const int32_t result = operandCommand(file, OP_SEND, text);
    if (value) *value = result;
    return textResult();
}

int beginTransaction(std::span<FileDeclaration* const> files, uint16_t timeoutSeconds) {
    rt::clearError();
    ArgPacker timeout;
    timeout.word(timeoutSeconds);
    const size_t locked = runUntilFailure(files, OP_LOCK_TIMED, timeout);
    size_t begun = 0;
    if (locked == files.size()) {
        begun = runUntilFailure(files, OP_BEGIN_TRANSACTION);
        if (begun == files.size()) return err::None;
    }
    // Must be captured before the undo calls below, which overwrite the error state.
    const PostedError first = PostedError::current();
    std::optional<PostedError> ignored;
    // Rolls back only where the begin worked, then unlocks only where the lock was obtained. If
    // the begin fails on the second of three files, begun is 1 and locked is 3, so one file is
    // rolled back and three are unlocked.
    runOnAll(files.first(begun), OP_ROLLBACK, ignored);
    runOnAll(files.first(locked), OP_UNLOCK, ignored);
    first.restore();
    return first.code;
}

int commit(std::span<FileDeclaration* const> files) {
    return endTransaction(files, OP_COMMIT);
}
int rollback(std::span<FileDeclaration* const> files) {
    return endTransaction(files, OP_ROLLBACK);
}

} // namespace qz::files
