/*
 * Drives the customer form through adding, changing and deleting, answers its message boxes and
 * checks what ends up in the file. A test fills the shared CUS buffer, starts UPDTCUSTOMER with
 * request 1 to add, 2 to change or 3 to delete, and finds 1 in CallResponse when the record was
 * written or deleted and 2 when it was not. A Station works through a record buffer of its own, so
 * it can alter the file behind the form's back. Tests that take the file into use give it back
 * once the procedure is done.
 */
#include "app/data/Files.h"
#include "app/data/RecordImage.h"
#include "app/data/Records.h"
#include "app/data/UseCounts.h"
#include "app/forms/CustomerForm.h"
#include "app/procedures/CallWords.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "platform/ui/Window.h"
#include "tests/forms/support/AppFixture.h"
#include "tests/ui/UiTestSupport.h"

#include <QLineEdit>
#include <cstring>

using namespace qz;
using namespace qz::test;
using QB = QMessageBox;

namespace {

// Control numbers within the form's window, as widget, text and press take them.
constexpr int kIdEntry = 2, kFirstNameEntry = 6, kLastNameEntry = 8, kCityEntry = 14;
constexpr int kOk = 32, kCancel = 33;

constexpr char kChangedByOther[] = "This record was changed by another station.";

// The control its window gives the focus to (offscreen, a window does not always get the
// activation back from a closed message box).
bool focusIsOn(ui::Window& window, int control) {
    QWidget* widget = window.widget(control);
    // An unknown control gives false, so a wrong number fails the expectation instead of crashing.
    return widget && widget->window()->focusWidget() == widget;
}

class CustomerFormTest : public AppFixture {
protected:
    // Two customers, so that the stored count tells a deletion (1) from a file left alone (2).
    void SetUp() override {
        AppFixture::SetUp();
        addCustomers({{"C1", "John", "Smith", "1 Main St", "Boston"},
                      {"C2", "Mary", "Jones", "2 Elm St", "Salem"}});
    }

    // The caller's side: the customer read into the buffer, as a browse leaves it.
    void readCustomer(const char* id) {
        // Each use taken here is given back by finishCaller, so the two go in pairs. A failed
        // assertion in either helper ends only the helper, not the test that called it.
        app::useFile(app::CustomerFile);
        storeField(app::CUS.CUSTOMER_ID, sizeof app::CUS.CUSTOMER_ID, id);
        files::get(app::CustomerFile, app::CUS_CUSTIDSORT);
        ASSERT_EQ(rt::errorCode(), 0);
    }
    void finishCaller() {
        ASSERT_TRUE(waitUntilDone());
        app::leaveFile(app::CustomerFile);
    }

    // For requests 1 and 2 only: a delete shows no form, so those tests start the procedure
    // themselves. Callers check the result for null before using it.
    ui::Window* openForm(int request) {
        startProcedure(&app::UPDTCUSTOMER, request);
        return shown(app::kCustomerFormWindow);
    }
};

} // namespace

TEST_F(CustomerFormTest, ChangeAfterAnotherStationChangedTheRecordKeepsTheOtherVersion) {
    readCustomer("C1");
    ui::Window* form = openForm(2);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(clip(form->text(34)), "Record will be Changed");
    EXPECT_EQ(form->text(kIdEntry), "C1");
    {
        // The other station reads and writes while the form is already open, so the form's copy of
        // C1 still says Boston when OK is pressed.
        Station other(app::CustomerFile);
        storeField(other.customer().CUSTOMER_ID, 10, "C1");
        files::get(other.decl, app::CUS_CUSTIDSORT);
        storeField(other.customer().CITY, 40, "Portland");
        files::put(other.decl);
        ASSERT_EQ(rt::errorCode(), 0);
    }
    type(*form, kFirstNameEntry, "Jack");
    form->press(kOk);
    Box box;
    // Yes at message 16 tries again and fails the same way.
    for (QB::StandardButton second : {QB::Yes, QB::Cancel}) {
        ASSERT_TRUE(answer(QB::Ok, &box));
        EXPECT_EQ(box.caption, "Update Operation Error");
        EXPECT_EQ(box.text, kChangedByOther);
        ASSERT_TRUE(answer(second, &box));
        EXPECT_EQ(box.caption, "Record Update Error");
        EXPECT_EQ(box.text, "An error was experienced changing this record.  Do you want to try "
                            "to save again?");
    }
    uitest::settle();
    EXPECT_FALSE(procedureDone());
    // The refused save replaces the buffer with the other station's version: Portland has come in,
    // and the typed Jack has given way to the stored John.
    EXPECT_EQ(text(app::CUS.CITY), "Portland");
    EXPECT_EQ(text(app::CUS.FIRSTNAME), "John");
    EXPECT_TRUE(focusIsOn(*form, kIdEntry));
    app::CustomerRecord stored;
    ASSERT_TRUE(storedCustomer("C1", stored));
    EXPECT_EQ(text(stored.FIRSTNAME), "John");
    // Leaving now asks about the difference from the copy the form started with.
    form->press(kCancel);
    // Nothing typed is left, yet the question comes, because the form started with Boston and the
    // buffer now holds Portland.
    ASSERT_TRUE(answer(QB::No, &box));
    EXPECT_EQ(box.caption, "Update Cancelled");
    finishCaller();
    EXPECT_EQ(app::CallResponse, 2);
}

