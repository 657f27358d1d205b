// New entries of a key allowing duplicates wait to go in sorted. The transaction that made
// them reads them as if they were in the tree, and what it commits or drops is the same as with
// every entry put in at once.
#include "drivers/stormbay/KeyMaintenance.h"
#include "tests/stormbay/CommitSupport.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <random>

namespace qz::sby::test {
namespace {

constexpr uint8_t ByName = 1;

// Every entry of the key, key and data, in key order.
std::vector<std::string> entriesOf(SbyTable& table, uint8_t key) {
    std::vector<std::string> out;
    const Bytes prefix = keyEntryPrefix(table.number, key);
    for (auto e = table.tree.AtOrAfter(asKey(prefix)); e && e->key().starts_with(asKey(prefix));
         e = table.tree.After(e->key()))
        out.push_back(e->bytes);
    return out;
}

// The name key's entries a table holding model must have, in key order.
std::vector<std::string> expectedEntries(SbyTable& table, const std::map<uint32_t, SbyId>& ids,
                                         const Model& model) {
    std::map<std::string, std::string, SbyMemoryTree::KeyOrder> sorted;
    for (const auto& [number, row] : model) {
        const auto entry =
            BuildEntry(table, table.def.keys[ByName], imageOf(number, row.name), ids.at(number));
        if (entry) sorted[std::string(asKey(entry->key))] = std::string(asKey(entry->data));
    }
    std::vector<std::string> out;
    for (const auto& [key, data] : sorted) out.push_back(key + data);
    return out;
}

// A file of its own with a committed base of 20 rows, then rows added in one transaction.
struct Pending {
    ~Pending() {
        table.reset();
        if (transaction().active()) transaction().Rollback();
    }
    void addRows(uint32_t rows) {
        base = makeBase("DI", 20);
        model = base;
        table = openJoined("DI");
        ASSERT_TRUE(table);
        readModel(t(), &ids);
        for (uint32_t n = 21; n < 21 + rows; ++n) {
            model[n] = {nameFor(n * 7919 % 101, 3), memoFor(n)};
            ASSERT_EQ(addRow(t(), n, model[n]), 0);
            ids[n] = t().current;
        }
    }
    SbyTable& t() { return *table->table; }
    size_t waiting() { return t().deferred[ByName]->size(); }

