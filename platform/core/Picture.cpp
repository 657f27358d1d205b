/*
 * Converts values to display text and typed text back to values, as directed by a short picture
 * string. Picture::fromText() chooses a parser by the picture's letter and yields a Picture with
 * kind, width and options; format() and parse() then branch on the kind. Their text overloads
 * handle numbers, dates and times by going through a double. Parsers return a code, where nonzero
 * means failure, and write the value only on success, while formatters show '#' for values they
 * cannot display. Dates and times are whole serial numbers in which 0 means none.
 */
#include "platform/core/Picture.h"

#include "platform/core/DateTime.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qz {
namespace {

constexpr int kMaxWidth = 255;
constexpr int kMaxDecimals = 15;
// Beyond this a double no longer holds every whole number exactly.
constexpr double kLargest = 1e18;
constexpr int32_t kDayHundredths = 24 * 60 * 60 * 100;

constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Unlike trimmed(), this keeps leading blanks and tabs, which count as content in texts and
// patterns; only the padding at the end goes.
std::string_view clipped(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

std::string blanks(int width) {
    return std::string(static_cast<size_t>(width), ' ');
}
std::string overflow(int width) {
    // A picture without a fixed width has width 0, so at least one '#' is shown to keep the
    // failure visible.
    return std::string(static_cast<size_t>(width > 0 ? width : 1), '#');
}

std::string rightAligned(std::string text, int width) {
    const auto size = static_cast<size_t>(width);
    // A text longer than the width is returned whole, which also makes width 0 mean "no padding".
    if (text.size() < size) text.insert(0, size - text.size(), ' ');
    return text;
}

std::string fitted(std::string_view text, int width) {
    std::string out(text.substr(0, static_cast<size_t>(width)));
    out.resize(static_cast<size_t>(width), ' ');
    return out;
}

// Reads up to maxDigits digits from the front of text; false when there are none or too many.
bool takeNumber(std::string_view& text, int maxDigits, int& out) {
    int digits = 0;
    out = 0;
    while (!text.empty() && isDigit(text.front())) {
        // On failure text and out are left half-way, so callers must drop both. With maxDigits 3,
        // "1234" fails at its fourth digit; the small limits also keep out from overflowing an
        // int.
        if (++digits > maxDigits) return false;
        out = out * 10 + (text.front() - '0');
        text.remove_prefix(1);
    }
    return digits > 0;
}

// A trailing 'b' and then the end of the picture text.
bool takeBlankFlagAndEnd(std::string_view rest, bool& blankWhenZero) {
    blankWhenZero = !rest.empty() && lowerAscii(rest.front()) == 'b';
    if (blankWhenZero) rest.remove_prefix(1);
    return rest.empty();
}

// ---- the picture text

Picture textPicture(std::string_view rest) {
    Picture p;
    if (!takeNumber(rest, 3, p.width) || !rest.empty() || p.width < 1 || p.width > kMaxWidth)
        return {};
    p.kind = PictureKind::Text;
    return p;
}

Picture numberPicture(std::string_view rest) {
    Picture p;
    // The parts come in a fixed order: sign, width, point and decimals, blank flag. "-10.2b" gives
    // a signed field of width 10 with 2 decimals that is blank when zero. A width of 0 later means
    // that any width will do.
    if (!rest.empty() && rest.front() == '-') {
        p.signAllowed = true;
        rest.remove_prefix(1);
    }
    if (!rest.empty() && isDigit(rest.front()) && !takeNumber(rest, 3, p.width)) return {};
    if (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        if (!takeNumber(rest, 2, p.decimals)) return {};
    }
    if (!takeBlankFlagAndEnd(rest, p.blankWhenZero)) return {};
    // With 2 decimals the width must be at least 4, enough for "0.50"; a width of 3 is refused. No
    // place is set aside for a minus sign.
    if (p.width > kMaxWidth || p.decimals > kMaxDecimals) return {};
    // The narrowest number with decimals is "0.d".
    if (p.width > 0 && p.decimals > 0 && p.width < p.decimals + 2) return {};
    p.kind = PictureKind::Number;
    return p;
}

Picture datePicture(std::string_view rest) {
    Picture p;
    if (rest.empty()) return {};
    // A character that is not a digit gives a number outside the accepted styles, so the style
    // check also rejects it. That check has to come before kWidths is indexed.
    p.style = rest.front() - '0';
    rest.remove_prefix(1);
    static constexpr std::array<int, 5> kWidths = {0, 8, 10, 0, 18}; // "September 30, 1999"
    if (p.style != 1 && p.style != 2 && p.style != 4) return {};
    if (!takeBlankFlagAndEnd(rest, p.blankWhenZero)) return {};
    p.width = kWidths[static_cast<size_t>(p.style)];
    p.kind = PictureKind::Date;
    return p;
}

Picture timePicture(std::string_view rest) {
    Picture p;
    if (rest.empty()) return {};
    p.style = rest.front() - '0';
    rest.remove_prefix(1);
    if (p.style != 1 && p.style != 3) return {};
    if (!takeBlankFlagAndEnd(rest, p.blankWhenZero)) return {};
    p.width = p.style == 1 ? 5 : 7; // "12:00PM"
    p.kind = PictureKind::Time;
    return p;
}

Picture patternPicture(std::string_view rest) {
    Picture p;
    // The closing delimiter is the last p; only a 'b' may follow it.
    const size_t close = rest.find_last_of("pP");
    if (close == std::string_view::npos || close == 0 || close > static_cast<size_t>(kMaxWidth))
        return {};
    if (!takeBlankFlagAndEnd(rest.substr(close + 1), p.blankWhenZero)) return {};
    p.pattern = std::string(rest.substr(0, close));
    // The width follows from the pattern, as each of its characters shows as exactly one.
    p.width = static_cast<int>(p.pattern.size());
    p.kind = PictureKind::Pattern;
    return p;
}

// ---- numbers

// The magnitude rounded half away from zero to the decimals, as digits with a decimal point.
// The rounding works on the shortest decimal form of the double, so 1.005 shows as 1.01.
std::string fixedDigits(double magnitude, int decimals) {
    char buffer[400]; // the longest fixed form of a double (the smallest subnormal) has 326
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed);
    // Works on text, not on arithmetic, so no new binary error creeps in. For 1.005 with 2
    // decimals the whole part is "1" and the fraction "005"; the third fraction digit is 5, so
    // "100" is raised to "101" and the point goes back after the first digit.
    const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    const size_t point = text.find('.');
    std::string digits(text.substr(0, point));
    const size_t wholeDigits = digits.size();
    std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    const auto kept = static_cast<size_t>(decimals);
    const bool roundUp = fraction.size() > kept && fraction[kept] >= '5';
    digits += fraction.substr(0, std::min(kept, fraction.size()));
    // Short fractions are filled up with zeros, so 2.5 with 2 decimals becomes "250" before the
    // point is put in.
    digits.append(kept - std::min(kept, fraction.size()), '0');
    size_t carryAt = digits.size();
    bool carry = roundUp;
    // Walks left while nines turn to zeros. For 9.995 with 2 decimals, "999" becomes "000" with a
    // carry left over.
    while (carry && carryAt > 0) {
        char& d = digits[--carryAt];
        carry = d == '9';
        d = carry ? '0' : static_cast<char>(d + 1);
    }
    // The leftover carry adds a digit in front, so the whole part grows by one: "1000" with whole
    // = 2 gives "10.00".
    if (carry) digits.insert(0, 1, '1');
    const size_t whole = wholeDigits + (carry ? 1 : 0);
    return kept == 0 ? digits : digits.substr(0, whole) + "." + digits.substr(whole);
}

// Tells whether a number is zero as shown, after rounding, which can differ from the value itself:
// 0.001 with 2 decimals is "0.00".
bool allZero(std::string_view digits) {
    return digits.find_first_not_of("0.") == std::string_view::npos;
}

std::string withSeparators(std::string_view whole) {
    std::string out;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: "1234567" gets
        // one before index 1 and one before index 4, giving "1,234,567".
        if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    return out;
}

std::string formatNumber(const Picture& p, double value) {
    if (!std::isfinite(value) || std::fabs(value) >= kLargest) return overflow(p.width);
    const std::string plain = fixedDigits(std::fabs(value), p.decimals);
    const bool zero = allZero(plain);
    if (zero && p.blankWhenZero) return blanks(p.width);
    // The sign depends on the rounded digits, so -0.001 with 2 decimals shows as "0.00" and not
    // "-0.00". signAllowed is not looked at here; it limits typing only.
    const std::string sign = value < 0 && !zero ? "-" : "";
    const size_t point = plain.find('.');
    const std::string whole = plain.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : plain.substr(point);
    // Separators are given up before the number is. With width 7 and 2 decimals, 1234.5 does not
    // fit as "1,234.50" (8 characters) but does as "1234.50".
    for (const std::string& shown : {sign + withSeparators(whole) + fraction, sign + plain}) {
        if (p.width == 0 || shown.size() <= static_cast<size_t>(p.width))
            return rightAligned(shown, p.width);
    }
    return overflow(p.width);
}

// A typed number: an optional sign, digits with optional thousands separators, an optional
// decimal part.
int readNumber(std::string_view typed, double& magnitude, bool& negative) {
    std::string_view text = trimmed(typed);
    magnitude = 0;
    negative = false;
    // An empty entry counts as zero, not as an error.
    if (text.empty()) return kPictureOk;
    if (text.front() == '-' || text.front() == '+') {
        negative = text.front() == '-';
        text = trimmed(text.substr(1));
    }
    std::string digits;
    bool anyDigit = false;
    bool point = false;
    for (const char c : text) {
        if (isDigit(c)) {
            digits += c;
            anyDigit = true;
        } else if (c == ',' && anyDigit && !point) {
            continue;
        } else if (c == '.' && !point) {
            digits += c;
            point = true;
        } else {
            return kPictureNotNumber;
        }
    }
    // Catches a lone sign or a lone point, while ".5" and "5." pass.
    if (!anyDigit) return kPictureNotNumber;
    magnitude = std::strtod(digits.c_str(), nullptr);
    return kPictureOk;
}

int parseNumber(const Picture& p, std::string_view typed, double& value) {
    double magnitude = 0;
    bool negative = false;
    if (const int rc = readNumber(typed, magnitude, negative)) return rc;
    if (!std::isfinite(magnitude) || magnitude >= kLargest) return kPictureTooWide;
    // Rounding comes before the sign and width checks, so they judge the number that will be kept.
    // With width 4 and 2 decimals, 9.995 becomes "10.00" and is too wide.
    const std::string plain = fixedDigits(magnitude, p.decimals);
    const bool zero = allZero(plain);
    // An entry that rounds to zero loses its minus, so "-0.001" with 2 decimals is accepted even
    // where no sign is allowed.
    negative = negative && !zero;
    if (negative && !p.signAllowed) return kPictureSignNotAllowed;
    // Counts the form without separators, which is the one formatNumber() falls back to.
    if (p.width > 0 && plain.size() + (negative ? 1 : 0) > static_cast<size_t>(p.width))
        return kPictureTooWide;
    const double rounded = zero ? 0.0 : std::strtod(plain.c_str(), nullptr);
    value = negative ? -rounded : rounded;
    return kPictureOk;
}

std::string plainNumberText(double value) {
    char buffer[64];
    // Fifteen significant digits are few enough that 0.1 shows as "0.1" without trailing binary
    // noise.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

// ---- dates and times

bool toSerial(double value, int32_t& serial) {
    // The range is checked while the value is still a double, because casting a number outside
    // int32_t would not keep it.
    if (!std::isfinite(value) || value < INT32_MIN || value > INT32_MAX) return false;
    serial = static_cast<int32_t>(std::llround(value));
    return true;
}

std::string formatDate(const Picture& p, double value) {
    int32_t serial = 0;
    if (!toSerial(value, serial)) return overflow(p.width);
    if (serial == 0) {
        // The long style has no zero form, so it shows no date as blanks even without the flag.
        if (p.blankWhenZero || p.style == 4) return blanks(p.width);
        return p.style == 1 ? "00/00/00" : "00/00/0000";
    }
    const CivilDate date = civilDate(serial);
    // Also protects the month name lookup below, which needs a month from 1 to 12.
    if (!validDate(date.year, date.month, date.day)) return overflow(p.width);
    char buffer[32];
    if (p.style == 1)
        std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d", date.month, date.day,
                      date.year % 100);
    else if (p.style == 2)
        std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", date.month, date.day, date.year);
    else
        std::snprintf(buffer, sizeof buffer, "%s %d, %d",
                      kMonthNames[static_cast<size_t>(date.month - 1)].data(), date.day, date.year);
    return buffer;
}

// A two-digit year lies from 80 years before this year to 19 years after it.
int fullYear(int twoDigits) {
    const int thisYear = civilDate(todaySerial()).year;
    // Starts in the current century and shifts by 100 years if that falls outside the window. In
    // 2024, 43 stays 2043, while 44 would be 20 years ahead and becomes 1944. The upward shift
    // matters late in a century: in 2090, 05 becomes 2105.
    int year = thisYear / 100 * 100 + twoDigits;
    if (year > thisYear + 19)
        year -= 100;
    else if (year < thisYear - 80)
        year += 100;
    return year;
}

// A month named by at least its first three letters.
int monthNumber(std::string_view word) {
    if (word.size() < 3) return 0;
    for (size_t m = 0; m < kMonthNames.size(); ++m) {
        const std::string_view name = kMonthNames[m];
        // The word must be a prefix of the name, so "Sept" matches and "Mayo" does not. Three
        // letters already tell the twelve names apart, so the first match is the only one.
        if (word.size() > name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < word.size(); ++i)
            same = same && lowerAscii(word[i]) == lowerAscii(name[i]);
        if (same) return static_cast<int>(m) + 1;
    }
    return 0;
}

// Runs of digits or of letters; separators between them are blanks, '/', '-', '.' and ','.
bool splitWords(std::string_view text, std::vector<std::string_view>& words) {
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (isBlank(c) || c == '/' || c == '-' || c == '.' || c == ',') {
            ++i;
            continue;
        }
        // The kind of the first character decides where the run ends, so "Dec31" splits into two
        // words without a separator. Runs of separators count as one.
        const bool digits = isDigit(c);
        if (!digits && !isLetter(c)) return false;
        const size_t start = i;
        while (i < text.size() && (digits ? isDigit(text[i]) : isLetter(text[i]))) ++i;
        words.push_back(text.substr(start, i - start));
    }
    return true;
}

