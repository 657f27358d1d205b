#pragma once
#include <cstddef>
#include <cstdint>

// The application's text is Windows-1252 ("ANSI"); files may hold CP437 ("OEM").
// Both convert in place, one byte for one byte; a byte with no counterpart becomes '?'
// (except NUL, which stays).
namespace qz {

void ansiToOem(uint8_t* bytes, size_t length);
void oemToAnsi(uint8_t* bytes, size_t length);

} // namespace qz
