/*
 * Converts the pointers, counts and flag bits of a file declaration into the per-key and per-memo
 * records a driver keeps. These records also link back to their descriptors, which must outlive
 * them because destructors write null through those links.
 */
#include "drivers/frame/DeclarationParts.h"

#include "drivers/frame/DeclaredText.h"
#include "platform/core/Operations.h"

#include <cstdlib>
#include <cstring>

namespace qz::frame {

std::span<KeyDescriptor* const> declaredKeys(const FileDeclaration& file) {
    if (!file.keys) return {};
    return {file.keys, file.keyCount};
}

std::span<MemoDescriptor* const> declaredMemos(const FileDeclaration& file) {
    if (!file.memos) return {};
    return {file.memos, file.memoCount};
}

// For example, 0x26 has 0x02, 0x04 and 0x20 set and gives 0x01 | 0x02 | 0x10 = 0x13.
uint8_t fileAttributeBits(uint8_t declared) {
    uint8_t bits = 0;
    if (declared & 0x02) bits |= 0x01;
    if (declared & fileattr::CreateAllowed) bits |= 0x02;
    if (declared & 0x08) bits |= 0x04;
    if (declared & fileattr::OemStrings) bits |= 0x10;
    return bits;
}

// Attributes 0x4003 give 0x23, or 0x63 when the key has no components.
uint8_t keyAttributeBits(const KeyDescriptor& key) {
    auto bits = static_cast<uint8_t>(key.attributes & 0x1F);
    if (key.attributes & keyattr::OnRequest) bits |= KEY_ON_REQUEST;
    if (isDynamicIndex(key)) bits |= KEY_DYNAMIC;
    return bits;
}

int keyComponents(const KeyDescriptor& key, const std::vector<FieldInfo>& fields,
                  std::vector<KeyComponent>& out) {
    out.clear();
    if (key.componentCount > 0 && !key.components) return err::BadTypeDescriptor;
    for (uint8_t i = 0; i < key.componentCount; ++i) {
        const int number = key.components[i];
        const size_t field = static_cast<size_t>(std::abs(number));
        // Zero must be refused before field - 1 is used, as it would wrap. With three plain
        // fields, the numbers 2 and -1 become {1, false} and {0, true}.
        if (field == 0 || field > fields.size() || fields[field - 1].elements > 1)
            return err::BadTypeDescriptor;
        out.push_back({static_cast<uint32_t>(field - 1), number < 0});
    }
    return 0;
}

bool isDynamicIndex(const KeyDescriptor& key) {
    return key.componentCount == 0 && (key.attributes & keyattr::OnRequest);
}

int declareKey(KeyDescriptor& descriptor, const std::vector<FieldInfo>& fields, uint8_t number,
               DeclaredKey& key) {
    key.name = declaredText(descriptor.name, descriptor.nameLength);
    key.label = declaredText(descriptor.label, descriptor.labelLength);
    key.attributes = keyAttributeBits(descriptor);
    key.number = number;
    // Set before the components are checked, so a key that fails still clears driverKey when it is
    // destroyed.
    key.descriptor = &descriptor;
    return keyComponents(descriptor, fields, key.components);
}

void declareMemo(MemoDescriptor& descriptor, void* driverMemo, DeclaredMemo& memo) {
    memo.name = declaredText(descriptor.name, descriptor.nameLength);
    memo.label = declaredText(descriptor.label, descriptor.labelLength);
    memo.size = descriptor.size;
    memo.attributes = descriptor.attributes & memoattr::Raw;
    memo.descriptor = &descriptor;
    // Fill a record only once: assigning over an old buffer destroys it after the new one is
    // built, which would null the pointers just set.
    memo.buffer = std::make_unique<MemoBuffer>(descriptor, driverMemo);
}

MemoBuffer::MemoBuffer(MemoDescriptor& memo, void* driverMemo)
    : memo_(memo), bytes_(new char[memo.size ? memo.size : 1]), size_(memo.size) {
    std::memset(bytes_.get(), ' ', size_);
    memo_.buffer = bytes_.get();
    memo_.driverMemo = driverMemo;
}

MemoBuffer::~MemoBuffer() {
    // This runs before bytes_ is freed, so the descriptor is not left pointing at freed memory.
    memo_.buffer = nullptr;
    memo_.driverMemo = nullptr;
}

} // namespace qz::frame