bool wordNumber(std::string_view word, int maxDigits, int& out) {
    // word is a copy, so using it up here does not touch the caller's list. Requiring it to end
    // empty rejects words that mix in other characters.
    return takeNumber(word, maxDigits, out) && word.empty();
}

// "12/31/99", "12-31-1999", "Dec 31, 1999", "December 31 99".
int parseDate(std::string_view typed, double& value) {
    const std::string_view text = trimmed(typed);
    if (text.empty()) {
        value = 0;
        return kPictureOk;
    }
    std::vector<std::string_view> words;
    if (!splitWords(text, words) || words.size() != 3) return kPictureBadDate;
    int month = 0;
    int day = 0;
    int year = 0;
    const bool named = isLetter(words[0].front());
    // A word of letters must name a month and digits must give its number; both ways store it in
    // month.
    if (named ? (month = monthNumber(words[0])) == 0 : !wordNumber(words[0], 2, month))
        return kPictureBadDate;
    if (!wordNumber(words[1], 2, day) || !wordNumber(words[2], 4, year)) return kPictureBadDate;
    // Three digits are neither a short year nor a full one.
    if (words[2].size() == 3) return kPictureBadDate;
    if (!named && month == 0 && day == 0 && year == 0) {
        value = 0; // the display of no date without blank-when-zero
        return kPictureOk;
    }
    // Decided by the number of digits typed and not by the value, so "0099" stays the year 99. It
    // must follow the test for all zeros, since fullYear() would turn 0 into a real year.
    if (words[2].size() <= 2) year = fullYear(year);
    const int32_t serial = dateSerial(year, month, day);
    if (serial == 0) return kPictureBadDate;
    value = serial;
    return kPictureOk;
}

