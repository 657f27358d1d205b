// The batch close on a Stormbay file of work orders, through its progress window in slices of
// about 1000 bytes, beside a plain loop that reads every record in record order and rewrites it
// with the same rule and no window. Each runs on its own copy of the same records. Run in a
// scratch folder (the files are made in ./close and ./loop): batch_close_bench [orders].
#include "app/batch/BatchClose.h"
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/forms/ShowWarning.h"
#include "platform/core/FileCommands.h"
#include "platform/core/FileIo.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "platform/ui/Scheduler.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace qz;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Work orders W000000.. in one transaction; every third is open with nothing due.
bool makeWorkOrders(const char* folder, int count) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    if (chdir(folder) != 0) return false;
    files::create(app::WorkOrderFile);
    files::open(app::WorkOrderFile, access::ReadWrite | access::DenyNone);
    FileDeclaration* const joined[] = {&app::WorkOrderFile};
    files::beginTransaction(joined, 2);
    app::WorkOrderRecord& w = app::WRK;
    for (int i = 0; i < count; ++i) {
        std::memset(&w, 0, sizeof w);
        char number[16];
        std::snprintf(number, sizeof number, "W%06d", i);
        storeField(w.WO_NUMBER, sizeof w.WO_NUMBER, number);
        storeField(w.CUSTOMERID, sizeof w.CUSTOMERID, "C1");
        storeField(w.TECHNICIAN, sizeof w.TECHNICIAN, "Earl Vance");
        storeField(w.JOBCODE, sizeof w.JOBCODE, "Air conditioner service");
        storeField(w.STATUS, sizeof w.STATUS, i % 3 == 2 ? "Completed" : "Open");
        w.AMOUNTDUE = i % 3 == 0 ? 0.0 : 99.5;
        files::add(app::WorkOrderFile);
        if (rt::errorCode() != 0) return false;
    }
    files::commit(joined);
    files::close(app::WorkOrderFile);
    return chdir("..") == 0;
}

// The same walk without a window: read, close when paid, rewrite.
double plainLoop(long& rewritten) {
    const auto start = Clock::now();
    files::open(app::WorkOrderFile, access::ReadWrite | access::DenyNone);
    files::send(app::WorkOrderFile, "QUICKSCAN=on");
    files::setFile(app::WorkOrderFile);
    for (;;) {
        files::next(app::WorkOrderFile);
        if (rt::errorCode() != 0) break;
        app::WorkOrderRecord& w = app::WRK;
        if (w.AMOUNTDUE == 0.0 && fieldText(w.STATUS, sizeof w.STATUS) == "Open")
            storeField(w.STATUS, sizeof w.STATUS, "Completed");
        files::put(app::WorkOrderFile);
        if (rt::errorCode() != 0) break;
        ++rewritten;
    }
    files::send(app::WorkOrderFile, "QUICKSCAN=off");
    files::close(app::WorkOrderFile);
    return millisecondsSince(start);
}

ui::Task<void> closeAndNote(bool* done) {
    auto run = app::runBatchClose();
    co_await run;
    *done = true;
}

double batchClose() {
    bool done = false;
    const auto start = Clock::now();
    ui::start(closeAndNote(&done));
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return millisecondsSince(start);
}

} // namespace

int main(int argc, char** argv) {
    const int orders = argc > 1 ? std::atoi(argv[1]) : 100000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app::installWarningService();
    if (!makeWorkOrders("close", orders) || !makeWorkOrders("loop", orders)) {
        std::fprintf(stderr, "could not make the work orders: error %d\n", rt::errorCode());
        return 1;
    }
    if (chdir("loop") != 0) return 1;
    long rewritten = 0;
    const double loop = plainLoop(rewritten);
    if (chdir("../close") != 0) return 1;
    const double close = batchClose();
    std::printf("batch close of %d work orders (%ld rewritten by the loop)\n", orders, rewritten);
    std::printf("  progress window, slices of 1000 bytes  %9.1f ms\n", close);
    std::printf("  plain read-and-rewrite loop            %9.1f ms\n", loop);
    std::printf("  ratio                                  %9.2f\n", close / loop);
    return 0;
}
