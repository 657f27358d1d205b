/*
 * Drives the update forms and the browses they call through real windows, then checks what reached
 * the files. Small coroutines play the calling procedure: they fill the shared record buffers, put
 * a request in app::CallRequest and await the form. A test starts one of them with open(), types
 * into controls and presses buttons by number, answers message boxes, waits for the procedure to
 * finish and reads app::CallResponse or the stored records. Buffers and call words are globals, so
 * they have to be filled before the form is called.
 */
#include "app/browse/BrowseProcedures.h"
#include "app/browse/PagedList.h"
#include "app/browse/PriceListBrowses.h"
#include "app/browse/RecommendationBrowse.h"
#include "app/forms/FormControls.h"
#include "app/forms/FormEngine.h"
#include "app/forms/LineForms.h"
#include "app/forms/PriceListForms.h"
#include "app/procedures/CallWords.h"
#include "platform/ui/ListControl.h"
#include "platform/ui/Window.h"
#include "tests/browse/CatalogueSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <QRadioButton>
#include <cstring>
#include <string>

using namespace qz;
using namespace qz::test;
using QB = QMessageBox;
using uitest::pumpUntil;
using uitest::settle;

namespace {

// The work order a line form or the recommendations work for, as the work-order form holds
// it in its buffer while it calls them.
void holdWorkOrder() {
    storeField(app::WRK.WO_NUMBER, sizeof app::WRK.WO_NUMBER, "W1");
    storeField(app::WRK.CUSTOMERID, sizeof app::WRK.CUSTOMERID, "C1");
    storeField(app::WRK.TECHNICIAN, sizeof app::WRK.TECHNICIAN, "Earl Vance");
}

// Only the detail record is cleared; the work order stays in WRK. Whatever a new line shows of W1,
// C1 or Earl Vance must therefore have been copied over by the form itself.
ui::Task<void> newDetailLine() {
    holdWorkOrder();
    app::clearRecord(app::WorkDetailFile);
    app::CallRequest = 1;
    auto form = app::UPDTWODETAIL();
    co_await form;
}

ui::Task<void> recommendationsOfTheWorkOrder() {
    holdWorkOrder();
    auto browse = app::BRWSEWORCMND();
    co_await browse;
}

// The file is held by reference across the co_await, so pass only declarations that outlive the
// run, such as the global ones used below. Request 1 asks for a new record;
// changeWorkOrderWithLines uses 2 for an existing one.
ui::Task<void> newRecord(FileDeclaration& file, ui::Task<void> (*form)()) {
    app::clearRecord(file);
    app::CallRequest = 1;
    auto run = form();
    co_await run;
}
// Not a coroutine itself: it hands on newRecord's task, which gives open() the procedure without
// parameters that it takes.
ui::Task<void> newEmployee() {
    return newRecord(app::EmployeeFile, &app::UPDTEMPLOYEE);
}
ui::Task<void> newProcedure() {
    return newRecord(app::ProcedureFile, &app::UPDTPROC);
}

// A form over the work order that embeds its detail lines, as the work-order form does: a
// paged list beside the entries, bound and fed its events through the form's extension.
const app::Column kLineColumns[] = {app::textColumn("Proc", 60, app::WDT.PROC),
                                    app::realColumn("Charge", 50, app::WDT.CHARGE, "n-10.2")};
// Compares the whole fixed-width field, padding included, so both numbers must be padded alike;
// storeField fills both in these tests. With W1 held, the W2 line answers OutOfRange and stays out
// of the list.
app::RecordStatus ofHeldWorkOrder() {
    return std::memcmp(app::WDT.WO_NUMBER, app::WRK.WO_NUMBER, sizeof app::WDT.WO_NUMBER) == 0
               ? app::RecordStatus::InRange
               : app::RecordStatus::OutOfRange;
}
// Fills the key fields with one end of the held order's lines: item 0 sorts before the first line,
// 255 after the last that fits in a byte. This must precede setKeyValue, which is given only the
// file and key and so takes the values from the buffer.
void linesStart(bool forward) {
    std::memcpy(app::WDT.WO_NUMBER, app::WRK.WO_NUMBER, sizeof app::WDT.WO_NUMBER);
    app::WDT.ITEMNUMBER = forward ? 0 : 255;
    files::setKeyValue(app::WorkDetailFile, app::WDT_WONUMBERSORT);
}
const app::PageSource kLines{.file = &app::WorkDetailFile,
                             .key = &app::WDT_WONUMBERSORT,
                             .columns = kLineColumns,
                             .validate = &ofHeldWorkOrder,
                             .positionAtStart = &linesStart};
const app::LocatorDef kNoLocator{};
// Built from the same columns as kLines, so headings and cells cannot drift apart. It must stay
// above the control table, whose initialiser calls look(); objects in one file are initialised in
// order of definition.
const app::ListColumns kLinesLook(kLineColumns);
// These numbers are repeated in kWithLinesVariables, kWithLines, EmbeddedLines and the test that
// presses the buttons. Renumbering a control means changing all of them.
const ui::ControlDef kWithLinesControls[] = {
    app::form::prompt(1, "Job:", 4, 4),
    app::form::entry(2, 58, 4, 120, "s40"),
    {.number = 3,
     .kind = ui::ControlKind::List,
     .x = 4,
     .y = 18,
     .w = 180,
     .h = 60,
     .columns = kLinesLook.look()},
    app::form::okButton(4, 80, 82),
    app::form::cancelButton(5, 134, 82),
    app::form::actionMessage(6, 4, 100),
};
const ui::WindowResource kWithLinesWindow{.name = "TEST$WITHLINES",
                                          .title = "Work order with lines",
                                          .w = 190,
                                          .h = 112,
                                          .attributes = ui::winattr::Mdi,
                                          .controls = kWithLinesControls};
FileDeclaration* const kLineFiles[] = {&app::WorkDetailFile};
const app::FormVariable kWithLinesVariables[] = {app::formField(2, app::WRK.JOBCODE)};
const app::FormDefinition kWithLines{.window = &kWithLinesWindow,
                                     .placementSection = "TestWithLines",
                                     .file = &app::WorkOrderFile,
                                     .otherFiles = kLineFiles,
                                     .variables = kWithLinesVariables,
                                     .firstEntry = 2,
                                     .okButton = 4,
                                     .cancelButton = 5,
                                     .actionMessage = 6};

// Joins the paged list to the form: it offers the list's binding, ties the list to the form's
// window and passes events on. The form gets only a pointer to this object, so it must outlive the
// run.
class EmbeddedLines : public app::FormExtension {
public:
    std::vector<ui::Binding> bindings() override { return {list.binding()}; }
    void attach(app::FormHandle& form) override {
        list.attach(form.window());
        // Loads the rows as part of attaching, after the list knows its window; the test expects
        // two rows before it sends the list any key.
        list.page().refreshPage();
    }
    // The list handles the event at once, without waiting. The co_return is there to make this a
    // coroutine, as the Task result requires.
    ui::Task<void> onEvent(app::FormHandle&, const ui::Event& ev) override {
        list.onEvent(ev);
        co_return;
    }
    // 3 is the number of the List control in kWithLinesControls.
    app::PagedList list{kLines, kNoLocator, 3, {}};
};

ui::Task<void> changeWorkOrderWithLines() {
    app::useFile(app::WorkOrderFile);
    storeField(app::WRK.WO_NUMBER, sizeof app::WRK.WO_NUMBER, "W1");
    // Reads the full record by the number just stored. W1 must already be in the file, and the
    // read must come before the form, which changes what WRK holds.
    files::get(app::WorkOrderFile, app::WRK_WONUMBERSORT);
    app::CallRequest = 2;
    // Declared before the form's task, so it is destroyed after it and the pointer passed below
    // stays valid throughout.
    EmbeddedLines lines;
    auto form = app::runUpdateForm(kWithLines, &lines);
    co_await form;
    app::leaveFile(app::WorkOrderFile);
}

class UpdateFormsTest : public FilesFixture {
protected:
    void SetUp() override {
        FilesFixture::SetUp();
        app::registerBrowses();
    }