std::string formatTime(const Picture& p, double value) {
    int32_t serial = 0;
    if (!toSerial(value, serial) || serial < 0) return overflow(p.width);
    if (serial == 0 && p.blankWhenZero) return blanks(p.width);
    // Serial 1 is midnight, so one is taken off before the split. 9:30 is 9 * 360000 + 30 * 6000 =
    // 3420000 hundredths, stored as 3420001. The remainder wraps serials longer than a day, and 0
    // shows as midnight unless the blank flag is set.
    const int32_t hundredths = serial == 0 ? 0 : (serial - 1) % kDayHundredths;
    const int hours = hundredths / 360000;
    const int minutes = hundredths / 6000 % 60;
    char buffer[16];
    if (p.style == 1)
        std::snprintf(buffer, sizeof buffer, "%02d:%02d", hours, minutes);
    else
        std::snprintf(buffer, sizeof buffer, "%d:%02d%s", hours % 12 == 0 ? 12 : hours % 12,
                      minutes, hours < 12 ? "AM" : "PM");
    return buffer;
}

// "9:30", "09:30:15", "930", "9:30pm", "9 PM", "12:00 a".
int parseTime(std::string_view typed, double& value) {
    std::string_view text = trimmed(typed);
    if (text.empty()) {
        value = 0;
        return kPictureOk;
    }
    int half = 0; // 1 morning, 2 afternoon
    const auto halfLetter = [](char c) { return lowerAscii(c) == 'a' || lowerAscii(c) == 'p'; };
    // Only the 'm' goes here, leaving the 'a' or 'p' for the next step, so "9:30pm" and "9:30p"
    // end up alike.
    if (text.size() >= 2 && lowerAscii(text.back()) == 'm' && halfLetter(text[text.size() - 2]))
        text.remove_suffix(1);
    if (!text.empty() && halfLetter(text.back())) {
        half = lowerAscii(text.back()) == 'a' ? 1 : 2;
        text = trimmed(text.substr(0, text.size() - 1));
    }
    int parts[3] = {0, 0, 0};
    int count = 0;
    for (;;) {
        const size_t before = text.size();
        // The count check comes first, as it keeps parts[3] from being written. A colon at the end
        // also fails here, since no digits follow it.
        if (count == 3 || !takeNumber(text, 4, parts[count])) return kPictureBadTime;
        const size_t digits = before - text.size();
        // Minutes and seconds need exactly two digits; only the hour may have one.
        if (count > 0 && digits != 2) return kPictureBadTime;
        ++count;
        if (count == 1 && digits > 2) {
            // Digits alone: hhmm.
            if (!text.empty()) return kPictureBadTime;
            // "930" is read as 930 and split into 9 and 30. Setting count to 2 marks the minutes
            // as given.
            parts[1] = parts[0] % 100;
            parts[0] /= 100;
            count = 2;
        }
        if (text.empty()) break;
        if (text.front() != ':') return kPictureBadTime;
        text.remove_prefix(1);
    }
    int hours = parts[0];
    const int minutes = parts[1];
    const int seconds = parts[2];
    if (half != 0) {
        if (hours < 1 || hours > 12) return kPictureBadTime;
        // The remainder turns 12 into 0 first, so 12 AM is hour 0, 12 PM is hour 12 and 9 PM is
        // hour 21.
        hours = hours % 12 + (half == 2 ? 12 : 0);
    }
    if (hours > 23 || minutes > 59 || seconds > 59) return kPictureBadTime;
    value = timeSerial(hours, minutes, seconds);
    return kPictureOk;
}

