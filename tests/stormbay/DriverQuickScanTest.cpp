#include "tests/stormbay/DriverSupport.h"
#include "tests/stormbay/ProcessSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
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
    // Makes record number `number` current; 0 or the read's error.
    int find(int32_t number) {
        std::memcpy(record + 20, &number, 4);
        withKey(OP_GET_BY_KEY, numberKey);
        return error();
    }
    // Gives record number `number` another REST text and commits.
    int change(int32_t number, std::string_view rest, std::string_view newName = {}) {
        if (const int rc = find(number)) return rc;
        set(newName.empty() ? recordName() : newName, number, rest);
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

// The records as the test expects them: the order they were added in, number and name.
struct ModelRecord {
    int added;
    int32_t number;
    std::string name;
};
using Model = std::vector<ModelRecord>;

// A scan stands on a record when the file changes under it, in this process or another;
// its next reads go on from where it stood through the changed records, in either order and
// direction, quick or plain. (A quick scan hands out what it read ahead before another
// user's commit; AnotherUserCommitsMidScanAndAHeldReadSeesIt shows that.)
TEST_F(DriverQuickScan, ScansGoOnFromWhereTheyStoodThroughChangesBetweenTwoReads) {
    // A change to the model and, through w when given, to the file. `at` is the record the
    // scan stands on, `next` the one it would read next.
    using Apply = std::function<int(PlainTable * w, Model & m, const ModelRecord& at,
                                    const ModelRecord& next)>;
    const auto removeRecord = [](PlainTable* w, Model& m, int32_t number) {
        std::erase_if(m, [&](const ModelRecord& r) { return r.number == number; });
        if (!w) return 0;
        if (const int rc = w->find(number)) return rc;
        w->call(OP_DELETE);
        return w->error();
    };
    const struct {
        const char* what;
        Apply apply;
    } changes[] = {
        {"many names added right after the one it stands on, so its leaves split",
         [](PlainTable* w, Model& m, const ModelRecord& at, const ModelRecord&) {
             for (int i = 0; i < 120; ++i) {
                 char name[16];
                 std::snprintf(name, sizeof name, "%sA%03d", at.name.c_str(), i);
                 m.push_back({1000 + i, 1000 + i, name});
                 if (w)
                     if (const int rc = w->add(name, 1000 + i)) return rc;
             }
             return 0;
         }},
        {"the record it stands on deleted",
         [&](PlainTable* w, Model& m, const ModelRecord& at, const ModelRecord&) {
             return removeRecord(w, m, at.number);
         }},
        {"the record it would read next deleted",
         [&](PlainTable* w, Model& m, const ModelRecord&, const ModelRecord& next) {
             return removeRecord(w, m, next.number);
         }},
        {"sixty records around it deleted, so a leaf empties",
         [&](PlainTable* w, Model& m, const ModelRecord& at, const ModelRecord&) {
             for (int32_t n = std::max(0, at.number - 30); n < at.number + 30 && n < Records; ++n)
                 if (n != at.number)
                     if (const int rc = removeRecord(w, m, n)) return rc;
             return 0;
         }},
        {"the record it would read next renamed to sort first",
         [](PlainTable* w, Model& m, const ModelRecord&, const ModelRecord& next) {
             for (ModelRecord& r : m)
                 if (r.number == next.number) r.name = "A000";
             return w ? w->change(next.number, "renamed", "A000") : 0;
         }},
    };
    for (const auto& change : changes)
        for (const bool byName : {false, true})
            for (const bool forward : {true, false})
                for (const bool quick : {false, true})
                    for (const bool elsewhere : {false, true}) {
                        if (quick && elsewhere) continue;
                        SCOPED_TRACE(::testing::Message()
                                     << change.what << (byName ? ", name order" : ", record order")
                                     << (forward ? ", forwards" : ", backwards")
                                     << (quick ? ", quick" : ", plain")
                                     << (elsewhere ? ", another process" : ", this process"));
                        ASSERT_EQ(t.close(), 0);
                        SetUp();
                        Model model;
                        for (int i = 0; i < Records; ++i)
                            model.push_back({i, i, nameOf(Records - 1 - i)});
                        // Whether the scan reads a before b.
                        const auto before = [&](const ModelRecord& a, const ModelRecord& b) {
                            const bool less =
                                byName && a.name != b.name ? a.name < b.name : a.added < b.added;
                            const bool greater =
                                byName && a.name != b.name ? a.name > b.name : a.added > b.added;
                            return forward ? less : greater;
                        };
                        const auto ordered = [&] {
                            Model m = model;
                            std::ranges::sort(m, before);
                            return m;
                        };
                        if (quick) t.send("QUICKSCAN=on");
                        byName ? t.withKey(OP_SET_KEY, t.nameKey) : t.call(OP_SET_FILE);
                        const uint16_t op = forward ? OP_NEXT : OP_PREVIOUS;
                        for (int i = 0; i < 40; ++i) t.call(op);
                        const Model start = ordered();
                        const ModelRecord at = start[39], next = start[40];
                        ASSERT_EQ(t.number(), at.number);

                        const auto changeFile = [&] {
                            PlainTable w;
                            Model scratch = model;
                            if (const int rc = w.open()) return rc;
                            if (const int rc = change.apply(&w, scratch, at, next)) return rc;
                            return w.close();
                        };
                        if (elsewhere)
                            ASSERT_EQ(runChild([&] { _exit(changeFile()); }), 0);
                        else
                            ASSERT_EQ(changeFile(), 0);
                        ASSERT_EQ(change.apply(nullptr, model, at, next), 0);

                        std::vector<int32_t> expected, read;
                        for (const ModelRecord& r : ordered())
                            if (before(at, r)) expected.push_back(r.number);
                        while (t.call(op), t.error() == 0) read.push_back(t.number());
                        EXPECT_EQ(read, expected);
                        if (quick) t.send("QUICKSCAN=off");
                    }
}

} // namespace
} // namespace qz::sby::test
