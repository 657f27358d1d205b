/*
 * Checks how a table description becomes a byte stream in numbered blocks, and how it is read back
 * or compared with a declaration. writeDefinition fills a BlockStore through sink();
 * readDefinition and compareDefinition draw from the same map through source(), so a test can fail
 * or drop a block in between. Descriptions come from application layouts or are built by hand
 * where exact bytes and lengths matter.
 */
#include "drivers/stormbay/DefinitionStream.h"

#include "platform/core/Operations.h"
#include "tests/stormbay/FormatTestTables.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace qz::sby {
namespace {

using test::Bytes;

// Definition blocks as a table's records would hold them.
struct BlockStore {
    std::map<uint16_t, Bytes> blocks;
    // Block number at which source() reports error 30. Block numbers are unsigned 16-bit values,
    // so -1 matches none of them.
    int failAt = -1;

    // The callback holds a pointer to this store, which must outlive it and stay in place. A
    // copied store needs its own sink() or source() call to work on its own blocks.
    DefinitionSink sink() {
        return [this](uint16_t block, std::span<const uint8_t> bytes) {
            blocks[block].assign(bytes.begin(), bytes.end());
            return 0;
        };
    }
    DefinitionSource source() {
        return [this](uint16_t block, Bytes& bytes) {
            if (block == failAt) return 30;
            const auto found = blocks.find(block);
            // An absent block is no error here: the call returns 0 and leaves bytes as the caller
            // passed it, so the reading side has to notice the gap itself.
            if (found != blocks.end()) bytes = found->second;
            return 0;
        };
    }
    std::vector<size_t> sizes() const {
        std::vector<size_t> out;
        for (const auto& [number, bytes] : blocks) out.push_back(bytes.size());
        return out;
    }
};

// A fatal assertion ends this helper, not the calling test. The size checks guard the loops, which
// index b by the sizes of a.
void expectSameDescription(const SbyTableDef& a, const SbyTableDef& b) {
    EXPECT_EQ(a.recordLength, b.recordLength);
    ASSERT_EQ(a.fields.size(), b.fields.size());
    for (size_t i = 0; i < a.fields.size(); ++i) {
        const SbyField &x = a.fields[i], &y = b.fields[i];
        EXPECT_EQ(std::tie(x.type, x.offset, x.name, x.elements, x.totalSize, x.liesOver, x.number,
                           x.declaredLength, x.picture, x.extra),
                  std::tie(y.type, y.offset, y.name, y.elements, y.totalSize, y.liesOver, y.number,
                           y.declaredLength, y.picture, y.extra))
            << x.name;
    }
    ASSERT_EQ(a.memos.size(), b.memos.size());
    for (size_t m = 0; m < a.memos.size(); ++m)
        EXPECT_EQ(std::tie(a.memos[m].name, a.memos[m].secondName, a.memos[m].size,
                           a.memos[m].attributes),
                  std::tie(b.memos[m].name, b.memos[m].secondName, b.memos[m].size,
                           b.memos[m].attributes));
    ASSERT_EQ(a.keys.size(), b.keys.size());
    for (size_t k = 0; k < a.keys.size(); ++k) {
        const SbyKey &x = a.keys[k], &y = b.keys[k];
        EXPECT_EQ(std::tie(x.name, x.secondName, x.attributes, x.number),
                  std::tie(y.name, y.secondName, y.attributes, y.number));
        ASSERT_EQ(x.parts.size(), y.parts.size());
        for (size_t p = 0; p < x.parts.size(); ++p)
            EXPECT_EQ(std::tie(x.parts[p].field, x.parts[p].descending),
                      std::tie(y.parts[p].field, y.parts[p].descending));
    }
}

// Judges each round trip twice: member by member, names and pictures included, and with
// compareDefinition, which ignores those. The work orders add memos, which the customers are
// declared without.
TEST(DefinitionStream, ApplicationLayoutsRoundTrip) {
    test::TestDeclaration customers(test::customerFields, 354, test::customerKeys);
    test::TestDeclaration workOrders(test::workOrderFields, 117, test::workOrderKeys,
                                     test::workOrderMemos);
    for (test::TestDeclaration* declaration : {&customers, &workOrders}) {
        const SbyTableDef def = declaration->table();
        ASSERT_EQ(declaration->lastError(), 0);
        BlockStore store;
        ASSERT_EQ(writeDefinition(def, store.sink()), 0);
        EXPECT_FALSE(store.blocks.empty());

        SbyTableDef back;
        ASSERT_EQ(readDefinition(store.source(), back), 0);
        expectSameDescription(back, def);
        EXPECT_EQ(compareDefinition(store.source(), def), 0);
    }
}

// What the comparison checks and what it leaves alone, each change made to the declaration
// after the stored definition was written.
TEST(DefinitionStream, ComparisonFindsChangedNumbersOnly) {
    struct Case {
        const char* name;
        std::function<void(SbyTableDef&)> change;
        int expected;
    };
    // The indices belong to the work order layout: it needs at least 13 fields, one memo and four
    // keys, the fourth with two components, or an edit would reach past the end. Names, pictures,
    // declared lengths, key labels and memo sizes may differ from the stored definition without
    // counting as a mismatch.
    const Case cases[] = {
        {"unchanged", [](SbyTableDef&) {}, 0},
        {"record length", [](SbyTableDef& d) { d.recordLength++; }, err::DeclarationMismatch},
        {"field type", [](SbyTableDef& d) { d.fields[2].type = 19; }, err::DeclarationMismatch},
        {"field offset", [](SbyTableDef& d) { d.fields[3].offset++; }, err::DeclarationMismatch},
        {"field size", [](SbyTableDef& d) { d.fields[6].totalSize = 3; }, err::DeclarationMismatch},
        {"element count", [](SbyTableDef& d) { d.fields[12].elements = 2; },
         err::DeclarationMismatch},
        {"lies over", [](SbyTableDef& d) { d.fields[12].liesOver = true; },
         err::DeclarationMismatch},
        {"field added", [](SbyTableDef& d) { d.fields.push_back(d.fields.back()); },
         err::DeclarationMismatch},
        {"key attributes", [](SbyTableDef& d) { d.keys[1].attributes ^= sbykey::CaseInsensitive; },
         err::DeclarationMismatch},
        {"key component", [](SbyTableDef& d) { d.keys[3].parts[1].field = 7; },
         err::DeclarationMismatch},
        {"descending part", [](SbyTableDef& d) { d.keys[0].parts[0].descending = true; },
         err::DeclarationMismatch},
        {"component added",
         [](SbyTableDef& d) {
             // The existing components stay as they were, so only their count gives the change
             // away.
             d.keys[2].parts.push_back({5, false});
         },
         err::DeclarationMismatch},
        {"memo removed", [](SbyTableDef& d) { d.memos.clear(); }, err::DeclarationMismatch},
        {"field name", [](SbyTableDef& d) { d.fields[0].name = "WRK:NUMBER"; }, 0},
        {"picture and length",
         [](SbyTableDef& d) {
             d.fields[1].picture = "s10";
             d.fields[1].declaredLength = 12;
         },
         0},
        {"key label", [](SbyTableDef& d) { d.keys[0].secondName = "WRK:OTHER"; }, 0},
        {"memo size", [](SbyTableDef& d) { d.memos[0].size = 100; }, 0},
    };
    test::TestDeclaration workOrders(test::workOrderFields, 117, test::workOrderKeys,
                                     test::workOrderMemos);
    const SbyTableDef stored = workOrders.table();
    BlockStore store;
    ASSERT_EQ(writeDefinition(stored, store.sink()), 0);
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the edits from adding up.
        SbyTableDef declared = stored;
        c.change(declared);
        EXPECT_EQ(compareDefinition(store.source(), declared), c.expected) << c.name;
    }
}

