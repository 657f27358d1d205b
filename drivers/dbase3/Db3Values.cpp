/*
 * Converts fields between the record buffer and the table's current DBF record. Writing picks the
 * conversion by the declared type and, for most types, the column's type, while reading takes the
 * column as text and parses it by the declared type. A read needs the record loaded first. Entries
 * with a negative dbfField have no column, so the whole-record functions pass over them; the
 * single-field functions need an entry with a column.
 */
#include "drivers/dbase3/Db3Values.h"

#include "drivers/dbase3/Db3Report.h"
#include "drivers/dbase3/DbfTable.h"
#include "platform/core/Charset.h"
#include "platform/core/Operations.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qz::db3 {
namespace {

std::string rawText(const Db3File& file, int column) {
    const xb::DbfTable* table = xb::dbfTable(file.table);
    // The extra byte is room for the closing zero and is dropped again, so the text keeps the
    // column's full width, blanks included. A failed read gives empty text, which the callers turn
    // into zero or blanks.
    std::string text(table->fields[static_cast<size_t>(column)].length + 1u, '\0');
    if (xb::failed(xb::dbfFieldGetText(file.table, column, text.data()))) return {};
    text.pop_back();
    return text;
}

bool isNumeric(char type) {
    return type == 'N' || type == 'F';
}

int writeNumber(const Db3File& file, int column, char type, double value) {
    if (!isNumeric(type)) return err::BadTypeDescriptor;
    return xb::dbfFieldPut(file.table, column, &value);
}

int writeLong(const Db3File& file, int column, char type, int32_t value) {
    if (type == 'M') {
        // A memo column takes the long as its block number, not as a numeric value.
        const uint32_t block = static_cast<uint32_t>(value);
        return xb::dbfFieldPut(file.table, column, &block);
    }
    return writeNumber(file, column, type, value);
}

int writeByte(const Db3File& file, int column, char type, uint8_t value) {
    if (type == 'L') return xb::dbfFieldPut(file.table, column, &value);
    return writeNumber(file, column, type, value);
}

int writeString(const Db3File& file, int column, char type, const uint8_t* field, size_t size) {
    const xb::DbfTable* table = xb::dbfTable(file.table);
    const size_t length = table->fields[static_cast<size_t>(column)].length;
    // Works on a copy cut to the column's length, so the code page change leaves the record buffer
    // as it was.
    std::string text(reinterpret_cast<const char*>(field), std::min(size, length));
    if (type == 'C' && file.oem()) ansiToOem(reinterpret_cast<uint8_t*>(text.data()), text.size());
    return xb::dbfFieldPutText(file.table, column, text.c_str());
}

// The text "20240315" gives 3 for position 4 and count 2; a text that ends early gives fewer
// digits.
int digits(const std::string& text, size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count && i < text.size(); ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

void readDate(const std::string& text, uint8_t* out) {
    PackedDate date{0, 0, 0};
    // Blank or empty text gives an all-zero date, which formatDate turns back into blanks.
    if (text.find_first_not_of(' ') != std::string::npos) {
        date.year = static_cast<uint16_t>(digits(text, 0, 4));
        date.month = static_cast<uint8_t>(digits(text, 4, 2));
        date.day = static_cast<uint8_t>(digits(text, 6, 2));
    }
    std::memcpy(out, &date, sizeof date);
}

} // namespace

void formatDate(const uint8_t* packed, char text[9]) {
    PackedDate date;
    std::memcpy(&date, packed, sizeof date);
    // The limits keep the text to 8 characters and its closing zero: year 12000 becomes 9999 and
    // day 40 becomes 31. Each part is limited by itself, without regard to the length of the
    // month.
    const unsigned day = std::min<unsigned>(date.day, 31);
    const unsigned month = std::min<unsigned>(date.month, 12);
    const unsigned year = std::min<unsigned>(date.year, 9999);
    // No date is a blank column, as dBase writes it; other readers refuse "00000000".
    if (day == 0 && month == 0 && year == 0)
        std::snprintf(text, 9, "%8s", "");
    else
        std::snprintf(text, 9, "%04u%02u%02u", year, month, day);
}

int writeField(Db3File& file, size_t entry) {
    const frame::FieldInfo& info = file.entries[entry];
    const Db3Field& field = file.fields[entry];
    const uint8_t* at = file.record + info.offset;
    const int column = field.dbfField;
    const xb::DbfTable* table = xb::dbfTable(file.table);
    const char type = table->fields[static_cast<size_t>(column)].type;
    switch (info.type) {
    case ftype::Real: {
        double value;
        // Copied bytewise because a field's offset need not suit the alignment of a double.
        std::memcpy(&value, at, sizeof value);
        return writeNumber(file, column, type, value);
    }
    case ftype::Long: {
        int32_t value;
        std::memcpy(&value, at, sizeof value);
        return writeLong(file, column, type, value);
    }
    case ftype::Byte:
        return writeByte(file, column, type, *at);
    case ftype::Date: {
        char text[9];
        formatDate(at, text);
        return xb::dbfFieldPutText(file.table, column, text);
    }
    case ftype::String:
        return writeString(file, column, type, at, info.totalSize());
    default:
        return err::BadTypeDescriptor;
    }
}

int writeFields(Db3File& file) {
    for (size_t i = 0; i < file.entries.size(); ++i) {
        if (file.fields[i].dbfField < 0) continue;
        // Engine statuses 201 to 211 do not stop the loop, so the fields after such a one are
        // still written.
        if (const int e = writeField(file, i); stops(e)) return e;
    }
    return err::None;
}

int readField(const Db3File& file, size_t entry, uint8_t* out) {
    const frame::FieldInfo& info = file.entries[entry];
    std::string text = rawText(file, file.fields[entry].dbfField);
    switch (info.type) {
    case ftype::Real: {
        // A blank column gives 0.
        const double value = std::strtod(text.c_str(), nullptr);
        std::memcpy(out, &value, sizeof value);
        return err::None;
    }
    case ftype::Long: {
        // Parsing ends at a decimal point, so "12.75" gives 12.
        const auto value = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
        std::memcpy(out, &value, sizeof value);
        return err::None;
    }
    case ftype::Byte:
        *out = text.empty() ? ' ' : static_cast<uint8_t>(text[0]);
        return err::None;
    case ftype::Date:
        readDate(text, out);
        return err::None;
    case ftype::String: {
        const xb::DbfTable* table = xb::dbfTable(file.table);
        if (file.oem() &&
            table->fields[static_cast<size_t>(file.fields[entry].dbfField)].type == 'C')
            oemToAnsi(reinterpret_cast<uint8_t*>(text.data()), text.size());
        const size_t size = info.totalSize();
        // Blanks first, then the text: a 6-character column in a 10-byte string leaves 4 trailing
        // blanks, and a longer column is cut.
        std::memset(out, ' ', size);
        std::memcpy(out, text.data(), std::min(size, text.size()));
        return err::None;
    }
    default:
        return err::BadTypeDescriptor;
    }
}

int readFields(Db3File& file) {
    for (size_t i = 0; i < file.entries.size(); ++i) {
        if (file.fields[i].dbfField < 0) continue;
        if (const int e = readField(file, i, file.record + file.entries[i].offset)) return e;
    }
    return err::None;
}

} // namespace qz::db3
