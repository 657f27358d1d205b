/*
 * Runs the customer browse by last name against files held by the memory driver and checks paging,
 * thumb, locator, select mode and the insert, change and delete paths. A test adds its records,
 * calls open, which stores the window that the other helpers use, sends keys to the list or
 * presses buttons, and closes the browse. The highlighted row, the record in app::CUS and the
 * driver's read count show what the browse did.
 */
#include "app/browse/CustomerBrowses.h"
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/forms/CustomerForm.h"
#include "app/procedures/CallWords.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Text.h"
#include "platform/ui/ListControl.h"
#include "platform/ui/Window.h"
#include "tests/forms/support/AppFixture.h"
#include "tests/forms/support/MemoryDriver.h"
#include "tests/ui/UiTestSupport.h"

#include <QImage>
#include <QMouseEvent>
#include <cstdio>

using namespace qz;
using namespace qz::test;

namespace {

constexpr int kList = 1, kInsert = 2, kChange = 3, kClose = 6;

// Customers C001.. with the last names Last001.. in key order.
std::vector<CustomerValues> numberedCustomers(int count) {
    // The strings are static so that the c_str() pointers put into the result stay valid after the
    // return. They last until the next call, which clears them, so use one result before asking
    // for another.
    static std::vector<std::string> texts;
    texts.clear();
    texts.reserve(size_t(count) * 2);
    std::vector<CustomerValues> out;
    char buffer[16];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(buffer, sizeof buffer, "C%03d", i);
        texts.emplace_back(buffer);
        std::snprintf(buffer, sizeof buffer, "Last%03d", i);
        texts.emplace_back(buffer);
    }
    // Pointers are taken in a second loop, when texts no longer grows. Entries go in pairs:
    // texts[0] is "C001" and texts[1] is "Last001".
    for (size_t i = 0; i < texts.size(); i += 2)
        out.push_back({texts[i].c_str(), "Ann", texts[i + 1].c_str(), "1 Main St", "Boston"});
    return out;
}

class CustomerBrowseTest : public AppFixture {
protected:
    // Request 0 opens a plain browse and 4 opens it in select mode. The helpers below go through
    // window, so a test must see that this returned non-null before using them.
    ui::Window* open(int request = 0) {
        startProcedure(&app::BRWSECUSTNAME, request);
        window = shown(app::kCustomerNameBrowseWindow);
        return window;
    }
    void close() {
        window->press(kClose);
        ASSERT_TRUE(waitUntilDone());
    }
    ui::ListControl& list() { return *static_cast<ui::ListControl*>(window->widget(kList)); }
    std::string row(int r) { return list().cellText(r, 0).toStdString(); }
    std::string highlightedRow() { return row(list().highlighted()); }
    // The key goes straight to the list. Letters for the locator need their text as well as the
    // key code; the navigation keys here are sent without it. Settling lets the browse finish its
    // work before the next check.
    void key(int k, const QString& text = {}) {
        uitest::pressKey(&list(), k, Qt::NoModifier, text);
        uitest::settle();
    }

    ui::Window* window = nullptr;
};

} // namespace

TEST_F(CustomerBrowseTest, AFileSmallerThanAPageShowsEveryRecordWithTheThumbAtTheTop) {
    addCustomers({{"C1", "John", "Smith", "1 Main St"},
                  {"C2", "Mary", "Jones", "2 Elm St"},
                  {"C3", "Bo", "Adams", "3 Oak St"}});
    ASSERT_NE(open(), nullptr);
    ASSERT_EQ(list().rowCount(), 3);
    // Rows are counted from 1 and follow the last name, not the order of adding: Adams, Jones,
    // Smith.
    EXPECT_EQ(row(1), "Adams, Bo");
    EXPECT_EQ(list().cellText(1, 1).toStdString(), "3 Oak St");
    EXPECT_EQ(row(3), "Smith, John");
    EXPECT_EQ(list().highlighted(), 1);
    EXPECT_EQ(list().thumb(), 0);
    EXPECT_TRUE(window->hidden(5)); // Select is only for select mode
    key(Qt::Key_End);
    EXPECT_EQ(list().highlighted(), 3);
    EXPECT_EQ(list().thumb(), 0);
    // Moving the highlight also brings that row's record into app::CUS: Smith, on the last row, is
    // C1.
    EXPECT_EQ(text(app::CUS.CUSTOMER_ID), "C1");
    close();
    EXPECT_EQ(app::CallResponse, 2);
}

