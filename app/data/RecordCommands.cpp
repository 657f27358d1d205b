#include "app/data/RecordCommands.h"

#include "platform/core/ArgList.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"

namespace qz::app {

void forgetCurrentRecord(FileDeclaration& file) {
    // A skip by no records moves nothing and ends the current record, whatever the sequence.
    ArgPacker args;
    args.long32(0);
    if (file.entry) file.entry(OP_SKIP, &file, args.data());
    rt::clearError();
    rt::takeResult();
}

} // namespace qz::app
