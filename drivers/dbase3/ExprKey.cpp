/*
 * Evaluates key expressions and turns the outcome into what an index needs. MakeKey works on a
 * real record and yields a text or numeric key, with dates converted to day numbers. KeyShape and
 * fieldsNamedBy evaluate against a sample record instead, so they need only the field definitions.
 * normalizeKeyExpression prepares the blank-free, upper-case text in which an expression is
 * stored.
 */
#include "drivers/dbase3/Expr.h"
#include "drivers/dbase3/ExprEvaluator.h"
#include "drivers/dbase3/ExprFields.h"

#include "platform/core/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <optional>

namespace qz::xb {
namespace {

// Sorts after every day number.
constexpr double kEmptyDateKey = 1e100;
// The day number of 0001-01-01 is this plus 1.
constexpr int kDayNumberBase = 1721410;

// Both tables describe a common year; dayNumber adds the leap day itself.
constexpr std::array<int, 12> kDaysBeforeMonth = {0,   31,  59,  90,  120, 151,
                                                  181, 212, 243, 273, 304, 334};
constexpr std::array<int, 12> kDaysInMonth = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// One part of a YYYYMMDD text. Leading blanks count as zeros, so the space-padded dates that
// CTOD( writes are read too.
std::optional<int> datePart(std::string_view part) {
    const size_t first = part.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    int value = 0;
    for (char c : part.substr(first)) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// For "19930507" the years before give floor(1992 * 365.25) = 727578 and the day of the year is
// 120 + 7 = 127, so with the base the result is 2449115. Impossible dates such as "19930231" give
// no number.
std::optional<double> dayNumber(std::string_view date) {
    if (date.size() != 8) return std::nullopt;
    const auto year = datePart(date.substr(0, 4));
    const auto month = datePart(date.substr(4, 2));
    const auto day = datePart(date.substr(6, 2));
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1) return std::nullopt;
    const bool leap = isLeapYear(*year);
    const int monthLength = kDaysInMonth[*month - 1] + (leap && *month == 2 ? 1 : 0);
    if (*day > monthLength) return std::nullopt;
    const int dayOfYear = kDaysBeforeMonth[*month - 1] + (leap && *month > 2 ? 1 : 0) + *day;
    return std::floor((*year - 1) * 365.25) + dayOfYear + kDayNumberBase;
}

} // namespace

// The key is left alone when evaluation fails, but is already reset when a date proves invalid.
// Text keys keep the type that KeyValue starts with; results other than C, N or D are refused.
int MakeKey(const ExprTable& table, std::string_view expression, KeyValue& key) {
    ExprValue value;
    if (const int result = Evaluate(table, expression, value); result != ExprResult::Ok)
        return result;
    key = KeyValue{};
    switch (value.type) {
    case 'C':
        key.text = std::move(value.text);
        return ExprResult::Ok;
    case 'N':
        key.type = 'N';
        key.number = value.number;
        return ExprResult::Ok;
    case 'D': {
        key.type = 'N';
        // Blank dates must be caught before dayNumber, which rejects blank parts. CTOD( of
        // unreadable text also ends here.
        if (clip(value.text).empty()) {
            key.number = kEmptyDateKey;
            return ExprResult::Ok;
        }
        const auto day = dayNumber(value.text);
        if (!day) return ExprResult::InvalidDate;
        key.number = *day;
        return ExprResult::Ok;
    }
    default:
        return ExprResult::BadKeyExpression;
    }
}

// The evaluation itself collects the names, so the expression must evaluate against the sample
// record for the call to succeed. The entries are indexes into fields.
int fieldsNamedBy(std::span<const ExprField> fields, std::string_view expression,
                  std::vector<size_t>& named) {
    return withoutThrowing([&] {
        const std::vector<uint8_t> sample = sampleRecord(fields);
        ExprValue value;
        named.clear();
        return evaluateNoting({fields, sample}, expression, value, &named);
    });
}

int KeyShape(std::span<const ExprField> fields, std::string_view expression, ExprShape& shape) {
    std::vector<size_t> named;
    ExprValue value;
    const int result = withoutThrowing([&] {
        const std::vector<uint8_t> sample = sampleRecord(fields);
        return evaluateNoting({fields, sample}, expression, value, &named);
    });
    if (result != ExprResult::Ok) return result;
    const auto unsampled = [&](size_t field) { return !hasSample(fields[field]); };
    // A field without a sample value is only blanks in the record, so a shape found through it is
    // refused although the evaluation succeeded. The list is complete only after evaluating, which
    // fixes this order.
    if (std::any_of(named.begin(), named.end(), unsampled)) return ExprResult::BadKeyExpression;
    shape = {value.type, value.length()};
    return ExprResult::Ok;
}

int normalizeKeyExpression(std::string_view text, std::string& stored) {
    // Blanks do not count towards the limit because they are dropped below. A refused text leaves
    // stored unchanged.
    if (text.size() - std::count(text.begin(), text.end(), ' ') > kMaxStoredExpression)
        return ExprResult::BadKeyExpression;
    return withoutThrowing([&] {
        std::string compact;
        std::copy_if(text.begin(), text.end(), std::back_inserter(compact),
                     [](char c) { return c != ' '; });
        stored = upper(compact);
        return ExprResult::Ok;
    });
}

} // namespace qz::xb
