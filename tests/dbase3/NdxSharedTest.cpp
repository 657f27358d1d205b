// Two processes changing one deny-none index with lock on demand, and one memo file.
#include "drivers/dbase3/DbtMemo.h"
#include "drivers/dbase3/NdxIndex.h"
#include "tests/dbase3/XbTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qz::xb {
namespace {

constexpr uint32_t Adds = 1500;
constexpr uint16_t SharedFlags = openflag::LockOnDemand;

// Locks never wait, so a writer that meets the other one's lock tries again.
template <class Op> Result retry(Op op) {
    for (int attempt = 0; attempt < 200000; ++attempt) {
        const Result r = op();
        if (r != code::LockViolation) return r;
        usleep(20);
    }
    return code::LockViolation;
}

KeyValue keyFor(uint32_t record) {
    KeyValue k;
    k.text = "KEY" + std::to_string(record * 7 % 101);
    return k;
}

// One writer: adds the entries of its own records (odd or even), removes every third of them
// again, and appends a memo per tenth record. Returns a process exit status.
int writer(uint32_t first) {
    acquireContext(); // the parent's context does not belong to this process
    int index = -1, memo = -1;
    if (failed(ndxOpen("SHARED.NDX", SharedFlags, index))) return 2;
    if (failed(dbtOpen("SHARED.DBT", SharedFlags, memo))) return 3;
    for (uint32_t r = first; r <= 2 * Adds; r += 2) {
        if (retry([&] { return ndxAddKey(index, keyFor(r), r); }) != 0) return 4;
        if (r % 3 == 0 && retry([&] { return ndxRemoveKey(index, keyFor(r), r); }) != 0) return 5;
        uint32_t block = 0;
        const std::string text = "memo of record " + std::to_string(r);
        if (r % 10 < 2 && retry([&] { return dbtWrite(memo, MemoAppend, text, block); }) != 0)
            return 6;
    }
    if (ndxClose(index) != 0 || dbtClose(memo) != 0) return 7;
    releaseContext();
    return 0;
}

TEST(SharedIndex, TwoProcessesChangeOneIndexAtOnce) {
    test::TempDir dir;
    {
        test::EngineSession session;
        ASSERT_EQ(ndxCreate("SHARED.NDX", 'C', 10, "NAME"), 0);
        ASSERT_EQ(dbtCreate("SHARED.DBT", MemoDialect, 1), 0);
    }
    pid_t children[2];
    for (uint32_t i = 0; i < 2; ++i) {
        children[i] = fork();
        if (children[i] == 0) _exit(writer(1 + i));
    }
    for (pid_t child : children) {
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    test::EngineSession session;
    int index = -1;
    ASSERT_EQ(ndxOpen("SHARED.NDX", openflag::ReadOnly, index), 0);
    uint64_t entries = 0;
    ASSERT_EQ(ndxCheck(index, entries), 0);
    EXPECT_EQ(entries, 2 * Adds - 2 * Adds / 3);
    for (uint32_t r = 1; r <= 2 * Adds; ++r) {
        uint32_t found = r;
        const Result s = ndxSeek(index, SeekMode::KeyAndRecord, keyFor(r), found);
        EXPECT_EQ(s == 0 && found == r, r % 3 != 0) << r;
    }
    EXPECT_EQ(ndxClose(index), 0);

    // Every memo appended by either process is whole and at its own blocks.
    int memo = -1;
    ASSERT_EQ(dbtOpen("SHARED.DBT", openflag::ReadOnly, memo), 0);
    int memos = 0;
    for (uint32_t block = 1;; ++block) {
        std::string_view text;
        if (dbtRead(memo, block, MemoAsStored, text) != 0) break;
        EXPECT_EQ(text.substr(0, 15), "memo of record ") << block;
        ++memos;
    }
    EXPECT_EQ(memos, int(2 * Adds / 10 * 2));
    EXPECT_EQ(dbtClose(memo), 0);
}

} // namespace
} // namespace qz::xb
