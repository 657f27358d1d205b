#pragma once
#include "platform/core/Declarations.h"

#include <span>
#include <string_view>

// The seven file declarations of the application with their keys and memo. They are static
// data for the whole run and shared by every procedure: a driver hangs its per-file record in
// a declaration's slot and its buffers in the key and memo descriptors, so they are not const.
namespace qz::app {

extern FileDeclaration CustomerFile;           // "CUSTOMER", record CUS
extern FileDeclaration MergeFile;              // "MRG", record MRG (dBase III)
extern FileDeclaration EmployeeFile;           // "EMPLOYEE", record EMP
extern FileDeclaration WorkOrderFile;          // "WORKORDR", record WRK
extern FileDeclaration WorkDetailFile;         // table WORKDTL of WRKORDR, record WDT
extern FileDeclaration WorkRecommendationFile; // table WORKRCMD of WRKORDR, record WRC
extern FileDeclaration ProcedureFile;          // "PROC", record PRO

// The seven declarations above.
std::span<FileDeclaration* const> applicationFiles();

// Keys, named as CUS:CUSTIDSORT with the colon as an underscore.
extern KeyDescriptor CUS_CUSTIDSORT;
extern KeyDescriptor CUS_LASTNAMESORT;
extern KeyDescriptor EMP_BYNAME;
extern KeyDescriptor PRO_PROCSORT;
extern KeyDescriptor WRK_WONUMBERSORT;
extern KeyDescriptor WRK_CUSTOMERSORT;
extern KeyDescriptor WRK_SCHEDULEDSORT;
extern KeyDescriptor WRK_SCHEDTECH;
extern KeyDescriptor WRK_WOOPEN;
extern KeyDescriptor WDT_WONUMBERSORT;
extern KeyDescriptor WDT_CUSTOMERSORT;
extern KeyDescriptor WDT_TECHSORT;
extern KeyDescriptor WRC_WORKORDERSORT;
extern KeyDescriptor WRC_CUSTOMERSORT;

// The work order's comment (4000 bytes); its buffer is the driver's, null until the work
// order file is attached.
extern MemoDescriptor WRK_COMMENT;

// How messages name a key: the mixed-case label ("CUS:CustIdSort") of the keys that allow no
// duplicates, the declared label for the others.
std::string_view keyMessageLabel(const KeyDescriptor& key);

} // namespace qz::app
