#include "drivers/stormbay/Cursor.h"
#include "drivers/stormbay/TreeCheck.h"
#include "tests/stormbay/TreeSupport.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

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

// Adding through a cursor answers as InsertNew, whether the keys come in order (and stay in
// the cursor's leaf), backwards, at random or again, in the file's tree and in memory.
TEST_F(TreeTest, InsertNewThroughACursorAnswersAsInsertNew) {
    std::mt19937 rng(11);
    std::vector<std::string> keys;
    for (int i = 0; i < 1500; ++i) keys.push_back("k" + std::to_string(100000 + i));
    for (int i = 1499; i >= 1000; --i) keys.push_back("j" + std::to_string(100000 + i));
    for (int i = 0; i < 1500; ++i) keys.push_back("r" + std::to_string(rng() % 1000));
    for (int i = 0; i < 300; ++i) keys.push_back(keys[rng() % keys.size()]);
    SbyMemoryTree memory;
    for (SbyOrderedSet* set :
         {static_cast<SbyOrderedSet*>(&f.tree()), static_cast<SbyOrderedSet*>(&memory)}) {
        Model model;
        SbyCursor cursor(*set);
        for (const std::string& key : keys) {
            const std::string data = "d" + std::to_string(model.size());
            const bool added = model.try_emplace(key, data).second;
            ASSERT_EQ(set->CursorInsertNew(cursor, rec(key, data)), added) << key;
            ASSERT_EQ(set->Find(key)->data(), model[key]) << key;
            if (added) {
                ASSERT_EQ(set->CursorCurrent(cursor)->key(), key);
            }
        }
        if (set == &memory)
            EXPECT_EQ(memory.size(), model.size());
        else
            expectMatches(model);
    }
}

// A rewrite through a cursor changes the current record's data in place, changes nothing when
// the rewrite declines, and finds nothing once the record is gone, in both kinds of set.
TEST_F(TreeTest, RewritingThroughACursorChangesOnlyTheCurrentData) {
    SbyMemoryTree memory;
    for (SbyOrderedSet* set :
         {static_cast<SbyOrderedSet*>(&f.tree()), static_cast<SbyOrderedSet*>(&memory)}) {
        for (const char* k : {"a", "b", "c"}) set->Insert(rec(k, "1234"));
        SbyCursor cursor(*set);
        set->Position(cursor, "b");
        const auto bump = [](std::string_view key, std::span<uint8_t> data) {
            if (key != "b") return false;
            for (uint8_t& d : data) ++d;
            return true;
        };
        EXPECT_TRUE(set->CursorRewriteData(cursor, bump));
        EXPECT_EQ(set->Find("b")->data(), "2345");
        EXPECT_EQ(set->CursorCurrent(cursor)->data(), "2345");
        // Changed behind the cursor's back, the record is rewritten from what the set holds.
        set->Insert(rec("b", "5555"));
        EXPECT_TRUE(set->CursorRewriteData(cursor, bump));
        EXPECT_EQ(set->Find("b")->data(), "6666");
        set->Position(cursor, "c");
        EXPECT_FALSE(set->CursorRewriteData(cursor, bump));
        EXPECT_EQ(set->Find("c")->data(), "1234");
        set->Remove("c");
        EXPECT_FALSE(set->CursorRewriteData(
            cursor, [](std::string_view, std::span<uint8_t>) { return true; }));
        EXPECT_FALSE(set->Find("c"));
        EXPECT_EQ(set->Find("a")->data(), "1234");
    }
    EXPECT_EQ(CheckTree(f.file()), std::vector<std::string>{});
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

// Cursors standing on one leaf keep the slot of their own record while records are added and
// removed before, between and after them, and when the leaf splits, so their next use needs
// no search of the leaf.
TEST_F(TreeTest, CursorsKeepTheirSlotsWhileTheirLeafChangesAroundThem) {
    for (const char* k : {"b", "d", "f", "h"}) f.tree().Insert(rec(k, "v"));
    SbyCursor onD(f.tree()), onH(f.tree()), inserter(f.tree());
    f.tree().Position(onD, "d");
    f.tree().Position(onH, "h");
    f.tree().Position(inserter, "b");
    struct Step {
        const char* key;
        bool add; // else removed
    };
    const Step steps[] = {{"a", true},  {"e", true}, {"c", true},  {"i", true},  {"a", false},
                          {"e", false}, {"g", true}, {"b", false}, {"c", false}, {"ca", true}};
    const auto expectOnTheirRecords = [&] {
        for (SbyCursor* cursor : {&onD, &onH}) {
            ASSERT_NE(cursor->page, nullptr);
            ASSERT_LT(cursor->slot, cursor->page->records.size());
            EXPECT_EQ(cursor->page->records.key(cursor->slot), cursor->current->key());
            if (cursor->upperBound) {
                EXPECT_LT(cursor->current->key(), *cursor->upperBound);
            }
        }
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.add ? "add " : "remove ") + step.key);
        if (step.add)
            f.tree().CursorInsert(inserter, rec(step.key, "v"));
        else
            f.tree().Remove(step.key);
        expectOnTheirRecords();
    }
    // Long records around both cursors split their leaf again and again.
    for (int i = 0; i < 60; ++i) {
        for (const char* around : {"c", "e", "g", "i"}) {
            SCOPED_TRACE(std::string(around) + std::to_string(i));
            f.tree().Insert(rec(around + std::to_string(100 + i), std::string(400, 'x')));
            expectOnTheirRecords();
        }
    }
    EXPECT_NE(onD.page, onH.page);
    EXPECT_EQ(CheckTree(f.file()), std::vector<std::string>{});
    EXPECT_EQ(f.tree().CursorCurrent(onD)->key(), "d");
    EXPECT_EQ(f.tree().CursorCurrent(onH)->key(), "h");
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

