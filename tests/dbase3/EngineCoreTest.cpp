// The engine's shared layer: error table, ReportError, context and handles, region locks,
// opening with sharing modes and the buffer settings.
#include "drivers/dbase3/BufferSettings.h"
#include "drivers/dbase3/ErrorTable.h"
#include "drivers/dbase3/IndexMemoLocks.h"
#include "drivers/dbase3/RegionLocks.h"
#include "drivers/dbase3/ReportError.h"
#include "drivers/dbase3/SharedOpen.h"
#include "platform/core/Runtime.h"
#include "tests/dbase3/XbTestSupport.h"

#include <gtest/gtest.h>

namespace qz::xb {
namespace {

using test::EngineSession;
using test::TempDir;

TEST(ErrorTable, CoversEveryEngineCodeInOrderAndEveryStatus) {
    const auto table = errorTable();
    // The table is indexed by position: entry n - 1 holds code -200 - n, so the first is -201 and
    // the last -261. Inserting a code out of order breaks this.
    for (int n = 1; n <= 61; ++n) {
        ASSERT_EQ(table[size_t(n - 1)].code, -200 - n);
        EXPECT_FALSE(table[size_t(n - 1)].message.empty());
    }
    for (Result status : {201, 202, 203, 204, 205, 207, 209, 211})
        EXPECT_EQ(findError(status)->driverError, 0) << status;
    EXPECT_EQ(errorMessage(code::BadData), "bad data");
    EXPECT_EQ(errorMessage(code::TaskLookupFailed), "Windows Task lookup Failed");
    EXPECT_EQ(findError(code::SharingBufferOverflow)->driverError, 332);
    EXPECT_EQ(findError(code::DisketteChanged)->driverError, 317);
    // One past the last code, so the lookup gives a null pointer. The dereferences above rely on
    // their codes being present.
    EXPECT_EQ(findError(-262), nullptr);
}

// The display hook is given a plain function, so the text is kept in a global, copied out of the
// view.
std::string lastDisplayed;
void remember(std::string_view text) {
    lastDisplayed = text;
}

TEST(ReportError, MapsResultsToDriverErrors) {
    // Three kinds of result are covered. Zero and the known positive statuses give 0, engine codes
    // give the driver error from the table, such as 63 for -242, and values without an entry, such
    // as -200, 33 and 212, come back unchanged.
    struct Case {
        Result result;
        int driverError;
    } cases[] = {{0, 0},     {201, 0},   {205, 0},        {207, 0},   {211, 0},
                 {-242, 63}, {-237, 32}, {-205, 2},       {-231, 75}, {-200, -200},
                 {33, 33},   {212, 212}, {-16352, -16352}};
    for (const Case& c : cases) EXPECT_EQ(reportError("X.DBF", false, c.result), c.driverError);
}

TEST(ReportError, EngineMessageBecomesTheExtendedError) {
    // Clears what an earlier test may have left, so the values below can only come from this
    // report.
    rt::clearError();
    EXPECT_EQ(reportError("X.DBF", false, code::BadData), 90);
    EXPECT_EQ(rt::errorCode(), 90);
    EXPECT_EQ(rt::driverErrorCode(), -233);
    EXPECT_EQ(rt::errorText(), "bad data");
}

// The directory is cut off at either kind of slash. For driver error 2 the message is the
// runtime's text for that error, while error 90 shows the engine's own message.
TEST(ReportError, ExtErrorsDisplaysFileCodeAndMessage) {
    setMessageDisplay(remember);
    lastDisplayed.clear();
    EXPECT_EQ(reportError("C:\\DATA\\X.DBF", true, code::FileNotFound), 2);
    EXPECT_EQ(lastDisplayed, "File X.DBF, xBase Error (-205): " + std::string(rt::errorTextFor(2)));
    EXPECT_EQ(reportError("data/Y.DBF", true, code::InvalidCommand), 90);
    EXPECT_EQ(lastDisplayed, "File Y.DBF, xBase Error (-212): invalid command");
    // Emptied first, so that an empty string afterwards proves the hook was not called.
    lastDisplayed.clear();
    EXPECT_EQ(reportError("data/Y.DBF", false, code::FileNotFound), 2);
    EXPECT_TRUE(lastDisplayed.empty());
    // The hook outlives the test unless it is taken out here.
    setMessageDisplay(nullptr);
}

TEST(EngineContext, WithoutContextEveryCallFailsWithTaskLookup) {
    EXPECT_EQ(getError(), code::TaskLookupFailed);
    // Starts at 0, which could be a real handle, to show that the failed open sets -1.
    int handle = 0;
    EXPECT_EQ(dbfOpen("NONE.DBF", 0, handle), code::TaskLookupFailed);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(lockRecord(0, 1), code::TaskLookupFailed);
}

// The context is counted: the first release leaves it and the open table alone, and the second
// ends it. The table is left open and locked on purpose, since closing and unlocking are then the
// context's job.
TEST(EngineContext, LivesFromFirstUserToLastAndClosesWhatIsOpen) {
    TempDir dir;
    acquireContext();
    acquireContext();
    const DbfFieldDef f[] = {{"A", 'C', 5, 0}};
    ASSERT_EQ(dbfCreate("T.DBF", f, 1), 0);
    int handle = -1;
    ASSERT_EQ(dbfOpen("T.DBF", openflag::Shared, handle), 0);
    ASSERT_EQ(lockFile(handle), 0);
    releaseContext();
    ASSERT_NE(context(), nullptr);
    EXPECT_EQ(context()->openHandles, 1);
    releaseContext();
    EXPECT_EQ(context(), nullptr);
    // The lock went with the context: another opener may take it now.
    EngineSession session;
    ASSERT_EQ(dbfOpen("T.DBF", openflag::Shared, handle), 0);
    EXPECT_EQ(lockFile(handle), 0);
    EXPECT_EQ(dbfClose(handle), 0);
}

TEST(EngineContext, HandlesAreCheckedByRangeAndKind) {
    TempDir dir;
    EngineSession session;
    const DbfFieldDef f[] = {{"A", 'C', 5, 0}};
    ASSERT_EQ(dbfCreate("T.DBF", f, 1), 0);
    int handle = -1;
    ASSERT_EQ(dbfOpen("T.DBF", 0, handle), 0);
    uint32_t count = 0;
    // -1 lies below the range, 250 and 1000 above it, and handle + 1 is inside it but not open.
    for (int bad : {-1, 250, 1000, handle + 1})
        EXPECT_EQ(dbfRecordCount(bad, count), code::InvalidHandle) << bad;
    EXPECT_EQ(getError(), code::InvalidHandle);
    // The handle is valid but belongs to a table, so the index and memo calls must refuse it.
    EXPECT_EQ(indexLock(handle), code::InvalidHandle);
    EXPECT_EQ(memoUnlock(handle), code::InvalidHandle);
    EXPECT_EQ(dbfClose(handle), 0);
    EXPECT_EQ(dbfClose(handle), code::InvalidHandle);
}

TEST(EngineContext, TwoHundredFiftyHandlesThenNoneAvailable) {
    TempDir dir;
    EngineSession session;
    const DbfFieldDef f[] = {{"A", 'C', 5, 0}};
    ASSERT_EQ(dbfCreate("T.DBF", f, 1), 0);
    std::vector<int> handles;
    for (int i = 0; i < HandleCount; ++i) {
        int h = -1;
        // One file can be opened this often only because each opener shares it.
        ASSERT_EQ(dbfOpen("T.DBF", openflag::Shared | openflag::ReadOnly, h), 0) << i;
        handles.push_back(h);
    }
    int h = 0;
    EXPECT_EQ(dbfOpen("T.DBF", openflag::Shared | openflag::ReadOnly, h), code::NoHandles);
    EXPECT_EQ(h, -1);
    for (int each : handles) ASSERT_EQ(dbfClose(each), 0);
}

TEST(SharedOpen, DosErrorsBecomeEngineCodes) {
    TempDir dir;
    FileId file = NoFile;
    EXPECT_EQ(openShared("", 0, file), code::InvalidFilename);
    EXPECT_EQ(openShared("MISSING.DBF", 0, file), code::FileNotFound);
    // A missing directory is reported like a missing file. Only a path that runs through an
    // ordinary file, as T.DBF/x below, gives PathNotFound.
    EXPECT_EQ(openShared("nodir/MISSING.DBF", 0, file), code::FileNotFound);
    struct Case {
        int dos;
        Result engine;
    } cases[] = {{2, -205}, {3, -239}, {4, -208}, {5, -240}, {12, -241}, {32, -16352}};
    // Error 32 has no engine code of its own and comes out as -16352, which is 32 - 16384.
    for (const Case& c : cases) EXPECT_EQ(openError(c.dos), c.engine) << c.dos;
    test::writeBytes("T.DBF", {1, 2, 3});
    EXPECT_EQ(openShared("T.DBF/x", 0, file), code::PathNotFound);
    // The first opener does not share, so even a second one that offers sharing is refused.
    ASSERT_EQ(openShared("T.DBF", 0, file), 0);
    FileId second = NoFile;
    EXPECT_EQ(openShared("T.DBF", openflag::Shared, second), unmappedDosError(32));
    fileIo().close(file);
    ASSERT_EQ(openShared("T.DBF", openflag::Shared, file), 0);
    EXPECT_EQ(openShared("T.DBF", openflag::Shared | openflag::ReadOnly, second), 0);
    fileIo().close(second);
    fileIo().close(file);
}

TEST(RegionLocks, TableRecordsConflictsAndOverflow) {
    TempDir dir;
    EngineSession session;
    test::writeBytes("L.BIN", std::vector<uint8_t>(16, 0));
    FileId a = NoFile, b = NoFile;
    ASSERT_EQ(openShared("L.BIN", openflag::Shared, a), 0);
    ASSERT_EQ(openShared("L.BIN", openflag::Shared, b), 0);
    // Covers bytes 100 to 109. A query for 11 bytes reaches byte 110 and is therefore not locked,
    // while byte 105 conflicts for the other opener. The refused lock must not enter the table,
    // whose size stays 1.
    ASSERT_EQ(lockRegion(a, 100, 10), 0);
    EXPECT_TRUE(isLocked(a, 100, 10));
    EXPECT_FALSE(isLocked(a, 100, 11));
    EXPECT_EQ(lockRegion(b, 105, 1), code::LockViolation);
    EXPECT_EQ(context()->locks.size(), 1u);
    ASSERT_EQ(unlockRegion(a, 100, 10), 0);
    EXPECT_TRUE(context()->locks.empty());
    EXPECT_EQ(lockRegion(b, 105, 1), 0);
    ASSERT_EQ(unlockAllRegions(b), 0);

    // Steps of two leave a free byte between the one-byte locks, so no two overlap and only the
    // capacity can stop the next one. The table is shared by both files: b is refused although a
    // holds all the entries.
    for (uint64_t i = 0; i < LockCapacity; ++i) ASSERT_EQ(lockRegion(a, 1000 + 2 * i, 1), 0);
    EXPECT_EQ(lockRegion(a, 10, 1), code::LockBufferOverflow);
    EXPECT_EQ(lockRegion(b, 10, 1), code::LockBufferOverflow);
    ASSERT_EQ(unlockAllRegions(a), 0);
    EXPECT_TRUE(context()->locks.empty());
    EXPECT_EQ(lockRegion(b, 1000, 1), 0);
    fileIo().close(a);
    fileIo().close(b);
}

TEST(RegionLocks, DosErrorsOfTheLockService) {
    struct Case {
        int dos;
        Result engine;
    } cases[] = {{33, -237}, {36, -238}, {6, -213}, {1, -212}, {5, unmappedDosError(5)}};
    for (const Case& c : cases) EXPECT_EQ(lockError(c.dos), c.engine) << c.dos;
}

TEST(BufferSettings, AccessModeAndBuffersChooseTheMode) {
    struct Case {
        uint16_t access;
        uint16_t buffers;
        uint16_t flags;
    } cases[] = {
        {0x42, 0, 0xE00}, {0x40, 0, 0xF00}, {0x02, 0, 0x1000}, {0x12, 0, 0x1000}, {0x12, 5, 0},
        {0x22, 0, 0},     {0x32, 0, 0},     {0x00, 0, 0x1100}, {0x52, 0, 0},      {0x20, 20, 0x100},
    };
    // The buffer count matters as well as the access mode: 0x12 gives 0x1000 with no buffers and 0
    // with five.
    for (const Case& c : cases)
        EXPECT_EQ(tableOpenFlags(c.access, c.buffers), c.flags) << std::hex << c.access;
    // A request of 0 or 2 pages falls back to 10, while 20 is taken as it is. With the first
    // argument true the result is 3 even for 20. An explicit check accepts 3 pages but not 2.
    EXPECT_EQ(indexCachePages(false, 0), 10);
    EXPECT_EQ(indexCachePages(false, 20), 20);
    EXPECT_EQ(indexCachePages(false, 2), 10);
    EXPECT_EQ(indexCachePages(true, 20), 3);
    EXPECT_EQ(checkIndexPages(2), code::InvalidCommand);
    EXPECT_EQ(checkIndexPages(3), 0);
}

} // namespace
} // namespace qz::xb
