/*
 * Stores texts in a memo file as runs of bytes that start on a block boundary and end with
 * terminators; block 0 is the header, whose first four bytes hold the next free block. An append
 * writes there and moves that number on; a rewrite stays in place when the old memo's blocks
 * suffice and otherwise appends, so the caller's block number can change. Writing to a shared file
 * needs the whole-file lock until the header is written back. A read keeps the text in the memo
 * object and hands out a view of it.
 */
#include "drivers/dbase3/DbtMemo.h"

#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/IndexMemoLocks.h"
#include "drivers/dbase3/RegionLocks.h"
#include "drivers/dbase3/SharedOpen.h"
#include "platform/core/LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace qz::xb {
namespace {

constexpr uint8_t Terminator = 0x1A;
constexpr uint8_t SoftBreak = 0x8D;
constexpr uint32_t MaxChunks = 128;
constexpr size_t ShortestRewriteMeasured = 511;
constexpr int MaxBlockUnits = 32;

// stored includes the two terminators. The result is at least 1, and an exact multiple gets one
// block more: with 512-byte blocks, 511 bytes take 1 and 512 take 2.
uint32_t blocksFor(uint64_t stored) {
    return static_cast<uint32_t>(stored / MemoBlockSize + 1);
}

Result refreshBlockCount(DbtMemo& m) {
    uint64_t size = 0;
    if (fileIo().size(m.file, size) != 0) return code::FileReadFailure;
    // Block 0 is counted too, so rounding down gives the highest block number: with 512-byte
    // blocks, 1300 bytes give 2, and block 2 starts at 1024.
    m.blockCount = static_cast<uint32_t>(std::min<uint64_t>(size / m.blockSize, UINT32_MAX));
    return code::Ok;
}

// A block beyond the known count may have been appended since by another program.
Result checkBlock(DbtMemo& m, uint32_t block) {
    if (block < 1) return code::SeekFailed;
    if (block > m.blockCount)
        if (const Result e = refreshBlockCount(m)) return e;
    return block > m.blockCount ? code::SeekFailed : code::Ok;
}

// Reads the memo at block into out, up to its first terminator. A memo that reaches the end
// of the file without one is corrupted unless endless is accepted (measuring an old memo).
Result readStored(DbtMemo& m, uint32_t block, std::string& out, bool acceptEnd) {
    out.clear();
    uint8_t chunk[MemoBlockSize];
    uint64_t offset = uint64_t(block) * m.blockSize;
    for (uint32_t n = 0; n < MaxChunks; ++n, offset += sizeof chunk) {
        size_t got = 0;
        if (fileIo().read(m.file, offset, chunk, sizeof chunk, got) != 0)
            return code::FileReadFailure;
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(chunk, Terminator, got));
        out.append(reinterpret_cast<const char*>(chunk), end ? size_t(end - chunk) : got);
        if (end) return code::Ok;
        uint64_t size = 0;
        // A short read, or a full one that stops exactly at the end of the file, means that no
        // terminator can follow. If the size query fails, the loop simply goes on to the next
        // chunk.
        if (got < sizeof chunk || (fileIo().size(m.file, size) == 0 && offset + got >= size))
            return acceptEnd ? code::Ok : code::FileCorrupted;
    }
    return code::BadFieldLength;
}

// Compacts in place, as to never passes from. The text "ab", soft break, line feed, "cd" becomes
// "abcd". A soft break as the last byte just ends the loop.
void removeSoftBreaks(std::string& text) {
    size_t to = 0;
    for (size_t from = 0; from < text.size(); ++from) {
        if (static_cast<uint8_t>(text[from]) == SoftBreak) {
            ++from; // the line feed after it goes too
            continue;
        }
        text[to++] = text[from];
    }
    text.resize(to);
}

bool validSoftLineLength(int length) {
    return length == 0 || (length >= 10 && length <= 132);
}

// Whether a rewrite of block with text must append instead.
Result mustAppend(DbtMemo& m, uint32_t block, size_t length, bool& append) {
    append = block == 0;
    // With 512-byte blocks, 510 characters and two terminators fill exactly one block, so up to
    // that length the old memo need not be read.
    if (append || length < ShortestRewriteMeasured) return code::Ok;
    // A local buffer rather than m.text, because the new text may itself be a view that dbtRead
    // handed out from there.
    std::string old;
    if (const Result e = readStored(m, block, old, true)) return e;
    const uint64_t oldBlocks = (old.size() + MemoBlockSize - 1) / MemoBlockSize;
    const uint64_t needed = (length + 2 + MemoBlockSize - 1) / MemoBlockSize;
    // With 512-byte blocks, an old memo of 300 bytes has 1 block; a new text of 600 needs (602 +
    // 511) / 512 = 2 and is appended.
    append = oldBlocks < needed;
    return code::Ok;
}

