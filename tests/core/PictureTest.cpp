/*
 * Checks how picture strings are compiled, how values are shown through them and how typed text is
 * read back. Picture::fromText turns a text such as "n10.2" into a Picture, format renders a
 * number or a text with it, and parse goes the other way, returning a code and filling a double or
 * a string. Tables of cases drive the tests, first kind by kind, then as round trips over the
 * picture lists at the top. A failed parse must leave its output as it was, which the tables
 * detect by presetting the output to a marker value.
 */
#include "platform/core/Picture.h"

#include "platform/core/DateTime.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qz {
namespace {

std::string show(const char* picture, double value) {
    return format(Picture::fromText(picture), value);
}
// The value must not be null, because string_view measures it up to its terminator.
std::string show(const char* picture, const char* value) {
    return format(Picture::fromText(picture), std::string_view(value));
}

// Every picture the application shows or reads values through.
const std::vector<const char*> kNumberPictures = {
    "n2",   "n3",  "n5",    "n-7",     "n-7.2",   "n10.2",   "n-10.2", "n-15.2",
    "N5.1", "N3B", "N5.2B", "N8.2",    "N-10.2B", "N10.2B",  "N11.2B", "N12.2B",
    "N4",   "N6",  "N8",    "n-10.2b", "n-11.2b", "n-12.2b", "@n10.2"};
// The round-trip test walks this list, so a date picture added here is checked with its five
// serials as well.
const std::vector<const char*> kDatePictures = {"d1", "d1b", "D1", "D1B", "D4"};
// Both the typed-time cases and the round trip run over this list, with 24-hour (t1) and AM/PM
// (T3) pictures, plain and blank when zero.
const std::vector<const char*> kTimePictures = {"t1", "t1b", "T3", "T3B"};
const std::vector<const char*> kTextPictures = {"s2",  "s10", "s14", "s15", "s20", "s30", "s40",
                                                "s50", "s54", "s60", "s70", "S40", "s80", "s255"};
// The text between the two p marks is the pattern: # takes a digit, and the other characters here
// are shown as they stand.
constexpr const char* kHomePhone = "p(###) ###-####p";
constexpr const char* kHomePhoneEntry = "P(###) ###-####P";
// The B after the closing mark asks for blanks in place of an empty or zero phone number.
constexpr const char* kHomePhoneReport = "P(###) ###-####PB";
// A < place takes a digit like # but shows a leading zero as a blank, so extension 0012 appears as
// "  12".
constexpr const char* kWorkPhone = "p(###) ###-#### <<<#p";
// The X places accept letters as well as digits, which lets an extension such as x12 through.
constexpr const char* kWorkPhoneEntry = "p(###) ###-#### XXXXp";

// The width counts the columns of the shown text, with sign, separators and decimals included.
// Date and time widths follow from the style: D4 needs 18 for "September 30, 1999", d1 needs 8 and
// T3 needs 7 for "12:00AM". Upper and lower case letters mean the same here.
TEST(PictureText, KindsWidthsAndFlags) {
    struct Case {
        const char* text;
        PictureKind kind;
        int width;
        int decimals;
        // Style is the digit after d or t; the other kinds leave it 0.
        int style;
        bool sign;
        bool blank;
    };
    const Case cases[] = {
        {"@n10.2", PictureKind::Number, 10, 2, 0, false, false},
        {"n-7", PictureKind::Number, 7, 0, 0, true, false},
        {"N5.2B", PictureKind::Number, 5, 2, 0, false, true},
        {"n-12.2b", PictureKind::Number, 12, 2, 0, true, true},
        {"n", PictureKind::Number, 0, 0, 0, false, false},
        {"s20", PictureKind::Text, 20, 0, 0, false, false},
        {"S40", PictureKind::Text, 40, 0, 0, false, false},
        {"d1b", PictureKind::Date, 8, 0, 1, false, true},
        {"D2", PictureKind::Date, 10, 0, 2, false, false},
        {"D4", PictureKind::Date, 18, 0, 4, false, false},
        {"t1", PictureKind::Time, 5, 0, 1, false, false},
        {"T3B", PictureKind::Time, 7, 0, 3, false, true},
        {kHomePhone, PictureKind::Pattern, 14, 0, 0, false, false},
        {kHomePhoneReport, PictureKind::Pattern, 14, 0, 0, false, true},
        {kWorkPhone, PictureKind::Pattern, 19, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        const Picture p = Picture::fromText(c.text);
        EXPECT_EQ(p.kind, c.kind) << c.text;
        EXPECT_EQ(p.width, c.width) << c.text;
        EXPECT_EQ(p.decimals, c.decimals) << c.text;
        EXPECT_EQ(p.style, c.style) << c.text;
        EXPECT_EQ(p.signAllowed, c.sign) << c.text;
        EXPECT_EQ(p.blankWhenZero, c.blank) << c.text;
    }
    // The p marks are not part of the stored pattern, so its length equals the width of 19
    // expected above.
    EXPECT_EQ(Picture::fromText(kWorkPhone).pattern, "(###) ###-#### <<<#");
}

// Near misses around the accepted forms: widths of 0 or 256 for text, unsupported styles, trailing
// letters, and patterns that are empty, unclosed or followed by more text. "n3.2" fails because
// the point and two decimals use up all three columns and leave none for a digit before the point.
TEST(PictureText, TextsThatAreNoPicture) {
    for (const char* text :
         {"",      "@", "x5", "s",   "s0", "s256", "s10x", "n10.2c", "n3.2", "n.",
          "n1234", "d", "d3", "d1c", "t2", "t1bb", "p",    "pp",     "p###", "p##p#"}) {
        const Picture p = Picture::fromText(text);
        EXPECT_FALSE(p.valid()) << text;
        double number = 0;
        std::string value;
        // An invalid picture must be reported as such by both parse overloads, ahead of any
        // complaint about the typed text, though "1" is a good number.
        EXPECT_EQ(parse(p, "1", number), kPictureInvalid) << text;
        EXPECT_EQ(parse(p, "1", value), kPictureInvalid) << text;
    }
}

// Display rounds first, then decides on blanking, sign and width. For "n10.2", 1234567.891 becomes
// 1,234,567.89 with 12 characters, then 1234567.89 with exactly 10, which fits; 123456789 still
// needs 12 without separators and turns into a field of '#'.
TEST(NumberPicture, Display) {
    struct Case {
        const char* picture;
        double value;
        const char* shown;
    };
    // Rounding works on the decimal text of the value: 1.005 is stored in binary slightly below
    // 1.005, so rounding the raw double would give 1.00 instead of 1.01. Rounding can also widen a
    // number: 999.995 becomes 1000.00, which fills 7 columns once the comma is dropped, while
    // 9999.995 becomes 10000.00 and overflows. A picture without a width, "n", neither pads nor
    // overflows here.
    const Case cases[] = {
        {"n10.2", 1234.5, "  1,234.50"},
        {"@n10.2", 0.01, "      0.01"},
        {"n10.2", 0, "      0.00"},
        {"n-10.2", -1234.5, " -1,234.50"},
        {"n-15.2", -1234567.5, "  -1,234,567.50"},
        {"n-12.2b", 1234567.891, "1,234,567.89"},
        // Too wide with separators: shown without them; still too wide: '#'.
        {"n10.2", 1234567.891, "1234567.89"},
        {"n10.2", 123456789, "##########"},
        {"n2", 123, "##"},
        {"N4", 1234, "1234"},
        {"N6", 1234, " 1,234"},
        {"N8", 12345678, "12345678"},
        {"n3", 5, "  5"},
        {"n2", 12, "12"},
        {"N5.1", 100, "100.0"},
        {"N5.1", 100.0 / 3.0, " 33.3"},
        // Blank when zero, also when the value rounds to zero.
        {"N3B", 0, "   "},
        {"N3B", 7, "  7"},
        {"n-10.2b", 0, "          "},
        {"N5.2B", 0.004, "     "},
        {"n-10.2b", -0.004, "          "},
        {"n-10.2", -0.004, "      0.00"},
        // A negative amount keeps its sign in every picture.
        {"n-10.2b", -1234.5, " -1,234.50"},
        {"N8.2", -12.5, "  -12.50"},
        {"N10.2B", -0.5, "     -0.50"},
        // Halves round away from zero, on the decimal value as written.
        {"n-7", 2.5, "      3"},
        {"n-7", -2.5, "     -3"},
        {"n-7.2", 1.005, "   1.01"},
        {"n-7.2", 2.675, "   2.68"},
        {"N5.1", 99.96, "100.0"},
        {"n-7.2", 999.995, "1000.00"},
        {"n-7.2", 9999.995, "#######"},
        {"n10.2", std::nan(""), "##########"},
        {"n", -1234.5, "-1,235"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(c.picture, c.value), c.shown) << c.picture << " " << c.value;
}

// Reading rounds to the picture's decimals before it tests sign and width. That is why "-0.001"
// passes through the unsigned "n10.2" as 0 while "-5" is refused, and why "99.5" is too wide for
// "n2": it rounds to 100.
TEST(NumberPicture, ReadBack) {
    struct Case {
        const char* picture;
        const char* typed;
        int rc;
        double value;
    };
    // The width test uses the text with its decimals filled in and without commas: "12345678.9"
    // would be 12345678.90, 11 characters for 10 columns. Blank input counts as zero, but a lone
    // sign, point or leading comma is no number, and exponents are not accepted.
    const Case cases[] = {
        {"n10.2", "1,234.5", kPictureOk, 1234.5},
        {"n10.2", "  1234.50  ", kPictureOk, 1234.5},
        {"n10.2", "1234.567", kPictureOk, 1234.57},
        {"n10.2", ".5", kPictureOk, 0.5},
        {"n10.2", "12.", kPictureOk, 12},
        {"n10.2", "", kPictureOk, 0},
        {"n10.2", "   ", kPictureOk, 0},
        {"n10.2", "+5", kPictureOk, 5},
        {"n10.2", "-0", kPictureOk, 0},
        {"n10.2", "-5", kPictureSignNotAllowed, 0},
        {"n10.2", "-0.001", kPictureOk, 0},
        {"n10.2", "1234567.89", kPictureOk, 1234567.89},
        {"n10.2", "12345678.9", kPictureTooWide, 0},
        {"n10.2", "abc", kPictureNotNumber, 0},
        {"n10.2", "12a", kPictureNotNumber, 0},
        {"n10.2", "1.2.3", kPictureNotNumber, 0},
        {"n10.2", ".", kPictureNotNumber, 0},
        {"n10.2", ",5", kPictureNotNumber, 0},
        {"n10.2", "-", kPictureNotNumber, 0},
        {"n-10.2", "-1,234.50", kPictureOk, -1234.5},
        {"n-10.2", "- 5", kPictureOk, -5},
        {"n-10.2", "-1234567.8", kPictureTooWide, 0},
        {"n-10.2b", "", kPictureOk, 0},
        {"n-15.2", "-1,234,567.50", kPictureOk, -1234567.5},
        {"n3", "999", kPictureOk, 999},
        {"n3", "1000", kPictureTooWide, 0},
        {"n3", "2.6", kPictureOk, 3},
        {"n-7", "-2.5", kPictureOk, -3},
        {"n2", "99.5", kPictureTooWide, 0},
        {"N5.1", "100", kPictureOk, 100},
        {"n", "123456789012", kPictureOk, 123456789012.0},
        {"n", "1e5", kPictureNotNumber, 0},
    };
    for (const Case& c : cases) {
        // No case expects -99, so finding it afterwards proves that a failed parse did not write
        // to the output.
        double value = -99;
        EXPECT_EQ(parse(Picture::fromText(c.picture), c.typed, value), c.rc)
            << c.picture << " '" << c.typed << "'";
        EXPECT_DOUBLE_EQ(value, c.rc == kPictureOk ? c.value : -99)
            << c.picture << " '" << c.typed << "'";
    }
}

// Serial 72686 is December 31, 1999. Serial 0 stands for no date: the numeric styles show it as
// zeros unless B asks for blanks, while D4 shows 18 blanks even without B. Negative serials and
// the day after 12/31/9999 give a field of '#'.
TEST(DatePicture, Display) {
    struct Case {
        const char* picture;
        int32_t serial;
        const char* shown;
    };
    // Real D4 dates are not padded to the width: "January 5, 2000" stays at 15 characters although
    // the picture is 18 wide.
    const Case cases[] = {
        {"d1", 72686, "12/31/99"},
        {"D1", dateSerial(2005, 3, 7), "03/07/05"},
        {"d1b", dateSerial(2026, 11, 30), "11/30/26"},
        {"D1B", dateSerial(2000, 1, 1), "01/01/00"},
        {"d2", 72686, "12/31/1999"},
        {"D4", 72686, "December 31, 1999"},
        {"D4", dateSerial(2000, 1, 5), "January 5, 2000"},
        {"D4", dateSerial(2026, 5, 20), "May 20, 2026"},
        {"d1", 0, "00/00/00"},
        {"d2", 0, "00/00/0000"},
        {"d1b", 0, "        "},
        {"D1B", 0, "        "},
        {"D4", 0, "                  "},
        {"d1", -5, "########"},
        {"d1", dateSerial(9999, 12, 31) + 1, "########"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(c.picture, c.serial), c.shown) << c.picture << " " << c.serial;
}

// Input is read more freely than it is shown: slashes, dashes or points may separate the parts,
// leading zeros may be missing, and the year has two or four digits. Two-digit years get a
// century, so 99 is 1999 and 26 is 2026.
TEST(DatePicture, ReadBack) {
    struct Case {
        const char* picture;
        const char* typed;
        int rc;
        int32_t serial;
    };
    // An all-zero date is accepted as serial 0, but a zero month in an otherwise real date is not.
    // February 29 follows the Gregorian rule: accepted in 2000, refused in 1900. Month names may
    // be shortened as long as they stay unambiguous, so "Ju" fails because it fits both June and
    // July, and letters beyond the full name fail too.
    const Case cases[] = {
        {"d1", "12/31/99", kPictureOk, 72686},
        {"d1", "12/31/1999", kPictureOk, 72686},
        {"d1", " 12-31-99 ", kPictureOk, 72686},
        {"d1", "12.31.99", kPictureOk, 72686},
        {"d1", "1/5/00", kPictureOk, dateSerial(2000, 1, 5)},
        {"d1", "7/4/26", kPictureOk, dateSerial(2026, 7, 4)},
        {"d1b", "", kPictureOk, 0},
        {"d1", "00/00/00", kPictureOk, 0},
        {"d1", "02/30/00", kPictureBadDate, 0},
        {"d1", "13/01/99", kPictureBadDate, 0},
        {"d1", "0/10/99", kPictureBadDate, 0},
        {"d1", "12/31", kPictureBadDate, 0},
        {"d1", "12/31/199", kPictureBadDate, 0},
        {"d1", "12/31/99/1", kPictureBadDate, 0},
        {"d1", "123/1/99", kPictureBadDate, 0},
        {"d1", "abc", kPictureBadDate, 0},
        {"d1", "12/31/99!", kPictureBadDate, 0},
        {"d2", "2/29/2000", kPictureOk, dateSerial(2000, 2, 29)},
        {"d2", "2/29/1900", kPictureBadDate, 0},
        {"D4", "December 31, 1999", kPictureOk, 72686},
        {"D4", "dec 31 1999", kPictureOk, 72686},
        {"D4", "SEPT 30, 2001", kPictureOk, dateSerial(2001, 9, 30)},
        {"D4", "Ju 4, 2000", kPictureBadDate, 0},
        {"D4", "Decembers 31, 1999", kPictureBadDate, 0},
        {"D4", "12/31/1999", kPictureOk, 72686},
    };
    for (const Case& c : cases) {
        double value = -99;
        EXPECT_EQ(parse(Picture::fromText(c.picture), c.typed, value), c.rc)
            << c.picture << " '" << c.typed << "'";
        // The comparison can be exact because a double holds any int32_t without rounding.
        EXPECT_EQ(value, c.rc == kPictureOk ? c.serial : -99)
            << c.picture << " '" << c.typed << "'";
    }
}

// Minutes are cut off, not rounded: 23:59:59 still shows 23:59, since rounding up would reach
// 24:00. In the T3 style hour 0 becomes 12 AM, hour 12 becomes 12 PM and 13:30 becomes 1:30PM,
// without padding to the width of 7.
TEST(TimePicture, Display) {
    struct Case {
        const char* picture;
        int32_t serial;
        const char* shown;
    };
    const Case cases[] = {
        {"t1", timeSerial(9, 5, 0), "09:05"},
        {"T3", timeSerial(9, 5, 0), "9:05AM"},
        {"t1", timeSerial(0, 0, 0), "00:00"},
        {"T3", timeSerial(0, 0, 0), "12:00AM"},
        {"T3", timeSerial(12, 0, 0), "12:00PM"},
        {"T3B", timeSerial(13, 30, 0), "1:30PM"},
        {"t1", timeSerial(23, 59, 59, 99), "23:59"},
        {"T3", timeSerial(23, 59, 59, 99), "11:59PM"},
        {"t1b", timeSerial(14, 0, 0), "14:00"},
        {"t1b", 0, "     "},
        {"T3B", 0, "       "},
        {"t1", 0, "00:00"},
        {"t1", -1, "#####"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(c.picture, c.serial), c.shown) << c.picture << " " << c.serial;
}

// Without a colon the last two digits are the minutes, so 905 is 9:05, and five digits are
// refused. With a colon the minutes need two digits. An AM or PM mark, or its first letter, limits
// the hour to 1 through 12, which rules out 13:00pm and 0:30am; with a mark the minutes may be
// left out.
TEST(TimePicture, ReadBack) {
    struct Case {
        const char* typed;
        int rc;
        int32_t serial;
    };
    const Case cases[] = {
        {"09:05", kPictureOk, timeSerial(9, 5, 0)},
        {"9:05", kPictureOk, timeSerial(9, 5, 0)},
        {"905", kPictureOk, timeSerial(9, 5, 0)},
        {"2130", kPictureOk, timeSerial(21, 30, 0)},
        {"21:30", kPictureOk, timeSerial(21, 30, 0)},
        {"9:30:15", kPictureOk, timeSerial(9, 30, 15)},
        {"9:30pm", kPictureOk, timeSerial(21, 30, 0)},
        {"9:30PM", kPictureOk, timeSerial(21, 30, 0)},
        {"9 PM", kPictureOk, timeSerial(21, 0, 0)},
        {"12:00AM", kPictureOk, timeSerial(0, 0, 0)},
        {"12:00 p", kPictureOk, timeSerial(12, 0, 0)},
        {"00:00", kPictureOk, timeSerial(0, 0, 0)},
        {"", kPictureOk, 0},
        {"24:00", kPictureBadTime, 0},
        {"9:60", kPictureBadTime, 0},
        {"9:5", kPictureBadTime, 0},
        {"13:00pm", kPictureBadTime, 0},
        {"0:30am", kPictureBadTime, 0},
        {"9:30m", kPictureBadTime, 0},
        {"9:30:15:01", kPictureBadTime, 0},
        {"12345", kPictureBadTime, 0},
        {"abc", kPictureBadTime, 0},
        {":30", kPictureBadTime, 0},
    };
    // The same answers are expected from 24-hour and AM/PM pictures: the style governs display and
    // does not restrict what may be typed.
    for (const char* picture : kTimePictures) {
        for (const Case& c : cases) {
            double value = -99;
            EXPECT_EQ(parse(Picture::fromText(picture), c.typed, value), c.rc)
                << picture << " '" << c.typed << "'";
            EXPECT_EQ(value, c.rc == kPictureOk ? c.serial : -99)
                << picture << " '" << c.typed << "'";
        }
    }
}

// Text is left-aligned, padded with blanks and cut at the width on display. Reading drops trailing
// blanks but keeps leading ones, and refuses text that is too long instead of cutting it, so typed
// characters are not lost silently.
TEST(TextPicture, DisplayAndReadBack) {
    EXPECT_EQ(show("s10", "ABC"), "ABC       ");
    EXPECT_EQ(show("s2", "ABC"), "AB");
    EXPECT_EQ(show("S40", ""), std::string(40, ' '));
    // A number shown through a text picture is written in plain decimal form and then padded like
    // text.
    EXPECT_EQ(show("s10", 12.5), "12.5      ");
    struct Case {
        const char* picture;
        const char* typed;
        int rc;
        const char* value;
    };
    const Case cases[] = {
        {"s10", "ABC   ", kPictureOk, "ABC"},
        {"s10", "  ABC", kPictureOk, "  ABC"},
        {"s10", "ABCDEFGHIJ", kPictureOk, "ABCDEFGHIJ"},
        {"s10", "ABCDEFGHIJK", kPictureTooLong, ""},
        {"s2", "TX", kPictureOk, "TX"},
        {"s2", "", kPictureOk, ""},
    };
    for (const Case& c : cases) {
        std::string value = "unchanged";
        EXPECT_EQ(parse(Picture::fromText(c.picture), c.typed, value), c.rc)
            << c.picture << " '" << c.typed << "'";
        EXPECT_EQ(value, c.rc == kPictureOk ? c.value : "unchanged")
            << c.picture << " '" << c.typed << "'";
    }
}

// Characters fill the places from left to right, so an extra leading 0 in "05551234567" shifts the
// whole number and its last 7 lands in the extension. Text that already carries the punctuation
// comes out unchanged instead of being punctuated twice.
TEST(PatternPicture, Display) {
    struct Case {
        const char* picture;
        const char* value;
        const char* shown;
    };
    // Zero suppression at < starts afresh after a literal character. In "<<#-<#", the text 00707
    // gives two blanks and 7, then the dash, then a blank and 7, although a nonzero digit came
    // before. A # place shows its zero, so extension 0000 appears as three blanks and a 0.
    const Case cases[] = {
        {kHomePhone, "5551234567", "(555) 123-4567"},
        {kHomePhone, "(555) 123-4567", "(555) 123-4567"},
        {kHomePhoneEntry, "5551234567", "(555) 123-4567"},
        {kHomePhone, "", "(   )    -    "},
        {kHomePhoneReport, "", "              "},
        {kHomePhoneReport, "(   )    -", "              "},
        {kHomePhoneReport, "(555) 123-4567", "(555) 123-4567"},
        {kWorkPhone, "55512345670012", "(555) 123-4567   12"},
        {kWorkPhone, "55512345671234", "(555) 123-4567 1234"},
        {kWorkPhone, "55512345670000", "(555) 123-4567    0"},
        {kWorkPhone, "5551234567", "(555) 123-4567     "},
        {kWorkPhone, "(555) 123-4567   12", "(555) 123-4567   12"},
        {kWorkPhone, "05551234567", "(055) 512-3456 7   "},
        {kWorkPhoneEntry, "5551234567x12", "(555) 123-4567 x12 "},
        {kWorkPhoneEntry, "(555) 123-4567 x12", "(555) 123-4567 x12 "},
        {"p<<#.##p", "00105", "  1.05"},
        {"p<<#-<#p", "00707", "  7- 7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(c.picture, c.value), c.shown) << c.picture << " '" << c.value << "'";
    // Numbers fill a pattern from the right, unlike text: 1234567 gets three leading zeros for the
    // ten places. Eleven digits do not fit and give '#' across all 14 columns.
    EXPECT_EQ(show(kHomePhone, 5551234567.0), "(555) 123-4567");
    EXPECT_EQ(show(kHomePhone, 1234567.0), "(000) 123-4567");
    EXPECT_EQ(show(kHomePhoneReport, 0.0), "              ");
    EXPECT_EQ(show(kHomePhone, 55512345678.0), "##############");
}

// Reading returns the characters at the places and drops the punctuation. Blanks, dashes and
// parentheses of the pattern may be missing or simplified, but a foreign separator such as a
// point, a blank inside the digits, or a wrong digit count gives kPictureNoMatch. A pattern with
// nothing filled in reads as empty text.
TEST(PatternPicture, ReadBack) {
    struct Case {
        const char* picture;
        const char* typed;
        int rc;
        const char* raw;
    };
    // Blank < places become zeros again, so "  12" is stored as 0012 and the raw text keeps its 14
    // characters. A blank after the first extension digit, as in " 1 2", is refused. Without an
    // extension the raw text stops at ten digits.
    const Case cases[] = {
        {kHomePhone, "(555) 123-4567", kPictureOk, "5551234567"},
        {kHomePhone, "5551234567", kPictureOk, "5551234567"},
        {kHomePhone, "555-123-4567", kPictureOk, "5551234567"},
        {kHomePhone, " (555)123-4567 ", kPictureOk, "5551234567"},
        {kHomePhone, "", kPictureOk, ""},
        {kHomePhone, "(   )    -    ", kPictureOk, ""},
        {kHomePhone, "555123456", kPictureNoMatch, ""},
        {kHomePhone, "55512345678", kPictureNoMatch, ""},
        {kHomePhone, "(555) 123-456a", kPictureNoMatch, ""},
        {kHomePhone, "555.123.4567", kPictureNoMatch, ""},
        {kHomePhone, "(555) 1 3-4567", kPictureNoMatch, ""},
        {kHomePhoneReport, "(555) 123-4567", kPictureOk, "5551234567"},
        // The extension is optional; its blank '<' places are leading zeros.
        {kWorkPhone, "(555) 123-4567   12", kPictureOk, "55512345670012"},
        {kWorkPhone, "(555) 123-4567 0012", kPictureOk, "55512345670012"},
        {kWorkPhone, "(555) 123-4567", kPictureOk, "5551234567"},
        {kWorkPhone, "5551234567 1234", kPictureOk, "55512345671234"},
        {kWorkPhone, "(555) 123-4567  1 2", kPictureNoMatch, ""},
        {kWorkPhone, "(555) 123-4567   1x", kPictureNoMatch, ""},
        {kWorkPhoneEntry, "(555) 123-4567 x12", kPictureOk, "5551234567x12"},
        {kWorkPhoneEntry, "(555) 123-4567", kPictureOk, "5551234567"},
        {kWorkPhoneEntry, "(555) 123-4567 ext.12", kPictureNoMatch, ""},
    };
    for (const Case& c : cases) {
        std::string raw = "unchanged";
        EXPECT_EQ(parse(Picture::fromText(c.picture), c.typed, raw), c.rc)
            << c.picture << " '" << c.typed << "'";
        EXPECT_EQ(raw, c.rc == kPictureOk ? c.raw : "unchanged")
            << c.picture << " '" << c.typed << "'";
    }
    // The double overload reads the raw digits as one number. 5551234567 exceeds 32 bits but is
    // exact in a double; an extension with a letter matches the pattern yet is no number.
    double number = 0;
    EXPECT_EQ(parse(Picture::fromText(kHomePhone), "(555) 123-4567", number), kPictureOk);
    EXPECT_DOUBLE_EQ(number, 5551234567.0);
    EXPECT_EQ(parse(Picture::fromText(kWorkPhoneEntry), "(555) 123-4567 x12", number),
              kPictureNotNumber);
}

// The merge file takes the home phone read and written with its own pattern, and the work
// phone read with the stored pattern and written with the entry pattern.
TEST(PatternPicture, PhonesCarriedFromOnePatternToAnother) {
    // The raw text links the two patterns. Extension "  12" is read through < places as 0012, and
    // the X places of the entry pattern do not suppress zeros, so it is written as 0012 in full.
    const struct {
        const char* readWith;
        const char* writeWith;
        const char* stored;
        const char* written;
    } cases[] = {
        {kHomePhone, kHomePhone, "(555) 123-4567", "(555) 123-4567"},
        {kHomePhone, kHomePhone, "", "(   )    -    "},
        {kWorkPhone, kWorkPhoneEntry, "(555) 123-4567   12", "(555) 123-4567 0012"},
        {kWorkPhone, kWorkPhoneEntry, "(555) 123-4567 1234", "(555) 123-4567 1234"},
        {kWorkPhone, kWorkPhoneEntry, "(555) 123-4567", "(555) 123-4567     "},
    };
    for (const auto& c : cases) {
        std::string raw;
        // Stops the test on failure, since raw would then hold nothing worth formatting.
        ASSERT_EQ(parse(Picture::fromText(c.readWith), c.stored, raw), kPictureOk) << c.stored;
        EXPECT_EQ(format(Picture::fromText(c.writeWith), raw), c.written) << c.stored;
    }
}

// What a picture shows reads back as the value it shows, for every picture in use.
TEST(PictureRoundTrip, EveryPictureInUseReadsBackWhatItShows) {
    for (const char* text : kNumberPictures) {
        const Picture p = Picture::fromText(text);
        // The values cover zero, a whole number, a half, a value that rounds at two decimals, a
        // negative and one too wide for the short pictures.
        for (const double v : {0.0, 7.0, 42.5, 99.994, -3.25, 12345.678}) {
            const std::string shown = format(p, v);
            // A value that does not fit leaves nothing to read back, as with 12345.678 in "n2".
            if (shown.find('#') != std::string::npos) continue;
            double back = -99;
            const int rc = parse(p, shown, back);
            // Display keeps the minus sign even in a picture without one, but reading refuses it,
            // so "N8.2" shows -3.25 and cannot take it back. This is the one expected break in the
            // round trip.
            if (v < 0 && !p.signAllowed) {
                EXPECT_EQ(rc, kPictureSignNotAllowed) << text << " " << v;
                continue;
            }
            // The expected value is the input rounded to the picture's decimals: with two, 99.994
            // is scaled to 9999.4, rounded to 9999 and becomes 99.99; with none, 42.5 becomes 43.
            const double scale = std::pow(10.0, p.decimals);
            EXPECT_EQ(rc, kPictureOk) << text << " " << v;
            EXPECT_NEAR(back, std::round(v * scale) / scale, 1e-9) << text << " " << v;
        }
    }
    for (const char* text : kDatePictures) {
        const Picture p = Picture::fromText(text);
        // A picture with a two-digit year loses the century, so 1910 and 2010 look alike and at
        // most one of them can read back. Dates added here must lie where the reader puts
        // two-digit years.
        for (const int32_t serial :
             {0, 72686, dateSerial(2000, 2, 29), dateSerial(2026, 7, 4), dateSerial(2010, 1, 5)}) {
            double back = -99;
            EXPECT_EQ(parse(p, format(p, serial), back), kPictureOk) << text << " " << serial;
            EXPECT_EQ(back, serial) << text << " " << serial;
        }
    }
    for (const char* text : kTimePictures) {
        const Picture p = Picture::fromText(text);
        // These are whole minutes because the pictures show no seconds; 9:30:15 would come back as
        // 9:30:00.
        for (const int32_t serial : {timeSerial(0, 0, 0), timeSerial(9, 5, 0), timeSerial(12, 0, 0),
                                     timeSerial(23, 59, 0)}) {
            double back = -99;
            EXPECT_EQ(parse(p, format(p, serial), back), kPictureOk) << text << " " << serial;
            EXPECT_EQ(back, serial) << text << " " << serial;
        }
        // Serial 0 is tried just for the blank-when-zero pictures, where it shows as blanks and
        // reads back as 0. Elsewhere it shows as 00:00, which reads as timeSerial(0, 0, 0).
        if (p.blankWhenZero) {
            double back = -99;
            EXPECT_EQ(parse(p, format(p, 0.0), back), kPictureOk) << text;
            EXPECT_EQ(back, 0) << text;
        }
    }
    // "AB" fills the narrowest picture, s2, exactly, and in the wider ones the padding has to be
    // removed again.
    for (const char* text : kTextPictures) {
        const Picture p = Picture::fromText(text);
        std::string back;
        EXPECT_EQ(parse(p, format(p, std::string_view("AB")), back), kPictureOk) << text;
        EXPECT_EQ(back, "AB") << text;
    }
    const struct {
        const char* picture;
        const char* raw;
    } patterns[] = {
        {kHomePhone, "5551234567"},      {kHomePhoneEntry, ""},
        {kHomePhoneReport, ""},          {kHomePhoneReport, "5551234567"},
        {kWorkPhone, "55512345670012"},  {kWorkPhone, "5551234567"},
        {kWorkPhone, "55512345671234"},  {kWorkPhoneEntry, "5551234567x12"},
        {kWorkPhoneEntry, "5551234567"}, {kWorkPhoneEntry, ""},
    };
    // Starting from raw text, the punctuation added by format must vanish again in parse, and an
    // empty phone must stay empty whether it shows as bare punctuation or as blanks.
    for (const auto& c : patterns) {
        const Picture p = Picture::fromText(c.picture);
        std::string back = "unchanged";
        EXPECT_EQ(parse(p, format(p, std::string_view(c.raw)), back), kPictureOk)
            << c.picture << " " << c.raw;
        EXPECT_EQ(back, c.raw) << c.picture << " " << c.raw;
    }
}

// A text field bound to a number, date or time picture holds the display form.
TEST(PictureKinds, TextValuesThroughValuePictures) {
    EXPECT_EQ(show("n-10.2", "-1234.5"), " -1,234.50");
    // Formatting text through a number picture does not apply the sign rule of parse: "n10.2"
    // shows this negative amount, although typing it would be refused.
    EXPECT_EQ(show("n10.2", " -1,234.50"), " -1,234.50");
    EXPECT_EQ(show("n10.2", "abc"), "##########");
    EXPECT_EQ(show("d1", "12/31/1999"), "12/31/99");
    EXPECT_EQ(show("t1", "9:30PM"), "21:30");
    std::string value;
    // When the output is a string, parse stores the value as the picture shows it, not as typed:
    // 930 becomes 09:30 and -3 becomes "  -3.00" in seven columns.
    EXPECT_EQ(parse(Picture::fromText("t1"), "930", value), kPictureOk);
    EXPECT_EQ(value, "09:30");
    EXPECT_EQ(parse(Picture::fromText("n-7.2"), "-3", value), kPictureOk);
    EXPECT_EQ(value, "  -3.00");
    double number = 0;
    // A text picture puts no number format on its input, so the double overload trims the blanks
    // and accepts the sign and decimals; "12x" then fails as a number, not as a text.
    EXPECT_EQ(parse(Picture::fromText("s10"), " -12.5 ", number), kPictureOk);
    EXPECT_DOUBLE_EQ(number, -12.5);
    EXPECT_EQ(parse(Picture::fromText("s10"), "12x", number), kPictureNotNumber);
}

} // namespace
} // namespace qz
