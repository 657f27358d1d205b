/*
 * Creates an empty table file from a list of field definitions. Each definition is checked and
 * normalised, the complete header is built in memory, and the file is then created and written in
 * one call. A bad definition therefore returns its error before any file exists. The layout
 * matches what loadTable checks when the table is opened.
 */
#include "drivers/dbase3/DbfInternal.h"
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/SharedOpen.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

namespace qz::xb {
namespace dbf {

void today(uint8_t& year, uint8_t& month, uint8_t& day) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The year byte is (year + 0x94) mod 256: year - 1900 for every year a reader accepts.
    year = static_cast<uint8_t>((local.tm_year + 1900 + 0x94) & 0xFF);
    // tm_mon counts from 0 and the header month from 1; checkHeader refuses a month of 0.
    month = static_cast<uint8_t>(local.tm_mon + 1);
    day = static_cast<uint8_t>(local.tm_mday);
}

} // namespace dbf

namespace {

struct Shaped {
    char type;
    uint16_t length;
    uint16_t decimals;
};

// The stored type, length and decimals of one field definition, or its error.
Result shapeField(const DbfFieldDef& def, Shaped& out) {
    // Ten characters leave the last of the descriptor's 11 name bytes zero, and readDescriptor
    // needs that NUL.
    if (def.name.empty() || def.name.size() > 10) return code::InvalidFieldName;
    out = {static_cast<char>(std::toupper(static_cast<unsigned char>(def.type))), def.length, 0};
    switch (out.type) {
    case 'M':
        // For M, L and D the requested length is ignored and the fixed one stored.
        out.length = 10;
        return code::Ok;
    case 'L':
        out.length = 1;
        return code::Ok;
    case 'D':
        out.length = 8;
        return code::Ok;
    case 'C':
        return def.length >= 1 && def.length <= 254 ? code::Ok : code::BadFieldLength;
    case 'N':
        if (def.length < 1 || def.length > 19) return code::BadFieldLength;
        // Decimals need room for the point and one digit before it: length 5 takes 3 decimals
        // (9.999), but 4 fail because 4 + 2 > 5.
        if (def.decimals != 0 && (def.decimals + 2 > def.length || def.decimals > 15))
            return code::InvalidDecimals;
        out.decimals = def.decimals;
        return code::Ok;
    default:
        return code::InvalidFieldType;
    }
}

Result writeTable(const std::string& name, std::span<const DbfFieldDef> defs, int dialect) {
    if (defs.empty() || defs.size() > MaxFields) return code::InvalidFieldCount;
    if (dialect < 0 || dialect > 9) return code::InvalidVersion;

    std::vector<uint8_t> image(dbf::HeaderSize + dbf::DescriptorSize * defs.size());
    uint8_t version = dbf::PlainVersion;
    // Starts at 1 for the delete flag byte in front of the fields.
    uint32_t recordLength = 1;
    for (size_t i = 0; i < defs.size(); ++i) {
        Shaped s{};
        if (const Result r = shapeField(defs[i], s)) return r;
        if (s.type == 'M') version |= dbf::MemoVersionBit;
        recordLength += s.length;
        if (recordLength > MaxRecordLength) return code::InvalidRecordLength;
        uint8_t* d = &image[dbf::HeaderSize + dbf::DescriptorSize * i];
        std::transform(defs[i].name.begin(), defs[i].name.end(), d,
                       [](char c) { return std::toupper(static_cast<unsigned char>(c)); });
        d[11] = static_cast<uint8_t>(s.type);
        d[16] = static_cast<uint8_t>(s.length & 0xFF);
        // Byte 17 is the high byte of the length for C fields and the number of decimals for the
        // others.
        d[17] = static_cast<uint8_t>(s.type == 'C' ? s.length >> 8 : s.decimals);
    }
    const bool padded = dialect == PaddedDialect;
    // Counts the 32-byte header, the descriptors and the terminator, plus 31 zero bytes when
    // padded. Three fields give 129, or 160 padded; the image built below must have that size
    // before the end-of-file mark.
    const uint32_t headerLength = 32 * uint32_t(defs.size()) + (padded ? 64 : 33);
    image[0] = version;
    dbf::today(image[1], image[2], image[3]);
    image[8] = static_cast<uint8_t>(headerLength & 0xFF);
    image[9] = static_cast<uint8_t>(headerLength >> 8);
    image[10] = static_cast<uint8_t>(recordLength & 0xFF);
    image[11] = static_cast<uint8_t>(recordLength >> 8);
    image.push_back(dbf::Terminator);
    if (padded) image.resize(image.size() + 31, 0);
    image.push_back(dbf::EndOfFile);

    FileId file = NoFile;
    if (const Result r = createExclusive(name, file)) return r;
    const Result written = writeAll(file, 0, image.data(), image.size());
    const bool closed = fileIo().close(file) == 0;
    // The file is closed whether or not the write worked, and a write error takes precedence over
    // a close error.
    if (written) return written;
    return closed ? code::Ok : code::CloseFailure;
}

} // namespace

Result dbfCreate(const std::string& name, std::span<const DbfFieldDef> fields, int dialect) {
    if (!context()) return code::TaskLookupFailed;
    return setError(writeTable(name, fields, dialect));
}

} // namespace qz::xb
