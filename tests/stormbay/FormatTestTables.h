/*
 * Builds in memory the declarations that buildTableDef reads. A field list is flattened into
 * descriptor bytes, and TestDeclaration keeps those bytes together with the key and memo
 * descriptors whose addresses the file declaration holds, so it must outlive any use of that
 * declaration. Calling table() builds the definition and records the result for lastError(). The
 * sample field and key lists describe two record layouts, and putText and putValue fill record
 * images at matching offsets.
 */
#pragma once
#include "drivers/stormbay/TableDef.h"
#include "platform/core/Declarations.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

// Declarations for the format tests: type descriptors written from field lists, and file
// declarations that own their key and memo descriptors.
namespace qz::sby::test {

using Bytes = std::vector<uint8_t>;

// One descriptor entry. Type 22 opens a group that a closing entry (type 0, no name) ends.
struct FieldSpec {
    FieldSpec() = default;
    FieldSpec(std::string name, uint16_t offset, uint8_t type, uint16_t length = 0,
              std::string picture = {}, std::vector<uint16_t> dimensions = {})
        : name(std::move(name)), offset(offset), type(type), length(length),
          picture(std::move(picture)), dimensions(std::move(dimensions)) {}

    std::string name;
    uint16_t offset = 0;
    uint8_t type = 0;
    uint16_t length = 0; // types 18 to 20; the element size of types 10 and 11
    std::string picture;
    std::vector<uint16_t> dimensions;
};

inline const FieldSpec EndGroup{};

// Low byte first, whatever the host's order: 315 is 1 * 256 + 59 and goes out as 59, 1.
inline void putWord(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// A field becomes 24, its offset, its name with a closing 0, a 23 and a word per dimension, then
// its type and what that type needs. CUS:REFERRAL at 315 with type 1 gives 24, 59, 1, the name, 0,
// 1.
inline Bytes typeDescriptor(const std::vector<FieldSpec>& fields) {
    // Opens the outermost group; the 0 after the loop closes it, so EndGroup is needed just for
    // groups opened within the list.
    Bytes out{22};
    for (const FieldSpec& f : fields) {
        if (f.type == 0) {
            out.push_back(0);
            continue;
        }
        out.push_back(24);
        putWord(out, f.offset);
        out.insert(out.end(), f.name.begin(), f.name.end());
        out.push_back(0);
        for (uint16_t d : f.dimensions) {
            out.push_back(23);
            putWord(out, d);
        }
        out.push_back(f.type);
        if (f.type >= 18 && f.type <= 20) {
            putWord(out, f.length);
            out.insert(out.end(), f.picture.begin(), f.picture.end());
            // Written even when the picture is empty, so a plain string field ends with its length
            // and one 0.
            out.push_back(0);
        }
        if (f.type == 10 || f.type == 11) {
            // Keeps the low byte alone, so the element size must stay below 256.
            out.push_back(static_cast<uint8_t>(f.length));
            out.push_back(0);
        }
    }
    out.push_back(0);
    return out;
}

struct KeySpec {
    KeySpec(std::string label, uint16_t attributes, std::vector<int16_t> components)
        : label(std::move(label)), attributes(attributes), components(std::move(components)) {}

    std::string label;
    uint16_t attributes = 0;
    // Field positions counted from 1, unlike SbyKeyPart::field, which counts from 0.
    std::vector<int16_t> components;
};

struct MemoSpec {
    MemoSpec(std::string label, uint16_t size, uint8_t attributes = 0)
        : label(std::move(label)), size(size), attributes(attributes) {}

    std::string label;
    uint16_t size = 0;
    uint8_t attributes = 0;
};

// A file declaration with everything it points to.
class TestDeclaration {
public:
    TestDeclaration(const std::vector<FieldSpec>& fields, uint16_t recordLength,
                    const std::vector<KeySpec>& keys, const std::vector<MemoSpec>& memos = {},
                    uint8_t attributes = 0x1C)
        : descriptor_(typeDescriptor(fields)), keySpecs_(keys), memoSpecs_(memos) {
        // Walks the member copy, not the argument: the label and component pointers stored below
        // must stay valid after the caller's vectors are gone.
        for (const KeySpec& k : keySpecs_) {
            KeyDescriptor& d = keys_.emplace_back();
            d.label = k.label.c_str();
            d.labelLength = static_cast<uint16_t>(k.label.size());
            d.attributes = k.attributes;
            d.componentCount = static_cast<uint8_t>(k.components.size());
            d.components = k.components.data();
            d.file = &file_;
            keyPointers_.push_back(&d);
        }
        for (const MemoSpec& m : memoSpecs_) {
            MemoDescriptor& d = memos_.emplace_back();
            d.name = "";
            d.label = m.label.c_str();
            d.labelLength = static_cast<uint16_t>(m.label.size());
            d.attributes = m.attributes;
            d.size = m.size;
            memoPointers_.push_back(&d);
        }
        file_.attributes = attributes;
        file_.keyCount = static_cast<uint8_t>(keys_.size());
        file_.memoCount = static_cast<uint8_t>(memos_.size());
        file_.recordLength = recordLength;
        file_.typeDescriptor = descriptor_.data();
        // Taken after the loops because adding pointers can reallocate the vector and leave an
        // earlier data() dangling.
        file_.keys = keyPointers_.data();
        file_.memos = memoPointers_.data();
    }
    // A copy would keep pointers into the original's buffers and file_. Deleting it also leaves
    // the class without a move.
    TestDeclaration(const TestDeclaration&) = delete;
    TestDeclaration& operator=(const TestDeclaration&) = delete;

    FileDeclaration& file() { return file_; }

    // Returns the definition even if building fails, so tests check lastError() after this call;
    // before it, lastError() is 0.
    SbyTableDef table() {
        SbyTableDef def;
        lastError_ = buildTableDef(file_, def);
        return def;
    }
    int lastError() const { return lastError_; }

private:
    Bytes descriptor_;
    std::vector<KeySpec> keySpecs_;
    std::vector<MemoSpec> memoSpecs_;
    // Deques, because emplace_back leaves existing elements in place and the pointer vectors below
    // hold their addresses.
    std::deque<KeyDescriptor> keys_;
    std::deque<MemoDescriptor> memos_;
    std::vector<KeyDescriptor*> keyPointers_;
    std::vector<MemoDescriptor*> memoPointers_;
    FileDeclaration file_{};
    int lastError_ = 0;
};

// The application's customer file.
inline const std::vector<FieldSpec> customerFields = {
    {"CUS:CUSTOMER_ID", 0, 18, 10},
    {"CUS:FIRSTNAME", 10, 18, 40},
    {"CUS:LASTNAME", 50, 18, 40},
    {"CUS:ADDRESS_1", 90, 18, 60},
    {"CUS:ADDRESS_2", 150, 18, 60},
    {"CUS:CITY", 210, 18, 40},
    {"CUS:STATE", 250, 18, 2},
    {"CUS:ZIP", 252, 18, 10},
    {"CUS:HOME_PHONE", 262, 18, 14, "p(###) ###-####p"},
    {"CUS:WORK_PHONE", 276, 18, 19, "p(###) ###-#### <<<#p"},
    {"CUS:COUNTY", 295, 18, 20},
    {"CUS:REFERRAL", 315, 1},
    {"CUS:CONTACTAGAIN", 316, 6},
    {"CUS:ENTEREDBY", 320, 18, 10},
    {"CUS:ENTERYDATE", 330, 6},
    {"CUS:SOURCE", 334, 18, 20},
};
// Component 1 is the first field. {3, 2, 4} takes last name, first name and first address line, 40
// + 40 + 60 = 140 bytes.
inline const std::vector<KeySpec> customerKeys = {
    {"CUS:CUSTIDSORT", 0x16, {1}},
    {"CUS:LASTNAMESORT", 0x07, {3, 2, 4}},
};

// The application's work order file.
inline const std::vector<FieldSpec> workOrderFields = {
    {"WRK:WO_NUMBER", 0, 18, 10},   {"WRK:CUSTOMERID", 10, 18, 10}, {"WRK:SCHEDULED_DATE", 20, 6},
    {"WRK:SCHEDULED_TIME", 24, 6},  {"WRK:TIME2", 28, 6},           {"WRK:COMPLETEDDATE", 32, 6},
    {"WRK:TECHNICIAN", 36, 18, 20}, {"WRK:JOBCODE", 56, 18, 40},    {"WRK:ADC", 96, 1},
    {"WRK:STATUS", 97, 18, 10},     {"WRK:INVOICESALE", 107, 1},    {"WRK:INVOICED", 108, 1},
    {"WRK:AMOUNTDUE", 109, 9},
};
// {3, 7, 4} puts the technician between date and time, so within a date the entries group by
// technician before the time counts.
inline const std::vector<KeySpec> workOrderKeys = {
    {"WRK:WONUMBERSORT", 0x06, {1}},     {"WRK:CUSTOMERSORT", 0x07, {2}},
    {"WRK:SCHEDULEDSORT", 0x07, {3, 4}}, {"WRK:SCHEDTECH", 0x07, {3, 7, 4}},
    {"WRK:WOOPEN", 0x06, {10, 1}},
};
inline const std::vector<MemoSpec> workOrderMemos = {{"WRK:COMMENT", 4000, 0x01}};

// Writes a blank-padded text into the image at offset.
inline void putText(Bytes& image, size_t offset, size_t width, const std::string& text) {
    // Blanks the whole width first, which clears longer text left by an earlier call; text beyond
    // width is cut. The caller keeps offset + width within the image.
    std::memset(image.data() + offset, ' ', width);
    std::memcpy(image.data() + offset, text.data(), std::min(width, text.size()));
}

// T sets how many bytes are written, so callers name it for a literal: putValue<int32_t> writes
// four. The copy puts no alignment demand on the offset.
template <typename T> void putValue(Bytes& image, size_t offset, T value) {
    std::memcpy(image.data() + offset, &value, sizeof value);
}

} // namespace qz::sby::test