    qz::test::TempDir dir;
    Model base, model;
    std::map<uint32_t, SbyId> ids;
    std::unique_ptr<SbyOpenTable> table;
};

TEST(DeferredInserts, TheTransactionsOwnReadsSeeTheEntriesWaiting) {
    struct Case {
        const char* what;
        // Reads or changes through the table while the new entries wait, checking what it
        // sees; changes go into the model.
        std::function<void(Pending&)> act;
    };
    const auto entryOf = [](Pending& f, uint32_t number) {
        return *BuildEntry(f.t(), f.t().def.keys[ByName], imageOf(number, f.model.at(number).name),
                           f.ids.at(number));
    };
    const Case cases[] = {
        {"count",
         [](Pending& f) { EXPECT_EQ(RecordCount(f.t(), ByName)->entries, f.model.size()); }},
        {"find",
         [&](Pending& f) {
             const SbyKeyEntry entry = entryOf(f, 33);
             const auto found = f.t().tree.Find(asKey(entry.key));
             ASSERT_TRUE(found);
             EXPECT_EQ(found->data(), asKey(entry.data));
         }},
        {"key order",
         [](Pending& f) {
             EXPECT_EQ(entriesOf(f.t(), ByName), expectedEntries(f.t(), f.ids, f.model));
         }},
        {"last in key order",
         [](Pending& f) {
             const auto last = f.t().tree.Last(f.t().number, ByName);
             ASSERT_TRUE(last);
             EXPECT_EQ(last->bytes, expectedEntries(f.t(), f.ids, f.model).back());
         }},
        {"key step from a record",
         [&](Pending& f) {
             const SbyKeyEntry entry = entryOf(f, 40);
             const auto next = f.t().tree.After(asKey(entry.key));
             const auto all = expectedEntries(f.t(), f.ids, f.model);
             const auto at = std::ranges::find_if(
                 all, [&](const std::string& e) { return e.starts_with(asKey(entry.key)); });
             ASSERT_NE(at + 1, all.end());
             ASSERT_TRUE(next);
             EXPECT_EQ(next->bytes, *(at + 1));
         }},
        {"change of a record whose entry waits",
         [](Pending& f) {
             f.model[30].name = "ZZ-renamed";
             ASSERT_EQ(ChangeRecord(f.t(), f.ids[30], imageOf(30, f.model[30].name)), 0);
         }},
        {"delete of a record whose entry waits",
         [](Pending& f) {
             ASSERT_EQ(DeleteRecord(f.t(), f.ids[31]), 0);
             f.model.erase(31);
         }},
        {"checks", [](Pending& f) { EXPECT_EQ(findings(CheckTable(f.t())), ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pending f;
        f.addRows(60);
        ASSERT_EQ(f.waiting(), 60u);
        c.act(f);
        if (HasFatalFailure()) return;
        // Whatever the step was, the key and its count show every change.
        EXPECT_EQ(entriesOf(f.t(), ByName), expectedEntries(f.t(), f.ids, f.model));
        EXPECT_EQ(RecordCount(f.t(), ByName)->entries, f.model.size());
        ASSERT_EQ(transaction().Commit(), 0);
        EXPECT_EQ(CloseTable(f.table), 0);
        EXPECT_EQ(readBack("DI"), f.model);
    }
}

TEST(DeferredInserts, RollbackDropsTheEntriesWaiting) {
    Pending f;
    f.addRows(60);
    ASSERT_EQ(f.waiting(), 60u);
    transaction().Rollback();
    EXPECT_EQ(f.waiting(), 0u);
    EXPECT_EQ(CloseTable(f.table), 0);
    // The check compares the key's entries and count with the records: only the base's.
    EXPECT_EQ(readBack("DI"), f.base);
}

// The same random adds, renames and deletes in two files, one keeping its new entries back,
// the other putting each in at once: they hold the same entries and counts throughout and
// commit the same rows. The first keeps its pages in a small budget, so they spill meanwhile.
TEST(DeferredInserts, KeptBackEntriesMatchEntriesPutInAtOnce) {
    struct Case {
        const char* what;
        size_t share;
        unsigned addPercent; // the rest renames (four in five) and deletes
        uint32_t steps;
        size_t applications; // at least, while adding: the share was full
    };
    const Case cases[] = {
        {"share for a dozen entries", 1 << 10, 90, 3000, 100},
        {"runs of several chunks", 24 << 10, 100, 12000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qz::test::TempDir dir;
        makeBase("KB", 0);
        makeBase("IM", 0);
        auto kept = openJoined("KB");
        auto atOnce = openJoined("IM");
        ASSERT_TRUE(kept && atOnce);
        SbyTable& k = *kept->table;
        SbyTable& i = *atOnce->table;
        k.file().setChangedBudget(64 << 10);
        kept->file->tree->setDeferredLimit(c.share);
        i.deferred[ByName].reset(); // its entries go in as they come
        Model model;
        std::map<uint32_t, SbyId> idsK, idsI;
        std::mt19937 rng(20270103);
        size_t applications = 0;
        for (uint32_t step = 0; step < c.steps; ++step) {
            const unsigned op = rng() % 100;
            const size_t before = k.deferred[ByName]->size();
            if (model.empty() || op < c.addPercent) {
                const uint32_t n = step + 1;
                model[n] = {nameFor(rng() % 1000, int(rng() % 3)), ""};
                ASSERT_EQ(addRow(k, n, model[n]), 0);
                idsK[n] = k.current;
                ASSERT_EQ(addRow(i, n, model[n]), 0);
                idsI[n] = i.current;
                if (k.deferred[ByName]->size() <= before) ++applications;
                continue;
            }
            auto at = model.lower_bound(uint32_t(rng() % (step + 1)));
            if (at == model.end()) at = model.begin();
            const uint32_t n = at->first;
            if (op % 5 != 0) {
                at->second.name = nameFor(rng() % 1000, 9);
                ASSERT_EQ(ChangeRecord(k, idsK[n], imageOf(n, at->second.name)), 0);
                ASSERT_EQ(ChangeRecord(i, idsI[n], imageOf(n, at->second.name)), 0);
            } else {
                ASSERT_EQ(DeleteRecord(k, idsK[n]), 0);
                ASSERT_EQ(DeleteRecord(i, idsI[n]), 0);
                model.erase(at);
            }
            if (step % 250 < 5) {
                ASSERT_EQ(entriesOf(k, ByName), entriesOf(i, ByName)) << "step " << step;
                ASSERT_EQ(RecordCount(k, ByName)->entries, model.size());
            }
        }
        EXPECT_GE(applications, c.applications);
        EXPECT_GT(k.file().spilledCount(), 0u);
        EXPECT_EQ(RecordCount(k, ByName)->entries, model.size());
        EXPECT_EQ(entriesOf(k, ByName), expectedEntries(k, idsK, model));
        EXPECT_EQ(entriesOf(k, ByName), entriesOf(i, ByName));
        ASSERT_EQ(transaction().Commit(), 0);
        EXPECT_EQ(CloseTable(kept), 0);
        EXPECT_EQ(CloseTable(atOnce), 0);
        EXPECT_EQ(readBack("KB"), model);
        EXPECT_EQ(readBack("IM"), model);
    }
}

} // namespace
} // namespace qz::sby::test
