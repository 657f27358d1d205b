/*
 * Counts commits from outside the driver, by reading the change counter from the file's header
 * before and after operations. The tests cover single operations, batches and transactions
 * spanning two files, each starting from a freshly created table. Records are made large through
 * addLong where pages have to fill up quickly.
 */
#include "drivers/stormbay/FileHeader.h"
#include "tests/stormbay/DriverSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qz::sby::test {
namespace {

// The change counter of the header at offset 0: it moves with every applied commit.
uint32_t commitsOf(const std::string& path) {
    // Reads the file itself, so only what has reached it counts. A missing or short file leaves
    // zeros in the image, and a header that does not decode yields 0.
    std::ifstream in(path, std::ios::binary);
    std::array<uint8_t, SbyHeader::Bytes> image{};
    in.read(reinterpret_cast<char*>(image.data()), image.size());
    SbyHeader header;
    return SbyHeader::decode(image, header) ? header.changeCounter : 0;
}

class DriverBatch : public ::testing::Test {
protected:
    // Adds a bulky record that differs with i: for 3 it holds "Name3", 70 times 'd' and a note of
    // 500 times 'D' followed by "3". Returns the error code of the add.
    int addLong(TestTable& table, int i) {
        table.set("Name" + std::to_string(i), i, std::string(70, char('a' + i % 26)));
        table.setNote(std::string(500, char('A' + i % 26)) + std::to_string(i));
        table.call(OP_ADD);
        return table.error();
    }

    qz::test::TempDir dir;
    TestTable t;
};

TEST_F(DriverBatch, EveryOperationCommitsOutsideABatch) {
    ASSERT_EQ(t.fresh(), 0);
    const uint32_t before = commitsOf("TEST.SBY");
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(addLong(t, i), 0);
    EXPECT_EQ(commitsOf("TEST.SBY"), before + 3);
}

TEST_F(DriverBatch, ABatchCommitsEveryFortyChangedPagesAndAtItsEnd) {
    ASSERT_EQ(t.fresh(), 0);
    t.call(OP_BEGIN_BATCH);
    ASSERT_EQ(t.error(), 0);
    uint32_t commits = commitsOf("TEST.SBY");
    // fewest starts far above the 1500 adds, so without any commit it would pass its check below;
    // the check on midBatch rules that out.
    int midBatch = 0, sinceCommit = 0, fewest = 1 << 30;
    constexpr int Adds = 1500;
    for (int i = 1; i <= Adds; ++i) {
        ASSERT_EQ(addLong(t, i), 0);
        ++sinceCommit;
        if (const uint32_t now = commitsOf("TEST.SBY"); now != commits) {
            // One add may trigger one commit at most.
            EXPECT_EQ(now, commits + 1);
            commits = now;
            ++midBatch;
            fewest = std::min(fewest, sinceCommit);
            sinceCommit = 0;
        }
    }
    EXPECT_GE(midBatch, 1);
    EXPECT_GE(fewest, 40); // a commit gathers at least one record per changed page
    t.call(OP_END_BATCH);
    EXPECT_EQ(t.error(), 0);
    // The records added since the last commit within the batch are written by exactly one more.
    EXPECT_EQ(commitsOf("TEST.SBY"), commits + 1);
    EXPECT_EQ(t.call(OP_RECORDS), Adds);
}

TEST_F(DriverBatch, TransactionsOverTwoFilesCommitOrRollBackTogether) {
    TestTable other("OTHER");
    ASSERT_EQ(t.fresh(), 0);
    ASSERT_EQ(other.fresh(), 0);
    // Both files join before either is changed. A failed assertion leaves only this lambda, not
    // the test.
    const auto begin = [&] {
        t.call(OP_BEGIN_TRANSACTION);
        ASSERT_EQ(t.error(), 0);
        other.call(OP_BEGIN_TRANSACTION);
        ASSERT_EQ(other.error(), 0);
    };
    begin();
    EXPECT_EQ(t.add("Adams", 1), 0);
    EXPECT_EQ(other.add("Baker", 2), 0);
    t.call(OP_ROLLBACK);
    EXPECT_EQ(t.error(), 0);
    other.call(OP_ROLLBACK);
    EXPECT_EQ(t.call(OP_RECORDS), 0);
    EXPECT_EQ(other.call(OP_RECORDS), 0);

    t.send("SCF=first.scf");
    begin();
    // Taken after both begin calls, so the difference below covers just the adds and the commit.
    const uint32_t before = commitsOf("TEST.SBY");
    EXPECT_EQ(t.add("Adams", 1), 0);
    EXPECT_EQ(other.add("Baker", 2), 0);
    EXPECT_EQ(commitsOf("TEST.SBY"), before); // nothing before the commit
    t.call(OP_COMMIT);
    EXPECT_EQ(t.error(), 0);
    other.call(OP_COMMIT);
    EXPECT_EQ(other.error(), 0);
    // Two commit calls, one per file, yet this file's counter moves only once.
    EXPECT_EQ(commitsOf("TEST.SBY"), before + 1);
    EXPECT_EQ(t.call(OP_RECORDS), 1);
    EXPECT_EQ(other.call(OP_RECORDS), 1);
    EXPECT_TRUE(std::filesystem::exists("first.scf"));

    // SCF= changes the control file of every later commit.
    other.send("SCF=second.scf");
    begin();
    EXPECT_EQ(t.add("Carter", 3), 0);
    EXPECT_EQ(other.add("Dobbs", 4), 0);
    t.call(OP_COMMIT);
    other.call(OP_COMMIT);
    EXPECT_TRUE(std::filesystem::exists("second.scf"));
    EXPECT_FALSE(std::filesystem::exists("stormbay.scf"));
    EXPECT_EQ(t.call(OP_RECORDS), 2);
    // The setting outlasts the tables, so the usual name is put back for later tests.
    t.send("SCF=stormbay.scf");
}

TEST_F(DriverBatch, StateRulesAroundTransactions) {
    ASSERT_EQ(t.fresh(), 0);
    t.call(OP_BEGIN_TRANSACTION);
    // The refused second begin leaves the first transaction open, which is why the commit below
    // still succeeds.
    t.call(OP_BEGIN_TRANSACTION);
    EXPECT_EQ(t.error(), err::InTransaction);
    t.withText(OP_BUILD_DYNAMIC, "T:NAME", &t.nameKey);
    EXPECT_EQ(t.error(), err::InTransaction);
    t.call(OP_COMMIT);
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(t.call(OP_COMMIT), err::Refused); // no transaction: refused without a message
    EXPECT_EQ(t.error(), 0);
}

} // namespace
} // namespace qz::sby::test
