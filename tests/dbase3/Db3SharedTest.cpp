#include "tests/dbase3/Db3TestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>

namespace qz::test {
namespace {

std::unique_ptr<Db3Declaration> table() {
    return std::make_unique<Db3Declaration>("S", 10, std::vector<FieldSpec>{{0, "S:NAME", 18, 10}});
}

// Runs body in a child process with its own declaration of the table; its result is the exit
// status.
int inChild(int (*body)(Db3Declaration& d)) {
    const pid_t pid = fork();
    if (pid == 0) {
        auto d = table();
        const int result = d->open() == 0 ? body(*d) : 100;
        _exit(result);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

class Db3Shared : public ::testing::Test {
protected:
    void SetUp() override {
        d = table();
        ASSERT_EQ(d->create(), 0);
        ASSERT_EQ(d->open(), 0);
        d->setText(0, 10, "FIRST");
        d->call(OP_ADD);
        ASSERT_EQ(d->error(), 0);
    }
    TempDir dir;
    std::unique_ptr<Db3Declaration> d;
};

TEST_F(Db3Shared, AWatchedPutLosesToAnotherProgramsChange) {
    d->call(OP_WATCH_NEXT);
    ASSERT_EQ(d->withPointer(OP_GET_BY_POINTER, 1), 0);
    EXPECT_EQ(inChild([](Db3Declaration& c) {
                  c.withPointer(OP_GET_BY_POINTER, 1);
                  c.setText(0, 10, "CHILD");
                  c.call(OP_PUT);
                  return c.error();
              }),
              0);
    d->setText(0, 10, "PARENT");
    d->call(OP_PUT);
    EXPECT_EQ(d->error(), 89);
    d->withPointer(OP_GET_BY_POINTER, 1);
    EXPECT_EQ(d->text(0, 10), "CHILD");
    // Without a watch the put goes through.
    d->setText(0, 10, "PARENT");
    d->call(OP_PUT);
    EXPECT_EQ(d->error(), 0);
}

TEST_F(Db3Shared, AHoldWaitsForTheHolderAndTimesOut) {
    d->call(OP_HOLD_NEXT_TIMED, ArgPacker().word(1));
    ASSERT_EQ(d->withPointer(OP_GET_BY_POINTER, 1), 0);
    EXPECT_EQ(inChild([](Db3Declaration& c) {
                  c.call(OP_HOLD_NEXT_TIMED, ArgPacker().word(1));
                  return c.withPointer(OP_GET_BY_POINTER, 1);
              }),
              43);
    // A put of the held record waits for nobody but this program.
    EXPECT_EQ(inChild([](Db3Declaration& c) {
                  c.withPointer(OP_GET_BY_POINTER, 1);
                  c.call(OP_PUT);
                  return c.error();
              }),
              5);
    d->call(OP_RELEASE);
    EXPECT_EQ(inChild([](Db3Declaration& c) {
                  c.call(OP_HOLD_NEXT_TIMED, ArgPacker().word(1));
                  return c.withPointer(OP_GET_BY_POINTER, 1);
              }),
              0);
}

// One end of a pipe each way between the test and its child: whole ints, in order.
struct Channel {
    Channel() {
        if (pipe(toChild) != 0 || pipe(toParent) != 0) toChild[0] = -1;
    }
    bool ok() const { return toChild[0] >= 0; }
    static void send(int fd, int value) {
        if (write(fd, &value, sizeof value) != sizeof value) _exit(102);
    }
    static int receive(int fd) {
        int value = -1;
        return read(fd, &value, sizeof value) == sizeof value ? value : -1;
    }
    // Each side keeps only its own ends, so that a side that ends early is seen as gone.
    void keepChildEnds() {
        drop(toChild[1]);
        drop(toParent[0]);
    }
    void keepParentEnds() {
        drop(toChild[0]);
        drop(toParent[1]);
    }
    static void drop(int& fd) {
        close(fd);
        fd = -1;
    }
    ~Channel() {
        for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
            if (fd >= 0) close(fd);
    }
    int toChild[2] = {-1, -1};
    int toParent[2] = {-1, -1};
};

// A put locks its record for as long as it runs and is refused at once (5) while another
// program holds the record; it goes through once that program's own put has let it go.
TEST_F(Db3Shared, PutsOfOneRecordSerialiseOnItsLock) {
    Channel channel;
    ASSERT_TRUE(channel.ok());
    d->call(OP_HOLD_NEXT);
    ASSERT_EQ(d->withPointer(OP_GET_BY_POINTER, 1), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        channel.keepChildEnds();
        auto c = table();
        if (c->open() != 0 || c->withPointer(OP_GET_BY_POINTER, 1) != 0) _exit(100);
        c->setText(0, 10, "CHILD");
        c->call(OP_PUT);
        Channel::send(channel.toParent[1], c->error());
        if (Channel::receive(channel.toChild[0]) != 0) _exit(103);
        c->call(OP_PUT);
        Channel::send(channel.toParent[1], c->error());
        _exit(0);
    }
    channel.keepParentEnds();
    // The child is still there, waiting for the parent's put, only when this holds.
    ASSERT_EQ(Channel::receive(channel.toParent[0]), 5);
    d->setText(0, 10, "PARENT");
    d->call(OP_PUT);
    EXPECT_EQ(d->error(), 0);
    Channel::send(channel.toChild[1], 0);
    EXPECT_EQ(Channel::receive(channel.toParent[0]), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(d->withPointer(OP_GET_BY_POINTER, 1), 0);
    EXPECT_EQ(d->text(0, 10), "CHILD");
}

// Three programs add one to a counter under holds: a holder reads the record again once its
// lock is granted, so the value another holder wrote in the meantime is never lost.
TEST_F(Db3Shared, IncrementsUnderHoldsAreNeverLost) {
    constexpr int Programs = 3, Increments = 150;
    d->withPointer(OP_GET_BY_POINTER, 1);
    d->setText(0, 10, "0");
    d->call(OP_PUT);
    ASSERT_EQ(d->error(), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < Programs; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            auto c = table();
            if (c->open() != 0) _exit(100);
            for (int i = 0; i < Increments;) {
                c->call(OP_HOLD_NEXT_TIMED, ArgPacker().word(10));
                const int read = c->withPointer(OP_GET_BY_POINTER, 1);
                if (read == 43) continue;
                if (read != 0) _exit(101);
                c->setText(0, 10, std::to_string(std::stoi(c->text(0, 10)) + 1));
                c->call(OP_PUT);
                if (c->error() != 0) _exit(102);
                ++i;
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ASSERT_EQ(d->withPointer(OP_GET_BY_POINTER, 1), 0);
    EXPECT_EQ(d->text(0, 10), std::to_string(Programs * Increments));
}

} // namespace
} // namespace qz::test
