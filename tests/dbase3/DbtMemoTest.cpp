// Memo files: the block layout, reads with and without soft line breaks, rewrites in place or
// appended, the refusals, and pack.
#include "drivers/dbase3/DbtMemo.h"
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/IndexMemoLocks.h"
#include "platform/core/FaultFileIo.h"
#include "tests/dbase3/XbTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qz::xb {
namespace {

using test::fileBytes;
using test::writeBytes;

// Decodes the first four bytes of the file as a little-endian number without using the engine, so
// it shows what was really written. Bytes 07 00 00 00 give 7. The file must hold at least four
// bytes.
uint32_t nextFreeOnDisk(const std::string& path) {
    const std::vector<uint8_t> bytes = fileBytes(path);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

class DbtMemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(dbtCreate("NOTES.DBT", MemoDialect, 1), 0);
        ASSERT_EQ(dbtOpen("NOTES.DBT", 0, handle), 0);
    }
    // A test that closes the memo file itself must reopen it into handle or set handle to -1, or
    // this close fails.
    void TearDown() override {
        if (handle >= 0) {
            EXPECT_EQ(dbtClose(handle), 0);
        }
    }

    // The check is non-fatal, so after a failed write the test goes on with whatever block holds,
    // initially 0.
    uint32_t append(const std::string& text) {
        uint32_t block = 0;
        EXPECT_EQ(dbtWrite(handle, MemoAppend, text, block), 0);
        return block;
    }
    // Returns a copy, so a result can still be compared after further engine calls.
    std::string read(uint32_t block, int mode = MemoAsStored) {
        std::string_view text;
        EXPECT_EQ(dbtRead(handle, block, mode, text), 0);
        return std::string(text);
    }

    test::TempDir dir;
    test::EngineSession session;
    int handle = -1;
};

// The size is the 512-byte header plus one end byte. The next free block is already 1, so the
// first memo starts at offset 512, where that end byte stood.
TEST_F(DbtMemoTest, NewFileHoldsTheHeaderBlockAndOneEndByte) {
    const std::vector<uint8_t> bytes = fileBytes("NOTES.DBT");
    ASSERT_EQ(bytes.size(), 513u);
    EXPECT_EQ(nextFreeOnDisk("NOTES.DBT"), 1u);
    EXPECT_EQ(bytes[512], 0x1A);
    EXPECT_EQ(append("first"), 1u);
    EXPECT_EQ(read(1), "first");
}

TEST_F(DbtMemoTest, MemoTakesWholeBlocksWithItsTerminator) {
    // A memo needs its length plus three bytes, rounded up to whole 512-byte blocks: 509 + 3 = 512
    // fits in one, 510 + 3 = 513 takes two, and 1022 + 3 = 1025 takes three.
    struct Case {
        size_t length;
        uint32_t blocks;
    } cases[] = {{1, 1}, {509, 1}, {510, 2}, {1021, 2}, {1022, 3}, {5000, 10}};
    uint32_t expected = 1;
    for (const Case& c : cases) {
        const std::string text(c.length, 'x');
        EXPECT_EQ(append(text), expected) << c.length;
        // Until here expected is the memo's first block; from here it is the next free one, hence
        // the subtraction in the read below.
        expected += c.blocks;
        EXPECT_EQ(nextFreeOnDisk("NOTES.DBT"), expected) << c.length;
        EXPECT_EQ(read(expected - c.blocks), text);
    }
}

// Growing from 100 to 300 characters stays within one block, so neither the block number nor the
// header changes. At 600 characters two blocks are needed: the memo moves to block 2 and the next
// free block goes from 2 to 4.
TEST_F(DbtMemoTest, RewriteStaysInPlaceWhileTheTextFits) {
    uint32_t block = append(std::string(100, 'a'));
    const uint32_t next = nextFreeOnDisk("NOTES.DBT");
    ASSERT_EQ(dbtWrite(handle, MemoRewrite, std::string(300, 'b'), block), 0);
    EXPECT_EQ(block, 1u);
    EXPECT_EQ(nextFreeOnDisk("NOTES.DBT"), next);
    EXPECT_EQ(read(1), std::string(300, 'b'));

    ASSERT_EQ(dbtWrite(handle, MemoRewrite, std::string(600, 'c'), block), 0);
    EXPECT_EQ(block, next);
    EXPECT_EQ(nextFreeOnDisk("NOTES.DBT"), next + 2);
    EXPECT_EQ(read(next), std::string(600, 'c'));
    EXPECT_EQ(read(1), std::string(300, 'b')); // left behind, unused
}

