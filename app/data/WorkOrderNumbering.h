#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Automatic work order numbers. The next number is the one last in WRK:WONUMBERSORT read as a
// number, plus 1. Numbers are written zero-padded to the field's 10 characters, so that the
// key's text order is their numeric order and the last entry is always the highest number.
namespace qz::app {

// "0000000042" for 42.
std::string workOrderNumberText(int64_t number);
// What a stored number reads as: leading blanks skipped, then an optional sign and digits;
// a number that does not start so reads as 0.
int64_t workOrderNumberValue(std::string_view text);

// The number after the last one in WRK:WONUMBERSORT; 1 for an empty file. The work order
// buffer holds what was read.
int64_t nextWorkOrderNumber();
// Adds the work order in the buffer (with its memo) under the number; the file's error code.
int addWorkOrderNumbered(int64_t number);
// One attempt of the numbering: the next number read and the work order added under it at once.
int addNumberedWorkOrder();

} // namespace qz::app
