#include "drivers/stormbay/InternalError.h"
#include "drivers/stormbay/PageCodec.h"
#include "platform/core/FaultFileIo.h"
#include "tests/stormbay/PageTreeSupport.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <unordered_map>

namespace qz::sby {
namespace {

using test::commitAtHome;
using test::openFile;
using test::PageTree;
using test::ReadMode;
using test::record;
using test::WriteMode;

constexpr uint16_t CreateMode = WriteMode | SbyPhysicalFile::CreateWhenMissing;

// Uses the plain file layer directly, whatever layer a test has installed. The result is cut to
// the bytes found, so an empty file gives an empty string.
std::string rawBytes(const std::string& path, size_t n) {
    FileId f;
    EXPECT_EQ(posixFileIo().open(path, ReadMode, false, false, f), 0);
    std::string bytes(n, '\0');
    size_t got = 0;
    posixFileIo().read(f, 0, bytes.data(), n, got);
    posixFileIo().close(f);
    bytes.resize(got);
    return bytes;
}

// Creates the file or empties an existing one, so the bytes given are its whole content.
void writeRaw(const std::string& path, const std::string& bytes) {
    FileId f;
    ASSERT_EQ(posixFileIo().open(path, WriteMode, true, true, f), 0);
    ASSERT_EQ(posixFileIo().write(f, 0, bytes.data(), bytes.size()), 0);
    posixFileIo().close(f);
}

// A file of no bytes counts as a valid empty one. LoadPage accepts NoRoot and answers with a leaf
// of one empty record, and the last check shows that none of this was written, as a read-only
// opener must not.
TEST(PhysicalFile, EmptyFileOpenedReadOnlyReadsAsEmpty) {
    qz::test::TempDir dir;
    writeRaw("EMPTY.SBY", "");
    auto file = openFile("EMPTY.SBY", ReadMode);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->readOnlyMode());
    EXPECT_EQ(file->header().root, NoRoot);
    EXPECT_EQ(file->header().changeCounter, 1u);
    EXPECT_EQ(file->LogicalLength(), HeaderBytes);
    const SbyPage& root = file->LoadPage(file->header().root);
    EXPECT_EQ(root.level, 0);
    ASSERT_EQ(root.records.size(), 1u);
    EXPECT_EQ(root.records[0].totalLength(), 0u);
    EXPECT_EQ(rawBytes("EMPTY.SBY", 10), "");
}

class PhysicalFileOwner : public ::testing::TestWithParam<const char*> {};

TEST_P(PhysicalFileOwner, NewFileGetsAValidHeaderAtItsFirstWrite) {
    qz::test::TempDir dir;
    const std::string owner = GetParam();
    {
        auto file = openFile("NEW.SBY", CreateMode, owner);
        ASSERT_TRUE(file);
        EXPECT_EQ(rawBytes("NEW.SBY", 10), "") << "nothing is written before the first commit";
        SbyPage& root = file->LoadPage(file->header().root);
        file->MarkChanged(root);
        // The new root already holds one empty record, so this one becomes records[1] and the
        // count below is 2.
        root.records.push_back(record("key", "data"));
        root.sizeEstimate = estimateOf(root.records, 0);
        commitAtHome(*file);
    }
    const std::string raw = rawBytes("NEW.SBY", 512);
    ASSERT_EQ(raw.size(), 512u);
    // The four signature bytes can be read in the file only when it has no owner; with an owner
    // they come out different.
    EXPECT_EQ(raw.substr(14, 4) == "sBaY", owner.empty());
    auto again = openFile("NEW.SBY", ReadMode, owner);
    ASSERT_TRUE(again);
    EXPECT_GE(again->header().root, 0);
    const SbyPage& root = again->LoadPage(again->header().root);
    ASSERT_EQ(root.records.size(), 2u);
    EXPECT_EQ(root.records[1].bytes, "keydata");
    EXPECT_EQ(root.records[1].keyLength, 3);

    std::unique_ptr<SbyPhysicalFile> wrong;
    // Tries the mistake both ways: an owner for a file without one, and none for a file that has
    // one. The second attempt adds a character, so "A" is tried as "A?".
    EXPECT_EQ(SbyPhysicalFile::OpenPhysical("NEW.SBY", owner.empty() ? "x" : "", ReadMode, wrong),
              SbyPhysicalFile::InvalidFile);
    EXPECT_EQ(SbyPhysicalFile::OpenPhysical("NEW.SBY", owner + "?", ReadMode, wrong),
              SbyPhysicalFile::InvalidFile);
    EXPECT_FALSE(wrong);
}

INSTANTIATE_TEST_SUITE_P(Owners, PhysicalFileOwner, ::testing::Values("", "A", "Office Owner"));

// Without CreateWhenMissing a missing name is an error of its own, told apart from a file that
// exists but holds something else.
TEST(PhysicalFile, OpenReportsMissingAndForeignFiles) {
    qz::test::TempDir dir;
    std::unique_ptr<SbyPhysicalFile> file;
    EXPECT_EQ(SbyPhysicalFile::OpenPhysical("NONE.SBY", "", WriteMode, file), 2);
    writeRaw("OTHER.SBY", std::string(600, 'x'));
    EXPECT_EQ(SbyPhysicalFile::OpenPhysical("OTHER.SBY", "", ReadMode, file),
              SbyPhysicalFile::InvalidFile);
    EXPECT_FALSE(file);
}

// A region table the format cannot hold makes the header invalid: the slot arithmetic never
// works on it. Class 1 holds the file's one page; the cases break it or a region beside it.
TEST(PhysicalFile, AHeaderWithADamagedRegionTableIsNotValid) {
    qz::test::TempDir dir;
    {
        auto file = openFile("R.SBY", CreateMode);
        ASSERT_TRUE(file);
        SbyPage& root = file->LoadPage(file->header().root);
        file->MarkChanged(root);
        root.records.push_back(record("key", "data"));
        root.sizeEstimate = estimateOf(root.records, 0);
        commitAtHome(*file);
    }
    const std::string sound = rawBytes("R.SBY", 1 << 20);
    SbyHeader stored;
    ASSERT_TRUE(SbyHeader::decode(std::span<const uint8_t, SbyHeader::Bytes>(
                                      reinterpret_cast<const uint8_t*>(sound.data()), 512),
                                  stored));
    ASSERT_EQ(stored.classOf(stored.root), 1);
    const struct {
        const char* what;
        void (*change)(SbyHeader&);
        RegionCheck found;
    } cases[] = {
        {"below zero", [](SbyHeader& h) { h.regionStart[1] = -1; }, {RegionFault::OutOfRange, 1}},
        {"beyond 32-bit offsets",
         [](SbyHeader& h) { h.regionStart[7] = h.regionEnd[7] = 0x7FFFFFF0; },
         {RegionFault::OutOfRange, 7}},
        {"ends before it starts",
         [](SbyHeader& h) { h.regionStart[3] = h.regionEnd[3] + 9; },
         {RegionFault::Reversed, 3}},
        {"part of a slot",
         [](SbyHeader& h) { h.regionEnd[4] = h.regionStart[4] + 5; },
         {RegionFault::PartSlot, 4}},
        {"over the region below",
         [](SbyHeader& h) { h.regionStart[2] = h.regionEnd[2] = 0; },
         {RegionFault::Overlap, 2}},
    };
    for (const auto& [what, change, found] : cases) {
        SbyHeader header = stored;
        change(header);
        const RegionCheck check = header.checkRegions();
        EXPECT_EQ(check.fault, found.fault) << what;
        EXPECT_EQ(check.cls, found.cls) << what;
        std::string bytes = sound;
        header.encode(std::span<uint8_t, SbyHeader::Bytes>(reinterpret_cast<uint8_t*>(bytes.data()),
                                                           SbyHeader::Bytes));
        writeRaw("R.SBY", bytes);
        std::unique_ptr<SbyPhysicalFile> file;
        EXPECT_EQ(SbyPhysicalFile::OpenPhysical("R.SBY", "", WriteMode, file),
                  SbyPhysicalFile::InvalidFile)
            << what;
    }
    writeRaw("R.SBY", sound);
    EXPECT_TRUE(openFile("R.SBY", WriteMode));
}

TEST(PhysicalFile, OpenModeSetsSharingFlags) {
    qz::test::TempDir dir;
    writeRaw("F.SBY", "");
    // Compatibility counts as shared just like DenyNone. DenyAll sets neither sharing flag, so
    // denyWrite alone does not tell whether others are kept out. The read-only flag follows the
    // access part only.
    const struct {
        uint16_t mode;
        bool shared, denyWrite, readOnly;
    } cases[] = {
        {access::Read | access::DenyNone, true, false, true},
        {access::ReadWrite | access::Compatibility, true, false, false},
        {access::ReadWrite | access::DenyWrite, false, true, false},
        {access::Read | access::DenyAll, false, false, true},
    };
    for (const auto& c : cases) {
        // The file closes at the end of each round, so a mode that denies others does not block
        // the next open.
        auto file = openFile("F.SBY", c.mode);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->shared(), c.shared) << c.mode;
        EXPECT_EQ(file->denyWrite(), c.denyWrite) << c.mode;
        EXPECT_EQ(file->readOnlyMode(), c.readOnly) << c.mode;
    }
}

