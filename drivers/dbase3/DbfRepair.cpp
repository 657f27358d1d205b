/*
 * Works out from the file size how many whole records a table holds, and can make the header
 * agree. The repair is refused for a read-only or shared table; it flushes, measures the file,
 * puts the end marker after the last whole record, cuts the rest and then writes the count.
 */
#include "drivers/dbase3/DbfInternal.h"
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/SharedOpen.h"

namespace qz::xb {
namespace {

Result heldBy(const DbfTable& t, uint32_t& held) {
    uint64_t size = 0;
    if (fileIo().size(t.file, size) != 0) return code::FileReadFailure;
    // The guards keep the subtraction from wrapping and the division from meeting zero. With a
    // 97-byte header and 20-byte records, 165 bytes hold 3 records and the odd 8 bytes are
    // dropped.
    const uint64_t records = size <= t.header.headerLength || t.header.recordLength == 0
                                 ? 0
                                 : (size - t.header.headerLength) / t.header.recordLength;
    held = records > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(records);
    return code::Ok;
}

} // namespace

Result dbfRecordsHeld(int handle, uint32_t& held) {
    held = 0;
    if (!context()) return code::TaskLookupFailed;
    const DbfTable* t = dbfTable(handle);
    if (!t) return setError(code::InvalidHandle);
    return setError(heldBy(*t, held));
}

Result dbfRepairCount(int handle, uint32_t& count) {
    if (!context()) return code::TaskLookupFailed;
    DbfTable* t = dbfTable(handle);
    if (!t) return setError(code::InvalidHandle);
    if (t->readOnly) return setError(code::ReadOnly);
    if (t->shared) return setError(code::MustLockFirst);
    // Appended records still in the block must reach the file before its size is measured.
    if (const Result e = dbf::flushBlock(*t)) return setError(e);
    if (const Result e = heldBy(*t, count)) return setError(e);
    const uint64_t end = t->header.headerLength + uint64_t(count) * t->header.recordLength;
    const uint8_t eof = dbf::EndOfFile;
    t->header.recordCount = count;
    // The end marker goes where the last whole record ends; a part of one after it is cut.
    if (const Result e = writeAll(t->file, end, &eof, 1)) return setError(e);
    if (fileIo().truncate(t->file, end + 1) != 0) return setError(code::FileWriteFailure);
    if (const Result e = dbf::writeHeaderDate(*t, true)) return setError(e);
    // Makes the next block read load from the file again; the flush above left no changes in the
    // block to lose.
    t->block.loaded = 0;
    return setError(fileIo().flush(t->file) == 0 ? code::Ok : code::FlushFailure);
}

} // namespace qz::xb
