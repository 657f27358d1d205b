#include "tests/stormbay/DriverSupport.h"
#include "tests/stormbay/ProcessSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace qz::sby::test {
namespace {

constexpr int Records = 150;

std::string nameOf(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "N%03d", i);
    return text;
}

// The test table without its memo: quick scans read ahead only where no memo is read.
struct PlainTable : TestTable {
    PlainTable() {
        decl.memoCount = 0;
        decl.memos = nullptr;
    }
    std::string rest() const { return fieldText(record + 24, 76); }
    // Gives record number `number` another REST text and commits.
    int change(int32_t number, std::string_view rest) {
        std::memcpy(record + 20, &number, 4);
        withKey(OP_GET_BY_KEY, numberKey);
        if (error() != 0) return error();
        set(recordName(), number, rest);
        call(OP_PUT);
        return error();
    }
};

class DriverQuickScan : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(t.fresh(), 0);
        // Names run against the record order, so key order and record order differ.
        t.call(OP_BEGIN_TRANSACTION);
        for (int i = 0; i < Records; ++i) ASSERT_EQ(t.add(nameOf(Records - 1 - i), i), 0);
        t.call(OP_COMMIT);
        ASSERT_EQ(t.error(), 0);
    }
    Names scan(bool quick, uint16_t start, KeyDescriptor* key, uint16_t op) {
        if (quick) t.send("QUICKSCAN=on");
        key ? t.withKey(start, *key) : t.call(start);
        Names names = t.readAll(op);
        if (quick) t.send("QUICKSCAN=off");
        return names;
    }

    qz::test::TempDir dir;
    PlainTable t;
};

TEST_F(DriverQuickScan, ReadsWhatAPlainScanReadsInEitherOrderAndDirection) {
    const struct {
        uint16_t start;
        bool byName;
        uint16_t op;
    } cases[] = {
        {OP_SET_FILE, false, OP_NEXT},
        {OP_SET_FILE, false, OP_PREVIOUS},
        {OP_SET_KEY, true, OP_NEXT},
        {OP_SET_KEY, true, OP_PREVIOUS},
    };
    for (const auto& c : cases) {
        KeyDescriptor* key = c.byName ? &t.nameKey : nullptr;
        const Names plain = scan(false, c.start, key, c.op);
        ASSERT_EQ(plain.size(), size_t(Records));
        EXPECT_EQ(scan(true, c.start, key, c.op), plain) << c.start << " " << c.op;
    }

    // Turning back in the middle of a quick scan reads the record before, not one ahead.
    t.send("QUICKSCAN=on");
    t.withKey(OP_SET_KEY, t.nameKey);
    for (int i = 0; i < 10; ++i) t.call(OP_NEXT);
    t.call(OP_PREVIOUS);
    EXPECT_EQ(t.recordName(), nameOf(8));
    t.call(OP_NEXT);
    EXPECT_EQ(t.recordName(), nameOf(9));
    // So does a new start.
    t.call(OP_SET_FILE);
    t.call(OP_NEXT);
    EXPECT_EQ(t.number(), 0);
}

TEST_F(DriverQuickScan, ChangesMadeInThisProcessShowAtOnce) {
    PlainTable other;
    ASSERT_EQ(other.open(), 0);
    t.send("QUICKSCAN=on");
    t.call(OP_SET_FILE);
    for (int i = 0; i < 5; ++i) t.call(OP_NEXT);
    ASSERT_EQ(t.number(), 4);
    ASSERT_EQ(other.change(7, "changed here"), 0);
    for (int i = 0; i < 3; ++i) t.call(OP_NEXT);
    EXPECT_EQ(t.number(), 7);
    EXPECT_EQ(t.rest(), "changed here");
}

TEST_F(DriverQuickScan, AnotherUserCommitsMidScanAndAHeldReadSeesIt) {
    ASSERT_EQ(t.close(), 0);
    ASSERT_EQ(t.open(), 0);
    t.send("QUICKSCAN=on");
    t.call(OP_SET_FILE);
    t.call(OP_NEXT);
    ASSERT_EQ(t.number(), 0);
    // Between two reads the reader holds no lock: the writer commits without waiting.
    const int writer = runChild([] {
        PlainTable mine;
        if (mine.open() != 0) _exit(100);
        if (mine.change(1, "new one") != 0 || mine.change(100, "new hundred") != 0) _exit(101);
        _exit(mine.close());
    });
    EXPECT_EQ(writer, 0);
    // A held read never comes from what was read ahead.
    t.call(OP_HOLD_NEXT);
    t.call(OP_NEXT);
    ASSERT_EQ(t.error(), 0);
    EXPECT_EQ(t.number(), 1);
    EXPECT_EQ(t.rest(), "new one");
    t.call(OP_RELEASE);
    // Records beyond what one read takes ahead are read fresh.
    while (t.number() < 100 && t.error() == 0) t.call(OP_NEXT);
    EXPECT_EQ(t.rest(), "new hundred");
    EXPECT_EQ(t.readAll().size(), size_t(Records - 101));
}

} // namespace
} // namespace qz::sby::test