// A hint walks the tree step by step, forwards or backwards, while its leaf is split,
// emptied, moved, written home, dropped or changed by another opener between two steps;
// every answer before and after the change is the one the model gives.
TEST_F(TreeTest, HintedStepsAnswerAsTheTreeThroughEveryChangeOfTheirLeaf) {
    const auto keyOf = [](int i) { return "h" + std::to_string(10000 + i); };
    struct Walk {
        TreeFile& file;
        Model& model;
        SbyLeafHint& hint;
        const std::string& at; // the key the hint's last step reached
    };
    const auto leafKeys = [](const SbyLeafHint& hint) {
        std::vector<std::string> keys;
        if (hint.page)
            for (const SbyRecordView r : hint.page->records) keys.emplace_back(r.key());
        return keys;
    };
    const struct {
        const char* change;
        std::function<void(Walk&)> apply;
    } changes[] = {
        {"records inserted right after the hinted one split its leaf",
         [](Walk& w) {
             for (int i = 0; i < 300; ++i) {
                 const std::string key = w.at + "+" + std::to_string(100 + i);
                 w.file.tree().Insert(rec(key, std::string(40, 'n')));
                 w.model[key] = std::string(40, 'n');
             }
         }},
        {"the hinted record removed",
         [](Walk& w) {
             ASSERT_TRUE(w.file.tree().Remove(w.at));
             w.model.erase(w.at);
         }},
        {"every record of the leaf removed, so the leaf goes and another takes its slot",
         [&](Walk& w) {
             for (const std::string& key : leafKeys(w.hint)) {
                 if (key.empty()) continue;
                 ASSERT_TRUE(w.file.tree().Remove(key));
                 w.model.erase(key);
             }
         }},
        {"the leaf's first record removed, so its separator is raised",
         [&](Walk& w) {
             const auto keys = leafKeys(w.hint);
             ASSERT_FALSE(keys.empty());
             if (keys.front().empty()) return;
             ASSERT_TRUE(w.file.tree().Remove(keys.front()));
             w.model.erase(keys.front());
         }},
        {"the records near it grow, and the commit moves and writes their leaves",
         [](Walk& w) {
             auto it = w.model.lower_bound(w.at);
             for (int i = 0; i < 40 && it != w.model.end(); ++i, ++it) {
                 it->second = std::string(300, 'g');
                 w.file.tree().Insert(rec(it->first, it->second));
             }
             w.file.commit();
         }},
        {"the clean cache shrinks to its minimum while other pages load",
         [&](Walk& w) {
             w.file.file().setCleanBudget(0);
             for (int i = 0; i < 600; i += 7) EXPECT_TRUE(w.file.tree().Find(keyOf(i)));
         }},
        {"another opener commits, so the cache is dropped",
         [](Walk& w) {
             w.file.commit();
             {
                 TreeFile other(w.file.name());
                 for (int i = 0; i < 50; ++i) {
                     const std::string key = w.at + "-" + std::to_string(100 + i);
                     other.tree().Insert(rec(key, "other"));
                     w.model[key] = "other";
                 }
                 ASSERT_TRUE(other.tree().Remove(w.at));
                 w.model.erase(w.at);
                 other.commit();
             }
             w.file.file().invalidateHeader();
             ASSERT_EQ(w.file.file().RefreshHeader(), 0);
         }},
        {"the file is reopened", [](Walk& w) { w.file.reopen(); }},
    };
    int n = 0;
    for (const auto& c : changes) {
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(std::string(c.change) + (forward ? ", forwards" : ", backwards"));
            TreeFile file("HINT" + std::to_string(n++) + ".SBY");
            Model model;
            for (int i = 0; i < 600; ++i) {
                model[keyOf(i)] = std::string(20 + i % 30, 'd');
                file.tree().Insert(rec(keyOf(i), model[keyOf(i)]));
            }
            file.commit();
            // What the model answers.
            const auto expected = [&](const std::string& key,
                                      SbySeek how) -> std::optional<std::string> {
                if (how == SbySeek::Exact)
                    return model.count(key) ? std::optional(key) : std::nullopt;
                if (how == SbySeek::After) {
                    const auto it = model.upper_bound(key);
                    return it == model.end() ? std::nullopt : std::optional(it->first);
                }
                auto it = model.lower_bound(key);
                if (it == model.begin()) return std::nullopt;
                return (--it)->first;
            };
            const auto check = [&](SbyLeafHint& hint, const std::string& key, SbySeek how) {
                const auto want = expected(key, how);
                const auto got = file.tree().Seek(hint, key, how);
                EXPECT_EQ(got.has_value(), want.has_value()) << key << " " << int(how);
                if (got && want) {
                    EXPECT_EQ(got->key(), *want);
                    EXPECT_EQ(got->data(), model.at(*want));
                }
                return want;
            };
            const SbySeek how = forward ? SbySeek::After : SbySeek::Before;
            SbyLeafHint walker, prober;
            std::string at = forward ? "" : "\xFF";
            for (int i = 0; i < 250; ++i) at = *check(walker, at, how);
            ASSERT_TRUE(file.tree().Seek(prober, at, SbySeek::Exact));
            const std::vector<std::string> oldLeaf = leafKeys(prober);
            const std::string oldBound = prober.upperBound.value_or("\xFF");

            Walk walk{file, model, walker, at};
            ASSERT_NO_FATAL_FAILURE(c.apply(walk));
            ASSERT_EQ(CheckTree(file.file()), std::vector<std::string>{});
            // A hint left where the walk stood answers for every key of its old leaf's range,
            // present or gone, the highest first ...
            std::set<std::string> probes(oldLeaf.begin(), oldLeaf.end());
            for (auto it = model.lower_bound(oldLeaf.front());
                 it != model.end() && it->first < oldBound; ++it)
                probes.insert(it->first);
            // ... then for keys beyond it ...
            for (const std::string& key : {oldBound, keyOf(599), keyOf(0), keyOf(300)})
                probes.insert(key);
            for (auto key = probes.rbegin(); key != probes.rend(); ++key)
                for (const SbySeek probe : {SbySeek::Exact, SbySeek::Before, SbySeek::After})
                    check(prober, *key, probe);
            // ... and the walk goes on to the end.
            for (auto next = check(walker, at, how); next; next = check(walker, at, how))
                at = *next;
            EXPECT_FALSE(file.tree().Seek(walker, at, how));
        }
    }
}

