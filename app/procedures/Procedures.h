#pragma once
#include "platform/ui/Task.h"

#include <string_view>

// The procedures the main menu starts, found by name. Each part of the application registers
// its procedures at start-up; menu items whose procedure is not registered are disabled.
namespace qz::app {

using Procedure = ui::Task<void> (*)();

void registerProcedure(std::string_view name, Procedure procedure);
// nullptr when no procedure has that name.
Procedure findProcedure(std::string_view name);

} // namespace qz::app
