// Long random sequences of adds, appends, changes, deletes and key builds on one table, checked
// after every step against a plain model of what the tree must hold.
#include "drivers/stormbay/KeyBuild.h"
#include "drivers/stormbay/KeyMaintenance.h"
#include "drivers/stormbay/Memos.h"
#include "drivers/stormbay/TreeCheck.h"
#include "tests/stormbay/FormatTestTables.h"
#include "tests/stormbay/TreeSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace qz::sby::test {
namespace {

#ifdef SBY_SOAK_LONG
// Every step reads back the whole table, so the cost grows with steps times records. The short run
// still gets 50 deep checks and 12 reopenings.
constexpr int Steps = 20000;
constexpr size_t Population = 1500;
#else
constexpr int Steps = 2500;
constexpr size_t Population = 250;
#endif

// The fields lie without gaps, 4 + 8 + 12 + 4 = 28 bytes, and randomImage writes to these same
// offsets.
const std::vector<FieldSpec> fields = {
    {"M:SIGNED", 0, 6},
    {"M:REAL", 4, 9},
    {"M:NAME", 12, 18, 12},
    {"M:CODE", 24, 18, 4},
};
constexpr uint16_t RecordLength = 28;
// Parts name fields by position from 1, and a minus sign makes the part descending: {3, -1} is
// M:NAME, then M:SIGNED from high to low.
const std::vector<KeySpec> keys = {
    {"M:BYSIGNED", 0x00, {1}},      // unique
    {"M:BYNAME", 0x05, {3, -1}},    // duplicates, case-insensitive, descending part
    {"M:BYCODE", 0x03, {4}},        // duplicates, no blank entries
    {"M:BYREAL", 0x4001, {-2}},     // built on request, descending
    {"M:UNIQUECODE", 0x06, {4, 1}}, // unique, no blank entries, case-insensitive
};
// Long enough for three chunks of at most 256 bytes.
constexpr uint16_t MemoSize = 700;

using Entries = std::map<std::string, std::string, SbyMemoryTree::KeyOrder>;

// What the table must hold, changed by the rules of key maintenance and building.
struct Model {
    // Ordered by record number, so that build can start at a key's mark with lower_bound.
    std::map<uint32_t, Bytes> records;
    std::map<uint32_t, std::string> memos; // blank-trimmed
    std::vector<Entries> entries = std::vector<Entries>(keys.size());
    // A mark of 0 means the key is complete; otherwise it is the lowest record number from which
    // the key has to be built.
    std::vector<SbyCount> counts = std::vector<SbyCount>(keys.size());
};

// Runs each operation on the model and on the real table and compares the return codes. The
// model's key rules run first, since they give the expected code; records and memos follow only
// once the driver has accepted the step.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestDeclaration declaration(fields, RecordLength, keys, {{"M:TEXT", MemoSize}});
        def_ = declaration.table();
        ASSERT_EQ(declaration.lastError(), 0);
        table_ = createTable(f_, def_);
        number_ = table_->number;
    }

    // Uses the driver's own BuildEntry, so the model checks which entries exist and not how their
    // bytes are formed. No value means that the key leaves this image out.
    std::optional<SbyKeyEntry> entry(size_t k, const Bytes& image, uint32_t r) {
        return BuildEntry(*table_, table_->def.keys[k], image, toId(r));
    }
    // Puts key and data back into one record, with keyLength marking the split, because the record
    // number is in the key or in the data depending on whether the key allows duplicates.
    static uint32_t targetOf(const SbyKey& key, const std::string& entryKey,
                             const std::string& data) {
        SbyRecord rec;
        rec.bytes = entryKey + data;
        rec.keyLength = uint16_t(entryKey.size());
        return idValue(*entryTarget(key, rec));
    }

    // Applies one record's change to one key. A null old image means an add, a null new image a
    // delete. Only a new entry can be refused.
    int maintainKey(size_t k, const Bytes* now, const Bytes* old, uint32_t r, bool append) {
        const SbyKey& key = table_->def.keys[k];
        SbyCount& count = model_.counts[k];
        const bool markOnly = append || (key.attributes & sbykey::NotMaintained);
        // The coming build already covers this record: with a mark of 5, record 9 will be read
        // anyway.
        if (markOnly && count.outOfDateMark != 0 && r >= count.outOfDateMark) return 0;
        const auto oldEntry = old ? entry(k, *old, r) : std::nullopt;
        const auto newEntry = now ? entry(k, *now, r) : std::nullopt;
        // The entry keeps its place, so neither the set nor the mark has to move.
        if (oldEntry && newEntry && oldEntry->key == newEntry->key) return 0;
        if (markOnly) {
            // The mark may only go down, or a build would miss a record: a mark of 9 becomes 4
            // when record 4 changes.
            if (count.outOfDateMark == 0 || r < count.outOfDateMark) count.outOfDateMark = r;
            return 0;
        }
        Entries& set = model_.entries[k];
        // The new entry goes in before the old one comes out, so a refusal leaves this key
        // untouched. Where duplicates are allowed, an equal key ends in the same record number, so
        // it is this record's own entry and must not be counted twice.
        if (newEntry) {
            const std::string nk(asKey(newEntry->key));
            if (!set.count(nk)) {
                set[nk] = std::string(asKey(newEntry->data));
                ++count.entries;
            } else if (!key.allowsDuplicates()) {
                return ErrDuplicate;
            }
        }
        if (oldEntry) {
            const auto at = set.find(std::string(asKey(oldEntry->key)));
            // The entry found may belong to another record. If records 3 and 7 share a unique
            // value and 7 was appended, deleting 7 must leave the entry of 3 in place.
            if (at != set.end() && targetOf(key, at->first, at->second) == r) {
                set.erase(at);
                --count.entries;
            }
        }
        return 0;
    }
    int maintain(const Bytes* now, const Bytes* old, uint32_t r, bool append) {
        for (size_t k = 0; k < keys.size(); ++k) {
            if (maintainKey(k, now, old, r, append) == 0) continue;
            // Undoes the earlier keys by the same rules with old and new exchanged. A mark that
            // was lowered on the way stays lowered, and the table is expected to show the same.
            for (size_t j = 0; j < k; ++j) maintainKey(j, old, now, r, append);
            return ErrDuplicate;
        }
        return 0;
    }
    // Completes a key from its mark onwards and returns ErrDuplicate if a unique value turned up
    // twice.
    int build(size_t k) {
        const SbyKey& key = table_->def.keys[k];
        SbyCount& count = model_.counts[k];
        const uint32_t mark = count.outOfDateMark;
        if (mark == 0) return 0;
        Entries& set = model_.entries[k];
        if (key.attributes & sbykey::NotMaintained) {
            // Changes and deletes did not touch the entries of such a key, so those of records
            // from the mark on may be stale and are dropped before being made again. Maintained
            // keys have no need of this.
            std::erase_if(set,
                          [&](const auto& e) { return targetOf(key, e.first, e.second) >= mark; });
            count.entries = uint32_t(set.size());
        }
        uint32_t duplicate = 0;
        for (auto at = model_.records.lower_bound(mark); at != model_.records.end(); ++at) {
            const auto e = entry(k, at->second, at->first);
            if (!e) continue;
            const std::string ek(asKey(e->key));
            const auto there = set.find(ek);
            if (there != set.end()) {
                // An entry that is already there is either the record's own or, under a unique
                // key, another record's. The first record of the second sort is remembered, and
                // the loop goes on to enter the later ones.
                if (!key.allowsDuplicates() &&
                    targetOf(key, there->first, there->second) != at->first && duplicate == 0)
                    duplicate = at->first;
                continue;
            }
            set[ek] = std::string(asKey(e->data));
            ++count.entries;
        }
        // The next build starts at the first duplicate. If record 8 repeats the value of 5, then 5
        // and 6 get their entries and the mark becomes 8.
        count.outOfDateMark = duplicate;
        return duplicate ? ErrDuplicate : 0;
    }

    // Draws from short lists so that equal values, values differing in case and blanks come up
    // often enough to exercise refusals and omitted entries.
    Bytes randomImage() {
        static const char* names[] = {"smith", "SMITH", "Jones", "jones", "", "", "Brown", "lee"};
        static const char* codes[] = {"", "", "A1", "a1", "B2", "C3", "D4", "E5", "F6"};
        static const double reals[] = {-2.5, -1.0, 0.0, 0.5, 3.0, 1e9, -1e-3};
        Bytes img(RecordLength, 0);
        putValue(img, 0, int32_t(rng_() % 2000) - 1000);
        putValue(img, 4, reals[rng_() % 7]);
        putText(img, 12, 12, names[rng_() % 8]);
        putText(img, 24, 4, codes[rng_() % 9]);
        // One image in ten is spaces or NULs throughout, which also gives numbers made of spaces
        // and text made of NULs.
        if (rng_() % 10 == 0) std::fill(img.begin(), img.end(), rng_() % 2 ? ' ' : '\0');
        return img;
    }
    std::string randomMemo(const std::string& old) {
        switch (rng_() % 5) {
        case 0:
            return "";
        case 1:
            return old;
        case 2: { // change one byte somewhere, so most chunks stay equal
            std::string s = old.empty() ? std::string(300, 'q') : old;
            s[rng_() % s.size()] = char('a' + rng_() % 26);
            return s;
        }
        default:
            // Lengths run from 0 to 699, so this may be empty as well.
            return std::string(rng_() % MemoSize, char('A' + rng_() % 26));
        }
    }
    // The driver takes the memo from this buffer, and reading a record overwrites it, so it has to
    // be set just before each add or change. The text must fit the buffer.
    void setMemo(const std::string& text) {
        std::vector<char>& buffer = table_->def.memos[0].buffer;
        std::fill(buffer.begin(), buffer.end(), ' ');
        std::copy(text.begin(), text.end(), buffer.begin());
    }
    // Takes the first record at or after a random number and wraps round to the lowest. The model
    // must hold at least one record.
    uint32_t randomRecord() {
        auto at = model_.records.lower_bound(uint32_t(rng_() % (lastId() + 1)));
        if (at == model_.records.end()) at = model_.records.begin();
        return at->first;
    }
    uint32_t lastId() { return idValue(f_.file().header().lastIdentifier); }

    void add(bool append) {
        const Bytes img = randomImage();
        const std::string memo = randomMemo("");
        setMemo(memo);
        // The entries contain the record number, so it must be known before the add. It is taken
        // from the file's header each time, whatever earlier refused adds did to it.
        const uint32_t r = lastId() + 1;
        const int expected = maintain(&img, nullptr, r, append);
        ASSERT_EQ(AddRecord(*table_, img, append), expected);
        ++seen_[expected ? "refused add" : append ? "append" : "add"];
        if (expected) return;
        ASSERT_EQ(idValue(table_->current), r);
        model_.records[r] = img;
        // For a text that is blank throughout, find_last_not_of gives npos, and npos + 1 is 0, so
        // the stored memo is empty.
        model_.memos[r] = memo.substr(0, memo.find_last_not_of(' ') + 1);
    }
    void change() {
        const uint32_t r = randomRecord();
        // One change in four keeps the image, so that only the memo can differ.
        Bytes img = rng_() % 4 ? randomImage() : model_.records[r];
        const std::string memo = randomMemo(model_.memos[r]);
        setMemo(memo);
        const Bytes old = model_.records[r];
        // An unchanged image skips key maintenance altogether; even a key built on request keeps
        // its mark.
        const int expected = img == old ? 0 : maintain(&img, &old, r, false);
        ASSERT_EQ(ChangeRecord(*table_, toId(r), img), expected);
        ++seen_[expected ? "refused change" : img == old ? "same image" : "change"];
        if (expected) return;
        model_.records[r] = img;
        model_.memos[r] = memo.substr(0, memo.find_last_not_of(' ') + 1);
    }
    void remove() {
        const uint32_t r = randomRecord();
        const Bytes old = model_.records[r];
        // The result can be ignored, since without a new entry there is nothing to refuse.
        maintain(nullptr, &old, r, false);
        ASSERT_EQ(DeleteRecord(*table_, toId(r)), 0);
        model_.records.erase(r);
        model_.memos.erase(r);
    }
    void buildOne() {
        const size_t k = rng_() % keys.size();
        const int expected = build(k);
        ASSERT_EQ(BuildKey(*table_, uint8_t(k)), expected) << "key " << k;
        ++seen_[expected ? "build with a duplicate" : "build"];
    }
    void reopen() {
        // The table is released before its file is reopened, then attached by its number, so later
        // checks rest on what the file gives back.
        table_.reset();
        f_.reopen();
        table_ = attachTable(f_, def_, number_);
    }

    void expectModel(bool deep) {
        ASSERT_EQ(RecordCount(*table_, kind::Data)->entries, model_.records.size());
        Bytes img(RecordLength);
        for (const auto& [r, expected] : model_.records) {
            // Reading also fills the memo buffer, which is compared below.
            ASSERT_EQ(ReadRecord(*table_, toId(r), img), 0) << r;
            ASSERT_EQ(img, expected) << "record " << r;
            const std::vector<char>& buffer = table_->def.memos[0].buffer;
            std::string memo(buffer.begin(), buffer.end());
            memo.erase(memo.find_last_not_of(' ') + 1);
            ASSERT_EQ(memo, model_.memos[r]) << "memo of " << r;
        }
        for (size_t k = 0; k < keys.size(); ++k) {
            const SbyCount count = *RecordCount(*table_, uint8_t(k));
            ASSERT_EQ(count.entries, model_.counts[k].entries) << "key " << k;
            ASSERT_EQ(count.outOfDateMark, model_.counts[k].outOfDateMark) << "key " << k;
            Entries stored;
            const Bytes prefix = keyEntryPrefix(number_, uint8_t(k));
            std::string last;
            for (auto e = f_.tree().AtOrAfter(asKey(prefix));
                 e && e->key().substr(0, prefix.size()) == asKey(prefix);
                 e = f_.tree().After(e->key())) {
                // Strictly ascending keys also rule out an entry met twice, which the map would
                // hide.
                ASSERT_LT(compareKeys(last, e->key()), 0);
                last = std::string(e->key());
                stored[last] = std::string(e->data());
            }
            // Holds for incomplete keys too: the model knows which entries are still missing.
            ASSERT_EQ(stored, model_.entries[k]) << "key " << k;
            if (count.outOfDateMark == 0) {
                // A complete key holds exactly the entries of the records.
                Entries derived;
                for (const auto& [r, image] : model_.records)
                    if (const auto e = entry(k, image, r))
                        derived[std::string(asKey(e->key))] = std::string(asKey(e->data));
                ASSERT_EQ(stored, derived) << "key " << k;
            }
        }
        if (deep) {
            ASSERT_EQ(CheckTree(f_.file()), std::vector<std::string>{});
            ASSERT_EQ(CheckTable(*table_), std::vector<std::string>{});
        }
    }

    // Members are destroyed in reverse order, so the table goes before the file and the file
    // before its directory.
    qz::test::TempDir dir_;
    TreeFile f_{"MODEL.SBY"};
    SbyTableDef def_;
    SbyId number_{};
    std::unique_ptr<SbyTable> table_;
    Model model_;
    // The fixed seed makes a failing sequence repeat itself.
    std::mt19937 rng_{20240611};
    std::map<std::string, int> seen_; // how often each kind of step happened
};

