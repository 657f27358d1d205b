#pragma once

namespace qz::app {

// Sets WRK:AMOUNTDUE of the work order in the record buffer to the sum of quantity times
// charge over its detail lines, whatever their procedure's type: a negative charge lowers it.
// The detail-line buffer is left with whatever was read last.
void ComputeAmountDue();

} // namespace qz::app
