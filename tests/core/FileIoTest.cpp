/*
 * Tests the file layer, which reports results as DOS error codes: first the POSIX implementation,
 * with its sharing modes and byte-range locks, then the layer that injects faults, and last the
 * switch that installs a layer for the whole process. Conflicts between processes are produced by
 * forking a child that opens the same file and returns its result code as exit status.
 */
#include "platform/core/DosErrors.h"
#include "platform/core/FaultFileIo.h"
#include "platform/core/FileIo.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qz {
namespace {

// Runs fn in a child process and returns its exit status: what another desktop would see.
template <typename Fn> int inChild(Fn fn) {
    const pid_t pid = fork();
    // _exit skips the exit handlers and stdio buffers inherited from the test process. An exit
    // status keeps only eight bits, so fn must return 0 to 255; a child ended by a signal gives
    // -1.
    if (pid == 0) _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns the open's result code and closes the file again on success, so only the attempt itself
// is measured.
int openIn(const std::string& path, uint16_t mode) {
    FileId f;
    const int rc = posixFileIo().open(path, mode, false, false, f);
    if (rc == 0) posixFileIo().close(f);
    return rc;
}

TEST(FileIo, ReadWriteSizeTruncateAndMissingFiles) {
    test::TempDir dir;
    FileIo& io = posixFileIo();
    FileId f;
    EXPECT_EQ(io.open("missing.dat", access::ReadWrite, false, false, f), dos::FileNotFound);
    // The create flag makes the file but not its directory.
    EXPECT_EQ(io.open("nodir/x.dat", access::ReadWrite, true, false, f), dos::FileNotFound);
    ASSERT_EQ(io.open("a.dat", access::ReadWrite | access::DenyNone, true, false, f), 0);
    // Writing at 100 in an empty file extends it: 100 + 5 gives the size of 105 checked below.
    ASSERT_EQ(io.write(f, 100, "hello", 5), 0);
    uint64_t size = 0;
    ASSERT_EQ(io.size(f, size), 0);
    EXPECT_EQ(size, 105u);
    char buf[16] = {};
    size_t got = 0;
    // Asks for 16 bytes with 5 left. A short read at the end of the file is a success, and got
    // tells how much arrived.
    ASSERT_EQ(io.read(f, 100, buf, sizeof buf, got), 0);
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(std::string(buf, 5), "hello");
    ASSERT_EQ(io.truncate(f, 50), 0);
    ASSERT_EQ(io.size(f, size), 0);
    EXPECT_EQ(size, 50u);
    EXPECT_EQ(io.flush(f), 0);
    EXPECT_EQ(io.close(f), 0);
    EXPECT_EQ(io.close(f), dos::InvalidHandle);
    EXPECT_TRUE(io.exists("a.dat"));
    ASSERT_EQ(io.open("b.dat", access::ReadWrite, true, false, f), 0);
    io.close(f);
    EXPECT_EQ(io.rename("a.dat", "b.dat"), dos::AccessDenied) << "rename never replaces a file";
    EXPECT_EQ(io.rename("a.dat", "c.dat"), 0);
    EXPECT_EQ(io.remove("c.dat"), 0);
    EXPECT_FALSE(io.exists("c.dat"));
    EXPECT_EQ(io.remove("c.dat"), dos::FileNotFound);
}

TEST(FileIo, SharingModesBetweenProcesses) {
    test::TempDir dir;
    FileIo& io = posixFileIo();
    FileId f;
    // Created up front because the opens in the table pass false for create.
    ASSERT_EQ(io.open("s.dat", access::ReadWrite, true, false, f), 0);
    io.close(f);

    struct Case {
        uint16_t first;
        uint16_t second;
        int expected;
    };
    // Both directions count. The second open fails if the first denies its access, and also if it
    // denies access the first already has: a ReadWrite holder refuses a later Read with DenyWrite.
    const Case cases[] = {
        {access::ReadWrite | access::DenyNone, access::ReadWrite | access::DenyNone, 0},
        {access::ReadWrite | access::DenyNone, access::ReadWrite | access::DenyAll, dos::SharingViolation},
        {access::ReadWrite | access::DenyAll, access::Read | access::DenyNone, dos::SharingViolation},
        {access::Read | access::DenyWrite, access::Read | access::DenyNone, 0},
        {access::Read | access::DenyWrite, access::ReadWrite | access::DenyNone, dos::SharingViolation},
        {access::ReadWrite | access::DenyNone, access::Read | access::DenyWrite, dos::SharingViolation},
        {access::Read | access::DenyRead, access::Write | access::DenyNone, 0},
        {access::Read | access::DenyRead, access::Read | access::DenyNone, dos::SharingViolation},
        {access::Read | access::DenyNone, access::Read | access::DenyNone, 0},
    };
    for (const Case& c : cases) {
        FileId held;
        ASSERT_EQ(io.open("s.dat", c.first, false, false, held), 0);
        EXPECT_EQ(inChild([&] { return openIn("s.dat", c.second); }), c.expected)
            << "first 0x" << std::hex << c.first << " second 0x" << c.second;
        // Released before the next case, which would otherwise meet two holders.
        io.close(held);
    }
    // Once the holder closes, a deny-all open succeeds elsewhere.
    EXPECT_EQ(inChild([&] { return openIn("s.dat", access::ReadWrite | access::DenyAll); }), 0);
}

TEST(FileIo, ByteRangeLocksNeverWaitAndBelongToTheOpenFile) {
    test::TempDir dir;
    FileIo& io = posixFileIo();
    FileId f, g;
    ASSERT_EQ(io.open("l.dat", access::ReadWrite | access::DenyNone, true, false, f), 0);
    // Covers 0x80000000 to 0x80000009, far beyond the end of the empty file; locking needs no data
    // there.
    ASSERT_EQ(io.lock(f, 0x80000000ull, 10, true), 0);
    auto otherLocks = [](uint64_t off, bool exclusive) {
        return inChild([=] {
            FileId h;
            // 99 separates a failed open from a lock result.
            if (posixFileIo().open("l.dat", access::ReadWrite | access::DenyNone, false, false, h)) return 99;
            return posixFileIo().lock(h, off, 1, exclusive);
        });
    };
    // Byte 5 lies inside the exclusive range, so even a shared request is refused; 0x8000000A is
    // the first byte past it and is free.
    EXPECT_EQ(otherLocks(0x80000005ull, false), dos::LockViolation);
    EXPECT_EQ(otherLocks(0x8000000Aull, true), 0);
    // A second descriptor of the same file in this process conflicts too, and closing it
    // does not drop the first one's lock.
    ASSERT_EQ(io.open("l.dat", access::ReadWrite | access::DenyNone, false, false, g), 0);
    EXPECT_EQ(io.lock(g, 0x80000001ull, 1, true), dos::LockViolation);
    io.close(g);
    EXPECT_EQ(otherLocks(0x80000001ull, true), dos::LockViolation);
    ASSERT_EQ(io.unlock(f, 0x80000000ull, 10), 0);
    EXPECT_EQ(otherLocks(0x80000001ull, true), 0);
    // Shared locks coexist.
    ASSERT_EQ(io.lock(f, 100, 1, false), 0);
    EXPECT_EQ(otherLocks(100, false), 0);
    EXPECT_EQ(otherLocks(100, true), dos::LockViolation);
    EXPECT_EQ(io.lock(f, ReservedLockBase, 1, true), dos::LockViolation) << "reserved range";
    io.close(f);
}

TEST(FaultFileIo, FailsAndCutsByCount) {
    test::TempDir dir;
    FaultFileIo io;
    FileId f;
    ASSERT_EQ(io.open("f.dat", access::ReadWrite, true, false, f), 0);
    // Writes are counted from 1. The second fails once and stores nothing, so the third can write
    // to the same offset.
    io.failWriteAt(2);
    EXPECT_EQ(io.write(f, 0, "a", 1), 0);
    EXPECT_EQ(io.write(f, 1, "b", 1), dos::DiskFull);
    EXPECT_EQ(io.write(f, 1, "c", 1), 0);
    // The failed write counted too, so "d" is number 4 and the last to reach the file; "e" is
    // dropped.
    io.cutPowerAfterWrite(4);
    EXPECT_EQ(io.write(f, 2, "d", 1), 0);
    EXPECT_FALSE(io.powerCut());
    EXPECT_EQ(io.write(f, 3, "e", 1), 0) << "lost writes still report success";
    EXPECT_TRUE(io.powerCut());
    // A truncate after the cut is dropped as well while reporting success, which is why "acd" can
    // still be read.
    EXPECT_EQ(io.truncate(f, 0), 0);
    char buf[8];
    size_t got = 0;
    ASSERT_EQ(io.read(f, 0, buf, sizeof buf, got), 0);
    EXPECT_EQ(std::string(buf, got), "acd");
    io.reset();
    io.failFlushAt(1);
    EXPECT_EQ(io.flush(f), dos::WriteFault);
    EXPECT_EQ(io.flush(f), 0);
    io.failLockAt(1);
    EXPECT_EQ(io.lock(f, 0, 1, true), dos::LockViolation);
    EXPECT_EQ(io.lock(f, 0, 1, true), 0);
    // Counts since reset(), with the failed flush included.
    EXPECT_EQ(io.counts().flushes, 2u);
    io.close(f);
}

TEST(FileIo, InstalledLayerIsUsedProcessWide) {
    FaultFileIo fault;
    setFileIo(&fault);
    EXPECT_EQ(&fileIo(), &fault);
    // Null brings back the POSIX layer. It must be set before fault goes out of scope, or the
    // process-wide pointer would refer to a destroyed object.
    setFileIo(nullptr);
    EXPECT_EQ(&fileIo(), &posixFileIo());
}

} // namespace
} // namespace qz
