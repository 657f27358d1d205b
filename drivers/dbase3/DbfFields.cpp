/*
 * Converts field values between the text stored in a table's record buffer and native values:
 * doubles, 32-bit memo block numbers, a logical byte and NUL-terminated strings. getField and
 * putField handle one field; unpackRecord and packRecord run them over the whole record in a
 * packed layout whose steps come from unpackedFieldSize. The functions taking a handle look up
 * table and field through selectField first. Everything here works on the buffer in memory, so a
 * record must have been loaded before a get, and a put does not write to the file.
 */
#include "drivers/dbase3/DbfInternal.h"
#include "drivers/dbase3/EngineContext.h"
#include "platform/core/DateTime.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qz::xb {
namespace dbf {
namespace {

constexpr size_t DateTextLength = 8;

// A field of length 0 counts as blank.
bool blank(const uint8_t* raw, size_t length) {
    return std::all_of(raw, raw + length, [](uint8_t c) { return c == ' '; });
}

std::string text(const uint8_t* raw, size_t length) {
    return std::string(reinterpret_cast<const char*>(raw), length);
}

// Copies text left-aligned into the field, blank-padded; ValueCut when it is longer.
Result putText(uint8_t* raw, size_t length, const char* value) {
    const size_t n = std::strlen(value);
    std::memset(raw, ' ', length);
    std::memcpy(raw, value, std::min(n, length));
    return n > length ? code::ValueCut : code::Ok;
}

// Right-aligns formatted text in the field; false when it does not fit.
bool putRight(uint8_t* raw, size_t length, const std::string& formatted) {
    // Returns before touching the field, so a value that does not fit leaves the old content in
    // place.
    if (formatted.size() > length) return false;
    std::memset(raw, ' ', length - formatted.size());
    std::memcpy(raw + length - formatted.size(), formatted.data(), formatted.size());
    return true;
}

Result putNumber(uint8_t* raw, const DbfField& f, double value) {
    if (!std::isfinite(value)) return code::BadData;
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", int(f.decimals), value);
    // The range test uses the rounded text, since that is what would be stored. With length 5 and
    // 2 decimals the largest value is 99.99: 99.994 becomes "99.99" and passes, 99.996 becomes
    // "100.00" and fails. The sign is not covered here: -99.99 passes but has 6 characters, so
    // putRight refuses it.
    if (std::fabs(std::strtod(buffer, nullptr)) > f.largest) return code::BadData;
    return putRight(raw, f.length, buffer) ? code::Ok : code::BadData;
}

Result putBlock(uint8_t* raw, const DbfField& f, uint32_t block) {
    // A record without a memo holds blanks, as every reader of the format expects.
    if (block == 0) {
        std::memset(raw, ' ', f.length);
        return code::Ok;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%10lu", static_cast<unsigned long>(block));
    const std::string digits(buffer);
    const size_t start = digits.find_first_not_of(' ');
    // The text is at least 10 wide; in a narrower field the leading blanks go and the digits alone
    // must fit. Block 42 in a 6-byte field is cut to "42", which putRight pads again.
    const std::string value = digits.size() > f.length ? digits.substr(start) : digits;
    if (!putRight(raw, f.length, value)) return code::BadData;
    // Parses the stored bytes the way getField does, so success means a later read gives the same
    // block number.
    const unsigned long back = std::strtoul(text(raw, f.length).c_str(), nullptr, 10);
    return back == block ? code::Ok : code::BadData;
}

Result putLogical(uint8_t* raw, size_t length, uint8_t value) {
    uint8_t stored;
    // Unknown is stored as a blank, which getField returns as '?'. The cases 0 and 1 are byte
    // values, not the digits '0' and '1'.
    switch (value) {
    case '?':
    case ' ':
        stored = ' ';
        break;
    case 0:
    case 'N':
    case 'n':
    case 'F':
    case 'f':
        stored = 'F';
        break;
    case 1:
    case 'Y':
    case 'y':
    case 'T':
    case 't':
        stored = 'T';
        break;
    default:
        return code::BadData;
    }
    std::memset(raw, ' ', length);
    if (length) raw[0] = stored;
    return code::Ok;
}

Result putDate(uint8_t* raw, size_t length, const char* value) {
    // Blanked before the checks, so a rejected date leaves the field blank instead of keeping its
    // old value.
    std::memset(raw, ' ', length);
    const std::string date(value);
    // An empty string and a string of blanks both clear the date and succeed.
    if (date.find_first_not_of(' ') == std::string::npos) return code::Ok; // no date
    const bool digits =
        date.size() == DateTextLength && std::all_of(date.begin(), date.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        });
    if (!digits) return code::InvalidDate;
    // The digit test above guarantees that stoi cannot throw. "20240229" splits into 2024, 2 and
    // 29.
    const int year = std::stoi(date.substr(0, 4));
    const int month = std::stoi(date.substr(4, 2));
    const int day = std::stoi(date.substr(6, 2));
    if (!validDate(year, month, day)) return code::InvalidDate;
    std::memcpy(raw, date.data(), std::min(length, DateTextLength));
    return code::Ok;
}

} // namespace

// The caller's buffer must hold unpackedFieldSize(f) bytes; for a C field that includes one for
// the NUL written after the text.
void getField(const DbfTable& t, const DbfField& f, void* value) {
    const uint8_t* raw = &t.record[f.offset];
    const bool empty = blank(raw, f.length);
    auto* out = static_cast<uint8_t*>(value);
    switch (f.type) {
    case 'C':
        std::memcpy(out, raw, f.length);
        out[f.length] = 0;
        break;
    case 'N':
    case 'F': {
        const double number = empty ? 0.0 : std::strtod(text(raw, f.length).c_str(), nullptr);
        // Copied bytewise because the value may sit at an unaligned address inside an unpacked
        // record.
        std::memcpy(out, &number, sizeof number);
        break;
    }
    case 'M': {
        const auto block = static_cast<uint32_t>(
            empty ? 0 : std::strtoul(text(raw, f.length).c_str(), nullptr, 10));
        std::memcpy(out, &block, sizeof block);
        break;
    }
    case 'L': {
        // strchr also matches the string's closing NUL, so a zero byte is explicitly kept out of
        // the true set and read as false.
        const uint8_t c = f.length ? raw[0] : ' ';
        if (empty)
            *out = '?';
        else if (std::strchr("TtYy\x01", c) && c)
            *out = 1;
        else if (c == 0 || std::strchr("FfNn", c))
            *out = 0;
        break;
    }
    case 'D': {
        std::memset(out, ' ', DateTextLength);
        if (!empty) std::memcpy(out, raw, std::min<size_t>(f.length, DateTextLength));
        out[DateTextLength] = 0;
        break;
    }
    }
}

// The type behind value depends on f.type: a NUL-terminated string for C and D, a double for N and
// F, a uint32_t for M and one byte for L.
Result putField(DbfTable& t, const DbfField& f, const void* value) {
    uint8_t* raw = &t.record[f.offset];
    switch (f.type) {
    case 'C':
        return putText(raw, f.length, static_cast<const char*>(value));
    case 'N':
    case 'F': {
        double number;
        std::memcpy(&number, value, sizeof number);
        return putNumber(raw, f, number);
    }
    case 'M': {
        uint32_t block;
        std::memcpy(&block, value, sizeof block);
        return putBlock(raw, f, block);
    }
    case 'L':
        return putLogical(raw, f.length, *static_cast<const uint8_t*>(value));
    case 'D':
        return putDate(raw, f.length, static_cast<const char*>(value));
    }
    return code::InvalidFieldType;
}

void unpackRecord(const DbfTable& t, uint8_t* unpacked) {
    unpacked[0] = t.record[0];
    size_t at = 1;
    for (const DbfField& f : t.fields) {
        const size_t size = unpackedFieldSize(f);
        // Clears the bytes getField does not write, such as the last two of a date's 11.
        std::memset(unpacked + at, 0, size);
        getField(t, f, unpacked + at);
        at += size;
    }
}

Result packRecord(DbfTable& t, const uint8_t* unpacked) {
    t.record[0] = unpacked[0];
    Result status = code::Ok;
    size_t at = 1;
    for (const DbfField& f : t.fields) {
        const size_t size = unpackedFieldSize(f);
        std::string value;
        const void* source = unpacked + at;
        if (f.type == 'C' || f.type == 'D') { // bounded even when the caller forgot the NUL
            const auto* chars = reinterpret_cast<const char*>(unpacked + at);
            // size - 1 is the field length for C, so a slot without a NUL cannot run into the next
            // field.
            value.assign(chars, strnlen(chars, size - 1));
            source = value.c_str();
        }
        const Result r = putField(t, f, source);
        // A failure stops here with the earlier fields already converted in the record buffer.
        // Results that failed() does not count as failures let the loop go on, and the last of
        // them is returned.
        if (failed(r)) return r;
        if (r) status = r;
        at += size;
    }
    return status;
}

} // namespace dbf

