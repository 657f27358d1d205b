#include "app/browse/BrowseProcedures.h"
#include "app/browse/CustomerBrowses.h"
#include "app/browse/PriceListBrowses.h"
#include "app/browse/RecommendationBrowse.h"
#include "app/browse/SelectedCustomer.h"
#include "app/browse/WorkOrderBrowses.h"
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/data/UseCounts.h"
#include "app/forms/CustomerForm.h"
#include "app/forms/LineForms.h"
#include "app/forms/PriceListForms.h"
#include "app/procedures/CallWords.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Text.h"
#include "platform/ui/AppStyle.h"
#include "platform/ui/ListControl.h"
#include "platform/ui/Window.h"
#include "tests/browse/CatalogueSupport.h"
#include "tests/forms/support/AppFixture.h"
#include "tests/ui/UiTestSupport.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <filesystem>
#include <string>

using namespace qz;
using namespace qz::test;

namespace {

// Every visible control lies inside its window, shows its whole text, and overlaps no other.
void expectReadable(ui::Window& window, const char* name) {
    // A control is a direct child of the window with a positive qzControl property. Hidden ones
    // are left out, as they are neither seen nor in the way of others.
    std::vector<QWidget*> controls;
    for (QWidget* child : window.widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible() && child->property("qzControl").toInt() > 0)
            controls.push_back(child);
    // Without controls the loop below would check nothing and pass, so an empty window counts as a
    // failure here.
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
        // The & marks the shortcut letter and is not drawn, so it is taken out before measuring:
        // "&Add" is measured as "Add". remove() works on the copy that text() returns, so the
        // button keeps its own text.
        if (auto* button = qobject_cast<QAbstractButton*>(a))
            needed = button->fontMetrics().horizontalAdvance(button->text().remove(u'&')) + 4;
        if (auto* edit = qobject_cast<QLineEdit*>(a))
            needed = edit->fontMetrics().horizontalAdvance(edit->text()) + 4;
        EXPECT_LE(needed, a->width()) << name << " control " << number << " is cut off";
        // Starting at i + 1 compares each pair once. The exception looks for a group box in the
        // earlier control, so a group box must come before its radios among the window's children,
        // or the pair is reported as an overlap.
        for (size_t j = i + 1; j < controls.size(); ++j)
            // An option's group box holds its radios.
            EXPECT_TRUE(
                !a->geometry().intersects(controls[j]->geometry()) ||
                (qobject_cast<QGroupBox*>(a) && a->geometry().contains(controls[j]->geometry())))
                << name << ": controls " << number << " and "
                << controls[j]->property("qzControl").toInt() << " overlap";
    }
}

// The folder the program started in: the tests on real files work in a folder of their own.
const std::string kShotsFolder = std::filesystem::current_path().string();

void save(ui::Window& window, const char* file) {
    const QPixmap picture = window.placementWidget()->grab();
    ASSERT_FALSE(picture.isNull());
    const std::string path = kShotsFolder + "/" + file;
    EXPECT_TRUE(picture.save(QString::fromStdString(path))) << path;
}

// In the program's style, as the user sees them.
class Screenshots : public AppFixture {
protected:
    void SetUp() override {
        ui::installAppStyle();
        AppFixture::SetUp();
    }
};
class CatalogueScreenshots : public FilesFixture {};

// Fills the work-order buffer without adding a record to the file. W1001 is also the number on the
// detail line and the recommendations that the catalogue test adds, so they match the order held
// here.
void holdWorkOrder() {
    storeField(app::WRK.WO_NUMBER, sizeof app::WRK.WO_NUMBER, "W1001");
    storeField(app::WRK.CUSTOMERID, sizeof app::WRK.CUSTOMERID, "C1042");
    storeField(app::WRK.TECHNICIAN, sizeof app::WRK.TECHNICIAN, "Earl Vance");
}
// The work order has to be in its buffer before the browse is created. The task is kept in a local
// variable so that it lives until the await is over.
ui::Task<void> recommendations() {
    holdWorkOrder();
    auto browse = app::BRWSEWORCMND();
    co_await browse;
}
// A form changing the first record of its file, as its browse hands it over.
ui::Task<void> changeFirst(FileDeclaration& file, KeyDescriptor& key, ui::Task<void> (*form)()) {
    holdWorkOrder();
    app::useFile(file);
    files::setKey(file, key);
    files::next(file);
    app::CallRequest = 2;
    auto run = form();
    co_await run;
    // The file is left after the form has ended, so it stays in use for as long as the form works
    // on the record.
    app::leaveFile(file);
}
// This function and the three after it are not coroutines themselves. They fix the file, key and
// form and hand back the task of changeFirst(), which gives them the signature without arguments
// that Shot stores.
ui::Task<void> procedureForm() {
    return changeFirst(app::ProcedureFile, app::PRO_PROCSORT, &app::UPDTPROC);
}
ui::Task<void> employeeForm() {
    return changeFirst(app::EmployeeFile, app::EMP_BYNAME, &app::UPDTEMPLOYEE);
}
ui::Task<void> detailForm() {
    return changeFirst(app::WorkDetailFile, app::WDT_WONUMBERSORT, &app::UPDTWODETAIL);
}
ui::Task<void> recommendationForm() {
    return changeFirst(app::WorkRecommendationFile, app::WRC_WORKORDERSORT, &app::UPDTWORCMND);
}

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

    // By last name the order is Adams, Chen, Garcia, Smith, Thompson-Whitfield, so three steps
    // down from the first row reach Smith, C1043.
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

