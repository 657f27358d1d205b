#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Pictures: how a value is shown and how what a person types is read back.
//
//   sN              text of N characters
//   n[-][w][.d][b]  a number right-aligned in w characters with d decimals and thousands
//                   separators; '-' lets a sign be typed; b shows zero as blanks
//   d1 d2 d4 [b]    a date serial as mm/dd/yy, mm/dd/yyyy or "December 31, 1999"
//   t1 t3 [b]       a time serial as hh:mm or h:mmAM/PM
//   p...p[b]        a pattern between p and p (or P and P): '#' a digit, '<' a digit shown
//                   blank while leading zeros of its run of digits last, 'X' any character,
//                   every other character itself; b shows an empty value as blanks
//
// A leading '@' is allowed and case does not matter, except inside a pattern. A blank display
// is as many blanks as the picture is wide.
//
// The value of a pattern picture is its raw text: one character for each placeholder, in
// order, trailing blanks dropped ("5551234567" for "(###) ###-####"). A text field that keeps
// the display form (as the phone fields do) stores format(picture, value); format also accepts
// text that already has the pattern's shape, so such a field reformats to itself.
namespace qz {

enum class PictureKind : uint8_t { Invalid, Text, Number, Date, Time, Pattern };

// Results of parse(); 0 is success.
enum PictureError : int {
    kPictureOk = 0,
    kPictureInvalid = 1,        // the picture itself is not valid
    kPictureNotNumber = 2,      // not a number
    kPictureSignNotAllowed = 3, // a negative number where the picture has no '-'
    kPictureTooWide = 4,        // the number does not fit the picture's width
    kPictureBadDate = 5,        // not a date, or no such day
    kPictureBadTime = 6,        // not a time of day
    kPictureTooLong = 7,        // more characters than the text picture holds
    kPictureNoMatch = 8,        // the text does not fit the pattern
};

struct Picture {
    PictureKind kind = PictureKind::Invalid;
    int width = 0;    // display width; the longest display for d4 and t3; 0 for an "n" without w
    int decimals = 0; // numbers
    int style = 0;    // dates 1, 2 or 4; times 1 or 3
    bool signAllowed = false;
    bool blankWhenZero = false;
    std::string pattern; // the characters between the delimiters of a pattern picture

    // An Invalid picture when the text is not one.
    static Picture fromText(std::string_view text);
    bool valid() const { return kind != PictureKind::Invalid; }
};

// The display text. Numbers that do not fit are shown without their separators, or as '#'
// characters when they still do not fit; a negative number always shows its sign.
std::string format(const Picture& picture, double value);
// A text value; number, date and time pictures read it back first.
std::string format(const Picture& picture, std::string_view value);

// Reads back what a person typed. Blank input is zero, no date, no time or empty text. A number
// is rounded to the picture's decimals, so the value is what the picture shows. The value
// changes only when the result is kPictureOk.
int parse(const Picture& picture, std::string_view typed, double& value);
// The text value: the text itself for sN, the raw text for patterns, the display for others.
int parse(const Picture& picture, std::string_view typed, std::string& value);

} // namespace qz
