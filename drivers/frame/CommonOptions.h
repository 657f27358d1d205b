#pragma once
#include "drivers/frame/Dispatch.h"

// The OP_SEND commands every driver answers the same way.
namespace qz::frame {

inline constexpr std::string_view kRegisterCommand = "REGISTER";
inline constexpr std::string_view kFreeFileCommand = "FREEFILE";
inline constexpr std::string_view kValidateFileCommand = "VALIDATEFILE";
inline constexpr std::string_view kUnknownOptionReply = "SEND arg not recognised";

// The handler of OP_SEND, compared exactly with call.operand:
//   REGISTER      value = the registration record's address (its low 32 bits), text = the
//                 driver's register text or that address in decimal; releases the per-file
//                 record when the file is not open.
//   FREEFILE      52 when open, else releases the per-file record.
//   VALIDATEFILE  52 when open, else opens with the driver's validate mode and closes
//                 through the driver's handlers; the open's error; releases the record.
//   other texts   the driver's options hook, else the text "SEND arg not recognised".
int sendCommonOptions(Call& call);

} // namespace qz::frame