// Both pack and unpack step by these sizes, so a change here alters the record layout callers see.
// A date takes 11 bytes although its text and NUL need 9.
size_t unpackedFieldSize(const DbfField& f) {
    switch (f.type) {
    case 'C':
        return size_t(f.length) + 1;
    case 'N':
    case 'F':
        return sizeof(double);
    case 'D':
        return 11;
    case 'L':
        return 1;
    default:
        return sizeof(uint32_t);
    }
}

// One byte for the delete flag, then the fields without alignment gaps: C of length 20, N and M
// give 1 + 21 + 8 + 4 = 34.
size_t unpackedRecordSize(const DbfTable& t) {
    size_t size = 1;
    for (const DbfField& f : t.fields) size += unpackedFieldSize(f);
    return size;
}

namespace {

// Field numbers start at 0. On failure it returns null with r set, and an error past the context
// check has already gone through setError, so callers return r as it is. On success r is not
// written.
DbfField* selectField(int handle, int field, DbfTable*& table, Result& r) {
    table = nullptr;
    if (!context()) {
        r = code::TaskLookupFailed;
        return nullptr;
    }
    table = dbfTable(handle);
    if (!table) {
        r = setError(code::InvalidHandle);
        return nullptr;
    }
    if (field < 0 || size_t(field) >= table->fields.size()) {
        r = setError(code::InvalidFieldCount);
        return nullptr;
    }
    return &table->fields[size_t(field)];
}

} // namespace