TEST_F(CustomerFormTest, ChangeAfterAnotherStationDeletedTheRecordNamesTheCause) {
    readCustomer("C2");
    ui::Window* form = openForm(2);
    ASSERT_NE(form, nullptr);
    {
        Station other(app::CustomerFile);
        // Only the key is needed here; the get makes C2 the station's current record, which the
        // erase then removes.
        storeField(other.customer().CUSTOMER_ID, 10, "C2");
        files::get(other.decl, app::CUS_CUSTIDSORT);
        files::erase(other.decl);
        ASSERT_EQ(rt::errorCode(), 0);
    }
    type(*form, kCityEntry, "Lynn");
    form->press(kOk);
    Box box;
    ASSERT_TRUE(answer(QB::Ok, &box));
    EXPECT_EQ(box.caption, "Update Operation Error");
    EXPECT_NE(box.text.find("when attempting to update a record from the file.  Probable Cause: "
                            "Record Changed/Deleted by Another Station."),
              std::string::npos)
        << box.text;
    // Finding the words at position 0 makes this a starts-with test; what follows the bracket is
    // not compared.
    EXPECT_EQ(box.text.rfind("An error (", 0), 0u);
    // No closes the form at this message, where Cancel would go back to it.
    ASSERT_TRUE(answer(QB::No, &box)); // message 16: give up and close
    ASSERT_TRUE(answer(QB::No, &box)); // message 33: leave without saving
    finishCaller();
    EXPECT_EQ(app::CallResponse, 2);
    // Only C1 is left: the refused change has not put C2 back into the file.
    EXPECT_EQ(storedCount("CUSTOMER"), 1u);
}

TEST_F(CustomerFormTest, CancelClosesAtOnceUnlessSomethingWasTyped) {
    readCustomer("C1");
    ui::Window* form = openForm(2);
    ASSERT_NE(form, nullptr);
    form->press(kCancel);
    finishCaller();
    // With nothing typed, Cancel must end the procedure without a question that would be left
    // waiting for an answer.
    EXPECT_EQ(uitest::shownMessageBox(), nullptr);
    EXPECT_EQ(app::CallResponse, 2);

    // The file was given back after the first round, so the record is read afresh, which also
    // takes the file into use again.
    readCustomer("C1");
    form = openForm(2);
    ASSERT_NE(form, nullptr);
    type(*form, kCityEntry, "cambridge");
    form->press(kCancel);
    Box box;
    ASSERT_TRUE(answer(QB::Yes, &box)); // save as OK would
    EXPECT_EQ(box.text, "Do you want to save the changes to this record?");
    finishCaller();
    EXPECT_EQ(app::CallResponse, 1);
    app::CustomerRecord stored;
    ASSERT_TRUE(storedCustomer("C1", stored));
    // The typed "cambridge" is stored with a capital, so saving by way of Cancel applies the same
    // letter case as OK.
    EXPECT_EQ(text(stored.CITY), "Cambridge");
}

TEST_F(CustomerFormTest, InsertOfAnExistingIdNamesTheKeyAndKeepsTheFormOpen) {
    // The buffer is filled directly and the file is not taken into use here, so the test waits for
    // the end itself instead of calling finishCaller.
    setCustomer(app::CUS, {"C1", "Anne", "Other"});
    ui::Window* form = openForm(1);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(clip(form->text(34)), "Record will be Added");
    form->press(kOk);
    Box box;
    ASSERT_TRUE(answer(QB::Ok, &box));
    EXPECT_EQ(box.caption, "Duplicate Key Error");
    EXPECT_EQ(box.text, "Adding this record creates a duplicate entry for the key:CUS:CustIdSort");
    uitest::settle();
    EXPECT_FALSE(procedureDone());
    EXPECT_TRUE(focusIsOn(*form, kIdEntry));
    // A new id is enough to complete the add: "c3" is stored as C3, and the last name Other has
    // survived the refused attempt.
    type(*form, kIdEntry, "c3");
    form->press(kOk);
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(app::CallResponse, 1);
    app::CustomerRecord stored;
    ASSERT_TRUE(storedCustomer("C3", stored));
    EXPECT_EQ(text(stored.LASTNAME), "Other");
}

TEST_F(CustomerFormTest, OkWithABlankIdDoesNotComplete) {
    setCustomer(app::CUS, {"", "", ""});
    ui::Window* form = openForm(1);
    ASSERT_NE(form, nullptr);
    // Typing a name gives Cancel something to ask about further down.
    type(*form, kLastNameEntry, "o'brien");
    form->press(kOk);
    uitest::settle();
    EXPECT_FALSE(procedureDone());
    // The refusal is silent: focus on the id entry is the only sign, and the file still has the
    // two customers from SetUp.
    EXPECT_EQ(uitest::shownMessageBox(), nullptr);
    EXPECT_TRUE(focusIsOn(*form, kIdEntry));
    EXPECT_EQ(storedCount("CUSTOMER"), 2u);
    form->press(kCancel);
    ASSERT_TRUE(answer(QB::No));
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(app::CallResponse, 2);
}

