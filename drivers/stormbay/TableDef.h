#pragma once
#include "drivers/frame/TypeDescriptor.h"
#include "drivers/stormbay/RecordKeys.h"
#include "platform/core/Declarations.h"
#include "platform/core/Result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A table's description: its fields, memos and keys as the engine works with them, built from
// the file declaration when a table is attached and stored as the table's definition.
namespace qz::sby {

// The engine's key attribute byte.
namespace sbykey {
inline constexpr uint8_t Duplicates = 0x01;
inline constexpr uint8_t OmitBlank = 0x02;
inline constexpr uint8_t CaseInsensitive = 0x04;
inline constexpr uint8_t FromDeclaration = 0x1F; // the declaration's low five bits as they stand
inline constexpr uint8_t NotMaintained = 0x20;   // declared 0x4000: built on request
inline constexpr uint8_t Dynamic = 0x40;         // 0x4000 and no components
} // namespace sbykey

namespace limits {
inline constexpr uint32_t RecordLength = 64000;
inline constexpr uint32_t StringLength = 64000;
inline constexpr uint32_t MemoSize = 64000;
inline constexpr uint32_t Dimensions = 4;
inline constexpr size_t Memos = 255;
} // namespace limits

struct SbyField {
    uint8_t type = 0;
    uint16_t offset = 0;
    std::string name;
    uint16_t elements = 1;
    uint16_t totalSize = 0; // element size × element count
    bool liesOver = false;
    uint16_t number = 0;            // 0-based position
    uint16_t declaredLength = 0;    // types 18, 19, 20
    std::string picture;            // types 18, 19, 20
    std::array<uint8_t, 2> extra{}; // types 10, 11
};

struct SbyMemo {
    std::optional<std::string> name; // nothing: the declaration has no such text
    std::optional<std::string> secondName;
    uint16_t size = 0;
    uint16_t attributes = 0;  // memoattr::Raw
    std::vector<char> buffer; // the memo's text, blank-filled at attach
};

struct SbyKeyPart {
    uint16_t field = 0; // index into SbyTableDef::fields
    bool descending = false;
};

struct SbyKey {
    std::optional<std::string> name;
    std::optional<std::string> secondName;
    std::vector<SbyKeyPart> parts;
    uint8_t attributes = 0; // sbykey::*
    uint8_t number = 0;     // 0-based position: the key-entry kind byte
    KeyDescriptor* declaration = nullptr;

    bool allowsDuplicates() const { return attributes & sbykey::Duplicates; }
    bool isDynamic() const { return attributes & sbykey::Dynamic; }
};

struct SbyTableDef {
    uint16_t recordLength = 0;
    std::vector<SbyField> fields;
    std::vector<SbyMemo> memos;
    std::vector<SbyKey> keys;
};

// Builds def from the declaration: its type descriptor (through the frame's walker), keys and
// memos. Returns 0, 8, 47, 75 or 79 with the rules of attaching a table. On success each
// memo's buffer is allocated; the caller hands buffer.data() to the memo descriptor and links
// each key descriptor's driverKey to its SbyKey (def must then not be resized).
Result buildTableDef(const FileDeclaration& declaration, SbyTableDef& def);

// The same from an already walked field list (the walker's output, in descriptor order).
Result buildTableDef(const FileDeclaration& declaration, std::span<const frame::FieldInfo> fields,
                     SbyTableDef& def);

// The engine's attribute byte for a declared key.
uint8_t keyAttributes(uint16_t declared, size_t componentCount);

// 0 when field may be a key component of a table with this record length, else 75: it must
// have one element and lie inside the record.
Result checkKeyComponent(const SbyField& field, uint16_t recordLength);

} // namespace qz::sby