Result writeMemo(DbtMemo& m, int mode, std::string_view text, uint32_t& block) {
    // The low byte of mode is a soft line length; the bits above it choose between append and
    // rewrite.
    const bool rewrite = (mode & ~0xFF) == MemoRewrite;
    if (!rewrite && (mode & ~0xFF) != MemoAppend) return code::InvalidCommand;
    if (!validSoftLineLength(mode & 0xFF)) return code::InvalidSoftLineLength;
    if (rewrite)
        if (const Result e = block == 0 ? code::Ok : checkBlock(m, block)) return e;
    bool append = true;
    if (rewrite)
        if (const Result e = mustAppend(m, block, text.size(), append)) return e;
    const uint32_t target = append ? m.nextFree() : block;
    const uint64_t offset = uint64_t(target) * m.blockSize;
    static constexpr uint8_t Ending[2] = {Terminator, Terminator};
    // The text goes out before the header, so if this write fails during an append, the next free
    // block has not moved and the space is used again.
    if (const Result e = writeAll(m.file, offset, text.data(), text.size())) return e;
    if (const Result e = writeAll(m.file, offset + text.size(), Ending, sizeof Ending)) return e;
    if (append) {
        // With 512-byte blocks, 600 characters appended at block 8 take 602 / 512 + 1 = 2 blocks,
        // so the next free one is 10.
        putLe32(m.header, target + blocksFor(text.size() + 2));
        block = target;
    }
    if (const Result e = writeAll(m.file, 0, m.header, 4)) return e;
    m.blockCount = std::max(m.blockCount, block);
    return code::Ok;
}

Result writeLocked(DbtMemo& m, int mode, std::string_view text, uint32_t& block) {
    if (text.empty()) return code::BadData;
    if (m.readOnly) return code::ReadOnly;
    const bool lockHere = m.shared && m.lockState != lockstate::Whole;
    if (lockHere && !m.lockOnDemand) return code::MustLockFirst;
    if (lockHere)
        if (const Result e = lockWhole(m, MemoLockLength)) return e;
    Result r = writeMemo(m, mode, text, block);
    if (lockHere) {
        // The lock is given back even after a failed write, whose error then takes precedence.
        const Result unlocked = unlockWhole(m, MemoLockLength);
        if (!r) r = unlocked;
    }
    return r;
}

DbtMemo* selectMemo(int handle) {
    return select<DbtMemo>(handle);
}

} // namespace

uint32_t DbtMemo::nextFree() const {
    return getLe32(header);
}

Result DbtMemo::reloadHeader() {
    if (const Result e = readExact(file, 0, header, sizeof header)) return e;
    return refreshBlockCount(*this);
}

Result DbtMemo::shutdown() {
    Result r = code::Ok;
    // Memo writes go straight to the file, so there is no block to flush. The file is closed even
    // if the unlock fails.
    if (lockState != lockstate::None) r = unlockAllRegions(file);
    lockState = lockstate::None;
    if (file != NoFile && fileIo().close(file) != 0 && !r) r = code::CloseFailure;
    file = NoFile;
    return r;
}

Result dbtCreate(const std::string& name, int dialect, int blockUnits) {
    if (!context()) return code::TaskLookupFailed;
    if (blockUnits < 1 || blockUnits > MaxBlockUnits) return setError(code::InvalidPageSize);
    if (dialect != MemoDialect) return setError(code::InvalidVersion);
    FileId file = NoFile;
    if (const Result e = createExclusive(name, file)) return setError(e);
    // Holds the header block, naming block 1 as the next free one, and a single byte of block 1.
    std::vector<uint8_t> bytes(MemoBlockSize + 1, 0);
    putLe32(bytes.data(), 1);
    bytes[MemoBlockSize] = Terminator;
    Result r = writeAll(file, 0, bytes.data(), bytes.size());
    if (fileIo().close(file) != 0 && !r) r = code::CloseFailure;
    return setError(r);
}

Result dbtOpen(const std::string& name, uint16_t flags, int& handle) {
    handle = -1;
    EngineContext* ctx = context();
    if (!ctx) return code::TaskLookupFailed;
    if (ctx->openHandles >= HandleCount) return setError(code::NoHandles);
    auto m = std::make_unique<DbtMemo>();
    m->applyOpenFlags(static_cast<uint16_t>(flags & ~openflag::DialectMask));
    // A memo file is read and written a memo at a time.
    m->singleRecord = true;
    m->name = name;
    Result r = openShared(name, m->openFlags, m->file);
    uint64_t size = 0;
    if (!r && fileIo().size(m->file, size) != 0) r = code::FileReadFailure;
    if (!r && size < MemoBlockSize) r = code::NotMemoFormat;
    if (!r) r = m->reloadHeader();
    if (failed(r)) {
        if (m->file != NoFile) fileIo().close(m->file);
        return setError(r);
    }
    if (const Result e = addHandle(std::move(m), handle)) return setError(e);
    return setError(r);
}

Result dbtClose(int handle) {
    if (!context()) return code::TaskLookupFailed;
    if (!selectMemo(handle)) return setError(code::InvalidHandle);
    std::unique_ptr<OpenFile> m = takeHandle(handle);
    return setError(m->shutdown());
}

Result dbtRead(int handle, uint32_t block, int mode, std::string_view& text) {
    text = {};
    if (!context()) return code::TaskLookupFailed;
    DbtMemo* m = selectMemo(handle);
    if (!m) return setError(code::InvalidHandle);
    if (mode != MemoAsStored && mode != MemoWithoutSoftBreaks)
        return setError(code::InvalidCommand);
    Result r = checkBlock(*m, block);
    if (!r) r = readStored(*m, block, m->text, false);
    if (r) {
        std::string().swap(m->text);
        return setError(r);
    }
    if (mode == MemoWithoutSoftBreaks) removeSoftBreaks(m->text);
    // The view points into m->text, so the next dbtRead on this handle, or closing it, ends its
    // use.
    text = m->text;
    return setError(code::Ok);
}

Result dbtWrite(int handle, int mode, std::string_view text, uint32_t& block) {
    if (!context()) return code::TaskLookupFailed;
    DbtMemo* m = selectMemo(handle);
    if (!m) return setError(code::InvalidHandle);
    return setError(writeLocked(*m, mode, text, block));
}

} // namespace qz::xb
