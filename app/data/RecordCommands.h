#pragma once
#include "platform/core/Declarations.h"

// File commands the forms and browses need beside the run time's generic ones.
namespace qz::app {

// Makes the file forget its current record, so that its key position reads blank and the
// next add or locate starts from the record buffer alone. Leaves no error.
void forgetCurrentRecord(FileDeclaration& file);

} // namespace qz::app
