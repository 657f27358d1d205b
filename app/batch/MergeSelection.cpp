/*
 * Tests records against the two global criteria blocks and changes nothing. The merge asks about
 * the customer first, then about its work orders, then about the recommendations of the chosen
 * one. The ADC test is applied inside the work order test and once more after the search, because
 * a customer without a passing work order must still satisfy it.
 */
#include "app/batch/MergeSelection.h"

#include "app/batch/MergeCriteria.h"
#include "platform/core/Text.h"

#include <string_view>

namespace qz::app {

namespace {

template <size_t N> std::string_view textOf(const uint8_t (&field)[N]) {
    return {reinterpret_cast<const char*>(field), N};
}

// Not below the start and not above the end; trailing blanks do not count.
template <size_t N, size_t M> bool inRange(const uint8_t (&value)[N], const TextRange<M>& range) {
    return compareFixed(textOf(value), textOf(range.Start)) >= 0 &&
           compareFixed(textOf(value), textOf(range.End)) <= 0;
}

bool inRange(int32_t day, const DateRange& range) {
    return day >= range.Start && day <= range.End;
}

bool adcIs(const char* option) {
    return equalFixed(textOf(MergeCriteria.Adc), option);
}

} // namespace

bool customerSelected(const CustomerRecord& c) {
    if (MergeCriteria.NameOn && !inRange(c.LASTNAME, Criteria.Name)) return false;
    if (MergeCriteria.ContactOn && !inRange(c.CONTACTAGAIN, MergeCriteria.Contact)) return false;
    return true;
}

// adcSeen covers the customer's work orders read so far, not this one alone. With ADC flags 0, 1,
// 0 it is false, true, true: under "Yes" the third order passes the ADC test although its own flag
// is 0, and under "No" just the first one does.
bool workOrderSelected(const WorkOrderRecord& w, bool adcSeen) {
    if (Criteria.CompletedOn && !inRange(w.COMPLETEDDATE, Criteria.Completed)) return false;
    if (Criteria.ScheduledOn && !inRange(w.SCHEDULED_DATE, Criteria.Scheduled)) return false;
    if (Criteria.TechnicianOn && !inRange(w.TECHNICIAN, Criteria.Technician)) return false;
    if (Criteria.JobCodeOn && !inRange(w.JOBCODE, Criteria.JobCode)) return false;
    if (Criteria.NumberOn && !inRange(w.WO_NUMBER, Criteria.Number)) return false;
    // The status has no flag of its own; the value StatusDontCare switches its test off.
    if (!equalFixed(textOf(Criteria.Status), StatusDontCare) &&
        !equalFixed(textOf(w.STATUS), textOf(Criteria.Status)))
        return false;
    return adcAllows(adcSeen);
}

bool recommendationSelected(const WorkRecommendationRecord& r) {
    return !MergeCriteria.RecommendOn || inRange(r.DATE, MergeCriteria.Recommend);
}

// An option text other than AdcYes and AdcNo lets the customer through.
bool adcAllows(bool adcSeen) {
    if (adcIs(AdcYes)) return adcSeen;
    if (adcIs(AdcNo)) return !adcSeen;
    return true;
}

} // namespace qz::app
