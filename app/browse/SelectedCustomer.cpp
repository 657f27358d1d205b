/*
 * Defines one shared ID buffer that starts as blanks, not zero bytes.
 */
#include "app/browse/SelectedCustomer.h"

namespace qz::app {

uint8_t SelectedCustomerId[20] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                  ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

} // namespace qz::app
