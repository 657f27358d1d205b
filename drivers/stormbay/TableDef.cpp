/*
 * Turns a file declaration into the table description the engine works with. The type descriptor
 * is first walked into a flat field list; total sizes are then computed over that list, and
 * fields, keys and memos are built in that order, because key components are checked against the
 * finished fields. Each step returns 0 or an error code, and the first error ends the build. The
 * caller then gets an empty description, not a partly filled one.
 */
#include "drivers/stormbay/TableDef.h"

#include "platform/core/Operations.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <new>
#include <string_view>

namespace qz::sby {
namespace {

// Types the engine stores, and those it accepts only for fields lying over earlier ones.
constexpr uint8_t storedTypes[] = {1, 2, 3, 6, 7, 8, 9, 10, 18, 19, 20, 22};
// Adds types 4, 5, 11, 13 and 14 to the stored ones.
constexpr uint8_t overlayTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 18, 19, 20, 22};

// A null pointer gives no value, while a non-null pointer with length 0 still gives a string, so
// an absent text stays distinct from an empty one.
std::optional<std::string> declaredText(const char* text, uint16_t length) {
    if (!text) return std::nullopt;
    return std::string(clip(std::string_view(text, length)));
}

bool isString(uint8_t type) {
    return type >= 18 && type <= 20;
}

// A group's element size is the extent of its members; the walker reports groups without one.
std::vector<uint64_t> totalSizes(std::span<const frame::FieldInfo> fields) {
    std::vector<uint64_t> extent(fields.size(), 0), total(fields.size(), 0);
    // Runs backwards because members follow their group in the list: by the time a group is
    // reached, its members have already raised its extent.
    for (size_t j = fields.size(); j-- > 0;) {
        const frame::FieldInfo& f = fields[j];
        const uint64_t element = f.isGroup() ? extent[j] : f.elementSize;
        total[j] = element * f.elements;
        if (f.parent >= 0) {
            const size_t p = static_cast<size_t>(f.parent);
            const uint64_t end = uint64_t{f.offset} + total[j] - fields[p].offset;
            // Takes the furthest member end, not a sum, so members lying over each other count
            // once. A group at offset 10 with members at 10 (4 bytes) and 14 (2 bytes) gets extent
            // 6; with 3 elements its total is 18.
            extent[p] = std::max(extent[p], end);
        }
    }
    return total;
}

bool typeAccepted(const frame::FieldInfo& info) {
    const std::span<const uint8_t> accepted = info.overlay ? std::span<const uint8_t>(overlayTypes)
                                                           : std::span<const uint8_t>(storedTypes);
    return std::find(accepted.begin(), accepted.end(), info.type) != accepted.end();
}

int buildField(const frame::FieldInfo& info, uint64_t totalSize, size_t number, SbyField& out) {
    if (!typeAccepted(info)) return err::UnsupportedType;
    // Overlays skip the string length and dimension limits but still have to pass the 16-bit check
    // below.
    if (!info.overlay) {
        if (isString(info.type) && info.declaredLength > limits::StringLength)
            return err::DeclarationMismatch;
        if (info.dimensions > limits::Dimensions) return err::DeclarationMismatch;
    }
    // Sizes and positions are 16-bit words in the stored definition.
    if (totalSize > UINT16_MAX || info.elements > UINT16_MAX || info.offset > UINT16_MAX)
        return err::DeclarationMismatch;
    out.type = info.type;
    // The narrowing of offset, element count and total size loses nothing after the check above:
    // 300 elements of 300 bytes make 90000, over 65535, and are refused there.
    out.offset = static_cast<uint16_t>(info.offset);
    out.name = info.name;
    out.elements = static_cast<uint16_t>(info.elements);
    out.totalSize = static_cast<uint16_t>(totalSize);
    out.liesOver = info.overlay;
    out.number = static_cast<uint16_t>(number);
    if (isString(info.type)) {
        out.declaredLength = info.declaredLength;
        out.picture = info.picture;
    }
    if (info.type == 10 || info.type == 11) out.extra = {info.extra[0], info.extra[1]};
    return 0;
}

// Keeps a pointer to the descriptor, so the declaration must outlive the key.
int buildKey(KeyDescriptor& descriptor, size_t number, SbyTableDef& def, SbyKey& key) {
    key.name = declaredText(descriptor.name, descriptor.nameLength);
    key.secondName = declaredText(descriptor.label, descriptor.labelLength);
    key.number = static_cast<uint8_t>(number);
    key.declaration = &descriptor;
    // A missing component list counts as zero components, which makes an on-request key dynamic in
    // keyAttributes.
    const size_t count = descriptor.components ? descriptor.componentCount : 0;
    key.attributes = keyAttributes(descriptor.attributes, count);
    for (size_t i = 0; i < count; ++i) {
        const int component = descriptor.components[i];
        // Components are field numbers from 1, negative for descending: -3 becomes field index 2,
        // descending. Zero names no field and is refused.
        const size_t field = static_cast<size_t>(component < 0 ? -component : component);
        if (field == 0 || field > def.fields.size()) return err::BadTypeDescriptor;
        if (int e = checkKeyComponent(def.fields[field - 1], def.recordLength)) return e;
        key.parts.push_back({static_cast<uint16_t>(field - 1), component < 0});
    }
    return 0;
}

int buildMemo(const MemoDescriptor& descriptor, SbyMemo& memo) {
    if (descriptor.size > limits::MemoSize) return err::DeclarationMismatch;
    memo.name = declaredText(descriptor.name, descriptor.nameLength);
    memo.secondName = declaredText(descriptor.label, descriptor.labelLength);
    memo.size = descriptor.size;
    memo.attributes = descriptor.attributes;
    memo.buffer.assign(descriptor.size, ' ');
    return 0;
}

int build(const FileDeclaration& declaration, std::span<const frame::FieldInfo> fields,
          SbyTableDef& def) {
    // Computed for the whole list first, since a group's size depends on the fields after it.
    const std::vector<uint64_t> sizes = totalSizes(fields);
    def.fields.resize(fields.size());
    for (size_t i = 0; i < fields.size(); ++i)
        if (int e = buildField(fields[i], sizes[i], i, def.fields[i])) return e;

    const size_t keyCount = declaration.keys ? declaration.keyCount : 0;
    if (keyCount > MaxKeys) return err::DeclarationMismatch;
    // Sized once before filling, so the keys are not moved while they are being built.
    def.keys.resize(keyCount);
    for (size_t k = 0; k < keyCount; ++k)
        if (int e = buildKey(*declaration.keys[k], k, def, def.keys[k])) return e;

    const size_t memoCount = declaration.memos ? declaration.memoCount : 0; // at most 255
    def.memos.resize(memoCount);
    for (size_t m = 0; m < memoCount; ++m)
        if (int e = buildMemo(*declaration.memos[m], def.memos[m])) return e;
    return 0;
}

} // namespace

