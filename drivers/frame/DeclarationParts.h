#pragma once
#include "drivers/frame/TypeDescriptor.h"
#include "platform/core/Declarations.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Pieces of a declaration every driver reads the same way when it attaches.
namespace qz::frame {

// The declaration's key and memo descriptors; none when the count is set but the array is not.
std::span<KeyDescriptor* const> declaredKeys(const FileDeclaration& file);
std::span<MemoDescriptor* const> declaredMemos(const FileDeclaration& file);

// The attribute bits both drivers keep in their per-file record: 0x01 from the declaration's
// 0x02, 0x02 create allowed (0x04), 0x04 from 0x08, 0x10 OEM strings (0x20).
uint8_t fileAttributeBits(uint8_t declared);

// The attribute bits of a per-key record: the descriptor's low five bits as they stand, 0x20
// for the on-request bit 0x4000, and 0x40 besides for a dynamic index.
inline constexpr uint8_t KEY_ON_REQUEST = 0x20;
inline constexpr uint8_t KEY_DYNAMIC = 0x40;
uint8_t keyAttributeBits(const KeyDescriptor& key);

// A key component: an index into the decoded fields and its order.
struct KeyComponent {
    uint32_t field;
    bool descending;
};

// The components of a key (field numbers are 1-based into fields; -n is field n descending).
// 0, or 75 when a number names no field or names an array field.
int keyComponents(const KeyDescriptor& key, const std::vector<FieldInfo>& fields,
                  std::vector<KeyComponent>& out);

// A key with no components and the on-request bit is a dynamic index.
bool isDynamicIndex(const KeyDescriptor& key);

// What every per-key record copies from its key descriptor; drivers derive their own and
// point the descriptor's driverKey at it, which this takes back (sets null) when it goes.
struct DeclaredKey {
    DeclaredKey() = default;
    DeclaredKey(const DeclaredKey&) = delete;
    DeclaredKey& operator=(const DeclaredKey&) = delete;
    ~DeclaredKey() {
        if (descriptor) descriptor->driverKey = nullptr;
    }

    std::string name;
    std::string label;
    std::vector<KeyComponent> components;
    uint8_t attributes = 0; // keyAttributeBits
    uint8_t number = 0;     // 0-based position among the file's keys
    KeyDescriptor* descriptor = nullptr;
};
// Fills key from its descriptor: 0, or 75 from keyComponents.
int declareKey(KeyDescriptor& descriptor, const std::vector<FieldInfo>& fields, uint8_t number,
               DeclaredKey& key);

// The buffer of a memo: the declared size filled with blanks, given to the memo descriptor
// while this object lives, taken back (set null) when it goes.
class MemoBuffer {
public:
    MemoBuffer(MemoDescriptor& memo, void* driverMemo);
    ~MemoBuffer();
    MemoBuffer(const MemoBuffer&) = delete;
    MemoBuffer& operator=(const MemoBuffer&) = delete;

    char* data() const { return bytes_.get(); }
    uint16_t size() const { return size_; }

private:
    MemoDescriptor& memo_;
    std::unique_ptr<char[]> bytes_;
    uint16_t size_;
};

// What every per-memo record copies from its memo descriptor; drivers derive their own.
struct DeclaredMemo {
    std::string name;
    std::string label;
    uint16_t size = 0;
    uint16_t attributes = 0; // memoattr::Raw
    MemoDescriptor* descriptor = nullptr;
    std::unique_ptr<MemoBuffer> buffer;
};
// Fills memo from its descriptor and gives the descriptor its buffer and driverMemo.
void declareMemo(MemoDescriptor& descriptor, void* driverMemo, DeclaredMemo& memo);

} // namespace qz::frame
