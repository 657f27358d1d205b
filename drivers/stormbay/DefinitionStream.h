#pragma once
#include "drivers/stormbay/RecordKeys.h"
#include "drivers/stormbay/TableDef.h"
#include "platform/core/Result.h"

#include <cstdint>
#include <functional>
#include <span>

// A table's definition as it is stored: a byte stream of the table description, cut into
// definition blocks of 512 bytes (the last one shorter) numbered from 0.
//
// Words are 16-bit little-endian. A text is its bytes and a zero byte; an empty text is 0, 0
// and a missing text 0, 1. In order: word version (1); word record length, field count, memo
// count, key count; per field: byte type, word offset, text name, word element count, word
// total size, word lies-over flag, word field number, then for types 18 to 20 word declared
// length and text picture, for types 10 and 11 the two extra bytes; per memo: text name, text
// second name, word size, word attributes; per key: text name, text second name, byte
// attributes, word component count, per component word field number and word descending flag.
namespace qz::sby {

inline constexpr size_t DefinitionBlockBytes = 512;
inline constexpr uint16_t DefinitionVersion = 1;

// The whole stream. A dynamic index is stored without components: they are given at run time
// and live only while the table is open, so the stored definition stays the declared one.
Bytes encodeDefinition(const SbyTableDef& def);

// Receives block number and bytes for each definition block; a non-zero result stops writing.
using DefinitionSink = std::function<int(uint16_t block, std::span<const uint8_t> bytes)>;
// Fills bytes with the stored block (left empty when there is none); a non-zero result is an
// error that stops reading.
using DefinitionSource = std::function<int(uint16_t block, Bytes& bytes)>;

// Writes the stream block by block: 0, 47 when it needs more blocks than can be numbered, or
// the sink's error.
Result writeDefinition(const SbyTableDef& def, const DefinitionSink& sink);

// Reads a stored definition into def (names, pictures and memos included, memo buffers not
// allocated). Returns 0, 36 when the stored stream does not describe a usable table, or the
// source's error.
Result readDefinition(const DefinitionSource& source, SbyTableDef& def);

// Compares the stored definition with the declared one: the version, record length, counts,
// each field's type, offset, element count, total size, lies-over flag and number, and each
// key's attributes and components. Names, pictures, string lengths, the extra bytes and the
// memos are read but not compared. Returns 0, 47 on any difference, or the source's error.
Result compareDefinition(const DefinitionSource& source, const SbyTableDef& declared);

} // namespace qz::sby