// A walk hands out the records beside its key in order, from the file tree (across leaves,
// while what it visits reads other pages through a cache at its minimum) as from a tree in
// memory, and leaves its hint where a seek goes on from the record it stopped at.
TEST_F(TreeTest, WalksHandOutTheRecordsBesideTheirKeyInOrder) {
    const auto keyOf = [](int i) { return "w" + std::to_string(10000 + 3 * i); };
    Model model;
    SbyMemoryTree memory;
    for (int i = 0; i < 800; ++i) {
        model[keyOf(i)] = std::string(30 + i % 40, char('a' + i % 26));
        f.tree().Insert(rec(keyOf(i), model[keyOf(i)]));
        memory.Insert(rec(keyOf(i), model[keyOf(i)]));
    }
    f.commit();
    f.file().setCleanBudget(0);
    const struct {
        std::string from;
        bool forward;
        size_t stopAfter; // visit answers false on this record; 0: never
    } walks[] = {
        {"", true, 0},
        {"\xFF", false, 0},
        {keyOf(0), true, 5},
        {keyOf(400), true, 300},
        {keyOf(400) + "x", true, 1},
        {keyOf(400), false, 399},
        {keyOf(400) + "x", false, 0},
        {keyOf(799), true, 0},
        {keyOf(0), false, 0},
    };
    for (const auto& w : walks) {
        for (SbyOrderedSet* set :
             {static_cast<SbyOrderedSet*>(&f.tree()), static_cast<SbyOrderedSet*>(&memory)}) {
            SCOPED_TRACE(w.from + (w.forward ? " forwards " : " backwards ") +
                         std::to_string(w.stopAfter) + (set == &memory ? " in memory" : ""));
            std::vector<std::pair<std::string, std::string>> want;
            if (w.forward)
                for (auto it = model.upper_bound(w.from); it != model.end(); ++it)
                    want.emplace_back(*it);
            else
                for (auto it = std::make_reverse_iterator(model.lower_bound(w.from));
                     it != model.rend(); ++it)
                    want.emplace_back(*it);
            if (w.stopAfter != 0) want.resize(std::min(want.size(), w.stopAfter));
            std::vector<std::pair<std::string, std::string>> got;
            SbyLeafHint hint;
            set->Walk(hint, w.from, w.forward, [&](SbyRecordView r) {
                got.emplace_back(r.key(), r.data());
                // Reading elsewhere in the set between two records leaves the walk's leaf.
                EXPECT_TRUE(set->Find(keyOf(int(got.size() * 37 % 800))));
                // So does a walk within the walk, over leaves of its own.
                if (got.size() % 50 == 1) {
                    const std::string from = keyOf(int(got.size() * 13 % 500));
                    auto it = model.upper_bound(from);
                    size_t inner = 0;
                    SbyLeafHint innerHint;
                    set->Walk(innerHint, from, true, [&](SbyRecordView n) {
                        EXPECT_EQ(n.key(), it->first);
                        EXPECT_EQ(n.data(), it->second);
                        ++it;
                        return ++inner < 300;
                    });
                    EXPECT_EQ(inner, 300u);
                }
                return got.size() != w.stopAfter;
            });
            EXPECT_EQ(got, want);
            if (w.stopAfter == 0 || got.empty()) continue;
            // The walk stops on a leaf of the cache, which the hint keeps there.
            if (set == &f.tree()) {
                ASSERT_TRUE(hint.page);
                EXPECT_EQ(f.file().findCached(hint.page->ref), hint.page);
            }
            const SbySeek how = w.forward ? SbySeek::After : SbySeek::Before;
            const auto beyond = model.find(got.back().first);
            const auto next = set->Seek(hint, got.back().first, how);
            const bool atEnd =
                w.forward ? std::next(beyond) == model.end() : beyond == model.begin();
            ASSERT_EQ(next.has_value(), !atEnd);
            if (next) {
                EXPECT_EQ(next->key(),
                          w.forward ? std::next(beyond)->first : std::prev(beyond)->first);
            }
        }
    }
}

