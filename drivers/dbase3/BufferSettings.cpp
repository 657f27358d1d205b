/*
 * Turns a DOS access mode and the BUFFERS number into engine open flags, and chooses or checks the
 * number of pages of an index cache.
 */
#include "drivers/dbase3/BufferSettings.h"

#include "drivers/dbase3/OpenFile.h"
#include "platform/core/FileIo.h"

namespace qz::xb {

uint16_t tableOpenFlags(uint16_t accessMode, uint16_t buffers) {
    uint16_t flags = 0;
    if ((accessMode & access::AccessMask) == access::Read) flags |= openflag::ReadOnly;
    const uint16_t share = accessMode & access::ShareMask;
    if ((share & access::DenyNone) && !(share & access::DenyAll))
        flags |= openflag::Shared | openflag::LockOnDemand | openflag::SingleRecord;
    else if (buffers == 0 && share < access::DenyWrite)
        flags |= openflag::SingleRecordOnly;
    return flags;
}

int indexCachePages(bool singleRecord, uint16_t buffers) {
    if (singleRecord) return SingleRecordIndexPages;
    // A BUFFERS value below the minimum is not raised to it but ignored: 2 gives the default of 10
    // pages, while 3 gives 3.
    if (buffers >= MinIndexPages) return buffers;
    return DefaultIndexPages;
}

Result checkIndexPages(int pages) {
    return pages < MinIndexPages ? code::InvalidCommand : code::Ok;
}

} // namespace qz::xb
