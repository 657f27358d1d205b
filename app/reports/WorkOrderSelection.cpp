/*
 * Decides whether the work order in the WRK buffer belongs in a report by running it through an
 * ordered list of tests against the shared Criteria record. The scan is placed at the start of the
 * number range, testWorkOrder turns the first failing step into Skip or Stop, and lookUpCustomer
 * then fetches the matching customer into CUS. Everything works on these global buffers, so a name
 * built here belongs to whichever customer was loaded last.
 */
#include "app/reports/WorkOrderSelection.h"

#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/reports/Criteria.h"

#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"

#include <cstring>

namespace qz::app {

namespace {

template <size_t F, size_t R> bool within(const uint8_t (&field)[F], const TextRange<R>& range) {
    return compareText(range.Start, field) <= 0 && compareText(field, range.End) <= 0;
}

bool within(int32_t day, const DateRange& range) {
    return range.Start <= day && day <= range.End;
}

// Status has no check box of its own, so it counts as switched on.
bool flagOn(WorkOrderTest test) {
    switch (test) {
    case WorkOrderTest::Number:
        return Criteria.NumberOn != 0;
    case WorkOrderTest::Scheduled:
        return Criteria.ScheduledOn != 0;
    case WorkOrderTest::Completed:
        return Criteria.CompletedOn != 0;
    case WorkOrderTest::Technician:
        return Criteria.TechnicianOn != 0;
    case WorkOrderTest::JobCode:
        return Criteria.JobCodeOn != 0;
    case WorkOrderTest::Status:
        return true;
    }
    return true;
}

} // namespace

bool passes(WorkOrderTest test) {
    switch (test) {
    case WorkOrderTest::Number:
        return within(WRK.WO_NUMBER, Criteria.Number);
    case WorkOrderTest::Scheduled:
        return within(WRK.SCHEDULED_DATE, Criteria.Scheduled);
    case WorkOrderTest::Completed:
        return within(WRK.COMPLETEDDATE, Criteria.Completed);
    case WorkOrderTest::Technician:
        return within(WRK.TECHNICIAN, Criteria.Technician);
    case WorkOrderTest::JobCode:
        return within(WRK.JOBCODE, Criteria.JobCode);
    // The don't-care word in the criteria lets any status through; sizeof less one leaves its
    // terminating null out of the comparison.
    case WorkOrderTest::Status:
        return compareText(Criteria.Status, sizeof Criteria.Status,
                           reinterpret_cast<const uint8_t*>(StatusDontCare),
                           sizeof StatusDontCare - 1) == 0 ||
               compareText(WRK.STATUS, Criteria.Status) == 0;
    }
    return true;
}

// The order of the steps matters, as the first failure decides: a work order past the number range
// with the wrong status too gives Stop, not Skip, when Number is listed first.
RecordStatus testWorkOrder(std::span<const TestStep> steps) {
    for (const TestStep& step : steps)
        if ((!step.flagged || flagOn(step.test)) && !passes(step.test)) return step.onFail;
    return RecordStatus::Print;
}

FileDeclaration* const kWorkOrderAndCustomer[2] = {&WorkOrderFile, &CustomerFile};

const OpenEnd kWorkOrderOpenEnds[3] = {
    {Criteria.Number.End, sizeof Criteria.Number.End},
    {Criteria.Technician.End, sizeof Criteria.Technician.End},
    {Criteria.JobCode.End, sizeof Criteria.JobCode.End},
};

void positionAtNumberStart() {
    std::memcpy(WRK.WO_NUMBER, Criteria.Number.Start, sizeof WRK.WO_NUMBER);
}

// Number may answer Stop because the records arrive in number order: once one lies past the end,
// so do all later ones. The other fields follow no order in this scan, so their failures can only
// skip.
RecordStatus numberOrderTest() {
    static constexpr TestStep kSteps[] = {
        {WorkOrderTest::Number, false, RecordStatus::Stop},
        {WorkOrderTest::Completed, true, RecordStatus::Skip},
        {WorkOrderTest::Scheduled, true, RecordStatus::Skip},
        {WorkOrderTest::Technician, true, RecordStatus::Skip},
        {WorkOrderTest::JobCode, true, RecordStatus::Skip},
        {WorkOrderTest::Status, false, RecordStatus::Skip},
    };
    return testWorkOrder(kSteps);
}

void lookUpCustomer() {
    // The customer number has to be in the key field before the look-up by CUS_CUSTIDSORT.
    std::memcpy(CUS.CUSTOMER_ID, WRK.CUSTOMERID, sizeof CUS.CUSTOMER_ID);
    lookUp(CustomerFile, CUS_CUSTIDSORT);
}

std::string customerFullName(size_t width) {
    std::string name = fieldText(CUS.FIRSTNAME, sizeof CUS.FIRSTNAME) + " " +
                       fieldText(CUS.LASTNAME, sizeof CUS.LASTNAME);
    // With width 5, "Ann" and "Lee" give "Ann L"; a shorter name is not padded.
    if (name.size() > width) name.resize(width);
    return name;
}

} // namespace qz::app
