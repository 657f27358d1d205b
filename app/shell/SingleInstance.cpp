/*
 * Keeps one running copy per user and display through a short exchange over a local socket. A
 * later copy connects, sends one line and waits for one line back; the listening copy runs its
 * callback and then answers. Both sides must take the name from the same environment, or they do
 * not meet.
 */
#include "app/shell/SingleInstance.h"

#include "platform/ui/Window.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>
#include <unistd.h>

namespace qz::app {

namespace {

// The line end lets canReadLine() tell a whole message from a part of one.
constexpr char kActivate[] = "activate\n";
constexpr char kDone[] = "ok\n";
// The limit for each single wait, not for the whole exchange.
constexpr int kWaitMs = 3000;

// Replaces slashes and colons too, so a display given as a path still yields one file name.
QString safePart(QString text) {
    for (QChar& c : text)
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-')) c = '_';
    return text;
}

} // namespace

QString instanceSocketName() {
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) display = QStringLiteral("none");
    // User 1000 on display ":0" gets "joblynx-1000-_0".
    const QString leaf = QStringLiteral("joblynx-%1-%2").arg(getuid()).arg(safePart(display));
    // The per-user runtime folder when there is one, so other users cannot reach the socket.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) return QDir(runtime).filePath(leaf);
    return QDir(QDir::tempPath()).filePath(leaf);
}

bool activateRunningCopy(const QString& name) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kWaitMs)) return false;
    socket.write(kActivate);
    if (!socket.waitForBytesWritten(kWaitMs)) return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(kWaitMs)) return false;
    return socket.readLine() == kDone;
}

InstanceServer::InstanceServer() = default;
InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QString& name, std::function<void()> onActivate) {
    server_ = std::make_unique<QLocalServer>();
    // Must be set before listen(), which creates the socket with these access rights.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        // A socket left behind by a copy that died answers no one: take its place.
        if (server_->serverError() != QAbstractSocket::AddressInUseError) return false;
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(kWaitMs)) return false;
        QLocalServer::removeServer(name);
        if (!server_->listen(name)) return false;
    }
    QLocalServer* server = server_.get();
    // With the server as context object, the connection ends when the server is destroyed.
    QObject::connect(server, &QLocalServer::newConnection, server, [server, onActivate] {
        while (QLocalSocket* client = server->nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client,
                             &QLocalSocket::deleteLater);
            QObject::connect(client, &QLocalSocket::readyRead, client, [client, onActivate] {
                // A partial line stays buffered until more data arrives.
                if (!client->canReadLine()) return;
                if (client->readLine() == kActivate) {
                    // Runs before the reply, so the later copy ends after the frame was raised.
                    onActivate();
                    client->write(kDone);
                }
                client->disconnectFromServer();
            });
        }
    });
    return true;
}

void bringFrameToFront() {
    ui::Window* frame = ui::frameWindow();
    QWidget* widget = frame ? frame->placementWidget() : nullptr;
    // Before the frame exists there is nothing to raise, yet the request is still answered.
    if (!widget) return;
    if (widget->isMinimized()) widget->showNormal();
    widget->raise();
    widget->activateWindow();
}

} // namespace qz::app
