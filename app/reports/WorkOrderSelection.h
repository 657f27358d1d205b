#pragma once
#include "app/reports/ReportEngine.h"

#include <cstdint>
#include <span>
#include <string>

// What the work-order reports share: the tests on the work order in the buffer, the look-up
// of its customer and the customer's name.
namespace qz::app {

enum class WorkOrderTest : uint8_t { Number, Scheduled, Completed, Technician, JobCode, Status };

struct TestStep {
    WorkOrderTest test;
    bool flagged;        // applies only while the range's check box is on
    RecordStatus onFail; // Stop ends the scan, Skip reads on
};

// The first failing step's status, Print when all pass.
RecordStatus testWorkOrder(std::span<const TestStep> steps);
// Whether one test passes, whatever its check box.
bool passes(WorkOrderTest test);

// Blank number, technician and job code range ends open while the work-order reports run;
// the accounts receivable opens the first two only.
extern const OpenEnd kWorkOrderOpenEnds[3];

// The summary's and the detail's scan: from the number range's start in number order, the
// number range ending it whatever its box, the other ranges and the status filtering it.
void positionAtNumberStart();
RecordStatus numberOrderTest();

// The work order and customer files: opened by the summary, by-technician and receivables
// reports, and told "QUICKSCAN" by them and the detail report, in this order.
extern FileDeclaration* const kWorkOrderAndCustomer[2];

// The customer of the work order in the buffer.
void lookUpCustomer();

// Clipped first name, a blank, clipped last name of the customer in the buffer, cut at width.
std::string customerFullName(size_t width);

// The report procedure that runs a definition, for the option windows and the menu.
template <const ReportDefinition& Report> ui::Task<void> reportProcedure() {
    auto run = runReport(Report);
    co_await run;
}

} // namespace qz::app
