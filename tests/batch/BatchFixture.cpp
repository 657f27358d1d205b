#include "tests/batch/BatchFixture.h"

#include "app/data/Files.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "platform/ui/ProgressWindow.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <cstring>

namespace qz::test {

std::string number(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "W%05d", n);
    return text;
}

void BatchFixture::SetUp() {
    FilesFixture::SetUp();
    shown.clear();
    pressCancelAtBar = 0;
    ui::setProgressObserver([this](std::string_view text, int bar) {
        shown.push_back({std::string(text), bar});
        if (pressCancelAtBar > 0 && bar >= pressCancelAtBar) {
            pressCancelAtBar = 0;
            if (ui::Window* w = ui::findOpenWindow(ui::kProgressWindow.name))
                w->press(ui::progress::CancelButton);
        }
    });
}

void BatchFixture::TearDown() {
    ui::setProgressObserver({});
    FilesFixture::TearDown();
}

void BatchFixture::addWorkOrders(const std::vector<Order>& orders) {
    files::create(app::WorkOrderFile);
    ASSERT_EQ(rt::errorCode(), 0);
    Station other(app::WorkOrderFile);
    FileDeclaration* const joined[] = {&other.decl};
    ASSERT_EQ(files::beginTransaction(joined, 2), 0);
    for (const Order& o : orders) {
        app::WorkOrderRecord& w = other.workOrder();
        std::memset(&w, 0, sizeof w);
        storeField(w.WO_NUMBER, sizeof w.WO_NUMBER, o.number);
        storeField(w.CUSTOMERID, sizeof w.CUSTOMERID, "C1");
        storeField(w.TECHNICIAN, sizeof w.TECHNICIAN, "");
        storeField(w.JOBCODE, sizeof w.JOBCODE, "");
        storeField(w.STATUS, sizeof w.STATUS, o.status);
        w.AMOUNTDUE = o.due;
        files::add(other.decl);
        ASSERT_EQ(rt::errorCode(), 0) << o.number;
    }
    ASSERT_EQ(files::commit(joined), 0);
}

std::vector<Order> BatchFixture::storedWorkOrders() {
    std::vector<Order> out;
    Station other(app::WorkOrderFile);
    files::setFile(other.decl);
    for (;;) {
        files::next(other.decl);
        if (rt::errorCode() != 0) break;
        const app::WorkOrderRecord& w = other.workOrder();
        out.push_back({fieldText(w.WO_NUMBER, sizeof w.WO_NUMBER),
                       fieldText(w.STATUS, sizeof w.STATUS), w.AMOUNTDUE});
    }
    return out;
}

} // namespace qz::test
