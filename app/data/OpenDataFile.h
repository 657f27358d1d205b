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

} // namespace qz::app
