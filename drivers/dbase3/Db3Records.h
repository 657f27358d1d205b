#pragma once
#include "drivers/dbase3/Dbase3.h"
#include <vector>

#include <cstdint>

// Reading and writing single records, shared by the record operations and the sequences.
namespace qz::db3 {

// The hold gate before a read: 0, or 43 when the record-count lock was not had in time.
int enterHold(Db3File& file);
// After a read: locks the record read as the held record (43 when not had in time) and reads
// it again, since its holder may have changed it between the read and the lock (43 too when
// it no longer has the values of the key that found it); or releases the held record when
// no hold was set. result is the read's; the combined result.
int finishHold(Db3File& file, int result, uint32_t record, const Db3Key* key = nullptr);
void releaseHeld(Db3File& file);

// Loads record r into the table's DBF record: 35 for a deleted record unless IGNORESTATUS is
// on, 43 when access was refused.
int loadRecord(Db3File& file, uint32_t record);
// Unpacks the loaded record into the record buffer with its memos (unless suppressed),
// keeps the watch copy when watching, and makes it current.
int unpackRecord(Db3File& file, uint32_t record);

// Whether the record buffer duplicates a unique key; excluded is a record number whose own
// entry does not count (0 for none). Returns an error, 0 when the test ran.
int duplicates(Db3File& file, const Db3Key& key, uint32_t excluded, bool& duplicate);
int duplicatesAny(Db3File& file, uint32_t excluded, bool& duplicate);

// The region locks a write to a shared table would take on demand, taken together before its
// first write, so that a refused write leaves nothing behind: the record (unless held), the
// record count (appends and the header date), the maintained indexes and the memo file.
// Released again when it goes; nothing to take while the table is locked by OP_LOCK.
class WriteLocks {
public:
    explicit WriteLocks(Db3File& file) : file_(file) {}
    ~WriteLocks();
    WriteLocks(const WriteLocks&) = delete;
    WriteLocks& operator=(const WriteLocks&) = delete;
    // record 0: none. The engine's result: 0, or the refusal of the first lock not had.
    int take(uint32_t record, bool indexes, bool memo);

private:
    Db3File& file_;
    uint32_t record_ = 0;
    bool count_ = false;
    bool memo_ = false;
    std::vector<int> indexes_;
};

} // namespace qz::db3
