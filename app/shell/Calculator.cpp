/*
 * Passes a fixed list of calculator program names to the program search and returns its result
 * unchanged.
 */
#include "app/shell/Calculator.h"

#include "platform/ui/Program.h"

namespace qz::app {

std::string findCalculator() {
    return ui::findProgram({"speedcrunch", "gnome-calculator", "kcalc", "galculator",
                            "qalculate-gtk", "qalculate-qt", "mate-calc", "xcalc"});
}

} // namespace qz::app
