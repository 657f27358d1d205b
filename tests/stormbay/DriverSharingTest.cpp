/*
 * Checks locks, held records and watched changes between two processes using the same table. The
 * fixture writes one record and closes the table; other() then runs a body in a child process with
 * its own declaration, while the test goes on in the parent. Two pipes keep them in step: the
 * child gives ready, the parent gives done, and each awaits the other's. The child's checks reach
 * the parent only as its exit status, where 0 means that none failed.
 */
#include "tests/stormbay/DriverSupport.h"
#include "tests/stormbay/ProcessSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace qz::sby::test {
namespace {

// One step of a conversation between two processes over a pair of pipes.
class Signal {
public:
    Signal() {
        // With both ends at -1, reads and writes fail at once, so await() returns instead of
        // blocking.
        if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~Signal() {
        close(fds_[0]);
        close(fds_[1]);
    }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    // The byte stays in the pipe until it is read, so a signal given before the other side awaits
    // it is not lost.
    void give() const { (void)!write(fds_[1], "x", 1); }
    void await() const {
        char c;
        (void)!read(fds_[0], &c, 1);
    }

private:
    int fds_[2];
};

// Two declarations of one table, each in its own process. Nothing is open in this process
// while the other one starts, so the two never share an open file (and its locks).
class DriverSharing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(t.fresh(), 0);
        ASSERT_EQ(t.add("Adams", 1, "note"), 0);
        adams = t.call(OP_POINTER);
        ASSERT_EQ(t.close(), 0);
    }
    // Runs body in a process of its own with its own declaration; it exits with the number
    // of failed expectations it met.
    pid_t other(const std::function<int(TestTable&)>& body) {
        const pid_t pid = startChild([&] {
            TestTable mine;
            const int failures = mine.open() == 0 ? body(mine) : 100;
            // Ends the child without running the destructors of the fixture it inherited. Status
            // 100 stands for a failed open.
            _exit(failures);
        });
        return pid;
    }

    qz::test::TempDir dir;
    TestTable t;
    int32_t adams = 0;
    // One pipe for each direction; with a single one, a process could read back its own signal.
    Signal ready, done;
};

TEST_F(DriverSharing, AHeldRecordMakesAHoldingReadWaitAndFailAfterItsTimeOut) {
    const pid_t pid = other([&](TestTable& mine) {
        mine.call(OP_HOLD_NEXT);
        mine.withRecord(OP_GET_BY_POINTER, adams);
        const int failures = mine.error() != 0;
        ready.give();
        done.await();
        mine.call(OP_RELEASE);
        ready.give();
        done.await();
        return failures;
    });
    ready.await();
    ASSERT_EQ(t.open(), 0);
    t.call(OP_HOLD_NEXT_TIMED, ArgPacker().word(1));
    t.withRecord(OP_GET_BY_POINTER, adams);
    EXPECT_EQ(t.error(), err::RecordHeld);
    t.withRecord(OP_GET_BY_POINTER, adams); // the hold request was dropped
    EXPECT_EQ(t.error(), 0);
    t.call(OP_HOLD_NEXT_TIMED, ArgPacker().word(0));
    // Setting a start does not use up the hold request; it still applies to the read that follows.
    t.call(OP_SET_FILE);
    t.call(OP_NEXT);
    EXPECT_EQ(t.error(), err::RecordHeld);
    t.withRecord(OP_GET_BY_POINTER, adams);
    // Number 5 is free, so no duplicate key can get in the way and the refusal comes from the
    // child's hold.
    t.set("Adams", 5);
    t.call(OP_PUT); // a change needs the record lock
    EXPECT_EQ(t.error(), err::AccessDenied);
    done.give();
    // Waits for the child's second signal, given after its release. Without it, the hold below
    // could come too early.
    ready.await();
    t.call(OP_HOLD_NEXT);
    t.withRecord(OP_GET_BY_POINTER, adams);
    EXPECT_EQ(t.error(), 0);
    t.call(OP_RELEASE);
    done.give();
    EXPECT_EQ(waitChild(pid), 0);
}

