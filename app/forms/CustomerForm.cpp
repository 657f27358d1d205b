/*
 * Describes the customer update form as constant tables and hands them to the shared form engine.
 * The control table says what is shown and where, the variable table ties control numbers to
 * fields of CUS, and the form definition joins both with the file, its unique key and the special
 * controls. UPDTCUSTOMER only starts the engine on that definition, so changing the form mostly
 * means keeping these tables in step.
 */
#include "app/forms/CustomerForm.h"

#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/forms/FormControls.h"
#include "app/forms/FormEngine.h"

namespace qz::app {
namespace {

using form::entry;
using form::prompt;
using ui::ControlDef;
namespace attr = ui::attr;

// These numbers must match the controls in the table below, since the form definition refers to
// controls by number alone.
constexpr int kFirstEntry = 2;
constexpr int kOk = 32;
constexpr int kCancel = 33;
constexpr int kActionMessage = 34;

// Two columns, each with an x for its prompts and one for its entries. An entry sharing its row
// must end before 172: County starts at 58, is 90 wide and ends at 148.
constexpr int kLeftPrompt = 4, kLeftEntry = 58, kRightPrompt = 172, kRightEntry = 226;

// In the rows up to 30 a prompt has the odd number and its entry the even one after it. A new or
// renumbered entry needs the same number in kVariables.
constexpr ControlDef kControls[] = {
    prompt(1, "Customer ID:", kLeftPrompt, 4),
    entry(2, kLeftEntry, 4, 48, "s10", attr::Required | attr::Upper,
          "A unique code to identify each customer"),
    prompt(3, "Contact Again:", kRightPrompt, 4),
    entry(4, kRightEntry, 4, 44, "d1", 0, "Date to contact this customer again"),
    prompt(5, "First Name:", kLeftPrompt, 17),
    entry(6, kLeftEntry, 17, 164, "s40", attr::Caps, "Customer's first name"),
    prompt(7, "Last Name:", kLeftPrompt, 30),
    entry(8, kLeftEntry, 30, 164, "s40", attr::Caps, "Customers last name"),
    prompt(9, "Address 1:", kLeftPrompt, 43),
    entry(10, kLeftEntry, 43, 244, "s60", attr::Caps, "First line of address"),
    prompt(11, "Address 2:", kLeftPrompt, 56),
    entry(12, kLeftEntry, 56, 244, "s60", attr::Caps, "Second line of address"),
    prompt(13, "City:", kLeftPrompt, 69),
    entry(14, kLeftEntry, 69, 164, "s40", attr::Caps, "City for customer address"),
    prompt(15, "ZIP:", kLeftPrompt, 82),
    entry(16, kLeftEntry, 82, 48, "s10", attr::Upper, "Customers ZIP code (numbers or letters)"),
    prompt(17, "State:", kRightPrompt, 82),
    entry(18, kRightEntry, 82, 18, "s2", attr::Upper, "State for customer address"),
    prompt(19, "Home Phone:", kLeftPrompt, 95),
    entry(20, kLeftEntry, 95, 70, "P(###) ###-####P", attr::Upper, "Customers home phone number"),
    prompt(21, "Work Phone:", kRightPrompt, 95),
    entry(22, kRightEntry, 95, 90, "p(###) ###-#### XXXXp", attr::Upper,
          "Customers work phone # & extension"),
    prompt(23, "County:", kLeftPrompt, 108),
    entry(24, kLeftEntry, 108, 90, "s20", attr::Caps, "Customers county"),
    prompt(25, "Entered By:", kRightPrompt, 108),
    entry(26, kRightEntry, 108, 48, "s10", attr::Caps, "Who entered this record?"),
    prompt(27, "Entery Date:", kLeftPrompt, 121),
    entry(28, kLeftEntry, 121, 44, "d1", 0, "When was this record entered?"),
    prompt(29, "Source:", kRightPrompt, 121),
    entry(30, kRightEntry, 121, 90, "s20", attr::Upper, "How did this customer learn about us?"),
    {.number = 31,
     .kind = ui::ControlKind::Check,
     .text = "Referral",
     .x = kLeftEntry,
     .y = 134,
     .w = 60,
     .h = 11,
     .message = "Is this a referral customer?"},
    form::okButton(kOk, 226, 134, "Save this record"),
    form::cancelButton(kCancel, 280, 134, "Cancel all changes to this record"),
    {.number = kActionMessage,
     .kind = ui::ControlKind::Text,
     .x = kLeftPrompt,
     .y = 148,
     .w = 200,
     .h = 10,
     .picture = "S40"},
};

// Pairs go by control number, not by record order: ZIP is control 16 and State 18, although STATE
// comes first in the record. The helper has to suit the field's storage: formField for texts,
// formLong for the two dates and formByte for the one-byte flag.
const FormVariable kVariables[] = {
    formField(2, CUS.CUSTOMER_ID), formLong(4, CUS.CONTACTAGAIN), formField(6, CUS.FIRSTNAME),
    formField(8, CUS.LASTNAME),    formField(10, CUS.ADDRESS_1),  formField(12, CUS.ADDRESS_2),
    formField(14, CUS.CITY),       formField(16, CUS.ZIP),        formField(18, CUS.STATE),
    formField(20, CUS.HOME_PHONE), formField(22, CUS.WORK_PHONE), formField(24, CUS.COUNTY),
    formField(26, CUS.ENTEREDBY),  formLong(28, CUS.ENTERYDATE),  formField(30, CUS.SOURCE),
    formByte(31, CUS.REFERRAL),
};

// Lists the customer number key only; CUS_LASTNAMESORT is left out, so the engine is not told to
// treat last names as unique.
KeyDescriptor* const kUniqueKeys[] = {&CUS_CUSTIDSORT};

const FormDefinition kCustomerForm{
    .window = &kCustomerFormWindow,
    .placementSection = "UpdtCustomer",
    .file = &CustomerFile,
    .variables = kVariables,
    .firstEntry = kFirstEntry,
    .okButton = kOk,
    .cancelButton = kCancel,
    .actionMessage = kActionMessage,
    .uniqueKeys = kUniqueKeys,
};

} // namespace

// The height of 159 leaves room for the lowest control, the action message, which ends at 148 + 10
// = 158.
const ui::WindowResource kCustomerFormWindow{
    .name = "UPDTCUSTOMER$FORMWINDOW",
    .title = "Update Customer Records...",
    .x = 18,
    .y = 5,
    .w = 333,
    .h = 159,
    .font = {"Arial", 10},
    .attributes = ui::winattr::Mdi,
    .controls = kControls,
};

// Returns the engine's task as it is. The definition and its tables are static, so they outlive a
// task that is suspended while the form is open.
ui::Task<void> UPDTCUSTOMER() {
    return runUpdateForm(kCustomerForm);
}

} // namespace qz::app
