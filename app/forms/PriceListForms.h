#pragma once
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

// The forms of the price list (UPDTPROC) and of the employees (UPDTEMPLOYEE).
namespace qz::app {

extern const ui::WindowResource kProcedureFormWindow; // UPDTPROC$FORMWINDOW
extern const ui::WindowResource kEmployeeFormWindow;  // UPDTEMPLOYEE$FORMWINDOW

ui::Task<void> UPDTPROC();
ui::Task<void> UPDTEMPLOYEE();

} // namespace qz::app
