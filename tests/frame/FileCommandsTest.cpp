/*
 * Drives the files:: commands through the in-memory test driver and checks what they leave behind:
 * results, the runtime's error code, text and file, the record buffer and the driver's own
 * records. ONE holds a, c, b in file order, so file order and key order give different answers.
 * The transaction tests open ONE and TWO, make chosen files fail through world() and compare the
 * log of driver calls, because the order of locks, begins, rollbacks and unlocks matters as much
 * as the result. A command starts by clearing the error state, so check an error before the next
 * command.
 */
#include "platform/core/FileCommands.h"
#include "tests/frame/FrameFixture.h"

#include <vector>

namespace qz::test {
namespace {

using FileCommandsTest = FrameTest;

TEST_F(FileCommandsTest, ReadsAndWritesThroughTheDriver) {
    TestDeclaration one("ONE");
    files::open(one.decl, access::ReadWrite | access::DenyNone);
    ASSERT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(files::records(one.decl), 3);
    // With no current record the driver counts the whole file, 3 * 8 = 24 bytes. After a read the
    // same call gives the 8 bytes of one record.
    EXPECT_EQ(files::bytes(one.decl), 3 * kRecordLength);
    EXPECT_EQ(files::name(one.decl), "ONE");

    // Key order turns a, c, b into a, b, c and puts the sequence back before the first record.
    files::setKey(one.decl, one.key);
    std::vector<std::string> read;
    // The next that fails after c ends the loop, so its error code and text are still there for
    // the checks below.
    for (files::next(one.decl); rt::errorCode() == 0; files::next(one.decl))
        read.push_back(one.bufferText());
    EXPECT_EQ(read, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(rt::errorCode(), err::NoRecord);
    EXPECT_FALSE(rt::errorText().empty());

    // Back to file order with no place in it, so previous starts from the end and reads the third
    // record, b. In key order the last would be c.
    files::setFile(one.decl);
    files::previous(one.decl);
    EXPECT_EQ(one.bufferText(), "b");
    EXPECT_EQ(files::bytes(one.decl), kRecordLength);
    EXPECT_EQ(rt::errorCode(), 0);
}

TEST_F(FileCommandsTest, EachCommandStartsWithNoError) {
    TestDeclaration one("ONE");
    // NotOpen comes from the frame, as no handler of the test driver returns it, and the error
    // still names the declaration.
    files::next(one.decl);
    EXPECT_EQ(rt::errorCode(), err::NotOpen);
    EXPECT_EQ(rt::errorFile(), &one.decl);
    // A command that succeeds must clear both the code and the file left by the failed one.
    files::open(one.decl, access::ReadWrite);
    EXPECT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(rt::errorFile(), nullptr);
}

TEST_F(FileCommandsTest, AddPutDeleteAndGet) {
    TestDeclaration one("ONE");
    files::open(one.decl, access::ReadWrite);
    one.setBuffer("c");
    // The buffer is compared with the stored records. c is already there, so the add below is
    // refused and appends nothing.
    EXPECT_TRUE(files::duplicate(one.decl));
    files::add(one.decl);
    EXPECT_EQ(rt::errorCode(), err::DuplicateKey);
    one.setBuffer("d");
    EXPECT_FALSE(files::duplicate(one.decl));
    files::add(one.decl);
    EXPECT_EQ(rt::errorCode(), 0);
    // The add made d the current record, at index 3, so put overwrites it in place and the file
    // becomes a, c, b, e.
    one.setBuffer("e");
    files::put(one.decl);
    EXPECT_EQ(world().files["ONE"].records.back(), pad("e"));

    // get looks for the buffer's text and makes the record it finds current. That is the one erase
    // removes, leaving a, b, e.
    one.setBuffer("c");
    files::get(one.decl, one.key);
    EXPECT_EQ(rt::errorCode(), 0);
    files::erase(one.decl);
    EXPECT_EQ(files::records(one.decl), 3);
    // The buffer still holds c, so this looks for the record just deleted.
    files::get(one.decl, one.key);
    EXPECT_EQ(rt::errorCode(), err::RecordNotFound);

    files::getByPointer(one.decl, 1);
    EXPECT_EQ(one.bufferText(), "a");
}

TEST_F(FileCommandsTest, PositionResetAndGetByPosition) {
    TestDeclaration one("ONE");
    files::open(one.decl, access::ReadWrite);
    files::getByPointer(one.decl, 2);
    const std::string at = files::position(one.decl);
    EXPECT_EQ(at, "2");
    // reset puts the sequence just before the given record, so next reads record 2 again and not
    // record 3.
    files::reset(one.decl, at);
    files::next(one.decl);
    EXPECT_EQ(one.bufferText(), "c");
    files::getByPosition(one.decl, "3");
    EXPECT_EQ(one.bufferText(), "b");
    EXPECT_EQ(files::keyPosition(one.decl, one.key), "3");
    // Here the 2 counts in key order, while getByKeyPosition below takes it as a record number in
    // file order and so reads c.
    files::resetKey(one.decl, one.key, "2");
    files::next(one.decl);
    EXPECT_EQ(one.bufferText(), "b"); // the second in key order (a, b, c)
    files::getByKeyPosition(one.decl, one.key, "2");
    EXPECT_EQ(one.bufferText(), "c");
    // The test driver answers the operand "fail" with an error of its own, which arrives as
    // DriverError with the driver's text kept.
    files::getByPosition(one.decl, "fail");
    EXPECT_EQ(rt::errorCode(), err::DriverError);
    EXPECT_EQ(rt::errorText(), "Record out of range");
}

TEST_F(FileCommandsTest, CreateBuildCloseAndSend) {
    TestDeclaration fresh("FRESH");
    files::create(fresh.decl);
    EXPECT_EQ(rt::errorCode(), 0);
    // A build of an open file needs both write and exclusive access, hence DenyAll.
    files::open(fresh.decl, access::ReadWrite | access::DenyAll);
    files::build(fresh.decl);
    EXPECT_EQ(rt::errorCode(), 0);
    int32_t value = 0;
    EXPECT_EQ(files::send(fresh.decl, "PING", &value), "PONG");
    EXPECT_EQ(value, 7);
    EXPECT_EQ(files::send(fresh.decl, "QUICKSCAN=on"), "SEND arg not recognised");
    files::close(fresh.decl);
    EXPECT_EQ(rt::errorCode(), 0);
    // Closing detaches the per-file record too, so the destructor of fresh has nothing left to
    // release.
    EXPECT_EQ(fresh.decl.driverFile, nullptr);
}

TEST_F(FileCommandsTest, MissingEntryFunctionIsNotSupported) {
    // A zeroed declaration has a null entry function, so the command has to report the error
    // without calling it.
    FileDeclaration nothing{};
    files::close(nothing);
    EXPECT_EQ(rt::errorCode(), err::NotSupported);
}

class TransactionTest : public FrameTest {
protected:
    // The base SetUp goes first because it creates the files opened here. The opens are logged
    // too, so the log is emptied before the test body.
    void SetUp() override {
        FrameTest::SetUp();
        for (TestDeclaration* d : {&one, &two})
            files::open(d->decl, access::ReadWrite | access::DenyNone);
        world().log.clear();
    }
    static LoggedCall logged(uint16_t op, const char* file, uint16_t word = 0) {
        return {op, file, word};
    }
    TestDeclaration one{"ONE"};
    TestDeclaration two{"TWO"};
    // The tests compare the whole log, so the order of this array is also the order of the
    // expected driver calls.
    FileDeclaration* both[2] = {&one.decl, &two.decl};
};

TEST_F(TransactionTest, BeginLocksEveryFileThenBeginsOnEach) {
    // Both locks come before the first begin, so a failed lock leaves no transaction to undo. The
    // 2 reaches each timed lock as its word argument.
    EXPECT_EQ(files::beginTransaction(both, 2), 0);
    const std::vector<LoggedCall> expected = {
        logged(OP_LOCK_TIMED, "ONE", 2), logged(OP_LOCK_TIMED, "TWO", 2),
        logged(OP_BEGIN_TRANSACTION, "ONE"), logged(OP_BEGIN_TRANSACTION, "TWO")};
    EXPECT_EQ(world().log, expected);
    for (TestDeclaration* d : {&one, &two})
        EXPECT_EQ(d->state() & (frame::ST_LOCKED | frame::ST_TRANSACTION),
                  frame::ST_LOCKED | frame::ST_TRANSACTION);
}

TEST_F(TransactionTest, LockFailureOnTheSecondFileReleasesTheFirst) {
    // TWO never gets its lock, so only ONE is unlocked and no begin or rollback reaches the
    // driver.
    world().lockFails = {"TWO"};
    EXPECT_EQ(files::beginTransaction(both, 2), err::FileLocked);
    EXPECT_EQ(rt::errorCode(), err::FileLocked);
    EXPECT_EQ(rt::errorFile(), &two.decl);
    const std::vector<LoggedCall> expected = {
        logged(OP_LOCK_TIMED, "ONE", 2), logged(OP_LOCK_TIMED, "TWO", 2), logged(OP_UNLOCK, "ONE")};
    EXPECT_EQ(world().log, expected);
    EXPECT_FALSE(one.state() & frame::ST_LOCKED);
    EXPECT_FALSE(two.state() & frame::ST_LOCKED);
}

TEST_F(TransactionTest, BeginFailurePartWayRollsBackAndUnlocksAll) {
    // Only ONE has begun and needs a rollback, but both files are locked and both must be
    // unlocked. The reported file stays TWO although the clean-up calls after it succeed.
    world().beginFails = {"TWO"};
    EXPECT_EQ(files::beginTransaction(both, 5), err::InTransaction);
    EXPECT_EQ(rt::errorFile(), &two.decl);
    const std::vector<LoggedCall> expected = {logged(OP_LOCK_TIMED, "ONE", 5),
                                              logged(OP_LOCK_TIMED, "TWO", 5),
                                              logged(OP_BEGIN_TRANSACTION, "ONE"),
                                              logged(OP_BEGIN_TRANSACTION, "TWO"),
                                              logged(OP_ROLLBACK, "ONE"),
                                              logged(OP_UNLOCK, "ONE"),
                                              logged(OP_UNLOCK, "TWO")};
    EXPECT_EQ(world().log, expected);
    for (TestDeclaration* d : {&one, &two})
        EXPECT_FALSE(d->state() & (frame::ST_LOCKED | frame::ST_TRANSACTION));
}

TEST_F(TransactionTest, CommitEndsTheTransactionOnAllAndUnlocksAll) {
    ASSERT_EQ(files::beginTransaction(both, 2), 0);
    world().log.clear();
    // Both commits come before the first unlock, so neither file is released while the other is
    // still in the transaction.
    EXPECT_EQ(files::commit(both), 0);
    const std::vector<LoggedCall> expected = {logged(OP_COMMIT, "ONE"), logged(OP_COMMIT, "TWO"),
                                              logged(OP_UNLOCK, "ONE"), logged(OP_UNLOCK, "TWO")};
    EXPECT_EQ(world().log, expected);
    for (TestDeclaration* d : {&one, &two})
        EXPECT_FALSE(d->state() & (frame::ST_LOCKED | frame::ST_TRANSACTION));
}

TEST_F(TransactionTest, RollbackEndsTheTransactionOnAllAndUnlocksAll) {
    ASSERT_EQ(files::beginTransaction(both, 2), 0);
    world().log.clear();
    EXPECT_EQ(files::rollback(both), 0);
    const std::vector<LoggedCall> expected = {logged(OP_ROLLBACK, "ONE"),
                                              logged(OP_ROLLBACK, "TWO"), logged(OP_UNLOCK, "ONE"),
                                              logged(OP_UNLOCK, "TWO")};
    EXPECT_EQ(world().log, expected);
}

TEST_F(TransactionTest, FailedCommitRollsBackKeepsItsErrorAndUnlocks) {
    ASSERT_EQ(files::beginTransaction(both, 2), 0);
    world().log.clear();
    world().commitFails = {"TWO"};
    // The commit's own error must outlast the rollback and unlock calls, which succeed after it.
    EXPECT_EQ(files::commit(both), err::AccessDenied);
    EXPECT_EQ(rt::errorCode(), err::AccessDenied);
    EXPECT_EQ(rt::errorFile(), &two.decl);
    // ONE committed, so only TWO is still in the transaction to roll back.
    const std::vector<LoggedCall> expected = {logged(OP_COMMIT, "ONE"), logged(OP_COMMIT, "TWO"),
                                              logged(OP_ROLLBACK, "TWO"), logged(OP_UNLOCK, "ONE"),
                                              logged(OP_UNLOCK, "TWO")};
    EXPECT_EQ(world().log, expected);
    for (TestDeclaration* d : {&one, &two})
        EXPECT_FALSE(d->state() & (frame::ST_LOCKED | frame::ST_TRANSACTION));
}

} // namespace
} // namespace qz::test
