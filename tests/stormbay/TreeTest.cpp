/*
 * Runs the file tree through inserts, removals, page splits and cursor moves, and compares it with
 * a std::map or with known keys. Changes go through TreeFile, whose commit writes the changed
 * pages at their homes and whose reopen drops the tree and file objects, so later reads come from
 * disk. CheckTree verifies the structure of the file, apart from the contents a test expects. The
 * last two tests cover the memory tree, which shares the cursor interface, and the refusal to
 * change a tree in read-only mode.
 */
#include "drivers/stormbay/Cursor.h"
#include "drivers/stormbay/TreeCheck.h"
#include "tests/stormbay/TreeSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace qz::sby::test {
namespace {

// Key and data share one string, and keyLength marks where the data begins: rec("ab", "xy") holds
// "abxy" with length 2.
SbyRecord rec(const std::string& key, const std::string& data = "") {
    SbyRecord r;
    r.keyLength = uint16_t(key.size());
    r.bytes = key + data;
    return r;
}

using Model = std::map<std::string, std::string, SbyMemoryTree::KeyOrder>;

class TreeTest : public ::testing::Test {
protected:
    // Checks the structure, then walks the tree in both directions beside the model. The walks
    // start outside the keys and never return the empty record, so models leave it out. A failed
    // ASSERT ends only this method, not the calling test.
    void expectMatches(const Model& model) {
        EXPECT_EQ(CheckTree(f.file()), std::vector<std::string>{});
        // Forwards through After, backwards through Before.
        std::string key;
        auto it = model.begin();
        for (auto r = f.tree().After(key); r; r = f.tree().After(key), ++it) {
            ASSERT_NE(it, model.end());
            ASSERT_EQ(r->key(), it->first);
            ASSERT_EQ(r->data(), it->second);
            // Copies the key, because r is replaced by the next call to After.
            key = std::string(r->key());
        }
        // Catches records missing at the end of the tree, where the loop stops before the model
        // does.
        ASSERT_EQ(it, model.end());
        auto back = model.rbegin();
        // Five 0xFF bytes sort above the keys these tests use, so the walk starts at the last
        // record. It compares only keys, as the data was compared on the way forward.
        for (auto r = f.tree().Before("\xFF\xFF\xFF\xFF\xFF"); r;
             r = f.tree().Before(key), ++back) {
            ASSERT_NE(back, model.rend());
            ASSERT_EQ(r->key(), back->first);
            key = std::string(r->key());
        }
        ASSERT_EQ(back, model.rend());
    }

