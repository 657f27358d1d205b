/*
 * Checks where sequential reading starts, which way it goes and where it ends, in record order and
 * in key order. The fixture adds four records whose two orders differ and keeps their pointers; a
 * test then sets a start and reads on, usually through numbers(), comparing the record numbers it
 * collects. A start operation only sets the position, and the following read delivers the record.
 * The driver keeps that position between calls, so each new start replaces the one before.
 */
#include "tests/stormbay/DriverSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace qz::sby::test {
namespace {

// Adams (3), Baker (1), Adams (2), Carter (4), added in this order, so record order is the
// order of adding and NAMEKEY orders by name, then record number.
class DriverSequence : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(t.fresh(), 0);
        for (const auto& [name, number] :
             {std::pair{"Adams", 3}, {"Baker", 1}, {"Adams", 2}, {"Carter", 4}}) {
            ASSERT_EQ(t.add(name, number), 0);
            // Kept in order of adding: index 0 is Adams (3), 1 is Baker (1), 2 is Adams (2) and 3
            // is Carter (4).
            pointers.push_back(t.call(OP_POINTER));
        }
    }
    // The numbers of the records read with op until it fails.
    std::vector<int32_t> numbers(uint16_t op = OP_NEXT) {
        // Whatever error stops the loop stays set, so a caller can check afterwards that it was
        // the end and not another failure.
        std::vector<int32_t> out;
        while (t.call(op), t.error() == 0) out.push_back(t.number());
        return out;
    }

    qz::test::TempDir dir;
    TestTable t;
    std::vector<int32_t> pointers;
};

using Numbers = std::vector<int32_t>;

