/*
 * Ties a file declaration to the driver's own record and undoes that tie. Attaching copies the
 * declared names and attributes, builds the table description and then points the declared keys
 * and memos into it. Those pointers go both ways, so release clears the declaration's side before
 * the record is deleted.
 */
#include "drivers/frame/DeclarationParts.h"
#include "drivers/frame/DeclaredText.h"
#include "drivers/stormbay/SbyHandlers.h"
#include "platform/core/Operations.h"

#include <new>

namespace qz::sby {
namespace {

int build(SbyFileRecord& rec, FileDeclaration& file) {
    rec.name = frame::declaredText(file.name, file.nameLength);
    rec.secondName = frame::declaredText(file.secondName, file.secondNameLength);
    rec.owner = frame::declaredText(file.owner, file.ownerLength);
    rec.attributes = frame::fileAttributeBits(file.attributes);
    rec.record = file.record;
    rec.recordLength = file.recordLength;
    // Set before anything can fail, because unbindDescriptors reaches the descriptors through it
    // on the error path.
    rec.declaration = &file;
    if (const int e = buildTableDef(file, rec.def)) return e;
    bindDescriptors(rec);
    return err::None;
}

} // namespace

void bindDescriptors(SbyFileRecord& rec) {
    SbyTableDef& def = rec.definition();
    for (SbyKey& key : def.keys)
        if (key.declaration) key.declaration->driverKey = &key;
    const auto memos = frame::declaredMemos(*rec.declaration);
    // Stops at the shorter of the two lists.
    for (size_t m = 0; m < memos.size() && m < def.memos.size(); ++m) {
        memos[m]->buffer = def.memos[m].buffer.data();
        memos[m]->driverMemo = &def.memos[m];
    }
}

void unbindDescriptors(SbyFileRecord& rec) {
    for (KeyDescriptor* key : frame::declaredKeys(*rec.declaration)) key->driverKey = nullptr;
    for (MemoDescriptor* memo : frame::declaredMemos(*rec.declaration)) {
        memo->buffer = nullptr;
        memo->driverMemo = nullptr;
    }
}

int attachFile(FileDeclaration* file) {
    std::unique_ptr<SbyFileRecord> rec(new (std::nothrow) SbyFileRecord);
    if (!rec) return err::NoMemory;
    if (const int e = build(*rec, *file)) {
        // The record is deleted on return, so no descriptor may still point into it.
        unbindDescriptors(*rec);
        return e;
    }
    // Ownership passes to the declaration only after success; releaseFile takes it back.
    file->driverFile = rec.release();
    return err::None;
}

// Needs an attached file, since the record is used without a null test.
void releaseFile(FileDeclaration* file) {
    auto* rec = static_cast<SbyFileRecord*>(file->driverFile);
    // Every operation that releases closes first; a table still open is closed so that its
    // locks and its use of the DOS file go with it.
    if (rec->open) closeTable(*rec);
    unbindDescriptors(*rec);
    delete rec;
    file->driverFile = nullptr;
}

} // namespace qz::sby
