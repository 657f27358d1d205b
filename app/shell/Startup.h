#pragma once
#include <QString>

// The program entry, without main() itself, so window tests can run it too.
namespace qz::app {

// Registers the procedures of the program's parts with the menu.
void registerProcedures();
// The README the help shows, found beside the program in the build tree and in an installed one.
QString helpTextFile();
// Returns the exit status: 0 also when another copy runs already (it is brought to the front).
int runApplication(int& argc, char** argv);

} // namespace qz::app