TEST_F(CustomerBrowseTest, ScrollingUpOnTheFirstRowKeepsTheHighlightAndPutsTheThumbAtTheTop) {
    addCustomers(numberedCustomers(40));
    ASSERT_NE(open(), nullptr);
    const int page = list().rowCount();
    ASSERT_EQ(page, window->listVisibleRows(kList));
    key(Qt::Key_Up);
    EXPECT_EQ(list().highlighted(), 1);
    EXPECT_EQ(row(1), "Last001, Ann");
    EXPECT_EQ(list().thumb(), 0);
    close();
}

TEST_F(CustomerBrowseTest, PageUpWithFewerRecordsAboveMovesTheHighlightUpByWhatCame) {
    addCustomers(numberedCustomers(40));
    ASSERT_NE(open(), nullptr);
    const int page = list().rowCount();
    ASSERT_GE(page, 5);
    // The first page - 1 presses reach the bottom row and the other three scroll one record each.
    // With a page of 10 that is 12 presses, leaving Last004 on top and Last013 highlighted.
    for (int i = 0; i < page - 1 + 3; ++i) key(Qt::Key_Down); // three records above the page
    EXPECT_EQ(row(1), "Last004, Ann");
    // The thumb is no exact proportion: with records both above and below the page it stands at
    // 50, though only three of the 40 are above.
    EXPECT_EQ(list().thumb(), 50);
    key(Qt::Key_Up);
    ASSERT_EQ(list().highlighted(), page - 1);
    key(Qt::Key_PageUp);
    // Only three records can come in at the top, so the highlight makes up the remaining page - 3
    // rows. With a page of 10 it goes from row 9 up 7 rows to row 2.
    EXPECT_EQ(list().highlighted(), page - 1 - (page - 3));
    EXPECT_EQ(list().highlighted(), 2);
    EXPECT_EQ(list().thumb(), 0);
    EXPECT_EQ(row(1), "Last001, Ann");
    key(Qt::Key_PageDown);
    // The number has three digits: a page of 8 gives Last009 with two zeros, a page of 9 gives
    // Last010 with one.
    EXPECT_EQ(row(1),
              "Last" + std::string(page < 9 ? "00" : "0") + std::to_string(page + 1) + ", Ann");
    close();
}

TEST_F(CustomerBrowseTest, TheLocatorMovesToTheFirstNameNotLessThanWhatWasTyped) {
    addCustomers({{"C1", "Al", "Sanders"},
                  {"C2", "Bo", "Sloan"},
                  {"C3", "Cy", "Smalley"},
                  {"C4", "Di", "Smith"},
                  {"C5", "Ed", "Adams"},
                  {"C6", "Fe", "Young"}});
    ASSERT_NE(open(), nullptr);
    const long reads = memoryWorld().reads();
    key(Qt::Key_Backspace); // nothing typed yet: nothing happens
    // An equal read count shows that the key did not even make the browse read its page again.
    EXPECT_EQ(memoryWorld().reads(), reads);
    EXPECT_EQ(list().highlighted(), 1);
    key(Qt::Key_S, QStringLiteral("s"));
    EXPECT_EQ(highlightedRow(), "Sanders, Al");
    // The locator now holds "sm". Sloan sorts before that, so Smalley is the first match; lower
    // case letters find the capitalised names.
    key(Qt::Key_M, QStringLiteral("m"));
    EXPECT_EQ(highlightedRow(), "Smalley, Cy");
    EXPECT_EQ(text(app::CUS.CUSTOMER_ID), "C3");
    key(Qt::Key_Backspace);
    EXPECT_EQ(highlightedRow(), "Sanders, Al");
    close();
}