TEST(PhysicalFile, BlocksDeliverWholeOrNothing) {
    qz::test::TempDir dir;
    writeRaw("B.SBY", std::string(100, 'b'));
    auto file = openFile("B.SBY", WriteMode);
    ASSERT_TRUE(file);
    // The file has 100 bytes. The block at 0 fits, the one at 64 would need 128, and so would the
    // long one; a partial read counts as a failure.
    uint8_t buffer[128];
    EXPECT_TRUE(file->ReadBlock(0, 64, buffer));
    EXPECT_FALSE(file->ReadBlock(64, 64, buffer)) << "only 36 bytes are there";
    EXPECT_FALSE(file->ReadBlock(0, 128, buffer));
}

TEST(PhysicalFile, WriteErrorStaysUntilCleared) {
    qz::test::TempDir dir;
    FaultFileIo fault;
    setFileIo(&fault);
    {
        auto file = openFile("S.SBY", CreateMode);
        ASSERT_TRUE(file);
        // The first write is made to fail with error 39, a number the test can recognise in
        // stickyError.
        fault.failWriteAt(1, 39);
        uint8_t block[64] = {};
        file->WriteBlock(0, 64, block);
        EXPECT_EQ(file->stickyError(), 39);
        // This write never reaches the file layer, so the count stays at 1 until the error is
        // cleared.
        file->WriteBlock(64, 64, block);
        EXPECT_EQ(fault.counts().writes, 1u) << "writes after the error are skipped";
        file->clearStickyError();
        file->WriteBlock(64, 64, block);
        EXPECT_EQ(fault.counts().writes, 2u);
        EXPECT_EQ(file->stickyError(), 0);
    }
    // The inner block has closed the file by now, so nothing uses fault any more when it goes out
    // of scope.
    setFileIo(nullptr);
}