TEST_F(CustomerFormTest, DeleteAsksOnlyForConfirmationAndNeverShowsTheForm) {
    readCustomer("C2");
    startProcedure(&app::UPDTCUSTOMER, 3);
    // Waiting for the question first gives the form check its meaning; made at once, it would pass
    // merely because nothing had opened yet.
    ASSERT_TRUE(uitest::pumpUntil([] { return uitest::shownMessageBox() != nullptr; }));
    EXPECT_EQ(ui::findOpenWindow(app::kCustomerFormWindow.name), nullptr);
    Box box;
    ASSERT_TRUE(answer(QB::Ok, &box));
    EXPECT_EQ(box.caption, "Confirm Delete");
    finishCaller();
    EXPECT_EQ(app::CallResponse, 1);
    app::CustomerRecord stored;
    EXPECT_FALSE(storedCustomer("C2", stored));

    readCustomer("C1");
    startProcedure(&app::UPDTCUSTOMER, 3);
    ASSERT_TRUE(answer(QB::Cancel));
    finishCaller();
    EXPECT_EQ(app::CallResponse, 2);
    EXPECT_TRUE(storedCustomer("C1", stored));
}

TEST_F(CustomerFormTest, DeleteOfACustomerWithWorkOrdersIsRefused) {
    addWorkOrder("W100", "C1");
    readCustomer("C1");
    startProcedure(&app::UPDTCUSTOMER, 3);
    Box box;
    // The first OK confirms the deletion, the second closes the refusal that follows it.
    ASSERT_TRUE(answer(QB::Ok));
    ASSERT_TRUE(answer(QB::Ok, &box));
    EXPECT_EQ(box.caption, "Referential Integrity Delete Error");
    EXPECT_EQ(box.text, "This record is referenced from the file WRKORDR.  This record cannot be "
                        "deleted while these references exist.");
    ASSERT_TRUE(answer(QB::Yes, &box)); // message 18: try again, refused again
    EXPECT_EQ(box.caption, "Record Update Error");
    // Trying again does not ask for confirmation a second time, so this OK closes the second
    // refusal.
    ASSERT_TRUE(answer(QB::Ok));
    ASSERT_TRUE(answer(QB::Cancel, &box));
    EXPECT_EQ(box.text, "An error was experienced deleting this record.  Do you want to try to "
                        "save again?");
    finishCaller();
    EXPECT_EQ(app::CallResponse, 2);
    app::CustomerRecord stored;
    EXPECT_TRUE(storedCustomer("C1", stored));
    // The refused delete must not leave the work order file in use.
    EXPECT_EQ(app::useCount(app::WorkOrderFile), 0);
}

// OK on fields nobody touched writes them back as they were read: no letter case applied, no
// picture filled in; a new customer's phones left empty are stored blank.
TEST_F(CustomerFormTest, OkWritesUntouchedFieldsBackExactlyAsRead) {
    {
        Station other(app::CustomerFile);
        setCustomer(other.customer(), {"C3", "Ann", "Lee", "3 Oak St", "Lynn"});
        // Capitals throughout here and a lower-case second word in the source would show up any
        // letter case applied on saving.
        storeField(other.customer().ENTEREDBY, sizeof app::CUS.ENTEREDBY, "BRENDA");
        storeField(other.customer().SOURCE, sizeof app::CUS.SOURCE, "Repeat customer");
        files::add(other.decl);
        ASSERT_EQ(rt::errorCode(), 0);
    }
    app::CustomerRecord before;
    ASSERT_TRUE(storedCustomer("C3", before));
    readCustomer("C3");
    ui::Window* form = openForm(2);
    ASSERT_NE(form, nullptr);
    form->press(kOk);
    finishCaller();
    EXPECT_EQ(app::CallResponse, 1);
    app::CustomerRecord after;
    ASSERT_TRUE(storedCustomer("C3", after));
    EXPECT_EQ(text(after.ENTEREDBY), "BRENDA");
    EXPECT_EQ(text(after.SOURCE), "Repeat customer");
    EXPECT_EQ(text(after.WORK_PHONE), "");
    // Comparing the whole record also catches changes in fields that are not named above.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

    // No customer is read for an add, so the use that finishCaller gives back is taken here.
    app::useFile(app::CustomerFile);
    app::clearRecord(app::CustomerFile);
    form = openForm(1);
    ASSERT_NE(form, nullptr);
    type(*form, kIdEntry, "c4");
    // Typed fields do get their letter case, unlike the untouched ones: "newman" is stored as
    // Newman and "c4" as C4.
    type(*form, kLastNameEntry, "newman");
    form->press(kOk);
    finishCaller();
    ASSERT_TRUE(storedCustomer("C4", after));
    EXPECT_EQ(text(after.LASTNAME), "Newman");
    EXPECT_EQ(text(after.HOME_PHONE), "");
    EXPECT_EQ(text(after.WORK_PHONE), "");
}
