#pragma once
#include "app/browse/BrowseWindow.h"
#include "app/browse/PagedList.h"
#include "platform/core/Declarations.h"
#include "platform/ui/Task.h"

#include <span>

// What makes one browse window of the application: its window, the page it shows (file, key,
// columns, hidden fields, range, related look-ups), its locator, its update form and its extra
// button. The engine (BrowseEngine.h) does everything else the same way for every browse.
namespace qz::app {

struct ExtraButtonDef {
    const char* procedure = nullptr; // started on a new thread; the button is off without it
    void (*handOver)() = nullptr;    // runs with the highlighted row in the record buffer
};

struct BrowseDefinition {
    const BrowseWindow* window;
    const char* placementSection;
    PageSource page;
    std::span<FileDeclaration* const> files; // opened for the window's life
    LocatorDef locator;
    void (*primeInsert)() = nullptr;  // runs on the cleared buffer before an insert
    const char* updateForm = nullptr; // the form procedure, found by name when it is needed
    ExtraButtonDef extra = {};
};

} // namespace qz::app
