#pragma once
#include <string>
#include <utility>
#include <vector>

// The program's command line: every option is one row of the table in CommandLine.cpp.
// Options of Qt itself (one dash: -platform, -display, -session ...) are left to Qt.
namespace qz::app {

struct CommandLine {
    std::string dataFolder; // --data DIR; empty: the current directory, or the menu's choice
    bool fromMenu = false;  // --from-menu: started from the desktop menu, no useful directory
    bool help = false;      // --help: print the usage and end
    // --batch-close, --merge: the process run without windows (progress on stderr), then end.
    std::string process;
    std::string report; // --report NAME: print the report without windows ...
    std::string pdf;    // --pdf FILE: ... into this PDF file
    // Criteria options (--name-start M ...), in the order given, for the report or the merge.
    std::vector<std::pair<std::string, std::string>> criteria;
};

// 0 when every argument is understood; otherwise prints what is wrong and the usage to stderr
// and returns the exit status 2.
int parseCommandLine(int argc, char** argv, CommandLine& out);

// One line per option, for --help and for errors.
std::string commandLineUsage();

} // namespace qz::app
