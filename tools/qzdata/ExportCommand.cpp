#include "tools/qzdata/ExportCommand.h"

#include "drivers/dbase3/Db3Names.h"
#include "drivers/stormbay/Stormbay.h"
#include "platform/core/FileIo.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"
#include "tools/qzdata/DbfExportLayout.h"
#include "tools/qzdata/DbfFieldNames.h"
#include "tools/qzdata/ImportedTable.h"
#include "tools/qzdata/SbyFileAccess.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

// `export NAME FILE.DBF`: reads a Stormbay table through its stored definition and writes it
// through the dBase III driver as FILE.DBF, its memos in FILE.DBT and each key in an NDX file
// beside it. Everything is written under hidden names first and renamed into place at the end,
// so a failed export leaves no file behind and replaces nothing.
namespace qz::qzdata {
namespace {

constexpr uint16_t kReadShared = access::Read | access::DenyNone;
constexpr uint16_t kWriteAlone = access::ReadWrite | access::DenyAll;

// A file of the export: the name it is written under, and the name it gets at the end.
struct ExportFile {
    std::string written;
    std::string final;
};

struct ExportFiles {
    ExportFile table;
    std::vector<ExportFile> all;         // the table, its memo file, its indexes
    std::vector<std::string> indexNames; // the written name of each index, for the driver
};

// The key's name for its index file: its label (or name) without the file prefix.
std::string keyLabel(const sby::SbyKey& key, size_t number) {
    const std::string declared = key.secondName.value_or(key.name.value_or(""));
    std::string label =
        declared.substr(declared.rfind(':') == std::string::npos ? 0 : declared.rfind(':') + 1);
    for (char& c : label) {
        const auto u = static_cast<unsigned char>(c);
        c = std::isalnum(u) && u < 0x80 ? static_cast<char>(std::toupper(u)) : '_';
    }
    return label.empty() ? "KEY" + std::to_string(number) : label;
}

ExportFiles exportFiles(const std::string& target, const sby::SbyTableDef& def) {
    const std::string dir = db3::directoryOf(target);
    const std::string base = db3::baseNameOf(target);
    const std::string stem =
        base.substr(0, db3::hasExtension(base) ? base.rfind('.') : base.size());
    const std::string hidden = dir + ".export-" + std::to_string(getpid()) + "-" + stem;
    ExportFiles files;
    files.table = {hidden + std::string(db3::kTableExtension), target};
    files.all.push_back(files.table);
    if (!def.memos.empty())
        files.all.push_back({db3::withExtension(files.table.written, db3::kMemoExtension),
                             db3::withExtension(target, db3::kMemoExtension)});
    std::set<std::string> labels;
    const std::vector<const sby::SbyKey*> keys = exportedKeys(def);
    for (size_t k = 0; k < keys.size(); ++k) {
        std::string label = keyLabel(*keys[k], k + 1);
        for (size_t n = 2; !labels.insert(label).second; ++n)
            label = keyLabel(*keys[k], k + 1) + std::to_string(n);
        const std::string written =
            hidden + "-" + std::to_string(k + 1) + std::string(db3::kIndexExtension);
        files.all.push_back(
            {written, dir + stem + "_" + label + std::string(db3::kIndexExtension)});
        files.indexNames.push_back(db3::baseNameOf(written));
    }
    return files;
}

void removeWritten(const ExportFiles& files) {
    for (const ExportFile& file : files.all)
        if (fileIo().exists(file.written)) fileIo().remove(file.written);
}

// The first file of the export that exists already, or none.
const ExportFile* existing(const ExportFiles& files) {
    for (const ExportFile& file : files.all)
        if (fileIo().exists(file.final)) return &file;
    return nullptr;
}

// Moves the written files to their names, replacing what is there. 0 or the rename's error.
int moveIntoPlace(const ExportFiles& files, std::string& failed) {
    for (const ExportFile& file : files.all) {
        failed = file.final;
        if (fileIo().exists(file.final))
            if (const int rc = fileIo().remove(file.final)) return rc;
        if (const int rc = fileIo().rename(file.written, file.final)) return rc;
    }
    return 0;
}

// Reads every record of the table in record order; each goes to fn, which returns 0 or
// stops the walk with its error. 0, fn's error, or the read's.
template <typename Fn> int eachRecord(ImportedTable& in, Fn fn) {
    if (const int rc = callDriver(in.decl, OP_SET_FILE)) return rc;
    int rc = 0;
    while ((rc = callDriver(in.decl, OP_NEXT)) == 0)
        if (const int stop = fn()) return stop;
    return rc == err::NoRecord ? 0 : rc;
}

struct Written {
    uint32_t records = 0;
    int failure = 0;
    std::string where; // what the failure is about
};

// Creates the table with its indexes and memo file, and adds every record of in to it.
Written writeTable(ImportedTable& in, const std::vector<ExportColumn>& columns,
                   const ExportFiles& files, const std::string& target) {
    const sby::SbyTableDef& def = *sby::tableDefinition(in.decl);
    Written out{0, 0, target};
    DbfExportDeclaration dbf;
    if ((out.failure = dbf.build(files.table.written, columns, def, files.indexNames))) return out;
    if ((out.failure = callDriver(dbf.decl, OP_CREATE))) return out;
    if ((out.failure = callDriver(dbf.decl, OP_OPEN, ArgPacker().word(kWriteAlone)))) return out;
    bool adding = false;
    out.failure = eachRecord(in, [&] {
        dbf.copyRecord(columns, def, in.record);
        const int rc = callDriver(dbf.decl, OP_ADD);
        adding = rc != 0;
        out.records += !adding;
        return rc;
    });
    if (out.failure) {
        out.where = adding ? target + ": record " + std::to_string(out.records + 1) : in.name;
        return out;
    }
    out.failure = callDriver(dbf.decl, OP_CLOSE);
    return out;
}

int exportTable(std::string_view source, const std::string& target, bool force) {
    if (singleTable(source)) return 1;
    ImportedTable in{source};
    if (const int rc = in.open(kReadShared)) return reportError(in.name, rc);
    const ExportFiles files = exportFiles(target, *sby::tableDefinition(in.decl));
    if (const ExportFile* there = existing(files); there && !force) {
        const std::string_view text = rt::errorTextFor(err::CreateNotAllowed);
        std::fprintf(stderr,
                     "%s: error %d: %.*s: it exists; export replaces files only with "
                     "--force\n",
                     there->final.c_str(), err::CreateNotAllowed, int(text.size()), text.data());
        return 1;
    }
    std::vector<ExportColumn> columns;
    std::string field;
    if (const int rc = planColumns(*sby::tableDefinition(in.decl), columns, field))
        return reportError(in.name + ": field " + field, rc);
    if (const int rc = eachRecord(in, [&] {
            fitValues(columns, in.record);
            return 0;
        }))
        return reportError(in.name, rc);

    const Written written = writeTable(in, columns, files, target);
    if (written.failure) {
        removeWritten(files);
        return reportError(written.where, written.failure);
    }
    std::string failed;
    if (const int rc = moveIntoPlace(files, failed)) {
        removeWritten(files);
        return reportError(failed, rc);
    }
    std::printf("%s: %u records, %zu fields, %zu indexes\n", target.c_str(), written.records,
                columns.size(), files.indexNames.size());
    for (const ExportFile& file : files.all) std::printf("  %s\n", file.final.c_str());
    return 0;
}

int help() {
    std::fprintf(
        stderr,
        "usage: qzdata export FILE.SBY|FILE\\!TABLE FILE.DBF [--force]\n"
        "Writes the Stormbay table as a dBase III table: FILE.DBF, its memos in FILE.DBT and\n"
        "each key in FILE_KEY.NDX beside it. Field names longer than ten characters are\n"
        "shortened to unique ten-character names; numbers become N fields wide enough for\n"
        "their values (reals keep at most 15 decimals). When any of these files exists the\n"
        "export stops and changes nothing; --force replaces them. A failed export leaves no\n"
        "file behind.\n");
    return 2;
}

} // namespace

int exportSby(std::span<const std::string_view> args) {
    std::vector<std::string_view> names;
    bool force = false;
    for (const std::string_view arg : args) {
        if (arg == "--force")
            force = true;
        else
            names.push_back(arg);
    }
    if (names.size() != 2) return help();
    std::string target(names[1]);
    if (!db3::hasExtension(db3::baseNameOf(target))) target += db3::kTableExtension;
    return exportTable(names[0], target, force);
}

} // namespace qz::qzdata
