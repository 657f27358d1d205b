/*
 * Checks how a text such as "+NAME, -CITY" becomes a list of key parts, each a field index with a
 * direction, against a small hand-built table. The first test compares the parts of texts that
 * parse; the second expects an error code and a caller's list that still holds its earlier part.
 */
#include "drivers/stormbay/DynamicKeyText.h"

#include "platform/core/Operations.h"

#include <gtest/gtest.h>

namespace qz::sby {
namespace {

// LEVELS and TAIL are there to be refused as key fields: LEVELS has five elements, and TAIL spans
// bytes 60 to 69 of a 64-byte record.
SbyTableDef namesAndCities() {
    SbyTableDef def;
    def.recordLength = 64;
    const struct {
        const char* name;
        uint16_t offset, size, elements;
    } fields[] = {{"NAME", 0, 20, 1},
                  {"CITY", 20, 20, 1},
                  {"CUS:ZIP", 40, 10, 1},
                  {"LEVELS", 50, 10, 5},
                  {"TAIL", 60, 10, 1}};
    for (const auto& f : fields) {
        SbyField field;
        field.name = f.name;
        field.type = 18;
        field.offset = f.offset;
        field.totalSize = f.size;
        field.elements = f.elements;
        // Taken before the push, so it equals the field's position: NAME gets 0, CITY 1 and
        // CUS:ZIP 2.
        field.number = static_cast<uint16_t>(def.fields.size());
        def.fields.push_back(field);
    }
    return def;
}

TEST(DynamicKeyText, ComponentsAreParsed) {
    struct Case {
        const char* text;
        std::vector<std::pair<uint16_t, bool>> parts; // field, descending
    };
    const Case cases[] = {
        {"+NAME, -CITY", {{0, false}, {1, true}}},
        {"NAME", {{0, false}}},
        {"name,city", {{0, false}, {1, false}}},
        {"   -City", {{1, true}}},
        {"CITY   ,  +name  ", {{1, false}, {0, false}}},
        {"cus:zip,-NAME,+CITY", {{2, false}, {0, true}, {1, false}}},
        {"NAME,NAME", {{0, false}, {0, false}}},
    };
    const SbyTableDef def = namesAndCities();
    for (const Case& c : cases) {
        std::vector<SbyKeyPart> parts;
        ASSERT_EQ(parseDynamicKeyText(def, c.text, parts), 0) << c.text;
        std::vector<std::pair<uint16_t, bool>> got;
        for (const SbyKeyPart& p : parts) got.emplace_back(p.field, p.descending);
        EXPECT_EQ(got, c.parts) << c.text;
    }
}

TEST(DynamicKeyText, NamesThatMatchNoField) {
    struct Case {
        const char* text;
        int expected;
    };
    // A stray comma leaves an empty component, a sign must touch its name, and ZIP fails because
    // the prefix CUS: belongs to the name.
    const Case cases[] = {
        {"NAME, STREET", err::BadDynamicComponent}, {"", err::BadDynamicComponent},
        {"   ", err::BadDynamicComponent},          {"NAME,", err::BadDynamicComponent},
        {",NAME", err::BadDynamicComponent},        {"+", err::BadDynamicComponent},
        {"- NAME", err::BadDynamicComponent},       {"ZIP", err::BadDynamicComponent},
        {"+-NAME", err::BadDynamicComponent},       {"LEVELS", err::BadTypeDescriptor},
        {"TAIL", err::BadTypeDescriptor},
    };
    const SbyTableDef def = namesAndCities();
    for (const Case& c : cases) {
        // Seeded with one part, so a parser that stored NAME before failing on STREET would be
        // caught by the size check.
        std::vector<SbyKeyPart> parts{{4, true}};
        EXPECT_EQ(parseDynamicKeyText(def, c.text, parts), c.expected) << c.text;
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].field, 4);
    }
}

} // namespace
} // namespace qz::sby
