/*
 * Answers the command texts shared by the drivers and leaves the rest to the driver's own hook.
 * The handlers here only request the release of the per-file record; dispatch() performs it near
 * the end of the call, so the record stays usable until then.
 */
#include "drivers/frame/CommonOptions.h"

#include "platform/core/Operations.h"

#include <cstdint>

namespace qz::frame {
namespace {

int registerDriver(Call& call) {
    const auto address = reinterpret_cast<uintptr_t>(call.driver.registration);
    call.value = static_cast<int32_t>(static_cast<uint32_t>(address));
    call.text =
        call.driver.send.registerText ? call.driver.send.registerText : std::to_string(address);
    if (!call.isOpen()) call.requestRelease();
    return err::None;
}

int freeFile(Call& call) {
    if (call.isOpen()) return err::AlreadyOpen;
    call.requestRelease();
    return err::None;
}

int validateFile(Call& call) {
    if (call.isOpen()) return err::AlreadyOpen;
    ArgPacker mode;
    mode.word(call.driver.send.validateMode);
    const int result = runNested(call, OP_OPEN, mode.data());
    // The answer is the open's error, so a close is needed only after a successful open.
    if (result == err::None) runNested(call, OP_CLOSE, nullptr);
    call.requestRelease();
    return result;
}

} // namespace

int sendCommonOptions(Call& call) {
    if (call.operand == kRegisterCommand) return registerDriver(call);
    if (call.operand == kFreeFileCommand) return freeFile(call);
    if (call.operand == kValidateFileCommand) return validateFile(call);
    int error = err::None;
    // True with error still None is a success, and the hook's call.text is kept.
    if (call.driver.options && call.driver.options(call, error)) return error;
    call.text = kUnknownOptionReply;
    return err::None;
}

} // namespace qz::frame
