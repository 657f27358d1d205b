#pragma once
#include "drivers/dbase3/Dbase3.h"

#include <cstdint>

// Values between the record buffer and the current DBF record of the open table. Results
// are engine results or driver error codes (75 for a type pair without a conversion).
namespace qz::db3 {

// The packed date of the record layout.
struct PackedDate {
    uint8_t day;
    uint8_t month;
    uint16_t year;
};
static_assert(sizeof(PackedDate) == 4);

// Writes one stored field, or every stored field, from the record buffer into the DBF record.
int writeField(Db3File& file, size_t entry);
int writeFields(Db3File& file);

// Reads one stored field of the DBF record in its record-buffer form (the field's total size
// in out), or every stored field into the record buffer.
int readField(const Db3File& file, size_t entry, uint8_t* out);
int readFields(Db3File& file);

// "%04u%02u%02u" of a packed date, clamped to day 31, month 12, year 9999.
void formatDate(const uint8_t* packed, char text[9]);

} // namespace qz::db3
