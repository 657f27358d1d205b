// The merge on the demo data of `qzdata seed` (100,000 customers by default), through its
// progress window in slices of about 1000 bytes of customers, beside `qzdata export` writing
// the same customers into a dBase III table. Run in a scratch folder (the data goes into
// ./merge_data): merge_bench [customers].
#include "app/batch/MergeProcess.h"
#include "app/forms/ShowWarning.h"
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

ui::Task<void> mergeAndNote(bool* done) {
    auto run = app::runMerge();
    co_await run;
    *done = true;
}

} // namespace

int main(int argc, char** argv) {
    const std::string customers = argc > 1 ? argv[1] : "100000";
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app::installWarningService();
    std::filesystem::remove_all("merge_data");
    const std::string seed =
        std::string(QZDATA_BINARY) + " seed merge_data --customers " + customers + " > /dev/null";
    if (std::system(seed.c_str()) != 0 || chdir("merge_data") != 0) return 1;

    const auto exportStart = Clock::now();
    if (std::system(
            (std::string(QZDATA_BINARY) + " export CUSTOMER EXPORT.DBF > /dev/null").c_str()) != 0)
        return 1;
    const double exported = millisecondsSince(exportStart);

    bool done = false;
    const auto mergeStart = Clock::now();
    ui::start(mergeAndNote(&done));
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents);
    const double merged = millisecondsSince(mergeStart);

    std::printf("merge of %s customers (each with its work orders and recommendations read)\n",
                customers.c_str());
    std::printf("  merge through the progress window   %9.1f ms\n", merged);
    std::printf("  qzdata export CUSTOMER EXPORT.DBF   %9.1f ms\n", exported);
    std::printf("  ratio                               %9.2f\n", merged / exported);
    return 0;
}
