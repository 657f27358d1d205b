#include "drivers/stormbay/DefinitionStream.h"
#include "drivers/stormbay/KeyBuild.h"
#include "drivers/stormbay/KeyMaintenance.h"
#include "drivers/stormbay/Memos.h"
#include "drivers/stormbay/TreeCheck.h"
#include "tests/stormbay/FormatTestTables.h"
#include "tests/stormbay/TreeSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace qz::sby::test {
namespace {

// Fields: 1 signed long, 2 unsigned long, 3 double, 4 name (10), 5 code (6).
const std::vector<FieldSpec> fields = {
    {"T:SIGNED", 0, 6},     {"T:UNSIGNED", 4, 7},  {"T:REAL", 8, 9},
    {"T:NAME", 16, 18, 10}, {"T:CODE", 26, 18, 6},
};
constexpr uint16_t RecordLength = 32;

struct Values {
    // The default arguments let a test give just the leading values: {4} sets the signed field and
    // leaves the rest zero or empty.
    Values(int32_t s = 0, uint32_t u = 0, double d = 0, std::string name = {},
           std::string code = {})
        : s(s), u(u), d(d), name(std::move(name)), code(std::move(code)) {}
    int32_t s = 0;
    uint32_t u = 0;
    double d = 0;
    std::string name;
    std::string code;
};

// The offsets repeat those of the field list above, so the two have to change together.
Bytes image(const Values& v) {
    Bytes out(RecordLength, 0);
    putValue(out, 0, v.s);
    putValue(out, 4, v.u);
    putValue(out, 8, v.d);
    putText(out, 16, 10, v.name);
    putText(out, 26, 6, v.code);
    return out;
}

std::string textAt(const Bytes& img, size_t offset, size_t width) {
    std::string s(img.begin() + ptrdiff_t(offset), img.begin() + ptrdiff_t(offset + width));
    // For blank text find_last_not_of gives npos, and npos + 1 is 0, so the result is empty.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Tables made within one test share one file, and each gets its own number there.
class RecordsTest : public ::testing::Test {
protected:
    SbyTableDef define(const std::vector<KeySpec>& keys, const std::vector<MemoSpec>& memos = {}) {
        TestDeclaration declaration(fields, RecordLength, keys, memos);
        SbyTableDef def = declaration.table();
        EXPECT_EQ(declaration.lastError(), 0);
        return def;
    }
    std::unique_ptr<SbyTable> make(const std::vector<KeySpec>& keys,
                                   const std::vector<MemoSpec>& memos = {},
                                   SbyCharset charset = SbyCharset::Ansi) {
        return createTable(f, define(keys, memos), charset);
    }
    // AddRecord leaves the new record's number in current. The memo buffers are stored as they
    // stand at this moment.
    SbyId add(SbyTable& t, const Values& v, bool append = false) {
        EXPECT_EQ(AddRecord(t, image(v), append), 0);
        return t.current;
    }
    // The records of key k's entries, in key order.
    std::vector<SbyId> entries(SbyTable& t, uint8_t k) {
        std::vector<SbyId> out;
        const Bytes prefix = keyEntryPrefix(t.number, k);
        // Asks the table where the key's entries live, because those of a dynamic index are not in
        // the file's tree. The walk ends at the first entry with another prefix.
        SbyOrderedSet& set = t.entriesOf(t.def.keys[k]);
        for (auto e = set.AtOrAfter(asKey(prefix));
             e && e->key().substr(0, prefix.size()) == asKey(prefix); e = set.After(e->key()))
            out.push_back(*entryTarget(t.def.keys[k], *e));
        return out;
    }
    // Also overwrites the table's memo buffers with the memos of this record.
    Bytes read(SbyTable& t, const SbyId& r) {
        Bytes out(RecordLength);
        EXPECT_EQ(ReadRecord(t, r, out), 0);
        return out;
    }
    // The count record must exist, since the result is dereferenced unchecked.
    uint32_t count(SbyTable& t, uint8_t of) { return RecordCount(t, of)->entries; }
    uint32_t mark(SbyTable& t, uint8_t of) { return RecordCount(t, of)->outOfDateMark; }
    void expectConsistent(SbyTable& t) {
        EXPECT_EQ(CheckTree(f.file()), std::vector<std::string>{});
        EXPECT_EQ(CheckTable(t), std::vector<std::string>{});
    }

    qz::test::TempDir dir;
    TreeFile f{"RECORDS.SBY"};
};

TEST_F(RecordsTest, NumericKeysOrderByValueAscendingAndDescending) {
    auto t = make({{"K:S", 0x01, {1}},
                   {"K:U", 0x01, {2}},
                   {"K:D", 0x01, {3}},
                   {"K:SDESC", 0x01, {-1}},
                   {"K:DDESC", 0x01, {-3}}});
    // The values sit where raw bytes would sort wrongly: negative numbers against positive ones,
    // and 2147483647 against 2147483648, where the top bit of an unsigned value turns on.
    const Values rows[] = {
        {1, 2147483648u, 3.0},  {-1, 0, -1.0}, {0, 2147483647u, 0.0},
        {5, 4294967295u, -2.5}, {-3, 1, 7.25},
    };
    std::vector<SbyId> ids;
    for (const Values& v : rows) ids.push_back(add(*t, v));
    // A double holds every 32-bit integer exactly, so one type serves for comparing all three
    // fields.
    const auto value = [&](const SbyId& r, size_t offset) {
        const Bytes img = read(*t, r);
        double d;
        int32_t s;
        uint32_t u;
        std::memcpy(&s, img.data() + 0, 4);
        std::memcpy(&u, img.data() + 4, 4);
        std::memcpy(&d, img.data() + 8, 8);
        return offset == 0 ? double(s) : offset == 4 ? double(u) : d;
    };
    struct Case {
        uint8_t key;
        size_t offset;
        std::vector<double> order;
    };
    const Case cases[] = {
        {0, 0, {-3, -1, 0, 1, 5}},
        {1, 4, {0, 1, 2147483647.0, 2147483648.0, 4294967295.0}},
        {2, 8, {-2.5, -1.0, 0.0, 3.0, 7.25}},
        {3, 0, {5, 1, 0, -1, -3}},
        {4, 8, {7.25, 3.0, 0.0, -1.0, -2.5}},
    };
    for (const Case& c : cases) {
        std::vector<double> got;
        for (const SbyId& r : entries(*t, c.key)) got.push_back(value(r, c.offset));
        EXPECT_EQ(got, c.order) << "key " << int(c.key);
        EXPECT_EQ(count(*t, c.key), 5u);
    }
    expectConsistent(*t);
}

TEST_F(RecordsTest, CaseInsensitiveKeysFoldAndCaseSensitiveKeysCollate) {
    auto t = make({{"K:FOLD", 0x04, {4}}, {"K:EXACT", 0x01, {4}}});
    const SbyId lower = add(*t, {1, 0, 0, "abc"});
    // Folding makes ABC equal to abc, so it counts as a duplicate, except when the record named
    // last is the very one holding that entry, as in a change of the record itself.
    EXPECT_EQ(IsDuplicate(*t, t->def.keys[0], image({2, 0, 0, "ABC"}), std::nullopt), 1);
    EXPECT_EQ(IsDuplicate(*t, t->def.keys[0], image({2, 0, 0, "ABC"}), lower), 0);
    EXPECT_EQ(AddRecord(*t, image({2, 0, 0, "ABC"}), false), ErrDuplicate);
    // K:FOLD would refuse ABC, so it is loosened on the open table to let the add through. The
    // order is then read from K:EXACT.
    t->def.keys[0].attributes &= uint8_t(~sbykey::CaseInsensitive);
    // Without folding the two stay apart; the capital collates first, both before "abd".
    t->def.keys[0].attributes |= sbykey::Duplicates;
    const SbyId upper = add(*t, {2, 0, 0, "ABC"});
    const SbyId next = add(*t, {3, 0, 0, "abd"});
    EXPECT_EQ(entries(*t, 1), (std::vector<SbyId>{upper, lower, next}));
}

TEST_F(RecordsTest, DuplicateInTheThirdKeyLeavesTheOthersAsTheyWere) {
    // The unique key stands last, so the two before it have already taken their new entries when
    // the refusal comes and must be put back.
    auto t = make({{"K:S", 0x01, {1}}, {"K:NAME", 0x01, {4}}, {"K:CODE", 0x00, {5}}});
    const SbyId a = add(*t, {1, 0, 0, "ann", "X1"});
    const SbyId b = add(*t, {2, 0, 0, "bob", "X2"});
    const auto before0 = entries(*t, 0), before1 = entries(*t, 1);
    EXPECT_EQ(AddRecord(*t, image({3, 0, 0, "cy", "X1"}), false), ErrDuplicate);
    // Here the undo also has to restore old entries: b's signed value 2 and its name bob.
    EXPECT_EQ(ChangeRecord(*t, b, image({9, 0, 0, "zed", "X1"})), ErrDuplicate);
    EXPECT_EQ(entries(*t, 0), before0);
    EXPECT_EQ(entries(*t, 1), before1);
    EXPECT_EQ(count(*t, kind::Data), 2u);
    for (uint8_t k = 0; k < 3; ++k) EXPECT_EQ(count(*t, k), 2u);
    EXPECT_EQ(textAt(read(*t, b), 16, 10), "bob");
    EXPECT_EQ(textAt(read(*t, a), 26, 6), "X1");
    expectConsistent(*t);
}

TEST_F(RecordsTest, AllBlankRecordsHaveNoEntryUnderOmitBlank) {
    // A key of several parts leaves a record out only if all its parts are blank. The record with
    // 7 and no name is therefore missing from K:NAME but present in K:PAIR.
    auto t = make({{"K:NAME", 0x03, {4}}, {"K:PAIR", 0x03, {4, 1}}});
    const SbyId blank = add(*t, {0, 0, 0, ""});
    const SbyId half = add(*t, {7, 0, 0, ""});
    EXPECT_EQ(entries(*t, 0), std::vector<SbyId>{});
    EXPECT_EQ(entries(*t, 1), std::vector<SbyId>{half});
    EXPECT_EQ(count(*t, 0), 0u);
    EXPECT_EQ(count(*t, kind::Data), 2u);
    // Filling the field must create the entry, and blanking it again below must remove it and
    // bring the count back to 0.
    ASSERT_EQ(ChangeRecord(*t, blank, image({0, 0, 0, "now"})), 0);
    EXPECT_EQ(entries(*t, 0), std::vector<SbyId>{blank});
    ASSERT_EQ(ChangeRecord(*t, blank, image({0, 0, 0, ""})), 0);
    EXPECT_EQ(count(*t, 0), 0u);
    expectConsistent(*t);
}

TEST_F(RecordsTest, UniqueBuildOverTwoEqualValuesKeepsTheFirst) {
    struct Case {
        const char* what;
        uint16_t attributes;
        bool append;
    };
    // Two ways to leave a unique key unbuilt: appending under a maintained key, and a key that is
    // built on request. Neither add looks for duplicates, so the equal values get into the table.
    const Case cases[] = {{"appended", 0x00, true}, {"built on request", 0x4000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = make({{"K:CODE", c.attributes, {5}}});
        const SbyId first = add(*t, {0, 0, 0, "", "A"}, c.append);
        const SbyId other = add(*t, {0, 0, 0, "", "B"}, c.append);
        const SbyId second = add(*t, {0, 0, 0, "", "A"}, c.append);
        // The first record set the mark, and the higher numbers after it did not move it.
        EXPECT_EQ(mark(*t, 0), idValue(first));
        EXPECT_EQ(BuildKey(*t, 0), ErrDuplicate);
        // The build enters A from the first record and B, and skips the second A. The mark then
        // names the skipped record, so the key is still incomplete.
        EXPECT_EQ(entries(*t, 0), (std::vector<SbyId>{first, other}));
        EXPECT_EQ(mark(*t, 0), idValue(second));
        EXPECT_EQ(count(*t, 0), 2u);
        // Building again meets the same duplicate and leaves everything as it is.
        EXPECT_EQ(BuildKey(*t, 0), ErrDuplicate);
        EXPECT_EQ(count(*t, 0), 2u);
        EXPECT_EQ(mark(*t, 0), idValue(second));
        // With the second A gone, the build starting at its number finds nothing left to object to
        // and clears the mark.
        ASSERT_EQ(DeleteRecord(*t, second), 0);
        EXPECT_EQ(BuildKey(*t, 0), 0);
        EXPECT_EQ(mark(*t, 0), 0u);
        expectConsistent(*t);
    }
}

TEST_F(RecordsTest, KeysNotMaintainedOnChangeAreMarkedFromTheChangedRecord) {
    auto t = make({{"K:S", 0x4001, {1}}});
    const SbyId a = add(*t, {1});
    const SbyId b = add(*t, {2});
    ASSERT_EQ(BuildKey(*t, 0), 0);
    EXPECT_EQ(entries(*t, 0), (std::vector<SbyId>{a, b}));
    // Going from 2 to 0 only sets the mark. The entry for 2 stays until the build drops it and
    // enters 0, which puts b ahead of a.
    ASSERT_EQ(ChangeRecord(*t, b, image({0})), 0);
    EXPECT_EQ(mark(*t, 0), idValue(b));
    ASSERT_EQ(BuildKey(*t, 0), 0);
    EXPECT_EQ(entries(*t, 0), (std::vector<SbyId>{b, a}));
    EXPECT_EQ(count(*t, 0), 2u);
    expectConsistent(*t);
}

TEST_F(RecordsTest, MemoChunks) {
    auto t = make({}, {{"M:TEXT", 1000}, {"M:OTHER", 300}});
    std::vector<char>& text = t->def.memos[0].buffer;
    const auto setMemo = [&](const std::string& s) {
        std::fill(text.begin(), text.end(), ' ');
        std::copy(s.begin(), s.end(), text.begin());
    };
    // Starts at chunk 0 of the record's first memo and stops at another kind, record or memo, so
    // only that memo's chunks are listed.
    const auto chunkOffsets = [&](const SbyId& r) {
        std::vector<std::pair<int, size_t>> out; // offset, length
        const Bytes start = memoChunkKey(t->number, r, 0, 0);
        for (auto c = f.tree().AtOrAfter(asKey(start)); c; c = f.tree().After(c->key())) {
            const auto info = parseRecordKey(asBytes(c->key()));
            if (info.kind != SbyRecordKind::Memo || info.record != r || info.memo != 0) break;
            out.emplace_back(info.offset, c->data().size());
        }
        return out;
    };
    // A blank memo takes no chunk at all.
    setMemo("   ");
    const SbyId blank = add(*t, {});
    EXPECT_TRUE(chunkOffsets(blank).empty());
    // One byte more than a chunk holds, which gives chunks of 256 and 1.
    setMemo(std::string(257, 'm'));
    const SbyId long1 = add(*t, {});
    EXPECT_EQ(chunkOffsets(long1), (std::vector<std::pair<int, size_t>>{{0, 256}, {256, 1}}));
    Bytes buffer(RecordLength);
    ASSERT_EQ(ReadRecord(*t, blank, buffer), 0);
    // The buffer still held the 257 letters, so reading a record without chunks has to blank it.
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string(1000, ' '));

    // The same image with another memo: the memo changes, nothing else is written.
    f.commit();
    // Reading loads the stored memo into the buffer, so the change below finds image and memo
    // equal and should leave the count of changes at 0.
    ASSERT_EQ(ReadRecord(*t, long1, buffer), 0);
    ASSERT_EQ(ChangeRecord(*t, long1, buffer), 0);
    EXPECT_EQ(f.file().changedCount(), 0u);
    // 556 characters make chunks of 256, 256 and 44: the first stays as it was, the second grows
    // and the third is new.
    setMemo(std::string(256, 'm') + std::string(300, 'n'));
    ASSERT_EQ(ChangeRecord(*t, long1, buffer), 0);
    EXPECT_EQ(chunkOffsets(long1),
              (std::vector<std::pair<int, size_t>>{{0, 256}, {256, 256}, {512, 44}}));
    // Shrinking must also remove the chunks at 256 and 512, or a later read would find old text
    // behind the new.
    setMemo("short");
    ASSERT_EQ(ChangeRecord(*t, long1, buffer), 0);
    EXPECT_EQ(chunkOffsets(long1), (std::vector<std::pair<int, size_t>>{{0, 5}}));
    // Clears the buffer so that the text checked next can only come from the file.
    setMemo("");
    ASSERT_EQ(ReadRecord(*t, long1, buffer), 0);
    EXPECT_EQ(std::string(text.begin(), text.begin() + 6), "short ");
    // Deleting the record takes its memos along.
    ASSERT_EQ(DeleteRecord(*t, long1), 0);
    EXPECT_TRUE(chunkOffsets(long1).empty());
    expectConsistent(*t);
}

TEST_F(RecordsTest, OemFilesStoreStringsAndMemosInOem) {
    // One memo is converted and one is marked raw, so the same byte 0xE9 must be stored as 0x82 in
    // the first and unchanged in the second.
    auto t = make({{"K:NAME", 0x01, {4}}}, {{"M:TEXT", 20}, {"M:RAW", 20, memoattr::Raw}},
                  SbyCharset::Oem);
    t->def.memos[0].buffer.assign(20, ' ');
    t->def.memos[0].buffer[0] = '\xE9'; // é in Windows-1252
    t->def.memos[1].buffer.assign(20, ' ');
    t->def.memos[1].buffer[0] = '\xE9';
    const SbyId r = add(*t, {0, 0, 0, "Jos\xE9"});
    const auto stored = f.tree().Find(asKey(dataRecordKey(t->number, r)));
    // Byte 19 is the fourth character of the name, which starts at offset 16.
    EXPECT_EQ(uint8_t(stored->data()[19]), 0x82); // é in CP437
    const auto memo = f.tree().Find(asKey(memoChunkKey(t->number, r, 0, 0)));
    EXPECT_EQ(uint8_t(memo->data()[0]), 0x82);
    const auto raw = f.tree().Find(asKey(memoChunkKey(t->number, r, 1, 0)));
    EXPECT_EQ(uint8_t(raw->data()[0]), 0xE9);
    // Blanked so that the 0xE9 expected below must have been read and converted back.
    t->def.memos[0].buffer.assign(20, ' ');
    EXPECT_EQ(textAt(read(*t, r), 16, 10), "Jos\xE9");
    EXPECT_EQ(t->def.memos[0].buffer[0], '\xE9');
    expectConsistent(*t);
}

TEST_F(RecordsTest, TablesOfOneFileNeverShareARecordNumber) {
    auto one = make({{"K:S", 0x01, {1}}});
    auto two = make({{"K:S", 0x01, {1}}});
    std::set<uint32_t> seen;
    std::vector<uint32_t> ofOne;
    for (int i = 0; i < 20; ++i) {
        ofOne.push_back(idValue(add(*one, {i})));
        EXPECT_TRUE(seen.insert(ofOne.back()).second);
        // Adding to the second table in two rounds out of three mixes the numbers of both tables.
        if (i % 3 != 0) {
            EXPECT_TRUE(seen.insert(idValue(add(*two, {i}))).second);
        }
    }
    EXPECT_TRUE(std::is_sorted(ofOne.begin(), ofOne.end()));
    // Twenty consecutive numbers would span 19; the records of the other table in between make the
    // span wider.
    EXPECT_NE(ofOne.back() - ofOne.front(), ofOne.size() - 1); // increasing, not consecutive
    // The tables' own numbers must differ from the record numbers as well.
    EXPECT_FALSE(seen.count(idValue(one->number)) || seen.count(idValue(two->number)));
    expectConsistent(*one);
    expectConsistent(*two);
}

TEST_F(RecordsTest, DefinitionStreamsOf512And513Bytes) {
    // The stream is cut into blocks of 512 bytes. Exactly 512 must not leave an empty second
    // block, and 513 puts a single byte there.
    for (const size_t wanted : {size_t(512), size_t(513)}) {
        SbyTableDef def = define({{"K:S", 0x01, {1}}});
        // Lengthen a field name until the stream has the wanted size.
        while (encodeDefinition(def).size() < wanted) def.fields[0].name += 'X';
        // The loop adds one character at a time, and this makes sure that it met the size exactly
        // and did not start beyond it.
        ASSERT_EQ(encodeDefinition(def).size(), wanted);
        auto t = createTable(f, def);
        const auto block0 = f.tree().Find(asKey(definitionBlockKey(t->number, 0)));
        const auto block1 = f.tree().Find(asKey(definitionBlockKey(t->number, 1)));
        ASSERT_TRUE(block0);
        EXPECT_EQ(block0->data().size(), 512u);
        EXPECT_EQ(bool(block1), wanted == 513);
        if (block1) {
            EXPECT_EQ(block1->data().size(), 1u);
        }
        SbyTableDef back;
        ASSERT_EQ(ReadDefinition(*t, back), 0);
        EXPECT_EQ(back.fields[0].name, def.fields[0].name);
        EXPECT_EQ(CompareDefinition(*t), 0);
        // Altering the open definition alone must show up against the stored one.
        t->def.keys[0].parts[0].descending = true;
        EXPECT_EQ(CompareDefinition(*t), 47);
    }
}

TEST_F(RecordsTest, ChangeAndDeleteRefusals) {
    auto t = make({{"K:S", 0x01, {1}}});
    const SbyId r = add(*t, {1, 0, 0, "one"});
    const Bytes watched = read(*t, r);
    ASSERT_EQ(ChangeRecord(*t, r, image({2, 0, 0, "two"})), 0); // another user's change
    SbyChangeOptions options;
    options.watchCopy = &watched;
    // The watch copy no longer matches the stored record, so the change is refused and "two"
    // stays. With a fresh copy the same change goes through.
    EXPECT_EQ(ChangeRecord(*t, r, image({3, 0, 0, "three"}), options), ErrChangedByOther);
    EXPECT_EQ(textAt(read(*t, r), 16, 10), "two");
    const Bytes fresh = read(*t, r);
    options.watchCopy = &fresh;
    EXPECT_EQ(ChangeRecord(*t, r, image({3, 0, 0, "three"}), options), 0);

    f.control.lockedByOther.insert(idValue(r));
    // The same lock gives different codes: a change reports ErrAccess, a delete ErrNoRecord.
    EXPECT_EQ(ChangeRecord(*t, r, image({4})), ErrAccess);
    EXPECT_EQ(DeleteRecord(*t, r), ErrNoRecord);
    f.control.lockedByOther.clear();
    EXPECT_EQ(ChangeRecord(*t, SbyId{}, image({4})), ErrNoRecord);
    ASSERT_EQ(DeleteRecord(*t, r), 0);
    Bytes buffer(RecordLength);
    // Once the record is deleted, reading reports ErrRecordMissing, while changing and deleting
    // report ErrNoRecord.
    EXPECT_EQ(ReadRecord(*t, r, buffer), ErrRecordMissing);
    EXPECT_EQ(DeleteRecord(*t, r), ErrNoRecord);
    EXPECT_EQ(ChangeRecord(*t, r, image({4})), ErrNoRecord);
    expectConsistent(*t);
}

TEST_F(RecordsTest, AddWithoutItsRecordCountStoresNothing) {
    auto t = make({{"K:S", 0x01, {1}}});
    // Takes away the count that an add has to raise. The add must fail without leaving a data
    // record or a key entry behind.
    f.tree().Remove(asKey(countRecordKey(t->number, kind::Data)));
    EXPECT_EQ(AddRecord(*t, image({1}), false), ErrAccess);
    EXPECT_FALSE(f.tree().First(t->number, kind::Data));
    // Key numbers and record kinds share the same byte of the key, so 0 here stands for the
    // entries of the first key.
    EXPECT_FALSE(f.tree().First(t->number, 0));
}

TEST_F(RecordsTest, DynamicIndexesLiveInMemory) {
    // The second key is declared without parts; DefineDynamic supplies them later.
    auto t = make({{"K:S", 0x01, {1}}, {"K:DYN", 0x4000, {}}});
    ASSERT_TRUE(t->def.keys[1].isDynamic());
    const SbyId a = add(*t, {1, 0, 0, "b"});
    const SbyId b = add(*t, {2, 0, 0, "a"});
    const SbyId c = add(*t, {3, 0, 0, "b"});
    EXPECT_EQ(DefineDynamic(*t, 1, "T:NOSUCH"), 76);
    // Defining the index also builds it over the records already there. Names come first, a before
    // b, and for the two named b the descending signed value puts 3 before 1.
    ASSERT_EQ(DefineDynamic(*t, 1, "T:NAME, -T:SIGNED"), 0);
    EXPECT_EQ(entries(*t, 1), (std::vector<SbyId>{b, c, a}));
    EXPECT_EQ(count(*t, 1), 3u);
    EXPECT_FALSE(f.tree().First(t->number, 1));    // nothing of it in the file
    EXPECT_EQ(DefineDynamic(*t, 0, "T:NAME"), 76); // a declared key keeps its components
}

TEST_F(RecordsTest, RecordsAndKeysSurviveReopening) {
    auto t = make({{"K:S", 0x01, {1}}, {"K:NAME", 0x04, {4}}});
    const SbyId number = t->number;
    // The remainder of 17 gives many equal values under K:S, while the 500 names stay distinct for
    // the unique K:NAME.
    for (int i = 0; i < 500; ++i) add(*t, {i % 17, 0, 0, "n" + std::to_string(i)});
    const auto before = entries(*t, 0);
    // Copied because the table that owns it is released before the file is reopened, and attaching
    // needs the definition again.
    SbyTableDef def = t->def;
    t.reset();
    f.reopen();
    t = attachTable(f, def, number);
    EXPECT_EQ(entries(*t, 0), before);
    EXPECT_EQ(count(*t, kind::Data), 500u);
    EXPECT_EQ(CompareDefinition(*t), 0);
    expectConsistent(*t);
}

// Records looked up together give the images one by one gives, up to the first that is gone,
// whether the cache holds their leaves or is full and probes them.
TEST_F(RecordsTest, RecordsLookedUpTogetherStopBeforeTheFirstThatIsGone) {
    auto t = make({{"K:S", 0x01, {1}}});
    std::vector<SbyId> records;
    for (int i = 0; i < 3000; ++i) records.push_back(add(*t, {i, 0, 0, "n" + std::to_string(i)}));
    // Out of their order, as a key's entries lead to them.
    std::mt19937 rng(5);
    std::shuffle(records.begin(), records.end(), rng);
    const struct {
        size_t budget;
        size_t gone; // the records from this one on are deleted, out of the list's order
    } cases[] = {
        {SbyPhysicalFile::DefaultCleanBudget, 3000},
        {SbyPhysicalFile::DefaultCleanBudget, 17},
        {0, 3000},
        {0, 2990},
        {0, 40},
        {0, 0},
        {0, 1},
        {SbyPhysicalFile::FullMargin, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.budget) + " " + std::to_string(c.gone));
        for (size_t i = c.gone; i < records.size(); i += 9)
            ASSERT_EQ(DeleteRecord(*t, records[i]), 0);
        const SbyTableDef def = t->def;
        const SbyId number = t->number;
        t.reset();
        f.reopen();
        t = attachTable(f, def, number);
        f.file().setCleanBudget(c.budget);
        std::vector<Bytes> want;
        for (const SbyId& r : records) {
            Bytes one;
            if (FindImage(*t, r, one) != 0) break;
            want.push_back(one);
        }
        ASSERT_EQ(want.size(), std::min(c.gone, records.size()));
        std::vector<Bytes> got(records.size());
        EXPECT_EQ(FindImages(*t, records, [&](size_t i) -> Bytes& { return got[i]; }), c.gone);
        got.resize(want.size());
        EXPECT_EQ(got, want);
        for (size_t i = c.gone; i < records.size(); i += 9)
            records[i] = add(*t, {int32_t(i), 0, 0, "back"});
    }
}

} // namespace
} // namespace qz::sby::test
