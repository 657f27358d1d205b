#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The type descriptor: the byte string that describes a record's fields.
//
//   descriptor := 22 entries 0
//   entry      := 24, offset (16-bit LE, relative to the enclosing group), name, NUL,
//                 { 23, element count (16-bit LE) }, type code, type-specific bytes
//   group      := an entry of type 22, followed by its own entries and a closing 0
//
// Type-specific bytes: types 10 and 11 two bytes (the element size, then a byte kept as it is);
// types 18, 19 and 20 a 16-bit declared length and a NUL-terminated picture; none otherwise.
namespace qz::frame {

inline constexpr uint8_t TD_GROUP = 22;
inline constexpr uint8_t TD_DIMENSION = 23;
inline constexpr uint8_t TD_ENTRY = 24;

// For a declaration's descriptor, which carries no length: the walk ends at its closing 0.
inline constexpr size_t kUnboundedDescriptor = SIZE_MAX;

// One entry of the descriptor, in descriptor order (groups included, before their members).
struct FieldInfo {
    std::string name;
    uint32_t offset = 0; // in the record: entry offset plus its enclosing groups' offsets
    uint8_t type = 0;
    uint32_t elementSize = 0;    // bytes of one element; 0 for a group
    uint32_t elements = 1;       // product of the dimension prefixes (saturates at UINT32_MAX)
    uint16_t dimensions = 0;     // number of dimension prefixes
    uint16_t declaredLength = 0; // types 18, 19, 20
    std::string picture;         // types 18, 19, 20
    uint8_t extra[2] = {0, 0};   // types 10, 11: the two bytes as given
    int32_t parent = -1;         // index of the enclosing group entry; -1 for the record's own
    uint32_t depth = 0;          // 0 for entries of the record's own group
    // Lies over earlier fields: starts at or before a field already seen after some stored
    // field was seen, or belongs to a group that does. Groups and overlays store nothing.
    bool overlay = false;

    bool isGroup() const { return type == TD_GROUP; }
    uint64_t totalSize() const { return uint64_t{elementSize} * elements; }
};

// Decodes length bytes (never reading past them) into out, replacing its content.
// Returns 0; 75 when a byte is not what the grammar expects there, the first byte is not 22,
// or the input ends early; 79 at a type code whose layout is unknown (0, 12, 15 to 17, 21,
// 23 and above), since the walk cannot continue past it. usedLength, when given, receives
// the number of bytes up to and including the closing 0.
int decodeTypeDescriptor(const uint8_t* bytes, size_t length, std::vector<FieldInfo>& out,
                         size_t* usedLength = nullptr);

// Whether a field's type is accepted: an overlay's among overlayTypes, any other entry's
// (groups included) among storedTypes.
bool fieldTypeAccepted(const FieldInfo& field, std::span<const uint8_t> storedTypes,
                       std::span<const uint8_t> overlayTypes);

// 0 when every field's type is accepted, else 79.
int checkFieldTypes(const std::vector<FieldInfo>& fields, std::span<const uint8_t> storedTypes,
                    std::span<const uint8_t> overlayTypes);

} // namespace qz::frame