TEST_F(ModelTest, RandomSequencesMatchTheModel) {
    for (int step = 0; step < Steps; ++step) {
        const unsigned op = rng_() % 100;
        // From this size on, the share of plain adds goes to appends instead.
        const bool full = model_.records.size() >= Population;
        // Changes and deletes need a record to work on, so an empty table gets an add whatever was
        // drawn.
        if (model_.records.empty() || (!full && op < 45))
            add(false);
        else if (op < 48)
            add(true);
        else if (op < 75)
            change();
        else if (op < 95)
            remove();
        else
            buildOne();
        // A fatal assertion leaves only the helper it stands in, so the loop has to stop by
        // itself.
        if (HasFatalFailure()) return;
        // Reopening comes before the check, so that the check reads the reopened file.
        if (step % 200 == 199) reopen();
        expectModel(step % 50 == 0);
        if (HasFatalFailure()) return;
    }
    for (size_t k = 0; k < keys.size(); ++k) {
        ASSERT_EQ(BuildKey(*table_, uint8_t(k)), build(k));
    }
    expectModel(true);
    // Guards against a seed or a change of weights that would quietly leave one of these paths
    // untried.
    for (const char* what : {"add", "append", "refused add", "change", "same image",
                             "refused change", "build", "build with a duplicate"})
        EXPECT_GT(seen_[what], 0) << what;
}

} // namespace
} // namespace qz::sby::test