// ---- patterns

bool isPlaceholder(char c) {
    return c == '#' || c == '<' || c == 'X';
}
bool isDigitPlaceholder(char c) {
    return c == '#' || c == '<';
}

size_t placeholderCount(std::string_view pattern) {
    size_t count = 0;
    for (const char c : pattern) count += isPlaceholder(c) ? 1 : 0;
    return count;
}

// A text in the pattern's shape (its literals in their places, blanks past its end): the
// characters at the placeholders. False when the text has another shape.
bool rawFromShape(std::string_view pattern, std::string_view text, std::string& raw) {
    text = clipped(text);
    if (text.size() > pattern.size()) return false;
    raw.clear();
    for (size_t i = 0; i < pattern.size(); ++i) {
        // For "###-##", "123-45" gives "12345". A shorter "123" fails at the '-', because
        // positions past its end read as blanks, and is then left to the free form.
        const char c = i < text.size() ? text[i] : ' ';
        if (isPlaceholder(pattern[i]))
            raw += c;
        else if (c != pattern[i])
            return false;
    }
    return true;
}

// A text typed freely: its characters other than blanks and the pattern's literals, in order.
bool rawFromFreeForm(std::string_view pattern, std::string_view text, std::string& raw) {
    raw.clear();
    for (const char c : text) {
        // A typed 'X', '#' or '<' also occurs in the pattern as a placeholder, so without the
        // first test it would be dropped as if it were a literal.
        if (c == ' ' || (!isPlaceholder(c) && pattern.find(c) != std::string_view::npos)) continue;
        raw += c;
    }
    return raw.size() <= placeholderCount(pattern);
}

