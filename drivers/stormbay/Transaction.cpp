#include "drivers/stormbay/Transaction.h"

#include "drivers/stormbay/Commit.h"
#include "drivers/stormbay/DeclaredName.h"
#include "drivers/stormbay/LockSpace.h"
#include "drivers/stormbay/OpenFileList.h"
#include "platform/core/DosErrors.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>

namespace qz::sby {
namespace {

std::string_view transactionKey(const SbyId& id) {
    return {reinterpret_cast<const char*>(id.data()), id.size()};
}

namespace fs = std::filesystem;

// A transaction's record: its number, and as data the names of the files it prepares
// (relative to the control file's folder, each ending in a zero byte).
SbyRecord transactionRecord(uint32_t number, const std::vector<std::string>& files) {
    Bytes data;
    for (const std::string& name : files) {
        data.insert(data.end(), name.begin(), name.end());
        data.push_back(0);
    }
    return makeRecord(toId(number), data);
}

std::vector<std::string> transactionFiles(std::string_view data) {
    std::vector<std::string> files;
    for (size_t at = 0; at < data.size();) {
        const size_t end = data.find('\0', at);
        if (end == std::string_view::npos) break;
        files.emplace_back(data.substr(at, end - at));
        at = end + 1;
    }
    return files;
}

// Whether the file at path may still hold a log: anything but a readable header without one.
bool mayHoldLog(const fs::path& path) {
    std::unique_ptr<SbyPhysicalFile> phys;
    if (SbyPhysicalFile::OpenPhysical(path.string(), "", access::Read | access::DenyNone, phys))
        return true;
    std::array<uint8_t, SbyHeader::Bytes> image{};
    SbyHeader header;
    return !phys->ReadBlock(0, image.size(), image.data()) || !SbyHeader::decode(image, header) ||
           header.logStart != header.logEnd;
}

// A running transaction holds the lock of its number in the control file until its commit
// point; a number whose lock is free belongs to a transaction that died before it. Once none
// of the files it names holds a log any more, nothing can need its verdict: it goes, so the
// control file does not grow with the transactions killed on the way. A record without
// file names (written before they were kept) stays.
void forgetDeadTransactions(SbyOpenFile& control, const fs::path& folder) {
    std::vector<std::string> dead;
    for (auto r = control.tree->After(""); r; r = control.tree->After(r->key())) {
        if (r->key().size() != sizeof(SbyId) || r->data().empty()) continue;
        SbyId id;
        std::copy_n(r->key().begin(), id.size(), id.begin());
        if (LockRecord(control.file().handle(), id) != 0) continue;
        UnlockRecord(control.file().handle(), id);
        const std::vector<std::string> files = transactionFiles(r->data());
        if (std::none_of(files.begin(), files.end(),
                         [&](const std::string& name) { return mayHoldLog(folder / name); }))
            dead.emplace_back(r->key());
    }
    for (const std::string& key : dead) control.tree->Remove(key);
}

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
template <typename Change> Result changeControlFile(SbyOpenFile& control, Change change) {
    if (const int rc = BeginWrite(control)) return rc;
    if (const int rc = BeginAccess(control)) {
        EndUnchanged(control);
        return rc;
    }
    change(*control.tree, control.file());
    return EndWrite(control);
}

// Draws the next number of the control file's counter (its identifier counter), so that no
// number is ever drawn twice, and stores it with the names of the changed files; the number's
// lock shows the transaction alive until the control file is released.
Result registerTransaction(SbyOpenFile& control, const fs::path& controlPath,
                           const std::vector<SbyOpenFile*>& changed, uint32_t& number) {
    std::vector<std::string> files;
    for (const SbyOpenFile* file : changed)
        files.push_back(
            fs::path(file->path).lexically_relative(controlPath.parent_path()).string());
    int locked = dos::LockViolation;
    const int rc = changeControlFile(control, [&](SbyFileTree& tree, SbyPhysicalFile& phys) {
        forgetDeadTransactions(control, controlPath.parent_path());
        do number = idValue(phys.header().advanceIdentifier());
        while (tree.Find(transactionKey(toId(number))));
        tree.Insert(transactionRecord(number, files));
        locked = LockRecord(phys.handle(), toId(number));
    });
    if (rc == 0 && locked != 0) return locked;
    return rc;
}

// Removing the number is the commit point, or forgets a transaction whose files all hold
// their old state again.
Result removeTransaction(SbyOpenFile& control, uint32_t number) {
    return changeControlFile(control, [&](SbyFileTree& tree, SbyPhysicalFile&) {
        tree.Remove(transactionKey(toId(number)));
    });
}

} // namespace

Result SbyTransaction::Join(SbyOpenFile& file) {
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

Result SbyTransaction::Commit() {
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

Result SbyTransaction::commitTogether(const std::vector<SbyOpenFile*>& changed) {
    const fs::path controlPath = controlPathFrom(folderOf(*changed.front()), controlFile_);
    SbyOpenFile* control = nullptr;
    if (const int rc = openControlFile(controlPath, control)) {
        for (SbyOpenFile* file : changed) DropChanges(*file);
        return rc;
    }
    uint32_t number = 0;
    int rc = registerTransaction(*control, controlPath, changed, number);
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
        // The files hold their old state either way; a number left behind only names a
        // transaction no file is marked with.
        if (registered && allReset) static_cast<void>(removeTransaction(*control, number));
    }
    if (registered) UnlockRecord(control->file().handle(), toId(number));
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
        EndUnchanged(*file);
        file->joined = false;
    }
    joined_.clear();
}

SbyTransaction& transaction() {
    static SbyTransaction list;
    return list;
}

Result TransactionVerdict(SbyOpenFile& file, bool& undecided) {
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
    EndUnchanged(*control);
    return rc;
}

} // namespace qz::sby
