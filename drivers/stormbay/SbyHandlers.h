#pragma once
#include "drivers/frame/Dispatch.h"
#include "drivers/stormbay/Stormbay.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The pieces of the Stormbay driver, one file each: attach, file operations, record
// operations, sequences, holds and locks, batches and transactions, options and import.
namespace qz::sby {

inline SbyFileRecord& fileRecord(frame::Call& call) {
    return call.record<SbyFileRecord>();
}

// --- attach (SbyDriverAttach.cpp) -------------------------------------------------------------
int attachFile(FileDeclaration* file);
void releaseFile(FileDeclaration* file);
// Points the declaration's key and memo descriptors at the description's records, or takes
// them back.
void bindDescriptors(SbyFileRecord& rec);
void unbindDescriptors(SbyFileRecord& rec);

// --- access to the open table ---------------------------------------------------------------
// The operation's reader slot (or writer lock) with a fresh header, before the tree is read.
int beginAccess(SbyFileRecord& rec);
// Write mode with the writer lock.
int beginWrite(SbyFileRecord& rec);
// The record buffer as an image of the table's record length (a shorter buffer is padded
// with zero bytes).
SbyImage recordImage(SbyFileRecord& rec);
// The key argument of this file's declaration; null when the descriptor is not one of its
// keys.
const SbyKey* keyArgument(frame::Call& call);
// The key's encoded value from an image.
Bytes keyValue(SbyFileRecord& rec, const SbyKey& key, SbyImage image);
// The key entry's key for (value, record) in the table.
Bytes entryKey(SbyFileRecord& rec, const SbyKey& key, SbyImage value, const SbyId& record);
// A record number from the first four bytes of a position text.
std::optional<SbyId> positionRecord(std::string_view text);

// --- file operations (SbyFileOps.cpp) -------------------------------------------------------
int openTable(SbyFileRecord& rec, uint16_t mode);
int closeTable(SbyFileRecord& rec);
int opOpen(frame::Call& call);
int opClose(frame::Call& call);
int opCreate(frame::Call& call);
int opRemove(frame::Call& call);
int opCopy(frame::Call& call);
int opRename(frame::Call& call);
int opName(frame::Call& call);
int opEmpty(frame::Call& call);
int opPack(frame::Call& call);
int opBuildKey(frame::Call& call);
int opBuildAll(frame::Call& call);
int opBuildDynamic(frame::Call& call);

// --- record operations (SbyRecordOps.cpp) ---------------------------------------------------
int opAdd(frame::Call& call);
int opAppend(frame::Call& call);
int opPut(frame::Call& call);
int opPutPointer(frame::Call& call);
int opDelete(frame::Call& call);
int opGetByKey(frame::Call& call);
int opGetByPointer(frame::Call& call);
int opGetByKeyPointer(frame::Call& call);
int opGetByPosition(frame::Call& call);
int opGetByKeyPosition(frame::Call& call);
int opPointer(frame::Call& call);
int opKeyPointer(frame::Call& call);
int opPosition(frame::Call& call);
int opKeyPosition(frame::Call& call);
int opRecords(frame::Call& call);
int opKeyRecords(frame::Call& call);
int opBytes(frame::Call& call);
int opDuplicateAny(frame::Call& call);
int opDuplicateKey(frame::Call& call);

// --- sequences (SbySequence.cpp) ------------------------------------------------------------
// Forgets the sequence: no start set, record order.
void resetSequence(SbyFileRecord& rec);
int opSetFile(frame::Call& call);
int opSetFileKey(frame::Call& call);
int opSetFilePointer(frame::Call& call);
int opSetKey(frame::Call& call);
int opSetKeyValue(frame::Call& call);
int opSetKeyRecord(frame::Call& call);
int opSetKeyValuePointer(frame::Call& call);
int opResetFile(frame::Call& call);
int opResetKey(frame::Call& call);
int opNext(frame::Call& call);
int opPrevious(frame::Call& call);
int opEof(frame::Call& call);
int opBof(frame::Call& call);
int opSkip(frame::Call& call);
int opCurrentKey(frame::Call& call);

// --- holds, watches and locks (SbyHolds.cpp) ------------------------------------------------
// Reads data record R into the record buffer and the memo buffers with the requests of the
// next read (hold, watch, skip memos): 0, 35 or 43. stored, when given, is R's data as a
// step has just found it.
int readRecord(SbyFileRecord& rec, const SbyId& record,
               std::optional<std::string_view> stored = std::nullopt);
// Unlocks a held record.
void endHold(SbyFileRecord& rec);
// Runs a read, retrying while the record is held by another user as the hold request says.
int holdingRead(SbyFileRecord& rec, const std::function<int()>& attempt);
int opHoldNext(frame::Call& call);
int opHoldNextTimed(frame::Call& call);
int opRelease(frame::Call& call);
int opWatchNext(frame::Call& call);
int opNoMemoNext(frame::Call& call);
int opLock(frame::Call& call);
int opLockTimed(frame::Call& call);
int opUnlock(frame::Call& call);

// --- batches and transactions (SbyBatch.cpp) ------------------------------------------------
int afterOperation(frame::Call& call);
int opBeginBatch(frame::Call& call);
int opEndBatch(frame::Call& call);
int opBeginTransaction(frame::Call& call);
int opCommit(frame::Call& call);
int opRollback(frame::Call& call);

// --- options and import (SbyOptions.cpp, SbyImport.cpp) --------------------------------------
bool sendOption(frame::Call& call, int& error);
// The first table name of an open DOS file after `after` in key order (byte for byte);
// empty when none follows.
std::string nextTableName(SbyOpenFile& file, std::string_view after);
int importFile(frame::Call& call);

} // namespace qz::sby
