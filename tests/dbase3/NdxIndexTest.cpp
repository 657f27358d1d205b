// Indexes: create and the checks at open, the page cache sizes, searches and walks, adds with
// splits, removes with merges, and the locking rules of changes.
#include "drivers/dbase3/NdxIndex.h"
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/IndexMemoLocks.h"
#include "tests/dbase3/XbTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qz::xb {
namespace {

using test::fileBytes;
using test::writeBytes;

KeyValue text(const std::string& t) {
    KeyValue k;
    k.type = 'C';
    k.text = t;
    return k;
}

KeyValue number(double n) {
    KeyValue k;
    k.type = 'N';
    k.number = n;
    return k;
}

// Built byte by byte, so the result does not depend on the byte order of the host. There is no
// bounds check: at + 4 must not exceed the size of the vector.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// A page of the file as stored.
std::vector<uint8_t> page(const std::string& path, uint32_t n) {
    // The file is read again on each call, so changes show only after they are flushed. Page 0 is
    // the header and page n starts at n * 512; the file must hold at least (n + 1) * 512 bytes.
    const std::vector<uint8_t> bytes = fileBytes(path);
    return {bytes.begin() + n * 512, bytes.begin() + (n + 1) * 512};
}

// Holds one open index at a time in handle, with -1 for none. TearDown closes it before the
// members are destroyed, and session, declared after dir, goes before the directory does.
class NdxTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (handle >= 0) {
            EXPECT_EQ(ndxClose(handle), 0);
        }
    }
    void open(const std::string& name, uint16_t flags = 0) {
        if (handle >= 0) {
            EXPECT_EQ(ndxClose(handle), 0);
        }
        // Cleared first, so the closed number is not closed a second time by TearDown. A failed
        // ASSERT here leaves only this helper; the calling test goes on.
        handle = -1;
        ASSERT_EQ(ndxOpen(name, flags, handle), 0);
    }
    void create(const std::string& name, uint8_t type, int length, const char* expression) {
        ASSERT_EQ(ndxCreate(name, type, length, expression), 0);
        open(name);
    }
    // Every entry from the first on, as key text (trailing blanks cut) and record.
    std::vector<std::pair<std::string, uint32_t>> walk() {
        std::vector<std::pair<std::string, uint32_t>> out;
        uint32_t r = 0;
        // The walk moves the handle's own position, and ndxCurrent reads the entry at it. Any
        // nonzero status ends the loop, a failure as well as the normal end, so callers compare
        // the whole list they expect.
        for (Result s = ndxFirst(handle, r); s == 0; s = ndxNext(handle, r)) {
            NdxEntry e;
            EXPECT_EQ(ndxCurrent(handle, e), 0);
            // For a key of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0,
            // which yields an empty string.
            out.emplace_back(e.key.substr(0, e.key.find_last_not_of(' ') + 1), r);
        }
        return out;
    }

    test::TempDir dir;
    test::EngineSession session;
    int handle = -1;
};

TEST_F(NdxTest, NewIndexIsOneEmptyRootPage) {
    create("NAME.NDX", 'c', 20, "upper( name )");
    const std::vector<uint8_t> bytes = fileBytes("NAME.NDX");
    ASSERT_EQ(bytes.size(), 1024u);
    EXPECT_EQ(le32(bytes, 0), 1u);
    // The page count includes the header page: header plus root makes 2, which matches the 1024
    // bytes of the file.
    EXPECT_EQ(le32(bytes, 4), 2u);
    EXPECT_EQ(le16(bytes, 12), 20);
    // An entry is a 4-byte child page, a 4-byte record number and the key, here 4 + 4 + 20 = 28
    // bytes, so 504 / 28 = 18 entries fit on a page.
    EXPECT_EQ(le16(bytes, 14), 504 / 28);
    EXPECT_EQ(le16(bytes, 16), 0);
    EXPECT_EQ(le16(bytes, 18), 28);
    EXPECT_EQ(bytes[23], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[24]), "UPPER(NAME)");
    // The first word of a page is its number of keys. Page 1 starts at byte 512.
    EXPECT_EQ(le32(bytes, 512), 0u);
    uint32_t r = 0;
    // An index without entries answers Empty, which is distinct from the PastEnd a search gives
    // when entries exist but none is large enough.
    EXPECT_EQ(ndxSeek(handle, SeekMode::Key, text("A"), r), code::Empty);
    EXPECT_EQ(ndxFirst(handle, r), code::Empty);
    EXPECT_EQ(ndxLast(handle, r), code::Empty);
    NdxInfo info;
    ASSERT_EQ(ndxInfo(handle, info), 0);
    EXPECT_EQ(info.expression, "UPPER(NAME)");
    EXPECT_FALSE(info.numeric);
}

