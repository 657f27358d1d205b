#pragma once
#include "platform/core/Declarations.h"

#include <cstdint>

// One use count per data file, shared by every procedure: the first user opens the file, the
// last one to leave closes it.
namespace qz::app {

// The number of procedures using one of the seven declarations.
int32_t& useCount(const FileDeclaration& file);
// Opens the file when its count is 0 (OpenDataFile in the file's access mode), then counts
// the caller.
void useFile(FileDeclaration& file);
// Uncounts the caller and closes the file when the count falls to 0.
void leaveFile(FileDeclaration& file);

} // namespace qz::app
