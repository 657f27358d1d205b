#pragma once
#include "drivers/stormbay/OpenFile.h"
#include "drivers/stormbay/WriteControl.h"
#include "platform/core/Result.h"

// Per-operation locking and the crash-safe commit of one Stormbay file.
//
// An operation begins with BeginAccess: a shared file takes its reader slot (read-only mode)
// or the writer lock (write mode) and refreshes its header. It ends with EndWrite: commit,
// release the lock, back to read-only mode, so the next operation sees other users' commits.
//
// A commit never overwrites what the last committed state still needs. Prepare writes every
// changed page that lives below the committed length, and the new header, into a log in the
// file's tail, flushes, points the old header at offset 0 at the log and flushes again: from
// then on the commit is decided. Apply copies the pages home, writes the new header, flushes,
// empties the log and flushes. An opener that finds a log completes it (or, when it belongs
// to a transaction that never reached its commit point, discards it).
namespace qz::sby {

// Takes the operation's lock and refreshes the header, completing or discarding a log left
// by another user. 0, 36 (invalid file or log) or a DOS error of completing the log.
Result BeginAccess(SbyOpenFile& file);
// Leaves read-only mode (releasing a reader slot first). 0, or 5 when no opener of the file
// asked for write access.
Result BeginWrite(SbyOpenFile& file);
// The end of every operation: commits when there are changes, releases the lock and
// returns to read-only mode. 0 or the commit's error.
Result EndWrite(SbyOpenFile& file);

// The end of an operation that changed nothing or dropped its changes: only the lock is let go,
// so there is no result to hear.
void EndUnchanged(SbyOpenFile& file);

// Prepare, then apply when prepare succeeded; nothing without changes. 0 or the DOS error of
// a failed write or flush (the changes are then dropped).
Result Commit(SbyOpenFile& file);
// After Prepare the commit is decided for a file alone and waits for Apply; in a transaction
// it waits for the commit point. On failure the changes are dropped and the error returned.
Result Prepare(SbyOpenFile& file);
void Apply(SbyOpenFile& file);
// Puts the old header back at offset 0 without a log: a prepared commit is discarded. 0, or
// the error of the write or flush (the log may then still be in place).
Result ResetLog(SbyOpenFile& file);
// Forgets every uncommitted change: the file is read again from disk.
void DropChanges(SbyOpenFile& file);

// The write control the record operations of one open file's tables call.
class SbyFileControl final : public SbyWriteControl {
public:
    explicit SbyFileControl(SbyOpenFile& file) : file_(file) {}
    // Switches to write mode and takes the writer lock with a fresh header.
    Result BeginWrite(SbyPhysicalFile& file) override;
    Result Commit(SbyPhysicalFile& file) override;
    bool LockRecord(SbyPhysicalFile& file, const SbyId& record) override;
    void UnlockRecord(SbyPhysicalFile& file, const SbyId& record) override;

private:
    SbyOpenFile& file_;
};

} // namespace qz::sby
