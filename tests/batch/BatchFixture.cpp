/*
 * Seeds the application's files for the batch tests, reads them back, and records what the
 * progress window shows. Seeding and reading go through a Station with its own declaration and
 * buffer, apart from those the procedure under test uses. The observer set in SetUp is the link to
 * a running procedure: it stores each text and bar in shown and can press Cancel from within the
 * run. Read errors end the reading helpers quietly, so tests check the number of records they get.
 */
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
    // Room for the "W", the longest int with its sign (11 characters) and the closing null.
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
            // Cleared before the press, so that a progress update caused by the press, or any
            // later one, does not press again.
            pressCancelAtBar = 0;
            if (ui::Window* w = ui::findOpenWindow(ui::kProgressWindow.name))
                w->press(ui::progress::CancelButton);
        }
    });
}

void BatchFixture::TearDown() {
    // The observer holds this fixture's pointer, so it has to go before the fixture does.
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
        // Clears what the order before left in the record. The time fields, which Order does not
        // have, stay 0.
        std::memset(&w, 0, sizeof w);
        storeField(w.WO_NUMBER, sizeof w.WO_NUMBER, o.number);
        storeField(w.CUSTOMERID, sizeof w.CUSTOMERID, o.customer);
        w.ADC = o.adc;
        w.SCHEDULED_DATE = o.scheduled;
        w.COMPLETEDDATE = o.completed;
        storeField(w.TECHNICIAN, sizeof w.TECHNICIAN, "");
        storeField(w.JOBCODE, sizeof w.JOBCODE, "");
        storeField(w.STATUS, sizeof w.STATUS, o.status);
        w.AMOUNTDUE = o.due;
        files::add(other.decl);
        ASSERT_EQ(rt::errorCode(), 0) << o.number;
    }
    ASSERT_EQ(files::commit(joined), 0);
}

// Fills in number, status and due only; the other fields of each Order keep their defaults and say
// nothing about the stored record.
std::vector<Order> BatchFixture::storedWorkOrders() {
    std::vector<Order> out;
    Station other(app::WorkOrderFile);
    files::setFile(other.decl);
    for (;;) {
        files::next(other.decl);
        // The end of the file arrives as an error code like any other failure, so a read error
        // gives a shorter list.
        if (rt::errorCode() != 0) break;
        const app::WorkOrderRecord& w = other.workOrder();
        Order o;
        o.number = fieldText(w.WO_NUMBER, sizeof w.WO_NUMBER);
        o.status = fieldText(w.STATUS, sizeof w.STATUS);
        o.due = w.AMOUNTDUE;
        out.push_back(o);
    }
    return out;
}

void BatchFixture::addCustomers(
    const std::vector<std::pair<std::string, std::string>>& idAndLastName) {
    files::create(app::CustomerFile);
    ASSERT_EQ(rt::errorCode(), 0);
    Station other(app::CustomerFile);
    for (const auto& [id, last] : idAndLastName) {
        setCustomer(other.customer(), {id.c_str(), "Ann", last.c_str()});
        files::add(other.decl);
        ASSERT_EQ(rt::errorCode(), 0) << id;
    }
}

void BatchFixture::addRecommendations(const std::vector<Recommendation>& recommendations) {
    files::create(app::WorkRecommendationFile);
    ASSERT_EQ(rt::errorCode(), 0);
    Station other(app::WorkRecommendationFile);
    // One reference serves for all records, since each is built in the station's single buffer and
    // added from there.
    auto& r = *reinterpret_cast<app::WorkRecommendationRecord*>(other.buffer.data());
    for (const Recommendation& rec : recommendations) {
        // Blanks, not zeros, so that text fields not set below read as empty.
        std::memset(&r, ' ', sizeof r);
        storeField(r.WORKORDER_NUMBER, sizeof r.WORKORDER_NUMBER, rec.order);
        // Each recommendation gets customer C1, whatever work order it names.
        storeField(r.CUSTOMER_ID, sizeof r.CUSTOMER_ID, "C1");
        storeField(r.PROC, sizeof r.PROC, rec.proc);
        r.DATE = rec.date;
        storeField(r.COMMENT, sizeof r.COMMENT, rec.comment);
        files::add(other.decl);
        ASSERT_EQ(rt::errorCode(), 0) << rec.proc;
    }
}

std::vector<app::MergeRecord> BatchFixture::mergeRows() {
    std::vector<app::MergeRecord> out;
    Station other(app::MergeFile);
    // A merge file that cannot be opened gives no rows, just like an empty one.
    if (rt::errorCode() != 0) return out;
    files::setFile(other.decl);
    for (;;) {
        files::next(other.decl);
        if (rt::errorCode() != 0) break;
        // Copied out, because the next read overwrites the buffer.
        out.push_back(*reinterpret_cast<const app::MergeRecord*>(other.buffer.data()));
    }
    return out;
}

} // namespace qz::test
