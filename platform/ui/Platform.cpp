#include "platform/ui/Platform.h"

#include "platform/ui/AppStyle.h"
#include "platform/ui/DriverDialogs.h"
#include "platform/ui/MessageBox.h"

#include "platform/core/Runtime.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>

namespace qz::ui {

namespace {

constexpr char kFatalVariable[] = "JOBLYNX_FATAL_MESSAGE";

void showFatal(const char* message) {
    // Without an application object there is no executable path to start, so nothing is shown.
    auto* app = QCoreApplication::instance();
    if (!app) return;
    QProcess shower;
    shower.setProgram(QCoreApplication::applicationFilePath());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kFatalVariable), QString::fromLocal8Bit(message));
    shower.setProcessEnvironment(env);
    shower.startDetached();
}

} // namespace

void initialise() {
    installDriverDialogs();
    installAppStyle();
}

void endApplication(int status) {
    // Queued to the application object, so exit() runs on that object's thread; without an
    // application the call does nothing.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
}

void installFatalMessage() {
    rt::services().fatal = &showFatal;
}

int runFatalMessageIfAsked(int& argc, char** argv) {
    const QByteArray text = qgetenv(kFatalVariable);
    if (text.isEmpty()) return -1;
    QApplication app(argc, argv);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("JOBLYNX"), QString::fromLocal8Bit(text),
                    QMessageBox::Ok);
    drawOwnTitle(box);
    box.show();
    QObject::connect(&box, &QMessageBox::finished, &app, &QApplication::quit);
    return app.exec() == 0 ? 0 : 1;
}

} // namespace qz::ui
