/*
 * Runs the work order form: the header entries, the embedded list of detail lines, and the buttons
 * that open the customer, employee, recommendation and line procedures. The engine works from
 * kWorkOrderForm and calls WorkOrderPage for extra bindings and events. Data passes through the
 * shared record buffers and call words: a nested procedure is entered by setting CallRequest, and
 * it may leave other records in the buffers. The page therefore reloads the highlighted row or
 * refreshes around such calls.
 */
#include "app/forms/WorkOrderForm.h"

#include "app/browse/PagedList.h"
#include "app/data/Files.h"
#include "app/data/RecordCommands.h"
#include "app/data/RecordImage.h"
#include "app/data/Records.h"
#include "app/data/UseCounts.h"
#include "app/data/WorkOrderNumbering.h"
#include "app/forms/FormControls.h"
#include "app/forms/FormEngine.h"
#include "app/forms/ShowWarning.h"
#include "app/procedures/AmountDue.h"
#include "app/procedures/CallWords.h"
#include "app/procedures/Procedures.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"

#include <cstring>
#include <string>

namespace qz::app {
namespace {

using form::entry;
using form::prompt;
using ui::ControlDef;
using ui::ControlKind;
namespace attr = ui::attr;

constexpr int kNumberEntry = 2, kCustomerButton = 3, kCustomerName = 5, kTechnicianButton = 21,
              kComment = 26, kList = 27, kInsertLine = 28, kChangeLine = 29, kDeleteLine = 30,
              kRecommend = 31, kOk = 32, kCancel = 33, kActionMessage = 34;
// Values for CallRequest. Select mode asks a browse to return a record instead of maintaining the
// file.
constexpr int kInsert = 1, kChange = 2, kDelete = 3, kSelect = 4;
// Values of CallResponse. After a pick or a line form it is set back to kCancelled, so that a
// nested success is not taken for this form's own.
constexpr int kCompleted = 1, kCancelled = 2;
constexpr int kAttempts = 3; // numbering attempts before the user is asked

// In the order of radio buttons 7 to 9; the first is the status of a new order.
const char* const kStatuses[] = {"Open", "Completed", "Cancelled"};

// --- the detail lines -----------------------------------------------------------------------

std::string itemNumber() {
    // The byte is promoted to int here, so item 7 shows as "7" and not as the character with code
    // 7.
    return std::to_string(WDT.ITEMNUMBER);
}

const Column kLineColumns[] = {
    {.heading = "Ln #",
     .width = 17,
     .kind = Column::Kind::Computed,
     .chars = 2,
     .compute = &itemNumber,
     .align = ui::Align::Center},
    textColumn("Procedure", 53, WDT.PROC),
    textColumn("Description", 156, WDT.DESCRIPTION),
    realColumn("Qty", 28, WDT.QUANTITY, "n-7.2"),
    realColumn("Charge", 60, WDT.CHARGE, "n-15.2"),
};
// These are the fields positionAtItem sets for the key; kept with each row, they identify its
// record without being shown.
const RowField kLineHidden[] = {{&WDT.ITEMNUMBER, sizeof WDT.ITEMNUMBER},
                                {WDT.WO_NUMBER, sizeof WDT.WO_NUMBER}};
// Must come before kControls, which calls look() on it: objects in one source file are initialised
// in the order they are defined.
const ListColumns kLineLook(kLineColumns);

// Compares the whole field including its padding, so both buffers must pad the number the same
// way.
bool lineOfOrder() {
    return std::memcmp(WDT.WO_NUMBER, WRK.WO_NUMBER, sizeof WDT.WO_NUMBER) == 0;
}
// The key runs through the lines of all orders, so this test is what keeps a neighbouring order's
// lines out of the list.
RecordStatus linesRange() {
    return lineOfOrder() ? RecordStatus::InRange : RecordStatus::OutOfRange;
}
// The work order's lines go from its number with the lowest item number to the highest.
void positionAtItem(uint8_t item) {
    // Overwrites only the two key fields of the detail buffer; the other fields keep the line that
    // was there, which inserting a line relies on.
    std::memcpy(WDT.WO_NUMBER, WRK.WO_NUMBER, sizeof WDT.WO_NUMBER);
    WDT.ITEMNUMBER = item;
    files::setKeyValue(WorkDetailFile, WDT_WONUMBERSORT);
}
void linesStart(bool forward) {
    // Forward starts at item 0 and backward at 255, the two ends of what a byte can hold, so no
    // item number falls outside.
    positionAtItem(forward ? 0 : UINT8_MAX);
}

const PageSource kLines{.file = &WorkDetailFile,
                        .key = &WDT_WONUMBERSORT,
                        .columns = kLineColumns,
                        .hidden = kLineHidden,
                        .validate = &linesRange,
                        .positionAtStart = &linesStart};
// Left empty because the page handles typed characters itself, in positionAt.
const LocatorDef kNoLocator{};

// --- the window -----------------------------------------------------------------------------

const ControlDef kControls[] = {
    prompt(1, "WO Number:", 4, 4, 48),
    entry(kNumberEntry, 54, 4, 48, "s10", attr::Required | attr::Upper,
          "Number to identify this work order"),
    form::button(kCustomerButton, "Customer", 108, 3, 40),
    {.number = 4,
     .kind = ControlKind::Box,
     .x = 152,
     .y = 3,
     .w = 152,
     .h = 13,
     .attributes = attr::Bordered,
     .color = 0xFFFFFF},
    {.number = kCustomerName,
     .kind = ControlKind::Text,
     .x = 155,
     .y = 5,
     .w = 146,
     .h = 10,
     .picture = "s40"},
    {.number = 6,
     .kind = ControlKind::Option,
     .text = "Status",
     .x = 310,
     .y = 0,
     .w = 56,
     .h = 46,
     .message = "What is the current status of this work order?"},
    {.number = 7,
     .kind = ControlKind::Radio,
     .text = "Open",
     .x = 314,
     .y = 10,
     .w = 50,
     .h = 10,
     .message = "Work order is open"},
    {.number = 8,
     .kind = ControlKind::Radio,
     .text = "Completed",
     .x = 314,
     .y = 21,
     .w = 50,
     .h = 10,
     .message = "Work order has been completed"},
    {.number = 9,
     .kind = ControlKind::Radio,
     .text = "Cancelled",
     .x = 314,
     .y = 32,
     .w = 50,
     .h = 10,
     .message = "Work order has been cancelled"},
    {.number = 10,
     .kind = ControlKind::Check,
     .text = "Invoice Sale",
     .x = 232,
     .y = 20,
     .w = 60,
     .h = 11},
    prompt(11, "Sched Date:", 4, 20, 48),
    entry(12, 54, 20, 48, "d1b", 0, "Date this work order should be done"),
    prompt(13, "Sched Time:", 108, 20, 44),
    entry(14, 152, 20, 32, "t1b", 0, "Time this work order should be done"),
    {.number = 15,
     .kind = ControlKind::Text,
     .text = "-",
     .x = 186,
     .y = 21,
     .w = 6,
     .h = 10,
     .attributes = attr::Centered},
    entry(16, 194, 20, 32, "t1b", 0, "Time work order was completed"),
    prompt(17, "Compl Date:", 4, 33, 48),
    entry(18, 54, 33, 48, "d1b", 0, "Date this work order was completed"),
    prompt(19, "Technician:", 108, 33, 44),
    entry(20, 152, 33, 90, "s20", attr::Caps, "Who did the work"),
    form::button(kTechnicianButton, "...", 244, 32, 14),
    {.number = 24,
     .kind = ControlKind::Check,
     .text = "ADC",
     .x = 264,
     .y = 33,
     .w = 34,
     .h = 11,
     .message = "Was air duct cleaning done?"},
    prompt(22, "Job Code:", 4, 46, 48),
    entry(23, 54, 46, 164, "s40", attr::Upper),
    prompt(25, "Comment:", 4, 60, 48),
    {.number = kComment,
     .kind = ControlKind::TextBox,
     .x = 54,
     .y = 60,
     .w = 305,
     .h = 29,
     .message = "Notes for this work order"},
    {.number = kList,
     .kind = ControlKind::List,
     .x = 4,
     .y = 93,
     .w = 318,
     .h = 63,
     .message = "Browsing Records",
     .columns = kLineLook.look()},
    form::button(kInsertLine, "&Insert", 326, 93, 40),
    form::button(kChangeLine, "&Change", 326, 109, 40),
    form::button(kDeleteLine, "&Delete", 326, 125, 40),
    form::button(kRecommend, "Recmnd", 326, 142, 40, 0,
                 "Open a list of the products and services recommended"),
    form::okButton(kOk, 262, 161, "Save information and close window"),
    form::cancelButton(kCancel, 316, 161, "Do not save and close the window"),
    {.number = kActionMessage,
     .kind = ControlKind::Text,
     .x = 4,
     .y = 165,
     .w = 160,
     .h = 10,
     .picture = "S40"},
};

// The comment and the customer name are absent because they are not plain fields of the record:
// the memo buffer may be missing and the name is composed at run time. WorkOrderPage::bindings
// adds them.
const FormVariable kVariables[] = {
    formField(kNumberEntry, WRK.WO_NUMBER),
    formChoice(6, WRK.STATUS, kStatuses),
    formByte(10, WRK.INVOICESALE),
    formLong(12, WRK.SCHEDULED_DATE),
    formLong(14, WRK.SCHEDULED_TIME),
    formLong(16, WRK.TIME2),
    formLong(18, WRK.COMPLETEDDATE),
    formField(20, WRK.TECHNICIAN),
    formField(23, WRK.JOBCODE),
    formByte(24, WRK.ADC),
};

// --- numbering --------------------------------------------------------------------------------

void primeWorkOrder() {
    storeField(WRK.STATUS, sizeof WRK.STATUS, kStatuses[0]);
}

// Another station may take the number between the read and the add: the add then fails as a
// duplicate and the next attempt reads the number it took.
ui::Task<bool> numberWorkOrder() {
    // Each round makes up to three attempts. Retry starts another round of three; any other answer
    // gives up and returns false.
    for (;;) {
        int error = 0;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            error = addNumberedWorkOrder();
            if (error == 0) co_return true;
        }
        // Message 25 takes its error text from the run-time error state, so the last attempt's
        // error is set there before the warning is built.
        rt::setError(error);
        auto ask = ShowWarning(25, "", "", "", "");
        if (co_await ask != ui::button::Retry) co_return false;
    }
}

// The typing must be taken over first, because ComputeAmountDue gets no arguments and can work
// only from shared state. It serves both OK and Cancel and returns true for both.
ui::Task<bool> amountDueFirst(FormHandle& form) {
    form.acceptTyping();
    ComputeAmountDue();
    co_return true;
}

// A look-up through a browse in select mode: true when the user picked a record. The pick is
// the look-up's answer, not the form's.
ui::Task<bool> pick(const char* browse) {
    const Procedure procedure = findProcedure(browse);
    // A browse that cannot be found counts as nothing picked, and the call words stay untouched.
    if (!procedure) co_return false;
    CallRequest = kSelect;
    auto run = procedure();
    co_await run;
    const bool picked = CallResponse == kCompleted;
    CallResponse = kCancelled;
    co_return picked;
}

// --- the form's own controls ----------------------------------------------------------------

// The customer name display, the embedded list of detail lines and the buttons that work on
// them or call other procedures.
class WorkOrderPage : public FormExtension {
public:
    // refresh changes customerName_ and then redisplays, so the name reaches the window through
    // this binding. The page must therefore outlive the window.
    std::vector<ui::Binding> bindings() override {
        std::vector<ui::Binding> out{list_.binding(), ui::bindString(kCustomerName, customerName_)};
        // A driver without memos leaves the box empty.
        if (WRK_COMMENT.buffer)
            out.push_back(ui::bindField(kComment, reinterpret_cast<uint8_t*>(WRK_COMMENT.buffer),
                                        size_t(WRK_COMMENT.size)));
        return out;
    }