TEST(PhysicalFile, NextIdentifierCountsBigEndian) {
    qz::test::TempDir dir;
    auto file = openFile("ID.SBY", CreateMode);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->NextIdentifier(), (std::array<uint8_t, 4>{0, 0, 0, 1}));
    // Adding one carries through both low bytes: 00 12 FF FF becomes 00 13 00 00.
    file->header().lastIdentifier = {0, 0x12, 0xFF, 0xFF};
    EXPECT_EQ(file->NextIdentifier(), (std::array<uint8_t, 4>{0, 0x13, 0, 0}));
    // No page was changed, yet the file is dirty, because the identifier lives in the header and
    // has to be written with it at offset 20.
    EXPECT_TRUE(file->dirty());
    commitAtHome(*file);
    EXPECT_EQ(rawBytes("ID.SBY", 24).substr(20), std::string("\0\x13\0\0", 4));
}

// A file whose root holds `count` leaves of one record each, committed.
void makeLeaves(const char* name, uint32_t count) {
    auto file = openFile(name, CreateMode);
    PageTree tree(*file);
    for (uint32_t id = 1; id <= count; ++id) tree.addLeaf(id, {record(test::leafKey(id), "v")});
    commitAtHome(*file);
}

// The leaves below the root, in key order.
std::vector<PageRef> leavesBelowRoot(SbyPhysicalFile& file) {
    std::vector<PageRef> leaves;
    for (const SbyRecordView r : file.LoadPage(file.header().root).records)
        leaves.push_back(r.child);
    return leaves;
}

// A file of 150 leaves below its root, open for writing with the root pinned as a descent keeps
// it, so that only leaves come and go.
class LeavesBelowPinnedRoot : public ::testing::Test {
protected:
    void SetUp() override {
        makeLeaves("L.SBY", 150);
        file = openFile("L.SBY", WriteMode);
        root = &file->LoadPage(file->header().root);
        ++root->useCount;
        leaves = leavesBelowRoot(*file);
        ASSERT_EQ(leaves.size(), 150u);
    }
    void TearDown() override { --root->useCount; }

    // How many of the first `first` leaves are cached, and how many of the rest.
    std::pair<size_t, size_t> cachedOf(size_t first) const {
        size_t before = 0, after = 0;
        for (size_t i = 0; i < leaves.size(); ++i)
            if (file->findCached(leaves[i])) ++(i < first ? before : after);
        return {before, after};
    }

    qz::test::TempDir dir;
    std::unique_ptr<SbyPhysicalFile> file;
    SbyPage* root = nullptr;
    std::vector<PageRef> leaves;
};

