#include "drivers/stormbay/Stormbay.h"

#include "drivers/frame/DeclaredText.h"
#include "platform/core/Operations.h"

namespace qz::sby {
namespace {

bool isString(uint8_t type) {
    return type == 18 || type == 19 || type == 20;
}

int checkField(const frame::FieldInfo& field) {
    if (!frame::fieldTypeAccepted(field, kStoredTypes, kOverlayTypes)) return err::UnsupportedType;
    if (field.overlay) return err::None;
    if (isString(field.type) && field.declaredLength > kMaxStringLength)
        return err::DeclarationMismatch;
    if (field.dimensions > kMaxDimensions) return err::DeclarationMismatch;
    return err::None;
}

int buildFields(SbyFileRecord& rec, const FileDeclaration& file) {
    if (int e = frame::decodeTypeDescriptor(file.typeDescriptor, frame::kUnboundedDescriptor,
                                            rec.fields))
        return e;
    for (const frame::FieldInfo& field : rec.fields)
        if (int e = checkField(field)) return e;
    return err::None;
}

int buildKeys(SbyFileRecord& rec, const FileDeclaration& file) {
    const auto keys = frame::declaredKeys(file);
    if (keys.size() > kMaxKeys) return err::DeclarationMismatch;
    for (KeyDescriptor* descriptor : keys) {
        auto key = std::make_unique<SbyKey>();
        const auto number = static_cast<uint8_t>(rec.keys.size());
        if (int e = frame::declareKey(*descriptor, rec.fields, number, *key)) return e;
        descriptor->driverKey = key.get();
        rec.keys.push_back(std::move(key));
    }
    return err::None;
}

int buildMemos(SbyFileRecord& rec, const FileDeclaration& file) {
    for (MemoDescriptor* descriptor : frame::declaredMemos(file)) {
        if (descriptor->size > kMaxMemoSize) return err::DeclarationMismatch;
        auto memo = std::make_unique<SbyMemo>();
        frame::declareMemo(*descriptor, memo.get(), *memo);
        rec.memos.push_back(std::move(memo));
    }
    return err::None;
}

int build(SbyFileRecord& rec, FileDeclaration& file) {
    if (file.recordLength > kMaxRecordLength) return err::DeclarationMismatch;
    rec.name = frame::declaredText(file.name, file.nameLength);
    rec.secondName = frame::declaredText(file.secondName, file.secondNameLength);
    rec.owner = frame::declaredText(file.owner, file.ownerLength);
    rec.attributes = frame::fileAttributeBits(file.attributes);
    rec.record = file.record;
    rec.recordLength = file.recordLength;
    rec.declaration = &file;
    if (int e = buildFields(rec, file)) return e;
    if (int e = buildKeys(rec, file)) return e;
    return buildMemos(rec, file);
}

const frame::Driver kDriver{
    .registration = &SBY_DRVREG,
    .attach = &frame::attachRecord<SbyFileRecord, &build>,
    .release = &frame::releaseRecord<SbyFileRecord>,
    .state = &frame::recordState<SbyFileRecord>,
    .afterOperation = nullptr,
    .options = nullptr,
    .handlers = frame::HandlerTable(),
    .send = {},
};

} // namespace

const frame::Driver& driver() {
    return kDriver;
}

} // namespace qz::sby

extern "C" {

constinit const qz::frame::DriverRegistration SBY_DRVREG =
    qz::frame::stormbayRegistration(&STORMBAY);

int32_t STORMBAY(uint16_t op, qz::FileDeclaration* file, const uint8_t* args) {
    return qz::frame::dispatch(qz::sby::kDriver, op, file, args);
}
}
