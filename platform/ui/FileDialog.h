#pragma once
#include "platform/ui/Task.h"

#include <string>

// The platform's open-file dialog, awaited without a nested event loop.
namespace qz::ui {

struct FileChoice {
    bool chosen = false;
    std::string path; // relative to the current directory when inside it
};

// filter: description|pattern|description|pattern...; initialName: its directory part is
// where the dialog starts.
// Texts are Windows-1252.
Task<FileChoice> chooseExistingFile(std::string title, std::string filter, std::string initialName,
                                    std::string defaultExtension, bool several);

// The same for an existing folder (the dialog can also make a new one), starting in
// initialFolder.
Task<FileChoice> chooseFolder(std::string title, std::string initialFolder);

} // namespace qz::ui
