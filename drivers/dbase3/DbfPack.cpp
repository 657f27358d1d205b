/*
 * Packs a table by copying its active records into a temporary table and then swapping the files.
 * The table is flushed first and, when shared, locked as a whole, so the copy reads a complete and
 * steady file. Only after the copy is closed does the old table leave its handle; two renames make
 * the old file the backup and the copy the table, which is opened again under the same handle.
 * Surviving records move up: with record 2 of 5 deleted, old record 3 becomes record 2.
 */
#include "drivers/dbase3/DbfInternal.h"
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/PackNames.h"
#include "drivers/dbase3/RegionLocks.h"
#include "drivers/dbase3/SharedOpen.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qz::xb {
namespace {

std::vector<DbfFieldDef> definitionsOf(const DbfTable& t) {
    std::vector<DbfFieldDef> defs;
    for (const DbfField& f : t.fields) defs.push_back({f.name, f.type, f.length, f.decimals});
    return defs;
}

// Appends the active records of t to the open table copy.
Result copyActive(DbfTable& t, DbfTable& copy) {
    const uint32_t rl = t.header.recordLength;
    // A record longer than BlockBytes would give 0 and the loop would never advance, so at least
    // one record is read at a time.
    const uint32_t chunk = std::max<uint32_t>(1, dbf::BlockBytes / rl);
    std::vector<uint8_t> records(size_t(chunk) * rl);
    for (uint32_t r = 1; r <= t.header.recordCount; r += chunk) {
        // The last chunk is cut to what is left: with chunk 10 and 25 records, the pass at r = 21
        // reads 5.
        const uint32_t n = std::min(chunk, t.header.recordCount - r + 1);
        if (const Result e =
                readExact(t.file, dbf::recordOffset(t, r), records.data(), size_t(n) * rl))
            return e;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* record = &records[size_t(i) * rl];
            if (record[0] != dbf::Active) continue;
            std::memcpy(copy.record.data(), record, rl);
            uint32_t appended = 0;
            if (const Result e = dbf::appendRecord(copy, appended)) return e;
        }
    }
    return dbf::flushBlock(copy);
}

// Writes the packed copy beside the table; the table stays open and unchanged on failure.
Result writeCopy(DbfTable& t, const std::string& temporary) {
    const std::vector<DbfFieldDef> defs = definitionsOf(t);
    if (const Result e = dbfCreate(temporary, defs, t.dialect)) return e;
    std::unique_ptr<DbfTable> copy;
    Result r = dbf::openTable(temporary, t.dialect, copy);
    if (!failed(r)) r = copyActive(t, *copy);
    if (copy) {
        const Result closed = copy->shutdown();
        if (!failed(r)) r = closed;
    }
    if (failed(r)) fileIo().remove(temporary);
    // packTable takes any nonzero result for an error, so a mere warning becomes Ok here.
    return failed(r) ? r : code::Ok;
}

Result packTable(int handle, DbfTable& t) {
    if (t.readOnly) return code::ReadOnly;
    // copyActive reads the file, not the block, so buffered changes must be written first.
    if (const Result e = dbf::flushBlock(t)) return e;
    const bool lockHere = t.shared && t.lockState != lockstate::Whole;
    if (lockHere)
        if (const Result e = lockFile(handle)) return e;
    const PackNames names = packNames(t.name, ".BAK", ".DBF");
    if (const Result e = writeCopy(t, names.temporary)) {
        if (lockHere) static_cast<void>(unlockAll(handle)); // the copy's error comes first
        return e;
    }

    // t dies with old.reset(), so its name and flags are copied while it still exists.
    const std::string name = t.name;
    const uint16_t flags = t.openFlags;
    std::unique_ptr<OpenFile> old = takeHandle(handle);
    Result r = old->shutdown();
    old.reset();
    if (fileIo().exists(names.backup)) fileIo().remove(names.backup);
    if (fileIo().rename(name, names.backup) != 0) {
        r = code::AccessDenied;
        fileIo().remove(names.temporary);
    } else if (fileIo().rename(names.temporary, name) != 0) {
        r = code::AccessDenied;
        fileIo().rename(names.backup, name);
    }
    std::unique_ptr<DbfTable> reopened;
    const Result opened = dbf::openTable(name, flags, reopened);
    if (reopened) putHandle(handle, std::move(reopened));
    return failed(r) ? r : opened;
}

} // namespace

Result dbfPack(int handle) {
    if (!context()) return code::TaskLookupFailed;
    DbfTable* t = dbfTable(handle);
    if (!t) return setError(code::InvalidHandle);
    return setError(packTable(handle, *t));
}

} // namespace qz::xb
