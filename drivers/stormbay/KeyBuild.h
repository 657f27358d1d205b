#pragma once
#include "drivers/stormbay/TableRecords.h"
#include "platform/core/Result.h"

#include <string_view>

// Building a key's entries from the table's data records, and dynamic indexes.
namespace qz::sby {

// The key is built in batches, each sorted in memory first so that its entries go into the
// tree in key order. Starts at the key's out-of-date mark (a dynamic index from scratch);
// progress is stored and committed whenever the file holds 40 changed pages, so an
// interrupted build resumes there. 0, or 40 when a key without duplicates met two records with
// one value: the first keeps its entry, and the mark stays at the lowest such later record.
Result BuildKey(SbyTable& table, uint8_t keyNumber);

// Builds the key anew from every data record: its entries are removed and it is out of date
// from the first record on, then BuildKey's batches run. A dynamic index is always built so.
Result RebuildKey(SbyTable& table, uint8_t keyNumber);

// Gives the dynamic index keyNumber the components of text ("+NAME, -NAME", Dynamic
// KeyText.h) and builds it. 0, 75 or 76 (a name matches no field, or the key is not a
// dynamic index), or BuildKey's result.
Result DefineDynamic(SbyTable& table, uint8_t keyNumber, std::string_view text);

// Records per batch of a build: about a million bytes of entries.
size_t buildBatchRecords(size_t valueSize);

} // namespace qz::sby
