/*
 * Decodes nested descriptor bytes into a flat list of fields in one forward pass. The walk pulls
 * bytes through a bounds-checked reader and keeps a stack of open groups, from which an entry
 * takes its parent, depth and absolute offset. The type checks run on the decoded list afterwards
 * and rely on its overlay flags to choose the set of accepted types.
 */
#include "drivers/frame/TypeDescriptor.h"

#include "platform/core/Operations.h"

#include <algorithm>

namespace qz::frame {
namespace {

// Forward-only view of bytes it does not own. A null pointer counts as empty input, so the first
// read fails instead of touching memory.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(bytes ? length : 0) {}

    bool byte(uint8_t& out) {
        if (pos_ >= length_) return false;
        out = bytes_[pos_++];
        return true;
    }
    bool peek(uint8_t& out) const {
        if (pos_ >= length_) return false;
        out = bytes_[pos_];
        return true;
    }
    bool word(uint16_t& out) {
        uint8_t lo = 0, hi = 0;
        if (!byte(lo) || !byte(hi)) return false;
        out = static_cast<uint16_t>(lo | hi << 8);
        return true;
    }
    // With an unbounded length only the NUL ends this loop.
    bool text(std::string& out) {
        out.clear();
        for (uint8_t c = 0;;) {
            if (!byte(c)) return false;
            if (c == 0) return true;
            out.push_back(static_cast<char>(c));
        }
    }
    size_t position() const { return pos_; }

private:
    const uint8_t* bytes_;
    size_t length_;
    size_t pos_ = 0;
};

// Reads the type code and its type-specific bytes; 0, 75 or 79.
int readType(Reader& in, FieldInfo& field) {
    if (!in.byte(field.type)) return err::BadTypeDescriptor;
    switch (field.type) {
    case 1:
        field.elementSize = 1;
        return 0;
    case 2:
    case 3:
        field.elementSize = 2;
        return 0;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 13:
        field.elementSize = 4;
        return 0;
    case 9:
    case 14:
        field.elementSize = 8;
        return 0;
    case 10:
    case 11:
        if (!in.byte(field.extra[0]) || !in.byte(field.extra[1])) return err::BadTypeDescriptor;
        field.elementSize = field.extra[0];
        return 0;
    case 18:
    case 19:
    case 20:
        if (!in.word(field.declaredLength) || !in.text(field.picture))
            return err::BadTypeDescriptor;
        field.elementSize = field.declaredLength;
        return 0;
    case TD_GROUP:
        field.elementSize = 0;
        return 0;
    default:
        return err::UnsupportedType;
    }
}

struct OpenGroup {
    int32_t index;   // -1 for the record's own group
    uint32_t offset; // absolute offset of the group
    bool overlay;
};

int walk(const uint8_t* bytes, size_t length, std::vector<FieldInfo>& out, size_t* usedLength) {
    Reader in(bytes, length);
    uint8_t b = 0;
    if (!in.byte(b) || b != TD_GROUP) return err::BadTypeDescriptor;

    // The bottom entry stands for the record itself; the closing 0 that pops it ends the loop, and
    // bytes after it stay unread.
    std::vector<OpenGroup> groups{{-1, 0, false}};
    bool storedSeen = false;
    uint32_t largestOffset = 0;
    while (!groups.empty()) {
        if (!in.byte(b)) return err::BadTypeDescriptor;
        if (b == 0) {
            groups.pop_back();
            continue;
        }
        if (b != TD_ENTRY) return err::BadTypeDescriptor;

        // The reference is used only before the push below, which may move the stack's storage.
        const OpenGroup& group = groups.back();
        FieldInfo field;
        uint16_t relative = 0;
        if (!in.word(relative) || !in.text(field.name)) return err::BadTypeDescriptor;
        field.offset = group.offset + relative;
        field.parent = group.index;
        field.depth = static_cast<uint32_t>(groups.size() - 1);
        // Peeking leaves the type code in place for readType. Prefixes of 3 and 4 give elements 12
        // and dimensions 2; a count of 0 makes elements 0.
        for (uint8_t next = 0; in.peek(next) && next == TD_DIMENSION;) {
            uint16_t count = 0;
            in.byte(next);
            if (!in.word(count)) return err::BadTypeDescriptor;
            field.elements = static_cast<uint32_t>(
                std::min<uint64_t>(uint64_t{field.elements} * count, UINT32_MAX));
            if (field.dimensions < UINT16_MAX) ++field.dimensions;
        }
        if (int e = readType(in, field)) return e;

        // Start offsets are compared, not sizes. After stored fields at 0 and 4, a field at 4 or 2
        // is an overlay, one at 8 is not. storedSeen keeps a first field at 0 from matching the
        // initial largestOffset.
        field.overlay = group.overlay || (storedSeen && field.offset <= largestOffset);
        // Groups leave largestOffset alone; otherwise, once a field was stored, a new group's
        // first member at the group's own offset would count as an overlay.
        if (!field.isGroup()) {
            largestOffset = std::max(largestOffset, field.offset);
            if (!field.overlay) storedSeen = true;
        }
        out.push_back(std::move(field));
        const FieldInfo& added = out.back();
        if (added.isGroup())
            groups.push_back({static_cast<int32_t>(out.size() - 1), added.offset, added.overlay});
    }
    if (usedLength) *usedLength = in.position();
    return 0;
}

} // namespace

int decodeTypeDescriptor(const uint8_t* bytes, size_t length, std::vector<FieldInfo>& out,
                         size_t* usedLength) {
    out.clear();
    const int e = walk(bytes, length, out, usedLength);
    // The walk may have appended fields before it failed; callers get the full list or an empty
    // one. usedLength is not written on failure.
    if (e) out.clear();
    return e;
}

bool fieldTypeAccepted(const FieldInfo& field, std::span<const uint8_t> storedTypes,
                       std::span<const uint8_t> overlayTypes) {
    const auto accepted = field.overlay ? overlayTypes : storedTypes;
    return std::find(accepted.begin(), accepted.end(), field.type) != accepted.end();
}

int checkFieldTypes(const std::vector<FieldInfo>& fields, std::span<const uint8_t> storedTypes,
                    std::span<const uint8_t> overlayTypes) {
    for (const FieldInfo& field : fields)
        if (!fieldTypeAccepted(field, storedTypes, overlayTypes)) return err::UnsupportedType;
    return 0;
}

} // namespace qz::frame
