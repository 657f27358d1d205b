#pragma once
#include "app/forms/FormEngine.h"
#include "platform/ui/Task.h"

#include <cstdint>

// What the detail-line and recommendation forms share about their procedure codes: the check
// that a code is on the price list, and the "..." button that picks one from it.
namespace qz::app {

// Reads the procedure of the code into the procedure buffer; when there is none, message 11
// names the field ("WDT:Proc") and the answer is false.
ui::Task<bool> procedureOnFile(const uint8_t (&code)[20], const char* fieldLabel);
// Picks a procedure from the price list, which opens on the code: true when one was picked,
// and then the code is the picked one and the procedure buffer holds it.
ui::Task<bool> pickProcedure(uint8_t (&code)[20]);

} // namespace qz::app