    // The result can be null when the window does not appear, so the tests assert on it before
    // using it.
    ui::Window* open(ui::Task<void> (*procedure)(), const ui::WindowResource& resource) {
        startProcedure(procedure, 0);
        return shown(resource);
    }
    // The message box shown next, answered with OK.
    Box box() {
        // A googletest ASSERT cannot be used in a function that returns a value, hence EXPECT. If
        // no box comes, seen stays as constructed and the caller's text comparison fails as well.
        Box seen;
        EXPECT_TRUE(answer(QB::Ok, &seen));
        settle();
        return seen;
    }
};

constexpr int kLevelEntry = 4, kEmployeeOk = 7;

} // namespace

TEST_F(UpdateFormsTest, ABonusLevelAboveFiveIsRefusedWhileZeroAndFiveAreTaken) {
    ui::Window* form = open(&newEmployee, app::kEmployeeFormWindow);
    ASSERT_NE(form, nullptr);
    type(*form, 2, "zed");
    // 6 is the first value above the range. The box comes from the entry itself, before OK is
    // pressed.
    type(*form, kLevelEntry, "6");
    const Box refused = box();
    EXPECT_EQ(refused.caption, "Range Error");
    EXPECT_EQ(refused.text, "The value of EMP:BonusLevel must be between 0 and 5.");
    // The 6 is still in the entry, so OK runs the check again: same box, form still open, nothing
    // added.
    form->press(kEmployeeOk);
    EXPECT_EQ(box().text, refused.text);
    EXPECT_FALSE(procedureDone());
    EXPECT_EQ(recordCount(app::EmployeeFile), 0);
    type(*form, kLevelEntry, "5");
    form->press(kEmployeeOk);
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(app::CallResponse, 1);

    form = open(&newEmployee, app::kEmployeeFormWindow);
    ASSERT_NE(form, nullptr);
    type(*form, 2, "amy");
    type(*form, kLevelEntry, "0");
    type(*form, 6, "5");
    form->press(kEmployeeOk);
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(recordCount(app::EmployeeFile), 2);
    app::useFile(app::EmployeeFile);
    // Finds the first employee, typed as "zed" and saved with level 5, to show that the corrected
    // value was stored and not the refused 6.
    storeField(app::EMP.NAME, sizeof app::EMP.NAME, "Zed");
    files::get(app::EmployeeFile, app::EMP_BYNAME);
    EXPECT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(app::EMP.BONUSLEVEL, 5);
    app::leaveFile(app::EmployeeFile);
}

