#pragma once
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

// "Browse Procedure Codes" and "Browse Employee's": the price list and the technicians, each
// changed through its form; the forms call them in select mode to pick a code or a name, and
// they open on the value the caller left in the record buffer.
namespace qz::app {

extern const ui::WindowResource& kProcedureBrowseWindow; // BRWSPROC$BROWSEWINDOW
extern const ui::WindowResource& kEmployeeBrowseWindow;  // BRWSEMPLOYEE$BROWSEWINDOW

ui::Task<void> BRWSPROC();
ui::Task<void> BRWSEMPLOYEE();

} // namespace qz::app
