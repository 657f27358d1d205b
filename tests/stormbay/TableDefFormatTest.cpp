/*
 * Builds file declarations in memory from lists of fields, keys and memos, converts them to an
 * SbyTableDef and checks the result field by field. TestDeclaration owns the declaration; its
 * table() does the conversion, and lastError() then tells whether that worked. Some tests change
 * the declaration through file() and call table() again, so the conversion has to read the current
 * state on every call. The key attribute mapping is tested directly, without a declaration.
 */
#include "drivers/stormbay/TableDef.h"

#include "platform/core/Operations.h"
#include "tests/stormbay/FormatTestTables.h"

#include <gtest/gtest.h>

#include <string>

namespace qz::sby {
namespace {

using test::FieldSpec;
using test::KeySpec;
using test::MemoSpec;
using test::TestDeclaration;

TEST(TableDef, CustomerDeclarationIsDescribed) {
    TestDeclaration customers(test::customerFields, 354, test::customerKeys);
    const SbyTableDef def = customers.table();
    ASSERT_EQ(customers.lastError(), 0);
    EXPECT_EQ(def.recordLength, 354);
    ASSERT_EQ(def.fields.size(), 16u);
    const SbyField& phone = def.fields[9];
    EXPECT_EQ(phone.name, "CUS:WORK_PHONE");
    EXPECT_EQ(phone.type, 18);
    EXPECT_EQ(phone.offset, 276);
    EXPECT_EQ(phone.totalSize, 19);
    EXPECT_EQ(phone.declaredLength, 19);
    EXPECT_EQ(phone.picture, "p(###) ###-#### <<<#p");
    EXPECT_EQ(phone.number, 9);
    EXPECT_EQ(def.fields[12].totalSize, 4);
    for (const SbyField& f : def.fields) EXPECT_FALSE(f.liesOver) << f.name;

    ASSERT_EQ(def.keys.size(), 2u);
    const SbyKey& byName = def.keys[1];
    // The key's label arrives in secondName while name stays unset; the memo test below likewise
    // finds its label in secondName.
    EXPECT_FALSE(byName.name);
    EXPECT_EQ(byName.secondName, "CUS:LASTNAMESORT");
    EXPECT_EQ(byName.attributes, 0x07);
    EXPECT_EQ(byName.number, 1);
    EXPECT_EQ(byName.declaration, customers.file().keys[1]);
    ASSERT_EQ(byName.parts.size(), 3u);
    // Parts hold zero-based field indexes, while declared components count from one: component 3
    // becomes field 2.
    EXPECT_EQ(byName.parts[0].field, 2);
    EXPECT_EQ(byName.parts[1].field, 1);
    EXPECT_EQ(byName.parts[2].field, 3);
    EXPECT_EQ(def.keys[0].attributes, 0x16);
}

TEST(TableDef, MemosGetBlankBuffers) {
    TestDeclaration workOrders(test::workOrderFields, 117, test::workOrderKeys,
                               test::workOrderMemos);
    const SbyTableDef def = workOrders.table();
    ASSERT_EQ(workOrders.lastError(), 0);
    ASSERT_EQ(def.memos.size(), 1u);
    const SbyMemo& comment = def.memos[0];
    EXPECT_EQ(comment.name, "");
    EXPECT_EQ(comment.secondName, "WRK:COMMENT");
    EXPECT_EQ(comment.size, 4000);
    EXPECT_EQ(comment.attributes, 0x01);
    // The buffer has the full declared memo size and is filled with spaces, not zero bytes.
    EXPECT_EQ(comment.buffer, std::vector<char>(4000, ' '));
}

// The low five bits pass through unchanged and a declared 0x20 is dropped. Declared 0x4000 turns
// into 0x20, and adds 0x40 when the key has no components. So 0x4007 with two components gives
// 0x07 + 0x20 = 0x27, and 0x4000 with none gives 0x60. Having no components adds nothing without
// 0x4000, as the last case shows.
TEST(TableDef, KeyAttributesFromTheDeclaration) {
    struct Case {
        uint16_t declared;
        size_t components;
        uint8_t expected;
    };
    const Case cases[] = {
        {0x0016, 1, 0x16}, {0x0007, 3, 0x07}, {0x001F, 1, 0x1F}, {0x0020, 1, 0x00},
        {0x4000, 1, 0x20}, {0x4007, 2, 0x27}, {0x4000, 0, 0x60}, {0x0001, 0, 0x01},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyAttributes(c.declared, c.components), c.expected) << c.declared;
}

// A field lies over earlier ones when it starts at or before a field already seen, once a
// field that does not was seen.
TEST(TableDef, FieldsLyingOverEarlierOnes) {
    // B starts at 4, so OVER_A at 0 and DATE at 2 lie over earlier fields, while C at 12 is past
    // them all. DATE has type 4, which is refused for an ordinary field and accepted here only
    // because it lies over others.
    TestDeclaration declaration(
        {
            {"A", 0, 6},
            {"B", 4, 18, 8},
            {"OVER_A", 0, 7},
            {"DATE", 2, 4},
            {"C", 12, 9},
            {"G", 20, 22},
            {"G1", 0, 18, 3},
            {"G2", 3, 2},
            test::EndGroup,
        },
        25, {});
    const SbyTableDef def = declaration.table();
    ASSERT_EQ(declaration.lastError(), 0);
    // Nine entries give eight fields, since EndGroup only closes the group. G1 starts at the same
    // byte as its group G and still does not count as lying over it.
    const bool expected[] = {false, false, true, true, false, false, false, false};
    ASSERT_EQ(def.fields.size(), std::size(expected));
    for (size_t i = 0; i < def.fields.size(); ++i) {
        EXPECT_EQ(def.fields[i].liesOver, expected[i]) << def.fields[i].name;
        EXPECT_EQ(def.fields[i].number, i);
    }
    EXPECT_EQ(def.fields[5].totalSize, 5); // the group's members span five bytes
    // Member offsets are declared relative to the group and stored relative to the record: 20 + 0
    // = 20.
    EXPECT_EQ(def.fields[6].offset, 20);
}

TEST(TableDef, DeclarationsThatCannotBeAttached) {
    const std::vector<FieldSpec> plain = {{"A", 0, 6}, {"S", 4, 18, 10}, {"R", 14, 9}};
    const std::vector<KeySpec> oneKey = {{"K", 0x01, {1}}};
    struct Case {
        const char* name;
        std::vector<FieldSpec> fields;
        uint32_t recordLength;
        std::vector<KeySpec> keys;
        std::vector<MemoSpec> memos;
        int expected;
    };
    // One key more than the 240 that are still accepted; repeating the same name and component is
    // no error in itself.
    std::vector<KeySpec> tooManyKeys(241, {"K", 0x01, {1}});
    // The limits are tested from both sides where possible: memos of 64000 and 64001 bytes, 240
    // and 241 keys, four and five dimensions. Type and length checks skip fields that lie over
    // others, so the same date or overlong string passes there. In the plain fields R covers bytes
    // 14 to 21, so a record of 20 bytes cuts it off and component 3 fails. Component -4 means
    // field 4 descending, and there are only three fields.
    const Case cases[] = {
        {"plain", plain, 22, oneKey, {{"M", 64000}}, 0},
        {"record too long", plain, 64001, oneKey, {}, err::DeclarationMismatch},
        {"241 keys", plain, 22, tooManyKeys, {}, err::DeclarationMismatch},
        {"240 keys", plain, 22, std::vector<KeySpec>(240, {"K", 0, {1}}), {}, 0},
        {"memo too long", plain, 22, {}, {{"M", 64001}}, err::DeclarationMismatch},
        {"string too long", {{"S", 0, 18, 64001}}, 64000, {}, {}, err::DeclarationMismatch},
        {"string too long lying over", {{"S", 0, 18, 10}, {"T", 0, 18, 64001}}, 10, {}, {}, 0},
        {"five dimensions",
         {{"A", 0, 1, 0, "", {1, 1, 1, 1, 2}}},
         2,
         {},
         {},
         err::DeclarationMismatch},
        {"four dimensions", {{"A", 0, 1, 0, "", {1, 1, 2, 2}}}, 4, {}, {}, 0},
        {"date field", {{"A", 0, 6}, {"D", 4, 4}}, 8, {}, {}, err::UnsupportedType},
        {"date lying over", {{"A", 0, 6}, {"D", 0, 4}}, 4, {}, {}, 0},
        {"decimal 11", {{"A", 0, 6}, {"D", 4, 11, 3}}, 7, {}, {}, err::UnsupportedType},
        {"type 21", {{"A", 0, 21}}, 4, {}, {}, err::UnsupportedType},
        {"array component",
         {{"A", 0, 6, 0, "", {3}}},
         12,
         {{"K", 0, {1}}},
         {},
         err::BadTypeDescriptor},
        {"component zero", plain, 22, {{"K", 0, {0}}}, {}, err::BadTypeDescriptor},
        {"component past the fields", plain, 22, {{"K", 0, {-4}}}, {}, err::BadTypeDescriptor},
        {"component past the record", plain, 20, {{"K", 0, {3}}}, {}, err::BadTypeDescriptor},
    };
    for (const Case& c : cases) {
        // The longest record length used, 64001, still fits in 16 bits, so the cast keeps the
        // value that has to be refused.
        TestDeclaration declaration(c.fields, static_cast<uint16_t>(c.recordLength), c.keys,
                                    c.memos);
        const SbyTableDef def = declaration.table();
        EXPECT_EQ(declaration.lastError(), c.expected) << c.name;
        if (c.expected) {
            // A refused declaration must not leave a half-built definition behind.
            EXPECT_TRUE(def.fields.empty() && def.keys.empty()) << c.name;
        }
    }
}

TEST(TableDef, DescendingComponentsAndMissingArrays) {
    // A negative component means descending order: -1 is the first field, index 0, sorted
    // downwards.
    TestDeclaration declaration({{"A", 0, 6}, {"S", 4, 18, 10}}, 14, {{"K", 0x01, {2, -1}}});
    SbyTableDef def = declaration.table();
    ASSERT_EQ(declaration.lastError(), 0);
    ASSERT_EQ(def.keys[0].parts.size(), 2u);
    EXPECT_FALSE(def.keys[0].parts[0].descending);
    EXPECT_EQ(def.keys[0].parts[1].field, 0);
    EXPECT_TRUE(def.keys[0].parts[1].descending);

    // A key or memo count without its array means none.
    declaration.file().keys = nullptr;
    declaration.file().memos = nullptr;
    // The count is set to 3 on purpose, so that only the null array can make the result empty.
    declaration.file().memoCount = 3;
    def = declaration.table();
    EXPECT_EQ(declaration.lastError(), 0);
    EXPECT_TRUE(def.keys.empty());
    EXPECT_TRUE(def.memos.empty());

    // Unlike the key and memo arrays, the descriptor is required, so a null one is an error.
    declaration.file().typeDescriptor = nullptr;
    def = declaration.table();
    EXPECT_EQ(declaration.lastError(), err::BadTypeDescriptor);
}

TEST(TableDef, DescriptorMustStartWithAGroup) {
    TestDeclaration declaration({{"A", 0, 6}}, 4, {});
    // The declaration only points at these bytes, so the array has to stay alive until table() has
    // run.
    const uint8_t notAGroup[] = {24, 0, 0, 'A', 0, 6, 0};
    declaration.file().typeDescriptor = notAGroup;
    declaration.table();
    EXPECT_EQ(declaration.lastError(), err::BadTypeDescriptor);
}

} // namespace
} // namespace qz::sby
