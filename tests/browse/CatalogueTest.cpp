/*
 * Drives the browse windows through their own controls, over files the fixture fills, and compares
 * the rows, highlights and button states they show. A test adds its records, opens a browse with
 * open(), sends keys or presses buttons, lets the events settle and reads the list back. In place
 * of the work-order form a small coroutine runs that notes its request in formCalls, so inserts
 * and changes can be followed without a form window. The selected customer is a global shared with
 * the browses, so a test that needs one sets it before opening the window.
 */
#include "app/browse/BrowseProcedures.h"
#include "app/browse/CustomerBrowses.h"
#include "app/browse/PriceListBrowses.h"
#include "app/browse/RecommendationBrowse.h"
#include "app/browse/SelectedCustomer.h"
#include "app/browse/WorkOrderBrowses.h"
#include "app/data/Files.h"
#include "app/data/RecordImage.h"
#include "app/data/Records.h"
#include "app/data/UseCounts.h"
#include "app/procedures/CallWords.h"
#include "app/procedures/Procedures.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "platform/ui/ListControl.h"
#include "platform/ui/Window.h"
#include "tests/browse/CatalogueSupport.h"
#include "tests/forms/support/AppFixture.h"
#include "tests/ui/UiTestSupport.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace qz;
using namespace qz::test;
using uitest::pumpUntil;
using uitest::settle;

namespace {

constexpr int kList = 1, kInsert = 2, kChange = 3, kClose = 6, kExtra = 7;

// The stand-in for the work-order form: an insert stores the record as the browse primed it
// under the next number, a change completes the work order.
struct WorkOrderFormCalls {
    int request = 0;
    std::string customer;
} formCalls;

// Talks to the browse through the call words: it reads CallRequest, works on the record already in
// the WRK buffer and leaves its result in CallResponse. It never suspends, so the file and
// formCalls are both up to date when it ends.
ui::Task<void> standInWorkOrderForm() {
    formCalls.request = app::CallRequest;
    formCalls.customer = fieldText(app::WRK.CUSTOMERID, sizeof app::WRK.CUSTOMERID);
    app::CallRequest = 0;
    if (formCalls.request == 1) {
        storeField(app::WRK.WO_NUMBER, sizeof app::WRK.WO_NUMBER, "W900");
        storeField(app::WRK.STATUS, sizeof app::WRK.STATUS, "Open");
        files::add(app::WorkOrderFile);
    } else if (formCalls.request == 2) {
        storeField(app::WRK.STATUS, sizeof app::WRK.STATUS, "Completed");
        files::put(app::WorkOrderFile);
    }
    // The error code is that of the add or put just above, so no other file call may come in
    // between. Success answers 1 and a failure 2.
    app::CallResponse = rt::errorCode() == 0 ? 1 : 2;
    co_return;
}

class CatalogueTest : public FilesFixture {
protected:
    // formCalls outlives a single test, so it is cleared here. Otherwise a wait for request 1
    // could be met by an insert from an earlier test.
    void SetUp() override {
        FilesFixture::SetUp();
        app::registerBrowses();
        app::registerProcedure("UPDTWORKORDERS", &standInWorkOrderForm);
        formCalls = {};
    }
    void TearDown() override {
        app::registerProcedure("UPDTWORKORDERS", nullptr);
        FilesFixture::TearDown();
    }

    // Remembers the window for list(), column(), highlighted() and close(), which use the pointer
    // without a check. Tests therefore assert that the result is not null before calling them.
    ui::Window* open(ui::Task<void> (*procedure)(), const ui::WindowResource& resource,
                     int request = 0) {
        startProcedure(procedure, request);
        window = shown(resource);
        return window;
    }
    void close() {
        window->press(kClose);
        ASSERT_TRUE(waitUntilDone());
    }
    ui::ListControl& list() { return *static_cast<ui::ListControl*>(window->widget(kList)); }
    // A column of every row of the page.
    std::vector<std::string> column(int c) {
        std::vector<std::string> out;
        for (int r = 1; r <= list().rowCount(); ++r)
            out.push_back(list().cellText(r, c).toStdString());
        return out;
    }
    std::string highlighted(int c = 0) {
        return list().cellText(list().highlighted(), c).toStdString();
    }
    void type(const char* text) {
        for (const char* p = text; *p; ++p) {
            const QChar typed = QChar::fromLatin1(*p);
            // Qt's key codes for capital letters and digits equal their character codes, so "b"
            // goes out as key 0x42 with the text "b", and "2" as 0x32. Settling after the key lets
            // the locator act before the next one arrives.
            uitest::pressKey(&list(), typed.toUpper().unicode(), Qt::NoModifier, typed);
            settle();
        }
    }

    ui::Window* window = nullptr;
};

void selectCustomer(const char* id) {
    storeField(app::SelectedCustomerId, sizeof app::SelectedCustomerId, id);
}

using Rows = std::vector<std::string>;

} // namespace