// Checks the raw text against the placeholders. A run of digit places is either left all
// blank (an optional part, such as an extension) or holds digits, where blank '<' places
// before its first digit are its leading zeros.
bool settleRuns(std::string_view pattern, std::string& raw) {
    // Pads to one character per placeholder, so that at can follow the pattern without running
    // past the end.
    raw.resize(placeholderCount(pattern), ' ');
    size_t at = 0;
    for (size_t i = 0; i < pattern.size();) {
        if (!isDigitPlaceholder(pattern[i])) {
            at += isPlaceholder(pattern[i]) ? 1 : 0;
            ++i;
            continue;
        }
        size_t end = i;
        while (end < pattern.size() && isDigitPlaceholder(pattern[end])) ++end;
        const std::string_view run(raw.data() + at, end - i);
        if (run.find_first_not_of(' ') != std::string_view::npos) {
            bool leading = true;
            for (size_t k = 0; k < run.size(); ++k) {
                char& c = raw[at + k];
                // For "<#:##" the raw text " 930" becomes "0930". A blank at a '#' or after the
                // first digit falls through to the digit test and fails the run.
                if (leading && c == ' ' && pattern[i + k] == '<') {
                    c = '0';
                    continue;
                }
                if (!isDigit(c)) return false;
                leading = false;
            }
        }
        at += end - i;
        i = end;
    }
    // The padding added above goes again, so an optional last part that was left empty is not
    // stored as blanks.
    raw.resize(clipped(raw).size());
    return true;
}

