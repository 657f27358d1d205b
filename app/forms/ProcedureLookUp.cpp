/*
 * Looks up a procedure code on the price list, either to check a typed one or to let the user pick
 * another. Both ways share the PRO buffer, and a pick also passes its request and answer through
 * the global call words.
 */
#include "app/forms/ProcedureLookUp.h"

#include "app/data/Files.h"
#include "app/data/Records.h"
#include "app/forms/ShowWarning.h"
#include "app/procedures/CallWords.h"
#include "app/procedures/Procedures.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"

#include <cstring>

namespace qz::app {

ui::Task<bool> procedureOnFile(const uint8_t (&code)[20], const char* fieldLabel) {
    std::memcpy(PRO.PROC, code, sizeof PRO.PROC);
    files::get(ProcedureFile, PRO_PROCSORT);
    if (rt::errorCode() == 0) co_return true;
    auto box = ShowWarning(11, fieldLabel, "Proc", "", "");
    co_await box;
    co_return false;
}

ui::Task<bool> pickProcedure(uint8_t (&code)[20]) {
    const Procedure browse = findProcedure("BRWSPROC");
    if (!browse) co_return false;
    std::memcpy(PRO.PROC, code, sizeof PRO.PROC);
    // Asks the browse for select mode, the value WorkOrderForm.cpp names kSelect.
    CallRequest = 4;
    auto pick = browse();
    co_await pick;
    const bool picked = CallResponse == 1;
    // The pick is the look-up's answer, not the form's.
    CallResponse = 2;
    if (picked) std::memcpy(code, PRO.PROC, sizeof code);
    co_return picked;
}

} // namespace qz::app