    void attach(FormHandle& form) override {
        list_.attach(form.window());
        // Makes characters typed on the list arrive as AlertKey events, which onEvent turns into a
        // move within the list.
        form.window().alert(kList, ui::key::AnyCharacter);
        // The number of a work order on file is its identity: lines and recommendations
        // refer to it.
        if (form.request() != kInsert) form.window().setReadOnly(kNumberEntry, true);
    }

    ui::Task<void> onEvent(FormHandle& form, const ui::Event& ev) override {
        switch (ev.number) {
        case ui::event::OpenWindow:
            refresh(form, true);
            co_return;
        case ui::event::GainFocus:
            // While another window had the focus it may have read other records into the shared
            // buffers or changed lines, so the customer and the list are read again.
            refresh(form, true);
            co_return;
        case ui::event::Accepted: {
            auto press = onButton(form, ev.control);
            co_await press;
            co_return;
        }
        case ui::event::AlertKey:
            if (ev.control == kList && typedCharacter(ev)) {
                positionAt(ev.keyText[0]);
                // The posted event comes back through onEvent and reaches the list, like a
                // selection made by hand.
                form.window().post(ui::event::NewSelection, kList);
                co_return;
            }
            break;
        default:
            break;
        }
        // Gets what was not handled above, including alerted keys that are not typing, such as
        // Insert and Delete. Button presses have already returned.
        list_.onEvent(ev);
    }

private:
    static bool typedCharacter(const ui::Event& ev) {
        // These four are commands for the list, so they must not count as typing even if they
        // carry text.
        for (int key : {ui::key::MouseLeft2, ui::key::Insert, ui::key::Delete, ui::key::CtrlEnter})
            if (ev.key == key) return false;
        // The test for empty comes first because the next one reads the first character.
        return !ev.keyText.empty() && ev.keyText[0] != ' ';
    }

