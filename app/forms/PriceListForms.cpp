/*
 * Defines the forms that maintain procedure codes and employees, and runs them through the shared
 * form engine. Each form is a static definition pointing at its window, its file and its tables,
 * in which control numbers tie the layout to the fields of the record buffer. The procedure form
 * adds a starting value for new records; the employee form adds range checks that the engine calls
 * by control number and that warn the user themselves.
 */
#include "app/forms/PriceListForms.h"

#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/forms/FormControls.h"
#include "app/forms/FormEngine.h"
#include "app/forms/ShowWarning.h"
#include "platform/core/Text.h"

namespace qz::app {
namespace {

using form::entry;
using form::prompt;
namespace attr = ui::attr;

// --- procedures --------------------------------------------------------------------------------

constexpr int kProcOk = 23, kProcCancel = 24, kProcAction = 25;
// Five entries fit in a row: they start at 72, 122, 172, 222 and 272 with a gap of 4 between them,
// and the last ends at 318, inside the window's width of 336.
constexpr int kRowX = 72, kRowStep = 50, kRowWidth = 46;

// The fixed row at 38 lies inside the Type box, which spans 28 to 51. The last button starts at
// 266 and ends at 318, short of the box's right edge at 330.
constexpr ui::ControlDef radio(int number, const char* text, int x) {
    return {.number = number,
            .kind = ui::ControlKind::Radio,
            .text = text,
            .x = x,
            .y = 38,
            .w = 52,
            .h = 10};
}

// Element i of an array in a row of five entries.
constexpr ui::ControlDef rowEntry(int number, int i, int y, const char* picture) {
    return entry(number, kRowX + i * kRowStep, y, kRowWidth, picture);
}

constexpr ui::ControlDef kProcControls[] = {
    prompt(1, "Procedure:", 4, 4, 64),
    entry(2, kRowX, 4, 84, "s20", attr::Required | attr::Upper),
    prompt(3, "Description:", 4, 17, 64),
    entry(4, kRowX, 17, 200, "s50"),
    prompt(5, "Amount:", 4, 30, 64),
    entry(6, kRowX, 30, 52, "n-10.2"),
    {.number = 7,
     .kind = ui::ControlKind::Option,
     .text = "Type",
     .x = 148,
     .y = 28,
     .w = 182,
     .h = 23},
    radio(8, "Charge", 154),
    radio(9, "Payment", 210),
    radio(10, "Adjustment", 266),
    prompt(11, "Commission:", 4, 55, 64),
    rowEntry(12, 0, 55, "n3"),
    rowEntry(13, 1, 55, "n3"),
    rowEntry(14, 2, 55, "n3"),
    rowEntry(15, 3, 55, "n3"),
    rowEntry(16, 4, 55, "n3"),
    prompt(17, "Production Rate:", 4, 68, 66),
    rowEntry(18, 0, 68, "n10.2"),
    rowEntry(19, 1, 68, "n10.2"),
    rowEntry(20, 2, 68, "n10.2"),
    rowEntry(21, 3, 68, "n10.2"),
    rowEntry(22, 4, 68, "n10.2"),
    form::okButton(kProcOk, 226, 85),
    form::cancelButton(kProcCancel, 280, 85),
    form::actionMessage(kProcAction, 4, 89, 200),
};

// Listed in the order of radio buttons 8 to 10. PRO.TYPE holds the word itself, as primeProcedure
// shows, so rewording an entry here would no longer match records already saved.
constexpr const char* kTypes[] = {"Charge", "Payment", "Adjustment"};

// The choice is bound to the option box 7, not to its radio buttons. Control 12 + i edits
// COMMISSION[i] and 18 + i edits BONUS[i], so 15 is the fourth commission and 20 the third bonus.
// The row labelled Production Rate is the one that edits BONUS.
const FormVariable kProcVariables[] = {
    formField(2, PRO.PROC),          formField(4, PRO.DESCRIPTION),
    formReal(6, PRO.AMOUNT),         formChoice(7, PRO.TYPE, kTypes),
    formLong(12, PRO.COMMISSION[0]), formLong(13, PRO.COMMISSION[1]),
    formLong(14, PRO.COMMISSION[2]), formLong(15, PRO.COMMISSION[3]),
    formLong(16, PRO.COMMISSION[4]), formReal(18, PRO.BONUS[0]),
    formReal(19, PRO.BONUS[1]),      formReal(20, PRO.BONUS[2]),
    formReal(21, PRO.BONUS[3]),      formReal(22, PRO.BONUS[4]),
};

// A new procedure starts as a charge, so its type is already one of the three choices.
void primeProcedure() {
    storeField(PRO.TYPE, sizeof PRO.TYPE, kTypes[0]);
}

KeyDescriptor* const kProcKeys[] = {&PRO_PROCSORT};

const FormDefinition kProcForm{
    .window = &kProcedureFormWindow,
    .placementSection = "UpdtProc",
    .file = &ProcedureFile,
    .variables = kProcVariables,
    .firstEntry = 2,
    .okButton = kProcOk,
    .cancelButton = kProcCancel,
    .actionMessage = kProcAction,
    .uniqueKeys = kProcKeys,
    .prime = &primeProcedure,
};

// --- employees ---------------------------------------------------------------------------------

constexpr int kEmpOk = 7, kEmpCancel = 8, kEmpAction = 9;
// Must agree with the number of elements in PRO.COMMISSION and PRO.BONUS, and with the "5" that
// levelInRange passes as text to the warning.
constexpr int kHighestLevel = 5;

constexpr ui::ControlDef kEmployeeControls[] = {
    prompt(1, "Name:", 4, 4, 64),
    entry(2, 72, 4, 84, "s20", attr::Caps),
    prompt(3, "Bonus Level:", 4, 17, 64),
    entry(4, 72, 17, 20, "n3"),
    prompt(5, "Commision Level:", 4, 30, 66),
    entry(6, 72, 30, 20, "n3"),
    form::okButton(kEmpOk, 128, 48),
    form::cancelButton(kEmpCancel, 182, 48),
    form::actionMessage(kEmpAction, 4, 52, 120),
};

const FormVariable kEmployeeVariables[] = {
    formField(2, EMP.NAME),
    formByte(4, EMP.BONUSLEVEL),
    formByte(6, EMP.COMMISIONLEVEL),
};

// A level picks one of the five elements of a procedure's rates, or none at 0.
ui::Task<bool> levelInRange(uint8_t level, const char* label) {
    // The level is unsigned, so only the upper bound needs a test: 0 and 5 pass, 6 brings up
    // message 10.
    if (level <= kHighestLevel) co_return true;
    auto box = ShowWarning(10, label, "0", "5", "");
    co_await box;
    co_return false;
}
// Reads the level from the employee buffer, not from the control, so the entry must have been
// stored there before the check runs.
ui::Task<bool> bonusLevel(FormHandle&) {
    auto check = levelInRange(EMP.BONUSLEVEL, "EMP:BonusLevel");
    co_return co_await check;
}
ui::Task<bool> commissionLevel(FormHandle&) {
    auto check = levelInRange(EMP.COMMISIONLEVEL, "EMP:CommisionLevel");
    co_return co_await check;
}

// Each function must read the field that kEmployeeVariables binds to the same number: 4 is the
// bonus level, 6 the commission level.
const FieldCheck kEmployeeChecks[] = {{4, &bonusLevel}, {6, &commissionLevel}};
KeyDescriptor* const kEmployeeKeys[] = {&EMP_BYNAME};

// Has no prime function, so this definition gives a new employee no starting values.
const FormDefinition kEmployeeForm{
    .window = &kEmployeeFormWindow,
    .placementSection = "UpdtEmployee",
    .file = &EmployeeFile,
    .variables = kEmployeeVariables,
    .firstEntry = 2,
    .okButton = kEmpOk,
    .cancelButton = kEmpCancel,
    .actionMessage = kEmpAction,
    .uniqueKeys = kEmployeeKeys,
    .checks = kEmployeeChecks,
};

} // namespace

// The header's extern declaration needs this definition outside the unnamed namespace. The form
// definition above takes only its address, so it may come later.
const ui::WindowResource kProcedureFormWindow{
    .name = "UPDTPROC$FORMWINDOW",
    .title = "Update Procedure Code",
    .x = 7,
    .y = 5,
    .w = 336,
    .h = 103,
    .font = {"Arial", 10},
    .attributes = ui::winattr::Mdi,
    .controls = kProcControls,
};

const ui::WindowResource kEmployeeFormWindow{
    .name = "UPDTEMPLOYEE$FORMWINDOW",
    .title = "Update Employee Record...",
    .x = 19,
    .y = 5,
    .w = 237,
    .h = 67,
    .font = {"Arial", 10},
    .attributes = ui::winattr::Mdi,
    .controls = kEmployeeControls,
};

// Passes on the engine's task; the static definition stays valid for as long as that task runs.
ui::Task<void> UPDTPROC() {
    return runUpdateForm(kProcForm);
}

ui::Task<void> UPDTEMPLOYEE() {
    return runUpdateForm(kEmployeeForm);
}

} // namespace qz::app
