#include "drivers/stormbay/Transaction.h"

#include "drivers/stormbay/Commit.h"
#include "drivers/stormbay/DeclaredName.h"
#include "drivers/stormbay/OpenFileList.h"
#include "platform/core/Runtime.h"

#include <algorithm>
#include <ctime>

namespace qz::sby {
namespace {

SbyRecord transactionRecord(uint32_t number) {
    return makeRecord(toId(number));
}

std::string_view transactionKey(const SbyId& id) {
    return {reinterpret_cast<const char*>(id.data()), id.size()};
}

// The control file of this process, opened read-write and created when missing.
int openControlFile(const std::string& name, SbyOpenFile*& out) {
    std::string path;
    if (const int rc = CompleteFileName(name, path)) return rc;
    return openFiles().Open(
        path, "", access::ReadWrite | access::DenyNone | SbyPhysicalFile::CreateWhenMissing, out);
}

// Draws a number the control file does not hold yet and stores it, committed.
int registerTransaction(SbyOpenFile& control, uint32_t& number) {
    if (const int rc = BeginWrite(control)) return rc;
    if (const int rc = BeginAccess(control)) {
        EndWrite(control);
        return rc;
    }
    number = uint32_t(std::time(nullptr));
    while (control.tree->Find(transactionKey(toId(number)))) ++number;
    control.tree->Insert(transactionRecord(number));
    return EndWrite(control);
}

// The commit point: once the number is gone from the control file, the transaction holds.
int reachCommitPoint(SbyOpenFile& control, uint32_t number) {
    if (const int rc = BeginWrite(control)) return rc;
    if (const int rc = BeginAccess(control)) {
        EndWrite(control);
        return rc;
    }
    control.tree->Remove(transactionKey(toId(number)));
    return EndWrite(control);
}

} // namespace

int SbyTransaction::Join(SbyOpenFile& file) {
    if (file.joined) return 0;
    if (const int rc = BeginWrite(file)) return rc;
    if (const int rc = BeginAccess(file)) return rc;
    file.joined = true;
    joined_.push_back(&file);
    return 0;
}

void SbyTransaction::Leave(SbyOpenFile& file) {
    file.joined = false;
    std::erase(joined_, &file);
}

int SbyTransaction::Commit() {
    std::vector<SbyOpenFile*> changed;
    for (SbyOpenFile* file : joined_)
        if (file->file().dirty()) changed.push_back(file);
    int rc = 0;
    if (changed.size() == 1)
        rc = qz::sby::Commit(*changed.front());
    else if (changed.size() > 1)
        rc = commitTogether(changed);
    end();
    return rc;
}

int SbyTransaction::commitTogether(const std::vector<SbyOpenFile*>& changed) {
    SbyOpenFile* control = nullptr;
    if (const int rc = openControlFile(controlFile_, control)) {
        for (SbyOpenFile* file : changed) DropChanges(*file);
        return rc;
    }
    uint32_t number = 0;
    int rc = registerTransaction(*control, number);
    size_t prepared = 0;
    if (rc == 0) {
        const Bytes mark = pendingMarkData({number, controlFile_});
        for (; prepared < changed.size(); ++prepared) {
            SbyOpenFile& file = *changed[prepared];
            file.tree->Insert(makeRecord(pendingMarkKey(), mark));
            if ((rc = Prepare(file)) != 0) break;
        }
    }
    if (rc == 0) rc = reachCommitPoint(*control, number);
    openFiles().Release(*control);
    if (rc != 0) {
        // Offset 0 of every prepared file still holds its old header.
        for (size_t i = 0; i < changed.size(); ++i) {
            if (i < prepared)
                ResetLog(*changed[i]);
            else
                DropChanges(*changed[i]);
        }
        return rc;
    }
    for (SbyOpenFile* file : changed) Apply(*file);
    return 0;
}

void SbyTransaction::Rollback() {
    for (SbyOpenFile* file : joined_)
        if (file->file().dirty()) DropChanges(*file);
    end();
}

void SbyTransaction::end() {
    for (SbyOpenFile* file : joined_) {
        if (file->file().dirty()) DropChanges(*file);
        EndWrite(*file);
        file->joined = false;
    }
    joined_.clear();
}

SbyTransaction& transaction() {
    static SbyTransaction list;
    return list;
}

bool TransactionUndecided(SbyOpenFile& file) {
    const auto markRecord = file.tree->Find(asKey(pendingMarkKey()));
    if (!markRecord) return false;
    const auto mark = parsePendingMarkData(asBytes(markRecord->data()));
    if (!mark) return false;
    std::string path;
    if (CompleteFileName(mark->controlFile, path) != 0) return false;
    std::unique_ptr<SbyOpenFile> control;
    if (OpenSbyFile(path, "", access::Read | access::DenyNone, control) != 0) return false;
    bool present = false;
    if (BeginAccess(*control) == 0)
        present = control->tree->Find(transactionKey(toId(mark->transaction))).has_value();
    EndWrite(*control);
    return present;
}

} // namespace qz::sby