TEST(PhysicalFile, CacheKeepsChangedPagesAndTrimsCleanOnes) {
    qz::test::TempDir dir;
    makeLeaves("C.SBY", 150);
    auto file = openFile("C.SBY", WriteMode);
    const std::vector<PageRef> leaves = leavesBelowRoot(*file);
    ASSERT_EQ(leaves.size(), 150u);

    // Room for 40 of these clean leaves: changed pages do not count and always stay.
    const size_t leafBytes = SbyPhysicalFile::bytesHeld(file->LoadPage(leaves[0]));
    file->setCleanBudget(40 * leafBytes);
    for (size_t i = 0; i < 30; ++i) file->MarkChanged(file->LoadPage(leaves[i]));
    for (PageRef ref : leaves) file->LoadPage(ref);
    EXPECT_LE(file->cleanBytes(), 41 * leafBytes) << "trimmed before each load";
    EXPECT_EQ(file->changedCount(), 30u);
    for (size_t i = 0; i < 30; ++i) EXPECT_TRUE(file->findCached(leaves[i]));
    EXPECT_FALSE(file->findCached(leaves[30])) << "the least recently used page left first";
    EXPECT_TRUE(file->findCached(leaves[149]));

    // A page used again moves to the recent end and outlives those loaded before it.
    ASSERT_TRUE(file->findCached(leaves[110]));
    file->LoadPage(leaves[110]);
    for (size_t i = 30; i < 45; ++i) file->LoadPage(leaves[i]);
    EXPECT_TRUE(file->findCached(leaves[110]));
    EXPECT_FALSE(file->findCached(leaves[111]));

    // However small the budget, a few pages stay for the descent in progress.
    file->setCleanBudget(0);
    for (PageRef ref : leaves) file->LoadPage(ref);
    EXPECT_EQ(file->cleanCount(), SbyPhysicalFile::MinCleanPages + 1) << "the one just loaded";

    // A pinned page is never trimmed away, nor does it stop the trimming.
    SbyPage& pinned = file->LoadPage(leaves[31]);
    ++pinned.useCount;
    for (PageRef ref : leaves) file->LoadPage(ref);
    EXPECT_EQ(file->findCached(leaves[31]), &pinned);
    EXPECT_LE(file->cleanCount(), SbyPhysicalFile::MinCleanPages + 1);
    --pinned.useCount;
}

// Of the images of spilled pages held in memory, those of pages spilled once and not read
// since go to the spill file first: most are never read again before the commit, while a
// page that came back once is likely to come back again.
TEST_F(LeavesBelowPinnedRoot, ImagesOfPagesThatCameBackStayHeldLongest) {
    const SbyPage& first = file->LoadPage(leaves[0]);
    std::vector<uint8_t> image;
    ASSERT_EQ(serializePage(first.level, first.sizeEstimate, first.records, image), 0);
    // Room for the images of about 20 of these leaves, and for a few leaves in memory.
    const size_t imageBytes = readPageFields(image).storedSize;
    file->setChangedBudget((40 * imageBytes / 100 + 1) * 100);
    const auto change = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            file->MarkChanged(file->LoadPage(leaves[i]));
            file->SpillChanged();
        }
    };
    const auto readsToLoad = [&](size_t from, size_t to) {
        FaultFileIo counting;
        setFileIo(&counting);
        for (size_t i = from; i < to; ++i)
            EXPECT_EQ(file->LoadPage(leaves[i]).records.key(0), test::leafKey(uint32_t(i + 1)));
        setFileIo(nullptr);
        return counting.counts().reads;
    };
    change(0, 10);
    change(0, 10); // each comes back from memory and is spilled again
    change(10, 150);
    for (size_t i = 0; i < 20; ++i) ASSERT_TRUE(file->findCached(leaves[i])->spilled()) << i;
    EXPECT_EQ(readsToLoad(0, 10), 0u) << "the pages that came back are still held";
    EXPECT_EQ(readsToLoad(10, 20), 10u) << "older pages spilled once are in the spill file";
}

// A spilled page keeps its first key in memory: the commit finds the parent of each page it
// places by it, and would otherwise read each page waiting in the spill file twice. A page
// that came back and starts with another key when it spills again gives the new one.
TEST(PhysicalFile, SpilledPagesGiveTheirFirstKeysWithoutAReadBack) {
    qz::test::TempDir dir;
    auto file = openFile("K.SBY", CreateMode);
    PageTree tree(*file);
    std::mt19937 random(7);
    const auto noise = [&] {
        std::string bytes(2000, ' ');
        for (char& c : bytes) c = char(random());
        return bytes;
    };
    for (uint32_t id = 1; id <= 100; ++id) tree.addLeaf(id, {record(test::leafKey(id), noise())});
    // Room for a few of these incompressible leaves and their images, and for all the keys.
    file->setChangedBudget(48 << 10);
    file->SpillChanged();
    tree.replaceLeaf(1, {record(test::leafKey(0), "first"), record(test::leafKey(1), noise())});
    for (uint32_t id = 2; id <= 20; ++id) file->MarkChanged(file->LoadPage(tree.refOf(id)));
    file->SpillChanged();
    FaultFileIo counting;
    setFileIo(&counting);
    size_t spilled = 0;
    for (uint32_t id = 1; id <= 100; ++id) {
        SbyPage* leaf = file->findCached(tree.refOf(id));
        ASSERT_TRUE(leaf);
        if (!leaf->spilled()) continue;
        ++spilled;
        EXPECT_EQ(file->FirstKey(*leaf), test::leafKey(id == 1 ? 0 : id)) << id;
    }
    setFileIo(nullptr);
    EXPECT_GT(spilled, 80u);
    EXPECT_TRUE(file->findCached(tree.refOf(1))->spilled());
    EXPECT_EQ(counting.counts().reads, 0u);
}

