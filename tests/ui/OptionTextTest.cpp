/*
 * Checks that a radio group can be bound to a text or to a number, and that values pass both ways:
 * redisplay() carries the variables to the buttons, clicks carry the choice back.
 */
#include "platform/ui/Window.h"

#include "platform/core/Text.h"
#include "tests/ui/UiTestSupport.h"

#include <QRadioButton>

using namespace qz;
using namespace qz::ui;

namespace {

// Radios 2 to 4 belong to group 1, radios 6 and 7 to group 5. The ampersand in "&Open" is not part
// of the value: the stored text "Open" selects that button.
constexpr ControlDef kControls[] = {
    {.number = 1, .kind = ControlKind::Option, .text = "Status", .x = 4, .y = 4, .w = 80, .h = 50},
    {.number = 2,
     .kind = ControlKind::Radio,
     .text = "Don't Care",
     .x = 8,
     .y = 14,
     .w = 70,
     .h = 10},
    {.number = 3, .kind = ControlKind::Radio, .text = "&Open", .x = 8, .y = 26, .w = 70, .h = 10},
    {.number = 4,
     .kind = ControlKind::Radio,
     .text = "Cancelled",
     .x = 8,
     .y = 38,
     .w = 70,
     .h = 10},
    {.number = 5, .kind = ControlKind::Option, .text = "Level", .x = 90, .y = 4, .w = 80, .h = 50},
    {.number = 6, .kind = ControlKind::Radio, .text = "Low", .x = 94, .y = 14, .w = 70, .h = 10},
    {.number = 7, .kind = ControlKind::Radio, .text = "High", .x = 94, .y = 26, .w = 70, .h = 10},
};
constexpr WindowResource kWindow{
    .name = "OPTIONTEXT", .title = "Options", .w = 180, .h = 60, .controls = kControls};

QRadioButton* radio(Window& w, int control) {
    return qobject_cast<QRadioButton*>(w.widget(control));
}

// A text variable takes the chosen radio's text, a number its place in the group.
TEST(OptionText, AnOptionBoundToATextHoldsTheChosenRadiosText) {
    // Ten bytes are exactly the length of "Don't Care", the longest choice.
    uint8_t status[10];
    storeField(status, sizeof status, "Open");
    // Places count from 1: 2 selects High, and clicking Low makes it 1.
    int32_t level = 2;
    Window w(kWindow, {bindField(1, status), bindLong(5, level)});
    w.open();
    w.redisplay();
    EXPECT_TRUE(radio(w, 3)->isChecked());
    EXPECT_TRUE(radio(w, 7)->isChecked());
    radio(w, 4)->click();
    radio(w, 6)->click();
    uitest::settle();
    EXPECT_EQ(fieldText(status, sizeof status), "Cancelled");
    EXPECT_EQ(level, 1);
    storeField(status, sizeof status, "Don't Care");
    w.redisplay();
    EXPECT_TRUE(radio(w, 2)->isChecked());
    w.close();
}

} // namespace
