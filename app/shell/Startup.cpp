#include "app/shell/Startup.h"

#include "app/browse/CustomerNameBrowse.h"
#include "app/forms/ShowWarning.h"
#include "app/procedures/Procedures.h"
#include "app/shell/AppPicture.h"
#include "app/shell/MainFrame.h"
#include "app/shell/SingleInstance.h"

#include "platform/ui/Platform.h"
#include "platform/ui/Scheduler.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QFileInfo>

namespace qz::app {

void registerProcedures() {
    installWarningService();
    registerProcedure("BRWSECUSTNAME", &BRWSECUSTNAME);
}

int runApplication(int& argc, char** argv) {
    if (int shown = ui::runFatalMessageIfAsked(argc, argv); shown >= 0) return shown;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("JOBLYNX"));
    // No organization name: the settings then live in ~/.config/JOBLYNX/JOBLYNX.INI.
    QApplication::setQuitOnLastWindowClosed(false);
    const QString socketName = instanceSocketName();
    // A later copy shows nothing: it hands over to the running one and ends.
    if (activateRunningCopy(socketName)) return 0;
    InstanceServer server;
    if (!server.listen(socketName, &bringFrameToFront)) {
        activateRunningCopy(socketName);
        return 0;
    }
    ui::installFatalMessage();
    ui::initialise();
    if (QFileInfo::exists(QStringLiteral(JOBLYNX_HELP_FILE))) ui::setHelpFile(JOBLYNX_HELP_FILE);
    registerAppPicture();
    QApplication::setWindowIcon(appIcon());
    registerProcedures();
    ui::setAllThreadsEndedHandler([] { QCoreApplication::quit(); });
    ui::start(MAIN());
    return app.exec();
}

} // namespace qz::app
