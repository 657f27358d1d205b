#pragma once
#include "drivers/frame/Dispatch.h"

// IMPORTFILE: the declaration's records built from an existing table and its indexes, chosen
// through the run time's file dialogs.
namespace qz::db3 {

int importFile(frame::Call& call);

} // namespace qz::db3
