/*
 * Checks the table of numbered warnings and the text made from the current runtime error. Each
 * test sets or clears the error state first, then calls warningText or currentErrorText, which
 * read that state instead of taking the error as an argument. The first test goes through a table
 * of messages, comparing fragments of the text together with the caption, icon, buttons and
 * follow-up action. The others pin down exact texts and the error text for a file system error.
 */
#include "app/forms/Messages.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"

#include <gtest/gtest.h>

using namespace qz;
using namespace qz::app;
namespace b = qz::ui::button;

namespace {

// One row of the table: the input of warningText in the first three fields, the expected
// WarningText in the rest.
struct MessageCase {
    int number;
    int error; // posted before the text is built; 0 for none
    // Up to three parts to insert; entries a row leaves out are empty views.
    std::array<std::string_view, 3> texts;
    const char* caption;
    // A fragment that must occur somewhere in the text, not the whole text, so a row can stop
    // where the error text would begin.
    const char* text;
    ui::Icon icon;
    int buttons;
    // 0 where the message names no default button, as in the rows that offer Ok alone.
    int defaultButton;
    AfterWarning after;
};

} // namespace

TEST(Messages, EachMessageJoinsItsPartsWithItsCaptionIconAndButtons) {
    // The expected form of an error inside a message is its text followed by the number in
    // brackets, here ending in " (33)". Building it from errorTextFor keeps the wording out of
    // this test.
    const std::string error33 = std::string(rt::errorTextFor(33)) + " (33)";
    const ui::Icon Q = ui::Icon::Question, X = ui::Icon::Exclamation;
    const AfterWarning R = AfterWarning::Return, E = AfterWarning::EndApplication;
    // Message 15 has two rows because its text depends on the error state: without an error it
    // says another station changed the record, with error 33 it reports that error and a probable
    // cause. Message 31 has two rows because its first part, Put or Delete, chooses both the
    // caption and the wording. The blanks after CUSTOMER.SBY in the first row must be gone from
    // the text, where a full stop follows the name directly.
    const MessageCase cases[] = {
        {1,
         33,
         {"CUSTOMER.SBY  "},
         "Invalid File",
         "accessing CUSTOMER.SBY.  Press OK",
         X,
         b::Ok,
         0,
         E},
        {2,
         0,
         {"PROC"},
         "Invalid Key",
         "PROC key file is invalid.  Do you want to rebuild the key?",
         Q,
         b::Yes | b::No,
         b::Yes,
         AfterWarning::EndUnlessYes},
        {3,
         33,
         {"PROC"},
         "Key Rebuild Error",
         ") repairing key for PROC.  Press OK",
         X,
         b::Ok,
         0,
         E},
        {4, 33, {"PROC"}, "File Creation Error", ") creating PROC.  Press OK", X, b::Ok, 0, E},
        {5,
         33,
         {"PROC"},
         "File Creation Error",
         ") opening created file:PROC.  Press",
         X,
         b::Ok,
         0,
         E},
        {10,
         0,
         {"Level", "0", "5"},
         "Range Error",
         "The value of Level must be between 0 and 5.",
         X,
         b::Ok,
         0,
         R},
        {11,
         0,
         {"Proc", "PROC"},
         "Field Contents Error",
         "The value for Proc must be found in the PROC file.",
         X,
         b::Ok,
         0,
         R},
        {14, 33, {}, "Record Insert Error", "update of record.  Error: ", X, b::Ok, 0, R},
        {15,
         0,
         {"CUSTOMER"},
         "Update Operation Error",
         "This record was changed by another station.",
         X,
         b::Ok,
         0,
         R},
        {15,
         33,
         {"CUSTOMER"},
         "Update Operation Error",
         ") was experienced when attempting to update a record from the file.  Probable Cause: "
         "CUSTOMER.",
         X,
         b::Ok,
         0,
         R},
        {16,
         0,
         {},
         "Record Update Error",
         "changing this record.  Do you want to try to save again?",
         X,
         b::Yes | b::No | b::Cancel,
         b::Cancel,
         R},
        {17,
         33,
         {"WRKORDR"},
         "Delete Operation Error",
         ") was experienced when attempting to delete a record from the file WRKORDR.",
         X,
         b::Ok,
         0,
         R},
        {18,
         0,
         {},
         "Record Update Error",
         "deleting this record.  Do you want to try to save again?",
         X,
         b::Yes | b::No | b::Cancel,
         b::Cancel,
         R},
        {24,
         0,
         {"PRO:ProcSort"},
         "Duplicate Key Error",
         "for the key:PRO:ProcSort",
         X,
         b::Ok,
         0,
         R},
        {25,
         33,
         {},
         "Auto Increment Error",
         "have failed.  Error: ",
         X,
         b::Retry | b::Cancel,
         b::Cancel,
         R},
        {30,
         33,
         {"EMPLOYEE.SBY"},
         "File Access Error",
         "File (EMPLOYEE.SBY) could not be opened.  Error: ",
         X,
         b::Ok,
         0,
         R},
        {31,
         33,
         {"Put", "CUSTOMER"},
         "Process PUT Error",
         "making changes to the CUSTOMER file.  Error: ",
         X,
         b::Ok,
         0,
         R},
        {31,
         33,
         {"Delete", "CUSTOMER"},
         "Process DELETE Error",
         "deleting a record from the CUSTOMER file.  Error: ",
         X,
         b::Ok,
         0,
         R},
        {32,
         0,
         {},
         "Confirm Delete",
         "Press OK to confirm deletion of this record.",
         Q,
         b::Ok | b::Cancel,
         b::Cancel,
         R},
        {33,
         0,
         {},
         "Update Cancelled",
         "Do you want to save the changes to this record?",
         Q,
         b::Yes | b::No | b::Cancel,
         b::No,
         R},
    };
    for (const MessageCase& c : cases) {
        // The error state is shared, so without this the error of the previous row would leak into
        // a row that expects none.
        rt::clearError();
        if (c.error) rt::setError(c.error);
        const WarningText w = warningText(c.number, c.texts);
        EXPECT_EQ(w.number, c.number);
        EXPECT_EQ(w.caption, c.caption) << c.number;
        // The number and the full text are added to the failure output, since the line number of
        // the check is the same for all rows.
        EXPECT_NE(w.text.find(c.text), std::string::npos) << c.number << ": " << w.text;
        if (c.error) {
            EXPECT_NE(w.text.find(error33), std::string::npos) << w.text;
        }
        EXPECT_EQ(w.icon, c.icon) << c.number;
        EXPECT_EQ(w.buttons, c.buttons) << c.number;
        EXPECT_EQ(w.defaultButton, c.defaultButton) << c.number;
        EXPECT_EQ(w.after, c.after) << c.number;
    }
    rt::clearError();
}

