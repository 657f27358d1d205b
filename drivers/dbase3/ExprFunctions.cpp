/*
 * Carries out the function calls of key expressions through a table of names, type letters and
 * handlers. functionAt finds the entry whose name begins the text, and the entry's handler then
 * rewrites the argument value in place, in its text or its number. No handler sets the value's
 * type; the result letter of the entry states it. Handlers that read numbers[0] without a size
 * test rely on the entry's required count having been checked before the call.
 */
#include "drivers/dbase3/ExprFunctions.h"

#include "drivers/dbase3/ExprNumbers.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace qz::xb {
namespace {

using Numbers = std::span<const uint32_t>;

// Serves calls whose result has the argument's representation: date text is already YYYYMMDD, and
// N and F values both live in number.
bool unchanged(ExprValue&, Numbers) {
    return true;
}

// Dates are kept as YYYYMMDD, so the re-formatting that ",1" asks for changes nothing.
bool dateToText(ExprValue&, Numbers numbers) {
    return numbers.empty() || numbers[0] == 1;
}

// Reads "m?d?y" as sscanf's %d%c%d%c%d would: blanks and a sign before each number.
bool readDateNumber(std::string_view text, size_t& at, long& number) {
    while (at < text.size() && text[at] == ' ') ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    const size_t start = at;
    number = 0;
    // The cap keeps a long run of digits from overflowing while the scan still moves past all of
    // them.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        number = std::min(number * 10 + (text[at] - '0'), 1000000L);
    if (negative) number = -number;
    return at > start;
}

// "5/7/93" becomes "1993 5 7": 1900 is added to the year and the parts are padded with blanks,
// which datePart accepts. Any single character separates the numbers. Unreadable text gives eight
// blanks, an empty date, instead of refusing the call. Days are checked only up to 31; the length
// of the month is left to dayNumber.
bool textToDate(ExprValue& value, Numbers) {
    const std::string_view text = value.text;
    size_t at = 0;
    long month = 0, day = 0, year = 0;
    const bool read = readDateNumber(text, at, month) && at++ < text.size() &&
                      readDateNumber(text, at, day) && at++ < text.size() &&
                      readDateNumber(text, at, year);
    year += 1900;
    if (!read || year < 1 || month < 1 || month > 12 || day < 1 || day > 31) {
        value.text.assign(8, ' ');
        return true;
    }
    std::array<char, 32> date{};
    const int n = std::snprintf(date.data(), date.size(), "%4ld%2ld%2ld", year, month, day);
    value.text.assign(date.data(), static_cast<size_t>(n));
    return true;
}

bool left(ExprValue& value, Numbers numbers) {
    if (numbers[0] < value.text.size()) value.text.resize(numbers[0]);
    return true;
}

bool right(ExprValue& value, Numbers numbers) {
    if (numbers[0] < value.text.size()) value.text.erase(0, value.text.size() - numbers[0]);
    return true;
}

// With numbers 2 and 3, "ABCDE" loses one character in front and is then cut to "BCD". A start
// past the end gives empty text, not a refusal.
bool substring(ExprValue& value, Numbers numbers) {
    const uint32_t start = numbers[0];
    if (start == 0) return false; // positions count from 1
    if (start > value.text.size())
        value.text.clear();
    else
        value.text.erase(0, start - 1);
    if (numbers.size() > 1 && numbers[1] < value.text.size()) value.text.resize(numbers[1]);
    return true;
}

// 12.5 with width 6 and 2 decimals gives " 12.50"; without numbers the width is 10 with no
// decimals.
bool numberToText(ExprValue& value, Numbers numbers) {
    const unsigned width = numbers.size() > 0 ? numbers[0] : 10;
    const unsigned decimals = numbers.size() > 1 ? numbers[1] : 0;
    value.text = formatFixed(value.number, width, decimals);
    return true;
}

bool textToNumber(ExprValue& value, Numbers) {
    value.number = readDecimal(value.text);
    value.text.clear();
    return true;
}

bool upperCase(ExprValue& value, Numbers) {
    value.text = upper(value.text);
    return true;
}

bool trimLeading(ExprValue& value, Numbers) {
    // For all-blank text the search returns npos, which min turns into the full size, so
    // everything is erased.
    value.text.erase(0, std::min(value.text.find_first_not_of(' '), value.text.size()));
    return true;
}

bool trimTrailing(ExprValue& value, Numbers) {
    value.text.resize(clip(value.text).size());
    return true;
}

// Each name ends at its only parenthesis, so none can be a prefix of another and the order of
// entries does not matter.
constexpr ExprFunction kFunctions[] = {
    {"DTOC(", "D", 'C', 0, 1, dateToText},    {"DTOS(", "D", 'C', 0, 0, unchanged},
    {"CTOD(", "C", 'D', 0, 0, textToDate},    {"LEFT(", "C", 'C', 1, 0, left},
    {"RIGHT(", "C", 'C', 1, 0, right},        {"SUBSTR(", "C", 'C', 1, 1, substring},
    {"STR(", "NF", 'C', 0, 2, numberToText},  {"VAL(", "C", 'N', 0, 0, textToNumber},
    {"FIXED(", "F", 'N', 0, 0, unchanged},    {"FLOAT(", "N", 'F', 0, 0, unchanged},
    {"UPPER(", "C", 'C', 0, 0, upperCase},    {"LTRIM(", "C", 'C', 0, 0, trimLeading},
    {"RTRIM(", "C", 'C', 0, 0, trimTrailing}, {"TRIM(", "C", 'C', 0, 0, trimTrailing},
};

} // namespace

// The match is case-sensitive, so the text must already be in upper case.
const ExprFunction* functionAt(std::string_view text) {
    for (const ExprFunction& function : kFunctions)
        if (text.starts_with(function.name)) return &function;
    return nullptr;
}

} // namespace qz::xb
