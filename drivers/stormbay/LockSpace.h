#pragma once
#include "drivers/stormbay/RecordKeys.h"
#include "platform/core/FileIo.h"
#include "platform/core/Result.h"

#include <cstdint>

// The byte-range locks of a Stormbay file. They lie at offsets from LockBase, beyond any
// data, and never wait: a lock held by another user is a conflict at once.
//
//   lock          offset from LockBase   length  taken by
//   reader slot   n (0 <= n < 1024)      1       a shared file in read-only mode, per operation
//   writer        0                      1024    a shared file in write mode, per operation;
//                                                a deny-write file while a commit is applied
//   record/table  1024 + id              1       a held record, a locked table
//
// The id is the identifier's four stored bytes read as a little-endian number and the sum
// wraps at 2^32. Table and record numbers come from one counter, so they never collide.
namespace qz::sby {

inline constexpr uint32_t LockBase = 0x80000000u;
inline constexpr uint32_t ReaderSlots = 1024;

enum class SbyLock { ReaderSlot, Writer, Identifier };

struct SbyLockRow {
    SbyLock lock;
    uint32_t offset; // added to LockBase, before the slot number or identifier
    uint32_t length;
};

inline constexpr SbyLockRow LockTable[] = {
    {SbyLock::ReaderSlot, 0, 1},
    {SbyLock::Writer, 0, ReaderSlots},
    {SbyLock::Identifier, ReaderSlots, 1},
};

struct SbyLockRange {
    uint32_t offset;
    uint32_t length;
};
// n is the reader slot or the identifier as a little-endian number; 0 for the writer lock.
SbyLockRange lockRange(SbyLock lock, uint32_t n);
uint32_t identifierLockNumber(const SbyId& id);

// The locks one physical file holds around its operations.
class SbyOperationLocks {
public:
    explicit SbyOperationLocks(FileId handle) : handle_(handle) {}

    // Both retry without limit while another user holds the lock. The reader slot starts at
    // the run-time clock modulo 1024, moves on while busy and is kept for the next time.
    void TakeReaderSlot();
    void TakeWriterLock();
    // Releases whichever of the two is held.
    void Release();
    bool holdsReaderSlot() const { return held_ == Held::Reader; }
    bool holdsWriterLock() const { return held_ == Held::Writer; }

private:
    enum class Held { None, Reader, Writer };
    // True when taken, false while another user holds it.
    bool tryLock(SbyLockRange range);

    FileId handle_;
    Held held_ = Held::None;
    bool slotChosen_ = false;
    uint32_t slot_ = 0;
};

// A record or table lock: 0, or LockViolation (33) while another user holds it. A file
// layer without lock support counts as success; any other failure is internal.
Result LockRecord(FileId handle, const SbyId& id);
// Errors are ignored.
void UnlockRecord(FileId handle, const SbyId& id);

} // namespace qz::sby
