#pragma once
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

// The forms of a work order's lines: a detail line (UPDTWODETAIL) and a recommendation
// (UPDTWORCMND). Both read the owning work order from the work-order buffer, which their caller
// holds, to prime a new line.
namespace qz::app {

extern const ui::WindowResource kDetailFormWindow;         // UPDTWODETAIL$FORMWINDOW
extern const ui::WindowResource kRecommendationFormWindow; // UPDTWORCMND$FORMWINDOW

ui::Task<void> UPDTWODETAIL();
ui::Task<void> UPDTWORCMND();

} // namespace qz::app
