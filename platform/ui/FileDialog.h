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
Task<FileChoice> chooseExistingFile(const std::string& title, const std::string& filter,
                                    const std::string& initialName,
                                    const std::string& defaultExtension, bool several);

} // namespace qz::ui
