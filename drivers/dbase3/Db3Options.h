#pragma once
#include "drivers/dbase3/Dbase3.h"

#include <string>
#include <string_view>

// The driver's options: BUFFERS, DELETED, EXTERRORS, IGNORESTATUS, OMNIS and RECOVER, given
// in the declaration's second name text or sent with OP_SEND.
namespace qz::db3 {

// Applies one option text. False when it names no option; else true with reply set and error
// an engine result or a driver error code.
bool applyOption(Db3File& file, std::string_view text, int& error, std::string& reply);

// Applies every option of a second name text: options separated by '/', text between double
// quotes kept together. Options that name nothing, and the errors of queries (DELETED), are
// passed over: the text holds settings.
void applyOptionText(Db3File& file, std::string_view text);

// The driver's OP_SEND hook: IMPORTFILE and the options; false for any other text.
bool sendOption(frame::Call& call, int& error);

} // namespace qz::db3
