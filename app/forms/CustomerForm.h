#pragma once
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

// The customer form: inserts, changes or deletes the customer in the CUS record buffer as
// CallRequest asks, and answers through CallResponse.
namespace qz::app {

extern const ui::WindowResource kCustomerFormWindow; // UPDTCUSTOMER$FORMWINDOW

ui::Task<void> UPDTCUSTOMER();

} // namespace qz::app
