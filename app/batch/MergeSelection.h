#pragma once
#include "app/data/Records.h"

#include <cstdint>

// Which customers, work orders and recommendations the merge takes, by the report criteria
// and the merge's own (MergeCriteria.h). Every test applies only while its flag is on.
namespace qz::app {

// The name range and the contact-again range.
bool customerSelected(const CustomerRecord& customer);
// The completed and scheduled dates, technician, job code and number ranges, the status and
// the ADC option; adcSeen tells whether this or an earlier work order of the customer had ADC.
bool workOrderSelected(const WorkOrderRecord& order, bool adcSeen);
// The recommendation date range.
bool recommendationSelected(const WorkRecommendationRecord& recommendation);
// The ADC option against what the customer's work orders read showed.
bool adcAllows(bool adcSeen);

} // namespace qz::app
