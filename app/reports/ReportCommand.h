#pragma once
#include "platform/ui/Task.h"

#include <string>
#include <utility>
#include <vector>

// A report printed without windows, for scripts and scheduled jobs: the criteria start at
// their initial values, the options given change them, and the pages go into a PDF file.
namespace qz::app {

// The exit status: 0 when the PDF was written (or nothing was selected, said on stderr),
// 1 when the PDF or a page image could not be written, 2 for an unknown report or a criterion
// value that is refused. A data file that cannot be opened ends the program with its message.
ui::Task<int> printReportToPdf(std::string report, std::string pdf,
                               std::vector<std::pair<std::string, std::string>> criteria);

} // namespace qz::app
