#pragma once
#include "drivers/stormbay/OpenFile.h"
#include "drivers/stormbay/TableRecords.h"
#include "platform/core/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The tables of a Stormbay DOS file. Each has a table-name record (0xFE and its name) whose
// data is the table number that prefixes all its records. Opening a table shares the DOS
// file's physical file with the other open tables of that file.
//
// The calls leave the operation's lock held; the operation ends with EndWrite (Commit.h),
// which commits, as the driver does after every operation.
namespace qz::sby {

// Mode bits beside the DOS access and sharing byte.
inline constexpr uint16_t CreateTable = SbyPhysicalFile::CreateWhenMissing;

struct SbyOpenTable {
    SbyOpenFile* file = nullptr;
    std::unique_ptr<SbyTable> table;
    std::string path; // the DOS file's full path: the table's name once open
    std::string name; // the table name, upper case
};

// Resolves the declared name, opens or shares its DOS file and finds the table; with
// CreateTable in mode the table is made anew (an old table of that name loses its records).
// 0, 2 (no such table), 3, 45, 36, 47 (stored definition differs) or a DOS error.
Result OpenTable(std::string_view declared, std::string_view owner, const SbyTableDef& def,
                 SbyCharset charset, uint16_t mode, std::unique_ptr<SbyOpenTable>& out);

// Commits, cuts the DOS file to its logical length (under the writer lock, so no other
// user's log in the tail is lost) and drops the use of the physical file.
Result CloseTable(std::unique_ptr<SbyOpenTable>& table);

// Removes the table's records; the last table of a file takes the DOS file with it. The
// stored definition is not looked at.
Result RemoveTable(std::string_view declared, std::string_view owner);

// Copies or moves a table. When neither name has a table part, the DOS file itself is
// copied or renamed. Otherwise the records go into the target file's table (created there;
// renaming onto an existing table fails with 5, copying replaces it). Within one file a
// rename only stores the new name record with the same table number.
Result CopyTable(std::string_view declared, std::string_view owner, std::string_view newName);
Result RenameTable(std::string_view declared, std::string_view owner, std::string_view newName);

} // namespace qz::sby
