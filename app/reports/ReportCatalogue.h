#pragma once
#include "app/reports/ReportEngine.h"

#include <string_view>

// The reports of the program by their procedure names, for the Reports menu and the command
// line.
namespace qz::app {

// nullptr when no report has that name.
const ReportDefinition* findReport(std::string_view name);
// The names, one per line, for messages.
std::string reportNames();
// Registers the option windows the Reports menu starts.
void registerReports();

} // namespace qz::app
