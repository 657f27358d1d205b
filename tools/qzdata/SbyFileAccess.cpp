/*
 * Opens Stormbay files directly and finds the tables in them. resolveTarget splits a declared name
 * into path and table, openStormbay opens the path and begins access, targetTables picks the
 * tables meant, and attachTable makes one usable through its stored definition. They are called in
 * that order.
 */
#include "tools/qzdata/SbyFileAccess.h"

#include "drivers/stormbay/Commit.h"
#include "drivers/stormbay/DeclaredName.h"
#include "platform/core/Runtime.h"

#include <cstdio>
#include <cstring>

namespace qz::qzdata {

using namespace qz::sby;

int resolveTarget(std::string_view declared, SbyFileTarget& out) {
    SbyDeclaredName name;
    if (const int rc = ResolveDeclaredName(declared, name)) return rc;
    out.path = name.file;
    // No table part means all tables of the file, so the table is left unset.
    out.table = HasTablePart(declared) ? std::optional(name.table) : std::nullopt;
    return 0;
}

int openStormbay(const std::string& path, uint16_t mode, std::unique_ptr<SbyOpenFile>& out) {
    if (const int rc = OpenSbyFile(path, "", mode, out)) return rc;
    if (!(mode & SbyPhysicalFile::CreateWhenMissing) && out->file().header().root == NoRoot)
        return SbyPhysicalFile::InvalidFile; // nothing a Stormbay file would hold
    return BeginAccess(*out);
}

std::vector<SbyFileTable> tablesOf(SbyOpenFile& file) {
    std::vector<SbyFileTable> tables;
    // The kind byte alone sorts before every longer key that starts with it, so After() finds the
    // first table name.
    std::string key(1, char(kind::TableName));
    for (auto found = file.tree->After(key);
         found && !found->key().empty() && uint8_t(found->key()[0]) == kind::TableName;
         found = file.tree->After(found->key())) {
        SbyFileTable table{std::string(found->key().substr(1)), {}};
        // A number of the wrong size is not copied; the table is still listed, with its number
        // left at zero.
        if (found->data().size() == table.number.size())
            std::memcpy(table.number.data(), found->data().data(), table.number.size());
        tables.push_back(table);
    }
    return tables;
}

std::vector<SbyFileTable> targetTables(SbyOpenFile& file, const SbyFileTarget& target) {
    std::vector<SbyFileTable> tables = tablesOf(file);
    if (target.table) std::erase_if(tables, [&](const auto& t) { return t.name != *target.table; });
    return tables;
}

int attachTable(SbyOpenFile& file, const SbyFileTable& table, std::unique_ptr<SbyTable>& out) {
    // The table is built twice: this one has an empty definition and serves only to read the
    // stored one, which the second is then made with. After an error out still holds the first, so
    // callers must check the result.
    out = std::make_unique<SbyTable>(*file.tree, *file.control, SbyTableDef{}, table.number,
                                     SbyCharset::Ansi);
    SbyTableDef def;
    if (const int rc = ReadDefinition(*out, def)) return rc;
    for (SbyMemo& memo : def.memos) memo.buffer.assign(memo.size, ' ');
    out = std::make_unique<SbyTable>(*file.tree, *file.control, std::move(def), table.number,
                                     SbyCharset::Ansi);
    PositionCursors(*out);
    return 0;
}

// The result is 1 whatever the code, so callers can return it as the command's exit status.
int reportError(const std::string& file, int code) {
    const std::string_view text = rt::errorTextFor(code);
    std::fprintf(stderr, "%s: error %d: %.*s\n", file.c_str(), code, int(text.size()), text.data());
    return 1;
}

} // namespace qz::qzdata
