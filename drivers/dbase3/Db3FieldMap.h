#pragma once
#include "drivers/dbase3/Dbase3.h"
#include "drivers/dbase3/DbfTable.h"

#include <vector>

// How the declared record layout maps onto the fields of a DBF table.
namespace qz::db3 {

// Derives every entry's DBF field (number, name, type, length, decimals) from the declaration;
// done afresh at every open and create. 0, or 75 for an invalid type suffix or numeric
// picture or a type without a DBF form.
int mapFields(Db3File& file);

// Checks the stored fields against an open table's fields and takes over what the table
// fixes. 0; 47 for a differing name or too few fields; 75 for a type that does not pair.
int matchTable(Db3File& file, const xb::DbfTable& table);

// The DBF fields a create writes, one per stored field in order.
std::vector<xb::DbfFieldDef> fieldDefinitions(const Db3File& file);

// Binds every memo to its M field: 0, 47 when a memo has no name or no field, 75 when the
// field is not M.
int bindMemos(Db3File& file);

// Whether an entry stores a DBF field.
inline bool isStored(const Db3File& file, size_t entry) {
    return file.fields[entry].dbfField >= 0;
}

} // namespace qz::db3
