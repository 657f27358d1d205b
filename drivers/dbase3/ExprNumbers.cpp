#include "drivers/dbase3/ExprNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qz::xb {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

size_t skipBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    return i;
}

} // namespace

double readDecimal(std::string_view text) {
    size_t i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t start = i;
    bool digits = false, largeInteger = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        digits = true;
        largeInteger = largeInteger || text[i] != '0';
    }
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && isDigit(text[i]); ++i) digits = true;
    if (!digits) return 0.0;
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::fixed);
    // Without an exponent only a long run of integer digits overflows; anything else that is
    // out of range is a tiny fraction.
    if (error == std::errc::result_out_of_range)
        value = largeInteger ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

uint32_t readBlockNumber(std::string_view text) {
    uint64_t value = 0;
    for (size_t i = skipBlanks(text); i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        if (value > std::numeric_limits<uint32_t>::max())
            return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(value);
}

std::string formatFixed(double value, unsigned width, unsigned decimals) {
    // A number needs at least a digit, the point and its decimals.
    const bool room = decimals == 0 || decimals + 2 <= width;
    if (std::isfinite(value) && room) {
        // The longest fixed text of a double: sign, 309 integer digits, point, decimals.
        std::string digits(312 + decimals, '\0');
        const auto [end, error] =
            std::to_chars(digits.data(), digits.data() + digits.size(), value,
                          std::chars_format::fixed, static_cast<int>(decimals));
        const size_t used = static_cast<size_t>(end - digits.data());
        if (error == std::errc() && used <= width) {
            std::string text(width - used, ' ');
            text.append(digits.data(), used);
            return text;
        }
    }
    return std::string(width, '*');
}

} // namespace qz::xb