std::string fillPattern(const Picture& p, std::string_view raw) {
    if (p.blankWhenZero && clipped(raw).empty()) return blanks(p.width);
    std::string out;
    size_t at = 0;
    bool leading = true; // no digit shown yet in this run of digit places
    for (const char slot : p.pattern) {
        // A literal or an 'X' ends a run, so zeros are suppressed afresh in the next one.
        if (!isDigitPlaceholder(slot)) leading = true;
        if (!isPlaceholder(slot)) {
            out += slot;
            continue;
        }
        const char c = at < raw.size() ? raw[at] : ' ';
        ++at;
        // Reverses what settleRuns() did: for "<#:##", "0930" shows as " 9:30". The slot still
        // takes up a character, which keeps the width constant.
        if (slot == '<' && leading && (c == '0' || c == ' ')) {
            out += ' ';
            continue;
        }
        out += c;
        if (slot != 'X' && c != ' ') leading = false;
    }
    return out;
}

std::string formatPattern(const Picture& p, std::string_view value) {
    std::string raw;
    // A value may be stored with its literals or as bare characters. If it does not fit the
    // pattern's shape, it is taken as bare; characters beyond the last placeholder are not shown.
    if (!rawFromShape(p.pattern, value, raw)) raw = std::string(value);
    return fillPattern(p, raw);
}

// A number fills the placeholders with its digits, right-aligned, with leading zeros.
std::string formatPatternNumber(const Picture& p, double value) {
    if (!std::isfinite(value) || std::fabs(value) >= kLargest) return overflow(p.width);
    const long long whole = std::llround(std::fabs(value));
    if (whole == 0 && p.blankWhenZero) return blanks(p.width);
    std::string digits = std::to_string(whole);
    const size_t places = placeholderCount(p.pattern);
    if (digits.size() > places) return overflow(p.width);
    // For "###-##-####", 1234567 becomes "001234567" and shows as "001-23-4567". Without the zeros
    // the digits would fill the places from the left.
    digits.insert(0, places - digits.size(), '0');
    return fillPattern(p, digits);
}

int parsePattern(const Picture& p, std::string_view typed, std::string& value) {
    std::string raw;
    // The shape is tried first because it keeps positions and so allows empty parts. The free form
    // is the second chance: for "###-##", "123 45" has a blank where the '-' belongs but still
    // gives "12345". Both start by clearing raw, so a failed first try leaves nothing behind.
    // Blank input gives an empty value.
    if (!trimmed(typed).empty() &&
        !(rawFromShape(p.pattern, typed, raw) && settleRuns(p.pattern, raw)) &&
        !(rawFromFreeForm(p.pattern, typed, raw) && settleRuns(p.pattern, raw)))
        return kPictureNoMatch;
    value = raw;
    return kPictureOk;
}