TEST_F(UpdateFormsTest, AnUnknownProcedureCodeStopsOkAndNothingIsSaved) {
    addProcedure("DUCT", "Duct cleaning", 189);
    ui::Window* form = open(&newDetailLine, app::kDetailFormWindow);
    ASSERT_NE(form, nullptr);
    type(*form, 6, "nope");
    const Box refused = box();
    EXPECT_EQ(refused.caption, "Field Contents Error");
    EXPECT_EQ(refused.text, "The value for WDT:Proc must be found in the Proc file.");
    // OK repeats the refusal and puts the focus back on the faulty entry, control 6.
    form->press(14);
    EXPECT_EQ(box().text, refused.text);
    EXPECT_EQ(form->focusedControl(), 6);
    EXPECT_FALSE(procedureDone());
    form->press(15);
    // The typed code counts as a change, so Cancel asks first. No drops the record: the response
    // is 2 and the file stays empty.
    ASSERT_TRUE(answer(QB::No));
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(app::CallResponse, 2);
    EXPECT_EQ(recordCount(app::WorkDetailFile), 0);
}

// A new line starts from the work order; "..." brings the picked procedure's description and
// price, a code typed by hand changes neither.
TEST_F(UpdateFormsTest, PickingAProcedureSetsDescriptionAndChargeWhileTypingOneLeavesThem) {
    addProcedure("DUCT", "Duct cleaning", 189);
    addProcedure("VENT", "Vent", 12.5);
    ui::Window* form = open(&newDetailLine, app::kDetailFormWindow);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(clip(form->text(2)), "W1");
    EXPECT_EQ(form->text(9), "1");
    EXPECT_EQ(form->text(4), "0");
    form->press(7);
    ui::Window* prices = shown(app::kProcedureBrowseWindow);
    ASSERT_NE(prices, nullptr);
    EXPECT_FALSE(prices->hidden(5));
    auto& list = *static_cast<ui::ListControl*>(prices->widget(1));
    // DUCT sorts before VENT, so the highlight starts on it and control 5 picks it.
    ASSERT_EQ(list.cellText(list.highlighted(), 0).toStdString(), "DUCT");
    prices->press(5);
    ASSERT_TRUE(closed(app::kProcedureBrowseWindow));
    // The browse is closed, but the form still has to resume and copy the picked values into its
    // entries.
    settle();
    EXPECT_EQ(form->text(6), "DUCT");
    EXPECT_EQ(form->text(11), "Duct cleaning");
    EXPECT_EQ(form->text(13), "189.00");
    // "vent" is a known code, so no box appears; description and charge remain those of DUCT.
    type(*form, 6, "vent");
    EXPECT_EQ(form->text(11), "Duct cleaning");
    EXPECT_EQ(form->text(13), "189.00");
    form->press(14);
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(app::CallResponse, 1);

    app::useFile(app::WorkDetailFile);
    // Setting the key without values starts at its beginning, so next reads the only line saved.
    files::setKey(app::WorkDetailFile, app::WDT_WONUMBERSORT);
    files::next(app::WorkDetailFile);
    ASSERT_EQ(rt::errorCode(), 0);
    // Copied out of the shared buffer, so the checks below do not depend on what happens to WDT
    // after leaveFile.
    const app::WorkDetailRecord line = app::WDT;
    app::leaveFile(app::WorkDetailFile);
    EXPECT_EQ(text(line.WO_NUMBER), "W1");
    EXPECT_EQ(text(line.CUSTOMER_ID), "C1");
    EXPECT_EQ(text(line.TECHNICIAN), "Earl Vance");
    EXPECT_EQ(text(line.PROC), "VENT");
    EXPECT_EQ(text(line.DESCRIPTION), "Duct cleaning");
    EXPECT_DOUBLE_EQ(double(line.QUANTITY), 1);
    EXPECT_DOUBLE_EQ(double(line.CHARGE), 189);
}

