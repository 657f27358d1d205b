/*
 * Turns a warning number and up to three texts into a complete message, ready for a box to show.
 * warningText walks the table from the top, takes the first row whose number and condition both
 * match, and has fill replace the placeholders. The result depends on the run-time error at the
 * moment of the call, both for the wording and for the choice of row, so the message must be built
 * before another operation changes that error.
 */
#include "app/forms/Messages.h"

#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"

namespace qz::app {
namespace {

using ui::Icon;
namespace b = ui::button;

// Which row of a message number applies.
enum class When : uint8_t { Always, NoError, Error, Text1IsPut, Text1IsNotPut };

// Placeholders in the texts: %e the error text, %1 to %3 the texts passed.
struct MessageRow {
    // Not unique: 15 and 31 each have two rows, told apart by `when`.
    int number;
    When when;
    const char* caption;
    Icon icon;
    const char* text;
    // Button flags combined with |; the answer is compared with a single flag.
    int buttons;
    // 0 names no default button; warningService then falls back to OK.
    int defaultButton;
    AfterWarning after;
};

constexpr AfterWarning kReturn = AfterWarning::Return;
constexpr AfterWarning kEnd = AfterWarning::EndApplication;

// Rows that share a number need conditions that exclude each other, or the later one is never
// reached. 15 splits on whether an error is set, 31 on whether the first text is "Put".
constexpr MessageRow kMessages[] = {
    {1, When::Always, "Invalid File", Icon::Exclamation,
     "Error: (%e) accessing %1.  Press OK to end this application.", b::Ok, 0, kEnd},
    {2, When::Always, "Invalid Key", Icon::Question,
     "%1 key file is invalid.  Do you want to rebuild the key?", b::Yes | b::No, b::Yes,
     AfterWarning::EndUnlessYes},
    {3, When::Always, "Key Rebuild Error", Icon::Exclamation,
     "Error: (%e) repairing key for %1.  Press OK to end this application.", b::Ok, 0, kEnd},
    {4, When::Always, "File Creation Error", Icon::Exclamation,
     "Error: (%e) creating %1.  Press OK to end this application.", b::Ok, 0, kEnd},
    {5, When::Always, "File Creation Error", Icon::Exclamation,
     "Error: (%e) opening created file:%1.  Press OK to end this application.", b::Ok, 0, kEnd},
    {10, When::Always, "Range Error", Icon::Exclamation,
     "The value of %1 must be between %2 and %3.", b::Ok, 0, kReturn},
    {11, When::Always, "Field Contents Error", Icon::Exclamation,
     "The value for %1 must be found in the %2 file.", b::Ok, 0, kReturn},
    {13, When::Always, "Referential Integrity Delete Error", Icon::Exclamation,
     "This record is referenced from the file %1.  This record cannot be deleted while these "
     "references exist.",
     b::Ok, 0, kReturn},
    {14, When::Always, "Record Insert Error", Icon::Exclamation,
     "An error was experienced during the update of record.  Error: %e.", b::Ok, 0, kReturn},
    {15, When::NoError, "Update Operation Error", Icon::Exclamation,
     "This record was changed by another station.", b::Ok, 0, kReturn},
    {15, When::Error, "Update Operation Error", Icon::Exclamation,
     "An error (%e) was experienced when attempting to update a record from the file.  "
     "Probable Cause: %1.",
     b::Ok, 0, kReturn},
    {16, When::Always, "Record Update Error", Icon::Exclamation,
     "An error was experienced changing this record.  Do you want to try to save again?",
     b::Yes | b::No | b::Cancel, b::Cancel, kReturn},
    {17, When::Always, "Delete Operation Error", Icon::Exclamation,
     "An error (%e) was experienced when attempting to delete a record from the file %1.", b::Ok, 0,
     kReturn},
    {18, When::Always, "Record Update Error", Icon::Exclamation,
     "An error was experienced deleting this record.  Do you want to try to save again?",
     b::Yes | b::No | b::Cancel, b::Cancel, kReturn},
    {24, When::Always, "Duplicate Key Error", Icon::Exclamation,
     "Adding this record creates a duplicate entry for the key:%1", b::Ok, 0, kReturn},
    {25, When::Always, "Auto Increment Error", Icon::Exclamation,
     "Attempts to automatically number this record have failed.  Error: %e.", b::Retry | b::Cancel,
     b::Cancel, kReturn},
    {30, When::Always, "File Access Error", Icon::Exclamation,
     "File (%1) could not be opened.  Error: %e.", b::Ok, 0, kReturn},
    {31, When::Text1IsPut, "Process PUT Error", Icon::Exclamation,
     "An error was experienced when making changes to the %2 file.  Error: %e", b::Ok, 0, kReturn},
    {31, When::Text1IsNotPut, "Process DELETE Error", Icon::Exclamation,
     "An error was experienced when deleting a record from the %2 file.  Error: %e", b::Ok, 0,
     kReturn},
    {32, When::Always, "Confirm Delete", Icon::Question,
     "You've selected to delete the highlighted record.  Press OK to confirm deletion of this "
     "record.",
     b::Ok | b::Cancel, b::Cancel, kReturn},
    {33, When::Always, "Update Cancelled", Icon::Question,
     "Do you want to save the changes to this record?", b::Yes | b::No | b::Cancel, b::No, kReturn},
};

// The comparison with "Put" is exact and case matters; anything else, an empty text included,
// selects the delete wording of message 31.
bool applies(When when, std::string_view text1) {
    switch (when) {
    case When::Always:
        return true;
    case When::NoError:
        return rt::errorCode() == 0;
    case When::Error:
        return rt::errorCode() != 0;
    case When::Text1IsPut:
        return text1 == "Put";
    case When::Text1IsNotPut:
        return text1 != "Put";
    }
    // Each enumerator returns above, so this is reached only by a value outside the enumeration.
    return false;
}

// Works in one pass and does not scan inserted texts again, so a % inside a passed text stays as
// it is. With "Proc" as the first text, "File (%1) could not be opened." becomes "File (Proc)
// could not be opened."
std::string fill(std::string_view pattern, const std::array<std::string_view, 3>& texts) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // A % at the very end has nothing after it and is copied as it stands, which also keeps
        // the read of the next character below within the pattern.
        if (c != '%' || i + 1 == pattern.size()) {
            out += c;
            continue;
        }
        // For %2 the index is '2' - '1' = 1, the second text. A character other than e, 1, 2 or 3
        // is dropped together with its %.
        const char which = pattern[++i];
        if (which == 'e')
            out += currentErrorText();
        else if (which >= '1' && which <= '3')
            out += clip(texts[size_t(which - '1')]);
    }
    return out;
}

} // namespace

std::string currentErrorText() {
    const int code = rt::errorCode();
    const bool driverError = code == err::DriverError;
    // The copy is made while the temporary string still exists; a view kept instead would outlive
    // the text it refers to.
    const std::string text(
        clip(driverError ? rt::errorText() : std::string(rt::errorTextFor(code))));
    // For a driver error the number in parentheses is the driver's code, not 90.
    const int shownCode = driverError ? rt::driverErrorCode() : code;
    return text + " (" + std::to_string(shownCode) + ")";
}

WarningText warningText(int number, const std::array<std::string_view, 3>& texts) {
    // Clipped only for the row conditions, so "Put" followed by blanks still matches; fill clips
    // the texts it inserts itself.
    const std::string_view text1 = clip(texts[0]);
    for (const MessageRow& row : kMessages) {
        if (row.number != number || !applies(row.when, text1)) continue;
        // Filled by position, so this order must follow the fields of WarningText.
        return {number,   row.caption, fill(row.text, texts),
                row.icon, row.buttons, row.defaultButton,
                row.after};
    }
    return {};
}

} // namespace qz::app