TEST_F(NdxTest, CreateRefusesBadShapes) {
    // Key lengths run from 1 to 100 and the expression may have up to 220 characters. The cases
    // share one file name, and the last must stay last, because the header read after the loop is
    // the one it wrote.
    struct Case {
        uint8_t type;
        int length;
        std::string expression;
        Result expected;
    } cases[] = {
        {'C', 0, "NAME", code::InvalidKeyLength},
        {'C', 101, "NAME", code::InvalidKeyLength},
        {'X', 8, "NAME", code::InvalidKeyType},
        {'C', 10, std::string(221, 'A'), code::BadKeyExpression},
        {'C', 100, std::string(220, 'A'), 0},
        {uint8_t('d' | UniqueKeyFlag), 3, "DUE", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ndxCreate("X.NDX", c.type, c.length, c.expression), c.expected) << c.type;
    const std::vector<uint8_t> bytes = fileBytes("X.NDX");
    // The requested length 3 is replaced. With 8-byte keys an entry takes 16 bytes, so 504 / 16 =
    // 31 fit on a page.
    EXPECT_EQ(le16(bytes, 12), 8); // D keys are 8-byte reals
    EXPECT_EQ(le16(bytes, 14), 31);
    EXPECT_EQ(le16(bytes, 16), 1);
    EXPECT_EQ(bytes[23], 1);
}

TEST_F(NdxTest, OpenChecksTheHeader) {
    ASSERT_EQ(ndxCreate("GOOD.NDX", 'C', 7, "CODE"), 0);
    const std::vector<uint8_t> good = fileBytes("GOOD.NDX");
    // Each case overwrites a few bytes of a good header at offset at. A 7-character key needs 8 +
    // 7 = 15 bytes, so an item length of 14 is too short, while 20 no longer fits 504 bytes with
    // the stored key count. Item length 18 with 28 keys fills exactly 504 and is accepted. A root
    // of 0 is the header, and a root of 3 lies beyond the 2 pages. 34 keys would need at least 510
    // bytes.
    struct Case {
        size_t at;
        std::vector<uint8_t> bytes;
        Result expected;
    } cases[] = {
        {12, {0, 0}, code::InvalidKeyLength},
        {12, {101, 0}, code::InvalidKeyLength},
        {18, {14, 0}, code::ItemLengthIncorrect},
        {14, {28, 0, 0, 0, 16, 0}, 0},
        {14, {28, 0, 0, 0, 18, 0}, 0},
        {18, {20, 0}, code::ItemLengthIncorrect},
        {0, {0, 0, 0, 0}, code::InvalidRootPage},
        {0, {3, 0, 0, 0}, code::InvalidRootPage},
        {14, {34, 0}, code::BadMaxKeysPerPage},
        {14, {1, 0}, code::BadMinKeysPerPage},
        {16, {3, 0}, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + std::ptrdiff_t(c.at));
        writeBytes("BAD.NDX", bytes);
        // Starts at a value other than -1, so the check below proves that a failed open sets the
        // handle itself.
        int h = 5;
        EXPECT_EQ(ndxOpen("BAD.NDX", 0, h), c.expected) << c.at << " " << int(c.bytes[0]);
        if (h >= 0) {
            EXPECT_EQ(ndxClose(h), 0);
        }
        if (c.expected) {
            EXPECT_EQ(h, -1);
        }
    }
    std::vector<uint8_t> longText = good;
    // 224 characters is over the 220 that create accepts.
    std::memset(&longText[24], 'A', 224);
    writeBytes("BAD.NDX", longText);
    int h = -1;
    EXPECT_EQ(ndxOpen("BAD.NDX", 0, h), code::BadKeyExpression);
    // 100 bytes do not make up a whole header page, so the read fails before any field can be
    // checked.
    writeBytes("BAD.NDX", {good.begin(), good.begin() + 100});
    EXPECT_EQ(ndxOpen("BAD.NDX", 0, h), code::FileReadFailure);
}

TEST_F(NdxTest, FileLongerThanItsPagesOpensWithStatus) {
    ASSERT_EQ(ndxCreate("L.NDX", 'N', 8, "AMOUNT"), 0);
    std::vector<uint8_t> bytes = fileBytes("L.NDX");
    bytes.push_back(0);
    writeBytes("L.NDX", bytes);
    // The status is nonzero yet the handle is usable, so the open() helper, which insists on 0,
    // cannot be used here. TearDown closes the handle as usual.
    EXPECT_EQ(ndxOpen("L.NDX", 0, handle), code::SizeMismatch);
    EXPECT_GE(handle, 0);
    uint32_t r = 0;
    EXPECT_EQ(ndxFirst(handle, r), code::Empty);
}

TEST_F(NdxTest, CacheSizes) {
    create("C.NDX", 'N', 8, "AMOUNT");
    int pages = 0;
    ASSERT_EQ(ndxGetBuffers(handle, pages), 0);
    EXPECT_EQ(pages, 10);
    EXPECT_EQ(ndxSetBuffers(handle, 2), code::InvalidCommand);
    EXPECT_EQ(ndxSetBuffers(handle, 25), 0);
    ASSERT_EQ(ndxGetBuffers(handle, pages), 0);
    EXPECT_EQ(pages, 25);
    // Opening for single records gives a small cache of 3 pages whose size cannot be raised: 20
    // pages would be accepted on an ordinary handle but is refused here.
    open("C.NDX", openflag::SingleRecord);
    ASSERT_EQ(ndxGetBuffers(handle, pages), 0);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(ndxSetBuffers(handle, 20), code::InvalidCommand);
}

TEST_F(NdxTest, PrefixSearchFindsTheFirstKeyBeginningWithIt) {
    create("N.NDX", 'C', 10, "NAME");
    const std::pair<const char*, uint32_t> entries[] = {
        {"SMYTHE", 1}, {"SMITHSON", 2}, {"SMITH", 7}, {"SMITH", 3}, {"JONES", 4}, {"SMITHERS", 5}};
    // Equal keys are ordered by record number, whatever the order of adding. The index becomes
    // JONES 4, SMITH 3, SMITH 7, SMITHERS 5, SMITHSON 2, SMYTHE 1, and the expected results below
    // follow from that order.
    for (const auto& [key, record] : entries) ASSERT_EQ(ndxAddKey(handle, text(key), record), 0);
    struct Case {
        const char* search;
        // Key accepts a prefix as a match: SMITHS finds SMITHSON with status 0. KeyAndRecord
        // compares the full key and then the record: SMITH with 4 stops at SMITH 7, SMITH with 8
        // at SMITHERS 5, and SMI only reaches the greater key SMITH 3.
        SeekMode mode;
        uint32_t record; // in: for KeyAndRecord
        Result status;
        uint32_t found;
    } cases[] = {
        {"SMI", SeekMode::Key, 0, 0, 3},
        {"SMITHS", SeekMode::Key, 0, 0, 2},
        {"SMIX", SeekMode::Key, 0, code::GreaterKey, 1},
        {"A", SeekMode::Key, 0, code::GreaterKey, 4},
        {"ZZ", SeekMode::Key, 0, code::PastEnd, 0},
        {"", SeekMode::Key, 0, 0, 4},
        {"SMITH", SeekMode::KeyAndRecord, 7, 0, 7},
        {"SMITH", SeekMode::KeyAndRecord, 4, code::GreaterKey, 7},
        {"SMITH", SeekMode::KeyAndRecord, 8, code::GreaterKey, 5},
        {"SMI", SeekMode::KeyAndRecord, 0, code::GreaterKey, 3},
    };
    for (const Case& c : cases) {
        // The record goes in and comes out through the same variable, so each case starts from a
        // fresh copy.
        uint32_t r = c.record;
        EXPECT_EQ(ndxSeek(handle, c.mode, text(c.search), r), c.status) << c.search;
        // After PastEnd there is no entry to name, so the record is not compared.
        if (c.status == 0 || c.status == code::GreaterKey) {
            EXPECT_EQ(r, c.found) << c.search;
        }
    }
    uint32_t r = 0;
    // The type of the search key must suit the index; a number is refused by a character index
    // before any search.
    EXPECT_EQ(ndxSeek(handle, SeekMode::Key, number(1), r), code::InvalidKeyType);
}

TEST_F(NdxTest, RepeatedAddIsRefused) {
    create("N.NDX", 'C', 6, "NAME");
    EXPECT_EQ(ndxAddKey(handle, text("ANN"), 1), 0);
    // Keys are compared at the full key length of 6, so "ANN" and "ANN" with three blanks are the
    // same key. An ordinary index refuses only the same key with the same record; a unique one,
    // below, refuses the key for any other record too.
    EXPECT_EQ(ndxAddKey(handle, text("ANN   "), 1), code::KeyPresent);
    EXPECT_EQ(ndxAddKey(handle, text("ANN"), 2), 0);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // template type.
    EXPECT_EQ((walk()), (std::vector<std::pair<std::string, uint32_t>>{{"ANN", 1}, {"ANN", 2}}));

    ASSERT_EQ(ndxCreate("U.NDX", uint8_t('C' | UniqueKeyFlag), 6, "NAME"), 0);
    open("U.NDX");
    EXPECT_EQ(ndxAddKey(handle, text("ANN"), 1), 0);
    EXPECT_EQ(ndxAddKey(handle, text("ANN"), 2), code::KeyPresent);
    EXPECT_EQ(ndxAddKey(handle, text("BOB"), 2), 0);
    EXPECT_EQ((walk()), (std::vector<std::pair<std::string, uint32_t>>{{"ANN", 1}, {"BOB", 2}}));
}

TEST_F(NdxTest, RootSplitOfANumericIndex) {
    create("S.NDX", 'N', 8, "AMOUNT");
    // 31 entries are exactly one full page, so the root stays page 1 until the next add. Multiples
    // of 1.5 are exact in a double, which allows the plain equality test on the separator.
    for (uint32_t i = 1; i <= 31; ++i) ASSERT_EQ(ndxAddKey(handle, number(i * 1.5), i), 0);
    ASSERT_EQ(ndxFlush(handle), 0);
    EXPECT_EQ(le32(fileBytes("S.NDX"), 0), 1u);
    ASSERT_EQ(ndxAddKey(handle, number(32 * 1.5), 32), 0);
    // The test reads the file directly, so cached pages have to be written out first.
    ASSERT_EQ(ndxFlush(handle), 0);
    const std::vector<uint8_t> bytes = fileBytes("S.NDX");
    const uint32_t root = le32(bytes, 0);
    // Header, the two halves and a new root make 4 pages. The old root keeps its number as the
    // left half, page 2 takes the right half and page 3 becomes the root.
    ASSERT_EQ(le32(bytes, 4), 4u);
    ASSERT_EQ(bytes.size(), 4u * 512);
    EXPECT_EQ(root, 3u);
    const std::vector<uint8_t> top = page("S.NDX", root);
    // An inner page counts its keys, not its children: with 1 key it has 2 children, the last one
    // in the slot after the last key, 16 bytes further on.
    EXPECT_EQ(le32(top, 0), 1u);
    const uint32_t left = le32(top, 4), right = le32(top, 4 + 16);
    EXPECT_EQ(left, 1u);
    EXPECT_EQ(right, 2u);
    // The separator holds the left page's last key, and no record number.
    EXPECT_EQ(le32(top, 8), 0u);
    double separator = 0;
    std::memcpy(&separator, &top[12], sizeof separator);
    EXPECT_EQ(separator, 17 * 1.5);
    // The 32 entries divide into 17 and 15, so the left page ends with the key 17 * 1.5 = 25.5.
    EXPECT_EQ(le32(page("S.NDX", left), 0), 17u);
    EXPECT_EQ(le32(page("S.NDX", right), 0), 15u);
    uint64_t entries = 0;
    EXPECT_EQ(ndxCheck(handle, entries), 0);
    EXPECT_EQ(entries, 32u);
}

TEST_F(NdxTest, WalksInBothDirectionsOverSeveralLevels) {
    create("W.NDX", 'C', 40, "NAME"); // 10 keys per page
    constexpr uint32_t Count = 500;
    for (uint32_t i = 0; i < Count; ++i) {
        // 7919 shares no factor with 500, so each k from 0 to 499 occurs once, in scattered order.
        // Adding 10000 keeps the digits at one width, so text order equals number order and record
        // k + 1 is also the place in the index.
        const uint32_t k = (i * 7919) % Count;
        ASSERT_EQ(ndxAddKey(handle, text("K" + std::to_string(10000 + k)), k + 1), 0);
    }
    uint64_t entries = 0;
    ASSERT_EQ(ndxCheck(handle, entries), 0);
    EXPECT_EQ(entries, Count);
    uint32_t r = 0;
    ASSERT_EQ(ndxFirst(handle, r), 0);
    EXPECT_EQ(r, 1u);
    for (uint32_t i = 2; i <= Count; ++i) {
        ASSERT_EQ(ndxNext(handle, r), 0);
        ASSERT_EQ(r, i);
    }
    // Running off an end leaves the position just outside it, so one step back returns the last
    // entry again. The same holds at the front below.
    EXPECT_EQ(ndxNext(handle, r), code::PastEnd);
    EXPECT_EQ(ndxPrevious(handle, r), 0);
    EXPECT_EQ(r, Count);
    ASSERT_EQ(ndxLast(handle, r), 0);
    for (uint32_t i = Count - 1; i >= 1; --i) {
        ASSERT_EQ(ndxPrevious(handle, r), 0);
        ASSERT_EQ(r, i);
    }
    EXPECT_EQ(ndxPrevious(handle, r), code::PastEnd);
    EXPECT_EQ(ndxNext(handle, r), 0);
    EXPECT_EQ(r, 1u);
    r = 0;
    ASSERT_EQ(ndxSeek(handle, SeekMode::Key, text("K10250"), r), 0);
    EXPECT_EQ(r, 251u);
    ASSERT_EQ(ndxNext(handle, r), 0);
    EXPECT_EQ(r, 252u);
}

TEST_F(NdxTest, RemovingEverythingCollapsesTheTreeAndReusesItsPages) {
    create("R.NDX", 'N', 8, "AMOUNT");
    constexpr uint32_t Count = 3000;
    // 3000 entries share 97 values, about 31 records for each, so runs of equal keys can span
    // pages and a removal has to find the right record as well as the key.
    for (uint32_t i = 1; i <= Count; ++i) ASSERT_EQ(ndxAddKey(handle, number(i % 97), i), 0);
    NdxInfo grown;
    ASSERT_EQ(ndxInfo(handle, grown), 0);
    uint32_t r = 0;
    // Key 5 exists but not with this record, so the search stops at a greater entry and nothing is
    // removed. 500 is above each stored value and gives PastEnd.
    EXPECT_EQ(ndxRemoveKey(handle, number(5), Count + 1), code::GreaterKey);
    EXPECT_EQ(ndxRemoveKey(handle, number(500), 1), code::PastEnd);
    for (uint32_t i = 1; i <= Count; ++i) {
        ASSERT_EQ(ndxRemoveKey(handle, number(i % 97), i), 0) << i;
        // The whole tree is checked every 500 removals, to catch a bad merge near where it happens
        // without a full check at each step.
        if (i % 500 == 0) {
            uint64_t entries = 0;
            ASSERT_EQ(ndxCheck(handle, entries), 0) << i;
            EXPECT_EQ(entries, Count - i);
        }
    }
    EXPECT_EQ(ndxFirst(handle, r), code::Empty);
    EXPECT_EQ(ndxRemoveKey(handle, number(5), 5), code::Empty);
    NdxInfo empty;
    ASSERT_EQ(ndxInfo(handle, empty), 0);
    // Emptying the tree does not shorten the file. The pages stay counted and wait for reuse.
    EXPECT_EQ(empty.pageCount, grown.pageCount);
    for (uint32_t i = 1; i <= Count; ++i) ASSERT_EQ(ndxAddKey(handle, number(i % 97), i), 0);
    NdxInfo again;
    ASSERT_EQ(ndxInfo(handle, again), 0);
    EXPECT_EQ(again.pageCount, grown.pageCount); // freed pages come back first
}

TEST_F(NdxTest, KeysOfTheCurrentRecord) {
    const DbfFieldDef fields[] = {{"NAME", 'C', 8, 0}, {"DUE", 'D', 8, 0}};
    ASSERT_EQ(dbfCreate("T.DBF", fields, StandardDialect), 0);
    int t = -1;
    ASSERT_EQ(dbfOpen("T.DBF", StandardDialect, t), 0);
    // The values are put in the current record and not written to the table; ndxKeyOf works from
    // them all the same.
    ASSERT_EQ(dbfFieldPut(t, 0, "smith"), 0);
    ASSERT_EQ(dbfFieldPut(t, 1, "19940820"), 0);
    // Character keys are padded to the key length of 8. Dates become numeric keys holding the
    // Julian day number, 2449585 for 20 August 1994, so the expected key type of a 'D' index is
    // 'N'. An expression whose result does not suit the index type is refused.
    struct Case {
        uint8_t type;
        const char* expression;
        Result expected;
        KeyValue key;
    } cases[] = {
        {'C', "UPPER(NAME)", 0, text("SMITH   ")},
        {'D', "DUE", 0, number(2449585.0)},
        {'N', "NAME", code::InvalidKeyType, {}},
        {'C', "DUE", code::InvalidKeyType, {}},
    };
    for (const Case& c : cases) {
        // The index of the previous case is closed before K.NDX is created again under the same
        // name.
        if (handle >= 0) {
            EXPECT_EQ(ndxClose(handle), 0);
        }
        handle = -1;
        ASSERT_EQ(ndxCreate("K.NDX", c.type, 8, c.expression), 0);
        open("K.NDX");
        KeyValue key;
        ASSERT_EQ(ndxKeyOf(handle, t, key), c.expected) << c.expression;
        if (c.expected) continue;
        EXPECT_EQ(key.type, c.key.type);
        EXPECT_EQ(key.text, c.key.text);
        EXPECT_EQ(key.number, c.key.number);
    }
    EXPECT_EQ(dbfClose(t), 0);
}

TEST_F(NdxTest, ChangesFollowTheAccessMode) {
    ASSERT_EQ(ndxCreate("A.NDX", 'C', 4, "CODE"), 0);
    open("A.NDX", openflag::ReadOnly);
    EXPECT_EQ(ndxAddKey(handle, text("A"), 1), code::ReadOnly);
    open("A.NDX", openflag::Shared);
    // A shared index takes changes only between indexLock and indexUnlock. The lock is released
    // before the second handle below makes its own change.
    EXPECT_EQ(ndxAddKey(handle, text("A"), 1), code::MustLockFirst);
    ASSERT_EQ(indexLock(handle), 0);
    EXPECT_EQ(ndxAddKey(handle, text("A"), 1), 0);
    ASSERT_EQ(indexUnlock(handle), 0);

    int other = -1;
    // With LockOnDemand the add needs no explicit lock. TearDown knows only handle, so this second
    // one is closed by the test.
    ASSERT_EQ(ndxOpen("A.NDX", openflag::LockOnDemand, other), 0);
    EXPECT_EQ(ndxAddKey(other, text("B"), 2), 0);
    uint32_t r = 0;
    EXPECT_EQ(ndxSeek(handle, SeekMode::Key, text("B"), r), 0); // written through, seen here
    EXPECT_EQ(r, 2u);
    EXPECT_EQ(ndxClose(other), 0);
}

} // namespace
} // namespace qz::xb
