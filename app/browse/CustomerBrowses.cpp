/*
 * Defines the two customer browses as data: for each a column table, a window built from it, and a
 * definition that ties window, file, key, locator and update form together for runBrowse. Both
 * read CustomerFile through the shared CUS record buffer and differ in key, columns and locator
 * field. Their extra button names BRWSCUSTWO, with the customer ID passed through
 * SelectedCustomerId.
 */
#include "app/browse/CustomerBrowses.h"

#include "app/browse/BrowseDefinition.h"
#include "app/browse/BrowseEngine.h"
#include "app/browse/SelectedCustomer.h"
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "platform/core/Text.h"

namespace qz::app {
namespace {

// "Full Name": the last name without its trailing blanks, ", ", the first name.
std::string fullName() {
    return fieldText(CUS.LASTNAME, sizeof CUS.LASTNAME) + ", " +
           fieldText(CUS.FIRSTNAME, sizeof CUS.FIRSTNAME);
}

// Reads the ID from the record buffer, so the highlighted row has to be loaded there first.
void handOverCustomer() {
    storeField(SelectedCustomerId, sizeof SelectedCustomerId,
               fieldText(CUS.CUSTOMER_ID, sizeof CUS.CUSTOMER_ID));
}

FileDeclaration* const kFiles[] = {&CustomerFile};

const Column kNameColumns[] = {
    computedColumn("Full Name", 100, &fullName, 40),
    textColumn("Address 1", 240, CUS.ADDRESS_1),
};
// Full Name is computed and keeps no bytes, so both name fields are kept here: LASTNAME also
// serves the locator. The ID is not shown in this browse but handOverCustomer needs it.
const RowField kNameHidden[] = {
    {CUS.LASTNAME, sizeof CUS.LASTNAME},
    {CUS.FIRSTNAME, sizeof CUS.FIRSTNAME},
    {CUS.CUSTOMER_ID, sizeof CUS.CUSTOMER_ID},
};
// The constructor reads the column table, so the table stays above the window; objects in one
// source file are initialised from top to bottom.
const BrowseWindow kNameWindow({.name = "BRWSECUSTNAME$BROWSEWINDOW",
                                .title = "Browse Customer by Name",
                                .w = 251,
                                .h = 147,
                                .columns = kNameColumns,
                                .extraText = "W.O.'s"});
const BrowseDefinition kNameBrowse{
    .window = &kNameWindow,
    .placementSection = "BrwseCustName",
    .page = {.file = &CustomerFile,
             .key = &CUS_LASTNAMESORT,
             .columns = kNameColumns,
             .hidden = kNameHidden},
    .files = kFiles,
    .locator = {LocatorDef::Kind::Incremental, CUS.LASTNAME, sizeof CUS.LASTNAME, false},
    .updateForm = "UPDTCUSTOMER",
    .extra = {"BRWSCUSTWO", &handOverCustomer},
};

const Column kIdColumns[] = {
    textColumn("Customer ID", 45, CUS.CUSTOMER_ID),
    computedColumn("Full Name", 100, &fullName, 40),
    textColumn("Address 1", 240, CUS.ADDRESS_1),
};
const BrowseWindow kIdWindow({.name = "BRWSCUSTID$BROWSEWINDOW",
                              .title = "Browse Customer by ID",
                              .w = 251,
                              .h = 147,
                              .columns = kIdColumns,
                              .extraText = "W.O.'s"});
// CUSTOMER_ID is a text column here, so each row already keeps it for the locator and for
// handOverCustomer without a hidden entry.
const BrowseDefinition kIdBrowse{
    .window = &kIdWindow,
    .placementSection = "BrwsCustID",
    .page = {.file = &CustomerFile, .key = &CUS_CUSTIDSORT, .columns = kIdColumns},
    .files = kFiles,
    .locator = {LocatorDef::Kind::Incremental, CUS.CUSTOMER_ID, sizeof CUS.CUSTOMER_ID, false},
    .updateForm = "UPDTCUSTOMER",
    .extra = {"BRWSCUSTWO", &handOverCustomer},
};

} // namespace

// These references bind to members of the window objects above and must stay below them.
const ui::WindowResource& kCustomerNameBrowseWindow = kNameWindow.resource();
const ui::WindowResource& kCustomerIdBrowseWindow = kIdWindow.resource();

ui::Task<void> BRWSECUSTNAME() {
    // The definition has static lifetime, so a reference to it stays valid while the task is
    // suspended.
    return runBrowse(kNameBrowse);
}

ui::Task<void> BRWSCUSTID() {
    return runBrowse(kIdBrowse);
}

} // namespace qz::app