// Leaves a walk passes through leave the cache before the pages in use, which a walk over
// more pages than the budget would otherwise push out; one in PassingKeptEvery of them joins
// as recently used all the same.
TEST_F(LeavesBelowPinnedRoot, PassingLeavesLeaveBeforeThePagesInUse) {
    const size_t leafBytes = SbyPhysicalFile::bytesHeld(file->LoadPage(leaves[0]));
    for (size_t i = 0; i < 40; ++i) file->LoadPage(leaves[i]);
    const size_t full = file->cleanBytes(); // the root and 40 leaves
    file->setCleanBudget(full);
    for (size_t i = 40; i < 150; ++i) {
        // Each decodes into the buffers of one that left before it: its own records only.
        const SbyPage& leaf = file->LoadPage(leaves[i], SbyPhysicalFile::Use::Passing);
        ASSERT_EQ(leaf.records.size(), 1u);
        ASSERT_EQ(leaf.records.key(0), test::leafKey(uint32_t(i + 1)));
    }
    const auto [inUse, passed] = cachedOf(40);
    const size_t kept = 110 / SbyPhysicalFile::PassingKeptEvery;
    EXPECT_EQ(inUse, 40 - kept) << "each leaf kept as recent takes the place of one in use";
    EXPECT_EQ(passed, kept + 1) << "and the leaf passed last";
    EXPECT_TRUE(file->findCached(leaves[149]));
    EXPECT_LE(file->cleanBytes(), full + leafBytes);

    // A page passed that is used again is in use like any other.
    file->LoadPage(leaves[149]);
    for (size_t i = 0; i < 40; ++i) file->LoadPage(leaves[i], SbyPhysicalFile::Use::Passing);
    EXPECT_TRUE(file->findCached(leaves[149]));
}

// While the cache is full, the leaves a walk passes are decoded outside it: the pages in use
// stay and take no more room, and of the leaves passed only one in PassingKeptEvery is cached.
TEST_F(LeavesBelowPinnedRoot, LeavesPassedWhileTheCacheIsFullStayOutOfIt) {
    for (size_t i = 0; i < 40; ++i) file->LoadPage(leaves[i]);
    const size_t full = file->cleanBytes(); // the root and 40 leaves
    const size_t leafBytes = SbyPhysicalFile::bytesHeld(file->LoadPage(leaves[0]));
    file->setCleanBudget(full);
    for (size_t i = 40; i < 150; ++i) {
        const SbyPage& leaf = file->LoadPassing(*root, i, true);
        ASSERT_EQ(leaf.records.size(), 1u);
        ASSERT_EQ(leaf.records.key(0), test::leafKey(uint32_t(i + 1)));
    }
    const auto [inUse, passed] = cachedOf(40);
    const size_t kept = 110 / SbyPhysicalFile::PassingKeptEvery;
    EXPECT_EQ(passed, kept);
    EXPECT_GE(inUse, 40 - kept) << "each leaf kept takes the place of one in use, no more";
    EXPECT_FALSE(file->findCached(leaves[149])) << "not even the leaf passed last";
    EXPECT_LE(file->cleanBytes(), full + leafBytes);
}

// Gives every leaf below the root the one record leafKey(id) + data and commits.
void rewriteLeaves(SbyPhysicalFile& file, const std::string& data) {
    const std::vector<PageRef> leaves = leavesBelowRoot(file);
    for (size_t i = 0; i < leaves.size(); ++i) {
        SbyPage& leaf = file.LoadPage(leaves[i]);
        file.MarkChanged(leaf);
        leaf.records = test::listOf({record(test::leafKey(uint32_t(i + 1)), data)});
        leaf.sizeEstimate = estimateOf(leaf.records, 0);
    }
    commitAtHome(file);
}

