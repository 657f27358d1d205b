#pragma once
#include "drivers/dbase3/Dbase3.h"

// The memos of a table: texts in the DBT file beside it, each bound to an M field whose value
// is the memo's first block. Results are engine results or driver error codes.
namespace qz::db3 {

int createMemoFile(const Db3File& file);
// 73 when the file is missing.
int openMemoFile(Db3File& file);
int closeMemoFile(Db3File& file);
int packMemoFile(Db3File& file);
int lockMemoFile(const Db3File& file);
int unlockMemoFile(const Db3File& file);

// Reads every memo of the current record into its buffer (after the fields were read).
int readMemos(Db3File& file);
// Writes every memo into the DBT with the write mode of the record write (0 new, 256 in
// place) and stores its block number into the table's current DBF record.
int writeMemos(Db3File& file, int mode);

} // namespace qz::db3
