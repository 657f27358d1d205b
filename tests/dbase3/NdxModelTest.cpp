// Random adds and removes against a sorted model of the entries; after each batch the whole
// index is walked in order and every page checked against its fill limits. The same for an
// index built in bulk from a table. Built a second time with NDX_MODEL_LONG for the long runs.
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/NdxIndex.h"
#include "tests/dbase3/XbTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace qz::xb {
namespace {

#ifdef NDX_MODEL_LONG
constexpr int Operations = 400000;
constexpr int Batches = 40;
constexpr uint32_t BuiltRecords = 300000;
#else
constexpr int Operations = 24000;
constexpr int Batches = 8;
constexpr uint32_t BuiltRecords = 30000;
#endif

struct Scenario {
    const char* name;
    bool numeric;
    bool unique;
    int keyLength;    // character keys
    int distinctKeys; // few: many equal keys
};

struct Entry {
    std::string key; // as stored: key length bytes, or an 8-byte real
    uint32_t record;
};

struct EntryOrder {
    bool numeric;
    bool unique;
    static double real(const std::string& key) {
        double d = 0;
        std::memcpy(&d, key.data(), sizeof d);
        return d;
    }
    bool operator()(const Entry& a, const Entry& b) const {
        if (numeric) {
            const double p = real(a.key), q = real(b.key);
            if (p != q) return p < q;
        } else if (const int c = a.key.compare(b.key); c != 0) {
            return c < 0;
        }
        return !unique && a.record < b.record;
    }
};

using Model = std::set<Entry, EntryOrder>;

class NdxModelTest : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override {
        const Scenario& s = GetParam();
        const uint8_t type = uint8_t((s.numeric ? 'N' : 'C') | (s.unique ? UniqueKeyFlag : 0));
        ASSERT_EQ(ndxCreate("M.NDX", type, s.keyLength, "K"), 0);
        ASSERT_EQ(ndxOpen("M.NDX", 0, handle), 0);
    }
    void TearDown() override {
        if (handle >= 0) {
            EXPECT_EQ(ndxClose(handle), 0);
        }
    }

    // The key value of key number k, and the form the index stores it in.
    KeyValue value(int k) const {
        KeyValue v;
        if (GetParam().numeric) {
            v.type = 'N';
            v.number = k - GetParam().distinctKeys / 2;
        } else {
            v.type = 'C';
            // Long shared prefixes and trailing blanks make the compares work.
            v.text = "KEY-" + std::to_string(int64_t(k) * 7919 % 100003);
        }
        return v;
    }
    // A key outside every scenario's keys.
    KeyValue absent() const {
        KeyValue v;
        v.type = GetParam().numeric ? 'N' : 'C';
        v.number = 1e9;
        v.text = "ZZZ-NOT-ADDED";
        return v;
    }
    KeyValue keyOf(const Entry& e) const {
        KeyValue v;
        v.type = GetParam().numeric ? 'N' : 'C';
        if (GetParam().numeric)
            v.number = EntryOrder::real(e.key);
        else
            v.text = e.key;
        return v;
    }
    std::string stored(const KeyValue& v) const {
        if (GetParam().numeric) return std::string(reinterpret_cast<const char*>(&v.number), 8);
        std::string s = v.text.substr(0, size_t(GetParam().keyLength));
        s.resize(size_t(GetParam().keyLength), ' ');
        return s;
    }

    // The index holds exactly the model, in order, and every page is within its limits.
    void expectSameAs(const Model& model) {
        uint64_t entries = 0;
        ASSERT_EQ(ndxCheck(handle, entries), 0);
        ASSERT_EQ(entries, model.size());
        uint32_t r = 0;
        Result s = ndxFirst(handle, r);
        for (const Entry& e : model) {
            ASSERT_EQ(s, 0);
            NdxEntry current;
            ASSERT_EQ(ndxCurrent(handle, current), 0);
            ASSERT_EQ(current.key, e.key);
            ASSERT_EQ(r, e.record);
            s = ndxNext(handle, r);
        }
        EXPECT_EQ(s, model.empty() ? code::Empty : code::PastEnd);
    }

    // Key searches agree with the model's first entry not below the key.
    void expectSeeksAgree(const Model& model, std::mt19937& random) {
        std::uniform_int_distribution<int> keys(0, GetParam().distinctKeys + 1);
        for (int i = 0; i < 200; ++i) {
            const KeyValue v = value(keys(random));
            uint32_t r = 0;
            const Result s = ndxSeek(handle, SeekMode::Key, v, r);
            const auto it = model.lower_bound({stored(v), 0});
            if (it == model.end()) {
                ASSERT_EQ(s, model.empty() ? code::Empty : code::PastEnd);
                continue;
            }
            // A character search key compares over its own length: a prefix matches.
            const bool match = GetParam().numeric ? it->key == stored(v)
                                                  : it->key.compare(0, v.text.size(), v.text) == 0;
            ASSERT_EQ(s, match ? 0 : int(code::GreaterKey));
            ASSERT_EQ(r, it->record);
        }
    }

