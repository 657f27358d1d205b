#pragma once
#include "platform/core/ArgList.h"
#include "platform/core/Declarations.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A Stormbay table read through the driver with its stored definition: a declaration without
// a layout, which IMPORTFILE gives the table's fields, memos and keys.
namespace qz::qzdata {

// Calls the declaration's driver; the error code of the call (0 when it succeeded).
int callDriver(FileDeclaration& decl, uint16_t op, const ArgPacker& args = {});
// Sends a command text to the declaration's driver; the error code of the call.
int sendDriver(FileDeclaration& decl, std::string_view text);
// Closes the file when it is open and gives back whatever the driver keeps for it.
void releaseDriver(FileDeclaration& decl);

struct ImportedTable {
    explicit ImportedTable(std::string_view declaredName);
    ~ImportedTable() { releaseDriver(decl); }
    ImportedTable(const ImportedTable&) = delete;
    ImportedTable& operator=(const ImportedTable&) = delete;

    // IMPORTFILE, then the table opened with mode. 0 or the error of the step that failed.
    int open(uint16_t mode);

    std::string name;
    const uint8_t layout[2] = {22, 0};
    std::vector<uint8_t> record;
    FileDeclaration decl{};
};

// The one table a declared name reads: its own table part, or the file's only table. When it
// names none, a message goes to stderr (error 2 for a table the file does not have) and the
// result is 1.
int singleTable(std::string_view declared);

} // namespace qz::qzdata
