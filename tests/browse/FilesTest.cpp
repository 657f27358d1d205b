/*
 * Counts file reads while browses run over about 100,000 records, to show that a step costs about
 * one page however large the file is. Both tests follow one pattern: note the counter, send a key,
 * let the window settle, and compare the difference with the rows that fit on a page. The counters
 * are read as differences and not reset, so a new starting value has to be taken for each measured
 * step.
 */
#include "app/data/Files.h"
#include "app/browse/BrowseProcedures.h"
#include "app/browse/CustomerBrowses.h"
#include "app/browse/SelectedCustomer.h"
#include "app/browse/WorkOrderBrowses.h"
#include "platform/core/Text.h"
#include "platform/ui/ListControl.h"
#include "platform/ui/Window.h"
#include "tests/forms/support/AppFixture.h"
#include "tests/ui/UiTestSupport.h"

#include <cstdlib>
#include <string>

using namespace qz;
using namespace qz::test;

namespace {
class CustomerBrowseOnFilesTest : public FilesFixture {};
} // namespace

// On a real file of 100,000 customers each step of the browse reads about one page; the calls
// of the customer file's driver are counted.
TEST_F(CustomerBrowseOnFilesTest, EachStepReadsAboutAPageOfALargeFile) {
    ASSERT_EQ(station("seed 100000"), 0);
    long before = customerReads();
    startProcedure(&app::BRWSECUSTNAME, 0);
    ASSERT_TRUE(uitest::pumpUntil(
        [] { return ui::findOpenWindow(app::kCustomerNameBrowseWindow.name) != nullptr; }));
    uitest::settle();
    ui::Window& browse = *ui::findOpenWindow(app::kCustomerNameBrowseWindow.name);
    auto& list = *static_cast<ui::ListControl*>(browse.widget(1));
    const long page = list.rowCount();
    ASSERT_GE(page, 5);
    EXPECT_LE(customerReads() - before, page + 3) << "opening";
    EXPECT_EQ(list.cellText(1, 0).toStdString(), "N000000, Ann");
    auto press = [&](int key, const char* typed) {
        uitest::pressKey(&list, key, Qt::NoModifier, QString::fromLatin1(typed));
        uitest::settle();
    };
    // These two keys go in unmeasured, so that the 5 of the first step completes "n05" and jumps
    // to N050000.
    press(Qt::Key_N, "n");
    press(Qt::Key_0, "0");
    struct Step {
        const char* what;
        int key;
        const char* typed;
        const char* highlighted;
    };
    // Page down has no expected name, because the row it lands on depends on how many rows the
    // window holds. Counting from N000000, the last of 100,000 customers is N099999.
    const Step steps[] = {{"locator", Qt::Key_5, "5", "N050000, Ann"},
                          {"page down", Qt::Key_PageDown, "", nullptr},
                          {"scroll to bottom", Qt::Key_End, "", "N099999, Ann"}};
    for (const Step& s : steps) {
        before = customerReads();
        press(s.key, s.typed);
        EXPECT_LE(customerReads() - before, page + 3) << s.what;
        // The lower bound shows that the step really read a new page. The upper bound alone would
        // also be met by a key that did nothing.
        EXPECT_GE(customerReads() - before, page) << s.what;
        if (s.highlighted) {
            EXPECT_EQ(list.cellText(list.highlighted(), 0).toStdString(), s.highlighted) << s.what;
        }
    }
    browse.press(6);
    ASSERT_TRUE(waitUntilDone());
}

// Over about 100,000 work orders written by the data tool, each step of each work-order
// browse reads about one page of work orders and looks up one customer per row it builds.
TEST_F(CustomerBrowseOnFilesTest, EachWorkOrderBrowseStepReadsAboutAPageAndOneCustomerARow) {
    const std::string seed = std::string(QZ_QZDATA) + " seed . --customers 50000 --orders 2";
    ASSERT_EQ(std::system((seed + " > /dev/null").c_str()), 0);
    app::registerBrowses();
    storeField(app::SelectedCustomerId, sizeof app::SelectedCustomerId, "C000002");
    struct Browse {
        ui::Task<void> (*procedure)();
        const ui::WindowResource& window;
        const char* typed; // a locator jump
    };
    const Browse browses[] = {
        {&app::BRWSEWONUMBER, app::kWorkOrderNumberBrowseWindow, "W005"},
        {&app::BRWSOPENWO, app::kOpenWorkOrderBrowseWindow, "W005"},
        {&app::BRWSEWOSCHEDDATE, app::kScheduledWorkOrderBrowseWindow, "7"},
        {&app::BRWSCUSTWO, app::kCustomerWorkOrderBrowseWindow, "C"},
    };
    for (const Browse& b : browses) {
        SCOPED_TRACE(b.window.title);
        // The class name is needed in front because the local variable reads hides the method of
        // the same name.
        long reads = FilesFixture::reads(app::WorkOrderFile);
        long lookUps = keyedGets(app::CustomerFile);
        startProcedure(b.procedure, 0);
        const char* name = b.window.name;
        ASSERT_TRUE(uitest::pumpUntil([name] { return ui::findOpenWindow(name) != nullptr; }));
        uitest::settle();
        ui::Window& browse = *ui::findOpenWindow(name);
        auto& list = *static_cast<ui::ListControl*>(browse.widget(1));
        // The orders of one customer can fill less than a page, so the page size is what the
        // window has room for and not the row count.
        const long page = browse.listVisibleRows(1);
        ASSERT_GE(page, 5);
        auto check = [&](const char* step) {
            const long read = FilesFixture::reads(app::WorkOrderFile) - reads;
            const long looked = keyedGets(app::CustomerFile) - lookUps;
            // With room for 10 rows and all of them filled, this allows up to 13 reads of work
            // orders and 11 customer look-ups.
            EXPECT_LE(read, page + 3) << step;
            EXPECT_LE(looked, list.rowCount() + 1) << step;
            // Both counters are noted again, so the next step is measured by itself.
            reads = FilesFixture::reads(app::WorkOrderFile);
            lookUps = keyedGets(app::CustomerFile);
        };
        check("opening");
        const int keys[] = {Qt::Key_PageDown, Qt::Key_End};
        for (int key : keys) {
            uitest::pressKey(&list, key);
            uitest::settle();
            check(key == Qt::Key_End ? "scroll to bottom" : "page down");
        }
        for (const char* p = b.typed; *p; ++p) {
            const QChar typed = QChar::fromLatin1(*p);
            uitest::pressKey(&list, typed.toUpper().unicode(), Qt::NoModifier, typed);
            uitest::settle();
            check("locator");
        }
        browse.press(6);
        ASSERT_TRUE(waitUntilDone());
    }
}