// The new text is longer than a block, so it may stay only if the stored memo covers enough
// blocks. Here 1500 and 1400 characters both take three.
TEST_F(DbtMemoTest, LongRewriteMeasuresTheOldMemo) {
    uint32_t block = append(std::string(1500, 'a')); // three blocks
    ASSERT_EQ(dbtWrite(handle, MemoRewrite, std::string(1400, 'b'), block), 0);
    EXPECT_EQ(block, 1u);
    EXPECT_EQ(read(1), std::string(1400, 'b'));
}

// Block 0 means the record has no memo yet, so a rewrite has nothing to replace and must leave
// block 1 alone.
TEST_F(DbtMemoTest, RewriteOfNoMemoAppends) {
    append("first");
    uint32_t block = 0;
    ASSERT_EQ(dbtWrite(handle, MemoRewrite, "second", block), 0);
    EXPECT_EQ(block, 2u);
    EXPECT_EQ(read(1), "first");
}

// A soft break is the pair 0x8D, line feed. It is dropped with nothing put in its place, so "one"
// and "two" join up, while carriage return and line feed stay.
TEST_F(DbtMemoTest, SoftLineBreaksAreRemovedOnRequest) {
    const uint32_t block = append("one\x8D\ntwo\r\nthree\x8D\n");
    EXPECT_EQ(read(block), "one\x8D\ntwo\r\nthree\x8D\n");
    EXPECT_EQ(read(block, MemoWithoutSoftBreaks), "onetwo\r\nthree");
}

// Block 0 is the header and block 99 lies past the end, so neither can be read. Empty text can't
// be written, which is why a record without a memo is expressed by block 0. The write mode also
// carries a soft line length added to MemoAppend: 10 and 132 are accepted, 5 and 133 are not.
TEST_F(DbtMemoTest, RefusedRequests) {
    const uint32_t block = append("text");
    std::string_view text;
    uint32_t b = block;
    EXPECT_EQ(dbtRead(handle, 0, MemoAsStored, text), code::SeekFailed);
    EXPECT_EQ(dbtRead(handle, 99, MemoAsStored, text), code::SeekFailed);
    EXPECT_EQ(dbtRead(handle, block, 1, text), code::InvalidCommand);
    EXPECT_EQ(dbtWrite(handle, MemoAppend, "", b), code::BadData);
    EXPECT_EQ(dbtWrite(handle, MemoAppend + 5, "x", b), code::InvalidSoftLineLength);
    EXPECT_EQ(dbtWrite(handle, MemoAppend + 133, "x", b), code::InvalidSoftLineLength);
    EXPECT_EQ(dbtWrite(handle, MemoAppend + 10, "x", b), 0);
    EXPECT_EQ(dbtWrite(handle, MemoAppend + 132, "x", b), 0);
    // The last argument is the block size, and the values on either side of the accepted range are
    // tried.
    EXPECT_EQ(dbtCreate("B.DBT", MemoDialect, 0), code::InvalidPageSize);
    EXPECT_EQ(dbtCreate("B.DBT", MemoDialect, 33), code::InvalidPageSize);
    EXPECT_EQ(dbtCreate("B.DBT", 3, 1), code::InvalidVersion);
    EXPECT_EQ(dbtClose(handle + 1), code::InvalidHandle);
}

