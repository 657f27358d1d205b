/*
 * Describes the browse of customers by last name with every control written out as a constant. The
 * definition gives runBrowse the window, the file and key, and the callbacks that turn the CUS
 * record buffer into cells and pass the customer ID on. Cell texts and raw row fields are kept
 * apart: buildColumns makes what is shown, while kRowFields lists what a row holds of the record.
 */
#include "app/browse/CustomerNameBrowse.h"

#include "app/browse/BrowseDefinition.h"
#include "app/browse/BrowseEngine.h"
#include "app/browse/SelectedCustomer.h"
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/forms/CustomerForm.h"
#include "platform/core/Text.h"
#include "platform/ui/Keys.h"

#include <cstring>

namespace qz::app {
namespace {

using ui::ControlDef;
using ui::ControlKind;
namespace attr = ui::attr;

// Only headings and widths; the texts come from buildColumns, which must give its cells in this
// same order.
constexpr ui::ListColumn kColumns[] = {{"Full Name", 100}, {"Address 1", 240}};

// The buttons share one row and size, and the caller gives x in steps of 41: 38 units of width and
// a gap of 3. The last one starts at 209 and ends at 247, which leaves a margin of 4 in the
// 251-unit window.
constexpr ControlDef button(int number, const char* text, int x, const char* tip,
                            uint32_t attributes = 0) {
    return {.number = number,
            .kind = ControlKind::Button,
            .text = text,
            .x = x,
            .y = 129,
            .w = 38,
            .h = 14,
            .attributes = attributes,
            .tip = tip};
}

constexpr ControlDef kControls[] = {
    {.number = browse::List,
     .kind = ControlKind::List,
     .x = 4,
     .y = 4,
     .w = 243,
     .h = 120,
     .tip = "Browsing Records",
     .columns = kColumns},
    button(browse::Insert, "&Insert", 4, ""),
    button(browse::Change, "&Change", 45, "", attr::Default),
    button(browse::Delete, "&Delete", 86, ""),
    button(browse::Select, "&Select", 127, ""),
    button(browse::Close, "Close", 168, "", attr::Cancel),
    button(browse::Extra, "W.O.'s", 209, ""),
};

// "Full Name": the last name without its trailing blanks, ", ", the first name; 40 characters.
void buildColumns(std::vector<std::string>& cells) {
    std::string fullName = fieldText(CUS.LASTNAME, sizeof CUS.LASTNAME) + ", " +
                           fieldText(CUS.FIRSTNAME, sizeof CUS.FIRSTNAME);
    // The limit covers the joined text, so a long last name can push the first name out wholly or
    // in part.
    if (fullName.size() > 40) fullName.resize(40);
    cells = {fullName, fieldText(CUS.ADDRESS_1, sizeof CUS.ADDRESS_1)};
}

// Takes the ID from the record buffer, which must hold the highlighted customer at that moment.
void handOverCustomer() {
    storeField(SelectedCustomerId, sizeof SelectedCustomerId,
               fieldText(CUS.CUSTOMER_ID, sizeof CUS.CUSTOMER_ID));
}

// The Full Name cell is joined and cut, so the name fields cannot be recovered from it and are
// kept raw. CUSTOMER_ID is not shown, but handOverCustomer reads it.
const RowField kRowFields[] = {
    {CUS.ADDRESS_1, sizeof CUS.ADDRESS_1},
    {CUS.LASTNAME, sizeof CUS.LASTNAME},
    {CUS.FIRSTNAME, sizeof CUS.FIRSTNAME},
    {CUS.CUSTOMER_ID, sizeof CUS.CUSTOMER_ID},
};

FileDeclaration* const kFiles[] = {&CustomerFile};

// Backspace, Space and AnyCharacter feed the incremental locator; the other keys stand for actions
// on the highlighted row or the list.
constexpr int kAlertKeys[] = {ui::key::MouseLeft2,  ui::key::Backspace, ui::key::Space,
                              ui::key::Insert,      ui::key::Delete,    ui::key::CtrlEnter,
                              ui::key::AnyCharacter};

// The window is defined further down; its extern declaration in the header lets its address be
// taken here. The null callbacks mean that no record is filtered out and that the browse covers
// the whole key.
const BrowseDefinition kCustomerNameBrowse{
    .window = &kCustomerNameBrowseWindow,
    .placementSection = "BrwseCustName",
    .file = &CustomerFile,
    .key = &CUS_LASTNAMESORT,
    .files = kFiles,
    .buildColumns = &buildColumns,
    .rowFields = kRowFields,
    .locator = {LocatorDef::Kind::Incremental, CUS.LASTNAME, sizeof CUS.LASTNAME, false},
    .alertKeys = kAlertKeys,
    .validate = nullptr,
    .positionAtStart = nullptr,
    .primeInsert = nullptr,
    .updateForm = &UPDTCUSTOMER,
    .extra = {"BRWSCUSTWO", &handOverCustomer},
};

} // namespace

const ui::WindowResource kCustomerNameBrowseWindow{
    .name = "BRWSECUSTNAME$BROWSEWINDOW",
    .title = "Browse Customer by Name",
    .w = 251,
    .h = 147,
    .font = {"Arial", 10},
    .attributes = ui::winattr::Mdi,
    .controls = kControls,
};

ui::Task<void> BRWSECUSTNAME() {
    return runBrowse(kCustomerNameBrowse);
}

} // namespace qz::app