    // A digit goes to the first line with at least that item number, any other character to
    // the first line.
    void positionAt(char typed) {
        // For '7' the item is '7' - '0' = 7. Each key stands alone: typing 1 and then 2 looks for
        // item 1 and then for item 2, not for item 12.
        positionAtItem(typed >= '0' && typed <= '9' ? uint8_t(typed - '0') : 0);
        // The buffer now mixes new key fields with the rest of an older line, so it must no longer
        // count as a record read from the file.
        forgetCurrentRecord(WorkDetailFile);
        list_.page().locateRecord();
    }

    // RefreshWindow: the customer of the work order, the list, the window's variables.
    void refresh(FormHandle& form, bool rebuild) {
        std::memcpy(CUS.CUSTOMER_ID, WRK.CUSTOMERID, sizeof CUS.CUSTOMER_ID);
        files::get(CustomerFile, CUS_CUSTIDSORT);
        // Without this the previous customer's name could stay on the window when the order's
        // customer is not on file.
        if (rt::errorCode() != 0) clearRecord(CustomerFile);
        customerName_ = std::string(clip(fieldText(CUS.FIRSTNAME, sizeof CUS.FIRSTNAME))) + " " +
                        std::string(clip(fieldText(CUS.LASTNAME, sizeof CUS.LASTNAME)));
        // `rebuild` is false only after a customer pick, which changes none of the lines.
        list_.refreshWindow(rebuild);
        form.redisplay();
    }