// A table description whose stream is exactly the given number of bytes long.
SbyTableDef ofStreamLength(size_t length) {
    SbyTableDef def;
    def.recordLength = 4;
    SbyField field;
    field.type = 6;
    field.totalSize = 4;
    field.name = "N";
    def.fields.push_back(field);
    // Each further letter lengthens the stream by one byte, so the name makes up the difference.
    // If the one-letter stream took 23 bytes, a length of 100 would need 100 - 23 + 1 = 78
    // letters. The length must not be smaller than the one-letter stream, as the subtraction is
    // unsigned.
    const size_t withOneLetter = encodeDefinition(def).size();
    def.fields[0].name.assign(length - withOneLetter + 1, 'N');
    return def;
}

TEST(DefinitionStream, StreamIsCutInto512ByteBlocks) {
    struct Case {
        size_t length;
        std::vector<size_t> blocks;
    };
    // The lengths lie on and around the block size: 512 fills one block with no empty one after
    // it, 513 spills a single byte into a second, and 1500 leaves 1500 - 2 * 512 = 476 for the
    // third.
    for (const Case& c : {Case{100, {100}}, Case{512, {512}}, Case{513, {512, 1}},
                          Case{1024, {512, 512}}, Case{1500, {512, 512, 476}}}) {
        const SbyTableDef def = ofStreamLength(c.length);
        ASSERT_EQ(encodeDefinition(def).size(), c.length);
        BlockStore store;
        ASSERT_EQ(writeDefinition(def, store.sink()), 0);
        EXPECT_EQ(store.sizes(), c.blocks) << c.length;

        SbyTableDef back;
        ASSERT_EQ(readDefinition(store.source(), back), 0) << c.length;
        // The padded name runs across the block edges in the longer cases, so a byte lost or added
        // where blocks are joined would show here.
        EXPECT_EQ(back.fields[0].name, def.fields[0].name);
        EXPECT_EQ(compareDefinition(store.source(), def), 0);
    }
}

