#pragma once
#include "platform/ui/Task.h"

#include <QString>

// Started from the desktop menu, the program has no meaningful current directory. It works in
// the folder remembered in JOBLYNX.INI, or offers to create ~/JOBLYNX or to choose a folder
// (for example a network share several desktops use) and remembers the choice.
namespace qz::app {

inline constexpr char kDataSection[] = "Data";
inline constexpr char kDataFolderEntry[] = "Folder";

// True once the current directory is the data folder; false when the user declined.
ui::Task<bool> enterMenuDataFolder();

// The folder offered to a user who has none yet.
QString offeredDataFolder();

} // namespace qz::app
