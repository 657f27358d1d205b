/*
 * Leads from the command line to the running event loop, or ends early with an exit status. Work
 * that needs no window is handed over before the windowed application is created. The windowed
 * start first makes sure that it is the one copy, then initialises the platform, registers the
 * procedures and starts the frame as a task. Nothing of that task's windows works until app.exec()
 * runs the loop.
 */
#include "app/shell/Startup.h"

#include "app/batch/BatchClose.h"
#include "app/batch/MergeProcess.h"
#include "app/batch/MergeWindow.h"
#include "app/browse/BrowseProcedures.h"
#include "app/data/DataFolder.h"
#include "app/forms/FormProcedures.h"
#include "app/forms/ShowWarning.h"
#include "app/procedures/Procedures.h"
#include "app/procedures/ThreadRecords.h"
#include "app/reports/ReportCatalogue.h"
#include "app/reports/ReportCommand.h"
#include "app/shell/AppPicture.h"
#include "app/shell/CommandLine.h"
#include "app/shell/MainFrame.h"
#include "app/shell/MenuDataFolder.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/Unattended.h"

#include "platform/ui/Platform.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace qz::app {

namespace {

// From the menu, the frame opens only once the data folder is settled.
// (g++ 12 never starts a coroutine whose first statement awaits inside an if condition.)
ui::Task<void> mainFromMenu() {
    const bool entered = co_await enterMenuDataFolder();
    if (entered) co_await MAIN();
}

} // namespace

// Shared by the windowed start and by runWithoutWindows(), so both know the same procedures.
void registerProcedures() {
    installWarningService();
    giveEachThreadItsOwnRecords();
    registerForms();
    registerBrowses();
    registerProcedure("BTCHCLOSEWO", &BTCHCLOSEWO);
    registerReports();
    registerProcedure("BTCHMERGE", &BTCHMERGE);
    registerProcedure("SCRNMERGE", &SCRNMERGE);
}

QString helpTextFile() {
    // The macro holds a path relative to the program's folder. Qt needs the application object to
    // exist before it can tell that folder.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                           QStringLiteral(JOBLYNX_HELP_FROM_PROGRAM));
}

int runApplication(int& argc, char** argv) {
    // A negative result means that no message was asked for; 0 and above is the exit status.
    if (int shown = ui::runFatalMessageIfAsked(argc, argv); shown >= 0) return shown;
    CommandLine options;
    if (int refused = parseCommandLine(argc, argv, options)) return refused;
    if (options.help) {
        std::fputs(commandLineUsage().c_str(), stdout);
        return 0;
    }
    // Entered before the branches below, so unattended work and reports run in the given folder
    // too.
    if (!options.dataFolder.empty())
        if (int refused = enterDataFolder("joblynx", options.dataFolder.c_str())) return refused;
    if (!options.process.empty())
        return runUnattended(argc, argv, options.process, options.criteria);
    // The options are captured by reference, which holds because the call returns after the task
    // has ended.
    if (!options.report.empty())
        return runWithoutWindows(argc, argv, [&options] {
            return printReportToPdf(options.report, options.pdf, options.criteria);
        });
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("JOBLYNX"));
    // No organization name: the settings then live in ~/.config/JOBLYNX/JOBLYNX.INI.
    QApplication::setQuitOnLastWindowClosed(false);
    const QString socketName = instanceSocketName();
    // A later copy shows nothing: it hands over to the running one and ends.
    if (activateRunningCopy(socketName)) return 0;
    // Lives until app.exec() returns, so later copies are answered throughout the session.
    InstanceServer server;
    // Another copy may have started listening since the check above; it is then asked once more.
    if (!server.listen(socketName, &bringFrameToFront)) {
        activateRunningCopy(socketName);
        return 0;
    }
    ui::installFatalMessage();
    ui::initialise();
    if (const QString help = helpTextFile(); QFileInfo::exists(help))
        ui::setHelpFile(QDir::toNativeSeparators(help).toStdString());
    registerAppPicture();
    QApplication::setWindowIcon(appIcon());
    registerProcedures();
    // This ends app.exec(), since closing the last window does not.
    ui::setAllThreadsEndedHandler([] { QCoreApplication::quit(); });
    // A folder named on the command line has been entered already, so the user is not asked.
    if (options.fromMenu && options.dataFolder.empty())
        ui::start(mainFromMenu());
    else
        ui::start(MAIN());
    return app.exec();
}

} // namespace qz::app
