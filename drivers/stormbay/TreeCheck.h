#pragma once
#include "drivers/stormbay/PhysicalFile.h"
#include "drivers/stormbay/TableRecords.h"

#include <string>
#include <vector>

// Consistency checks of a file's tree and of a table's records, for tests and the data tool.
// Each returns what it found wrong, one text a finding; an empty list means all is well. They
// only read, and never end the process over what they find.
namespace qz::sby {

// Walks every page from the root: levels, key order, separators against their children's
// first keys and the next separator, size estimates, the empty record, page references that
// lie in a region.
std::vector<std::string> CheckTree(SbyPhysicalFile& file);

// The table's data records, record counts, key entries and memo chunks: every entry below its
// key's out-of-date mark names a record whose entry it is, every such record has its entry,
// and every count equals what is stored.
std::vector<std::string> CheckTable(SbyTable& table);

} // namespace qz::sby
