#pragma once
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

// The four work-order browses: a customer's work orders (for the ID the customer browses hand
// over), all by number, the open ones by number and all by scheduled date. Each row names the
// work order's customer, looked up as the row is read.
namespace qz::app {

extern const ui::WindowResource& kCustomerWorkOrderBrowseWindow;  // BRWSCUSTWO$BROWSEWINDOW
extern const ui::WindowResource& kWorkOrderNumberBrowseWindow;    // BRWSEWONUMBER$BROWSEWINDOW
extern const ui::WindowResource& kOpenWorkOrderBrowseWindow;      // BRWSOPENWO$BROWSEWINDOW
extern const ui::WindowResource& kScheduledWorkOrderBrowseWindow; // BRWSEWOSCHEDDATE$...

ui::Task<void> BRWSCUSTWO();
ui::Task<void> BRWSEWONUMBER();
ui::Task<void> BRWSOPENWO();
ui::Task<void> BRWSEWOSCHEDDATE();

} // namespace qz::app
