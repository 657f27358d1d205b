/*
 * Drives the frame's dispatcher with operation codes and checks what it does around the driver's
 * handlers: attaching and releasing the per-file record, refusing calls whose preconditions fail,
 * keeping the state bits, and posting errors and results. Calls go through a TestDeclaration, and
 * world() holds the test driver's counters, call log and switches for forced failures. The order
 * of calls matters, since an open, a sequence start and a successful read each set state that
 * later operations depend on.
 */
#include "drivers/frame/FileState.h"
#include "tests/frame/FrameFixture.h"

#include <vector>

namespace qz::test {
namespace {

using namespace qz::frame;

using DispatchTest = FrameTest;

TEST_F(DispatchTest, ProbeOnAnUnseenDeclarationReturnsZeroAndAttachesNothing) {
    TestDeclaration one("ONE");
    EXPECT_EQ(call(one, OP_PROBE), 0);
    EXPECT_EQ(one.decl.driverFile, nullptr);
    EXPECT_EQ(world().attaches, 0);
    EXPECT_EQ(rt::errorCode(), 0);
}

TEST_F(DispatchTest, CodesWithoutAHandlerPostNotSupported) {
    // The list includes both ends of the 16-bit range, 0 and 65535, so a code beyond the known
    // operations must be refused as well as a gap between them.
    const std::vector<uint16_t> codes = {0,  34, 35, 39, 51, 53, 55,  59,   68,   69,
                                         70, 71, 72, 75, 76, 99, 200, 1000, 65535};
    TestDeclaration one("ONE");
    // Opened for reading and writing with others denied, so that a refusal below comes from the
    // missing handler and not from missing access.
    open(one, access::ReadWrite | access::DenyAll);
    ASSERT_EQ(rt::errorCode(), 0);
    for (uint16_t op : codes) {
        SCOPED_TRACE(op);
        EXPECT_EQ(call(one, op), 0);
        EXPECT_EQ(rt::errorCode(), err::NotSupported);
        EXPECT_EQ(rt::errorFile(), &one.decl);
        EXPECT_TRUE(one.state() & ST_OPEN);
    }
}

TEST_F(DispatchTest, NextNeedsASequenceStartAndAnOpenFile) {
    TestDeclaration one("ONE");
    call(one, OP_NEXT);
    EXPECT_EQ(rt::errorCode(), err::NotOpen);
    open(one);
    // Opening alone sets no position, so the read fails until OP_SET_FILE has started a sequence.
    call(one, OP_NEXT);
    EXPECT_EQ(rt::errorCode(), err::NoRecord);
    call(one, OP_SET_FILE);
    call(one, OP_NEXT);
    EXPECT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(one.bufferText(), "a");
}

TEST_F(DispatchTest, SecondLockAndUnlockWhileUnlockedAreRefusedSilently) {
    TestDeclaration one("ONE");
    open(one);
    EXPECT_EQ(call(one, OP_LOCK), 0);
    EXPECT_EQ(rt::errorCode(), 0);
    // The refusal shows only in the return value of -1; no error and no error file are posted, so
    // a caller that checks errorCode() alone would miss it.
    EXPECT_EQ(call(one, OP_LOCK), -1);
    EXPECT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(rt::errorFile(), nullptr);
    EXPECT_EQ(call(one, OP_UNLOCK), 0);
    EXPECT_EQ(call(one, OP_UNLOCK), -1);
    EXPECT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(rt::errorFile(), nullptr);
}

TEST_F(DispatchTest, OpenOnAnOpenFileFailsAndLeavesItOpen) {
    TestDeclaration one("ONE");
    open(one);
    open(one);
    EXPECT_EQ(rt::errorCode(), err::AlreadyOpen);
    EXPECT_NE(one.decl.driverFile, nullptr);
    EXPECT_TRUE(one.state() & ST_OPEN);
    // The failed second open must not release the record that the first open still uses; the count
    // of 3 shows the file still answers.
    EXPECT_EQ(world().releases, 0);
    EXPECT_EQ(call(one, OP_RECORDS), 3);
}

TEST_F(DispatchTest, FailedOpenReleasesThePerFileRecord) {
    TestDeclaration missing("MISSING");
    open(missing);
    EXPECT_EQ(rt::errorCode(), err::NotFound);
    EXPECT_EQ(missing.decl.driverFile, nullptr);
    // The open attached a record before it failed, so the one attach has to be matched by one
    // release.
    EXPECT_EQ(world().attaches, 1);
    EXPECT_EQ(world().releases, 1);
}

TEST_F(DispatchTest, EndTestsOnAClosedFileReturnOneAndPostNotOpen) {
    TestDeclaration one("ONE");
    // A closed file counts as being at its end, so a loop that reads until OP_EOF stops even if it
    // ignores the error.
    EXPECT_EQ(call(one, OP_EOF), 1);
    EXPECT_EQ(rt::errorCode(), err::NotOpen);
    EXPECT_EQ(call(one, OP_BOF), 1);
    EXPECT_EQ(rt::errorCode(), err::NotOpen);
    open(one);
    call(one, OP_SET_FILE);
    // A fresh sequence can be read in both directions, so neither end is reached yet. In the empty
    // table below both ends are reached at once, without an error.
    EXPECT_EQ(call(one, OP_EOF), 0);
    EXPECT_EQ(call(one, OP_BOF), 0);
    EXPECT_EQ(rt::errorCode(), 0);
    TestDeclaration empty("TWO");
    open(empty);
    call(empty, OP_SET_FILE);
    EXPECT_EQ(call(empty, OP_EOF), 1);
    EXPECT_EQ(call(empty, OP_BOF), 1);
    EXPECT_EQ(rt::errorCode(), 0);
}

TEST_F(DispatchTest, BuildAllAfterLockAndUnlockNeedsNoNewLock) {
    TestDeclaration one("ONE");
    open(one, access::ReadWrite | access::DenyNone);
    call(one, OP_BUILD_ALL);
    EXPECT_EQ(rt::errorCode(), err::ExclusiveRequired);
    // Locking sets the exclusive bit and unlocking clears only ST_LOCKED, so the second build
    // finds the exclusive access it lacked before.
    call(one, OP_LOCK);
    call(one, OP_UNLOCK);
    EXPECT_FALSE(one.state() & ST_LOCKED);
    call(one, OP_BUILD_ALL);
    EXPECT_EQ(rt::errorCode(), 0);
}

TEST_F(DispatchTest, BuildAllOnAClosedFileIsLeftToTheDriver) {
    TestDeclaration one("ONE");
    call(one, OP_BUILD_ALL);
    EXPECT_EQ(rt::errorCode(), 0);
    // The log entry proves that the handler ran: the frame posts no NotOpen for this operation.
    ASSERT_EQ(world().log.size(), 1u);
    EXPECT_EQ(world().log[0].op, OP_BUILD_ALL);
}

TEST_F(DispatchTest, OpenSetsExclusiveAndWritableFromTheAccessMode) {
    struct Case {
        uint16_t mode;
        bool exclusive;
        bool writable;
    };
    // DenyAll, DenyWrite and DenyRead all count as exclusive, Compatibility and DenyNone do not.
    // Writable depends on the access part alone, so Read with DenyAll is exclusive but not
    // writable.
    const Case cases[] = {
        {access::Read | access::Compatibility, false, false},
        {access::ReadWrite | access::Compatibility, false, true},
        {access::Write | access::DenyNone, false, true},
        {access::Read | access::DenyNone, false, false},
        {access::ReadWrite | access::DenyNone, false, true},
        {access::Read | access::DenyAll, true, false},
        {access::ReadWrite | access::DenyWrite, true, true},
        {access::Read | access::DenyRead, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TestDeclaration one("ONE");
        open(one, c.mode);
        ASSERT_EQ(rt::errorCode(), 0);
        EXPECT_EQ((one.state() & ST_EXCLUSIVE) != 0, c.exclusive);
        EXPECT_EQ((one.state() & ST_WRITABLE) != 0, c.writable);
        EXPECT_EQ(one.record()->frame.accessMode, c.mode);
        call(one, OP_CLOSE);
    }
}

TEST_F(DispatchTest, ReopeningAfterLockDropsTheExclusiveBit) {
    TestDeclaration one("ONE");
    open(one);
    call(one, OP_LOCK);
    call(one, OP_UNLOCK);
    // The bit outlives the unlock and is dropped only when the next open sets it again from the
    // access mode.
    EXPECT_TRUE(one.state() & ST_EXCLUSIVE);
    call(one, OP_CLOSE);
    open(one);
    EXPECT_FALSE(one.state() & ST_EXCLUSIVE);
}

TEST_F(DispatchTest, WritesNeedWriteAccessAndACurrentRecord) {
    TestDeclaration one("ONE");
    open(one, access::Read | access::DenyNone);
    one.setBuffer("z");
    call(one, OP_ADD);
    EXPECT_EQ(rt::errorCode(), err::AccessDenied);
    call(one, OP_CLOSE);
    open(one);
    // Write access is there now, but nothing has been read, so there is no record to change. The
    // add that follows needs none and makes the new record the current one.
    call(one, OP_PUT);
    EXPECT_EQ(rt::errorCode(), err::NoRecord);
    call(one, OP_ADD);
    EXPECT_EQ(rt::errorCode(), 0);
    EXPECT_TRUE(one.state() & ST_CURRENT);
}

TEST_F(DispatchTest, FailedReadClearsTheCurrentRecord) {
    TestDeclaration one("ONE");
    open(one);
    call(one, OP_SET_FILE);
    call(one, OP_NEXT);
    EXPECT_TRUE(one.state() & ST_CURRENT);
    // Record 99 does not exist. Had the failed read left ST_CURRENT set, the OP_PUT below could
    // write over the record read before it.
    ArgPacker pointer;
    pointer.long32(99);
    call(one, OP_GET_BY_POINTER, pointer.data());
    EXPECT_EQ(rt::errorCode(), err::RecordNotFound);
    EXPECT_FALSE(one.state() & ST_CURRENT);
    call(one, OP_PUT);
    EXPECT_EQ(rt::errorCode(), err::NoRecord);
}

TEST_F(DispatchTest, ServicesAreCalledAroundOpenCloseAndNotifyingOperations) {
    // Static because the callbacks capture nothing; it keeps its contents between runs of the
    // test, hence the clear.
    static std::vector<std::string> calls;
    calls.clear();
    rt::services().preOpen = [](FileDeclaration*) { calls.push_back("pre"); };
    rt::services().postOpen = [](FileDeclaration*, uint16_t mode) {
        calls.push_back("post " + std::to_string(mode));
    };
    rt::services().closed = [](FileDeclaration*) { calls.push_back("closed"); };
    rt::services().notify = [](FileDeclaration*) { calls.push_back("notify"); };

    TestDeclaration missing("MISSING");
    open(missing, 0x42);
    // A failed open gets neither the post-open call nor a notification.
    EXPECT_EQ(calls, (std::vector<std::string>{"pre"}));

    calls.clear();
    TestDeclaration one("ONE");
    open(one, 0x42);
    call(one, OP_NEXT); // fails: no notification
    call(one, OP_SET_FILE);
    call(one, OP_RECORDS); // its row asks for none
    call(one, OP_CLOSE);
    // The open gives "pre", "post 66" (0x42 in decimal) and a notification, OP_SET_FILE gives one
    // more, and the close gives "closed" before its own.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"pre", "post 66", "notify", "notify", "closed", "notify"}));
}

TEST_F(DispatchTest, RememberedOperationIsTheLastSuccessfulOneThatAsks) {
    TestDeclaration one("ONE");
    open(one);
    call(one, OP_SET_KEY);
    EXPECT_EQ(one.record()->frame.lastOp, OP_SET_KEY);
    call(one, OP_NEXT);
    EXPECT_EQ(one.record()->frame.lastOp, OP_NEXT);
    call(one, OP_SET_FILE);
    call(one, OP_RECORDS);
    // OP_RECORDS succeeded but does not ask to be remembered, so OP_SET_FILE stays.
    EXPECT_EQ(one.record()->frame.lastOp, OP_SET_FILE);
    // From a fresh sequence, three reads backwards use up the table's three records and the fourth
    // fails.
    call(one, OP_PREVIOUS);
    call(one, OP_PREVIOUS);
    call(one, OP_PREVIOUS);
    call(one, OP_PREVIOUS); // past the start
    EXPECT_EQ(rt::errorCode(), err::NoRecord);
    EXPECT_EQ(one.record()->frame.lastOp, OP_PREVIOUS);
}

TEST_F(DispatchTest, TextResultsArePushedAndEmptyAfterAFailure) {
    TestDeclaration one("ONE");
    call(one, OP_NAME);
    EXPECT_EQ(rt::takeResult(), "ONE");
    open(one);
    call(one, OP_POSITION);
    EXPECT_EQ(rt::errorCode(), err::NoRecord);
    // The failed operation leaves an empty text as its result, so nothing from an earlier call can
    // be mistaken for a position.
    EXPECT_EQ(rt::takeResult(), "");
    call(one, OP_SET_FILE);
    call(one, OP_NEXT);
    call(one, OP_POSITION);
    EXPECT_EQ(rt::takeResult(), "1");
}

TEST_F(DispatchTest, StringOperandIsTakenForTheOperationsThatHaveOne) {
    TestDeclaration one("ONE");
    open(one);
    // Position 2 is the second record, and the next read goes on to the third, "c".
    withOperand(one, OP_RESET_FILE, "2");
    call(one, OP_NEXT);
    EXPECT_EQ(one.bufferText(), "c");
    std::string left;
    EXPECT_FALSE(rt::takeOperand(left));
    // Operations without an operand leave the stack alone.
    rt::pushOperand("kept");
    call(one, OP_RECORDS);
    ASSERT_TRUE(rt::takeOperand(left));
    EXPECT_EQ(left, "kept");
}

TEST_F(DispatchTest, DriverErrorsCarryTheDriversCodeAndText) {
    TestDeclaration one("ONE");
    open(one);
    withOperand(one, OP_GET_BY_POSITION, "fail");
    // The general code only says that the driver failed; the driver's own number and text are kept
    // beside it.
    EXPECT_EQ(rt::errorCode(), err::DriverError);
    EXPECT_EQ(rt::driverErrorCode(), -225);
    EXPECT_EQ(rt::errorText(), "Record out of range");
}

TEST_F(DispatchTest, AfterOperationErrorCountsOnlyWhenTheOperationSucceeded) {
    TestDeclaration one("ONE");
    open(one);
    // Forces an error in the step after the operation. It turns the successful OP_SET_FILE into a
    // failure, so the file is not positioned either.
    world().afterError = err::AccessDenied;
    call(one, OP_SET_FILE);
    EXPECT_EQ(rt::errorCode(), err::AccessDenied);
    EXPECT_FALSE(one.state() & ST_POSITIONED);
    world().afterError = err::AccessDenied;
    call(one, OP_NEXT);
    // The read had already failed for want of a position, and that error is not replaced by the
    // forced one.
    EXPECT_EQ(rt::errorCode(), err::NoRecord);
}

TEST_F(DispatchTest, ReleasingRowsReleaseOnFailureUnlessAlreadyOpen) {
    TestDeclaration one("ONE");
    open(one);
    call(one, OP_CREATE);
    EXPECT_EQ(rt::errorCode(), err::AlreadyOpen);
    // AlreadyOpen is the exception to release on failure, as the record belongs to the earlier
    // open.
    EXPECT_NE(one.decl.driverFile, nullptr);
    call(one, OP_CLOSE);
    EXPECT_EQ(one.decl.driverFile, nullptr);
    EXPECT_EQ(world().releases, 1);

    TestDeclaration fixed("FIXED", 0);
    call(fixed, OP_CREATE);
    EXPECT_EQ(rt::errorCode(), err::CreateNotAllowed);
    EXPECT_EQ(fixed.decl.driverFile, nullptr);
    call(fixed, OP_REMOVE); // no handler: fails, and its row releases
    EXPECT_EQ(rt::errorCode(), err::NotSupported);
    EXPECT_EQ(fixed.decl.driverFile, nullptr);
    // One release from closing ONE, one from the refused create of FIXED and one from its
    // unsupported remove, which had attached again.
    EXPECT_EQ(world().releases, 3);
}

TEST_F(DispatchTest, FailedAttachIsTheResultAndLeavesNoRecord) {
    TestDeclaration bad("BADATTACH");
    // The driver's attach fails before the name can be answered, so its error becomes the result
    // of the whole call.
    EXPECT_EQ(call(bad, OP_NAME), 0);
    EXPECT_EQ(rt::errorCode(), err::BadTypeDescriptor);
    EXPECT_EQ(rt::takeResult(), "");
    EXPECT_EQ(bad.decl.driverFile, nullptr);
}

TEST_F(DispatchTest, MemoryExhaustedInAHandlerIsError8) {
    TestDeclaration one("ONE");
    open(one);
    world().throwOnRecords = true;
    // The handler's exception must not leave the dispatcher; it becomes a posted error and a zero
    // result.
    EXPECT_EQ(call(one, OP_RECORDS), 0);
    EXPECT_EQ(rt::errorCode(), err::NoMemory);
}

} // namespace
} // namespace qz::test