    // Called procedures share the detail buffer, so the highlighted line is read into it again
    // after them.
    void reloadHighlighted() { list_.page().reloadRow(list_.highlighted()); }

    ui::Task<void> onButton(FormHandle& form, int control) {
        // What was typed stays when the window shows the buffers again afterwards.
        form.acceptTyping();
        switch (control) {
        case kCustomerButton:
            if (co_await pick("BRWSECUSTNAME")) {
                // The picked record is still in the customer buffer. The id must be copied before
                // refresh, which looks the customer up again from WRK.CUSTOMERID.
                std::memcpy(WRK.CUSTOMERID, CUS.CUSTOMER_ID, sizeof WRK.CUSTOMERID);
                refresh(form, false);
            }
            reloadHighlighted();
            break;
        case kTechnicianButton:
            // Hands the browse the current technician, as pickProcedure does with its code. If
            // nothing is picked, WRK.TECHNICIAN keeps its value.
            std::memcpy(EMP.NAME, WRK.TECHNICIAN, sizeof EMP.NAME);
            if (co_await pick("BRWSEMPLOYEE")) {
                std::memcpy(WRK.TECHNICIAN, EMP.NAME, sizeof WRK.TECHNICIAN);
                form.redisplay();
            }
            reloadHighlighted();
            break;
        case kRecommend:
            if (const Procedure browse = findProcedure("BRWSEWORCMND")) {
                // The reload comes before the call here, because the full refresh afterwards takes
                // care of the list.
                reloadHighlighted();
                // 0 opens the browse for ordinary work and not for selection, so no answer is read
                // when it returns.
                CallRequest = 0;
                auto run = browse();
                co_await run;
                refresh(form, true);
            }
            break;
        case kInsertLine:
        case kChangeLine:
        case kDeleteLine: {
            auto line = onLine(form, control);
            co_await line;
            break;
        }
        default:
            break;
        }
    }

