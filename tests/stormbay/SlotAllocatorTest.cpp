#include "tests/stormbay/PageTreeSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <random>

namespace qz::sby {
namespace {

using test::commitAtHome;
using test::leafKey;
using test::openFile;
using test::PageTree;
using test::record;
using test::WriteMode;

constexpr uint16_t CreateMode = WriteMode | SbyPhysicalFile::CreateWhenMissing;

// A leaf whose image needs exactly cls units: one record of random (incompressible) bytes.
std::vector<SbyRecord> leafOfClass(uint32_t id, int cls, std::mt19937& rng) {
    const size_t lowest = cls == 1 ? 0 : (cls - 1) * UnitBytes + 1;
    const size_t highest = std::min<size_t>(cls * UnitBytes, MaxPageBytes);
    const size_t size = lowest + rng() % (highest - lowest + 1);
    const size_t overhead = PageHeaderBytes + 5 + 4;
    std::string data(size > overhead ? size - overhead : 0, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i % 3 == 0 ? i / 3 : rng());
    return {record(leafKey(id), data)};
}

TEST(Slots, FreeingTheLastSlotOnlyLowersTheRegionEnd) {
    qz::test::TempDir dir;
    std::mt19937 rng(1);
    auto file = openFile("F.SBY", CreateMode);
    PageTree tree(*file);
    for (uint32_t id = 1; id <= 4; ++id) tree.addLeaf(id, leafOfClass(id, 2, rng));
    commitAtHome(*file);
    const SbyHeader& h = file->header();
    const PageRef start = h.regionStart[2], end = h.regionEnd[2];
    ASSERT_EQ(end - start, 8);
    std::map<PageRef, uint32_t> idAt;
    for (uint32_t id = 1; id <= 4; ++id) idAt[tree.refOf(id)] = id;

    const uint32_t last = idAt[end - 2], first = idAt[start];
    tree.removeLeaf(last);
    EXPECT_EQ(h.regionEnd[2], end - 2);
    EXPECT_EQ(h.regionStart[2], start);
    for (const auto& [ref, id] : idAt)
        if (id != last) {
            EXPECT_EQ(tree.refOf(id), ref) << "nothing else moves";
        }
    commitAtHome(*file);
    tree.verify("F.SBY", "");

    const uint32_t movedId = idAt[end - 4];
    tree.removeLeaf(first);
    EXPECT_EQ(h.regionEnd[2], end - 4);
    EXPECT_EQ(tree.refOf(movedId), start) << "the last page moves into the freed slot";
    commitAtHome(*file);
    tree.verify("F.SBY", "");
}

TEST(Slots, RegionsGrowDownIntoGapsAndOtherwiseUp) {
    qz::test::TempDir dir;
    std::mt19937 rng(2);
    auto file = openFile("G.SBY", CreateMode);
    PageTree tree(*file);
    tree.addLeaf(1, leafOfClass(1, 3, rng));
    commitAtHome(*file);
    const SbyHeader& h = file->header();
    const PageRef region3 = h.regionStart[3];
    // A page of a lower class makes room below region 3 by moving it up.
    tree.addLeaf(2, leafOfClass(2, 1, rng));
    commitAtHome(*file);
    tree.verify("G.SBY", "");
    EXPECT_EQ(h.slotCount(1), 2) << "the root and the new leaf";
    EXPECT_GT(h.regionStart[3], region3);
    // Freeing leaves a gap below region 3 after compaction only when the gap is too small to
    // take a slot; a new class-3 page then goes below or above, and the regions stay dense.
    for (uint32_t id = 3; id < 12; ++id) tree.addLeaf(id, leafOfClass(id, 2 + id % 3, rng));
    commitAtHome(*file);
    tree.removeLeaf(4);
    tree.removeLeaf(7);
    tree.addLeaf(20, leafOfClass(20, 3, rng));
    commitAtHome(*file);
    tree.verify("G.SBY", "");
}

// Mostly a leaf of the given class; now and then two records of long runs sharing a prefix,
// whose page is stored compressed.
std::vector<SbyRecord> randomLeaf(uint32_t id, int cls, std::mt19937& rng) {
    if (rng() % 5 != 0) return leafOfClass(id, cls, rng);
    std::string runs;
    while (runs.size() < std::min<size_t>(cls * UnitBytes, 8000))
        runs += std::string(1 + rng() % 40, char(rng()));
    return {record(leafKey(id), runs), record(leafKey(id) + "+", runs.substr(0, 7000))};
}

// Places, resizes, frees and re-adds pages of every class at random, committing after a few
// changes, and checks the whole file after every commit.
void soak(const std::string& owner, uint32_t seed, int commits, size_t livePages) {
    qz::test::TempDir dir;
    std::mt19937 rng(seed);
    auto file = openFile("SOAK.SBY", CreateMode, owner);
    ASSERT_TRUE(file);
    PageTree tree(*file);
    uint32_t nextId = 1;
    const auto randomClass = [&] { return 1 + int(rng() % MaxClass); };
    for (int step = 0; step < commits; ++step) {
        const int changes = 1 + int(rng() % 8);
        for (int c = 0; c < changes; ++c) {
            const auto& model = tree.model();
            const size_t live = model.size();
            const int what = int(rng() % 10);
            if (live == 0 || (what < 4 && live < livePages)) {
                const uint32_t id = nextId++;
                tree.addLeaf(id, randomLeaf(id, randomClass(), rng));
            } else {
                auto it = model.begin();
                std::advance(it, rng() % live);
                const uint32_t id = it->first;
                if (what < 7)
                    tree.replaceLeaf(id, randomLeaf(id, randomClass(), rng));
                else
                    tree.removeLeaf(id);
            }
        }
        commitAtHome(*file);
        ASSERT_EQ(file->changedCount(), 0u);
        ASSERT_NO_FATAL_FAILURE(tree.verify("SOAK.SBY", owner)) << "after commit " << step;
    }
}

class SlotsSoak : public ::testing::TestWithParam<const char*> {};

TEST_P(SlotsSoak, RegionsStayDenseAndEveryPageReadsBack) {
#ifdef SBY_SOAK_LONG
    soak(GetParam(), 11, 3000, 600);
#else
    soak(GetParam(), 5, 600, 150);
#endif
}

INSTANTIATE_TEST_SUITE_P(Owners, SlotsSoak, ::testing::Values("", "Owner"));

} // namespace
} // namespace qz::sby
