/*
 * Keeps one table of reports, from which the lookup by name, the list of names and the
 * registration of option windows are all drawn, so that a report added there is known to all
 * three.
 */
#include "app/reports/ReportCatalogue.h"

#include "app/procedures/Procedures.h"
#include "app/reports/CustomerList.h"
#include "app/reports/WorkOrderOptions.h"
#include "app/reports/WorkOrderReports.h"

#include <string>

namespace qz::app {

namespace {

struct CatalogueRow {
    const ReportDefinition* report;
    const char* optionWindow;
    Procedure start;
};

const CatalogueRow kCatalogue[] = {
    {&kCustomerListReport, "SCRNCUSTLIST", &SCRNCUSTLIST},
    {&kCustomerLabelsReport, "SCRNCUSTLBLS", &SCRNCUSTLBLS},
    {&kWorkOrderSummaryReport, "SCRNWOSMMRY", &SCRNWOSMMRY},
    {&kWorkOrderDetailReport, "SCRNWODETAIL", &SCRNWODETAIL},
    {&kTechnicianReport, "SCRNWOTECHRPRT", &SCRNWOTECHRPRT},
    {&kWorkCompletedReport, "SCRNWORKCMPLTD", &SCRNWORKCMPLTD},
    {&kReceivablesReport, "SCRNACCTRCVBL", &SCRNACCTRCVBL},
};

} // namespace

// Matches the whole name, case included, against the one in the report's definition, such as
// RPTCUSTLIST, and not against the option window's name in the same row.
const ReportDefinition* findReport(std::string_view name) {
    for (const CatalogueRow& row : kCatalogue)
        if (name == row.report->name) return row.report;
    return nullptr;
}

std::string reportNames() {
    std::string names;
    for (const CatalogueRow& row : kCatalogue) names += std::string(row.report->name) + "\n";
    return names;
}

void registerReports() {
    for (const CatalogueRow& row : kCatalogue) registerProcedure(row.optionWindow, row.start);
}

} // namespace qz::app
