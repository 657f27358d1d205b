/*
 * Defines the seven record buffers, which start out as zero bytes.
 */
#include "app/data/Records.h"

namespace qz::app {

CustomerRecord CUS;
EmployeeRecord EMP;
ProcedureRecord PRO;
WorkOrderRecord WRK;
WorkDetailRecord WDT;
WorkRecommendationRecord WRC;
MergeRecord MRG;

} // namespace qz::app
