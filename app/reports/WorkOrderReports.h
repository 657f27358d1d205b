#pragma once
#include "app/reports/ReportEngine.h"

// The reports of the catalogue beside the customer listing, each a layout and a selection on
// the report engine.
namespace qz::app {

extern const ReportDefinition kCustomerLabelsReport;   // RPTCUSTLBLS
extern const ReportDefinition kWorkOrderSummaryReport; // RPTWOSMMRY
extern const ReportDefinition kWorkOrderDetailReport;  // RPTWODETAIL
extern const ReportDefinition kTechnicianReport;       // RPRTWOTECH
extern const ReportDefinition kWorkCompletedReport;    // RPRTWORKCMPLTD
extern const ReportDefinition kReceivablesReport;      // RPRTACCTRCVBL

ui::Task<void> SCRNCUSTLBLS();

} // namespace qz::app
