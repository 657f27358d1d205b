/*
 * Selects customers by last name and recall date, prints each as one block of the listing, and
 * offers the option window for these bounds. The engine fills blank ends, calls the positioning
 * function to load the start of the key into the record buffer, then reads on in key order and
 * asks the test about each record. Accepted records go to the print function, which refreshes two
 * shared display strings before it prints the band. The window's controls and bindings, the
 * selection functions and those strings serve the labels report as well.
 */
#include "app/reports/CustomerList.h"

#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/reports/Criteria.h"
#include "app/reports/ReportValues.h"

#include "platform/core/Text.h"

#include <string>

namespace qz::app {

namespace {

using namespace ui::report;

constexpr size_t kDisplayWidth = 40;

const ui::FontDef kBody{"Arial", 10};
const ui::FontDef kTitle{"Arial", 20};

const Item kHeaderItems[] = {
    {.kind = ItemKind::Text,
     .x = 1979,
     .y = 208,
     .text = "Customer Listing",
     .font = &kTitle,
     .underline = true},
    {.kind = ItemKind::Text, .x = 5313, .y = 208, .text = "Page"},
    {.kind = ItemKind::PageNumber, .x = 5625, .y = 208, .picture = "n3"},
    {.kind = ItemKind::Text, .x = 104, .y = 729, .text = "Cust ID"},
    {.kind = ItemKind::Text, .x = 938, .y = 729, .text = "Address"},
    {.kind = ItemKind::Text, .x = 4063, .y = 729, .text = "Recall Date"},
    {.kind = ItemKind::Rule, .x = 0, .y = 938, .w = 6000},
};
const Band kHeader{1000, kBody, kHeaderItems};

// The address lines step down by about 208: 52, 260, 469, 677, then the phones at 885. An empty
// line keeps its place, since each position is fixed.
const Item kDetailItems[] = {
    {.kind = ItemKind::Value, .x = 52, .y = 52, .picture = "s10", .value = value(CUS.CUSTOMER_ID)},
    {.kind = ItemKind::Value,
     .x = 885,
     .y = 52,
     .picture = "s40",
     .value = value(CustomerFullName)},
    {.kind = ItemKind::Value,
     .x = 4115,
     .y = 52,
     .picture = "D1B",
     .value = value(CUS.CONTACTAGAIN)},
    {.kind = ItemKind::Check, .x = 4844, .y = 52, .text = "Referral", .value = value(CUS.REFERRAL)},
    {.kind = ItemKind::Value, .x = 885, .y = 260, .picture = "s40", .value = value(CUS.ADDRESS_1)},
    {.kind = ItemKind::Text, .x = 4010, .y = 365, .text = "Source:"},
    {.kind = ItemKind::Value, .x = 4531, .y = 365, .picture = "s20", .value = value(CUS.SOURCE)},
    {.kind = ItemKind::Value, .x = 885, .y = 469, .picture = "s40", .value = value(CUS.ADDRESS_2)},
    {.kind = ItemKind::Value,
     .x = 885,
     .y = 677,
     .picture = "s40",
     .value = value(CustomerCityLine)},
    {.kind = ItemKind::Text, .x = 885, .y = 885, .text = "Home:"},
    {.kind = ItemKind::Value,
     .x = 1302,
     .y = 885,
     .picture = "s20",
     .value = value(CUS.HOME_PHONE)},
    {.kind = ItemKind::Text, .x = 2604, .y = 885, .text = "Work:"},
    {.kind = ItemKind::Value,
     .x = 2969,
     .y = 885,
     .picture = "s20",
     .value = value(CUS.WORK_PHONE)},
    {.kind = ItemKind::Value, .x = 885, .y = 1146, .picture = "s40", .value = value(CUS.COUNTY)},
};
const Band kDetail[] = {{1688, kBody, kDetailItems}};

// The areas meet edge to edge: the header runs from 1000 to 2000, the detail from 2000 to 9000,
// then the footer. Four bands of 1688 take 6752 of the detail's 7000, and a fifth would not fit.
const Layout kLayout{.orientation = Orientation::Portrait,
                     .detail = {1000, 2000, 6000, 7000},
                     .pageHeader = &kHeader,
                     .headerArea = {1000, 1000, 6000, 1000},
                     .footerArea = {1000, 9000, 6000, 1000},
                     .bands = kDetail};

std::string cut(std::string text) {
    if (text.size() > kDisplayWidth) text.resize(kDisplayWidth);
    return text;
}

void printCustomer(ReportPrinter& printer) {
    computeCustomerLines();
    printer.printBand(0);
}

} // namespace

std::string CustomerFullName;
std::string CustomerCityLine;

FileDeclaration* const kCustomerFiles[1] = {&CustomerFile};
// Points at the criterion itself, so the engine's fill for a blank end is written into the shared
// value and has to be undone after the run.
const OpenEnd kCustomerOpenEnds[1] = {{Criteria.Name.End, sizeof Criteria.Name.End}};

// Writes the key's start into the customer buffer, where the engine's setKeyValue picks it up
// right after. A customer held there loses these three fields.
void positionAtNameStart() {
    storeField(CUS.LASTNAME, sizeof CUS.LASTNAME,
               fieldText(Criteria.Name.Start, sizeof Criteria.Name.Start));
    // Left as they were, old values would start the scan too late: with MARY still in the buffer,
    // a start at SMITH would pass over SMITH, JOHN.
    storeField(CUS.FIRSTNAME, sizeof CUS.FIRSTNAME, "");
    storeField(CUS.ADDRESS_1, sizeof CUS.ADDRESS_1, "");
}

// Records arrive in name order, so after the first name past the end no later one can match, and
// the scan stops. A recall date follows no such order, so a miss only skips the record. The end is
// compared as a whole name: with an end of M, MILLER already lies beyond it, being longer.
RecordStatus nameAndRecallTest() {
    if (compareText(CUS.LASTNAME, Criteria.Name.Start) < 0 ||
        compareText(CUS.LASTNAME, Criteria.Name.End) > 0)
        return RecordStatus::Stop;
    // No date is 0, so customers without a recall date pass while the range starts at 0 and drop
    // out once it starts later.
    const int32_t recall = CUS.CONTACTAGAIN;
    return recall >= Criteria.Recall.Start && recall <= Criteria.Recall.End ? RecordStatus::Print
                                                                            : RecordStatus::Skip;
}

void computeCustomerLines() {
    CustomerFullName = cut(fieldText(CUS.FIRSTNAME, sizeof CUS.FIRSTNAME) + " " +
                           fieldText(CUS.LASTNAME, sizeof CUS.LASTNAME));
    // The cut takes from the end, so a long city costs ZIP characters first. ZIP goes in at its
    // full width, blanks included.
    CustomerCityLine =
        cut(fieldText(CUS.CITY, sizeof CUS.CITY) + ", " + fieldText(CUS.STATE, sizeof CUS.STATE) +
            "  " + std::string(reinterpret_cast<const char*>(CUS.ZIP), sizeof CUS.ZIP));
}

// wholeFile is false because the name range can end the scan early; progress is then measured
// against the engine's fixed 100, not the file's record count.
const ReportDefinition kCustomerListReport{.name = "RPTCUSTLIST",
                                           .layout = &kLayout,
                                           .files = kCustomerFiles,
                                           .quickScan = kCustomerFiles,
                                           .scanned = &CustomerFile,
                                           .key = &CUS_LASTNAMESORT,
                                           .position = &positionAtNameStart,
                                           .wholeFile = false,
                                           .test = &nameAndRecallTest,
                                           .print = &printCustomer,
                                           .openEnds = kCustomerOpenEnds,
                                           .fillsRecallEnd = true};

// The result can be dropped: with no PDF path, runReport shows an error in a message box itself.
ui::Task<void> RPTCUSTLIST() {
    auto run = runReport(kCustomerListReport);
    co_await run;
}

// --- the option window -------------------------------------------------------------------

const ui::ControlDef kCustomerCriteriaControls[8] = {
    {.number = 1,
     .kind = ui::ControlKind::Prompt,
     .text = "Name Range:",
     .x = 6,
     .y = 9,
     .w = 66,
     .h = 10},
    {.number = 2,
     .kind = ui::ControlKind::Entry,
     .x = 76,
     .y = 7,
     .w = 90,
     .h = 12,
     .picture = "s20",
     .attributes = ui::attr::Upper,
     .tip = "Starting name for customer list"},
    {.number = 3,
     .kind = ui::ControlKind::Entry,
     .x = 172,
     .y = 7,
     .w = 90,
     .h = 12,
     .picture = "s20",
     .attributes = ui::attr::Upper,
     .tip = "Ending name for customer list"},
    {.number = 4,
     .kind = ui::ControlKind::Prompt,
     .text = "Recall Date Range:",
     .x = 6,
     .y = 27,
     .w = 66,
     .h = 10},
    {.number = 5,
     .kind = ui::ControlKind::Entry,
     .x = 76,
     .y = 25,
     .w = 50,
     .h = 12,
     .picture = "d1b",
     .tip = "Starting 'Contact Again' date for customers"},
    {.number = 6,
     .kind = ui::ControlKind::Entry,
     .x = 172,
     .y = 25,
     .w = 50,
     .h = 12,
     .picture = "d1b",
     .tip = "Ending 'Contact Again' date for customer report"},
    {.number = 7,
     .kind = ui::ControlKind::Button,
     .text = "OK",
     .x = 150,
     .y = 45,
     .w = 50,
     .h = 14,
     .attributes = ui::attr::Default,
     .tip = "Create customer list report "},
    {.number = 8,
     .kind = ui::ControlKind::Button,
     .text = "Cancel",
     .x = 208,
     .y = 45,
     .w = 50,
     .h = 14,
     .attributes = ui::attr::Cancel,
     .tip = "Cancel the request for this report"},
};

// The numbers are those of the entry controls; prompts and buttons have no binding. The entries
// write straight into the shared criteria and nothing restores them, so accepted edits outlast
// Cancel.
const ui::Binding kCustomerCriteriaBindings[4] = {
    bound(2, Criteria.Name.Start),
    bound(3, Criteria.Name.End),
    bound(5, Criteria.Recall.Start),
    bound(6, Criteria.Recall.End),
};

const ui::WindowResource kCustomerCriteriaWindow{.name = "SCRNCUSTLIST$WINDOW",
                                                 .title = "Customer List Criteria",
                                                 .x = 0,
                                                 .y = 0,
                                                 .w = 268,
                                                 .h = 64,
                                                 .font = {"Arial", 9},
                                                 .attributes = ui::winattr::Mdi,
                                                 .controls = kCustomerCriteriaControls};
// Only the name differs from the listing's window; the controls are the same array, so a change
// there shows in both.
const ui::WindowResource kCustomerLabelsWindow{.name = "SCRNCUSTLBLS$WINDOW",
                                               .title = "Customer List Criteria",
                                               .x = 0,
                                               .y = 0,
                                               .w = 268,
                                               .h = 64,
                                               .font = {"Arial", 9},
                                               .attributes = ui::winattr::Mdi,
                                               .controls = kCustomerCriteriaControls};

const OptionWindowDefinition kCustomerListOptions{.window = &kCustomerCriteriaWindow,
                                                  .placementSection = "ScrnCustList",
                                                  .bindings = kCustomerCriteriaBindings,
                                                  .ranges = {},
                                                  .okButton = kCustomerCriteriaOk,
                                                  .cancelButton = kCustomerCriteriaCancel,
                                                  .keptOpen = nullptr,
                                                  .report = &RPTCUSTLIST};

// Ends when the window is closed, which can be after several runs of the report.
ui::Task<void> SCRNCUSTLIST() {
    auto run = runOptionWindow(kCustomerListOptions);
    co_await run;
}

} // namespace qz::app