TEST_F(CatalogueTest, CustomerWorkOrdersOfACustomerWithoutAnyIsEmptyAndAddsForThatCustomer) {
    addCustomerRecords({{"C1", "John", "Smith"}, {"C2", "Mary", "Jones"}});
    addWorkOrders({{"W1", "C1"}});
    selectCustomer("C2");
    ASSERT_NE(open(&app::BRWSCUSTWO, app::kCustomerWorkOrderBrowseWindow), nullptr);
    // W1 of customer C1 is in the file, so an empty list shows that the range on C2 works and not
    // merely that there are no orders.
    EXPECT_EQ(list().rowCount(), 0);
    EXPECT_TRUE(window->disabled(kList));
    EXPECT_TRUE(window->disabled(kChange));
    EXPECT_FALSE(window->disabled(kInsert));
    EXPECT_EQ(window->text(kInsert), "&Add");
    EXPECT_EQ(window->widget(kInsert)->toolTip().toStdString(), "Add a new work order");
    EXPECT_EQ(window->widget(kClose)->toolTip().toStdString(), "Close this window");
    EXPECT_EQ(window->widget(kList)->toolTip().toStdString(),
              "Select work order by arrow keys or typing #");
    EXPECT_TRUE(window->hidden(5));
    window->press(kInsert);
    ASSERT_TRUE(pumpUntil([] { return formCalls.request == 1; }));
    settle();
    // Nothing was typed, so the C2 seen by the form was put into the record by the browse before
    // the call.
    EXPECT_EQ(formCalls.customer, "C2");
    EXPECT_EQ(column(0), Rows{"W900"});
    EXPECT_FALSE(window->disabled(kChange));
    close();
}

TEST_F(CatalogueTest, OpenWorkOrdersShowNoOtherStatusAndACompletedOneLeavesOnTheNextRebuild) {
    addCustomerRecords({{"C1", "John", "Smith"}});
    addWorkOrders({{"W1", "C1", "Open"},
                   {"W2", "C1", "Completed"},
                   {"W3", "C1", "Open"},
                   {"W4", "C1", "Cancelled"},
                   {"W5", "C1", "Open"}});
    ASSERT_NE(open(&app::BRWSOPENWO, app::kOpenWorkOrderBrowseWindow), nullptr);
    EXPECT_EQ(column(0), (Rows{"W1", "W3", "W5"}));
    uitest::pressKey(&list(), Qt::Key_End);
    settle();
    EXPECT_EQ(highlighted(), "W5");
    uitest::pressKey(&list(), Qt::Key_Up);
    settle();
    ASSERT_EQ(highlighted(), "W3");
    window->press(kChange);
    ASSERT_TRUE(pumpUntil([] { return formCalls.request == 2; }));
    settle();
    EXPECT_EQ(column(0), (Rows{"W1", "W5"}));
    close();
}

TEST_F(CatalogueTest, WorkOrderRowsNameTheirCustomerAndABlankNameWhenItIsGone) {
    addCustomerRecords({{"C1", "John", "Smith"}});
    // W2 refers to a customer that was never added, so its look-up fails after the one for W1 has
    // succeeded. The blank expected in column 3 shows that "John Smith" is not carried over from
    // the row above. Date 72686 is displayed as 12/31/99.
    addWorkOrders({{"W1", "C1", "Open", 72686, "Front door sticks"}, {"W2", "GONE", "Open"}});
    ASSERT_NE(open(&app::BRWSEWONUMBER, app::kWorkOrderNumberBrowseWindow), nullptr);
    EXPECT_EQ(column(0), (Rows{"W1", "W2"}));
    EXPECT_EQ(column(1), (Rows{"12/31/99", ""}));
    EXPECT_EQ(column(3), (Rows{"John Smith", ""}));
    EXPECT_EQ(column(4), (Rows{"Front door sticks", ""}));
    EXPECT_EQ(list().highlighted(), 1);
    close();
}

TEST_F(CatalogueTest, TheProcedureLocatorJumpsToEachTypedCharacterAlone) {
    for (const char* code : {"A1", "B1", "B2", "BC1", "C1", "D1"}) addProcedure(code, "", 0);
    ASSERT_NE(open(&app::BRWSPROC, app::kProcedureBrowseWindow), nullptr);
    type("B");
    EXPECT_EQ(highlighted(), "B1");
    // A locator that added up its characters would now search for "BC" and stop at BC1. Landing on
    // C1 shows that the B was dropped.
    type("C");
    EXPECT_EQ(highlighted(), "C1");
    close();
}

// Whatever is typed, the customer work orders stay those of the selected customer: the typed
// text fills the range field, and a jump outside the range reads the range's last page.
TEST_F(CatalogueTest, TypingInCustomerWorkOrdersStaysWithinTheCustomer) {
    addCustomerRecords({{"C1", "A", "A"}, {"C2", "B", "B"}, {"C3", "C", "C"}});
    addWorkOrders({{"W1", "C1"}, {"W2", "C2"}, {"W3", "C2"}, {"W4", "C3"}});
    selectCustomer("C2");
    ASSERT_NE(open(&app::BRWSCUSTWO, app::kCustomerWorkOrderBrowseWindow), nullptr);
    EXPECT_EQ(column(0), (Rows{"W2", "W3"}));
    // W1 and W4 belong to the customers on either side of C2, and Z sorts after all three ids. A
    // jump that left the range would therefore bring in a neighbour's order or empty the page.
    for (const char* typed : {"C", "2", "Z"}) {
        type(typed);
        EXPECT_EQ(column(0), (Rows{"W2", "W3"})) << typed;
    }
    close();
}