int parsePatternNumber(const Picture& p, std::string_view typed, double& value) {
    std::string raw;
    if (const int rc = parsePattern(p, typed, raw)) return rc;
    std::string digits;
    // Blanks from empty optional parts are passed over, but a letter typed at an 'X' place cannot
    // be part of a number.
    for (const char c : raw) {
        if (isDigit(c))
            digits += c;
        else if (c != ' ')
            return kPictureNotNumber;
    }
    value = digits.empty() ? 0.0 : std::strtod(digits.c_str(), nullptr);
    return kPictureOk;
}

// ---- text

int parseText(const Picture& p, std::string_view typed, std::string& value) {
    const std::string_view text = clipped(typed);
    if (text.size() > static_cast<size_t>(p.width)) return kPictureTooLong;
    value = std::string(text);
    return kPictureOk;
}

int parseTextNumber(std::string_view typed, double& value) {
    double magnitude = 0;
    bool negative = false;
    if (const int rc = readNumber(typed, magnitude, negative)) return rc;
    value = negative ? -magnitude : magnitude;
    return kPictureOk;
}

// Reading a stored text for display: any sign and width will do.
Picture lenientReader(const Picture& p) {
    Picture reader = p;
    reader.signAllowed = true;
    // Width 0 turns off the width check in parseNumber(). The decimals stay, so the stored text is
    // still rounded as the picture says.
    if (reader.kind == PictureKind::Number) reader.width = 0;
    return reader;
}

} // namespace

Picture Picture::fromText(std::string_view text) {
    text = trimmed(text);
    // The '@' is optional and the letter may be in either case, so "@N5" and "n5" mean the same.
    if (!text.empty() && text.front() == '@') text.remove_prefix(1);
    if (text.empty()) return {};
    const std::string_view rest = text.substr(1);
    switch (lowerAscii(text.front())) {
    case 's':
        return textPicture(rest);
    case 'n':
        return numberPicture(rest);
    case 'd':
        return datePicture(rest);
    case 't':
        return timePicture(rest);
    case 'p':
        return patternPicture(rest);
    default:
        return {};
    }
}

std::string format(const Picture& picture, double value) {
    switch (picture.kind) {
    case PictureKind::Number:
        return formatNumber(picture, value);
    case PictureKind::Date:
        return formatDate(picture, value);
    case PictureKind::Time:
        return formatTime(picture, value);
    case PictureKind::Pattern:
        return formatPatternNumber(picture, value);
    case PictureKind::Text:
        return fitted(plainNumberText(value), picture.width);
    case PictureKind::Invalid:
        break;
    }
    // A picture that could not be read still shows the value, without any layout.
    return plainNumberText(value);
}

std::string format(const Picture& picture, std::string_view value) {
    switch (picture.kind) {
    case PictureKind::Text:
        return fitted(value, picture.width);
    case PictureKind::Pattern:
        return formatPattern(picture, value);
    case PictureKind::Number:
    case PictureKind::Date:
    case PictureKind::Time: {
        double number = 0;
        // The relaxed copy is used for reading only; the original picture then decides whether the
        // number fits and how it looks.
        if (parse(lenientReader(picture), value, number) != kPictureOk)
            return overflow(picture.width);
        return format(picture, number);
    }
    case PictureKind::Invalid:
        break;
    }
    return std::string(value);
}

int parse(const Picture& picture, std::string_view typed, double& value) {
    switch (picture.kind) {
    case PictureKind::Number:
        return parseNumber(picture, typed, value);
    case PictureKind::Date:
        return parseDate(typed, value);
    case PictureKind::Time:
        return parseTime(typed, value);
    case PictureKind::Pattern:
        return parsePatternNumber(picture, typed, value);
    case PictureKind::Text:
        return parseTextNumber(typed, value);
    case PictureKind::Invalid:
        break;
    }
    return kPictureInvalid;
}

int parse(const Picture& picture, std::string_view typed, std::string& value) {
    switch (picture.kind) {
    case PictureKind::Text:
        return parseText(picture, typed, value);
    case PictureKind::Pattern:
        return parsePattern(picture, typed, value);
    case PictureKind::Number:
    case PictureKind::Date:
    case PictureKind::Time: {
        double number = 0;
        // Goes through the number and back, so the text stored has the picture's own form: "Dec
        // 31, 1999" under date style 2 is stored as "12/31/1999".
        if (const int rc = parse(picture, typed, number)) return rc;
        value = format(picture, number);
        return kPictureOk;
    }
    case PictureKind::Invalid:
        break;
    }
    return kPictureInvalid;
}

} // namespace qz