// Compares whole texts, so spacing and punctuation at the joints between fixed words and inserted
// parts count as well, which the fragments above do not show.
TEST(Messages, ReferenceAndDuplicateTextsAreExact) {
    rt::clearError();
    EXPECT_EQ(warningText(13, {"WRKORDR"}).text,
              "This record is referenced from the file WRKORDR.  This record cannot be deleted "
              "while these references exist.");
    EXPECT_EQ(warningText(24, {"CUS:CustIdSort"}).text,
              "Adding this record creates a duplicate entry for the key:CUS:CustIdSort");
    // A number without a message comes back as 0 instead of the number asked for, which lets a
    // caller tell an unknown message from a real one.
    EXPECT_EQ(warningText(99, {}).number, 0);
}

TEST(Messages, ErrorTextIsTheDriversOwnForAFileSystemError) {
    // The driver's text arrives padded with blanks; they are cut before the number is added,
    // giving "Record out of range (-225)" and not a gap before the bracket.
    rt::setDriverError(-225, "Record out of range   ");
    EXPECT_EQ(currentErrorText(), "Record out of range (-225)");
    EXPECT_EQ(warningText(14, {}).text,
              "An error was experienced during the update of record.  Error: Record out of range "
              "(-225).");
    // Setting an ordinary error after the driver error must replace the driver's text, or the old
    // message would be shown with the new number. DuplicateKey is expected to read as error 40.
    rt::setError(err::DuplicateKey);
    EXPECT_EQ(currentErrorText(), std::string(rt::errorTextFor(40)) + " (40)");
    rt::clearError();
}