// Every browse with rows in every column, and every form of the price list and the lines.
TEST_F(CatalogueScreenshots, EveryBrowseAndFormRendersEveryColumnPromptAndEntryReadably) {
    app::registerBrowses();
    addCustomerRecords({{"C1042", "Margaret", "Thompson-Whitfield", "1450 Commonwealth Avenue"},
                        {"C1043", "John", "Smith", "17 Elm St"},
                        {"C1044", "Maria", "Garcia", "221 Harbor Rd"}});
    addWorkOrders({{"W1001", "C1042", "Open", 72686, "Front door sticks; call before coming"},
                   {"W1002", "C1042", "Completed", 72700, "Dryer vent, second floor", 72701},
                   {"W1003", "C1043", "Open", 72710, "Estimate for the whole house"},
                   {"W1004", "C1044", "Open", 72720, ""}});
    addProcedure("DUCT-RES", "Residential duct cleaning, up to 10 vents", 189);
    addProcedure("DRYER", "Dryer vent cleaning", 79);
    addProcedure("VENT", "Additional vent cleaned", 12.5);
    for (const char* name : {"Alan Brooks", "Bruce Nash", "Earl Vance"})
        addRecord(app::EmployeeFile, [&] {
            storeField(app::EMP.NAME, sizeof app::EMP.NAME, name);
            app::EMP.BONUSLEVEL = 3;
            app::EMP.COMMISIONLEVEL = 2;
        });
    addRecord(app::WorkDetailFile, [] {
        storeField(app::WDT.WO_NUMBER, sizeof app::WDT.WO_NUMBER, "W1001");
        storeField(app::WDT.PROC, sizeof app::WDT.PROC, "DUCT-RES");
        storeField(app::WDT.DESCRIPTION, sizeof app::WDT.DESCRIPTION,
                   "Residential duct cleaning, up to 10 vents");
        app::WDT.ITEMNUMBER = 1;
        app::WDT.QUANTITY = 1;
        app::WDT.CHARGE = 189;
    });
    for (int32_t date : {72800, 72900})
        addRecord(app::WorkRecommendationFile, [&] {
            storeField(app::WRC.WORKORDER_NUMBER, sizeof app::WRC.WORKORDER_NUMBER, "W1001");
            storeField(app::WRC.PROC, sizeof app::WRC.PROC, "DRYER");
            storeField(app::WRC.COMMENT, sizeof app::WRC.COMMENT, "Lint build-up behind the dryer");
            app::WRC.DATE = date;
        });
    // C1042 has two of the four work orders, so the browse of one customer's orders has rows to
    // show.
    storeField(app::SelectedCustomerId, sizeof app::SelectedCustomerId, "C1042");
    struct Shot {
        ui::Task<void> (*procedure)();
        const ui::WindowResource& window;
        const char* file;
        int cancel; // the button that leaves the window
    };
    // The browses are left through button 6, while the forms have numbers of their own: 24, 8, 15
    // and 11. With a wrong number the window would stay open and the wait at the end of the loop
    // would fail.
    const Shot shots[] = {
        {&app::BRWSECUSTNAME, app::kCustomerNameBrowseWindow, "browse-customer-by-name.png", 6},
        {&app::BRWSCUSTID, app::kCustomerIdBrowseWindow, "browse-customer-by-id.png", 6},
        {&app::BRWSCUSTWO, app::kCustomerWorkOrderBrowseWindow, "browse-customer-work-orders.png",
         6},
        {&app::BRWSEWONUMBER, app::kWorkOrderNumberBrowseWindow, "browse-work-orders-by-number.png",
         6},
        {&app::BRWSOPENWO, app::kOpenWorkOrderBrowseWindow, "browse-open-work-orders.png", 6},
        {&app::BRWSEWOSCHEDDATE, app::kScheduledWorkOrderBrowseWindow,
         "browse-work-orders-by-date.png", 6},
        {&recommendations, app::kRecommendationBrowseWindow, "browse-recommendations.png", 6},
        {&app::BRWSPROC, app::kProcedureBrowseWindow, "browse-procedure-codes.png", 6},
        {&app::BRWSEMPLOYEE, app::kEmployeeBrowseWindow, "browse-employees.png", 6},
        {&procedureForm, app::kProcedureFormWindow, "form-update-procedure.png", 24},
        {&employeeForm, app::kEmployeeFormWindow, "form-update-employee.png", 8},
        {&detailForm, app::kDetailFormWindow, "form-update-detail-line.png", 15},
        {&recommendationForm, app::kRecommendationFormWindow, "form-update-recommendation.png", 11},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.file);
        startProcedure(shot.procedure, 0);
        const char* name = shot.window.name;
        ASSERT_TRUE(uitest::pumpUntil([name] { return ui::findOpenWindow(name) != nullptr; }));
        uitest::settle();
        ui::Window& window = *ui::findOpenWindow(name);
        // Control 1 is a list in the browses. Where it is something else the cast gives null and
        // the row check is skipped.
        if (auto* list = dynamic_cast<ui::ListControl*>(window.widget(1))) {
            EXPECT_GT(list->rowCount(), 0);
        }
        expectReadable(window, shot.file);
        save(window, shot.file);
        window.press(shot.cancel);
        // The procedure must have ended before the next round, so that its window cannot get in
        // the way of the one opened next.
        ASSERT_TRUE(waitUntilDone());
    }
}
