#pragma once

// Start-up of the window layer.
namespace qz::ui {

// Installs the drivers' dialogs as the run time's dialog service and the application's style.
// Needs the QApplication.
void initialise();
// Makes fatal errors show their message through a fresh copy of this program (see below).
void installFatalMessage();

// Ends the application's event loop with the status, from any thread.
void endApplication(int status);

// A fatal error is shown by a fresh copy of the program, because the failing one cannot wait
// for a message box. Call first in main(): returns the exit status when this process is that
// copy (it shows the message and ends), or -1 to go on with the normal start.
int runFatalMessageIfAsked(int& argc, char** argv);

} // namespace qz::ui
