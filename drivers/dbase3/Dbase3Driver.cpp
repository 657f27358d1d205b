#include "drivers/dbase3/Dbase3.h"

#include "drivers/frame/DeclaredText.h"
#include "platform/core/Operations.h"

namespace qz::db3 {
namespace {

int checkField(const frame::FieldInfo& field) {
    if (!frame::fieldTypeAccepted(field, kStoredTypes, kOverlayTypes)) return err::UnsupportedType;
    if (field.overlay || field.isGroup()) return err::None;
    if (field.type == 18 && field.declaredLength > kMaxStringLength)
        return err::DeclarationMismatch;
    if (field.dimensions > 0) return err::DeclarationMismatch;
    return err::None;
}

int buildFields(Db3File& rec, const FileDeclaration& file) {
    if (int e = frame::decodeTypeDescriptor(file.typeDescriptor, frame::kUnboundedDescriptor,
                                            rec.fields))
        return e;
    for (const frame::FieldInfo& field : rec.fields)
        if (int e = checkField(field)) return e;
    return err::None;
}

int buildKeys(Db3File& rec, const FileDeclaration& file) {
    for (KeyDescriptor* descriptor : frame::declaredKeys(file)) {
        auto key = std::make_unique<Db3Key>();
        const auto number = static_cast<uint8_t>(rec.keys.size());
        if (int e = frame::declareKey(*descriptor, rec.fields, number, *key)) return e;
        descriptor->driverKey = key.get();
        rec.keys.push_back(std::move(key));
    }
    return err::None;
}

int buildMemos(Db3File& rec, const FileDeclaration& file) {
    for (MemoDescriptor* descriptor : frame::declaredMemos(file)) {
        auto memo = std::make_unique<Db3Memo>();
        frame::declareMemo(*descriptor, memo.get(), *memo);
        rec.memos.push_back(std::move(memo));
    }
    return err::None;
}

int build(Db3File& rec, FileDeclaration& file) {
    if (file.recordLength > kMaxRecordLength) return err::DeclarationMismatch;
    rec.fileName = frame::declaredText(file.name, file.nameLength);
    rec.owner = frame::declaredText(file.owner, file.ownerLength);
    rec.options = frame::declaredText(file.secondName, file.secondNameLength);
    rec.attributes = frame::fileAttributeBits(file.attributes);
    rec.record = file.record;
    rec.recordLength = file.recordLength;
    rec.declaration = &file;
    if (int e = buildFields(rec, file)) return e;
    if (int e = buildKeys(rec, file)) return e;
    return buildMemos(rec, file);
}

const frame::Driver kDriver{
    .registration = &DB3$DRVREG,
    .attach = &frame::attachRecord<Db3File, &build>,
    .release = &frame::releaseRecord<Db3File>,
    .state = &frame::recordState<Db3File>,
    .afterOperation = nullptr,
    .options = nullptr,
    .handlers = frame::HandlerTable(),
    // The driver answers REGISTER with its name and validates a file read-only.
    .send = {.validateMode = access::Read | access::DenyNone, .registerText = "dBase3"},
};

} // namespace

const frame::Driver& driver() {
    return kDriver;
}

} // namespace qz::db3

extern "C" {

constinit const qz::frame::DriverRegistration DB3$DRVREG = qz::frame::dbase3Registration(&DBASE3);

int32_t DBASE3(uint16_t op, qz::FileDeclaration* file, const uint8_t* args) {
    return qz::frame::dispatch(qz::db3::kDriver, op, file, args);
}
}
