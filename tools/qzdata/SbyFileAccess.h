#pragma once
#include "drivers/stormbay/OpenFile.h"
#include "drivers/stormbay/TableRecords.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A Stormbay DOS file as the data tool reads it, below the driver: its tables with their
// numbers and stored definitions.
namespace qz::qzdata {

struct SbyFileTable {
    std::string name;
    sby::SbyId number{};
};

struct SbyFileTarget {
    std::string path;                 // the DOS file's full path
    std::optional<std::string> table; // the declared table part, upper case
};

// Splits a declared name ("FILE", "FILE.SBY" or "FILE\!TABLE"). 0 or the name's error.
int resolveTarget(std::string_view declared, SbyFileTarget& out);

// Opens the DOS file (access and sharing byte) and takes its first operation's lock with a
// fresh header. 0, a DOS error or 36.
int openStormbay(const std::string& path, uint16_t mode, std::unique_ptr<sby::SbyOpenFile>& out);

// Every table of the file in name order.
std::vector<SbyFileTable> tablesOf(sby::SbyOpenFile& file);
// The tables a target names: its one table, or all of them. Empty when it names none.
std::vector<SbyFileTable> targetTables(sby::SbyOpenFile& file, const SbyFileTarget& target);

// The table bound to its stored definition, with its cursors on its record counts. 0 or the
// definition's error.
int attachTable(sby::SbyOpenFile& file, const SbyFileTable& table,
                std::unique_ptr<sby::SbyTable>& out);

// "FILE: error N: text" on stderr; returns 1.
int reportError(const std::string& file, int code);

} // namespace qz::qzdata
