#pragma once
#include "drivers/stormbay/TableRecords.h"
#include "platform/core/Result.h"

#include <optional>

// Key entries of a table's declared keys, kept in step with its data records.
namespace qz::sby {

// The record's entry for key from an ANSI image; nothing when the key leaves out blank
// entries and this one is blank.
std::optional<SbyKeyEntry> BuildEntry(const SbyTable& table, const SbyKey& key, SbyImage image,
                                      const SbyId& record);
// The same entry as a tree record in out, which keeps its buffer; false for no entry.
bool BuildEntryRecord(const SbyTable& table, const SbyKey& key, SbyImage image, const SbyId& record,
                      SbyRecord& out);

// Brings every key (dynamic indexes aside) from the old image of record to the new one:
// nothing for an image means the record is added or deleted. Keys not maintained on change,
// and every key on append, are only marked out of date. On a duplicate in a key without
// duplicates the keys changed before it are brought back and the result is 40; else 0.
Result MaintainKeys(SbyTable& table, std::optional<SbyImage> newImage,
                    std::optional<SbyImage> oldImage, const SbyId& record, bool append);

// 1 when another record than self (any record when self is nothing) holds an entry with
// image's value in a key without duplicates; else 0.
Result IsDuplicate(SbyTable& table, const SbyKey& key, SbyImage image,
                   const std::optional<SbyId>& self);

// The record number a stored entry of key points to.
std::optional<SbyId> entryTarget(const SbyKey& key, SbyRecordView entry);

} // namespace qz::sby
