#pragma once
#include "drivers/stormbay/TableRecords.h"

// The memos of a data record: each memo's text without its trailing blanks, cut into chunks of
// 256 bytes stored under their offsets. The texts live in the table's memo buffers.
namespace qz::sby {

inline constexpr size_t MemoChunkBytes = 256;

enum class SbyMemoWrite {
    Add,    // store every chunk
    Change, // keep stored chunks that are equal, replace the others
    Delete, // remove every chunk
};

// Fills each memo buffer with the record's text and blanks after it.
void ReadMemos(SbyTable& table, const SbyId& record);
void WriteMemos(SbyTable& table, const SbyId& record, SbyMemoWrite mode);

} // namespace qz::sby
