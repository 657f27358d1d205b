#pragma once
#include "platform/core/Declarations.h"

#include <cstdint>
#include <span>
#include <vector>

// A file's record as a form keeps it: the record buffer followed by the buffers of the file's
// memos (a memo the driver has not attached yet counts as empty).
namespace qz::app {

std::vector<uint8_t> recordImage(const FileDeclaration& file);
// An image shorter than the file's fills what it covers.
void restoreRecordImage(FileDeclaration& file, std::span<const uint8_t> image);
// The length of the file's image.
size_t recordImageSize(const FileDeclaration& file);
// Blanks the record buffer and the memos: texts to blanks, numbers to zero.
void clearRecord(FileDeclaration& file);

} // namespace qz::app