Result dbfFieldGet(int handle, int field, void* value) {
    DbfTable* t;
    Result r = code::Ok;
    const DbfField* f = selectField(handle, field, t, r);
    if (!f) return r;
    if (!value) return setError(code::NullParameter);
    dbf::getField(*t, *f, value);
    return setError(code::Ok);
}

Result dbfFieldPut(int handle, int field, const void* value) {
    DbfTable* t;
    Result r = code::Ok;
    const DbfField* f = selectField(handle, field, t, r);
    if (!f) return r;
    if (!value) return setError(code::NullParameter);
    return setError(dbf::putField(*t, *f, value));
}

// Copies the stored bytes with their padding and no conversion; the buffer needs the field length
// plus one.
Result dbfFieldGetText(int handle, int field, char* text) {
    DbfTable* t;
    Result r = code::Ok;
    const DbfField* f = selectField(handle, field, t, r);
    if (!f) return r;
    if (!text) return setError(code::NullParameter);
    std::memcpy(text, &t->record[f->offset], f->length);
    text[f->length] = 0;
    return setError(code::Ok);
}

// Skips the checks of putField: the text is stored left-aligned whatever the field type.
Result dbfFieldPutText(int handle, int field, const char* text) {
    DbfTable* t;
    Result r = code::Ok;
    const DbfField* f = selectField(handle, field, t, r);
    if (!f) return r;
    if (!text) return setError(code::NullParameter);
    return setError(dbf::putText(&t->record[f->offset], f->length, text));
}

} // namespace qz::xb
