/*
 * Keeps memo texts in step between their buffers and the DBT file. A table field holds only the
 * number of a memo's first block: reading starts from that number in the record buffer, and
 * writing ends by putting the new number into the table's DBF record, so writeMemos must run
 * before that record is written. file.memo is the shared handle; while it is negative, closing,
 * packing, locking and unlocking do nothing and succeed.
 */
#include "drivers/dbase3/Db3Memos.h"

#include "drivers/dbase3/Db3Report.h"
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/DbtMemo.h"
#include "drivers/dbase3/IndexMemoLocks.h"
#include "platform/core/Charset.h"
#include "platform/core/Operations.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace qz::db3 {
namespace {

constexpr int kMemoFileMissing = 73;

// The field holds the block either as up to ten digits or as a 32-bit integer. As digits, "
// 12" gives 12 and a blank field gives 0, which means no memo.
uint32_t boundBlock(const Db3File& file, const Db3Memo& memo) {
    const frame::FieldInfo& entry = file.entries[static_cast<size_t>(memo.field)];
    const uint8_t* at = file.record + entry.offset;
    if (memo.boundToString) {
        const std::string text(reinterpret_cast<const char*>(at),
                               std::min<size_t>(10, entry.totalSize()));
        return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    }
    uint32_t block = 0;
    std::memcpy(&block, at, sizeof block);
    return block;
}

bool converts(const Db3File& file, const Db3Memo& memo) {
    return file.oem() && !(memo.attributes & memoattr::Raw);
}

// The buffer is blanked first, so a short text ends up padded with spaces. The incomplete mark is
// raised before the read and cleared only after the copy; after a failure writeMemo skips this
// memo, so blanks never replace the stored text.
int readMemo(Db3File& file, Db3Memo& memo) {
    char* buffer = memo.buffer->data();
    std::memset(buffer, ' ', memo.size);
    const uint32_t block = boundBlock(file, memo);
    memo.block = block; // a put rewrites this record's own memo, never an earlier one's
    memo.incomplete = false;
    if (block == 0) return err::None;
    memo.incomplete = true;
    std::string_view stored;
    if (const xb::Result r = xb::dbtRead(file.memo, block, xb::MemoAsStored, stored); stops(r))
        return r;
    std::string text(stored);
    if (converts(file, memo)) oemToAnsi(reinterpret_cast<uint8_t*>(text.data()), text.size());
    // Must precede the copy: a stored text of 300 bytes for a memo of 256 is refused, not cut.
    if (text.size() > memo.size) return xb::code::BadFieldLength;
    std::memcpy(buffer, text.data(), text.size());
    memo.incomplete = false;
    return err::None;
}

// Works on a copy, so the OEM conversion leaves the buffer as it was. Unless the memo is Raw,
// trailing spaces and zero bytes are cut: "AB  " is stored as "AB". A Raw memo is written at its
// full size.
int writeMemo(Db3File& file, Db3Memo& memo, int mode) {
    if (memo.incomplete) return err::None;
    std::string text(memo.buffer->data(), memo.size);
    if (!(memo.attributes & memoattr::Raw)) {
        const size_t end = text.find_last_not_of(std::string_view(" \0", 2));
        text.resize(end == std::string::npos ? 0 : end + 1);
    }
    if (converts(file, memo)) ansiToOem(reinterpret_cast<uint8_t*>(text.data()), text.size());
    uint32_t block = mode == xb::WriteUpdate ? memo.block : 0;
    if (text.empty()) {
        // An empty text writes nothing to the DBT; block 0 in the field makes the next read give a
        // blank memo.
        block = 0;
    } else {
        const int memoMode = mode == xb::WriteUpdate ? xb::MemoRewrite : xb::MemoAppend;
        if (const xb::Result r = xb::dbtWrite(file.memo, memoMode, text, block); stops(r)) return r;
    }
    memo.block = block;
    const int column = file.fields[static_cast<size_t>(memo.field)].dbfField;
    return xb::dbfFieldPut(file.table, column, &block);
}

} // namespace

int createMemoFile(const Db3File& file) {
    return xb::dbtCreate(file.memoName, xb::MemoDialect, 1);
}

int openMemoFile(Db3File& file) {
    if (file.memo >= 0) return err::None;
    int handle = -1;
    const uint16_t flags = static_cast<uint16_t>(file.openFlags & ~xb::openflag::DialectMask);
    const xb::Result r = xb::dbtOpen(file.memoName, flags, handle);
    if (r == xb::code::FileNotFound) return kMemoFileMissing;
    if (stops(r)) return r;
    file.memo = handle;
    file.set(opt::MemoOpen, true);
    return err::None;
}

int closeMemoFile(Db3File& file) {
    if (file.memo < 0) return err::None;
    const xb::Result r = xb::dbtClose(file.memo);
    // The handle is forgotten even when the close fails, so it can't be closed twice.
    file.memo = -1;
    file.set(opt::MemoOpen, false);
    return r;
}

int packMemoFile(Db3File& file) {
    return file.memo < 0 ? err::None : int(xb::dbtPack(file.memo, file.table));
}

int lockMemoFile(const Db3File& file) {
    return file.memo < 0 ? err::None : int(xb::memoLock(file.memo));
}

int unlockMemoFile(const Db3File& file) {
    return file.memo < 0 ? err::None : int(xb::memoUnlock(file.memo));
}

int readMemos(Db3File& file) {
    for (auto& memo : file.memos)
        if (const int e = readMemo(file, *memo)) return e;
    return err::None;
}

int writeMemos(Db3File& file, int mode) {
    for (auto& memo : file.memos)
        if (const int e = writeMemo(file, *memo, mode); stops(e)) return e;
    return err::None;
}

} // namespace qz::db3