TEST_F(DriverSequence, StartsAndDirections) {
    struct Case {
        const char* what;
        std::function<void(TestTable&)> start;
        uint16_t op;
        Numbers expected;
    };
    const Case cases[] = {
        {"record order forwards", [](TestTable& t) { t.call(OP_SET_FILE); }, OP_NEXT, {3, 1, 2, 4}},
        {"record order backwards",
         [](TestTable& t) { t.call(OP_SET_FILE); },
         OP_PREVIOUS,
         {4, 2, 1, 3}},
        {"key order forwards",
         [](TestTable& t) { t.withKey(OP_SET_KEY, t.nameKey); },
         OP_NEXT,
         {3, 2, 1, 4}},
        {"key order backwards",
         [](TestTable& t) { t.withKey(OP_SET_KEY, t.nameKey); },
         OP_PREVIOUS,
         {4, 1, 2, 3}},
        {"unique key",
         [](TestTable& t) { t.withKey(OP_SET_KEY, t.numberKey); },
         OP_NEXT,
         {1, 2, 3, 4}},
        {"from a key value",
         [](TestTable& t) {
             // Found as Baker because keys fold case. The start includes the matching entry
             // itself, so reading gives 1, then 4.
             t.set("BAKER", 0);
             t.withKey(OP_SET_KEY_VALUE, t.nameKey);
         },
         OP_NEXT,
         {1, 4}},
        {"back from a key value",
         [](TestTable& t) {
             // Two entries match. Going back starts at the last of them, record 2, and reaches 3
             // next.
             t.set("adams", 0);
             t.withKey(OP_SET_KEY_VALUE, t.nameKey);
         },
         OP_PREVIOUS,
         {2, 3}},
        {"from a missing value",
         [](TestTable& t) {
             // No entry has this value. It sorts between Baker and Carter, so reading forwards
             // begins at Carter (4).
             t.set("Bz", 0);
             t.withKey(OP_SET_KEY_VALUE, t.nameKey);
         },
         OP_NEXT,
         {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.start(t);
        EXPECT_EQ(numbers(c.op), c.expected);
        EXPECT_EQ(t.error(), err::NoRecord);
    }
}

TEST_F(DriverSequence, SetFilePointerBeyondTheLastRecord) {
    // A start past the end settles on the last record: both directions deliver number 4 first.
    t.withRecord(OP_SET_FILE_POINTER, pointers.back() + 1000);
    t.call(OP_NEXT);
    EXPECT_EQ(t.number(), 4);
    t.withRecord(OP_SET_FILE_POINTER, pointers.back() + 1000);
    t.call(OP_PREVIOUS);
    EXPECT_EQ(t.number(), 4);
    t.withRecord(OP_SET_FILE_POINTER, pointers[1]);
    EXPECT_EQ(numbers(), (Numbers{1, 2, 4}));
    t.withRecord(OP_SET_FILE_POINTER, 0);
    EXPECT_EQ(numbers(), (Numbers{3, 1, 2, 4}));
}

TEST_F(DriverSequence, SetFileKeyOnDuplicatesReadsOnInRecordOrder) {
    t.set("Adams", 0);
    t.withKey(OP_SET_FILE_KEY, t.nameKey);
    // The key only finds the start, the first Adams. From there the records follow in order of
    // adding, so Baker (1) comes before the second Adams (2).
    EXPECT_EQ(numbers(), (Numbers{3, 1, 2, 4}));
    t.set("Adams", 0);
    t.withKey(OP_SET_FILE_KEY, t.nameKey);
    // Backwards the start is the last Adams (2), then 1 and 3 in record order.
    EXPECT_EQ(numbers(OP_PREVIOUS), (Numbers{2, 1, 3}));
    EXPECT_EQ(t.call(OP_CURRENT_KEY), 0);
    t.withKey(OP_SET_KEY, t.numberKey);
    EXPECT_EQ(t.call(OP_CURRENT_KEY), 2);
}

TEST_F(DriverSequence, SkipByFiveOverThreeRecords) {
    t.withRecord(OP_SET_FILE_POINTER, pointers[0]);
    t.call(OP_NEXT);
    // Three records are left after the first. Skipping five stops at the end without an error, and
    // only the next read reports it.
    t.call(OP_SKIP, ArgPacker().long32(5));
    EXPECT_EQ(t.error(), 0);
    t.call(OP_NEXT);
    EXPECT_EQ(t.error(), err::NoRecord);
    // Two back from the end puts Adams (2) and Carter (4) ahead again, so the read gives 2.
    t.call(OP_SKIP, ArgPacker().long32(-2));
    t.call(OP_NEXT);
    EXPECT_EQ(t.number(), 2);
}

TEST_F(DriverSequence, NextAfterDeleteContinuesAfterTheDeletedEntry) {
    t.withKey(OP_SET_KEY, t.nameKey);
    t.call(OP_NEXT);
    t.call(OP_NEXT);
    ASSERT_EQ(t.number(), 2);
    // The second name entry, Adams (2), goes while the sequence stands on it. The position must
    // outlive the entry for reading to go on with Baker.
    t.call(OP_DELETE);
    ASSERT_EQ(t.error(), 0);
    EXPECT_EQ(numbers(), (Numbers{1, 4}));
}

TEST_F(DriverSequence, EndsAndPeeks) {
    TestTable closed("CLOSED");
    // A table that is not open answers as if at its end, so a loop that runs until the end would
    // stop.
    EXPECT_EQ(closed.call(OP_EOF), 1);
    EXPECT_EQ(closed.error(), err::NotOpen);
    t.call(OP_NEXT);
    EXPECT_EQ(t.error(), err::NoRecord); // no sequence start yet
    t.withKey(OP_SET_KEY, t.nameKey);    // a read either way gives the first or last entry
    EXPECT_EQ(t.call(OP_BOF), 0);
    EXPECT_EQ(t.call(OP_EOF), 0);
    t.call(OP_NEXT);
    // The first entry has just been read and nothing lies before it. Before that read, both ends
    // answered 0.
    EXPECT_EQ(t.call(OP_BOF), 1);
    numbers();
    EXPECT_EQ(t.call(OP_EOF), 1);
    EXPECT_EQ(t.call(OP_BOF), 0);
}

TEST_F(DriverSequence, PositionsReadAndRestartWhereTheyWereTaken) {
    t.withRecord(OP_GET_BY_POINTER, pointers[2]);
    const std::string position = t.textResult(OP_POSITION);
    ASSERT_EQ(position.size(), 4u);
    const std::string keyPosition = t.textResult(OP_KEY_POSITION, &t.nameKey);
    ASSERT_EQ(keyPosition.size(), 4u + NameWidth);
    EXPECT_EQ(keyPosition.substr(0, 4), position);

    // Moves to another record first, so that number 2 afterwards must come from the position and
    // not from an earlier read.
    t.withRecord(OP_GET_BY_POINTER, pointers[0]);
    t.withText(OP_GET_BY_POSITION, position);
    EXPECT_EQ(t.number(), 2);
    t.withRecord(OP_GET_BY_POINTER, pointers[0]);
    t.withText(OP_GET_BY_KEY_POSITION, keyPosition, &t.nameKey);
    EXPECT_EQ(t.number(), 2);
    std::string wrong = keyPosition;
    // Changes the last of the four record bytes and leaves the key value alone. The value still
    // exists, but not with that record, so the lookup fails.
    wrong[3] = char(wrong[3] + 1);
    t.withText(OP_GET_BY_KEY_POSITION, wrong, &t.nameKey);
    EXPECT_EQ(t.error(), err::RecordNotFound);

    t.withText(OP_RESET_FILE, position);
    // A reset delivers the marked record itself first, then the ones after it.
    EXPECT_EQ(numbers(), (Numbers{2, 4}));
    t.withText(OP_RESET_KEY, keyPosition, &t.nameKey);
    EXPECT_EQ(numbers(), (Numbers{2, 1, 4}));
    EXPECT_EQ(t.call(OP_CURRENT_KEY), 1);
}

TEST_F(DriverSequence, KeyStartsAtARecordAndAtAValueWithARecord) {
    t.call(OP_SET_KEY_RECORD, ArgPacker().key(&t.nameKey).long32(pointers[1]));
    EXPECT_EQ(numbers(), (Numbers{1, 4}));
    t.set("Adams", 0);
    t.call(OP_SET_KEY_VALUE_POINTER, ArgPacker().key(&t.nameKey).long32(pointers[2]));
    EXPECT_EQ(numbers(), (Numbers{2, 1, 4}));
    t.set("Adams", 0);
    // No Adams entry has this pointer. Reading back takes the nearest entry below it, record 2,
    // then 3.
    t.call(OP_SET_KEY_VALUE_POINTER, ArgPacker().key(&t.nameKey).long32(pointers[2] + 1));
    EXPECT_EQ(numbers(OP_PREVIOUS), (Numbers{2, 3}));
}

} // namespace
} // namespace qz::sby::test