    // Insert, Change and Delete of a detail line through its form, the page rebuilt around
    // what the form did.
    ui::Task<void> onLine(FormHandle& form, int control) {
        const Procedure lineForm = findProcedure("UPDTWODETAIL");
        BrowsePage& page = list_.page();
        // Taken before the line form runs, because a delete removes this very row from the page
        // afterwards.
        const int row = list_.highlighted();
        // Insert also works on an empty page; Change and Delete need a line to act on.
        if (!lineForm || (control != kInsertLine && page.empty())) co_return;
        // Puts the highlighted line into the detail buffer, where the line form expects to find
        // it.
        page.reloadRow(row);
        int request = control == kChangeLine ? kChange : kDelete;
        if (control == kInsertLine) {
            // The new line starts from the highlighted one, so a repeated procedure needs no
            // retyping.
            request = kInsert;
            // Ends the buffer's tie to the highlighted record, so that the insert is not taken for
            // that record. Item 0 then replaces its number while the other fields stay.
            forgetCurrentRecord(WorkDetailFile);
            positionAtItem(0);
        }
        CallRequest = request;
        auto run = lineForm();
        co_await run;
        // Must be read before the reset on the next line.
        const bool done = CallResponse == kCompleted;
        CallResponse = kCancelled;
        // After an insert or a change the buffer holds the saved line. The page moves to it only
        // if linesRange still finds it in this order.
        if (done && request != kDelete && page.validateRecord() == RecordStatus::InRange)
            page.locateRecord();
        if (done && request == kDelete) {
            // A deleted line cannot be located again, so its row is taken out by index and the
            // page is refreshed to close the gap.
            page.removeRow(row);
            page.refreshPage();
        }
        form.window().select(kList);
        refresh(form, true);
    }

    PagedList list_{kLines, kNoLocator, kList, {kInsertLine, kChangeLine, kDeleteLine, 0}};
    std::string customerName_;
};

// refresh reads the customer file and the list reads the detail file, so both are needed for as
// long as the form is open.
FileDeclaration* const kOtherFiles[] = {&CustomerFile, &WorkDetailFile};
KeyDescriptor* const kUniqueKeys[] = {&WRK_WONUMBERSORT, &WRK_WOOPEN};

// OK and Cancel share one hook, so the amount due is computed whichever way the form is left.
// addAtOnce has a new order numbered and added through numberWorkOrder, which gives its lines a
// number to refer to.
const FormDefinition kWorkOrderForm{
    .window = &kWorkOrderFormWindow,
    .placementSection = "UpdtWorkOrders",
    .file = &WorkOrderFile,
    .otherFiles = kOtherFiles,
    .variables = kVariables,
    .firstEntry = kNumberEntry,
    .okButton = kOk,
    .cancelButton = kCancel,
    .actionMessage = kActionMessage,
    .uniqueKeys = kUniqueKeys,
    .prime = &primeWorkOrder,
    .onOk = &amountDueFirst,
    .onCancel = &amountDueFirst,
    .addAtOnce = &numberWorkOrder,
};

} // namespace

const ui::WindowResource kWorkOrderFormWindow{
    .name = "UPDTWORKORDERS$FORMWINDOW",
    .title = "Work Order Header",
    .w = 370,
    .h = 180,
    .font = {"Arial", 10},
    .attributes = ui::winattr::Mdi,
    .controls = kControls,
};

ui::Task<void> UPDTWORKORDERS() {
    // The comment box binds the memo's buffer, which exists while the file is open.
    useFile(WorkOrderFile);
    {
        // The inner block ends the task and then the page before leaveFile runs, so nothing still
        // refers to the memo's buffer when the file may close. Declaring the page first makes it
        // outlive the task that holds its address.
        WorkOrderPage page;
        auto run = runUpdateForm(kWorkOrderForm, &page);
        co_await run;
    }
    leaveFile(WorkOrderFile);
}

} // namespace qz::app
