#pragma once
#include "drivers/stormbay/OpenFile.h"
#include "platform/core/Result.h"

#include <string>
#include <string_view>
#include <vector>

// Transactions over several Stormbay files. Each joined file stays in write mode with the
// writer lock until the end. A commit over two or more changed files goes through the
// transaction control file, a Stormbay file holding one record per transaction being
// committed (key: its number): every file gets a pending-transaction mark naming the
// transaction and is prepared; removing the number from the control file is the commit
// point; then every file is applied. An opener that finds a prepared log whose transaction
// is still in the control file discards the log; otherwise it completes it.
namespace qz::sby {

// The control file's name unless the driver option "SCF=" sets another. A relative name lies
// in the folder of the data files, so every desktop sharing the data folder shares it.
inline constexpr std::string_view DefaultControlFile = "stormbay.scf";

class SbyTransaction {
public:
    // The name as given. A relative one is taken from the folder of the transaction's first
    // changed file, and each file's mark names it relative to that file's own folder.
    void setControlFile(std::string_view name) { controlFile_ = std::string(name); }
    const std::string& controlFile() const { return controlFile_; }

    // The file joins once and switches to write mode with the writer lock. 0 or 5, or an
    // error of its header refresh.
    Result Join(SbyOpenFile& file);
    bool active() const { return !joined_.empty(); }
    const std::vector<SbyOpenFile*>& files() const { return joined_; }
    // A file that closes leaves; its changes are its own business.
    void Leave(SbyOpenFile& file);

    // Commits the changes of all joined files as one, then ends the transaction: every file
    // returns to read-only mode and releases its lock. 0 or the first error (then every file
    // holds the state before the transaction).
    Result Commit();
    // Every joined file drops its changes; the transaction ends.
    void Rollback();

private:
    Result commitTogether(const std::vector<SbyOpenFile*>& changed);
    void end();

    std::string controlFile_{DefaultControlFile};
    std::vector<SbyOpenFile*> joined_;
};

// The transaction list of the loaded driver.
SbyTransaction& transaction();

// undecided: file's pending-transaction mark names a transaction that its control file still
// holds, so a log prepared for it must be discarded. Transaction numbers are drawn from the
// control file's counter and never twice, and each commit of a file replaces or removes its
// mark, so only a log whose transaction never reached its commit point (and none of whose
// pages has gone home) is undecided. 0, or 5 when the control file cannot be read: the log
// must then stay as it is.
Result TransactionVerdict(SbyOpenFile& file, bool& undecided);

} // namespace qz::sby