// A walk passing leaves that lie close together in the file reads their slots in one read
// and takes each from it (deciphered), in either direction, but never once the file has
// changed: neither another user's commit nor its own shows the bytes read before it.
TEST_P(PhysicalFileOwner, LeavesPassedCloseTogetherAreReadTogetherButNeverStale) {
    qz::test::TempDir dir;
    const std::string owner = GetParam();
    constexpr uint32_t Leaves = 80;
    {
        auto file = openFile("W.SBY", CreateMode, owner);
        PageTree tree(*file);
        for (uint32_t id = 1; id <= Leaves; ++id) tree.addLeaf(id, {record(test::leafKey(id))});
        commitAtHome(*file);
    }
    FaultFileIo counting;
    setFileIo(&counting);
    {
        auto reader = openFile("W.SBY", WriteMode, owner);
        auto writer = openFile("W.SBY", WriteMode, owner);
        rewriteLeaves(*writer, "first");
        reader->setCleanBudget(0); // so a walk again reads what it passed
        // The data of every leaf, passed from the first or the last, in key order.
        const auto walk = [&](bool forward) {
            SbyPage& root = reader->LoadPage(reader->header().root);
            ++root.useCount;
            const size_t n = root.records.size();
            std::vector<std::string> data(n);
            for (size_t k = 0; k < n; ++k) {
                const size_t i = forward ? k : n - 1 - k;
                const SbyPage& leaf = reader->LoadPassing(root, i, forward);
                EXPECT_EQ(leaf.records.key(0), test::leafKey(uint32_t(i + 1)));
                data[i] = std::string(leaf.records[0].bytes.substr(4));
            }
            --root.useCount;
            return data;
        };
        const auto refresh = [&] {
            reader->invalidateHeader();
            ASSERT_EQ(reader->RefreshHeader(), 0);
        };
        const std::vector<std::string> first(Leaves, "first"), second(Leaves, "second"),
            own(Leaves, "own");
        refresh();
        for (const bool forward : {true, false}) {
            // Every fourth leaf is cached; the 60 others take two reads of at most 32 leaves.
            reader->dropCache();
            SbyPage& root = reader->LoadPage(reader->header().root);
            ++root.useCount;
            for (size_t i = 0; i < Leaves; i += 4) reader->LoadPage(root.records.child(i));
            const uint64_t before = counting.counts().reads;
            EXPECT_EQ(walk(forward), first);
            EXPECT_EQ(counting.counts().reads - before, 2u) << "forward " << forward;
            --root.useCount;
        }

        // The reader has read ahead of where it stands when the file changes (the leaves
        // changed in place).
        const auto passFirst = [&] {
            reader->dropCache();
            SbyPage& root = reader->LoadPage(reader->header().root);
            ++root.useCount;
            reader->LoadPassing(root, 0, true);
            --root.useCount;
        };
        passFirst();
        rewriteLeaves(*writer, "second");
        refresh();
        EXPECT_EQ(walk(true), second);
        passFirst();
        rewriteLeaves(*reader, "own");
        EXPECT_EQ(walk(true), own);
    }
    setFileIo(nullptr);
}

// The page table against a map through growth, removals that shift runs of neighbours back
// (also across the end of the array) and references of both signs.
TEST(PhysicalFile, PageTableFindsWhatAMapFinds) {
    std::mt19937 rng(3);
    SbyPageTable table;
    std::unordered_map<PageRef, SbyPage*> model;
    std::vector<SbyPage> pages(64);
    for (int step = 0; step < 200000; ++step) {
        // Few distinct references, so runs of collisions form and break up.
        const PageRef ref = PageRef(rng() % 3000) - 1000;
        SbyPage* page = &pages[rng() % pages.size()];
        if (rng() % 3 == 0) {
            table.erase(ref);
            model.erase(ref);
        } else {
            table.set(ref, page);
            model[ref] = page;
        }
        const PageRef probe = PageRef(rng() % 3000) - 1000;
        const auto it = model.find(probe);
        ASSERT_EQ(table.find(probe), it == model.end() ? nullptr : it->second) << step;
        ASSERT_EQ(table.size(), model.size());
    }
    for (const auto& [ref, page] : model) ASSERT_EQ(table.find(ref), page);
    EXPECT_EQ(table.all().size(), model.size());
}

// Images of 1 to 1000 bytes, each filled with a byte of its own, added in random order to a
// ring with room for about forty, half of the adds with a limit of half that: whatever is
// found is the image added last under that reference, whole, with its slot size, and the ring
// never holds more than its capacity or the limit of the add before.
TEST(SlotImages, WhatIsFoundIsTheImageAddedWhole) {
    std::mt19937 rng(5);
    SbySlotImages images;
    images.setCapacity(20000);
    std::unordered_map<PageRef, std::vector<uint8_t>> added;
    for (int step = 0; step < 20000; ++step) {
        const PageRef ref = PageRef(rng() % 300);
        const std::vector<uint8_t> image(1 + rng() % 1000, uint8_t(ref + step));
        const size_t limit = rng() % 2 ? SIZE_MAX : 10000;
        images.add(ref, image, roundToUnit(image.size()), limit);
        if (!images.find(ref).bytes.empty()) added[ref] = image;
        ASSERT_LE(images.bytes(), limit);
        const PageRef probe = PageRef(rng() % 300);
        const SbyKeptImage found = images.find(probe);
        if (!found.bytes.empty()) {
            ASSERT_TRUE(std::ranges::equal(found.bytes, added.at(probe))) << step;
            ASSERT_EQ(found.slotBytes, roundToUnit(found.bytes.size()));
        }
        ASSERT_LE(images.bytes(), images.capacity());
    }
    images.clear();
    EXPECT_TRUE(images.find(PageRef(rng() % 300)).bytes.empty());
    EXPECT_EQ(images.bytes(), 0u);
}

// Lookups going round twice as many slots as the ring holds: once it is full, most of what it
// holds stays for the next round instead of each image pushing out the one wanted next.
TEST(SlotImages, LookupsGoingRoundMoreThanFitKeepFindingMost) {
    constexpr int Held = 500, Slots = 2 * Held;
    SbySlotImages images;
    images.setCapacity(Held * SbySlotImages::BlockBytes);
    const std::vector<uint8_t> image(SbySlotImages::BlockBytes, 7);
    int found = 0;
    for (int round = 0; round < 10; ++round)
        for (PageRef ref = 0; ref < Slots; ++ref) {
            if (!images.find(ref).bytes.empty())
                ++found;
            else
                images.add(ref, image, UnitBytes, SIZE_MAX);
        }
    EXPECT_GT(found, 9 * Held * 4 / 5) << "most of those held, from the second round on";
    EXPECT_EQ(images.count(), size_t(Held));
}

