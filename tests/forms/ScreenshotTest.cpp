/*
 * Fills a work order with a customer, three lines and a memo, opens it in the work order form and
 * saves two pictures of it. The records must be stored before the form starts, because the form
 * reads them from the files. After the pictures are taken the form is cancelled so that its
 * procedure can end.
 */
#include "app/browse/BrowseProcedures.h"
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/data/UseCounts.h"
#include "app/forms/WorkOrderForm.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "platform/ui/ListControl.h"
#include "platform/ui/Window.h"
#include "tests/browse/CatalogueSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <QPixmap>
#include <cstdlib>
#include <string>

using namespace qz;
using namespace qz::test;

namespace {

class Screenshots : public FilesFixture {};

} // namespace

// The work order form with its lines, status, memo and buttons, on a real X server under a
// window manager, for people to look at: the window alone and the whole screen.
TEST_F(Screenshots, WorkOrderFormWithLinesStatusAndMemo) {
    addCustomerRecords({{"C1042", "Margaret", "Thompson-Whitfield"}});
    addWorkOrders({{"0000000017", "C1042", "Completed", 72700,
                    "Gate code 4417.\r\nDog in the back yard, call before arriving."}});
    const struct {
        int item;
        const char* proc;
        const char* description;
        double quantity, charge;
    } lines[] = {{1, "DUCT", "Duct cleaning, whole house", 1, 189.00},
                 {2, "VENT", "Dryer vent cleaning", 2, 45.50},
                 {3, "DISCOUNT", "Senior or repeat customer discount", 1, -15.00}};
    for (const auto& l : lines)
        addRecord(app::WorkDetailFile, [&] {
            storeField(app::WDT.WO_NUMBER, sizeof app::WDT.WO_NUMBER, "0000000017");
            storeField(app::WDT.PROC, sizeof app::WDT.PROC, l.proc);
            storeField(app::WDT.DESCRIPTION, sizeof app::WDT.DESCRIPTION, l.description);
            app::WDT.ITEMNUMBER = uint8_t(l.item);
            app::WDT.QUANTITY = l.quantity;
            app::WDT.CHARGE = l.charge;
        });
    app::registerBrowses();
    // The form changes the record it finds in app::WRK, so the order is read before the procedure
    // starts and the file stays in use until the window is open.
    app::useFile(app::WorkOrderFile);
    storeField(app::WRK.WO_NUMBER, sizeof app::WRK.WO_NUMBER, "0000000017");
    files::get(app::WorkOrderFile, app::WRK_WONUMBERSORT);
    ASSERT_EQ(rt::errorCode(), 0);
    startProcedure(&app::UPDTWORKORDERS, 2);
    const char* name = app::kWorkOrderFormWindow.name;
    ASSERT_TRUE(uitest::pumpUntil([name] { return ui::findOpenWindow(name) != nullptr; }));
    app::leaveFile(app::WorkOrderFile);
    ui::Window& form = *ui::findOpenWindow(name);
    form.activate();
    // Several rounds of event handling give the window manager and the painting time to finish
    // before the picture is taken.
    for (int i = 0; i < 20; ++i) uitest::settle();
    auto& list = *static_cast<ui::ListControl*>(form.widget(27));
    EXPECT_EQ(list.rowCount(), 3);
    const QPixmap picture = form.placementWidget()->grab();
    ASSERT_FALSE(picture.isNull());
    const std::string folder = QZ_SCREENSHOT_DIR;
    EXPECT_TRUE(picture.save(QString::fromStdString(folder + "/form-work-order.png")));
    // The first picture is drawn by the widget itself; this one captures the root window of the
    // display, so it also shows the frame the window manager adds. It needs the import program on
    // the path, and a missing one fails the check through a non-zero status.
    EXPECT_EQ(
        std::system(("import -window root " + folder + "/form-work-order-screen.png").c_str()), 0);
    // The lines come to 189.00 + 2 * 45.50 - 15.00 = 265.00, which differs from the stored amount,
    // so Cancel asks before it closes.
    form.press(33);
    ASSERT_TRUE(answer(QMessageBox::No)); // the amount due was not stored yet
    ASSERT_TRUE(waitUntilDone());
}
