/*
 * Builds four browses over the work order file that differ in key, range, columns and locator.
 * workOrderBrowse supplies what they share: the files, the update form and the customer lookup
 * that runs as a related step for a row. The cells read the global record buffers, so a work order
 * must be in WRK, and its customer in CUS, before the computed columns are asked for their text.
 * Two browses are limited to a range; their start, test and prime functions must agree on the same
 * field value, taken from SelectedCustomerId or kOpen.
 */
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

// The range test, the range start and the priming of new records share this text, so they cannot
// disagree about what counts as open.
constexpr char kOpen[] = "Open";

// The customer of the work order just read; a customer not on file leaves the buffer blank.
void lookUpCustomer() {
    // The ID goes into the customer buffer first because the read by CUS_CUSTIDSORT takes its key
    // value from there.
    std::memcpy(CUS.CUSTOMER_ID, WRK.CUSTOMERID, sizeof CUS.CUSTOMER_ID);
    files::get(CustomerFile, CUS_CUSTIDSORT);
    // Without the clearing, a failed read would leave this ID, and possibly the names of an
    // earlier row's customer, in the buffer for customerName to show.
    if (rt::errorCode() != 0) clearRecord(CustomerFile);
}

// "Name": the customer's first name, a blank, the last name; blank without a customer.
std::string customerName() {
    const std::string name = fieldText(CUS.FIRSTNAME, sizeof CUS.FIRSTNAME) + " " +
                             fieldText(CUS.LASTNAME, sizeof CUS.LASTNAME);
    // When there is no last name the joining blank ends the text, and clip removes it.
    return std::string(clip(name));
}

