#include "app/browse/WorkOrderBrowses.h"

#include "app/browse/BrowseDefinition.h"
#include "app/browse/BrowseEngine.h"
#include "app/browse/Ranges.h"
#include "app/browse/SelectedCustomer.h"
#include "app/data/Files.h"
#include "app/data/RecordImage.h"
#include "app/data/Records.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"

#include <cstring>

namespace qz::app {
namespace {

constexpr char kOpen[] = "Open";

// The customer of the work order just read; a customer not on file leaves the buffer blank.
void lookUpCustomer() {
    std::memcpy(CUS.CUSTOMER_ID, WRK.CUSTOMERID, sizeof CUS.CUSTOMER_ID);
    files::get(CustomerFile, CUS_CUSTIDSORT);
    if (rt::errorCode() != 0) clearRecord(CustomerFile);
}

// "Name": the customer's first name, a blank, the last name; blank without a customer.
std::string customerName() {
    const std::string name = fieldText(CUS.FIRSTNAME, sizeof CUS.FIRSTNAME) + " " +
                             fieldText(CUS.LASTNAME, sizeof CUS.LASTNAME);
    return std::string(clip(name));
}

// "Comment": the start of the work order's memo.
std::string comment() {
    const auto* memo = reinterpret_cast<const uint8_t*>(WRK_COMMENT.buffer);
    return memo ? fieldText(memo, WRK_COMMENT.size) : std::string();
}

const Column kWorkOrderColumns[] = {
    textColumn("WO #", 40, WRK.WO_NUMBER),
    longColumn("Sched", 35, WRK.SCHEDULED_DATE, "d1b"),
    longColumn("Compl", 35, WRK.COMPLETEDDATE, "d1b"),
    computedColumn("Name", 108, &customerName, 50),
    computedColumn("Comment", 200, &comment, 50),
};
const Column kCustomerWorkOrderColumns[] = {
    kWorkOrderColumns[0],
    kWorkOrderColumns[1],
    kWorkOrderColumns[2],
    kWorkOrderColumns[4],
};

FileDeclaration* const kFiles[] = {&CustomerFile, &WorkOrderFile};

constexpr ButtonTips kTips = {"Add a new work order", "Change or View the highlighted work order",
                              "Delete the highlighted work order",
                              "Select the highlighted work order", "Close this window"};
constexpr char kListTip[] = "Select work order by arrow keys or typing #";

// --- a customer's work orders ----------------------------------------------------------------

bool ofSelectedCustomer() {
    return std::memcmp(WRK.CUSTOMERID, SelectedCustomerId, sizeof WRK.CUSTOMERID) == 0;
}
RecordStatus customerRange() {
    return ofSelectedCustomer() ? RecordStatus::InRange : RecordStatus::OutOfRange;
}
void customerRangeStart(bool) {
    std::memcpy(WRK.CUSTOMERID, SelectedCustomerId, sizeof WRK.CUSTOMERID);
    files::setKeyValue(WorkOrderFile, WRK_CUSTOMERSORT);
}
void primeCustomerWorkOrder() {
    std::memcpy(WRK.CUSTOMERID, SelectedCustomerId, sizeof WRK.CUSTOMERID);
}

const RowField kCustomerHidden[] = {{WRK.CUSTOMERID, sizeof WRK.CUSTOMERID},
                                    {.memo = &WRK_COMMENT}};
const BrowseWindow kCustomerWindow({.name = "BRWSCUSTWO$BROWSEWINDOW",
                                    .title = "Customer Work Orders",
                                    .w = 357,
                                    .h = 128,
                                    .columns = kCustomerWorkOrderColumns,
                                    .listTip = kListTip,
                                    .insertText = "&Add",
                                    .tips = kTips});
const BrowseDefinition kCustomerBrowse{
    .window = &kCustomerWindow,
    .placementSection = "BrwsCustWO",
    .page = {.file = &WorkOrderFile,
             .key = &WRK_CUSTOMERSORT,
             .columns = kCustomerWorkOrderColumns,
             .hidden = kCustomerHidden,
             .validate = &customerRange,
             .positionAtStart = &customerRangeStart,
             .related = &lookUpCustomer},
    .files = kFiles,
    .locator = {LocatorDef::Kind::Incremental, WRK.CUSTOMERID, sizeof WRK.CUSTOMERID, false},
    .primeInsert = &primeCustomerWorkOrder,
    .updateForm = "UPDTWORKORDERS",
};

// --- by number ---------------------------------------------------------------------------------

const RowField kMemoOnly[] = {{.memo = &WRK_COMMENT}};
const BrowseWindow kNumberWindow({.name = "BRWSEWONUMBER$BROWSEWINDOW",
                                  .title = "Work Orders by Number",
                                  .w = 357,
                                  .h = 128,
                                  .columns = kWorkOrderColumns,
                                  .listTip = kListTip,
                                  .insertText = "&Add",
                                  .tips = kTips});
const BrowseDefinition kNumberBrowse{
    .window = &kNumberWindow,
    .placementSection = "BrwseWONumber",
    .page = {.file = &WorkOrderFile,
             .key = &WRK_WONUMBERSORT,
             .columns = kWorkOrderColumns,
             .hidden = kMemoOnly,
             .related = &lookUpCustomer},
    .files = kFiles,
    .locator = {LocatorDef::Kind::Incremental, WRK.WO_NUMBER, sizeof WRK.WO_NUMBER, false},
    .updateForm = "UPDTWORKORDERS",
};

// --- open work orders --------------------------------------------------------------------------

RecordStatus openRange() {
    return fieldText(WRK.STATUS, sizeof WRK.STATUS) == kOpen ? RecordStatus::InRange
                                                             : RecordStatus::OutOfRange;
}
void openRangeStart(bool forward) {
    storeField(WRK.STATUS, sizeof WRK.STATUS, kOpen);
    if (forward)
        storeField(WRK.WO_NUMBER, sizeof WRK.WO_NUMBER, "");
    else
        setHighestText(WRK.WO_NUMBER, sizeof WRK.WO_NUMBER);
    files::setKeyValue(WorkOrderFile, WRK_WOOPEN);
}
void primeOpenWorkOrder() {
    storeField(WRK.STATUS, sizeof WRK.STATUS, kOpen);
}

const RowField kOpenHidden[] = {{WRK.STATUS, sizeof WRK.STATUS}, {.memo = &WRK_COMMENT}};
const BrowseWindow kOpenWindow({.name = "BRWSOPENWO$BROWSEWINDOW",
                                .title = "Open Work Orders by Number",
                                .w = 357,
                                .h = 128,
                                .columns = kWorkOrderColumns,
                                .listTip = kListTip,
                                .insertText = "&Add",
                                .tips = kTips});
const BrowseDefinition kOpenBrowse{
    .window = &kOpenWindow,
    .placementSection = "BrwsOpenWO",
    .page = {.file = &WorkOrderFile,
             .key = &WRK_WOOPEN,
             .columns = kWorkOrderColumns,
             .hidden = kOpenHidden,
             .validate = &openRange,
             .positionAtStart = &openRangeStart,
             .related = &lookUpCustomer},
    .files = kFiles,
    .locator = {LocatorDef::Kind::Incremental, WRK.WO_NUMBER, sizeof WRK.WO_NUMBER, false},
    .primeInsert = &primeOpenWorkOrder,
    .updateForm = "UPDTWORKORDERS",
};

// --- by scheduled date -------------------------------------------------------------------------

const RowField kScheduledHidden[] = {{WRK.SCHEDULED_TIME.bytes(), sizeof WRK.SCHEDULED_TIME},
                                     {.memo = &WRK_COMMENT}};
const BrowseWindow kScheduledWindow({.name = "BRWSEWOSCHEDDATE$BROWSEWINDOW",
                                     .title = "Work Orders by Scheduled Date",
                                     .w = 357,
                                     .h = 140,
                                     .columns = kWorkOrderColumns});
const BrowseDefinition kScheduledBrowse{
    .window = &kScheduledWindow,
    .placementSection = "BrwseWOSchedDate",
    .page = {.file = &WorkOrderFile,
             .key = &WRK_SCHEDULEDSORT,
             .columns = kWorkOrderColumns,
             .hidden = kScheduledHidden,
             .related = &lookUpCustomer},
    .files = kFiles,
    .locator = {LocatorDef::Kind::SingleCharacter, WRK.SCHEDULED_DATE.bytes(),
                sizeof WRK.SCHEDULED_DATE, true},
    .updateForm = "UPDTWORKORDERS",
};

} // namespace

const ui::WindowResource& kCustomerWorkOrderBrowseWindow = kCustomerWindow.resource();
const ui::WindowResource& kWorkOrderNumberBrowseWindow = kNumberWindow.resource();
const ui::WindowResource& kOpenWorkOrderBrowseWindow = kOpenWindow.resource();
const ui::WindowResource& kScheduledWorkOrderBrowseWindow = kScheduledWindow.resource();

ui::Task<void> BRWSCUSTWO() {
    return runBrowse(kCustomerBrowse);
}
ui::Task<void> BRWSEWONUMBER() {
    return runBrowse(kNumberBrowse);
}
ui::Task<void> BRWSOPENWO() {
    return runBrowse(kOpenBrowse);
}
ui::Task<void> BRWSEWOSCHEDDATE() {
    return runBrowse(kScheduledBrowse);
}

} // namespace qz::app
