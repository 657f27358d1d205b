#pragma once
#include <cstdint>

// The customer ID a customer browse hands to the customer work-order browse it starts.
namespace qz::app {

extern uint8_t SelectedCustomerId[20];

} // namespace qz::app
