#pragma once
#include "drivers/dbase3/OpenFile.h"
#include "drivers/dbase3/XbCodes.h"

#include <cstdint>
#include <string>
#include <string_view>

// DBT memo files (dBase III form, 512-byte blocks). Block 0 is the header: its first 4 bytes
// hold the next free block, where the next appended memo starts. A memo is its text followed by
// 0x1A 0x1A and takes floor((length + 2) / 512) + 1 whole blocks. Every call selects its memo
// file by engine handle (InvalidHandle otherwise), needs the calling process's engine context
// (TaskLookupFailed) and leaves its result in the error register.
namespace qz::xb {

inline constexpr uint32_t MemoBlockSize = 512;
inline constexpr int MemoDialect = 1;

// Read modes: the text as stored, or without its soft line breaks (0x8D and the byte after).
inline constexpr int MemoAsStored = 0;
inline constexpr int MemoWithoutSoftBreaks = 256;
// Write modes: append a new memo, or rewrite the memo at the given block when the text fits
// there (else append). The low byte is a soft line length: 0 or 10..132.
inline constexpr int MemoAppend = 0;
inline constexpr int MemoRewrite = 256;

// The control block of one open memo file.
struct DbtMemo final : OpenFile {
    static constexpr FileKind Kind = FileKind::Memo;
    DbtMemo() : OpenFile(Kind) {}
    Result shutdown() override;
    Result reloadHeader() override;

    int dialect = MemoDialect;
    uint8_t header[24] = {}; // the first header bytes, next free block first
    uint32_t blockSize = MemoBlockSize;
    uint32_t blockCount = 0; // file size / block size, raised as memos are appended
    std::string text;        // the last memo read

    uint32_t nextFree() const;
};

// Writes a new memo file: the header block with next free block 1 and the byte 0x1A (513
// bytes). Dialect 1 only (InvalidVersion); block size in 512-byte units, 1..32 (InvalidPageSize).
Result dbtCreate(const std::string& name, int dialect, int blockUnits);
// Opens a memo file (open flags as for tables, without a dialect). NotMemoFormat when it is
// shorter than one block. On failure handle is -1.
Result dbtOpen(const std::string& name, uint16_t flags, int& handle);
Result dbtClose(int handle);

// Reads the memo at block (1..block count, else SeekFailed). The text stays valid until the
// next read of this memo file. FileCorrupted when the file ends before a terminator,
// BadFieldLength for a memo of more than 128 blocks.
Result dbtRead(int handle, uint32_t block, int mode, std::string_view& text);
// Writes text (BadData when empty). MemoAppend sets block to the new memo's block; MemoRewrite
// keeps block when the text fits the old memo's blocks, else appends and sets block. A block
// of 0 (no memo yet) always appends. A shared file must be locked (or opened with lock on
// demand): MustLockFirst otherwise.
Result dbtWrite(int handle, int mode, std::string_view text, uint32_t& block);

// Copies every memo that the table's M fields name into a fresh memo file, rewriting the
// fields with the new block numbers; the old file stays beside it with the extension .BKT.
// The memo handle stays valid.
Result dbtPack(int memoHandle, int tableHandle);

} // namespace qz::xb
