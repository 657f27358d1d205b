#pragma once
#include "platform/ui/Window.h"

#include <string_view>

// A procedure window's placement in JOBLYNX.INI, under its section name.
namespace qz::app {

inline constexpr char kIniFile[] = "JOBLYNX.INI";

void restorePlacement(const ui::Window& window, std::string_view section);
void savePlacement(const ui::Window& window, std::string_view section);

} // namespace qz::app