TEST_F(UpdateFormsTest, ANewProcedureIsAChargeAndARepeatedCodeNamesItsKey) {
    // Both rounds enter the same code. The first saves it; the second is refused as a duplicate
    // and has to be cancelled, which leaves one record.
    for (int round = 0; round < 2; ++round) {
        ui::Window* form = open(&newProcedure, app::kProcedureFormWindow);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(static_cast<QRadioButton*>(form->widget(8))->isChecked());
        type(*form, 2, "new1");
        form->press(23);
        if (round == 1) {
            const Box duplicate = box();
            EXPECT_EQ(duplicate.caption, "Duplicate Key Error");
            EXPECT_EQ(duplicate.text,
                      "Adding this record creates a duplicate entry for the key:PRO:ProcSort");
            // The form stays open after the duplicate error with its entries changed, so Cancel
            // asks and No abandons the second record.
            form->press(24);
            ASSERT_TRUE(answer(QB::No));
        }
        ASSERT_TRUE(waitUntilDone());
    }
    EXPECT_EQ(recordCount(app::ProcedureFile), 1);
    app::useFile(app::ProcedureFile);
    storeField(app::PRO.PROC, sizeof app::PRO.PROC, "NEW1");
    files::get(app::ProcedureFile, app::PRO_PROCSORT);
    EXPECT_EQ(text(app::PRO.TYPE), "Charge");
    app::leaveFile(app::ProcedureFile);
}

