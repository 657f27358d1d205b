/*
 * Keeps a table with one entry per data file and opens or closes the file as its count leaves or
 * reaches 0. Procedures bracket their work with useFile and leaveFile, and useCount exposes the
 * same counter by reference.
 */
#include "app/data/UseCounts.h"

#include "app/data/Files.h"
#include "app/data/OpenDataFile.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"

#include <array>

namespace qz::app {
namespace {

struct Use {
    FileDeclaration* file;
    uint16_t accessMode;
    int32_t count;
};

std::array<Use, 7>& uses() {
    static std::array<Use, 7> table{{
        {&CustomerFile, kStandardAccess, 0},
        // Held exclusively only while a merge empties it, then shared like the others.
        {&MergeFile, kStandardAccess, 0},
        {&EmployeeFile, kStandardAccess, 0},
        {&WorkOrderFile, kStandardAccess, 0},
        {&WorkDetailFile, kStandardAccess, 0},
        {&WorkRecommendationFile, kStandardAccess, 0},
        {&ProcedureFile, kStandardAccess, 0},
    }};
    return table;
}

// Matches by address, so only the global declarations themselves are found, not a copy of one.
Use& useOf(const FileDeclaration& file) {
    for (Use& use : uses())
        if (use.file == &file) return use;
    rt::fatal("use count asked for a file the application does not declare");
}

} // namespace

int32_t& useCount(const FileDeclaration& file) {
    return useOf(file).count;
}

void useFile(FileDeclaration& file) {
    Use& use = useOf(file);
    if (use.count == 0) OpenDataFile(file, true, false, use.accessMode);
    ++use.count;
}

void leaveFile(FileDeclaration& file) {
    Use& use = useOf(file);
    // Closes only on the step from 1 to 0, so each call must pair with an earlier useFile.
    if (--use.count == 0) files::close(file);
}

} // namespace qz::app
