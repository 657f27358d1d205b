#pragma once
#include <string>
#include <vector>

// Other programs and the cursor.
namespace qz::ui {

// Starts the program with exactly these arguments (no shell); the caller does not wait.
// False when it could not be started.
bool runProgram(const std::string& program, const std::vector<std::string>& arguments = {});
// The first of the programs that is found on PATH, empty when none is.
std::string findProgram(const std::vector<std::string>& candidates);

// Shows the wait cursor while it lives.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace qz::ui
