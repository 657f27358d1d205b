/*
 * Opens an existing table and checks it before anyone can use it. dbfOpen checks for a free
 * handle, openTable creates the control block and opens the file, and loadTable reads the header
 * and descriptors, sizes the buffers and compares the file size with the header. The control block
 * is registered under a handle after all that has passed. On a failure in loading, the file is
 * closed again and no handle is given out.
 */
#include "drivers/dbase3/DbfInternal.h"
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/SharedOpen.h"
#include "platform/core/LittleEndian.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qz::xb {
namespace dbf {
namespace {

// The value of a text of length nines with a point length - decimals - 1 from the left.
double largestMagnitude(uint16_t length, uint8_t decimals) {
    // Length 6 with 2 decimals puts the point at index 3, giving 999.99. If decimals is not below
    // length, no point is set.
    std::string nines(length, '9');
    if (decimals != 0 && length > decimals) nines[length - decimals - 1] = '.';
    return std::strtod(nines.c_str(), nullptr);
}

Result checkHeader(const DbfHeader& h, bool& memoVersion) {
    // Accepts 0x03, and 0x83 for a table with memo fields.
    if (h.version != PlainVersion && h.version != (PlainVersion | MemoVersionBit))
        return code::InvalidVersion;
    memoVersion = h.version & MemoVersionBit;
    // The length is a multiple of 32 plus at most 2: three fields give 129 (remainder 1), or 160
    // when padded (remainder 0).
    if (h.headerLength < HeaderSize || h.headerLength % 32 > 2) return code::HeaderLengthError;
    // Every year byte is accepted: it is year - 1900, and files written after 2019 carry more
    // than 119.
    if (h.month < 1 || h.month > 12 || h.day < 1 || h.day > 31) return code::ChangeDateError;
    return code::Ok;
}

// Reads one descriptor into f; the running record offset grows by the field's length.
Result readDescriptor(const uint8_t* d, bool memoVersion, uint32_t& offset, DbfField& f) {
    // Keeps the first error but fills in the rest of f, so the caller's running offset still
    // advances. A name without a NUL in its 11 bytes is an error.
    Result r = code::Ok;
    const void* nul = std::memchr(d, 0, 11);
    const size_t nameLength = nul ? static_cast<const uint8_t*>(nul) - d : 11;
    if (nameLength >= 11) r = code::InvalidFieldName;
    std::memset(f.name, 0, sizeof f.name);
    for (size_t i = 0; i < nameLength && i < 10; ++i)
        f.name[i] = static_cast<char>(std::toupper(d[i]));
    f.type = static_cast<char>(std::toupper(d[11]));
    f.offset = offset;
    // One length byte for most types; C fields use bytes 16 and 17 together, where N and F keep
    // their decimals in byte 17.
    f.length = d[16];
    f.decimals = 0;
    f.largest = 0;
    switch (f.type) {
    case 'C':
        f.length = getLe16(d + 16);
        break;
    case 'N':
    case 'F':
        f.decimals = d[17];
        f.largest = largestMagnitude(f.length, f.decimals);
        break;
    case 'D':
    case 'L':
        break;
    case 'M':
        if (!memoVersion && !r) r = code::InvalidVersion;
        break;
    default:
        if (!r) r = code::InvalidFieldType;
    }
    offset += f.length;
    return r;
}

// Aims at 8 records, adjusted to stay within BlockBytes or to fill about 512 bytes. Length 100
// gives 8, length 50 gives 512 / 50 = 10, length 4000 gives 16384 / 4000 = 4. The length must not
// be 0; loadTable ensures that by comparing it with a sum that starts at 1.
uint32_t blockCapacity(uint32_t recordLength) {
    uint32_t k = 8;
    if (k * recordLength > BlockBytes)
        k = BlockBytes / recordLength;
    else if (k * recordLength < 512)
        k = 512 / recordLength;
    return k ? k : 1; // a record longer than the block still gets one slot
}

} // namespace

Result loadTable(DbfTable& t, int dialect) {
    uint8_t raw[HeaderSize];
    if (const Result r = readExact(t.file, 0, raw, sizeof raw)) return r;
    DbfHeader& h = t.header;
    h = {raw[0], raw[1], raw[2], raw[3], getLe32(raw + 4), getLe16(raw + 8), getLe16(raw + 10),
         raw[28]};
    bool memoVersion = false;
    if (const Result r = checkHeader(h, memoVersion)) return r;
    t.dialect = static_cast<uint8_t>(dialect);

    // A 129-byte header gives 97 / 32 = 3 slots. A padded one of 160 gives 4, the last starting
    // with the terminator; it is dropped below, and the dialect found in the file replaces the one
    // passed in.
    size_t slots = (h.headerLength - HeaderSize) / DescriptorSize;
    std::vector<uint8_t> descriptors(slots * DescriptorSize);
    if (const Result r = readExact(t.file, HeaderSize, descriptors.data(), descriptors.size()))
        return r;
    if (slots > 0 && descriptors[(slots - 1) * DescriptorSize] == Terminator) {
        --slots;
        t.dialect = PaddedDialect;
    }

    Result first = code::Ok;
    uint32_t offset = 1;
    t.fields.resize(slots);
    for (size_t i = 0; i < slots; ++i) {
        DbfField& f = t.fields[i];
        const Result r = readDescriptor(&descriptors[i * DescriptorSize], memoVersion, offset, f);
        // The remaining descriptors are still read after an error; the first error is returned
        // after the loop.
        if (r && !first) first = r;
        if (f.type == 'M') t.hasMemo = true;
        if (f.length > t.largestField) t.largestField = f.length;
    }
    if (first) return first;

    // offset is now 1 plus all field lengths: fields of 20 and 8 need a record length of 29.
    if (offset != h.recordLength) return code::InvalidRecordLength;
    if (!t.singleRecord) {
        t.block.capacity = blockCapacity(h.recordLength);
        t.block.data.assign(size_t(t.block.capacity) * h.recordLength, Active);
    }
    t.record.assign(h.recordLength, Active);

    uint64_t size = 0;
    if (fileIo().size(t.file, size) != 0) return code::FileReadFailure;
    const uint64_t expected = h.headerLength + uint64_t(h.recordCount) * h.recordLength;
    // Accepts no end mark, a one-byte end mark or one extra record. A 129-byte header with 10
    // records of 29 bytes allows 419, 420 or 448.
    if (size != expected && size != expected + 1 && size != expected + h.recordLength)
        return code::SizeMismatch;
    return code::Ok;
}

Result openTable(const std::string& name, uint16_t flags, std::unique_ptr<DbfTable>& out) {
    out.reset();
    int dialect = flags & openflag::DialectMask;
    if (dialect == 0) dialect = StandardDialect;
    if (dialect >= 10) return code::InvalidCommand;
    auto t = std::make_unique<DbfTable>();
    t->applyOpenFlags(flags);
    t->name = name;
    Result r = openShared(name, t->openFlags, t->file);
    if (!r) r = loadTable(*t, dialect);
    if (failed(r)) {
        // Closed by hand before the control block goes away; file is still NoFile if the open
        // itself failed.
        if (t->file != NoFile) fileIo().close(t->file);
        return r;
    }
    out = std::move(t);
    return r;
}

} // namespace dbf

DbfTable* dbfTable(int handle) {
    return select<DbfTable>(handle);
}

Result dbfOpen(const std::string& name, uint16_t flags, int& handle) {
    handle = -1;
    EngineContext* ctx = context();
    if (!ctx) return code::TaskLookupFailed;
    // Tested before the file is opened, so a full handle table costs no file access.
    if (ctx->openHandles >= HandleCount) return setError(code::NoHandles);
    std::unique_ptr<DbfTable> table;
    const Result r = dbf::openTable(name, flags, table);
    if (failed(r)) return setError(r);
    if (const Result e = addHandle(std::move(table), handle)) return setError(e);
    // r may be a nonzero result that failed() does not count as a failure; the table is then open
    // and the caller still sees it.
    return setError(r);
}

} // namespace qz::xb
