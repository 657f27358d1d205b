/*
 * Holds the small steps the operations share before they touch the tree: getting access, forming
 * the record image, finding the key argument and encoding keys. A non-zero result from the access
 * functions means the operation must stop. Images and key values are formed with the table's
 * definition, not with the length of the caller's buffer.
 */
#include "drivers/stormbay/Commit.h"
#include "drivers/stormbay/SbyHandlers.h"

#include <algorithm>

namespace qz::sby {

int beginAccess(SbyFileRecord& rec) {
    return BeginAccess(rec.file());
}

int beginWrite(SbyFileRecord& rec) {
    if (const int rc = BeginWrite(rec.file())) return rc;
    return BeginAccess(rec.file());
}

SbyImage recordImage(SbyFileRecord& rec) {
    const uint16_t length = rec.definition().recordLength;
    if (rec.recordLength >= length) return {rec.record, length};
    // With a record length of 100 and a buffer of 80 bytes, the last 20 stay zero. The scratch is
    // refilled by each such call.
    rec.scratch.assign(length, 0);
    std::copy_n(rec.record, rec.recordLength, rec.scratch.begin());
    return rec.scratch;
}

const SbyKey* keyArgument(frame::Call& call) {
    KeyDescriptor* descriptor = call.args.key();
    if (!descriptor || !descriptor->driverKey) return nullptr;
    const auto& keys = fileRecord(call).definition().keys;
    for (const SbyKey& key : keys)
        if (&key == descriptor->driverKey) return &key;
    return nullptr;
}

Bytes keyValue(SbyFileRecord& rec, const SbyKey& key, SbyImage image) {
    return encodeKeyValue(rec.definition(), key, image, charsetOf(rec.declaration->attributes));
}

Bytes entryKey(SbyFileRecord& rec, const SbyKey& key, SbyImage value, const SbyId& record) {
    return makeEntry(rec.table().number, key, value, record).key;
}

std::optional<SbyId> positionRecord(std::string_view text) {
    if (text.size() < 4) return std::nullopt;
    SbyId id;
    std::copy_n(text.begin(), 4, id.begin());
    return id;
}

} // namespace qz::sby
