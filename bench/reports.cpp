// Each report of the catalogue over seeded demo data, from its scan to the last PDF page,
// beside a plain loop that only reads the scanned file in the report's key with quick scan
// on: the difference is what selecting, looking up, laying out and writing pages costs. Run in
// a scratch folder: reports_bench [customers] (two work orders each by default of 50,000).
#include "app/data/Files.h"
#include "app/data/UseCounts.h"
#include "app/forms/ShowWarning.h"
#include "app/reports/CustomerList.h"
#include "app/reports/WorkOrderReports.h"

#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/ui/Scheduler.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace qz;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

ui::Task<void> runAndNote(const app::ReportDefinition* report, QString pdf,
                          app::ReportResult* result, bool* done) {
    auto run = app::runReport(*report, {pdf});
    *result = co_await run;
    *done = true;
}

double reportToPdf(const app::ReportDefinition& report, int& pages) {
    bool done = false;
    app::ReportResult result;
    const auto start = Clock::now();
    ui::start(runAndNote(&report, QStringLiteral("bench.pdf"), &result, &done));
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents);
    const double ms = millisecondsSince(start);
    pages = result.pages;
    if (!result.error.isEmpty())
        std::fprintf(stderr, "%s: %s\n", report.name, qPrintable(result.error));
    return ms;
}

double plainScan(const app::ReportDefinition& report, long& records) {
    const auto start = Clock::now();
    app::useFile(*report.scanned);
    files::send(*report.scanned, "QUICKSCAN=on");
    files::setKey(*report.scanned, *report.key);
    for (records = 0;; ++records) {
        files::next(*report.scanned);
        if (rt::errorCode() != 0) break;
    }
    files::send(*report.scanned, "QUICKSCAN=off");
    app::leaveFile(*report.scanned);
    return millisecondsSince(start);
}

} // namespace

int main(int argc, char** argv) {
    const std::string customers = argc > 1 ? argv[1] : "50000";
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app::installWarningService();
    std::filesystem::remove_all("report_bench");
    const std::string seed =
        std::string(QZ_QZDATA) + " seed report_bench --customers " + customers + " --orders 2";
    if (std::system(seed.c_str()) != 0 || chdir("report_bench") != 0) return 1;

    const app::ReportDefinition* const reports[] = {
        &app::kCustomerListReport,    &app::kCustomerLabelsReport, &app::kWorkOrderSummaryReport,
        &app::kWorkOrderDetailReport, &app::kTechnicianReport,     &app::kWorkCompletedReport,
        &app::kReceivablesReport};
    std::printf("%-16s %9s %7s %12s %12s %7s\n", "report", "records", "pages", "to PDF ms",
                "plain ms", "ratio");
    for (const app::ReportDefinition* report : reports) {
        long records = 0;
        int pages = 0;
        const double plain = plainScan(*report, records);
        const double pdf = reportToPdf(*report, pages);
        std::printf("%-16s %9ld %7d %12.1f %12.1f %7.1f\n", report->name, records, pages, pdf,
                    plain, pdf / plain);
    }
    std::filesystem::remove("bench.pdf");
    return 0;
}