TEST_F(DbtMemoTest, MemoWithoutTerminatorAtTheEndIsCorrupted) {
    // The file is closed before its bytes are replaced, and handle is reset so that TearDown has
    // nothing to close if the test stops before the reopen.
    EXPECT_EQ(dbtClose(handle), 0);
    handle = -1;
    std::vector<uint8_t> bytes(512, 0);
    // Next free block 3 makes blocks 1 and 2 valid numbers, so the reads fail for the absent
    // terminator and not for the range. The 700 bytes fill block 1 and 188 bytes of block 2.
    bytes[0] = 3;
    bytes.insert(bytes.end(), 700, 'z');
    writeBytes("NOTES.DBT", bytes);
    ASSERT_EQ(dbtOpen("NOTES.DBT", 0, handle), 0);
    std::string_view text;
    EXPECT_EQ(dbtRead(handle, 1, MemoAsStored, text), code::FileCorrupted);
    EXPECT_EQ(dbtRead(handle, 2, MemoAsStored, text), code::FileCorrupted);
}

// 128 * 512 + 10 characters spill into block 129. Writing such a memo succeeds; it is the read
// that refuses it.
TEST_F(DbtMemoTest, MemoOfMoreThan128BlocksIsRefused) {
    const uint32_t block = append(std::string(128 * 512 + 10, 'q'));
    std::string_view text;
    EXPECT_EQ(dbtRead(handle, block, MemoAsStored, text), code::BadFieldLength);
}

TEST_F(DbtMemoTest, ShortFileIsNotAMemoFile) {
    // One byte less than a header block. The handle starts as 7 to show that a failed open
    // overwrites it with -1.
    writeBytes("SHORT.DBT", std::vector<uint8_t>(511, 0));
    int h = 7;
    EXPECT_EQ(dbtOpen("SHORT.DBT", 0, h), code::NotMemoFormat);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(dbtOpen("MISSING.DBT", 0, h), code::FileNotFound);
}

TEST_F(DbtMemoTest, MemosAppendedByAnotherOpenerAreRead) {
    int other = -1;
    // The handle from SetUp was opened without sharing, so it has to go before two shared openers
    // can coexist.
    EXPECT_EQ(dbtClose(handle), 0);
    ASSERT_EQ(dbtOpen("NOTES.DBT", openflag::Shared | openflag::LockOnDemand, handle), 0);
    ASSERT_EQ(dbtOpen("NOTES.DBT", openflag::Shared | openflag::LockOnDemand, other), 0);
    uint32_t first = 0, second = 0, mine = 0;
    ASSERT_EQ(dbtWrite(other, MemoAppend, std::string(2000, 'o'), first), 0);
    ASSERT_EQ(dbtWrite(other, MemoAppend, "later", second), 0);
    // 2000 + 3 bytes take four blocks.
    EXPECT_EQ(second, first + 4);
    // This block did not exist when handle was opened, so the read can't rely on the file's end as
    // it was then.
    EXPECT_EQ(read(second), "later");
    ASSERT_EQ(dbtWrite(handle, MemoAppend, "mine", mine), 0);
    EXPECT_EQ(mine, second + 1); // the header was re-read under the lock
    EXPECT_EQ(dbtClose(other), 0);
}

// A read-only opener can't write at all. A shared one without LockOnDemand must hold the memo lock
// around its writes, whereas with that flag, as in the test above, the write does its own locking.
TEST_F(DbtMemoTest, AccessModesGovernWrites) {
    EXPECT_EQ(dbtClose(handle), 0);
    uint32_t block = 0;
    ASSERT_EQ(dbtOpen("NOTES.DBT", openflag::ReadOnly, handle), 0);
    EXPECT_EQ(dbtWrite(handle, MemoAppend, "x", block), code::ReadOnly);
    EXPECT_EQ(dbtClose(handle), 0);
    ASSERT_EQ(dbtOpen("NOTES.DBT", openflag::Shared, handle), 0);
    EXPECT_EQ(dbtWrite(handle, MemoAppend, "x", block), code::MustLockFirst);
    ASSERT_EQ(memoLock(handle), 0);
    EXPECT_EQ(dbtWrite(handle, MemoAppend, "x", block), 0);
    EXPECT_EQ(memoUnlock(handle), 0);
}

// These take 2, 1 and 3 blocks, the figures behind the packed size expected below.
const std::string PackTexts[] = {std::string(700, 'a'), "bee", std::string(1200, 'c')};

