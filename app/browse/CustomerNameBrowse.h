#pragma once
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

// "Browse Customer by Name": the customers in last-name order, changed through the customer
// form; in select mode it picks a customer for its caller.
namespace qz::app {

extern const ui::WindowResource kCustomerNameBrowseWindow; // BRWSECUSTNAME$BROWSEWINDOW

ui::Task<void> BRWSECUSTNAME();

} // namespace qz::app
