#include "drivers/stormbay/Commit.h"
#include "drivers/stormbay/KeyBuild.h"
#include "drivers/stormbay/Stormbay.h"
#include "platform/core/ArgList.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"
#include "tools/qzdata/Commands.h"
#include "tools/qzdata/ImportedTable.h"
#include "tools/qzdata/SbyFieldText.h"
#include "tools/qzdata/SbyFileAccess.h"
#include "tools/qzdata/SbyFileCheck.h"
#include "tools/qzdata/TableText.h"

#include <cstdio>
#include <vector>

// The Stormbay commands: the tables of a file, a table read through the driver with its
// stored definition, the consistency check and the rebuild of keys and counts.
namespace qz::qzdata {
namespace {

using namespace qz::sby;

constexpr uint16_t ReadShared = access::Read | access::DenyNone;
constexpr uint16_t WriteAlone = access::ReadWrite | access::DenyAll;
int openTarget(std::string_view declared, uint16_t mode, SbyFileTarget& target,
               std::unique_ptr<SbyOpenFile>& file) {
    if (const int rc = resolveTarget(declared, target))
        return reportError(std::string(declared), rc);
    if (const int rc = openStormbay(target.path, mode, file))
        return reportOpenError(target.path, rc);
    return 0;
}

// The number of data records is recounted and every key built anew from the records.
void rebuildTable(SbyTable& table, const std::string& name, int& status) {
    uint32_t records = 0;
    for (auto d = table.tree.First(table.number, kind::Data); d; d = table.tree.After(d->key())) {
        const SbyRecordKeyInfo info = parseRecordKey(asBytes(d->key()));
        if (info.kind != SbyRecordKind::Data || info.table != table.number) break;
        ++records;
    }
    StoreCount(table, kind::Data, {records, 0});
    for (const SbyKey& key : table.def.keys) {
        if (key.isDynamic()) continue;
        const int rc = RebuildKey(table, key.number);
        const auto count = RecordCount(table, key.number);
        std::printf("table %s: key %u rebuilt, %u entries\n", name.c_str(), unsigned(key.number),
                    count ? count->entries : 0);
        if (rc != 0) status = reportError("table " + name, rc);
    }
}

} // namespace

int tablesSby(std::span<const std::string_view> args) {
    if (args.empty()) return 2;
    SbyFileTarget target;
    std::unique_ptr<SbyOpenFile> file;
    if (const int rc = openTarget(args[0], ReadShared, target, file)) return rc;
    printRow({"table", "records", "fields", "keys", "memos"}, false);
    for (const SbyFileTable& table : tablesOf(*file)) {
        std::unique_ptr<SbyTable> attached;
        // A table whose definition cannot be read is reported and left out of the list; the ones
        // after it are still shown.
        if (const int rc = attachTable(*file, table, attached)) {
            reportError(target.path + ": table " + table.name, rc);
            continue;
        }
        const auto count = RecordCount(*attached, kind::Data);
        const SbyTableDef& def = attached->def;
        printRow({table.name, std::to_string(count ? count->entries : 0),
                  std::to_string(def.fields.size()), std::to_string(def.keys.size()),
                  std::to_string(def.memos.size())},
                 false);
    }
    EndUnchanged(*file);
    return 0;
}

int dumpSby(std::span<const std::string_view> args) {
    if (args.empty()) return 2;
    bool csv = false;
    bool raw = false;
    for (const std::string_view option : args.subspan(1)) {
        if (option == "--csv")
            csv = true;
        else if (option == "--raw")
            raw = true;
        else {
            std::fprintf(stderr, "qzdata dump: unknown option %.*s\n", int(option.size()),
                         option.data());
            return 2;
        }
    }
    if (const int rc = singleTable(args[0])) return rc;
    ImportedTable in{args[0]};
    if (const int rc = in.open(ReadShared)) return reportError(in.name, rc);
    const SbyTableDef& def = *tableDefinition(in.decl);
    printRow(columnNames(def), csv);
    callDriver(in.decl, OP_SET_FILE);
    uint32_t rows = 0;
    for (; callDriver(in.decl, OP_NEXT) == 0; ++rows)
        printRow(recordCells(def, in.record, raw), csv);
    if (rt::errorCode() != err::NoRecord) return reportError(in.name, rt::errorCode());
    // A record whose key was damaged lies where the walk does not look for it.
    rt::clearError();
    const int32_t counted = in.decl.entry(OP_RECORDS, &in.decl, nullptr);
    if (rt::errorCode() != 0) return reportError(in.name, rt::errorCode());
    if (uint32_t(counted) == rows) return 0;
    std::fprintf(stderr, "%s: damaged: the table counts %u records, the dump read %u\n",
                 in.name.c_str(), unsigned(counted), unsigned(rows));
    return 1;
}

int checkSby(std::span<const std::string_view> args) {
    if (args.empty()) return 2;
    SbyFileTarget target;
    std::unique_ptr<SbyOpenFile> file;
    if (const int rc = openTarget(args[0], ReadShared, target, file)) return rc;
    size_t tables = 0;
    // The findings are plain strings, so they can be printed after the access to the file has
    // ended.
    const std::vector<std::string> findings = checkStormbay(*file, target, tables);
    EndUnchanged(*file);
    for (const std::string& finding : findings)
        std::printf("%s: %s\n", target.path.c_str(), finding.c_str());
    if (findings.empty())
        std::printf("%s: consistent, %zu table%s\n", target.path.c_str(), tables,
                    tables == 1 ? "" : "s");
    return findings.empty() ? 0 : 1;
}

int rebuildSby(std::span<const std::string_view> args) {
    if (args.empty()) return 2;
    SbyFileTarget target;
    std::unique_ptr<SbyOpenFile> file;
    if (const int rc = openTarget(args[0], WriteAlone, target, file)) return rc;
    // Keys are rebuilt through the tree: a tree whose pages or links are damaged is left as
    // it is, before anything is written.
    const std::vector<std::string> damage = checkStructure(*file);
    EndUnchanged(*file);
    for (const std::string& finding : damage)
        std::fprintf(stderr, "%s: damaged: %s\n", target.path.c_str(), finding.c_str());
    if (!damage.empty()) {
        std::fprintf(stderr, "%s: not rebuilt\n", target.path.c_str());
        return 1;
    }
    int status = 0;
    int rc = BeginWrite(*file);
    if (rc == 0) rc = BeginAccess(*file);
    if (rc != 0) return reportError(target.path, rc);
    for (const SbyFileTable& table : targetTables(*file, target)) {
        std::unique_ptr<SbyTable> attached;
        if (const int e = attachTable(*file, table, attached)) {
            status = reportError(target.path + ": table " + table.name, e);
            continue;
        }
        rebuildTable(*attached, table.name, status);
    }
    if ((rc = EndWrite(*file)) != 0) status = reportError(target.path, rc);
    return status;
}

} // namespace qz::qzdata