// T.DBF with a record per text, each naming its memo, with an unnamed memo before each.
void writePackTable(int memo, int& table) {
    const DbfFieldDef fields[] = {{"NAME", 'C', 8, 0}, {"NOTES", 'M', 10, 0}, {"MORE", 'M', 10, 0}};
    // A fatal assertion in a helper leaves only the helper, so the calling test still runs on
    // after a failure here.
    ASSERT_EQ(dbfCreate("T.DBF", fields, StandardDialect), 0);
    ASSERT_EQ(dbfOpen("T.DBF", StandardDialect, table), 0);
    for (const std::string& text : PackTexts) {
        uint32_t unnamed = 0, block = 0, r = 0;
        // Six blocks that no record refers to, so pack has something to drop in front of each kept
        // memo.
        ASSERT_EQ(dbtWrite(memo, MemoAppend, std::string(3000, '-'), unnamed), 0);
        ASSERT_EQ(dbtWrite(memo, MemoAppend, text, block), 0);
        ASSERT_EQ(dbfFieldPut(table, 0, "row"), 0);
        ASSERT_EQ(dbfFieldPut(table, 1, &block), 0);
        ASSERT_EQ(dbfFieldPutText(table, 2, ""), 0);
        ASSERT_EQ(dbfWrite(table, WriteAppend, r), 0);
    }
}

// Every record names its own text in NOTES.DBT and no memo in its second field.
void expectRecordsNameTheirMemos(int memo, int table) {
    for (uint32_t r = 1; r <= 3; ++r) {
        ASSERT_EQ(dbfRead(table, r), 0);
        // The 7 shows that a blank memo field really stores 0 into the variable.
        uint32_t block = 0, none = 7;
        ASSERT_EQ(dbfFieldGet(table, 1, &block), 0);
        ASSERT_EQ(dbfFieldGet(table, 2, &none), 0);
        EXPECT_EQ(none, 0u);
        std::string_view text;
        ASSERT_EQ(dbtRead(memo, block, MemoAsStored, text), 0) << r;
        EXPECT_EQ(text, PackTexts[r - 1]) << r;
    }
}

TEST_F(DbtMemoTest, PackKeepsTheMemosOfEveryRecordAndDropsTheRest) {
    int t = -1;
    writePackTable(handle, t);
    ASSERT_EQ(dbtPack(handle, t), 0);
    // Before packing, the file holds a header, 18 unnamed blocks and 6 named ones; afterwards only
    // the header and the 6 remain. NOTES.BKT is left beside the packed file.
    EXPECT_GT(fileBytes("NOTES.BKT").size(), fileBytes("NOTES.DBT").size());
    EXPECT_EQ(nextFreeOnDisk("NOTES.DBT"), 1u + 2 + 1 + 3);
    // The same two handles are used as before the pack, so they must stay valid, and the records
    // must carry the new block numbers.
    expectRecordsNameTheirMemos(handle, t);
    EXPECT_EQ(dbfClose(t), 0);
}

// Each round builds fresh files and makes a later write fail, from the first write of the pack
// onwards. The loop ends when a pack succeeds, because failAt then lies beyond its last write, so
// the number of writes need not be known here.
TEST_F(DbtMemoTest, PackThatFailsLeavesEveryRecordNamingItsMemo) {
    for (uint64_t failAt = 1;; ++failAt) {
        SCOPED_TRACE(failAt);
        EXPECT_EQ(dbtClose(handle), 0);
        std::filesystem::remove("NOTES.BKT");
        ASSERT_EQ(dbtCreate("NOTES.DBT", MemoDialect, 1), 0);
        ASSERT_EQ(dbtOpen("NOTES.DBT", 0, handle), 0);
        int t = -1;
        writePackTable(handle, t);
        // The faults are installed after the table is built, so only writes made during the pack
        // are counted. They are removed again before the checks and before the object leaves
        // scope.
        FaultFileIo faults;
        faults.failWriteAt(failAt);
        setFileIo(&faults);
        const Result packed = dbtPack(handle, t);
        setFileIo(nullptr);
        expectRecordsNameTheirMemos(handle, t);
        EXPECT_EQ(dbfClose(t), 0);
        if (packed == 0) break;
        // A pack that fails must not leave this file behind.
        EXPECT_FALSE(std::filesystem::exists("0.DBT"));
    }
}

} // namespace
} // namespace qz::xb
