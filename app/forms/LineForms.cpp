/*
 * Builds the two forms that edit a single line of a work order and runs each through the shared
 * form engine. Each form is a set of tables: a control list gives the layout, a variable list ties
 * control numbers to fields of the record buffer, and check and button tables attach the price
 * list to the procedure entry. The control number is the link between these tables, so renumbering
 * a control means changing its rows in the others too. Procedures reach the line through the
 * shared PRO buffer, from which the pick functions copy defaults.
 */
#include "app/forms/LineForms.h"

#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/forms/FormControls.h"
#include "app/forms/FormEngine.h"
#include "app/forms/ProcedureLookUp.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <cstring>

namespace qz::app {
namespace {

using form::entry;
using form::prompt;
namespace attr = ui::attr;

// Kept at namespace scope because workOrderNumber stores its address in the control.
constexpr ui::FontDef kNumberFont{"Arial", 10, true, true};
// Left edges of the prompt and entry columns, shared by both forms so that their rows line up.
constexpr int kPromptX = 4, kEntryX = 60;

// Starts at 4 and is 112 wide, so it ends at 116, just short of the number that workOrderNumber
// places at 118.
constexpr ui::ControlDef header(int number) {
    return prompt(number, "Detail line for Work Order #", kPromptX, 4, 112);
}
constexpr ui::ControlDef workOrderNumber(int number) {
    return {.number = number,
            .kind = ui::ControlKind::Text,
            .x = 118,
            .y = 4,
            .w = 80,
            .h = 12,
            .picture = "s20",
            .font = &kNumberFont};
}
// The button sits at 146 because the procedure entry starts at 60 and is 84 wide, ending at 144.
constexpr ui::ControlDef lookUpButton(int number, int y) {
    ui::ControlDef b = form::button(number, "...", 146, y, 14);
    b.h = form::kLineHeight;
    return b;
}

FileDeclaration* const kProcedureFile[] = {&ProcedureFile};

// The two line forms alike: the first entry under the header, OK, Cancel and the action
// message numbered in a row, the price list open for the procedure code's check and look-up.
FormDefinition lineForm(const ui::WindowResource& window, const char* section,
                        FileDeclaration& file, std::span<const FormVariable> variables, int ok,
                        void (*prime)(), std::span<const FieldCheck> checks,
                        std::span<const ButtonHook> buttons) {
    // With ok = 14 this gives Cancel 15 and the action message 16; with ok = 10 it gives 11 and
    // 12. The spans view the tables without copying them, so the tables must outlive the
    // definition.
    return {.window = &window,
            .placementSection = section,
            .file = &file,
            .otherFiles = kProcedureFile,
            .variables = variables,
            .firstEntry = 4,
            .okButton = ok,
            .cancelButton = ok + 1,
            .actionMessage = ok + 2,
            .prime = prime,
            .checks = checks,
            .buttons = buttons};
}

// --- detail lines ----------------------------------------------------------------------------

constexpr int kDetailProc = 6, kDetailLookUp = 7, kDetailOk = 14, kDetailCancel = 15,
              kDetailAction = 16;

constexpr ui::ControlDef kDetailControls[] = {
    header(1),
    workOrderNumber(2),
    prompt(3, "Item Number:", kPromptX, 18),
    entry(4, kEntryX, 18, 16, "n2", 0, "Number of this item"),
    prompt(5, "Procedure:", kPromptX, 31),
    entry(kDetailProc, kEntryX, 31, 84, "s20", attr::Upper, "Procedure code - what was done"),
    lookUpButton(kDetailLookUp, 31),
    prompt(8, "Quantity:", kPromptX, 44),
    entry(9, kEntryX, 44, 36, "n-7", 0, "How many done?"),
    prompt(10, "Description:", kPromptX, 57),
    entry(11, kEntryX, 57, 150, "s60", 0, "Note for this item"),
    prompt(12, "Charge:", kPromptX, 70),
    entry(13, kEntryX, 70, 64, "n-15.2", 0, "Charge per procedure performed"),
    form::okButton(kDetailOk, 104, 90),
    form::cancelButton(kDetailCancel, 158, 90),
    form::actionMessage(kDetailAction, kPromptX, 96, 96),
};

// The helper follows the field's storage: a byte for the item number, reals for quantity and
// charge. Customer and technician have no control and so no row here; primeDetail fills them.
const FormVariable kDetailVariables[] = {
    formField(2, WDT.WO_NUMBER), formByte(4, WDT.ITEMNUMBER),    formField(kDetailProc, WDT.PROC),
    formReal(9, WDT.QUANTITY),   formField(11, WDT.DESCRIPTION), formReal(13, WDT.CHARGE),
};

// Sets only these four fields. The procedure, description and charge that WorkOrderPage::onLine
// leaves in the buffer therefore carry over to the new line.
void primeDetail() {
    WDT.QUANTITY = 1;
    // The sizes are those of the destination, so each WRK field must be at least as long as its
    // WDT counterpart.
    std::memcpy(WDT.WO_NUMBER, WRK.WO_NUMBER, sizeof WDT.WO_NUMBER);
    std::memcpy(WDT.CUSTOMER_ID, WRK.CUSTOMERID, sizeof WDT.CUSTOMER_ID);
    std::memcpy(WDT.TECHNICIAN, WRK.TECHNICIAN, sizeof WDT.TECHNICIAN);
}

// A typed code that passes leaves its record in PRO but does not touch the line's description or
// charge; only a pick copies those.
ui::Task<bool> detailProcedureOnFile(FormHandle&) {
    auto check = procedureOnFile(WDT.PROC, "WDT:Proc");
    co_return co_await check;
}

// A picked procedure brings its description and its price.
ui::Task<bool> pickDetailProcedure(FormHandle&) {
    // pickProcedure writes the chosen code straight into WDT.PROC. When nothing is picked, the
    // code, description and charge stay as they were.
    auto pick = pickProcedure(WDT.PROC);
    if (!co_await pick) co_return false;
    storeField(WDT.DESCRIPTION, sizeof WDT.DESCRIPTION,
               fieldText(PRO.DESCRIPTION, sizeof PRO.DESCRIPTION));
    // The price is copied into the line, so a later change to the price list leaves this charge as
    // it is.
    WDT.CHARGE = double(PRO.AMOUNT);
    co_return true;
}

const FieldCheck kDetailChecks[] = {{kDetailProc, &detailProcedureOnFile}};
const ButtonHook kDetailButtons[] = {{kDetailLookUp, &pickDetailProcedure}};

// kDetailFormWindow is defined further down, which does no harm because only its address is taken
// here.
const FormDefinition kDetailForm =
    lineForm(kDetailFormWindow, "UpdtWODetail", WorkDetailFile, kDetailVariables, kDetailOk,
             &primeDetail, kDetailChecks, kDetailButtons);

// --- recommendations -------------------------------------------------------------------------

constexpr int kRcmndProc = 6, kRcmndLookUp = 7, kRcmndOk = 10, kRcmndCancel = 11, kRcmndAction = 12;

// Numbers 1 to 7 play the same parts as on the detail form, except that 4 is a date. With no
// quantity or charge, OK comes at 10 instead of 14.
constexpr ui::ControlDef kRecommendationControls[] = {
    header(1),
    workOrderNumber(2),
    prompt(3, "Date:", kPromptX, 18),
    entry(4, kEntryX, 18, 44, "d1", 0, "Date recommendation should take place by"),
    prompt(5, "Procedure:", kPromptX, 31),
    entry(kRcmndProc, kEntryX, 31, 84, "s20", attr::Upper, "Procedure Recommended"),
    lookUpButton(kRcmndLookUp, 31),
    prompt(8, "Comment:", kPromptX, 44),
    entry(9, kEntryX, 44, 150, "s60", 0, "Comment for this reccommendation"),
    form::okButton(kRcmndOk, 104, 90, "Save this recommendation line"),
    form::cancelButton(kRcmndCancel, 158, 90, "Cancel the changes for this recommendation"),
    form::actionMessage(kRcmndAction, kPromptX, 96, 96),
};

const FormVariable kRecommendationVariables[] = {
    formField(2, WRC.WORKORDER_NUMBER),
    formLong(4, WRC.DATE),
    formField(kRcmndProc, WRC.PROC),
    formField(9, WRC.COMMENT),
};

// The customer id is stored without being shown. Unlike primeDetail, this copies no technician.
void primeRecommendation() {
    std::memcpy(WRC.WORKORDER_NUMBER, WRK.WO_NUMBER, sizeof WRC.WORKORDER_NUMBER);
    std::memcpy(WRC.CUSTOMER_ID, WRK.CUSTOMERID, sizeof WRC.CUSTOMER_ID);
}

ui::Task<bool> recommendedProcedureOnFile(FormHandle&) {
    auto check = procedureOnFile(WRC.PROC, "WRC:Proc");
    co_return co_await check;
}

ui::Task<bool> pickRecommendedProcedure(FormHandle&) {
    auto pick = pickProcedure(WRC.PROC);
    if (!co_await pick) co_return false;
    // The description replaces whatever was typed as the comment. No price is taken, since the
    // form has no charge.
    storeField(WRC.COMMENT, sizeof WRC.COMMENT, fieldText(PRO.DESCRIPTION, sizeof PRO.DESCRIPTION));
    co_return true;
}

const FieldCheck kRecommendationChecks[] = {{kRcmndProc, &recommendedProcedureOnFile}};
const ButtonHook kRecommendationButtons[] = {{kRcmndLookUp, &pickRecommendedProcedure}};

const FormDefinition kRecommendationForm = lineForm(
    kRecommendationFormWindow, "UpdtWORcmnd", WorkRecommendationFile, kRecommendationVariables,
    kRcmndOk, &primeRecommendation, kRecommendationChecks, kRecommendationButtons);

} // namespace

// Defined outside the unnamed namespace because the header declares it extern; inside, that
// declaration would have no definition.
const ui::WindowResource kDetailFormWindow{
    .name = "UPDTWODETAIL$FORMWINDOW",
    .title = "Update Work Order Detail Lines",
    .x = 18,
    .y = 5,
    .w = 211,
    .h = 110,
    .font = {"Arial", 9},
    .attributes = ui::winattr::Mdi,
    .controls = kDetailControls,
};

const ui::WindowResource kRecommendationFormWindow{
    .name = "UPDTWORCMND$FORMWINDOW",
    .title = "Update Work Order Detail Lines",
    .x = 18,
    .y = 5,
    .w = 211,
    .h = 110,
    .font = {"Arial", 9},
    .attributes = ui::winattr::Mdi,
    .controls = kRecommendationControls,
};

// Not a coroutine itself: it hands on the engine's task. The definition has static storage, so it
// outlives the open form.
ui::Task<void> UPDTWODETAIL() {
    return runUpdateForm(kDetailForm);
}

ui::Task<void> UPDTWORCMND() {
    return runUpdateForm(kRecommendationForm);
}

} // namespace qz::app
