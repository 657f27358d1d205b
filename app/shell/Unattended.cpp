/*
 * Runs one task to its end without showing a window. A process is looked up by name and started
 * through the same function that other windowless work uses. That function sets up an offscreen
 * application, starts the task and runs the event loop until the task's status is passed to
 * ui::endApplication().
 */
#include "app/shell/Unattended.h"

#include "app/batch/BatchClose.h"
#include "app/batch/MergeCommand.h"
#include "app/shell/Startup.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Platform.h"
#include "platform/ui/ProgressWindow.h"
#include "platform/ui/Scheduler.h"

#include <QApplication>
#include <cstdio>
#include <string_view>

namespace qz::app {

namespace {

using CriteriaOptions = std::vector<std::pair<std::string, std::string>>;

struct UnattendedProcess {
    std::string_view name;
    ui::Task<int> (*run)(CriteriaOptions criteria);
};

constexpr UnattendedProcess kProcesses[] = {
    {"BTCHCLOSEWO", [](CriteriaOptions) { return runBatchClose(); }},
    {"BTCHMERGE", &mergeWithCriteria},
};

// The percentage each time it reaches another whole percent, and every other text.
void printProgress(std::string_view text, int barWidth) {
    // Kept between calls. It starts at -1 so that 0 is printed too; widths 0, 0, 1 print two
    // lines.
    static int printedBar = -1;
    const bool percentage = text.ends_with("% Completed");
    if (percentage && barWidth == printedBar) return;
    if (percentage) printedBar = barWidth;
    std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
}

// The function is taken by value, so the coroutine owns it while the task is suspended.
ui::Task<void> runAndEnd(std::function<ui::Task<int>()> run) {
    auto process = run();
    const int status = co_await process;
    ui::endApplication(status);
}

} // namespace

int runUnattended(int& argc, char** argv, const std::string& process, CriteriaOptions criteria) {
    const UnattendedProcess* found = nullptr;
    for (const UnattendedProcess& p : kProcesses)
        if (p.name == process) found = &p;
    if (!found) {
        std::fprintf(stderr, "joblynx: no process %s\n", process.c_str());
        // An unknown name ends here, before any application object is created.
        return 2;
    }
    // Capturing by reference works because runWithoutWindows() does not return before its event
    // loop ends.
    return runWithoutWindows(argc, argv, [found, &criteria] { return found->run(criteria); });
}

int runWithoutWindows(int& argc, char** argv, const std::function<ui::Task<int>()>& task) {
    // No display is needed, whatever the environment offers.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform while this object is constructed, so the variable had to be set first.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("JOBLYNX"));
    QApplication::setQuitOnLastWindowClosed(false);
    ui::setUnattended(true);
    ui::initialise();
    registerProcedures();
    ui::setProgressObserver(&printProgress);
    ui::start(runAndEnd(task));
    return app.exec();
}

} // namespace qz::app
