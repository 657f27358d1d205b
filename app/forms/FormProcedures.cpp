/*
 * Enters the six update forms in the procedure table, each under the name of its function.
 */
#include "app/forms/FormProcedures.h"

#include "app/forms/CustomerForm.h"
#include "app/forms/LineForms.h"
#include "app/forms/PriceListForms.h"
#include "app/forms/WorkOrderForm.h"
#include "app/procedures/Procedures.h"

namespace qz::app {

// A new form needs a line here, with the name spelled exactly as its callers pass it.
void registerForms() {
    registerProcedure("UPDTCUSTOMER", &UPDTCUSTOMER);
    registerProcedure("UPDTPROC", &UPDTPROC);
    registerProcedure("UPDTEMPLOYEE", &UPDTEMPLOYEE);
    registerProcedure("UPDTWODETAIL", &UPDTWODETAIL);
    registerProcedure("UPDTWORCMND", &UPDTWORCMND);
    registerProcedure("UPDTWORKORDERS", &UPDTWORKORDERS);
}

} // namespace qz::app
