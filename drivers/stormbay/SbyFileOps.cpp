#include "drivers/stormbay/Commit.h"
#include "drivers/stormbay/KeyBuild.h"
#include "drivers/stormbay/LockSpace.h"
#include "drivers/stormbay/SbyHandlers.h"
#include "platform/core/Operations.h"

#include <algorithm>

namespace qz::sby {
namespace {

constexpr uint16_t SharedReadWrite = access::ReadWrite | access::DenyNone;
constexpr uint16_t BuildAccess = access::ReadWrite | access::DenyWrite;

SbyCharset charsetOfFile(const SbyFileRecord& rec) {
    return charsetOf(rec.declaration->attributes);
}

// The table opened for one operation when the declaration has it closed.
class OpenForOperation {
public:
    // The members are initialized in the order of their declaration, and result_ reads opened_, so
    // opened_ must stay declared before it.
    OpenForOperation(SbyFileRecord& rec, uint16_t mode)
        : rec_(rec), opened_(!rec.open), result_(opened_ ? openTable(rec, mode) : 0) {}
    ~OpenForOperation() {
        // Closes only what this object opened itself; a table that was open before, or that failed
        // to open, is left as it is.
        if (opened_ && result_ == 0) closeTable(rec_);
    }
    OpenForOperation(const OpenForOperation&) = delete;
    OpenForOperation& operator=(const OpenForOperation&) = delete;
    int result() const { return result_; }

private:
    SbyFileRecord& rec_;
    bool opened_;
    int result_;
};

int buildOneKey(SbyFileRecord& rec, const SbyKey& key) {
    // Dynamic keys are built without the writer lock; other keys need it.
    if (!key.isDynamic())
        if (const int rc = beginWrite(rec)) return rc;
    // A dynamic key has no parts after a close until it is defined again, and there is then
    // nothing to build.
    if (key.parts.empty()) return 0;
    if (const int rc = beginAccess(rec)) return rc;
    return BuildKey(rec.table(), key.number);
}

// The new name of a copy or rename: without blanks.
std::string newNameOf(const std::string& operand) {
    std::string name = operand;
    // Blanks inside the name go too: "NEW LIST" becomes "NEWLIST".
    std::erase(name, ' ');
    return name;
}

} // namespace

int openTable(SbyFileRecord& rec, uint16_t mode) {
    std::unique_ptr<SbyOpenTable> opened;
    if (const int rc = OpenTable(rec.name, rec.owner, rec.def, charsetOfFile(rec), mode, opened))
        return rc;
    // The description moves only after a successful open, so a failed one leaves it in the record
    // for another try.
    opened->table->def = std::move(rec.def);
    rec.open = std::move(opened);
    rec.requests = request::PhysicalOpen;
    resetSequence(rec);
    return 0;
}

int closeTable(SbyFileRecord& rec) {
    // The hold and the table lock are given up first, while the file handle and table number they
    // need can still be reached.
    endHold(rec);
    if (rec.frame.state & frame::ST_LOCKED)
        UnlockRecord(rec.file().file().handle(), rec.table().number);
    // Taken back before CloseTable, which ends the open table that holds it.
    rec.def = std::move(rec.table().def);
    for (SbyKey& key : rec.def.keys)
        if (key.isDynamic()) key.parts.clear();
    const int rc = CloseTable(rec.open);
    rec.requests = 0;
    resetSequence(rec);
    return rc;
}

int opOpen(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const uint16_t mode = call.args.word();
    if (rec.name.empty()) return err::BadName;
    return openTable(rec, mode);
}

int opClose(frame::Call& call) {
    return closeTable(fileRecord(call));
}

int opCreate(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    if (!(rec.declaration->attributes & fileattr::CreateAllowed)) return err::CreateNotAllowed;
    if (rec.name.empty()) return err::BadName;
    // Opening with the create flag does the creation; the close after it leaves the table closed,
    // as a create does not count as an open.
    if (const int rc = openTable(rec, SharedReadWrite | CreateTable)) return rc;
    return closeTable(rec);
}

int opRemove(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    return RemoveTable(rec.name, rec.owner);
}

int opCopy(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    return CopyTable(rec.name, rec.owner, newNameOf(call.operand));
}

int opRename(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    return RenameTable(rec.name, rec.owner, newNameOf(call.operand));
}

int opName(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    call.text = rec.open ? rec.open->path : rec.name;
    return 0;
}

int opEmpty(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    if (const int rc = beginWrite(rec)) return rc;
    endHold(rec);
    SbyTable& table = rec.table();
    table.tree.RemoveRange(asKey(tableStart(table.number)), asKey(tableEnd(table.number)));
    for (auto& dynamic : table.dynamic)
        if (dynamic) dynamic->clear();
    return WriteFreshTable(table);
}

int opPack(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    if (const int rc = beginWrite(rec)) return rc;
    SbyPhysicalFile& phys = rec.file().file();
    uint64_t size = 0;
    if (const int rc = fileIo().size(phys.handle(), size)) return rc;
    const uint64_t logical = phys.LogicalLength();
    // Only the tail past the logical length is cut: a file of 10240 bytes with a logical length of
    // 8192 shrinks to 8192. Records are not moved.
    return size > logical ? fileIo().truncate(phys.handle(), logical) : 0;
}

int opBuildKey(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const SbyKey* key = keyArgument(call);
    if (!key) return err::BadTypeDescriptor;
    // The key was looked up before this open moves the description, so the key elements must keep
    // their addresses through that move.
    const OpenForOperation opened(rec, BuildAccess);
    if (opened.result()) return opened.result();
    return buildOneKey(rec, *key);
}

int opBuildAll(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const OpenForOperation opened(rec, BuildAccess);
    if (opened.result()) return opened.result();
    int first = 0;
    for (const SbyKey& key : rec.definition().keys) {
        if (key.attributes & sbykey::NotMaintained) continue;
        const int rc = buildOneKey(rec, key);
        // A failed key does not stop the others; results of 0, a and b return a, the first error.
        if (first == 0) first = rc;
    }
    return first;
}

// Unlike the other builds, this one does not open a closed table, and it takes read access only.
int opBuildDynamic(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    const SbyKey* key = keyArgument(call);
    if (!key) return err::BadTypeDescriptor;
    if (const int rc = beginAccess(rec)) return rc;
    return DefineDynamic(rec.table(), key->number, call.operand);
}

} // namespace qz::sby
