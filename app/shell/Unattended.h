#pragma once
#include "platform/ui/Task.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Runs one process of the program without windows, for scripts and scheduled jobs: on Qt's
// offscreen platform, with every message written to stderr and answered with its default
// button, and the progress window's percentage printed on stderr.
namespace qz::app {

// The exit status: 0 when the process did its work, 1 when it could not (a file that could
// not be opened or a record that could not be written; the message says which), 2 for a
// process the program does not have.
int runUnattended(int& argc, char** argv, const std::string& process,
                  std::vector<std::pair<std::string, std::string>> criteria);
// The same for any such task; it returns the exit status.
int runWithoutWindows(int& argc, char** argv, const std::function<ui::Task<int>()>& task);

} // namespace qz::app
