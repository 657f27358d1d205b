/*
 * Builds the starting criteria in one function, used at program start and again at a reset: flags
 * off, both date ranges from 0 to LastDayOf1999.
 */
#include "app/batch/MergeCriteria.h"

#include "platform/core/Text.h"

namespace qz::app {

namespace {

MergeOnlyCriteria initialMergeCriteria() {
    MergeOnlyCriteria c{};
    c.Contact = {0, LastDayOf1999};
    c.Recommend = {0, LastDayOf1999};
    storeField(c.Adc, sizeof c.Adc, AdcDontCare);
    return c;
}

} // namespace

MergeOnlyCriteria MergeCriteria = initialMergeCriteria();

void setInitialMergeCriteria() {
    MergeCriteria = initialMergeCriteria();
}

} // namespace qz::app