TEST(DefinitionStream, StreamHasItsStoredBytes) {
    SbyTableDef def;
    def.recordLength = 0x0105;
    SbyField text;
    text.type = 18;
    text.offset = 0;
    text.name = "A";
    text.totalSize = 5;
    text.declaredLength = 5;
    text.picture = "s5";
    SbyField decimal;
    decimal.type = 10;
    decimal.offset = 5;
    decimal.name = "D";
    decimal.totalSize = 3;
    decimal.liesOver = true;
    decimal.number = 1;
    decimal.extra = {3, 2};
    def.fields = {text, decimal};
    SbyMemo memo;
    // Set to empty while the memo's other name stays unset, because the stream tells the two
    // apart: 0, 0 for empty and 0, 1 for missing.
    memo.secondName = "";
    memo.size = 300;
    memo.attributes = 2;
    def.memos = {memo};
    SbyKey key;
    key.secondName = "K";
    key.attributes = 0x07;
    key.parts = {{1, true}, {0, false}};
    def.keys = {key};

    // Two-byte numbers have their low byte first: 0x0105 becomes 5, 1 and the memo size 300
    // becomes 44, 1 (44 + 256). Each key component takes four bytes, the field index and then the
    // descending flag.
    const Bytes expected = {
        1,  0, 5,   1,   2,    0, 1, 0, 1, 0,                // version, length, counts
        18, 0, 0,   'A', 0,    1, 0, 5, 0, 0, 0, 0, 0,       // field A
        5,  0, 's', '5', 0,                                  //   its length and picture
        10, 5, 0,   'D', 0,    1, 0, 3, 0, 1, 0, 1, 0, 3, 2, // field D and its extra bytes
        0,  1, 0,   0,   44,   1, 2, 0,                      // memo: missing, empty, 300, 2
        0,  1, 'K', 0,   0x07, 2, 0, 1, 0, 1, 0, 0, 0, 0, 0, // key
    };
    EXPECT_EQ(encodeDefinition(def), expected);
}

TEST(DefinitionStream, DynamicIndexIsStoredWithoutItsComponents) {
    test::TestDeclaration declaration(test::customerFields, 354,
                                      {{"CUS:CUSTIDSORT", 0x16, {1}}, {"CUS:DYNAMIC", 0x4000, {}}});
    SbyTableDef def = declaration.table();
    ASSERT_EQ(declaration.lastError(), 0);
    ASSERT_TRUE(def.keys[1].isDynamic());
    BlockStore store;
    ASSERT_EQ(writeDefinition(def, store.sink()), 0);

    // Components held in memory for a dynamic index must neither count as a change nor alter a
    // stored byte when the definition is written again.
    def.keys[1].parts = {{5, false}, {2, true}};
    EXPECT_EQ(compareDefinition(store.source(), def), 0);
    BlockStore rewritten;
    ASSERT_EQ(writeDefinition(def, rewritten.sink()), 0);
    EXPECT_EQ(rewritten.blocks, store.blocks);
}

TEST(DefinitionStream, DamagedOrMissingBlocks) {
    test::TestDeclaration customers(test::customerFields, 354, test::customerKeys);
    const SbyTableDef def = customers.table();
    BlockStore store;
    ASSERT_EQ(writeDefinition(def, store.sink()), 0);
    // The cases below fail or erase block 1, so the definition has to fill more than one block for
    // them to have an effect.
    ASSERT_GE(store.blocks.size(), 2u);

    BlockStore failing = store;
    failing.failAt = 1;
    SbyTableDef back;
    // The source's own code comes back unchanged, not turned into InvalidFile or
    // DeclarationMismatch.
    EXPECT_EQ(readDefinition(failing.source(), back), 30);
    EXPECT_EQ(compareDefinition(failing.source(), def), 30);

    BlockStore missing = store;
    missing.blocks.erase(1);
    EXPECT_EQ(compareDefinition(missing.source(), def), err::DeclarationMismatch);

    BlockStore none;
    // With no blocks and no error code, reading reports an invalid file, while comparing reports a
    // declaration that does not match.
    EXPECT_EQ(readDefinition(none.source(), back), err::InvalidFile);
    EXPECT_EQ(compareDefinition(none.source(), def), err::DeclarationMismatch);

    BlockStore badComponent;
    SbyTableDef wrong = def;
    // No customer field has index 99. The writer stores it as given, so rejecting it falls to the
    // reader.
    wrong.keys[0].parts[0].field = 99;
    ASSERT_EQ(writeDefinition(wrong, badComponent.sink()), 0);
    EXPECT_EQ(readDefinition(badComponent.source(), back), err::InvalidFile);

    EXPECT_EQ(writeDefinition(def, [](uint16_t, std::span<const uint8_t>) { return 39; }), 39);
}

} // namespace
} // namespace qz::sby
