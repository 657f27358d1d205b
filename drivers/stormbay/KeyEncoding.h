#pragma once
#include "drivers/stormbay/RecordKeys.h"
#include "drivers/stormbay/TableDef.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Key values as they are stored in key entries: each component of the key encoded into the
// component field's size, so that plain unsigned byte comparison of the encoded values
// (shorter first) follows the key's order.
namespace qz::sby {

// The character set a file's strings are held in (the declaration's OEM attribute).
enum class SbyCharset : uint8_t { Ansi, Oem };

SbyCharset charsetOf(uint8_t declarationAttributes);

// The upper-case and collation services, over the bytes of one character set. Collation
// weights are a permutation of 0 to 255 with the weight 0 for the zero byte, so no two
// different strings collate equal and zero-filled strings sort before longer ones; letters
// sort alphabetically, each capital just before its small letter, accented forms after the
// plain letter.
uint8_t upperCase(SbyCharset charset, uint8_t byte);
uint8_t collationWeight(SbyCharset charset, uint8_t byte);

// Folds (when asked) and collates string bytes taken from an ANSI record image. For an OEM
// file the bytes are first carried into OEM, so a value encodes the same before it is stored
// and after it was read back through the OEM conversion.
void collateString(std::span<uint8_t> bytes, bool caseInsensitive, SbyCharset charset);

// The length of the key's encoded value: the sum of its component fields' sizes.
size_t keyValueSize(const SbyTableDef& def, const SbyKey& key);

// The key's encoded value from an ANSI record image of def.recordLength bytes (bytes past the
// image's end read as zero).
Bytes encodeKeyValue(const SbyTableDef& def, const SbyKey& key, std::span<const uint8_t> image,
                     SbyCharset charset);
// The same into out, which holds keyValueSize bytes.
void encodeKeyValueInto(const SbyTableDef& def, const SbyKey& key, std::span<const uint8_t> image,
                        SbyCharset charset, std::span<uint8_t> out);

// True when every component is blank: types 18 and 22 all blanks, 19 and 20 a first byte of
// zero, every other type all bytes zero.
bool isBlankEntry(const SbyTableDef& def, const SbyKey& key, std::span<const uint8_t> image);

// A key entry record: T, k, value and R for a key with duplicates (no data); T, k, value with
// the data R otherwise.
struct SbyKeyEntry {
    Bytes key;
    Bytes data;
};

SbyKeyEntry makeEntry(const SbyId& table, const SbyKey& key, std::span<const uint8_t> value,
                      const SbyId& record);

// The record's entry for the key; nothing when the key leaves out blank entries and this one
// is blank.
std::optional<SbyKeyEntry> buildEntry(const SbyTableDef& def, const SbyKey& key,
                                      std::span<const uint8_t> image, const SbyId& table,
                                      const SbyId& record, SbyCharset charset);
// The same entry as one byte string, key then data, into out, which keeps its buffer: the
// key's length, or nothing when the key leaves out blank entries and this one is blank.
std::optional<size_t> buildEntryInto(const SbyTableDef& def, const SbyKey& key,
                                     std::span<const uint8_t> image, const SbyId& table,
                                     const SbyId& record, SbyCharset charset, std::string& out);

} // namespace qz::sby