    // Declared before the file, so the directory exists when the file is created and is removed
    // only after the file is closed.
    qz::test::TempDir dir;
    TreeFile f{"TREE.SBY"};
};

TEST_F(TreeTest, NewTreeHoldsOnlyTheEmptyRecord) {
    ASSERT_TRUE(f.tree().Find(""));
    EXPECT_EQ(f.tree().Find("")->bytes, "");
    EXPECT_FALSE(f.tree().After(""));
    EXPECT_FALSE(f.tree().Before("\x01"));
    // The empty record cannot be removed, so even an emptied tree keeps one record.
    EXPECT_FALSE(f.tree().Remove(""));
    expectMatches({});
}

TEST_F(TreeTest, RandomInsertRemoveAndReplaceFollowAModel) {
    std::mt19937 rng(7);
    Model model;
    for (int step = 0; step < 20000; ++step) {
        const int op = int(rng() % 10);
        // Keys use four letters and may be a single character long, so random keys often repeat
        // and Insert also has to replace existing data.
        std::string key(1 + rng() % 24, '\0');
        for (char& c : key) c = char('a' + rng() % 4);
        if (op < 6) {
            // Mostly small records, now and then one that fills a good part of a page.
            const size_t size = rng() % 40 == 0 ? 2000 + rng() % 9000 : rng() % 60;
            std::string data(size, char('A' + rng() % 26));
            f.tree().Insert(rec(key, data));
            model[key] = data;
        } else {
            // Takes the first model key at or after the random one, so that the removal has a
            // record to remove. Past the last key there is none, and the step is skipped.
            const auto at = model.lower_bound(key);
            if (at == model.end()) continue;
            const std::string victim = at->first;
            EXPECT_TRUE(f.tree().Remove(victim));
            model.erase(victim);
            EXPECT_FALSE(f.tree().Find(victim));
        }
        // The tree is compared after every 2000 steps, at 1999, 3999 and so on. It is also
        // reopened after every 6000, so that later changes start from pages read back from disk.
        if (step % 2000 == 1999) {
            expectMatches(model);
            if (step % 6000 == 5999) f.reopen();
        }
    }
    f.reopen();
    expectMatches(model);
    // Makes sure that the tree has more than one level, as the page count below would otherwise
    // prove little.
    ASSERT_GE(f.tree().file().LoadPage(f.file().header().root).level, 1);
    // Emptying the tree frees every page but those on the way to the empty record: pages are
    // never merged, so the root keeps its level.
    for (const auto& [key, data] : model) ASSERT_TRUE(f.tree().Remove(key));
    f.reopen();
    expectMatches({});
    const SbyPage& root = f.file().LoadPage(f.file().header().root);
    EXPECT_EQ(root.records.size(), 1u);
    int pages = 0;
    for (int c = 1; c <= MaxClass; ++c) pages += f.file().header().slotCount(c);
    // One page is left on each level from the root down to the leaf with the empty record: a root
    // at level 2 means three pages.
    EXPECT_EQ(pages, root.level + 1);
}

TEST_F(TreeTest, RootSplitsInPlace) {
    const PageRef root = f.file().header().root;
    for (int i = 0; i < 400; ++i)
        f.tree().Insert(rec("k" + std::to_string(1000 + i), std::string(100, 'x')));
    // The header keeps pointing at the same page, which becomes an inner page while its records
    // move to new ones.
    EXPECT_EQ(f.file().header().root, root);
    EXPECT_GE(f.file().LoadPage(root).level, 1);
    EXPECT_EQ(CheckTree(f.file()), std::vector<std::string>{});
}

TEST_F(TreeTest, SplitRulesByEstimateAndCount) {
    // Twenty records (the empty one and 19 of 700 bytes) stay on one page: the estimate is
    // above 4096, but there are only 20 records ...
    for (int i = 0; i < 19; ++i)
        f.tree().Insert(rec("a" + std::to_string(10 + i), std::string(700, 'x')));
    EXPECT_EQ(f.file().LoadPage(f.file().header().root).level, 0);
    // ... the twenty-first splits it, into halves by count.
    f.tree().Insert(rec("a99", std::string(700, 'x')));
    const SbyPage& root = f.file().LoadPage(f.file().header().root);
    ASSERT_EQ(root.level, 1);
    ASSERT_EQ(root.records.size(), 2u);
    const size_t left = f.file().LoadPage(root.records[0].child).records.size();
    // Looks the root up again instead of using the earlier reference after another page was
    // loaded.
    const size_t right = f.file()
                             .LoadPage(f.file().LoadPage(f.file().header().root).records[1].child)
                             .records.size();
    EXPECT_EQ(left + right, 21u);
    // 21 records split into 10 and 11, on either side. The smaller count is subtracted from the
    // larger because size_t would wrap below zero.
    EXPECT_LE(left > right ? left - right : right - left, 1u);
}

TEST_F(TreeTest, LongestRecordsShareNoPage) {
    // With the four key bytes each record is exactly MaxRecordBytes long.
    const std::string big(MaxRecordBytes - 4, 'z');
    for (const char* key : {"k001", "k002", "k003"}) f.tree().Insert(rec(key, big));
    f.reopen();
    for (const char* key : {"k001", "k002", "k003"}) EXPECT_EQ(f.tree().Find(key)->data(), big);
    EXPECT_EQ(CheckTree(f.file()), std::vector<std::string>{});
}

TEST_F(TreeTest, FirstAndLastOfAKindStayInsideTheTable) {
    const SbyId t1 = toId(5), t2 = toId(6);
    for (uint32_t r : {10u, 11u, 12u}) f.tree().Insert(makeRecord(dataRecordKey(t1, toId(r))));
    f.tree().Insert(makeRecord(countRecordKey(t1, kind::Data)));
    f.tree().Insert(makeRecord(dataRecordKey(t2, toId(20))));
    EXPECT_EQ(f.tree().First(t1, kind::Data)->key(), asKey(dataRecordKey(t1, toId(10))));
    EXPECT_EQ(f.tree().Last(t1, kind::Data)->key(), asKey(dataRecordKey(t1, toId(12))));
    EXPECT_FALSE(f.tree().First(t1, kind::Memo));
    // Table 5 has a count record and table 6 has none; the search must not fall back to the
    // neighbour's.
    EXPECT_FALSE(f.tree().Last(t2, kind::Count));
    EXPECT_EQ(f.tree().Last(t2, kind::Data)->key(), asKey(dataRecordKey(t2, toId(20))));
}

TEST_F(TreeTest, CursorsSurviveSplitsCommitsAndRemovals) {
    SbyCursor cursor(f.tree());
    f.tree().Position(cursor, "");
    for (int i = 0; i < 3000; ++i) {
        // Starting at 100000 gives all keys the same width, so they sort in numeric order and each
        // insert goes to the end.
        const std::string key = "c" + std::to_string(100000 + i);
        f.tree().CursorInsert(cursor, rec(key, std::string(30, 'd')));
        ASSERT_EQ(cursor.current->key(), key);
        if (i % 1000 == 999) {
            f.commit(); // pages written at home leave the cache: the cursor detaches
            EXPECT_EQ(cursor.page, nullptr);
        }
    }
    EXPECT_EQ(CheckTree(f.file()), std::vector<std::string>{});
    // The last commit came right after the last insert, so the cursor is detached here and has to
    // find its record again before replacing the data.
    f.tree().CursorReplaceData(cursor, "new data");
    EXPECT_EQ(f.tree().Find("c102999")->data(), "new data");

    f.tree().Position(cursor, "c101000");
    ASSERT_NE(f.tree().CursorCurrent(cursor), nullptr);
    // Removes c101000 to c102499, which crosses many pages and leaves the cursor on c102500.
    for (int i = 0; i < 1500; ++i) f.tree().CursorRemoveAndAdvance(cursor);
    EXPECT_EQ(cursor.current->key(), "c102500");
    EXPECT_FALSE(f.tree().Find("c102499"));
    EXPECT_TRUE(f.tree().Find("c100999"));
    // A record removed behind the cursor's back is gone for it too.
    f.tree().Remove("c102500");
    EXPECT_EQ(f.tree().CursorCurrent(cursor), nullptr);
    EXPECT_EQ(CheckTree(f.file()), std::vector<std::string>{});
}

TEST_F(TreeTest, MemoryTreeOrdersLikeTheFileTree) {
    SbyMemoryTree memory;
    // 0xF0 has to sort after the letters, which holds only when bytes are compared as unsigned.
    for (const char* k : {"b", "a", "\xF0", "ab"}) memory.Insert(rec(k, "v"));
    EXPECT_EQ(memory.After("a")->key(), "ab");
    EXPECT_EQ(memory.Before("b")->key(), "ab");
    EXPECT_EQ(memory.After("b")->key(), "\xF0");
    EXPECT_FALSE(memory.Before("a"));
    SbyCursor cursor(memory);
    // There is no "aa", so the cursor lands on the next key, "ab". Removing that moves it on to
    // "b".
    memory.Position(cursor, "aa");
    memory.CursorRemoveAndAdvance(cursor);
    EXPECT_EQ(cursor.current->key(), "b");
    EXPECT_EQ(memory.size(), 3u);
}

TEST(TreeDeathTest, ChangesInReadOnlyModeAreInternalErrors) {
    qz::test::TempDir dir;
    TreeFile f("RO.SBY");
    // Set only after the constructor has opened the file for writing and built the tree.
    f.file().setReadOnlyMode(true);
    // The statement runs in a child process, so the tree here is unchanged and can be used for the
    // next check.
    EXPECT_DEATH(f.tree().Insert(rec("k")), "Internal error : sbybt line 1159");
    // "k" was never stored in this tree, so the mode is enforced even when there is nothing to
    // remove.
    EXPECT_DEATH(f.tree().Remove("k"), "Internal error : sbybt line 1168");
}

} // namespace
} // namespace qz::sby::test