// A probed leaf's stored image is kept within its share of the clean budget and the room the
// clean branches leave, and a probe after a write to the file or a commit of another opener
// finds what the file holds now.
TEST(PhysicalFile, ProbedLeavesAreKeptUntilTheFileChanges) {
    qz::test::TempDir dir;
    makeLeaves("K.SBY", 150);
    auto file = openFile("K.SBY", WriteMode);
    const std::vector<PageRef> leaves = leavesBelowRoot(*file);
    ASSERT_EQ(leaves.size(), 150u);
    const auto probe = [&](SbyPhysicalFile& f, uint32_t id) {
        SbyRecord out;
        return f.ProbeLeaf(leaves[id - 1], test::leafKey(id), out) ? std::string(out.data())
                                                                   : "(none)";
    };
    const auto change = [&](SbyPhysicalFile& f, uint32_t id, const std::string& data) {
        SbyPage& leaf = f.LoadPage(leaves[id - 1]);
        f.MarkChanged(leaf);
        leaf.records.replace(0, test::leafKey(id) + data, 4);
        leaf.sizeEstimate = estimateOf(leaf.records, 0);
        commitAtHome(f);
        ASSERT_EQ(f.LoadPage(f.header().root).records.child(id - 1), leaves[id - 1])
            << "the leaf keeps its slot";
    };
    // Images never take the room of the clean branches, which every descent passes through:
    // with a budget of twice the root's bytes they take at most the other half.
    const size_t rootBytes = SbyPhysicalFile::bytesHeld(file->LoadPage(file->header().root));
    file->setCleanBudget(2 * rootBytes);
    ASSERT_GT(2 * rootBytes / 100 * SbyPhysicalFile::ProbedImagesPercent, rootBytes);
    for (uint32_t id = 1; id <= 150; ++id) ASSERT_EQ(probe(*file, id), "v");
    EXPECT_GT(file->probedImageBytes(), 0u);
    EXPECT_LE(file->probedImageBytes(), rootBytes);

    const size_t share = 10 * UnitBytes;
    file->setCleanBudget(share * 100 / SbyPhysicalFile::ProbedImagesPercent);
    for (uint32_t id = 1; id <= 150; ++id) ASSERT_EQ(probe(*file, id), "v");
    EXPECT_GT(file->probedImageBytes(), 0u);
    EXPECT_LE(file->probedImageBytes(), share);
    EXPECT_LE(file->cleanBytes() + file->probedImageBytes(),
              file->probedImageBytes() * 100 / SbyPhysicalFile::ProbedImagesPercent +
                  SbyPhysicalFile::bytesHeld(file->LoadPage(file->header().root)))
        << "the clean pages make room for them";

    // A budget set anew starts with no image: the next probe keeps its leaf's.
    file->setCleanBudget(share * 100 / SbyPhysicalFile::ProbedImagesPercent);
    ASSERT_EQ(probe(*file, 150), "v");
    ASSERT_GT(file->probedImageBytes(), 0u);
    ASSERT_LE(file->probedImageBytes(), UnitBytes) << "the leaf's image without its padding";
    change(*file, 150, "w");
    EXPECT_EQ(file->probedImageBytes(), 0u) << "a write drops them";
    EXPECT_EQ(probe(*file, 150), "w");

    auto other = openFile("K.SBY", WriteMode);
    change(*other, 150, "x");
    EXPECT_EQ(probe(*file, 150), "w") << "kept until the next operation reads the header";
    file->invalidateHeader();
    ASSERT_EQ(file->RefreshHeader(), 0);
    EXPECT_EQ(probe(*file, 150), "x");
}

TEST(PhysicalFile, LogModeWritesOldPagesToTheLogAndNewOnesHome) {
    qz::test::TempDir dir;
    auto file = openFile("L.SBY", CreateMode);
    PageTree tree(*file);
    tree.addLeaf(1, {record(test::leafKey(1), "one")});
    tree.addLeaf(2, {record(test::leafKey(2), "two")});
    commitAtHome(*file);

    file->noteCommitLength();
    SbyHeader& h = file->header();
    h.logStart = h.logEnd = uint32_t(file->commitLength());
    SbyPage& leaf = file->LoadPage(tree.refOf(1));
    file->MarkChanged(leaf);
    leaf.records.replace(0, std::string(leaf.records[0].bytes) + "!", leaf.records[0].keyLength);
    leaf.sizeEstimate = estimateOf(leaf.records, 0);
    PlacePage(*file, leaf);
    const PageRef ref = leaf.ref;
    file->WritePage(leaf, SbyPhysicalFile::WriteMode::Log);
    EXPECT_EQ(h.logEnd, h.logStart + UnitBytes);
    ASSERT_EQ(file->findCached(ref), &leaf) << "a logged page stays changed in the cache";
    EXPECT_TRUE(leaf.changed);
    const std::string logged = rawBytes("L.SBY", h.logEnd).substr(h.logStart);
    EXPECT_EQ(readPageFields({reinterpret_cast<const uint8_t*>(logged.data()), 13}).home,
              homeOffset(ref));
    file->WritePage(leaf, SbyPhysicalFile::WriteMode::Home);
    EXPECT_FALSE(file->findCached(ref)) << "a page written home leaves the cache";
}

