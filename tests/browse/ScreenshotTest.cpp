#include "app/browse/CustomerBrowses.h"
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/data/UseCounts.h"
#include "app/forms/CustomerForm.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Text.h"
#include "platform/ui/ListControl.h"
#include "platform/ui/Window.h"
#include "tests/forms/support/AppFixture.h"
#include "tests/ui/UiTestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

using namespace qz;
using namespace qz::test;

namespace {

// Every visible control lies inside its window, shows its whole text, and overlaps no other.
void expectReadable(ui::Window& window, const char* name) {
    std::vector<QWidget*> controls;
    for (QWidget* child : window.widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible() && child->property("qzControl").toInt() > 0)
            controls.push_back(child);
    ASSERT_FALSE(controls.empty()) << name;
    const QRect inside = window.widget()->rect();
    for (size_t i = 0; i < controls.size(); ++i) {
        QWidget* a = controls[i];
        const int number = a->property("qzControl").toInt();
        EXPECT_TRUE(inside.contains(a->geometry())) << name << " control " << number;
        EXPECT_GE(a->fontInfo().pixelSize(), 10) << name;
        int needed = 0;
        if (auto* label = qobject_cast<QLabel*>(a))
            needed = label->fontMetrics().horizontalAdvance(label->text().trimmed());
        if (auto* button = qobject_cast<QAbstractButton*>(a))
            needed = button->fontMetrics().horizontalAdvance(button->text().remove(u'&')) + 4;
        if (auto* edit = qobject_cast<QLineEdit*>(a))
            needed = edit->fontMetrics().horizontalAdvance(edit->text()) + 4;
        EXPECT_LE(needed, a->width()) << name << " control " << number << " is cut off";
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(a->geometry().intersects(controls[j]->geometry()))
                << name << ": controls " << number << " and "
                << controls[j]->property("qzControl").toInt() << " overlap";
    }
}

void save(ui::Window& window, const char* file) {
    const QPixmap picture = window.placementWidget()->grab();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QString::fromLatin1(file))) << file;
}

class Screenshots : public AppFixture {};

} // namespace

TEST_F(Screenshots, BrowseAndFormRenderEveryColumnPromptAndEntryReadably) {
    addCustomers({{"C1042", "Margaret", "Thompson-Whitfield", "1450 Commonwealth Avenue", "Boston"},
                  {"C1043", "John", "Smith", "17 Elm St", "Salem"},
                  {"C1044", "Maria", "Garcia", "221 Harbor Rd", "Gloucester"},
                  {"C1045", "Bo", "Adams", "3 Oak St", "Lynn"},
                  {"C1046", "Wei", "Chen", "88 Pleasant St Apt 4", "Quincy"}});
    startProcedure(&app::BRWSECUSTNAME, 0);
    ASSERT_TRUE(
        uitest::pumpUntil([] { return ui::findOpenWindow(app::kCustomerNameBrowseWindow.name); }));
    uitest::settle();
    ui::Window& browse = *ui::findOpenWindow(app::kCustomerNameBrowseWindow.name);
    auto& list = *static_cast<ui::ListControl*>(browse.widget(1));
    EXPECT_EQ(list.rowCount(), 5);
    EXPECT_EQ(list.cellText(1, 0).toStdString(), "Adams, Bo");
    expectReadable(browse, "browse");
    save(browse, "browse-customer-by-name.png");

    uitest::pressKey(&list, Qt::Key_Down);
    uitest::pressKey(&list, Qt::Key_Down);
    uitest::pressKey(&list, Qt::Key_Down);
    uitest::settle();
    browse.press(3);
    ASSERT_TRUE(
        uitest::pumpUntil([] { return ui::findOpenWindow(app::kCustomerFormWindow.name); }));
    uitest::settle();
    ui::Window& form = *ui::findOpenWindow(app::kCustomerFormWindow.name);
    EXPECT_EQ(form.text(2), "C1043"); // Smith, the fourth by last name
    expectReadable(form, "form");
    save(form, "form-update-customer.png");
    form.press(33);
    ASSERT_TRUE(
        uitest::pumpUntil([] { return !ui::findOpenWindow(app::kCustomerFormWindow.name); }));
    browse.press(6);
    ASSERT_TRUE(waitUntilDone());
}