// Lookups of many keys at once answer as exact lookups one by one, in order: keys there or
// not, repeated, in one leaf or spread; through a cache that holds every leaf and through one
// at its minimum (leaves probed in their stored form, some cached, some kept images); after
// changes of our own not yet committed and after another opener's commit; and they stop where
// visit says.
TEST_F(TreeTest, LookupsOfManyKeysAnswerAsLookupsOneByOne) {
    const auto keyOf = [](int i) { return "m" + std::to_string(100000 + 2 * i); };
    Model model;
    SbyMemoryTree memory;
    const auto put = [&](TreeFile& file, const std::string& key, const std::string& data) {
        file.tree().Insert(rec(key, data));
        memory.Insert(rec(key, data));
        model[key] = data;
    };
    for (int i = 0; i < 8000; ++i) put(f, keyOf(i), std::string(150 + i % 50, char('a' + i % 26)));
    f.commit();
    ASSERT_GE(f.file().LoadPage(f.file().header().root).level, 2) << "leaves two levels down";

    std::mt19937 rng(11);
    std::vector<std::string> keys;
    for (int i = 0; i < 1500; ++i) {
        const int at = int(rng() % 8200); // now and then beyond the last
        switch (rng() % 4) {
        case 0:
            keys.push_back(keyOf(at) + "x");
            break; // between two keys
        case 1:
            keys.push_back(keyOf(at).substr(0, 1 + rng() % 6));
            break;
        default:
            keys.push_back(keyOf(at));
        }
        for (int next = 1; rng() % 3 == 0; ++next) keys.push_back(keyOf(at + next)); // one leaf
    }
    keys.insert(keys.end(), {"m", "\xFF", keys.front(), keys.front()});
    std::vector<std::string_view> views(keys.begin(), keys.end());
    using Answer = std::optional<std::pair<std::string, std::string>>;
    const auto answerOf = [](const std::optional<SbyRecordView>& r) -> Answer {
        if (!r) return std::nullopt;
        return std::pair{std::string(r->key()), std::string(r->data())};
    };
    const auto checkWith = [&](const char* when) {
        SCOPED_TRACE(when);
        std::vector<Answer> want;
        SbyLeafHint single;
        for (const auto& key : keys) {
            want.push_back(answerOf(f.tree().Seek(single, key, SbySeek::Exact)));
            const auto it = model.find(key);
            ASSERT_EQ(want.back(), it == model.end() ? Answer() : Answer(*it)) << key;
        }
        for (SbyOrderedSet* set :
             {static_cast<SbyOrderedSet*>(&f.tree()), static_cast<SbyOrderedSet*>(&memory)}) {
            for (const size_t stopAt : {keys.size(), size_t(37), size_t(0)}) {
                std::vector<Answer> got;
                SbyLeafHint hint;
                set->FindEach(hint, views, [&](size_t i, std::optional<SbyRecordView> r) {
                    EXPECT_EQ(i, got.size());
                    got.push_back(answerOf(r));
                    return i != stopAt;
                });
                EXPECT_EQ(got, std::vector<Answer>(
                                   want.begin(),
                                   want.begin() + ptrdiff_t(std::min(stopAt + 1, want.size()))))
                    << (set == &memory ? "in memory " : "") << stopAt;
            }
        }
    };
    // Through a cache that holds every leaf, and one full once the branches and a few leaves
    // are in, the rest of its budget keeping images.
    const auto check = [&](const char* when) {
        for (const size_t budget :
             {SbyPhysicalFile::DefaultCleanBudget, SbyPhysicalFile::FullMargin + (32 << 10)}) {
            f.file().setCleanBudget(budget);
            SCOPED_TRACE(budget);
            checkWith(when);
        }
    };
    check("as committed");
    // Our own changes, not committed: some records gone, some with new data.
    for (int i = 0; i < 8000; i += 7) {
        if (i % 2 == 0) {
            f.tree().Remove(keyOf(i));
            memory.Remove(keyOf(i));
            model.erase(keyOf(i));
        } else {
            put(f, keyOf(i), "changed here");
        }
    }
    check("after changes of our own");
    f.commit();
    // Another opener's commit shows once our header is read again.
    {
        TreeFile other{"TREE.SBY"};
        for (int i = 3; i < 8000; i += 11) put(other, keyOf(i), "changed by the other");
        other.commit();
    }
    f.file().invalidateHeader();
    ASSERT_EQ(f.file().RefreshHeader(), 0);
    check("after another opener's commit");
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