// Declared 0x4003 gives 0x23 when the key has components and 0x63 when it has none.
uint8_t keyAttributes(uint16_t declared, size_t componentCount) {
    uint8_t attributes = declared & sbykey::FromDeclaration;
    if (declared & keyattr::OnRequest) {
        attributes |= sbykey::NotMaintained;
        if (componentCount == 0) attributes |= sbykey::Dynamic;
    }
    return attributes;
}

Result checkKeyComponent(const SbyField& field, uint16_t recordLength) {
    if (field.elements != 1) return err::BadTypeDescriptor;
    // A field may end exactly at the record's end: with length 100, offset 90 and size 10 pass,
    // size 11 does not.
    if (uint32_t{field.offset} + field.totalSize > recordLength) return err::BadTypeDescriptor;
    return 0;
}

Result buildTableDef(const FileDeclaration& declaration, std::span<const frame::FieldInfo> fields,
                     SbyTableDef& def) {
    // Clears whatever an earlier build left, so a reused def cannot mix two declarations.
    def = SbyTableDef{};
    if (declaration.recordLength > limits::RecordLength) return err::DeclarationMismatch;
    def.recordLength = declaration.recordLength;
    int e = 0;
    try {
        e = build(declaration, fields, def);
    } catch (const std::bad_alloc&) {
        // Running out of memory while building becomes an ordinary error code and takes the same
        // cleanup path as a refused declaration.
        e = err::NoMemory;
    }
    if (e) def = SbyTableDef{};
    return e;
}

Result buildTableDef(const FileDeclaration& declaration, SbyTableDef& def) {
    def = SbyTableDef{};
    // Tested here as well as in the other overload, so an overlong record is refused before its
    // descriptor is walked.
    if (declaration.recordLength > limits::RecordLength) return err::DeclarationMismatch;
    std::vector<frame::FieldInfo> fields;
    if (int e = frame::decodeTypeDescriptor(declaration.typeDescriptor, frame::kUnboundedDescriptor,
                                            fields))
        return e;
    return buildTableDef(declaration, fields, def);
}

} // namespace qz::sby
