/*
 * Binds the dBase III driver to the generic driver frame. A call enters through DBASE3, which
 * hands the operation code, the file declaration and the arguments to frame::dispatch together
 * with one constant descriptor, kDriver, whose handler table maps operation codes to functions.
 * The descriptor also gives the frame a build function that turns a FileDeclaration into a
 * Db3File: plain attributes first, then fields, then keys, then memos. Keys are resolved against
 * the field list, so fields must come before them. The first error ends the build and is returned.
 */
#include "drivers/dbase3/Dbase3.h"

#include "drivers/dbase3/Db3Handlers.h"
#include "drivers/dbase3/Db3Options.h"

#include "drivers/frame/DeclaredText.h"
#include "platform/core/Operations.h"

namespace qz::db3 {
namespace {

// The type test comes first and so covers overlays and groups too; those then skip the length and
// dimension tests. For other fields an array is refused with DeclarationMismatch, as is a type 18
// field declared longer than kMaxStringLength.
int checkField(const frame::FieldInfo& field) {
    if (!frame::fieldTypeAccepted(field, kStoredTypes, kOverlayTypes)) return err::UnsupportedType;
    if (field.overlay || field.isGroup()) return err::None;
    if (field.type == 18 && field.declaredLength > kMaxStringLength)
        return err::DeclarationMismatch;
    if (field.dimensions > 0) return err::DeclarationMismatch;
    return err::None;
}

// Decodes straight into rec.entries and checks the entries afterwards, so rec.entries may already
// be filled when an error is returned.
int buildFields(Db3File& rec, const FileDeclaration& file) {
    if (int e = frame::decodeTypeDescriptor(file.typeDescriptor, frame::kUnboundedDescriptor,
                                            rec.entries))
        return e;
    for (const frame::FieldInfo& field : rec.entries)
        if (int e = checkField(field)) return e;
    return err::None;
}

int buildKeys(Db3File& rec, const FileDeclaration& file) {
    if (frame::declaredKeys(file).size() > kMaxKeysOrMemos) return err::DeclarationMismatch;
    for (KeyDescriptor* descriptor : frame::declaredKeys(file)) {
        auto key = std::make_unique<Db3Key>();
        // The size before the push is the index the key will have in rec.keys, so numbers start at
        // 0 and the third key gets 2.
        const auto number = static_cast<uint8_t>(rec.keys.size());
        if (int e = frame::declareKey(*descriptor, rec.entries, number, *key)) return e;
        // The descriptor keeps a raw pointer to an object owned by rec.keys. Growth of the vector
        // moves the unique_ptr, not the Db3Key, so the pointer stays valid until rec drops the
        // key.
        descriptor->driverKey = key.get();
        rec.keys.push_back(std::move(key));
    }
    return err::None;
}

int buildMemos(Db3File& rec, const FileDeclaration& file) {
    if (frame::declaredMemos(file).size() > kMaxKeysOrMemos) return err::DeclarationMismatch;
    for (MemoDescriptor* descriptor : frame::declaredMemos(file)) {
        auto memo = std::make_unique<Db3Memo>();
        // The same heap object goes in as pointer and as reference; its address does not change
        // when rec.memos takes ownership on the next line.
        frame::declareMemo(*descriptor, memo.get(), *memo);
        rec.memos.push_back(std::move(memo));
    }
    return err::None;
}

int build(Db3File& rec, FileDeclaration& file) {
    // Tested before anything is copied, so an oversized record leaves rec untouched.
    if (file.recordLength > kMaxRecordLength) return err::DeclarationMismatch;
    rec.fileName = frame::declaredText(file.name, file.nameLength);
    rec.owner = frame::declaredText(file.owner, file.ownerLength);
    rec.options = frame::declaredText(file.secondName, file.secondNameLength);
    rec.attributes = frame::fileAttributeBits(file.attributes);
    rec.record = file.record;
    rec.recordLength = file.recordLength;
    // Keeps the address, not a copy: the declaration must outlive rec.
    rec.declaration = &file;
    if (int e = buildFields(rec, file)) return e;
    if (int e = buildKeys(rec, file)) return e;
    return buildMemos(rec, file);
}

// OP_OPEN and OP_OPEN_2 share openFile, so a change to that handler affects both operations.
constexpr frame::HandlerTable handlers() {
    frame::HandlerTable t;
    t.on(OP_ADD, &addRecord)
        .on(OP_BOF, &bof)
        .on(OP_BUILD_ALL, &buildAll)
        .on(OP_APPEND, &appendRecord)
        .on(OP_BUILD_DYNAMIC, &buildDynamic)
        .on(OP_BUILD_KEY, &buildKey)
        .on(OP_CLOSE, &closeFile)
        .on(OP_COPY, &copyFile)
        .on(OP_CREATE, &createFile)
        .on(OP_DELETE, &deleteRecord)
        .on(OP_DUPLICATE_ANY, &duplicateAny)
        .on(OP_EMPTY, &emptyFile)
        .on(OP_EOF, &eof)
        .on(OP_GET_BY_KEY, &getByKey)
        .on(OP_GET_BY_POINTER, &getByPointer)
        .on(OP_GET_BY_KEY_POINTER, &getByKeyPointer)
        .on(OP_HOLD_NEXT, &holdNext)
        .on(OP_HOLD_NEXT_TIMED, &holdNextTimed)
        .on(OP_LOCK, &lockFile)
        .on(OP_LOCK_TIMED, &lockFileTimed)
        .on(OP_NAME, &fileName)
        .on(OP_NEXT, &next)
        .on(OP_OPEN, &openFile)
        .on(OP_OPEN_2, &openFile)
        .on(OP_PACK, &packFile)
        .on(OP_POINTER, &pointer)
        .on(OP_KEY_POINTER, &keyPointer)
        .on(OP_END_BATCH, &endBatch)
        .on(OP_PUT, &putRecord)
        .on(OP_PREVIOUS, &previous)
        .on(OP_RECORDS, &recordCount)
        .on(OP_KEY_RECORDS, &keyRecordCount)
        .on(OP_RELEASE, &releaseRecord)
        .on(OP_REMOVE, &removeFile)
        .on(OP_RENAME, &renameFile)
        .on(OP_SET_FILE, &setFile)
        .on(OP_SET_FILE_KEY, &setFileKey)
        .on(OP_SET_FILE_POINTER, &setFilePointer)
        .on(OP_SET_KEY, &setKey)
        .on(OP_SET_KEY_VALUE, &setKeyValue)
        .on(OP_SET_KEY_RECORD, &setKeyRecord)
        .on(OP_SET_KEY_VALUE_POINTER, &setKeyValuePointer)
        .on(OP_SKIP, &skip)
        .on(OP_UNLOCK, &unlockFile)
        .on(OP_BYTES, &byteCount)
        .on(OP_PUT_POINTER, &putRecordAt)
        .on(OP_BEGIN_BATCH, &beginBatch)
        .on(OP_DUPLICATE_KEY, &duplicateKey)
        .on(OP_WATCH_NEXT, &watchNext)
        .on(OP_POSITION, &position)
        .on(OP_KEY_POSITION, &keyPosition)
        .on(OP_RESET_FILE, &resetFile)
        .on(OP_RESET_KEY, &resetKey)
        .on(OP_NO_MEMO_NEXT, &noMemoNext)
        .on(OP_GET_BY_POSITION, &getByPosition)
        .on(OP_GET_BY_KEY_POSITION, &getByKeyPosition)
        .on(OP_CURRENT_KEY, &currentKey);
    return t;
}

// No automatic commit follows an operation: the after-operation step is left out.
const frame::Driver kDriver{
    .registration = &DB3$DRVREG,
    .attach = &frame::attachRecord<Db3File, &build>,
    .release = &frame::releaseRecord<Db3File>,
    .state = &frame::recordState<Db3File>,
    .afterOperation = nullptr,
    .options = &sendOption,
    .handlers = handlers(),
    // The driver answers REGISTER with its name and validates a file read-only.
    .send = {.validateMode = access::Read | access::DenyNone, .registerText = "dBase3"},
};

} // namespace

// Returns the descriptor that DBASE3 dispatches through, so both routes reach the same handlers.
const frame::Driver& driver() {
    return kDriver;
}

} // namespace qz::db3

extern "C" {

// constinit makes the compiler reject run-time initialisation, so the registration is complete
// before dynamic initialisers run. It holds the address of DBASE3, while kDriver holds the address
// of the registration.
constinit const qz::frame::DriverRegistration DB3$DRVREG = qz::frame::dbase3Registration(&DBASE3);

int32_t DBASE3(uint16_t op, qz::FileDeclaration* file, const uint8_t* args) {
    return qz::frame::dispatch(qz::db3::kDriver, op, file, args);
}
}
