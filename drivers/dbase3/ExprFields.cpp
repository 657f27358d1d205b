/*
 * Finds fields by name, turns their stored text into typed values and builds the sample record.
 * readField checks a field's bounds before touching the record, and sampleRecord makes its record
 * large enough for that check to pass for the fields it was given.
 */
#include "drivers/dbase3/ExprFields.h"

#include "drivers/dbase3/ExprNumbers.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <cstring>

namespace qz::xb {
namespace {

std::string_view nameOf(const ExprField& field) {
    return std::string_view(field.name, strnlen(field.name, sizeof field.name));
}

// A field may end exactly at the record's end: offset 1 with length 10 needs 11 bytes.
bool fitsIn(const ExprField& field, size_t recordSize) {
    return size_t(field.offset) + field.length <= recordSize;
}

uint8_t logicalOf(char stored) {
    switch (stored) {
    case ' ':
        return '?';
    case 'T':
    case 't':
    case 'Y':
    case 'y':
    // This is the byte value 1, as 0 below is the zero byte; the digits '1' and '0' reach the
    // default and are kept as stored.
    case 1:
        return 1;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
    case 0:
        return 0;
    default:
        return static_cast<uint8_t>(stored);
    }
}

} // namespace

std::optional<size_t> findField(std::span<const ExprField> fields, std::string_view name) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (nameOf(fields[i]) == name) return i;
    return std::nullopt;
}

bool readField(const ExprField& field, std::span<const uint8_t> record, ExprValue& value) {
    if (!fitsIn(field, record.size())) return false;
    const std::string_view text(reinterpret_cast<const char*>(record.data()) + field.offset,
                                field.length);
    value = ExprValue{};
    value.type = field.type;
    switch (field.type) {
    case 'C':
        // Without a NUL, find gives npos and substr keeps the full width, trailing blanks
        // included.
        value.text = text.substr(0, text.find('\0'));
        break;
    case 'D':
        value.text = text;
        break;
    case 'N':
    case 'F':
        value.number = readDecimal(text);
        break;
    case 'L':
        value.logical = text.empty() ? '?' : logicalOf(text[0]);
        break;
    case 'M':
        value.block = readBlockNumber(text);
        break;
    default:
        return false;
    }
    return true;
}

bool hasSample(const ExprField& field) {
    return field.type == 'C' || field.type == 'N' || field.type == 'F' || field.type == 'D' ||
           field.type == 'L';
}

std::vector<uint8_t> sampleRecord(std::span<const ExprField> fields) {
    // Starts at 1 for the deletion flag, then grows to the furthest field end: fields at 1 with
    // length 10 and at 11 with length 8 give 19 bytes.
    size_t size = 1;
    for (const ExprField& field : fields)
        size = std::max(size, size_t(field.offset) + field.length);
    std::vector<uint8_t> record(size, ' ');
    for (const ExprField& field : fields) {
        uint8_t* place = record.data() + field.offset;
        switch (field.type) {
        case 'L':
            storeField(place, field.length, "T");
            break;
        case 'N':
        case 'F':
            storeField(place, field.length, formatFixed(1.0, field.length, 0));
            break;
        case 'D':
            storeField(place, field.length, "19640820");
            break;
        default:
            break; // C fields stay blank; other types have no sample.
        }
    }
    return record;
}

} // namespace qz::xb
