#pragma once
#include <string>

// The desktop's calculator, the first one of the usual ones found on PATH.
namespace qz::app {

// Empty when there is none.
std::string findCalculator();

} // namespace qz::app
