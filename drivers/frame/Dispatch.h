#pragma once
#include "drivers/frame/FileState.h"
#include "drivers/frame/Registration.h"
#include "drivers/frame/StateTable.h"
#include "platform/core/ArgList.h"
#include "platform/core/Declarations.h"
#include "platform/core/FileIo.h"
#include "platform/core/Operations.h"

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

// The entry function's frame shared by both drivers: string operands, the per-file record,
// the state table, the handler, the after-operation step, text results, post-actions and
// error posting. A driver supplies a Driver table; its entry function calls dispatch().
namespace qz::frame {

struct Driver;

// One call of the entry function, as a handler sees it.
struct Call {
    Call(const Driver& d, uint16_t code, FileDeclaration* f, const uint8_t* argumentList)
        : driver(d), op(code), file(f), args(argumentList) {}

    const Driver& driver;
    uint16_t op;
    FileDeclaration* file;
    ArgReader args;      // the argument items, consumed in order
    std::string operand; // the string operand of codes 5, 9, 38, 60, 63, 64, 66 and 67
    int32_t value = 0;   // the result value of a successful call
    std::string text;    // the text result of codes 23, 60, 61 and 62

    // The driver's per-file record (never null inside a handler).
    template <typename T> T& record() const { return *static_cast<T*>(file->driverFile); }
    FileState& state() const;
    bool isOpen() const { return state().state & ST_OPEN; }
    // Releases the per-file record when the call ends, whatever its outcome.
    void requestRelease() const { state().post |= POST_RELEASE; }
    // Fails the call with error 90 carrying the driver's own code and text.
    int driverError(int code, std::string_view message);

    int driverCode = 0;
    std::string driverText;
};

// A handler runs one operation: 0, -1 (refused without a message) or an error code.
using Handler = int (*)(Call& call);

// Handlers by operation code; a code without one fails with 80.
class HandlerTable {
public:
    constexpr HandlerTable& on(uint16_t op, Handler handler) {
        if (op < kStateRowCount) handlers_[op] = handler;
        return *this;
    }
    constexpr Handler operator[](uint16_t op) const {
        return op < kStateRowCount ? handlers_[op] : nullptr;
    }

private:
    std::array<Handler, kStateRowCount> handlers_{};
};

// How the common OP_SEND commands answer for this driver.
struct SendSettings {
    // The access mode VALIDATEFILE opens with.
    uint16_t validateMode = access::ReadWrite | access::DenyNone;
    // REGISTER's text result; null for the registration record's address in decimal.
    const char* registerText = nullptr;
};

struct Driver {
    const DriverRegistration* registration;
    // Builds the per-file record from the declaration and stores it in file->driverFile;
    // returns 0, or an error with the slot left null.
    int (*attach)(FileDeclaration* file);
    // Frees the per-file record and everything the driver made for it; sets the slot null.
    void (*release)(FileDeclaration* file);
    // The frame's state embedded in a per-file record.
    FileState& (*state)(void* record);
    // Runs after every operation (may be null); its error counts when the operation succeeded.
    int (*afterOperation)(Call& call);
    // The driver's own OP_SEND texts (may be null): true when it took the text, error set.
    // It is asked after REGISTER, FREEFILE and VALIDATEFILE and before the unknown reply.
    bool (*options)(Call& call, int& error);
    // OP_SEND is always answered by the common options; its slot here is not used.
    HandlerTable handlers;
    SendSettings send;
};

// A driver's attach, release and state functions for a per-file record type Record with a
// FileState member named frame, built from the declaration by build (0 or an error).
template <typename Record, int (*build)(Record&, FileDeclaration&)>
int attachRecord(FileDeclaration* file) {
    std::unique_ptr<Record> record(new (std::nothrow) Record);
    if (!record) return err::NoMemory;
    if (int e = build(*record, *file)) return e;
    file->driverFile = record.release();
    return 0;
}
template <typename Record> void releaseRecord(FileDeclaration* file) {
    delete static_cast<Record*>(file->driverFile);
    file->driverFile = nullptr;
}
template <typename Record> FileState& recordState(void* record) {
    return static_cast<Record*>(record)->frame;
}

// The whole entry function. Returns the call's result value on success; after a failure 1
// for codes 2 and 14, -1 for a silent refusal, else 0. Errors are posted to the run time.
int32_t dispatch(const Driver& driver, uint16_t op, FileDeclaration* file, const uint8_t* args);

// Runs another operation on the same file inside a running call (VALIDATEFILE's open and
// close): state check, handler, after-operation step and state bits, without services,
// post-actions or posting. Returns its error.
int runNested(Call& outer, uint16_t op, const uint8_t* args);

// Whether an access mode makes a file exclusive (deny all, deny write, deny read) and writable.
constexpr bool exclusiveMode(uint16_t mode) {
    return (mode & (access::DenyAll | access::DenyWrite)) != 0;
}
constexpr bool writableMode(uint16_t mode) {
    return (mode & access::AccessMask) != 0;
}

} // namespace qz::frame
