#pragma once
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

// The work order form (UPDTWORKORDERS): a new work order is numbered and added at once, so
// that the detail lines and recommendations entered meanwhile refer to it; the form shows the
// lines in an embedded list, picks the customer and the technician through their browses and
// keeps the comment memo under the same checks as the record.
namespace qz::app {

extern const ui::WindowResource kWorkOrderFormWindow; // UPDTWORKORDERS$FORMWINDOW

ui::Task<void> UPDTWORKORDERS();

} // namespace qz::app