TEST_F(CatalogueTest, TwoCustomerWorkOrderWindowsFollowTheCustomerLastHandedOver) {
    addCustomerRecords({{"C1", "A", "Able"}, {"C2", "B", "Baker"}});
    addWorkOrders({{"W1", "C1"}, {"W2", "C2"}, {"W3", "C2"}});
    ASSERT_NE(open(&app::BRWSCUSTID, app::kCustomerIdBrowseWindow), nullptr);
    ui::Window& customers = *window;
    ASSERT_EQ(highlighted(), "C1");
    // The W.O.'s key hands the highlighted customer over and starts a window of its own.
    uitest::pressKey(&list(), Qt::Key_F3);
    ASSERT_TRUE(pumpUntil(
        [] { return ui::findOpenWindow(app::kCustomerWorkOrderBrowseWindow.name) != nullptr; }));
    settle();
    ui::Window& first = *ui::findOpenWindow(app::kCustomerWorkOrderBrowseWindow.name);
    // Takes the window as an argument because list() follows the fixture's window, which is still
    // the customer browse here.
    auto rowsOf = [](ui::Window& w) {
        auto& l = *static_cast<ui::ListControl*>(w.widget(kList));
        Rows out;
        for (int r = 1; r <= l.rowCount(); ++r) out.push_back(l.cellText(r, 0).toStdString());
        return out;
    };
    EXPECT_EQ(rowsOf(first), Rows{"W1"});
    uitest::pressKey(customers.widget(kList), Qt::Key_Down);
    settle();
    customers.press(kExtra);
    ASSERT_TRUE(pumpUntil(
        [] { return std::string(reinterpret_cast<char*>(app::SelectedCustomerId), 2) == "C2"; }));
    settle();
    // The first window rebuilds its page when it gets the focus back.
    first.post(ui::event::GainFocus);
    settle();
    EXPECT_EQ(rowsOf(first), (Rows{"W2", "W3"}));
    first.press(kClose);
    ui::Window* second = nullptr;
    // Both work-order windows have the same name, so the look-up is repeated until it gives a
    // window other than the one just closed.
    ASSERT_TRUE(pumpUntil([&] {
        second = ui::findOpenWindow(app::kCustomerWorkOrderBrowseWindow.name);
        return second && second != &first;
    }));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(rowsOf(*second), (Rows{"W2", "W3"}));
    second->press(kClose);
    ASSERT_TRUE(pumpUntil(
        [] { return ui::findOpenWindow(app::kCustomerWorkOrderBrowseWindow.name) == nullptr; }));
    customers.press(kClose);
    ASSERT_TRUE(waitUntilDone());
}

// Numbers are stored zero-padded; typed digits find them without the zeros, and anything
// else positions as typed. Backspace shapes what is left the same way.
TEST_F(CatalogueTest, TheWorkOrderNumberLocatorsTakeTheNumberWithoutItsZeros) {
    addCustomerRecords({{"C1", "John", "Smith"}});
    addWorkOrders({{"0000000005", "C1"},
                   {"0000000041", "C1"},
                   {"0000000042", "C1"},
                   {"0000000420", "C1"},
                   {"W0000001", "C1"}});
    struct Case {
        char typed; // '\b' is Backspace
        const char* expected;
    };
    // Padded to ten digits, 4 becomes 0000000004 and the next record is 0000000005, while 42 and
    // 420 find their own records. The Backspaces go back through 42 and 4 to an empty locator,
    // which shows the first record. W is not a digit and is searched as it stands.
    const Case cases[] = {{'4', "0000000005"},  {'2', "0000000042"},  {'0', "0000000420"},
                          {'\b', "0000000042"}, {'\b', "0000000005"}, {'\b', "0000000005"},
                          {'W', "W0000001"}};
    struct Browse {
        ui::Task<void> (*procedure)();
        const ui::WindowResource& resource;
    };
    const Browse browses[] = {{&app::BRWSEWONUMBER, app::kWorkOrderNumberBrowseWindow},
                              {&app::BRWSOPENWO, app::kOpenWorkOrderBrowseWindow}};
    for (const Browse& b : browses) {
        ASSERT_NE(open(b.procedure, b.resource), nullptr) << b.resource.name;
        std::string sofar;
        for (const Case& c : cases) {
            if (c.typed == '\b') {
                uitest::pressKey(&list(), Qt::Key_Backspace);
                settle();
                if (!sofar.empty()) sofar.pop_back();
            } else {
                const char typed[] = {c.typed, 0};
                type(typed);
                sofar += c.typed;
            }
            EXPECT_EQ(highlighted(), c.expected) << b.resource.name << " at \"" << sofar << '"';
        }
        close();
    }
}
