// Two processes appending to and updating one deny-none table with lock on demand.
#include "drivers/dbase3/DbfTable.h"
#include "tests/dbase3/XbTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qz::xb {
namespace {

constexpr int Appends = 300;
constexpr uint32_t Initial = 10;
constexpr uint16_t SharedFlags = openflag::LockOnDemand | StandardDialect;

// Locks never wait, so a writer that meets the other one's lock tries again.
template <class Op> Result retry(Op op) {
    for (int attempt = 0; attempt < 200000; ++attempt) {
        const Result r = op();
        if (r != code::LockViolation) return r;
        usleep(50);
    }
    return code::LockViolation;
}

// One writer: appends its numbered records and marks its own half of the first records,
// and every tenth of its appended ones, as updated. Returns a process exit status.
int writer(char who) {
    acquireContext(); // the parent's context does not belong to this process
    int h = -1;
    // The size may disagree with the header while the other writer is appending (status 207).
    if (failed(dbfOpen("SHARED.DBF", SharedFlags, h))) return 2;
    const char own[2] = {who, 0};
    const uint32_t firstOwn = who == 'A' ? 1 : 2;
    uint32_t initial = firstOwn;
    for (int i = 1; i <= Appends; ++i) {
        const double seq = i;
        uint32_t r = 0;
        if (dbfFieldPut(h, 0, own) || dbfFieldPut(h, 1, &seq) || dbfFieldPut(h, 2, "N")) return 3;
        if (retry([&] { return dbfWrite(h, WriteAppend, r); }) != 0) return 4;
        const uint32_t target = i % 10 == 0 ? r : (initial <= Initial ? initial : 0);
        if (target == initial) initial += 2;
        if (!target) continue;
        const Result updated = retry([&] {
            if (dbfRead(h, target) != 0) return code::FileReadFailure;
            if (dbfFieldPut(h, 2, "Y")) return code::BadData;
            uint32_t t = target;
            return dbfWrite(h, WriteUpdate, t);
        });
        if (updated != 0) return 5;
    }
    if (dbfClose(h) != 0) return 6;
    releaseContext();
    return 0;
}

TEST(SharedTable, TwoProcessesAppendAndUpdateAtOnce) {
    test::TempDir dir;
    test::EngineSession session;
    const DbfFieldDef fields[] = {{"WHO", 'C', 1, 0}, {"SEQ", 'N', 6, 0}, {"UPD", 'C', 1, 0}};
    ASSERT_EQ(dbfCreate("SHARED.DBF", fields, 1), 0);
    int h = -1;
    ASSERT_EQ(dbfOpen("SHARED.DBF", SharedFlags, h), 0);
    for (uint32_t i = 1; i <= Initial; ++i) {
        uint32_t r = 0;
        const double seq = i;
        EXPECT_EQ(dbfFieldPut(h, 0, "I"), 0);
        EXPECT_EQ(dbfFieldPut(h, 1, &seq), 0);
        EXPECT_EQ(dbfFieldPut(h, 2, "N"), 0);
        ASSERT_EQ(dbfWrite(h, WriteAppend, r), 0);
    }

    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) _exit(writer(i == 0 ? 'A' : 'B'));
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    uint32_t count = 0;
    ASSERT_EQ(dbfRecordCount(h, count), 0);
    ASSERT_EQ(count, Initial + 2 * Appends);
    const DbfTable* t = dbfTable(h);
    const auto bytes = test::fileBytes("SHARED.DBF");
    const size_t end = t->header.headerLength + size_t(count) * t->header.recordLength;
    ASSERT_EQ(bytes.size(), end + 1);
    EXPECT_EQ(bytes[end], 0x1A);

    std::vector<int> seen[2] = {std::vector<int>(Appends + 1), std::vector<int>(Appends + 1)};
    for (uint32_t r = 1; r <= count; ++r) {
        ASSERT_EQ(dbfRead(h, r), 0) << r;
        const std::string who = test::fieldText(h, 0);
        const int seq = int(test::fieldNumber(h, 1));
        const std::string updated = test::fieldText(h, 2);
        if (r <= Initial) {
            EXPECT_EQ(who, "I");
            EXPECT_EQ(seq, int(r));
            EXPECT_EQ(updated, "Y") << r;
            continue;
        }
        ASSERT_TRUE(who == "A" || who == "B") << r;
        ASSERT_TRUE(seq >= 1 && seq <= Appends) << r;
        ++seen[who == "B"][size_t(seq)];
        EXPECT_EQ(updated, seq % 10 == 0 ? "Y" : "N") << r;
    }
    for (const auto& writer : seen)
        for (int seq = 1; seq <= Appends; ++seq) EXPECT_EQ(writer[size_t(seq)], 1) << seq;
    EXPECT_EQ(dbfClose(h), 0);
}

} // namespace
} // namespace qz::xb
