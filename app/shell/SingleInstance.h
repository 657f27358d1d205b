#pragma once
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

// One running copy per user and display. The first copy listens on a local socket named after
// both; a later copy asks it to come to the front and ends.
namespace qz::app {

QString instanceSocketName();

// True when a running copy took the request to come to the front.
bool activateRunningCopy(const QString& name);

class InstanceServer {
public:
    InstanceServer();
    ~InstanceServer();
    // Starts listening; onActivate runs each time a later copy asks. False when another copy
    // listens already.
    bool listen(const QString& name, std::function<void()> onActivate);

private:
    std::unique_ptr<QLocalServer> server_;
};

// Brings the frame to the front, restoring it when it is minimised.
void bringFrameToFront();

} // namespace qz::app
