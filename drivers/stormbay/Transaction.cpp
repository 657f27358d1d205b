#include "drivers/stormbay/Transaction.h"

#include "drivers/stormbay/Commit.h"
#include "drivers/stormbay/DeclaredName.h"
#include "drivers/stormbay/OpenFileList.h"
#include "platform/core/DosErrors.h"

#include <algorithm>
#include <filesystem>

namespace qz::sby {
namespace {

SbyRecord transactionRecord(uint32_t number) {
    return makeRecord(toId(number));
}

std::string_view transactionKey(const SbyId& id) {
    return {reinterpret_cast<const char*>(id.data()), id.size()};
}

namespace fs = std::filesystem;

fs::path folderOf(const SbyOpenFile& file) {
    return fs::path(file.path).parent_path();
}

// A relative control-file name lies in the folder of the data file that names it, so every
// desktop finds the same control file whatever its current directory or mount point.
fs::path controlPathFrom(const fs::path& folder, std::string_view name) {
    const fs::path given{std::string(name)};
    return (given.is_relative() ? folder / given : given).lexically_normal();
}

// The name a file's mark gives its control file: relative to the file's folder unless the
// configured name is absolute.
std::string markedName(const SbyOpenFile& file, std::string_view configured,
                       const fs::path& control) {
    if (fs::path{std::string(configured)}.is_absolute()) return control.string();
    return control.lexically_relative(folderOf(file)).string();
}

int openControlFile(const fs::path& control, SbyOpenFile*& out) {
    std::string path;
    if (const int rc = CompleteFileName(control.string(), path)) return rc;
    return openFiles().Open(
        path, "", access::ReadWrite | access::DenyNone | SbyPhysicalFile::CreateWhenMissing, out);
}

// One change of the control file under its writer lock, committed.
template <typename Change> int changeControlFile(SbyOpenFile& control, Change change) {
    if (const int rc = BeginWrite(control)) return rc;
    if (const int rc = BeginAccess(control)) {
        EndWrite(control);
        return rc;
    }
    change(*control.tree, control.file());
    return EndWrite(control);
}

// Draws the next number of the control file's counter (its identifier counter), so that no
// number is ever drawn twice, and stores it.
int registerTransaction(SbyOpenFile& control, uint32_t& number) {
    return changeControlFile(control, [&](SbyFileTree& tree, SbyPhysicalFile& phys) {
        do number = idValue(phys.header().advanceIdentifier());
        while (tree.Find(transactionKey(toId(number))));
        tree.Insert(transactionRecord(number));
    });
}

// Removing the number is the commit point, or forgets a transaction whose files all hold
// their old state again.
int removeTransaction(SbyOpenFile& control, uint32_t number) {
    return changeControlFile(control, [&](SbyFileTree& tree, SbyPhysicalFile&) {
        tree.Remove(transactionKey(toId(number)));
    });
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
    const fs::path controlPath = controlPathFrom(folderOf(*changed.front()), controlFile_);
    SbyOpenFile* control = nullptr;
    if (const int rc = openControlFile(controlPath, control)) {
        for (SbyOpenFile* file : changed) DropChanges(*file);
        return rc;
    }
    uint32_t number = 0;
    int rc = registerTransaction(*control, number);
    const bool registered = rc == 0;
    size_t prepared = 0;
    if (rc == 0) {
        for (; prepared < changed.size(); ++prepared) {
            SbyOpenFile& file = *changed[prepared];
            const Bytes mark =
                pendingMarkData({number, markedName(file, controlFile_, controlPath)});
            file.tree->Insert(makeRecord(pendingMarkKey(), mark));
            if ((rc = Prepare(file)) != 0) break;
        }
    }
    if (rc == 0) rc = removeTransaction(*control, number);
    if (rc != 0) {
        // Offset 0 of every prepared file still holds its old header.
        bool allReset = true;
        for (size_t i = 0; i < changed.size(); ++i) {
            if (i < prepared)
                allReset = ResetLog(*changed[i]) == 0 && allReset;
            else
                DropChanges(*changed[i]);
        }
        // A log that could not be reset still needs its number to stay undecided.
        if (registered && allReset) removeTransaction(*control, number);
    }
    openFiles().Release(*control);
    if (rc != 0) return rc;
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

int TransactionVerdict(SbyOpenFile& file, bool& undecided) {
    undecided = false;
    const auto markRecord = file.tree->Find(asKey(pendingMarkKey()));
    if (!markRecord) return 0;
    const auto mark = parsePendingMarkData(asBytes(markRecord->data()));
    if (!mark) return 0;
    // Without its control file nothing tells whether the commit point was reached.
    std::string path;
    if (CompleteFileName(controlPathFrom(folderOf(file), mark->controlFile).string(), path) != 0)
        return dos::AccessDenied;
    std::unique_ptr<SbyOpenFile> control;
    if (OpenSbyFile(path, "", access::Read | access::DenyNone, control) != 0)
        return dos::AccessDenied;
    int rc = BeginAccess(*control);
    if (rc == 0)
        undecided = control->tree->Find(transactionKey(toId(mark->transaction))).has_value();
    EndWrite(*control);
    return rc;
}

} // namespace qz::sby