// A commit over old pages (logged), new ones (home) of several sizes and spilled ones, with
// every changed page written at once: the same file, byte for byte, as writing them one at a
// time, in fewer writes where pages follow each other and fewer reads of the spill file.
TEST(PhysicalFile, ChangedPagesWrittenTogetherGiveTheFileOfPagesWrittenOneByOne) {
    qz::test::TempDir dir;
    const auto commitBoth = [](const char* name, bool together, FaultFileIo::Counts& counts) {
        auto file = openFile(name, CreateMode);
        PageTree tree(*file);
        std::mt19937 random(11);
        const auto noise = [&](size_t bytes) {
            std::string text(bytes, ' ');
            for (char& c : text) c = char(random());
            return text;
        };
        for (uint32_t id = 1; id <= 40; ++id)
            tree.addLeaf(id, {record(test::leafKey(id), noise(100 + id * 37 % 900))});
        commitAtHome(*file);
        file->noteCommitLength();
        for (uint32_t id = 2; id <= 40; id += 3)
            tree.replaceLeaf(id, {record(test::leafKey(id), noise(300 + id * 53 % 1500))});
        for (uint32_t id = 41; id <= 100; ++id)
            tree.addLeaf(id, {record(test::leafKey(id), noise(100 + id * 37 % 2500))});
        // Most of the images in memory, some in the spill file.
        file->setChangedBudget(64 << 10);
        file->SpillChanged();
        EXPECT_GT(file->spilledCount(), 20u) << name;
        PlaceChangedPages(*file);
        CompactRegions(*file);
        SbyHeader& h = file->header();
        h.logStart = h.logEnd = uint32_t(std::max(file->commitLength(), file->LogicalLength()));
        FaultFileIo counting;
        setFileIo(&counting);
        for (const auto mode :
             {SbyPhysicalFile::WriteMode::Log, SbyPhysicalFile::WriteMode::Home}) {
            if (together)
                file->WriteChangedPages(mode);
            else
                for (SbyPage* page : file->changedPages()) file->WritePage(*page, mode);
        }
        setFileIo(nullptr);
        counts = counting.counts();
        EXPECT_EQ(file->changedCount(), 0u) << name;
        file->WriteHeader();
        return rawBytes(name, size_t(h.logEnd));
    };
    FaultFileIo::Counts oneByOne, together;
    const std::string expected = commitBoth("A.SBY", false, oneByOne);
    const std::string got = commitBoth("B.SBY", true, together);
    EXPECT_GT(expected.size(), size_t{100} << 10);
    ASSERT_EQ(got.size(), expected.size());
    const auto differ = std::mismatch(got.begin(), got.end(), expected.begin()).first;
    EXPECT_EQ(size_t(differ - got.begin()), got.size()) << "the first byte that differs";
    EXPECT_LT(together.writes, oneByOne.writes / 2);
    EXPECT_GT(oneByOne.reads, 4u);
    EXPECT_LT(together.reads, oneByOne.reads / 2);
}

// Each EXPECT_DEATH runs its statement in a child process, so the file here lives on and the next
// check can use it. The text is matched against what the child writes to stderr.
TEST(PhysicalFileDeathTest, ChecksEndTheProcessWithTheirNumber) {
    qz::test::TempDir dir;
    auto file = openFile("D.SBY", CreateMode);
    ASSERT_TRUE(file);
    uint8_t buffer[128] = {};
    EXPECT_DEATH(file->ReadBlock(0, 100, buffer), "Internal error : sbybt line 2222");
    EXPECT_DEATH(file->WriteBlock(0, 100, buffer), "Internal error : sbybt line 2238");
    SbyPage& root = file->LoadPage(file->header().root);
    file->MarkChanged(root);
    // One byte of key makes the record one byte too long. The estimate is renewed so that it is
    // not the check that fires.
    root.records.push_back(record("k", std::string(MaxRecordBytes, 'x')));
    root.sizeEstimate = estimateOf(root.records, 0);
    EXPECT_DEATH(file->SerializePage(root), "Internal error : sbybt line 774");
    file->setReadOnlyMode(true);
    EXPECT_DEATH(file->NextIdentifier(), "Internal error : sbybt line 1128");
}

} // namespace
} // namespace qz::sby
