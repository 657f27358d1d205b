// Transactions whose changed pages outgrow the changed budget: the pages wait in the spill
// file, the transaction reads its own changes through it, and the DOS file sees nothing of
// them before the commit.
#include "tests/stormbay/CommitSupport.h"
#include "tests/support/TempDir.h"

#include "drivers/stormbay/PageCodec.h"
#include "drivers/stormbay/Transaction.h"
#include "platform/core/DosErrors.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace qz::sby::test {
using qz::test::TempDir;
namespace {

namespace fs = std::filesystem;

// A few pages' worth: nearly every changed page of the tests below is spilled.
constexpr size_t TinyBudget = 16 << 10;
// Room for the branches of the tests below and some leaves.
constexpr size_t BranchBudget = 96 << 10;
// Room for the images of most of them beside a few pages.
constexpr size_t HeldBudget = 256 << 10;

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// How many pages of a committed, unenciphered file are not what serializing their records
// gives: each slot must hold the image, its padding too, and nothing else.
size_t pagesNotAsSerialized(const std::string& bytes) {
    SbyHeader h;
    const auto* file = reinterpret_cast<const uint8_t*>(bytes.data());
    if (bytes.size() < SbyHeader::Bytes ||
        !SbyHeader::decode(std::span<const uint8_t, SbyHeader::Bytes>(file, SbyHeader::Bytes), h) ||
        bytes.size() < h.LogicalLength())
        return SIZE_MAX;
    size_t wrong = 0;
    std::vector<uint8_t> image;
    for (int cls = 1; cls <= MaxClass; ++cls) {
        for (PageRef ref = h.regionStart[cls]; ref < h.regionEnd[cls]; ref += cls) {
            const std::span<const uint8_t> slot(file + homeOffset(ref), size_t(cls) * UnitBytes);
            PageContent page;
            const bool made =
                parsePage(slot, page) == 0 &&
                serializePage(page.level, page.sizeEstimate, page.records, image) == 0;
            if (made) writeHome(image, uint32_t(homeOffset(ref)));
            wrong += !made || !std::equal(image.begin(), image.end(), slot.begin(), slot.end());
        }
    }
    return wrong;
}

// Names of this process's spill files in the temporary folder: none, ever, since each is
// unlinked as soon as it is made.
size_t spillNames() {
    const std::string prefix = "stormbay-spill-" + std::to_string(getpid()) + "-";
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        count += entry.path().filename().string().rfind(prefix, 0) == 0;
    return count;
}

// Adds many rows, then changes and deletes old ones, so spilled pages come back, change
// and leave again.
void bigChange(SbyTable& table, Model& model, uint32_t first) {
    for (uint32_t n = first; n < first + 1500; ++n) {
        model[n] = {nameFor(n, 1), memoFor(n, 1)};
        ASSERT_EQ(addRow(table, n, model[n]), 0);
    }
    std::map<uint32_t, SbyId> numbers;
    readModel(table, &numbers);
    for (uint32_t n = 1; n <= 120; n += 3) {
        model[n] = {nameFor(n, 2), memoFor(n, 2) + std::string(90, 'q')};
        setMemo(table, model[n].memo);
        ASSERT_EQ(ChangeRecord(table, numbers.at(n), imageOf(n, model[n].name)), 0);
    }
    for (uint32_t n = 2; n <= 120; n += 3) {
        model.erase(n);
        ASSERT_EQ(DeleteRecord(table, numbers.at(n)), 0);
    }
}

enum class End { Commit, Rollback, WriteError };

struct SpillCase {
    const char* name;
    const char* owner;
    int files;    // 2: a transaction over two files, committed through the control file
    bool refused; // the spill file refuses every write: the pages stay in memory
    End end;
};

const SpillCase spillCases[] = {
    {"committed", "", 1, false, End::Commit},
    {"rolled back", "", 1, false, End::Rollback},
    {"commit fails", "", 1, false, End::WriteError},
    {"two files committed", "", 2, false, End::Commit},
    {"two files rolled back", "", 2, false, End::Rollback},
    {"enciphered", "Sp1ll", 1, false, End::Commit},
    {"spill file full", "", 1, true, End::Commit},
};

class SpillTest : public ::testing::TestWithParam<SpillCase> {
protected:
    TempDir dir;
};

TEST_P(SpillTest, TransactionBeyondTheBudgetReadsItsChangesAndEndsAsAWhole) {
    const SpillCase& c = GetParam();
    const std::string names[] = {"SA", "SB"};
    Model before[2], after[2];
    std::string bytes[2];
    std::unique_ptr<SbyOpenTable> tables[2];
    FailingFileIo refusing;
    refusing.failingName = "stormbay-spill-";
    if (c.refused) setFileIo(&refusing);
    for (int i = 0; i < c.files; ++i) {
        before[i] = makeBase(names[i], 200, c.owner);
        bytes[i] = fileBytes(names[i] + ".SBY");
        tables[i] = openJoined(names[i], c.owner);
        ASSERT_TRUE(tables[i]);
        tables[i]->file->file().setChangedBudget(TinyBudget);
        after[i] = before[i];
        bigChange(*tables[i]->table, after[i], 1000 + 10000 * uint32_t(i));
    }
    for (int i = 0; i < c.files; ++i) {
        SbyPhysicalFile& phys = tables[i]->file->file();
        if (c.refused)
            EXPECT_EQ(phys.spilledCount(), 0u) << c.name;
        else
            EXPECT_GT(phys.spilledCount(), phys.changedCount() / 2) << c.name;
        // The transaction reads its own changes, spilled or not.
        EXPECT_EQ(readModel(*tables[i]->table), after[i]) << c.name;
        EXPECT_EQ(findings(CheckTree(phys)), "") << c.name;
        // Nothing of the transaction has reached the DOS file, so no other user can see it.
        EXPECT_EQ(fileBytes(names[i] + ".SBY"), bytes[i]) << c.name;
    }
    EXPECT_EQ(spillNames(), 0u);
    FailingFileIo failing;
    if (c.end == End::WriteError) {
        failing.failing = tables[0]->file->file().handle();
        setFileIo(&failing);
    }
    int rc = 0;
    if (c.end == End::Rollback)
        transaction().Rollback();
    else
        rc = transaction().Commit();
    setFileIo(nullptr);
    EXPECT_EQ(rc, c.end == End::WriteError ? dos::DiskFull : 0) << c.name;
    for (int i = 0; i < c.files; ++i) {
        EXPECT_EQ(tables[i]->file->file().spilledCount(), 0u) << c.name;
        EXPECT_EQ(CloseTable(tables[i]), 0);
        EXPECT_EQ(readBack(names[i], SharedRead, c.owner),
                  c.end == End::Commit ? after[i] : before[i])
            << c.name;
    }
}

// Leaves leave memory before branches: most descents pass a branch, so a spilled one would
// be read back again and again. With room for the branches, only leaves go.
TEST(SpillOrder, BranchesStayWhileLeavesCanGo) {
    TempDir dir;
    Model model = makeBase("SO", 200);
    auto table = openJoined("SO");
    ASSERT_TRUE(table);
    SbyPhysicalFile& phys = table->file->file();
    phys.setChangedBudget(BranchBudget);
    bigChange(*table->table, model, 1000);
    size_t branches = 0, spilledLeaves = 0;
    for (const SbyPage* page : phys.changedPages()) {
        if (page->isBranch()) {
            ++branches;
            EXPECT_FALSE(page->spilled()) << "branch at level " << int(page->level);
        } else {
            spilledLeaves += page->spilled();
        }
    }
    EXPECT_GT(branches, 1u);
    EXPECT_GT(spilledLeaves, phys.changedCount() / 2);
    EXPECT_EQ(readModel(*table->table), model);
    ASSERT_EQ(transaction().Commit(), 0);
    EXPECT_EQ(CloseTable(table), 0);
    EXPECT_EQ(readBack("SO"), model);
}

// Spilled pages keep their images in memory while those fit their share of the budget: the
// spill file is not needed for them (here it refuses every write, which would bring every
// spilled page back), and the transaction reads and commits them from there.
TEST(SpillHeld, ImagesThatFitTheBudgetNeedNoSpillFile) {
    TempDir dir;
    Model model = makeBase("SH", 200);
    auto table = openJoined("SH");
    ASSERT_TRUE(table);
    SbyPhysicalFile& phys = table->file->file();
    FailingFileIo refusing;
    refusing.failingName = "stormbay-spill-";
    setFileIo(&refusing);
    phys.setChangedBudget(HeldBudget);
    bigChange(*table->table, model, 1000);
    EXPECT_GT(phys.spilledCount(), phys.changedCount() / 2);
    EXPECT_EQ(readModel(*table->table), model);
    EXPECT_EQ(findings(CheckTree(phys)), "");
    EXPECT_EQ(transaction().Commit(), 0);
    setFileIo(nullptr);
    EXPECT_EQ(phys.spilledCount(), 0u);
    EXPECT_EQ(CloseTable(table), 0);
    EXPECT_EQ(readBack("SH"), model);
}

// The spill file refuses a write after taking others: the images it holds stay there, those
// on their way to it are decoded back with every held one, nothing more spills, and the
// transaction reads and commits all of its pages.
TEST(SpillHeld, SpillFileFullLaterKeepsWhatItHoldsAndTheRestInMemory) {
    TempDir dir;
    Model model = makeBase("SL", 200);
    auto table = openJoined("SL");
    ASSERT_TRUE(table);
    SbyPhysicalFile& phys = table->file->file();
    phys.setChangedBudget(TinyBudget);
    FaultFileIo refusing;
    refusing.failWriteAt(4); // before the commit only the spill file is written
    setFileIo(&refusing);
    bigChange(*table->table, model, 1000);
    EXPECT_EQ(refusing.counts().writes, 4u) << "nothing more spills";
    EXPECT_EQ(readModel(*table->table), model);
    EXPECT_EQ(findings(CheckTree(phys)), "");
    EXPECT_EQ(transaction().Commit(), 0);
    setFileIo(nullptr);
    EXPECT_EQ(phys.spilledCount(), 0u);
    // The next transaction spills again from nothing.
    ASSERT_EQ(transaction().Join(*table->file), 0);
    for (uint32_t n = 3000; n < 4500; ++n) {
        model[n] = {nameFor(n, 3), memoFor(n, 3)};
        ASSERT_EQ(addRow(*table->table, n, model[n]), 0);
    }
    EXPECT_GT(phys.spilledCount(), phys.changedCount() / 2);
    EXPECT_EQ(transaction().Commit(), 0);
    EXPECT_EQ(CloseTable(table), 0);
    EXPECT_EQ(readBack("SL"), model);
}

// Decoded pages may take the room of the budget that no held image takes: a transaction whose
// changed pages fit the whole budget decoded spills none of them, though they pass the share
// kept for decoded pages once images are held: at twice what the pages take, that share
// (under half the budget) is short of them.
TEST(SpillHeld, TransactionThatFitsTheBudgetDecodedSpillsNothing) {
    size_t decoded = 0;
    for (const bool measured : {false, true}) {
        TempDir dir;
        Model model = makeBase("SF", 200);
        auto table = openJoined("SF");
        ASSERT_TRUE(table);
        SbyPhysicalFile& phys = table->file->file();
        const size_t budget = measured ? 2 * decoded : SbyPhysicalFile::DefaultChangedBudget;
        phys.setChangedBudget(budget);
        bigChange(*table->table, model, 1000);
        EXPECT_EQ(phys.spilledCount(), 0u) << "budget " << budget;
        if (!measured)
            for (const SbyPage* page : phys.changedPages())
                decoded += SbyPhysicalFile::bytesHeld(*page);
        EXPECT_EQ(readModel(*table->table), model);
        ASSERT_EQ(transaction().Commit(), 0);
        EXPECT_EQ(CloseTable(table), 0);
        EXPECT_EQ(readBack("SF"), model);
    }
}

// However many of its pages waited as held images or in the spill file, a transaction
// commits the same file, byte for byte, as when all of them stayed in memory. The entries kept
// back to go in sorted go in at the same points whatever the budget (and often: room for a few
// dozen), since where they go in decides where pages split.
TEST(SpillHeld, CommitWritesTheSameFileWhateverTheBudget) {
    const size_t budgets[] = {SbyPhysicalFile::DefaultChangedBudget, HeldBudget, BranchBudget,
                              TinyBudget};
    std::string committed[std::size(budgets)];
    for (size_t i = 0; i < std::size(budgets); ++i) {
        TempDir dir;
        Model model = makeBase("SW", 200);
        auto table = openJoined("SW");
        ASSERT_TRUE(table);
        SbyPhysicalFile& phys = table->file->file();
        phys.setChangedBudget(budgets[i]);
        table->file->tree->setDeferredLimit(TinyBudget / 8);
        bigChange(*table->table, model, 1000);
        if (i > 0) {
            EXPECT_GT(phys.spilledCount(), 0u) << "budget " << budgets[i];
        }
        ASSERT_EQ(transaction().Commit(), 0);
        EXPECT_EQ(CloseTable(table), 0);
        EXPECT_EQ(readBack("SW"), model);
        committed[i] = fileBytes("SW.SBY");
        EXPECT_EQ(pagesNotAsSerialized(committed[i]), 0u) << "budget " << budgets[i];
        EXPECT_TRUE(committed[i] == committed[0]) << "budget " << budgets[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpillTest, ::testing::ValuesIn(spillCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

} // namespace
} // namespace qz::sby::test