    test::TempDir dir;
    test::EngineSession session;
    int handle = -1;
};

TEST_P(NdxModelTest, RandomAddsAndRemovesMatchTheModel) {
    const Scenario& s = GetParam();
    Model model(EntryOrder{s.numeric, s.unique});
    std::vector<Entry> present; // for picking entries to remove
    std::mt19937 random(20240601u + unsigned(s.keyLength));
    std::uniform_int_distribution<int> keys(0, s.distinctKeys - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    uint32_t nextRecord = 1;
    for (int batch = 0; batch < Batches; ++batch) {
        // Grow in the first half, shrink in the second, churn throughout.
        const int addShare = batch < Batches / 2 ? 70 : 35;
        for (int op = 0; op < Operations / Batches; ++op) {
            const int roll = percent(random);
            if (roll < addShare || present.empty()) {
                if (roll % 10 == 0 && !present.empty()) { // the same entry again
                    const Entry& e = present[random() % present.size()];
                    ASSERT_EQ(ndxAddKey(handle, keyOf(e), e.record), code::KeyPresent);
                    continue;
                }
                const KeyValue v = value(keys(random));
                const Entry e{stored(v), nextRecord++};
                const bool there = model.count(e) != 0;
                ASSERT_EQ(ndxAddKey(handle, v, e.record), there ? int(code::KeyPresent) : 0);
                if (there) continue;
                model.insert(e);
                present.push_back(e);
            } else if (roll % 7 == 0) {
                ASSERT_NE(ndxRemoveKey(handle, absent(), 1), 0);
            } else {
                const size_t i = size_t(random() % present.size());
                const Entry e = present[i];
                present[i] = present.back();
                present.pop_back();
                ASSERT_EQ(ndxRemoveKey(handle, keyOf(e), e.record), 0);
                model.erase(e);
            }
        }
        expectSameAs(model);
        expectSeeksAgree(model, random);
    }
    while (!present.empty()) {
        const Entry e = present.back();
        present.pop_back();
        ASSERT_EQ(ndxRemoveKey(handle, keyOf(e), e.record), 0);
        model.erase(e);
    }
    expectSameAs(model);
}

TEST_P(NdxModelTest, BulkBuildMatchesTheModel) {
    const Scenario& s = GetParam();
    const DbfFieldDef fields[] = {
        {"K", s.numeric ? 'N' : 'C', uint16_t(s.numeric ? 12 : s.keyLength), 0}};
    ASSERT_EQ(dbfCreate("M.DBF", fields, StandardDialect), 0);
    int table = -1;
    ASSERT_EQ(dbfOpen("M.DBF", StandardDialect, table), 0);
    Model model(EntryOrder{s.numeric, s.unique});
    std::mt19937 random(777u + unsigned(s.distinctKeys));
    std::uniform_int_distribution<int> keys(0, s.distinctKeys - 1);
    for (uint32_t r = 1; r <= BuiltRecords; ++r) {
        const KeyValue v = value(keys(random));
        if (s.numeric)
            ASSERT_EQ(dbfFieldPut(table, 0, &v.number), 0);
        else
            ASSERT_EQ(dbfFieldPut(table, 0, v.text.c_str()), 0);
        uint32_t appended = 0;
        ASSERT_EQ(dbfWrite(table, WriteAppend, appended), 0);
        model.insert({stored(v), r}); // a unique index keeps the first record of a key
    }
    ASSERT_EQ(ndxAddKey(handle, value(0), 99), 0); // replaced by the build
    ASSERT_EQ(ndxBuild(table, handle), 0);
    expectSameAs(model);
    expectSeeksAgree(model, random);
    const std::vector<uint8_t> bytes = test::fileBytes("M.NDX");
    NdxInfo info;
    ASSERT_EQ(ndxInfo(handle, info), 0);
    EXPECT_EQ(bytes.size(), size_t(info.pageCount) * NdxPageSize);
    // Changes go on as on any other index.
    for (int k = 0; k < 300; ++k) {
        const KeyValue v = value(k % s.distinctKeys);
        const Entry e{stored(v), BuiltRecords + 1 + uint32_t(k)};
        const bool there = model.count(e) != 0;
        ASSERT_EQ(ndxAddKey(handle, v, e.record), there ? int(code::KeyPresent) : 0);
        model.insert(e);
    }
    expectSameAs(model);
    EXPECT_EQ(dbfClose(table), 0);
    EXPECT_FALSE(std::filesystem::exists("STKS0.$$$"));
}

const Scenario Scenarios[] = {
    {"CharacterManyEqual", false, false, 12, 40},  {"CharacterUnique", false, true, 30, 1000000},
    {"CharacterLongKeys", false, false, 100, 600}, {"NumericManyEqual", true, false, 8, 25},
    {"NumericUnique", true, true, 8, 1000000},
};

INSTANTIATE_TEST_SUITE_P(Kinds, NdxModelTest, ::testing::ValuesIn(Scenarios),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qz::xb
