#include "drivers/dbase3/BufferSettings.h"
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/IndexMemoLocks.h"
#include "drivers/dbase3/NdxInternal.h"
#include "drivers/dbase3/RegionLocks.h"
#include "drivers/dbase3/SharedOpen.h"

#include <cctype>
#include <cstring>

namespace qz::xb {
namespace ndx {
namespace {

constexpr size_t ItemBytes = 508; // a page less its key count
constexpr uint16_t SmallestKeysPerPage = 2;

bool itemSizeFits(uint16_t keyLength, uint16_t itemSize) {
    // Clears the lowest bit. Key length 9 thus accepts item sizes 17, 18 and 20: the plain key, 9
    // + 1 = 10, and 9 + 3 = 12, each with the 8-byte item header.
    const auto even = [](int n) { return n & ~1; };
    return itemSize == keyLength + ItemHeader || itemSize == even(keyLength + 1) + ItemHeader ||
           itemSize == even(keyLength + 3) + ItemHeader;
}

// The header checks, in the order open makes them.
Result loadHeader(NdxIndex& x) {
    const uint8_t* h = x.header.data();
    x.root = getLe32(h);
    x.pageCount = getLe32(h + 4);
    x.keyLength = getLe16(h + 12);
    x.keysPerPage = getLe16(h + 14);
    x.numeric = getLe16(h + 16) & 1;
    x.itemSize = getLe16(h + 18);
    x.unique = h[UniqueOffset] == 1;
    if (x.keyLength < 1 || x.keyLength > MaxCharacterKey) return code::InvalidKeyLength;
    if (!itemSizeFits(x.keyLength, x.itemSize)) return code::ItemLengthIncorrect;
    if (x.root < 1 || x.root > x.pageCount) return code::InvalidRootPage;
    if (size_t(x.keysPerPage) * x.itemSize > ItemBytes) return code::BadMaxKeysPerPage;
    // A page must split into two that each hold a key.
    if (x.keysPerPage < SmallestKeysPerPage) return code::BadMinKeysPerPage;
    const char* text = reinterpret_cast<const char*>(h + ExpressionOffset);
    // The search ends after 224 bytes, so text without a terminator cannot run past the header.
    const std::string_view stored(text, strnlen(text, HeaderBytes - ExpressionOffset));
    if (const int e = normalizeKeyExpression(stored, x.expression)) return e;
    // 31 keys per page give 15 here and 16 for halfHigh, which takes the odd key.
    x.halfLow = static_cast<uint16_t>(x.keysPerPage / 2);
    x.halfHigh = static_cast<uint16_t>(x.keysPerPage - x.halfLow);
    // The right-most child of an interior page follows its keys.
    x.maxInterior = std::min<uint16_t>(x.keysPerPage, (NdxPageSize - 8) / x.itemSize);
    return code::Ok;
}

Result openIndex(const std::string& name, uint16_t flags, std::unique_ptr<NdxIndex>& out) {
    auto x = std::make_unique<NdxIndex>();
    x->applyOpenFlags(static_cast<uint16_t>(flags & ~openflag::DialectMask));
    x->name = name;
    Result r = openShared(name, x->openFlags, x->file);
    if (!r) r = readExact(x->file, 0, x->header.data(), x->header.size());
    if (!r) r = loadHeader(*x);
    if (!r) {
        // A cache that stops short still serves from three pages up.
        static_cast<void>(allocateCache(*x, indexCachePages(x->singleRecord, 0)));
        if (x->cache.slots.size() < size_t(MinIndexPages)) r = code::MemoryAllocation;
    }
    uint64_t size = 0;
    if (!r && fileIo().size(x->file, size) != 0) r = code::FileReadFailure;
    // SizeMismatch does not count as a failure below: the index opens and the caller still gets
    // the status.
    if (!r && size != uint64_t(x->pageCount) * NdxPageSize) r = code::SizeMismatch;
    if (failed(r)) {
        if (x->file != NoFile) fileIo().close(x->file);
        return r;
    }
    out = std::move(x);
    return r;
}

Result flushIndex(NdxIndex& x) {
    // Pages go out before the root and page count that refer to them; if a page write fails, the
    // header is not written.
    if (const Result e = flushPages(x)) return e;
    return writeCounts(x);
}

} // namespace

Result NdxIndex::reloadHeader() {
    // Only another program can have changed the header or the pages of a shared index.
    if (!shared) return code::Ok;
    // Cached pages may be as outdated as the root, so both go, and the path into those pages is
    // cleared below.
    if (const Result e = dropPages(*this)) return e;
    // Just root and page count are read again; key length, item size and the limits derived from
    // them stay as they were at open.
    if (const Result e = readExact(file, 0, header.data(), 8)) return e;
    root = getLe32(header.data());
    pageCount = getLe32(header.data() + 4);
    path.clear();
    return code::Ok;
}

Result NdxIndex::shutdown() {
    // A failed step does not stop the later ones, and the first error is the one returned. The
    // flush comes first, while the lock is still held and the file open.
    Result r = readOnly ? code::Ok : flushIndex(*this);
    if (lockState != lockstate::None) {
        const Result unlocked = unlockAllRegions(file);
        if (!r) r = unlocked;
    }
    lockState = lockstate::None;
    if (file != NoFile && fileIo().close(file) != 0 && !r) r = code::CloseFailure;
    file = NoFile;
    return r;
}

Result beginChange(NdxIndex& x, bool& lockedHere) {
    lockedHere = false;
    if (x.readOnly) return code::ReadOnly;
    x.path.clear(); // the current entry does not survive a change
    if (!x.shared || x.lockState == lockstate::Whole) return code::Ok;
    if (!x.lockOnDemand) return code::MustLockFirst;
    if (const Result e = lockWhole(x, IndexLockLength)) return e;
    // Set only once the lock is held, so endChange does not release a lock the caller already had.
    lockedHere = true;
    return code::Ok;
}

Result endChange(NdxIndex& x, bool lockedHere, Result r) {
    x.path.clear();
    if (!lockedHere) return r;
    const Result unlocked = unlockWhole(x, IndexLockLength);
    // A failure of the operation outranks one of the unlocking. A status that is no failure, such
    // as PastEnd from a removal, is returned when unlocking worked.
    return failed(r) ? r : (failed(unlocked) ? unlocked : r);
}

} // namespace ndx

using ndx::NdxIndex;

Result ndxCreate(const std::string& name, uint8_t typeLetter, int keyLength,
                 std::string_view expression) {
    if (!context()) return code::TaskLookupFailed;
    std::string stored;
    if (const int e = normalizeKeyExpression(expression, stored)) return setError(e);
    uint16_t keyType = 0;
    switch (std::toupper(typeLetter & 0x7F)) {
    case 'C':
        if (keyLength < 1 || keyLength > MaxCharacterKey) return setError(code::InvalidKeyLength);
        break;
    case 'N':
    case 'D':
        keyLength = 8;
        keyType = 1;
        break;
    default:
        return setError(code::InvalidKeyType);
    }
    std::vector<uint8_t> bytes(2 * NdxPageSize, 0);
    uint8_t* h = bytes.data();
    const auto itemSize = static_cast<uint16_t>(keyLength + ndx::ItemHeader);
    putLe32(h, 1);
    putLe32(h + 4, 2);
    putLe16(h + 12, static_cast<uint16_t>(keyLength));
    putLe16(h + 14, keysPerPageFor(itemSize));
    putLe16(h + 16, keyType);
    putLe16(h + 18, itemSize);
    h[ndx::UniqueOffset] = (typeLetter & UniqueKeyFlag) ? 1 : 0;
    std::memcpy(h + ndx::ExpressionOffset, stored.data(), stored.size());

    FileId file = NoFile;
    if (const Result e = createExclusive(name, file)) return setError(e);
    Result r = writeAll(file, 0, bytes.data(), bytes.size());
    if (fileIo().close(file) != 0 && !r) r = code::CloseFailure;
    return setError(r);
}

Result ndxOpen(const std::string& name, uint16_t flags, int& handle) {
    handle = -1;
    EngineContext* ctx = context();
    if (!ctx) return code::TaskLookupFailed;
    // Tested before the file is touched, so a full handle table costs no open.
    if (ctx->openHandles >= HandleCount) return setError(code::NoHandles);
    std::unique_ptr<NdxIndex> x;
    const Result r = ndx::openIndex(name, flags, x);
    if (failed(r)) return setError(r);
    if (const Result e = addHandle(std::move(x), handle)) return setError(e);
    // r can still be SizeMismatch here, returned together with a valid handle.
    return setError(r);
}

Result ndxClose(int handle) {
    if (!context()) return code::TaskLookupFailed;
    if (!ndx::selectIndex(handle)) return setError(code::InvalidHandle);
    // The handle is given up even when shutdown reports an error; x owns the index until this
    // function returns.
    std::unique_ptr<OpenFile> x = takeHandle(handle);
    return setError(x->shutdown());
}

Result ndxFlush(int handle) {
    if (!context()) return code::TaskLookupFailed;
    NdxIndex* x = ndx::selectIndex(handle);
    if (!x) return setError(code::InvalidHandle);
    return setError(x->readOnly ? code::Ok : ndx::flushIndex(*x));
}

Result ndxSetBuffers(int handle, int pages) {
    if (!context()) return code::TaskLookupFailed;
    NdxIndex* x = ndx::selectIndex(handle);
    if (!x) return setError(code::InvalidHandle);
    if (x->singleRecord) return setError(code::InvalidCommand);
    if (const Result e = checkIndexPages(pages)) return setError(e);
    // PartialBuffers can come back from here; the index then goes on with the smaller cache.
    return setError(ndx::resizeCache(*x, pages));
}

Result ndxGetBuffers(int handle, int& pages) {
    pages = 0;
    if (!context()) return code::TaskLookupFailed;
    NdxIndex* x = ndx::selectIndex(handle);
    if (!x) return setError(code::InvalidHandle);
    // Counts the pages really allocated, which can be fewer than were asked for.
    pages = int(x->cache.slots.size());
    return setError(code::Ok);
}

Result ndxInfo(int handle, NdxInfo& info) {
    if (!context()) return code::TaskLookupFailed;
    NdxIndex* x = ndx::selectIndex(handle);
    if (!x) return setError(code::InvalidHandle);
    if (const Result e = ndx::refreshHeader(*x)) return setError(e);
    info = {x->root,     x->pageCount, x->keyLength, x->keysPerPage,
            x->itemSize, x->numeric,   x->unique,    x->expression};
    return setError(code::Ok);
}

} // namespace qz::xb
