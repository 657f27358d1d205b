#include "app/browse/CustomerBrowses.h"
#include "platform/ui/ListControl.h"
#include "platform/ui/Window.h"
#include "tests/forms/support/AppFixture.h"
#include "tests/ui/UiTestSupport.h"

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
    press(Qt::Key_N, "n");
    press(Qt::Key_0, "0");
    struct Step {
        const char* what;
        int key;
        const char* typed;
        const char* highlighted;
    };
    const Step steps[] = {{"locator", Qt::Key_5, "5", "N050000, Ann"},
                          {"page down", Qt::Key_PageDown, "", nullptr},
                          {"scroll to bottom", Qt::Key_End, "", "N099999, Ann"}};
    for (const Step& s : steps) {
        before = customerReads();
        press(s.key, s.typed);
        EXPECT_LE(customerReads() - before, page + 3) << s.what;
        EXPECT_GE(customerReads() - before, page) << s.what;
        if (s.highlighted) {
            EXPECT_EQ(list.cellText(list.highlighted(), 0).toStdString(), s.highlighted) << s.what;
        }
    }
    browse.press(6);
    ASSERT_TRUE(waitUntilDone());
}
