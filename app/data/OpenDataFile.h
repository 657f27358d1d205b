#pragma once
#include "platform/core/Declarations.h"
#include "platform/core/FileIo.h"

#include <cstdint>

namespace qz::app {

// The access modes of the application: every file is written through while other stations
// have it open too; the merge file is rebuilt by one station alone.
inline constexpr uint16_t kStandardAccess = access::ReadWrite | access::DenyNone;
inline constexpr uint16_t kMergeAccess = access::ReadWrite | access::DenyAll;

// Opens a file for a procedure: creates a missing file when allowed (unless noCreateOverride),
// offers a key rebuild when its keys are damaged, and stops the application with a message
// when it cannot be opened. Returns 0 when the file is open, else the error that was left.
int OpenDataFile(FileDeclaration& file, bool createAllowed = true, bool noCreateOverride = false,
                 uint16_t accessMode = kStandardAccess);

// Reads the first records of a file nobody has open in the key's order, read-only, and closes
// it, so that the first procedure to open it finds the file's pages and the driver's read path
// in memory. A file that is missing, or refused, is left as it is; the record buffer and the
// error state are as before.
void readAhead(FileDeclaration& file, KeyDescriptor& key, int records);

} // namespace qz::app
