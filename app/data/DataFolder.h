#pragma once

// The data folder: the program and the data tool work on the data files of their current
// directory, which --data DIR changes.
namespace qz::app {

// Makes dir the current directory. 0, or prints "<program>: <dir>: <reason>" to stderr and
// returns the exit status 2.
int enterDataFolder(const char* program, const char* dir);

} // namespace qz::app