// "Comment": the start of the work order's memo.
std::string comment() {
    // The memo descriptor starts with a null buffer, so the pointer is tested before use and a
    // missing buffer gives an empty cell.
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
// Leaves out index 3, the name, since the rows of this list belong to one customer. The columns
// are picked by position, so inserting or reordering entries in kWorkOrderColumns changes this
// list too.
const Column kCustomerWorkOrderColumns[] = {
    kWorkOrderColumns[0],
    kWorkOrderColumns[1],
    kWorkOrderColumns[2],
    kWorkOrderColumns[4],
};

// The customer file is listed because lookUpCustomer reads it for the rows.
FileDeclaration* const kFiles[] = {&CustomerFile, &WorkOrderFile};

constexpr ButtonTips kTips = {"Add a new work order", "Change or View the highlighted work order",
                              "Delete the highlighted work order",
                              "Select the highlighted work order", "Close this window"};
constexpr char kListTip[] = "Select work order by arrow keys or typing #";

// The look of the browses by number, by customer and of the open work orders.
BrowseLook listLook(const char* name, const char* title, std::span<const Column> columns) {
    // Only addresses of the name and title and a span of the columns are passed on, so callers
    // give literals and namespace-level arrays.
    return {.name = name,
            .title = title,
            .w = 357,
            .h = 128,
            .columns = columns,
            .listTip = kListTip,
            .insertText = "&Add",
            .tips = kTips};
}

// The three functions that limit a browse to part of its key. They are left null together for a
// browse over the whole key, as by number and by scheduled date.
struct Range {
    RecordStatus (*validate)() = nullptr;
    void (*positionAtStart)(bool forward) = nullptr;
    void (*primeInsert)() = nullptr;
};

// A work-order browse: each row with its customer, changed through the work-order form.
BrowseDefinition workOrderBrowse(const BrowseWindow& window, const char* section,
                                 KeyDescriptor& key, std::span<const Column> columns,
                                 std::span<const RowField> hidden, LocatorDef locator,
                                 Range range = {}) {
    // The definition keeps the address of the window and of the key, so both must outlive it; the
    // callers pass objects at namespace level. The related step is set here for all four browses,
    // even the customer one, which has no name column.
    return {.window = &window,
            .placementSection = section,
            .page = {.file = &WorkOrderFile,
                     .key = &key,
                     .columns = columns,
                     .hidden = hidden,
                     .validate = range.validate,
                     .positionAtStart = range.positionAtStart,
                     .related = &lookUpCustomer},
            .files = kFiles,
            .locator = locator,
            .primeInsert = range.primeInsert,
            .updateForm = "UPDTWORKORDERS"};
}

// Numbers are stored zero-padded, so typing "42" means 0000000042.
constexpr LocatorDef kNumberLocator{LocatorDef::Kind::Incremental, WRK.WO_NUMBER,
                                    sizeof WRK.WO_NUMBER, false, &zeroPadDigits};

// --- a customer's work orders ----------------------------------------------------------------

RecordStatus customerRange() {
    // Compares the full field width including padding, so SelectedCustomerId must be filled to its
    // end with blanks.
    return std::memcmp(WRK.CUSTOMERID, SelectedCustomerId, sizeof WRK.CUSTOMERID) == 0
               ? RecordStatus::InRange
               : RecordStatus::OutOfRange;
}
// Serves new records and, through customerRangeStart, the key value, so an added work order falls
// in the range being shown.
void primeCustomerWorkOrder() {
    std::memcpy(WRK.CUSTOMERID, SelectedCustomerId, sizeof WRK.CUSTOMERID);
}
// The direction is ignored because CUSTOMERID is the only component of WRK_CUSTOMERSORT: no
// further key field is left to set low or high.
void customerRangeStart(bool) {
    primeCustomerWorkOrder();
    files::setKeyValue(WorkOrderFile, WRK_CUSTOMERSORT);
}

const RowField kCustomerHidden[] = {{WRK.CUSTOMERID, sizeof WRK.CUSTOMERID},
                                    {.memo = &WRK_COMMENT}};
const BrowseWindow kCustomerWindow(listLook("BRWSCUSTWO$BROWSEWINDOW", "Customer Work Orders",
                                            kCustomerWorkOrderColumns));
// The range functions are given in the order of Range's members: test, start, prime.
const BrowseDefinition kCustomerBrowse = workOrderBrowse(
    kCustomerWindow, "BrwsCustWO", WRK_CUSTOMERSORT, kCustomerWorkOrderColumns, kCustomerHidden,
    {LocatorDef::Kind::Incremental, WRK.CUSTOMERID, sizeof WRK.CUSTOMERID, false},
    {&customerRange, &customerRangeStart, &primeCustomerWorkOrder});

// --- by number ---------------------------------------------------------------------------------

const RowField kMemoOnly[] = {{.memo = &WRK_COMMENT}};
const BrowseWindow kNumberWindow(listLook("BRWSEWONUMBER$BROWSEWINDOW", "Work Orders by Number",
                                          kWorkOrderColumns));
// No range is passed, so the three functions stay null and the browse covers the whole key.
const BrowseDefinition kNumberBrowse = workOrderBrowse(
    kNumberWindow, "BrwseWONumber", WRK_WONUMBERSORT, kWorkOrderColumns, kMemoOnly, kNumberLocator);

// --- open work orders --------------------------------------------------------------------------

RecordStatus openRange() {
    return fieldText(WRK.STATUS, sizeof WRK.STATUS) == kOpen ? RecordStatus::InRange
                                                             : RecordStatus::OutOfRange;
}
void primeOpenWorkOrder() {
    storeField(WRK.STATUS, sizeof WRK.STATUS, kOpen);
}
// WRK_WOOPEN orders by STATUS, then WO_NUMBER. The status is the same both ways; only the number
// depends on the direction. Going backward, its bytes become 0xFE, which places the position
// behind the last open work order.
void openRangeStart(bool forward) {
    primeOpenWorkOrder();
    if (forward)
        storeField(WRK.WO_NUMBER, sizeof WRK.WO_NUMBER, "");
    else
        setHighestText(WRK.WO_NUMBER, sizeof WRK.WO_NUMBER);
    // Comes last because the position is taken from the status and number just stored in the
    // buffer.
    files::setKeyValue(WorkOrderFile, WRK_WOOPEN);
}

const RowField kOpenHidden[] = {{WRK.STATUS, sizeof WRK.STATUS}, {.memo = &WRK_COMMENT}};
const BrowseWindow kOpenWindow(listLook("BRWSOPENWO$BROWSEWINDOW", "Open Work Orders by Number",
                                        kWorkOrderColumns));
const BrowseDefinition kOpenBrowse =
    workOrderBrowse(kOpenWindow, "BrwsOpenWO", WRK_WOOPEN, kWorkOrderColumns, kOpenHidden,
                    kNumberLocator, {&openRange, &openRangeStart, &primeOpenWorkOrder});

// --- by scheduled date -------------------------------------------------------------------------

const RowField kScheduledHidden[] = {{WRK.SCHEDULED_TIME.bytes(), sizeof WRK.SCHEDULED_TIME},
                                     {.memo = &WRK_COMMENT}};
// Described without listLook: it is 140 high instead of 128 and sets no list tip, button tips or
// insert text.
const BrowseWindow kScheduledWindow({.name = "BRWSEWOSCHEDDATE$BROWSEWINDOW",
                                     .title = "Work Orders by Scheduled Date",
                                     .w = 357,
                                     .h = 140,
                                     .columns = kWorkOrderColumns});
// The numeric flag makes the locator store a character code in the long date field: typing "5"
// stores 53.
const BrowseDefinition kScheduledBrowse = workOrderBrowse(
    kScheduledWindow, "BrwseWOSchedDate", WRK_SCHEDULEDSORT, kWorkOrderColumns, kScheduledHidden,
    {LocatorDef::Kind::SingleCharacter, WRK.SCHEDULED_DATE.bytes(), sizeof WRK.SCHEDULED_DATE,
     true});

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
