/*
 * Holds the fixed table that ties an engine result to its message and to the error code the driver
 * reports. The lookups scan the rows by code, so a row's position does not affect which code it
 * answers for. Negative codes are errors and carry a nonzero driver error; positive ones are
 * statuses and carry 0. Several engine codes share one driver error, 90 for example, so a driver
 * error cannot be turned back into an engine code.
 */
#include "drivers/dbase3/ErrorTable.h"

#include <array>

namespace qz::xb {
namespace {

// Message n belongs to engine code -200 - n; the order of the rows is that numbering.
constexpr std::array<ErrorEntry, 69> Rows{{
    {-201, "file write failure", 5},
    {-202, "file read failure", 5},
    {-203, "memory allocation error", 8},
    {-204, "file pointer reposition failed", 35},
    {-205, "file not found", 2},
    {-206, "file corrupted", 38},
    {-207, "bad user specified key expression", 47},
    {-208, "no handles available", 4},
    {-209, "no index pages loaded", 90},
    {-210, "index page was not loaded", 90},
    {-211, "file close failure", 90},
    {-212, "invalid command", 90},
    {-213, "invalid handle number", 90},
    {-214, "invalid filename", 45},
    {-215, "invalid date", 90},
    {-216, "invalid time", 90},
    {-217, "file not in memo format", 57},
    {-218, "invalid dBaseIII version", 36},
    {-219, "file header length error", 53},
    {-220, "last file change date in error", 53},
    {-221, "parameter address NULL", 90},
    {-222, "invalid key type", 47},
    {-223, "invalid key length", 47},
    {-224, "item length incorrect", 47},
    {-225, "invalid root page", 38},
    {-226, "bad maximum number of keys per page", 38},
    {-227, "invalid number of fields", 47},
    {-228, "field name invalid", 47},
    {-229, "bad field length", 47},
    {-230, "decimal places parameter invalid", 75},
    {-231, "invalid field type", 75},
    {-232, "invalid record length", 47},
    {-233, "bad data", 90},
    {-234, "memo soft line length invalid", 90},
    {-235, "MDX flag in DBF file invalid", 36},
    {-236, "file open for reading only", 5},
    {-237, "file locking violation", 32},
    {-238, "sharing buffer overflow", 332},
    {-239, "path not found", 3},
    {-240, "access to file denied", 5},
    {-241, "invalid access code", 5},
    {-242, "file must be locked first", 63},
    {-243, "diskette changed", 317},
    {-244, "bad minimum number of keys per page", 90},
    {-245, "some files remain open", 90},
    {-246, "could not open the file", 5},
    {-247, "flush to disk failure", 90},
    {-248, "invalid tag handle", 47},
    {-249, "invalid page size in blocks", 90},
    {-250, "invalid tag name", 46},
    {-251, "invalid page offset adder", 90},
    {-252, "invalid maximum number of tag table elements", 90},
    {-253, "bad tag table element length", 90},
    {-254, "invalid tag count", 90},
    {-255, "unknown key format switches", 90},
    {-256, "unknown switch error", 90},
    {-257, "tag in use", 90},
    {-258, "Windows GlobalLock error", 90},
    {-259, "Windows Task lookup Failed", 90},
    {-260, "internal lock buffer overflow", 90},
    {-261, "internal lock buffer underflow", 90},
    {201, "the record read is marked deleted", 0},
    {202, "empty: no entry in the index, or an empty date", 0},
    {203, "moved past the last (or first) index entry", 0},
    {204, "positioned on a greater key than searched", 0},
    {205, "a character value was cut to the field length", 0},
    {207, "a file's size disagrees with its header", 0},
    {209, "not all requested index buffers could be allocated", 0},
    {211, "the index entry to add is already present", 0},
}};

} // namespace

// The span points at constant data with static lifetime, so callers may keep it, along with the
// message views in its rows.
std::span<const ErrorEntry> errorTable() {
    return Rows;
}

// Returns the first row whose code matches. The status numbers have gaps, so 206, 208 and 210 give
// nullptr, and so does 0, the plain success result. The array size is written out as 69: raising
// it without adding a row would leave a zero-filled entry, and 0 would then be found.
const ErrorEntry* findError(Result code) {
    for (const ErrorEntry& row : Rows)
        if (row.code == code) return &row;
    return nullptr;
}

// Gives "file not found" for -205 and an empty view for 206. An empty view therefore means that
// the code is unknown, as no row has an empty message.
std::string_view errorMessage(Result code) {
    const ErrorEntry* row = findError(code);
    return row ? row->message : std::string_view();
}

} // namespace qz::xb
