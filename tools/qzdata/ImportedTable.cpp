#include "tools/qzdata/ImportedTable.h"

#include "drivers/stormbay/Commit.h"
#include "drivers/stormbay/Stormbay.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"
#include "tools/qzdata/SbyFileAccess.h"
#include "tools/qzdata/SbyFileCheck.h"

#include <cstdio>
#include <memory>

namespace qz::qzdata {
namespace {

constexpr uint16_t kImportBuffer = 64000;
constexpr uint16_t kReadShared = access::Read | access::DenyNone;

} // namespace

// The outcome is read from the runtime's error code, which is cleared first so that an earlier
// failure does not count as this call's.
int callDriver(FileDeclaration& decl, uint16_t op, const ArgPacker& args) {
    rt::clearError();
    decl.entry(op, &decl, args.data());
    return rt::errorCode();
}

int sendDriver(FileDeclaration& decl, std::string_view text) {
    rt::clearError();
    rt::pushOperand(text);
    decl.entry(OP_SEND, &decl, nullptr);
    rt::takeResult();
    return rt::errorCode();
}

void releaseDriver(FileDeclaration& decl) {
    // Without a driver file there is nothing to give back. The field is tested again after the
    // close, in case the close has cleared it.
    if (!decl.driverFile) return;
    callDriver(decl, OP_CLOSE);
    if (decl.driverFile) sendDriver(decl, "FREEFILE");
}

// decl keeps pointers into name and record, so neither may be resized or reassigned while the
// declaration is in use.
ImportedTable::ImportedTable(std::string_view declaredName)
    : name(declaredName), record(kImportBuffer) {
    decl.entry = &STORMBAY;
    decl.name = name.data();
    decl.nameLength = uint16_t(name.size());
    decl.recordLength = kImportBuffer;
    decl.typeDescriptor = layout;
    decl.record = record.data();
}

int ImportedTable::open(uint16_t mode) {
    if (const int rc = sendDriver(decl, "IMPORTFILE")) return rc;
    return callDriver(decl, OP_OPEN, ArgPacker().word(mode));
}

int singleTable(std::string_view declared) {
    SbyFileTarget target;
    if (const int rc = resolveTarget(declared, target))
        return reportError(std::string(declared), rc);
    std::unique_ptr<sby::SbyOpenFile> file;
    if (const int rc = openStormbay(target.path, kReadShared, file))
        return reportOpenError(target.path, rc);
    const std::vector<SbyFileTable> tables = targetTables(*file, target);
    sby::EndUnchanged(*file);
    if (tables.size() == 1) return 0;
    if (tables.empty()) return reportError(std::string(declared), err::NotFound);
    std::string names;
    for (const SbyFileTable& t : tables) names += (names.empty() ? "" : ", ") + t.name;
    std::fprintf(stderr, "%s: holds several tables, name one as FILE\\!TABLE: %s\n",
                 target.path.c_str(), names.c_str());
    return 1;
}

} // namespace qz::qzdata
