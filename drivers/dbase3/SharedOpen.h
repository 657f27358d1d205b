#pragma once
#include "drivers/dbase3/XbCodes.h"
#include "platform/core/FileIo.h"

#include <cstdint>
#include <string>

namespace qz::xb {

// Opens an existing file for an engine file: ReadOnly selects read access (else read-write),
// Shared the deny-none sharing mode (else deny-all). DOS errors become engine codes.
Result openShared(const std::string& name, uint16_t openFlags, FileId& out);
// Creates (or empties) a file for writing, deny-all.
Result createExclusive(const std::string& name, FileId& out);
// The engine result for a DOS error of the open service.
Result openError(int dosError);

// Reads or writes exactly length bytes at offset: FileReadFailure / FileWriteFailure otherwise.
Result readExact(FileId file, uint64_t offset, void* buffer, size_t length);
Result writeAll(FileId file, uint64_t offset, const void* buffer, size_t length);

} // namespace qz::xb
