#include "drivers/stormbay/Commit.h"
#include "drivers/stormbay/SbyHandlers.h"
#include "drivers/stormbay/Transaction.h"

namespace qz::sby {
namespace {

// A batch commits once its file holds this many changed pages, and at its end.
constexpr size_t BatchCommitPages = 40;

bool inTransaction(SbyFileRecord& rec) {
    return (rec.frame.state & frame::ST_TRANSACTION) || rec.file().joined;
}

} // namespace

// Every operation ends here: its changes are committed and its lock released, unless a
// transaction keeps them for its commit or an unfinished batch gathers them. A file that
// another table of the same DOS file joined to a transaction is left to that transaction.
int afterOperation(frame::Call& call) {
    if (!call.file->driverFile) return 0;
    SbyFileRecord& rec = fileRecord(call);
    if (!rec.open || inTransaction(rec)) return 0;
    SbyPhysicalFile& phys = rec.file().file();
    if ((rec.frame.state & frame::ST_BATCH) && !phys.readOnlyMode() &&
        phys.changedCount() < BatchCommitPages)
        return 0;
    return EndWrite(rec.file());
}

int opBeginBatch(frame::Call&) {
    return 0;
}

int opEndBatch(frame::Call& call) {
    SbyFileRecord& rec = fileRecord(call);
    return inTransaction(rec) ? 0 : int(EndWrite(rec.file()));
}

int opBeginTransaction(frame::Call& call) {
    return transaction().Join(fileRecord(call).file());
}

int opCommit(frame::Call& call) {
    const int rc = transaction().Commit();
    const int ended = EndWrite(fileRecord(call).file());
    return rc != 0 ? rc : ended;
}

int opRollback(frame::Call& call) {
    transaction().Rollback();
    return EndWrite(fileRecord(call).file());
}

} // namespace qz::sby
