/*
 * Turns run-time error codes into fixed English texts by scanning a compile-time table from the
 * front. The views it returns point at string literals, so they stay valid for the whole run.
 */
#include "platform/core/ErrorTexts.h"

#include <array>
#include <utility>

namespace qz::rt {
namespace {

// The size must match the number of rows: one row too many does not compile, and a missing one
// would leave an extra {0, ""} entry. Rows are compared one by one until a code matches, so they
// need no order and -1 can stand last.
constexpr std::array<std::pair<int, std::string_view>, 32> kTexts{{
    {0, "No error"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "Access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {29, "Write fault"},
    {30, "Read fault"},
    {32, "File is locked by another user"},
    {33, "Record not available"},
    {35, "Record not found"},
    {36, "Invalid data file"},
    {37, "File not open"},
    {39, "Disk full"},
    {40, "Creates duplicate key"},
    {43, "Record is already held"},
    {45, "Invalid file name"},
    {46, "Key file must be rebuilt"},
    {47, "Invalid record declaration"},
    {52, "File already open"},
    {54, "File cannot be created"},
    {56, "Not allowed while a transaction is active"},
    {63, "Exclusive access required"},
    {75, "Invalid field type descriptor"},
    {76, "Invalid dynamic index components"},
    {79, "Unsupported data type in file"},
    {80, "Function not supported"},
    {81, "File dialog failed"},
    {89, "Record changed by another station"},
    {90, "File driver error"},
    {-1, "Refused"},
}};

} // namespace

std::string_view runtimeErrorText(int code) {
    for (const auto& [c, text] : kTexts)
        if (c == code) return text;
    return "Unknown error";
}

} // namespace qz::rt