TEST_F(UpdateFormsTest, RecommendationsAreThoseOfTheWorkOrderInTheBufferAndNewOnesBelongToIt) {
    auto addRecommendation = [](const char* number, const char* proc, int32_t date) {
        addRecord(app::WorkRecommendationFile, [&] {
            storeField(app::WRC.WORKORDER_NUMBER, sizeof app::WRC.WORKORDER_NUMBER, number);
            storeField(app::WRC.PROC, sizeof app::WRC.PROC, proc);
            app::WRC.DATE = date;
        });
    };
    addProcedure("DUCT", "Duct cleaning", 189);
    // W0 and W2 lie on either side of W1 in key order, so a browse that overran its range at
    // either end would show more than two rows.
    addRecommendation("W0", "DUCT", 72000);
    addRecommendation("W1", "DUCT", 72686);
    addRecommendation("W1", "VENT", 72600);
    addRecommendation("W2", "DUCT", 72000);
    ui::Window* browse = open(&recommendationsOfTheWorkOrder, app::kRecommendationBrowseWindow);
    ASSERT_NE(browse, nullptr);
    auto& list = *static_cast<ui::ListControl*>(browse->widget(1));
    ASSERT_EQ(list.rowCount(), 2);
    // VENT was added last but is dated 72600, 86 days before DUCT's 72686, and is listed first.
    // 72686 is the 12/31/99 shown in row 2.
    EXPECT_EQ(list.cellText(1, 0).toStdString(), "VENT");
    EXPECT_EQ(list.cellText(2, 1).toStdString(), "12/31/99");
    browse->press(2);
    ui::Window* form = shown(app::kRecommendationFormWindow);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(clip(form->text(2)), "W1");
    type(*form, 6, "duct");
    type(*form, 4, "01/15/00");
    form->press(10);
    ASSERT_TRUE(closed(app::kRecommendationFormWindow));
    settle();
    // The browse reads its rows again after the form closes and highlights the new record, which
    // is dated later than the other two.
    EXPECT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.cellText(list.highlighted(), 1).toStdString(), "01/15/00");
    browse->press(6);
    ASSERT_TRUE(waitUntilDone());
}

TEST_F(UpdateFormsTest, AFormEmbedsAPagedListOfItsRecordsLines) {
    addWorkOrders({{"W1", "C1"}, {"W2", "C1"}});
    auto addLine = [](const char* number, uint8_t item, const char* proc, double charge) {
        addRecord(app::WorkDetailFile, [&] {
            storeField(app::WDT.WO_NUMBER, sizeof app::WDT.WO_NUMBER, number);
            storeField(app::WDT.PROC, sizeof app::WDT.PROC, proc);
            app::WDT.ITEMNUMBER = item;
            app::WDT.CHARGE = charge;
        });
    };
    addLine("W1", 1, "DUCT", 189);
    addLine("W1", 2, "VENT", 12.5);
    // Shares item number 1 with a W1 line, so only the order number can keep it out of the list.
    addLine("W2", 1, "DRYER", 79);
    ui::Window* form = open(&changeWorkOrderWithLines, kWithLinesWindow);
    ASSERT_NE(form, nullptr);
    auto& list = *static_cast<ui::ListControl*>(form->widget(3));
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.cellText(1, 0).toStdString(), "DUCT");
    EXPECT_EQ(list.cellText(2, 1).toStdString(), "12.50");
    // The key goes to the list widget, and the highlight moves from row 1 to row 2 while the form
    // is still running.
    uitest::pressKey(&list, Qt::Key_Down);
    settle();
    EXPECT_EQ(list.highlighted(), 2);
    form->press(4);
    ASSERT_TRUE(waitUntilDone());
}

// A primed record nobody touched counts as unchanged: Cancel closes without asking.
TEST_F(UpdateFormsTest, CancelOnANewLineNobodyTouchedClosesAtOnce) {
    ui::Window* form = open(&newDetailLine, app::kDetailFormWindow);
    ASSERT_NE(form, nullptr);
    form->press(15);
    // A question from the form would keep the procedure waiting, so finishing here already shows
    // that none was asked.
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(uitest::shownMessageBox(), nullptr);
    EXPECT_EQ(app::CallResponse, 2);
}
