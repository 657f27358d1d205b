/*
 * Compacts a memo file by copying the memos that the table's records name into a temporary file,
 * then swapping that file in under the old name. packMemo drives the steps: flush and lock the
 * table, copyMemos, rewriteRecords, close the copy, rename, reopen. The list of Moved entries
 * links the two passes over the table: the copy pass fills it, and the rewrite pass reads it to
 * set new blocks or restore old ones.
 */
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/DbtMemo.h"
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/PackNames.h"

#include <string>
#include <vector>

namespace qz::xb {
namespace {

// One memo field whose block changes.
struct Moved {
    uint32_t record;
    int field;
    uint32_t from;
    uint32_t to;
};

// Copies the memos that the records name into the open memo file copy.
Result copyMemos(int memoHandle, int tableHandle, int copy, std::vector<Moved>& moved) {
    const DbfTable* t = dbfTable(tableHandle);
    uint32_t count = 0;
    if (const Result e = dbfRecordCount(tableHandle, count); failed(e)) return e;
    for (uint32_t r = 1; r <= count; ++r) {
        if (const Result e = dbfRead(tableHandle, r); failed(e)) return e;
        for (size_t f = 0; f < t->fields.size(); ++f) {
            if (t->fields[f].type != 'M') continue;
            uint32_t block = 0;
            if (const Result e = dbfFieldGet(tableHandle, int(f), &block); failed(e)) return e;
            if (block == 0) continue;
            std::string_view text;
            // The view lasts until the next read of memoHandle; the write below goes to a
            // different memo file, so the text needs no copy of its own.
            if (const Result e = dbtRead(memoHandle, block, MemoAsStored, text)) return e;
            // Stays 0 for an empty memo, because dbtWrite refuses empty text; setBlock then blanks
            // the field. Otherwise it receives the appended block: in the fresh file a first memo
            // of 600 bytes takes floor(602 / 512) + 1 = 2 blocks, so it starts at block 1 and the
            // next one at block 3.
            uint32_t to = 0;
            if (!text.empty())
                if (const Result e = dbtWrite(copy, MemoAppend, text, to)) return e;
            moved.push_back({r, int(f), block, to});
        }
    }
    return code::Ok;
}

Result setBlock(int tableHandle, const Moved& m, uint32_t block) {
    if (const Result e = dbfRead(tableHandle, m.record); failed(e)) return e;
    if (const Result e = block ? dbfFieldPut(tableHandle, m.field, &block)
                               : dbfFieldPutText(tableHandle, m.field, "");
        failed(e))
        return e;
    uint32_t r = m.record;
    const Result e = dbfWrite(tableHandle, WriteUpdate, r);
    // A status that is not a failure becomes Ok here, because the loop in rewriteRecords stops on
    // any nonzero result.
    return failed(e) ? e : code::Ok;
}

// Points the records at the copied memos. The records only change once every memo is copied,
// and a failure puts back the blocks already changed, so the table never names a memo of a
// file that is then thrown away.
Result rewriteRecords(int tableHandle, const std::vector<Moved>& moved) {
    Result e = code::Ok;
    size_t done = 0;
    // done also counts the entry whose setBlock failed, so the restore below covers it: when the
    // third entry fails, done is 3 and entries 0 to 2 are put back.
    for (; done < moved.size() && !e; ++done)
        e = setBlock(tableHandle, moved[done], moved[done].to);
    if (!e && failed(dbfFlush(tableHandle))) e = getError();
    if (!e) return code::Ok;
    // Best effort back to the old blocks; the first failure is what the caller hears.
    for (size_t j = 0; j < done; ++j)
        static_cast<void>(setBlock(tableHandle, moved[j], moved[j].from));
    static_cast<void>(dbfFlush(tableHandle));
    return e;
}

Result packMemo(int memoHandle, DbtMemo& m, int tableHandle) {
    if (m.readOnly) return code::ReadOnly;
    if (!dbfTable(tableHandle)) return code::InvalidHandle;
    if (const Result e = dbfFlush(tableHandle); failed(e)) return e;
    DbfTable* t = dbfTable(tableHandle);
    // A whole-file lock that the caller already holds is neither taken again nor released here.
    const bool lockHere = t->shared && t->lockState != lockstate::Whole;
    if (lockHere)
        if (const Result e = lockFile(tableHandle); failed(e)) return e;

    const PackNames names = packNames(m.name, ".BKT", ".DBT");
    Result r = dbtCreate(names.temporary, m.dialect, 1);
    int copy = -1;
    if (!r) r = dbtOpen(names.temporary, 0, copy);
    std::vector<Moved> moved;
    if (!failed(r)) r = copyMemos(memoHandle, tableHandle, copy, moved);
    if (!failed(r)) r = rewriteRecords(tableHandle, moved);
    if (lockHere) {
        const Result unlocked = unlockAll(tableHandle);
        if (!failed(r)) r = unlocked;
    }
    if (copy >= 0) {
        const Result closed = dbtClose(copy);
        if (!failed(r)) r = closed;
    }
    if (failed(r)) {
        fileIo().remove(names.temporary);
        return r;
    }

    // m dies with the control block at old.reset(), so its name and flags must be copied before
    // that.
    const std::string name = m.name;
    const uint16_t flags = m.openFlags;
    std::unique_ptr<OpenFile> old = takeHandle(memoHandle);
    r = old->shutdown();
    old.reset();
    if (fileIo().exists(names.backup)) fileIo().remove(names.backup);
    if (fileIo().rename(name, names.backup) != 0) {
        r = code::AccessDenied;
        fileIo().remove(names.temporary);
    } else if (fileIo().rename(names.temporary, name) != 0) {
        r = code::AccessDenied;
        fileIo().rename(names.backup, name);
    }
    int reopened = -1;
    const Result opened = dbtOpen(name, flags, reopened);
    // The reopened file may land in another slot, say 2 when memoHandle is 5; it is then moved to
    // slot 5, which takeHandle left free above.
    if (reopened >= 0 && reopened != memoHandle) putHandle(memoHandle, takeHandle(reopened));
    return failed(r) ? r : opened;
}

} // namespace

Result dbtPack(int memoHandle, int tableHandle) {
    if (!context()) return code::TaskLookupFailed;
    DbtMemo* m = select<DbtMemo>(memoHandle);
    if (!m) return setError(code::InvalidHandle);
    return setError(packMemo(memoHandle, *m, tableHandle));
}

} // namespace qz::xb