TEST_F(DriverSharing, WatchedPutFailsOnlyWhenAnotherUserChangedTheRecord) {
    ASSERT_EQ(t.open(), 0);
    t.call(OP_WATCH_NEXT);
    t.withRecord(OP_GET_BY_POINTER, adams);
    ASSERT_EQ(t.error(), 0);
    ASSERT_EQ(t.close(), 0);
    const pid_t pid = other([&](TestTable& mine) {
        mine.withRecord(OP_GET_BY_POINTER, adams);
        mine.set("Adams", 1, "changed by the other user");
        mine.call(OP_PUT);
        return mine.error() != 0;
    });
    EXPECT_EQ(waitChild(pid), 0);

    ASSERT_EQ(t.open(), 0);
    t.call(OP_WATCH_NEXT);
    t.withRecord(OP_GET_BY_POINTER, adams);
    const pid_t changer = other([&](TestTable& mine) {
        mine.withRecord(OP_GET_BY_POINTER, adams);
        mine.set("Adams", 1, "changed again");
        mine.call(OP_PUT);
        return mine.error() != 0;
    });
    // The child has ended, so its change is stored before the put below compares the record.
    EXPECT_EQ(waitChild(changer), 0);
    t.set("Adams", 1, "mine");
    t.call(OP_PUT);
    EXPECT_EQ(t.error(), err::ChangedByOther);

    // Reading again with a new watch takes the other user's text as the basis, so the same put now
    // succeeds.
    t.call(OP_WATCH_NEXT);
    t.withRecord(OP_GET_BY_POINTER, adams);
    EXPECT_EQ(fieldText(t.record + 24, 76), "changed again");
    t.set("Adams", 1, "mine");
    t.call(OP_PUT);
    EXPECT_EQ(t.error(), 0);
}

TEST_F(DriverSharing, TableLocksWithAndWithoutTimeOut) {
    const pid_t pid = other([&](TestTable& mine) {
        mine.call(OP_LOCK);
        int failures = mine.error() != 0;
        ready.give();
        done.await();
        mine.call(OP_UNLOCK);
        failures += mine.error() != 0;
        ready.give();
        done.await();
        mine.call(OP_LOCK);
        ready.give();
        // Keeps the lock for 0.3 seconds after the signal, so that the parent's untimed lock has
        // something to wait for.
        rt::sleepHundredths(30);
        mine.call(OP_UNLOCK);
        return failures;
    });
    ready.await();
    ASSERT_EQ(t.open(), 0);
    t.call(OP_LOCK_TIMED, ArgPacker().word(0));
    EXPECT_EQ(t.error(), err::FileLocked);
    t.call(OP_LOCK_TIMED, ArgPacker().word(1));
    EXPECT_EQ(t.error(), err::FileLocked);
    done.give();
    ready.await();
    t.call(OP_LOCK_TIMED, ArgPacker().word(1));
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(t.call(OP_LOCK), -1); // already locked: refused without a message
    EXPECT_EQ(t.error(), 0);
    t.call(OP_UNLOCK);
    EXPECT_EQ(t.error(), 0);
    // Unlocking a table that is not locked also returns -1.
    EXPECT_EQ(t.call(OP_UNLOCK), -1);
    done.give();
    ready.await();
    t.call(OP_LOCK); // waits until the other user unlocks
    EXPECT_EQ(t.error(), 0);
    t.call(OP_UNLOCK);
    EXPECT_EQ(waitChild(pid), 0);
}

TEST_F(DriverSharing, BothUsersSeeEachOthersCommittedRecords) {
    ASSERT_EQ(t.open(), 0);
    const pid_t pid = other([&](TestTable& mine) {
        int failures = mine.add("Baker", 2) != 0;
        ready.give();
        done.await();
        failures += mine.call(OP_RECORDS) != 3;
        return failures;
    });
    ready.await();
    // Adams from the fixture and the child's Baker make 2. The child checks for 3 only after
    // Carter is added and done is given.
    EXPECT_EQ(t.call(OP_RECORDS), 2);
    EXPECT_EQ(t.add("Carter", 3), 0);
    done.give();
    EXPECT_EQ(waitChild(pid), 0);
}

} // namespace
} // namespace qz::sby::test