TEST_F(CustomerBrowseTest, DoubleClickInSelectModeHandsTheWholeRecordBack) {
    addCustomers({{"C1", "John", "Smith", "1 Main St", "Boston"},
                  {"C2", "Mary", "Jones", "2 Elm St", "Salem"},
                  {"C3", "Bo", "Adams", "3 Oak St", "Lynn"}});
    // Blanks the shared record first, so that the values checked at the end must have come from
    // the browse.
    setCustomer(app::CUS, {"", "", ""});
    ASSERT_NE(open(4), nullptr);
    EXPECT_FALSE(window->hidden(5));
    key(Qt::Key_Down);
    ASSERT_EQ(highlightedRow(), "Jones, Mary");
    // A double-click on row 2: below the heading, in the middle of the second row.
    const int rowHeight = list().fontMetrics().height() + 2;
    // With a row height of 16 the click lands at y = 16 + 4 + 24 = 44.
    QMouseEvent onRow2(QEvent::MouseButtonDblClick, QPointF(20, rowHeight + 4 + rowHeight * 1.5),
                       QPointF(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&list(), &onRow2);
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(app::CallResponse, 1);
    EXPECT_EQ(text(app::CUS.CUSTOMER_ID), "C2");
    EXPECT_EQ(text(app::CUS.CITY), "Salem");
}

TEST_F(CustomerBrowseTest, AChangedLastNameMovesTheRecordAndKeepsItHighlighted) {
    addCustomers(numberedCustomers(30));
    ASSERT_NE(open(), nullptr);
    key(Qt::Key_Down);
    ASSERT_EQ(highlightedRow(), "Last002, Ann");
    window->press(kChange);
    ui::Window* form = shown(app::kCustomerFormWindow);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->text(2), "C002");
    uitest::typeInto(form->widget(8), QStringLiteral("zimmer"));
    uitest::settle();
    form->press(32);
    ASSERT_TRUE(closed(app::kCustomerFormWindow));
    uitest::settle();
    EXPECT_EQ(highlightedRow(), "Zimmer, Ann");
    // The record is now the last of the key: the page is the last one, read back from the end.
    const int page = list().rowCount();
    EXPECT_EQ(list().highlighted(), page);
    // Zimmer takes the last row and the page - 1 highest numbered names stand above it, ending
    // with Last030. With a page of 10 these are nine names, so row 1 is Last022.
    EXPECT_EQ(row(1), "Last0" + std::to_string(32 - page) + ", Ann");
    close();
}

TEST_F(CustomerBrowseTest, InAnEmptyBrowseTheInsertKeyDoesNothingAndTheButtonAdds) {
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(list().rowCount(), 0);
    EXPECT_TRUE(window->disabled(kList));
    EXPECT_TRUE(window->disabled(kChange));
    EXPECT_FALSE(window->disabled(kInsert));
    // The list is disabled while it has no rows, so this key opens no form. The first record has
    // to come through the button.
    key(Qt::Key_Insert);
    EXPECT_EQ(ui::findOpenWindow(app::kCustomerFormWindow.name), nullptr);
    window->press(kInsert);
    ui::Window* form = shown(app::kCustomerFormWindow);
    ASSERT_NE(form, nullptr);
    uitest::typeInto(form->widget(2), QStringLiteral("n1"));
    uitest::typeInto(form->widget(8), QStringLiteral("newman"));
    uitest::settle();
    form->press(32);
    ASSERT_TRUE(closed(app::kCustomerFormWindow));
    uitest::settle();
    ASSERT_EQ(list().rowCount(), 1);
    // The row text is the last name, a comma and a space, then the first name, which was left
    // blank here.
    EXPECT_EQ(highlightedRow(), "Newman, ");
    EXPECT_FALSE(window->disabled(kList));
    EXPECT_FALSE(window->disabled(kChange));
    close();
}

TEST_F(CustomerBrowseTest, TheDeleteKeyHandsTheRowToTheFormAndTheRowLeavesThePage) {
    addCustomers({{"C1", "John", "Smith"}, {"C2", "Mary", "Jones"}, {"C3", "Bo", "Adams"}});
    ASSERT_NE(open(), nullptr);
    key(Qt::Key_Down);
    ASSERT_EQ(highlightedRow(), "Jones, Mary");
    key(Qt::Key_Delete);
    Box box;
    ASSERT_TRUE(answer(QMessageBox::Ok, &box));
    EXPECT_EQ(box.caption, "Confirm Delete");
    ASSERT_TRUE(uitest::pumpUntil([this] { return list().rowCount() == 2; }));
    EXPECT_EQ(row(1), "Adams, Bo");
    EXPECT_EQ(row(2), "Smith, John");
    // The highlight keeps its row number, so it now stands on Smith, the record that followed the
    // deleted one.
    EXPECT_EQ(list().highlighted(), 2);
    EXPECT_EQ(storedCount("CUSTOMER"), 2u);
    close();
}

