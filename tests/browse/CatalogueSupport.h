/*
 * Fills the application's customer, work order and procedure files with test records. The helpers
 * pass addRecord a function that sets the fields of the file's global record, and addRecord puts
 * the file in use, clears that record, runs the function, adds the result and leaves the file.
 */
#pragma once
#include "app/data/Files.h"
#include "app/data/RecordImage.h"
#include "app/data/Records.h"
#include "app/data/UseCounts.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "tests/forms/support/AppFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

// Records for the browse and form tests on real files, added through the application's own
// declarations before any procedure runs.
namespace qz::test {

// Adds one record to a file of the application through its own declaration.
inline void addRecord(FileDeclaration& file, const std::function<void()>& fill) {
    app::useFile(file);
    // Clearing first keeps values of the previous record out of fields that fill does not set.
    app::clearRecord(file);
    fill();
    files::add(file);
    // The error is read right after the add, before leaveFile can change it. EXPECT lets the
    // function go on, so the file is still left after a failure.
    EXPECT_EQ(rt::errorCode(), 0) << rt::errorText();
    app::leaveFile(file);
}

inline void addCustomerRecords(const std::vector<CustomerValues>& customers) {
    for (const CustomerValues& c : customers)
        addRecord(app::CustomerFile, [&] { setCustomer(app::CUS, c); });
}

struct WorkOrderValues {
    const char* number;
    const char* customer;
    const char* status = "Open";
    int32_t scheduled = 0;
    const char* comment = "";
    int32_t completed = 0;
};

inline void addWorkOrders(const std::vector<WorkOrderValues>& orders) {
    for (const WorkOrderValues& w : orders)
        addRecord(app::WorkOrderFile, [&] {
            storeField(app::WRK.WO_NUMBER, sizeof app::WRK.WO_NUMBER, w.number);
            storeField(app::WRK.CUSTOMERID, sizeof app::WRK.CUSTOMERID, w.customer);
            storeField(app::WRK.STATUS, sizeof app::WRK.STATUS, w.status);
            storeField(app::WRK.TECHNICIAN, sizeof app::WRK.TECHNICIAN, "Earl Vance");
            app::WRK.SCHEDULED_DATE = w.scheduled;
            app::WRK.COMPLETEDDATE = w.completed;
            // The comment has a buffer of its own outside WRK and is skipped when there is none.
            if (app::WRK_COMMENT.buffer)
                storeField(reinterpret_cast<uint8_t*>(app::WRK_COMMENT.buffer),
                           app::WRK_COMMENT.size, w.comment);
        });
}

inline void addProcedure(const char* code, const char* description, double amount) {
    addRecord(app::ProcedureFile, [&] {
        storeField(app::PRO.PROC, sizeof app::PRO.PROC, code);
        storeField(app::PRO.DESCRIPTION, sizeof app::PRO.DESCRIPTION, description);
        storeField(app::PRO.TYPE, sizeof app::PRO.TYPE, "Charge");
        app::PRO.AMOUNT = amount;
    });
}

} // namespace qz::test
