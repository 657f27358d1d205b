#pragma once
#include "app/reports/Criteria.h"

#include <cstdint>

// The merge's own criteria beside the shared report criteria (Criteria.h): the flag of the
// name range, the contact-again and recommendation date ranges with their flags, and the ADC
// option. They live for the whole run like the report criteria.
namespace qz::app {

struct MergeOnlyCriteria {
    uint8_t NameOn;
    uint8_t ContactOn;
    DateRange Contact;
    uint8_t RecommendOn;
    DateRange Recommend;
    uint8_t Adc[20]; // "Don't Care", "No" or "Yes"
};

extern MergeOnlyCriteria MergeCriteria;

void setInitialMergeCriteria();

inline constexpr char AdcDontCare[] = "Don't Care";
inline constexpr char AdcNo[] = "No";
inline constexpr char AdcYes[] = "Yes";

} // namespace qz::app
