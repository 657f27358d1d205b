/*
 * Runs one report to a PDF file without an option window: it finds the report, resets the
 * criteria, applies the options in order and turns the engine's outcome into a message and an exit
 * status.
 */
#include "app/reports/ReportCommand.h"

#include "app/procedures/CallWords.h"
#include "app/reports/Criteria.h"
#include "app/reports/CriteriaOptions.h"
#include "app/reports/ReportCatalogue.h"

#include <cstdio>

namespace qz::app {

ui::Task<int> printReportToPdf(std::string name, std::string pdf,
                               std::vector<std::pair<std::string, std::string>> criteria) {
    const ReportDefinition* report = findReport(name);
    if (!report) {
        std::fprintf(stderr, "joblynx: there is no report %s; the reports are:\n%s", name.c_str(),
                     reportNames().c_str());
        co_return 2;
    }
    setInitialCriteria();
    for (const auto& [option, value] : criteria)
        if (const std::string refused = setCriterion(option, value); !refused.empty()) {
            // Refused before the report starts, so no data file has been opened for it and no PDF
            // written.
            std::fprintf(stderr, "joblynx: %s\n", refused.c_str());
            co_return 2;
        }
    auto run = runReport(*report, {QString::fromLocal8Bit(pdf.c_str())});
    const ReportResult result = co_await run;
    if (!result.error.isEmpty()) {
        std::fprintf(stderr, "joblynx: %s\n", result.error.toLocal8Bit().constData());
        co_return 1;
    }
    // The engine leaves 1 only after a scan that ran to its end with something printed.
    if (CallResponse != 1) {
        std::fprintf(stderr, "joblynx: %s selected nothing; no PDF written\n", report->name);
        co_return 0;
    }
    std::fprintf(stderr, "joblynx: %d page(s) written to %s\n", result.pages, pdf.c_str());
    co_return 0;
}

} // namespace qz::app