// While the box asks whether to delete the highlighted row, that row is still shown lit.
TEST_F(CustomerBrowseTest, TheHighlightedRowStaysLitWhileAMessageBoxAsksAboutIt) {
    addCustomers({{"C1", "John", "Smith"}, {"C2", "Mary", "Jones"}});
    ASSERT_NE(open(), nullptr);
    key(Qt::Key_Down);
    ASSERT_EQ(list().highlighted(), 2);
    key(Qt::Key_Delete);
    // Waits for the box without answering it, because the list has to be pictured while the
    // question is still open.
    ASSERT_TRUE(uitest::pumpUntil([] { return uitest::shownMessageBox() != nullptr; }));
    uitest::settle();
    EXPECT_FALSE(list().isEnabled());
    const QImage shown = list().grab().toImage();
    const int rowHeight = list().fontMetrics().height() + 2;
    // The same height as the double-click above uses: a row height of 16 gives 2 * 18 + 8 = 44.
    const int middleOfRow2 = 2 * (rowHeight + 2) + rowHeight / 2;
    const QColor base = list().palette().color(QPalette::Base);
    EXPECT_NE(shown.pixelColor(list().width() / 3, middleOfRow2), base);
    // A point below the two rows must still have the base colour. Otherwise a list that is tinted
    // all over when disabled would pass for a lit row.
    EXPECT_EQ(shown.pixelColor(list().width() / 3, list().height() - 4), base);
    ASSERT_TRUE(answer(QMessageBox::Cancel));
    ASSERT_TRUE(uitest::pumpUntil([this] { return list().isEnabled(); }));
    EXPECT_EQ(list().highlighted(), 2);
    close();
}

// Each action on a large file reads about one page: the driver calls are counted.
TEST_F(CustomerBrowseTest, OnALargeFileEachActionReadsAboutAPage) {
    {
        Station other(app::CustomerFile);
        char id[16], last[16];
        for (int i = 0; i < 100000; ++i) {
            std::snprintf(id, sizeof id, "K%06d", i);
            // 7919 shares no factor with 100000, so each number from 0 to 99999 comes up exactly
            // once, out of key order: i = 1 gives N007919, i = 13 gives N002947. The largest
            // product, 791892081, still fits an int.
            std::snprintf(last, sizeof last, "N%06d", (i * 7919) % 100000);
            setCustomer(other.customer(), {id, "Ann", last, "1 Main St"});
            files::add(other.decl);
        }
    }
    // Counting starts after the records are added, so that only the browse's own reads are
    // measured.
    long before = memoryWorld().reads();
    ASSERT_NE(open(), nullptr);
    const long page = list().rowCount();
    // A null highlighted skips the row check: where a page down ends depends on the height of the
    // page.
    struct Step {
        const char* what;
        int key;
        const char* text;
        const char* highlighted;
    };
    const Step steps[] = {{"locator", Qt::Key_5, "5", "N050000, Ann"},
                          {"page down", Qt::Key_PageDown, "", nullptr},
                          {"scroll to bottom", Qt::Key_End, "", "N099999, Ann"}};
    EXPECT_LE(memoryWorld().reads() - before, page + 3) << "opening";
    // These two letters are typed outside the measured steps. The "5" of the first step completes
    // "N05", whose first match is N050000.
    key(Qt::Key_N, QStringLiteral("n"));
    key(Qt::Key_0, QStringLiteral("0"));
    for (const Step& s : steps) {
        before = memoryWorld().reads();
        key(s.key, QString::fromLatin1(s.text));
        // With a page of 20, a step may take 20 to 23 reads. The lower limit shows that a page
        // really was read and that the counter is working.
        EXPECT_LE(memoryWorld().reads() - before, page + 3) << s.what;
        EXPECT_GE(memoryWorld().reads() - before, page) << s.what;
        if (s.highlighted) {
            EXPECT_EQ(highlightedRow(), s.highlighted) << s.what;
        }
    }
    close();
}
