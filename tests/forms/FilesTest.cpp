/*
 * Opens the customer form on a record, lets a station command change or delete that record, and
 * checks that the save is then refused. Each case supplies the command, the words the refusal must
 * contain and the city left in the shared CUS buffer. The message boxes are answered in a fixed
 * order down to leaving without saving.
 */
#include "app/data/Files.h"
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

using namespace qz;
using namespace qz::test;
using QB = QMessageBox;

namespace {

constexpr char kForm[] = "UPDTCUSTOMER$FORMWINDOW";

struct OtherProcessCase {
    const char* name;
    const char* command; // what the other process does meanwhile
    const char* expected;
    const char* city; // in the record buffer afterwards
};

// WithParamInterface adds the cases to a fixture that has its own base class.
class CustomerFormOnFilesTest : public FilesFixture,
                                public testing::WithParamInterface<OtherProcessCase> {};

} // namespace

// The form on the real customer file while another process changes or deletes the record.
TEST_P(CustomerFormOnFilesTest, ASaveAfterAnotherProcessWroteTheRecordIsRefused) {
    const OtherProcessCase& c = GetParam();
    ASSERT_EQ(station("add C1 John Smith"), 0);
    ASSERT_EQ(station("change C1 Boston"), 0);
    app::useFile(app::CustomerFile);
    // The key has to be in the buffer before the get, which looks the record up by it.
    storeField(app::CUS.CUSTOMER_ID, sizeof app::CUS.CUSTOMER_ID, "C1");
    files::get(app::CustomerFile, app::CUS_CUSTIDSORT);
    ASSERT_EQ(rt::errorCode(), 0);
    startProcedure(&app::UPDTCUSTOMER, 2);
    ASSERT_TRUE(uitest::pumpUntil([] { return ui::findOpenWindow(kForm) != nullptr; }));
    ui::Window* form = ui::findOpenWindow(kForm);
    uitest::settle();
    // This must run after the form has opened on the Boston version and before OK is pressed, or
    // there would be no conflict to find.
    ASSERT_EQ(station(c.command), 0);
    uitest::typeInto(form->widget(6), QStringLiteral("Jack"));
    uitest::settle();
    form->press(32);
    Box box;
    ASSERT_TRUE(answer(QB::Ok, &box));
    EXPECT_EQ(box.caption, "Update Operation Error");
    EXPECT_NE(box.text.find(c.expected), std::string::npos) << box.text;
    ASSERT_TRUE(answer(QB::No, &box)); // message 16: give up
    EXPECT_EQ(box.caption, "Record Update Error");
    ASSERT_TRUE(answer(QB::No)); // message 33: leave without saving
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(app::CallResponse, 2);
    // After a change the buffer holds the other station's Portland; after a delete the Boston that
    // was read stays.
    EXPECT_EQ(text(app::CUS.CITY), c.city);
    app::leaveFile(app::CustomerFile);
}

INSTANTIATE_TEST_SUITE_P(
    OtherProcess, CustomerFormOnFilesTest,
    testing::Values(OtherProcessCase{"changed", "change C1 Portland",
                                     "This record was changed by another station.", "Portland"},
                    OtherProcessCase{"deleted", "delete C1",
                                     "Probable Cause: Record Changed/Deleted by Another Station.",
                                     "Boston"}),
    [](const auto& info) { return std::string(info.param.name); });
