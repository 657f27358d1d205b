#pragma once
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

// The two customer browses: by last name and by customer ID, both changed through the customer
// form and both handing the highlighted customer to the customer work-order browse (W.O.'s).
// By name also picks a customer for its caller in select mode.
namespace qz::app {

extern const ui::WindowResource& kCustomerNameBrowseWindow; // BRWSECUSTNAME$BROWSEWINDOW
extern const ui::WindowResource& kCustomerIdBrowseWindow;   // BRWSCUSTID$BROWSEWINDOW

ui::Task<void> BRWSECUSTNAME();
ui::Task<void> BRWSCUSTID();

} // namespace qz::app
