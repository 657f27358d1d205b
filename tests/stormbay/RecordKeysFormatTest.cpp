/*
 * Pins down the bytes of record keys, their sort order and the small data parts stored beside
 * them. Keys are built from a table identifier, a kind or key number and what follows, then
 * compared with literal bytes, sorted as plain byte vectors and parsed back. The three views
 * depend on each other: a scan over a table or kind works only while the layout makes byte order
 * agree with the intended order. A change to a builder therefore has to keep layout, order and
 * parsing in step.
 */
#include "drivers/stormbay/RecordKeys.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qz::sby {
namespace {

TEST(RecordKeys, IdentifiersAreStoredBigEndian) {
    EXPECT_EQ(toId(0x01020304), (SbyId{1, 2, 3, 4}));
    for (uint32_t v : {0u, 1u, 255u, 256u, 65536u, 0x7FFFFFFFu, 0x80000000u, MaxIdentifier})
        EXPECT_EQ(idValue(toId(v)), v);
    // Big-endian storage makes byte order equal numeric order: 255 is 00 00 00 FF and 256 is 00 00
    // 01 00. With the low byte first, 255 would sort after 256.
    EXPECT_LT(toId(255), toId(256));
    EXPECT_LT(toId(0x00FFFFFF), toId(0x01000000));
}

TEST(RecordKeys, KeysHaveTheirStoredLayout) {
    const SbyId t = toId(0x0A0B0C0D), r = toId(0x01020304);
    EXPECT_EQ(dataRecordKey(t, r), (Bytes{10, 11, 12, 13, 0xF3, 1, 2, 3, 4}));
    EXPECT_EQ(keyEntryPrefix(t, 7), (Bytes{10, 11, 12, 13, 7}));
    // The last byte says what is counted, either a kind byte such as 0xF3 for data records or a
    // key number.
    EXPECT_EQ(countRecordKey(t, kind::Data), (Bytes{10, 11, 12, 13, 0xF6, 0xF3}));
    EXPECT_EQ(countRecordKey(t, 2), (Bytes{10, 11, 12, 13, 0xF6, 2}));
    // Unlike identifiers, block numbers and memo offsets are stored low byte first, so 0x0102
    // becomes 2, 1.
    EXPECT_EQ(definitionBlockKey(t, 0x0102), (Bytes{10, 11, 12, 13, 0xFA, 2, 1}));
    EXPECT_EQ(memoChunkKey(t, r, 3, 0x0100), (Bytes{10, 11, 12, 13, 0xFC, 1, 2, 3, 4, 3, 0, 1}));
    EXPECT_EQ(tableNameKey("WorkDtl"), (Bytes{0xFE, 'W', 'O', 'R', 'K', 'D', 'T', 'L'}));
    EXPECT_EQ(pendingMarkKey(), (Bytes{0xFF}));
    EXPECT_TRUE(emptyRecordKey().empty());
}

// Every record of a table lies together, its kinds in order and its records in numeric
// order; names and the pending mark come after all tables, the empty record first.
TEST(RecordKeys, RecordKindsSortInTheirIntendedOrder) {
    const SbyId t1 = toId(1), t2 = toId(256);
    // Memo offsets sort numerically despite their low byte coming first, because multiples of 256
    // leave that byte zero: 256 is 00 01 and 512 is 00 02.
    const std::vector<Bytes> expected = {
        emptyRecordKey(),
        keyEntryPrefix(t1, 0),
        keyEntryPrefix(t1, 1),
        keyEntryPrefix(t1, 239),
        dataRecordKey(t1, toId(2)),
        dataRecordKey(t1, toId(255)),
        dataRecordKey(t1, toId(256)),
        dataRecordKey(t1, toId(65536)),
        countRecordKey(t1, 0),
        countRecordKey(t1, 1),
        countRecordKey(t1, kind::Data),
        definitionBlockKey(t1, 0),
        definitionBlockKey(t1, 1),
        memoChunkKey(t1, toId(2), 0, 0),
        memoChunkKey(t1, toId(2), 0, 256),
        memoChunkKey(t1, toId(2), 0, 512),
        memoChunkKey(t1, toId(2), 1, 0),
        memoChunkKey(t1, toId(3), 0, 0),
        keyEntryPrefix(t2, 0),
        dataRecordKey(t2, toId(257)),
        countRecordKey(t2, kind::Data),
        definitionBlockKey(t2, 0),
        tableNameKey("UNNAMED"),
        tableNameKey("WORKDTL"),
        tableNameKey("WORKRCMD"),
        pendingMarkKey(),
    };
    std::vector<Bytes> sorted = expected;
    std::reverse(sorted.begin(), sorted.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);

    for (const Bytes& key : expected) {
        const bool inT1 = key >= tableStart(t1) && key < tableEnd(t1);
        // The size test keeps std::equal from reading past keys shorter than an identifier, such
        // as the empty record's.
        EXPECT_EQ(inT1, key.size() >= 4 && std::equal(t1.begin(), t1.end(), key.begin()));
    }
    // These strict bounds let a half-open scan from one kind's start to the next reach every data
    // record, from number 0 to 0xFFFFFFFF.
    EXPECT_LT(kindStart(t1, kind::Data), dataRecordKey(t1, toId(0)));
    EXPECT_LT(dataRecordKey(t1, toId(0xFFFFFFFF)), kindStart(t1, kind::Data + 1));
}

TEST(RecordKeys, ParsingGivesBackWhatWasBuilt) {
    const SbyId t = toId(42), r = toId(70000);
    struct Case {
        Bytes key;
        SbyRecordKind kind;
    };
    const Case cases[] = {
        {emptyRecordKey(), SbyRecordKind::Empty},
        {dataRecordKey(t, r), SbyRecordKind::Data},
        {Bytes{0, 0, 0, 42, 5, 'a', 'b'}, SbyRecordKind::KeyEntry},
        {countRecordKey(t, kind::Data), SbyRecordKind::Count},
        {countRecordKey(t, 239), SbyRecordKind::Count},
        {definitionBlockKey(t, 300), SbyRecordKind::Definition},
        {memoChunkKey(t, r, 2, 512), SbyRecordKind::Memo},
        {tableNameKey("WORKDTL"), SbyRecordKind::TableName},
        {pendingMarkKey(), SbyRecordKind::Pending},
        // What no record kind produces.
        {Bytes{0, 0, 0}, SbyRecordKind::Invalid},
        {Bytes{0, 0, 0, 42, 0xF0}, SbyRecordKind::Invalid},
        {Bytes{0, 0, 0, 42, 0xF4, 1}, SbyRecordKind::Invalid},
        {Bytes{0, 0, 0, 42, 0xF3, 1, 2, 3}, SbyRecordKind::Invalid},
        {Bytes{0, 0, 0, 42, 0xF6, 0xF4}, SbyRecordKind::Invalid},
        {Bytes{0xFF, 0}, SbyRecordKind::Invalid},
    };
    for (const Case& c : cases) {
        const SbyRecordKeyInfo info = parseRecordKey(c.key);
        EXPECT_EQ(info.kind, c.kind) << ::testing::PrintToString(c.key);
    }
    EXPECT_EQ(parseRecordKey(dataRecordKey(t, r)).record, r);
    EXPECT_EQ(parseRecordKey(dataRecordKey(t, r)).table, t);
    EXPECT_EQ(parseRecordKey(countRecordKey(t, 239)).countOf, 239);
    EXPECT_EQ(parseRecordKey(definitionBlockKey(t, 300)).block, 300);
    const SbyRecordKeyInfo memo = parseRecordKey(memoChunkKey(t, r, 2, 512));
    EXPECT_EQ(memo.record, r);
    EXPECT_EQ(memo.memo, 2);
    EXPECT_EQ(memo.offset, 512);
    // The name was folded to capitals when the key was built, so its original case can't be
    // recovered.
    EXPECT_EQ(parseRecordKey(tableNameKey("workdtl")).tableName, "WORKDTL");
    const Bytes entry{0, 0, 0, 42, 5, 'a', 'b'};
    const SbyRecordKeyInfo e = parseRecordKey(entry);
    EXPECT_EQ(e.keyNumber, 5);
    EXPECT_EQ(Bytes(e.entryValue.begin(), e.entryValue.end()), (Bytes{'a', 'b'}));
}

TEST(RecordKeys, DataPartsRoundTrip) {
    const SbyCount count{0x01020304, 77};
    const Bytes data = countRecordData(count);
    // Both numbers are four bytes, low byte first, so a count needs eight bytes and seven are
    // refused.
    EXPECT_EQ(data, (Bytes{4, 3, 2, 1, 77, 0, 0, 0}));
    const auto back = parseCountData(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->entries, count.entries);
    EXPECT_EQ(back->outOfDateMark, count.outOfDateMark);
    EXPECT_FALSE(parseCountData(Bytes(7, 0)));

    const Bytes mark = pendingMarkData({5, "stormbay.scf"});
    // The transaction takes four bytes, low byte first, and the control file's name follows up to
    // a closing NUL. Without that NUL the mark is refused.
    EXPECT_EQ(Bytes(mark.begin(), mark.begin() + 4), (Bytes{5, 0, 0, 0}));
    EXPECT_EQ(mark.back(), 0);
    const auto pending = parsePendingMarkData(mark);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->transaction, 5u);
    EXPECT_EQ(pending->controlFile, "stormbay.scf");
    EXPECT_FALSE(parsePendingMarkData(Bytes{5, 0, 0, 0, 'a'}));
}

TEST(RecordKeys, EntryRecordNumberComesFromKeyOrData) {
    const Bytes withDuplicates{0, 0, 0, 1, 0, 'v', 0, 0, 1, 2};
    // With duplicates the key itself ends in the record number, here 00 00 01 02 = 258; otherwise
    // the number is the entry's data. A key or data part too short to hold it gives no result.
    EXPECT_EQ(entryRecord(withDuplicates, {}, true), toId(258));
    EXPECT_EQ(entryRecord(Bytes{0, 0, 0, 1, 0, 'v'}, Bytes{0, 0, 0, 9}, false), toId(9));
    EXPECT_FALSE(entryRecord(Bytes{0, 0, 0, 1, 0}, {}, true));
    EXPECT_FALSE(entryRecord(Bytes{0, 0, 0, 1, 0}, Bytes{1}, false));
}

} // namespace
} // namespace qz::sby
