// Declared names, the lock space, the commit with its log, and what openers make of a log.
#include "tests/stormbay/CommitSupport.h"
#include "tests/stormbay/ProcessSupport.h"
#include "tests/support/TempDir.h"

#include "drivers/stormbay/DeclaredName.h"
#include "drivers/stormbay/LockSpace.h"
#include "drivers/stormbay/Transaction.h"
#include "platform/core/DosErrors.h"

#include <climits>
#include <filesystem>

namespace qz::sby::test {
using qz::test::TempDir;
namespace {

// One declared name and its expected outcome. When rc is not 0, file and table stay empty and are
// not compared.
struct NameCase {
    std::string declared;
    std::string file; // relative to the current directory, or absolute
    std::string table;
    int rc = 0;
};

TEST(DeclaredNameTest, SplitsAndCompletesNames) {
    TempDir dir;
    const std::string here = std::filesystem::current_path().string();
    // The limit itself is already too long: a name of MaxDeclaredName characters gives 45, while
    // the same name one character shorter passes and still gets its extension added, which takes
    // the result past the limit.
    const std::string longName(MaxDeclaredName, 'A');
    // The name is split at the first \! only, so "/tmp/X\!T\!U" leaves "T\!U" as the table. The
    // table comes out in upper case and is UNNAMED when absent, while the case of the file stays.
    // A missing extension becomes .SBY, but a trailing dot asks for none and is dropped.
    const NameCase cases[] = {
        {"WRKORDR\\!WORKDTL", "WRKORDR.SBY", "WORKDTL"},
        {"WRKORDR\\!workrcmd", "WRKORDR.SBY", "WORKRCMD"},
        {"CUSTOMER", "CUSTOMER.SBY", "UNNAMED"},
        {"data/Sub/Cust.sby", "data/Sub/Cust.sby", "UNNAMED"},
        {"./a/../PROC", "PROC.SBY", "UNNAMED"},
        {"NOEXT.", "NOEXT", "UNNAMED"},
        {"/tmp/X\\!T\\!U", "/tmp/X.SBY", "T\\!U"},
        {longName, "", "", 45},
        {longName.substr(1), longName.substr(1) + ".SBY", "UNNAMED"},
        {"", "", "", 45},
        {"dir/", "", "", 3},
    };
    for (const NameCase& c : cases) {
        SbyDeclaredName out;
        EXPECT_EQ(ResolveDeclaredName(c.declared, out), c.rc) << c.declared;
        // This check has to come before front() below, which is undefined on the empty file string
        // of a refused name.
        if (c.rc != 0) continue;
        const std::string expected = c.file.front() == '/' ? c.file : here + "/" + c.file;
        EXPECT_EQ(out.file, expected) << c.declared;
        EXPECT_EQ(out.table, c.table) << c.declared;
    }
}

TEST(DeclaredNameTest, CompletedPathLongerThanPathMaxIsRefused) {
    // The length grows in steps of 101 characters until it reaches PATH_MAX. With a PATH_MAX of
    // 4096 it stops after 41 folders, at 4141 characters.
    std::string deep;
    while (deep.size() < PATH_MAX) deep += std::string(100, 'd') + "/";
    std::string out;
    EXPECT_EQ(CompleteFileName(deep + "F", out), 45); // the declared name limit comes first
    // An absolute name is not completed with the current directory, so these 141 characters do not
    // depend on where the test runs.
    EXPECT_EQ(CompleteFileName("/" + std::string(140, 'p'), out), 0);
}

// The range that lock kind and number n must map to. For a reader slot n is the slot, for an
// identifier it is the result of identifierLockNumber.
struct LockCase {
    SbyLock lock;
    uint32_t n;
    uint32_t offset;
    uint32_t length;
};

TEST(LockSpaceTest, OffsetsFollowTheLockTable) {
    // The writer's range starts at the first reader slot and is 1024 long, so it covers slots 0 to
    // 1023 and any reader blocks it. The identifier offsets equal 0x80000400 plus the lock number,
    // whose bytes run opposite to the identifier's value: 0x01020304 gives 0x04030201, and the sum
    // is 0x84030601.
    const LockCase cases[] = {
        {SbyLock::ReaderSlot, 0, 0x80000000u, 1},
        {SbyLock::ReaderSlot, 1023, 0x800003FFu, 1},
        {SbyLock::Writer, 0, 0x80000000u, 1024},
        {SbyLock::Identifier, identifierLockNumber(toId(1)), 0x81000400u, 1},
        {SbyLock::Identifier, identifierLockNumber(toId(0x01020304)), 0x84030601u, 1},
        // The sum wraps at 2^32.
        {SbyLock::Identifier, identifierLockNumber({0xFF, 0xFF, 0xFF, 0x7F}), 0x3FFu, 1},
    };
    for (const LockCase& c : cases) {
        const SbyLockRange range = lockRange(c.lock, c.n);
        EXPECT_EQ(range.offset, c.offset) << int(c.lock) << " " << c.n;
        EXPECT_EQ(range.length, c.length);
    }
}

// Two openers of one file inside one process. The tests need locks that conflict between handles,
// not just between processes, or the second opener would never be refused.
class LockingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The first opener creates the file. The second opens without CreateTable and so depends
        // on this order.
        ASSERT_EQ(OpenSbyFile("L.SBY", "", SharedWrite | CreateTable, first), 0);
        ASSERT_EQ(OpenSbyFile("L.SBY", "", SharedWrite, second), 0);
    }
    // Probes by taking the writer range exclusively and giving it back at once, so the probe
    // leaves no lock behind. Any error from the lock call counts as not free.
    bool writerLockFree(SbyOpenFile& file) {
        const SbyLockRange w = lockRange(SbyLock::Writer, 0);
        if (fileIo().lock(file.file().handle(), w.offset, w.length, true) != 0) return false;
        fileIo().unlock(file.file().handle(), w.offset, w.length);
        return true;
    }
    // Declared before the openers, so it is destroyed after them and their files are closed first.
    TempDir dir;
    std::unique_ptr<SbyOpenFile> first, second;
};

TEST_F(LockingFixture, ReaderSlotsExcludeTheWriterAndNotEachOther) {
    ASSERT_EQ(BeginAccess(*first), 0);
    EXPECT_TRUE(first->locks->holdsReaderSlot());
    EXPECT_FALSE(writerLockFree(*second));
    ASSERT_EQ(BeginAccess(*second), 0); // another slot
    EXPECT_TRUE(second->locks->holdsReaderSlot());
    // EndWrite also ends an access that only read. It is what gives the reader slot back, so the
    // writer range becomes free only after both calls.
    EXPECT_EQ(EndWrite(*first), 0);
    EXPECT_EQ(EndWrite(*second), 0);
    EXPECT_TRUE(writerLockFree(*second));
}

TEST_F(LockingFixture, WriterHoldsItsLockUntilTheOperationEnds) {
    // The writer lock is taken before the access begins, so the state that is read cannot be
    // changed by another writer before the commit.
    ASSERT_EQ(BeginWrite(*first), 0);
    ASSERT_EQ(BeginAccess(*first), 0);
    EXPECT_TRUE(first->locks->holdsWriterLock());
    EXPECT_FALSE(writerLockFree(*second));
    // The record goes straight into the tree, without a table. EndWrite then commits it and
    // releases the writer lock.
    first->tree->Insert(makeRecord(tableNameKey("X"), toId(7)));
    EXPECT_EQ(EndWrite(*first), 0);
    EXPECT_TRUE(writerLockFree(*second));
    // The other opener sees the commit at its next operation.
    ASSERT_EQ(BeginAccess(*second), 0);
    EXPECT_TRUE(second->tree->Find(asKey(tableNameKey("X"))));
    EXPECT_EQ(EndWrite(*second), 0);
}

TEST_F(LockingFixture, RecordLocksAreBusyForOtherUsersOnly) {
    const SbyId record = toId(42);
    EXPECT_EQ(LockRecord(first->file().handle(), record), 0);
    EXPECT_EQ(LockRecord(first->file().handle(), record), 0); // the same handle holds it
    EXPECT_EQ(LockRecord(second->file().handle(), record), dos::LockViolation);
    // Locks are held for each identifier, so the neighbouring record 43 is free while 42 is taken.
    EXPECT_EQ(LockRecord(second->file().handle(), toId(43)), 0);
    // One unlock is enough although the first handle locked the record twice: repeated locks are
    // not counted.
    UnlockRecord(first->file().handle(), record);
    EXPECT_EQ(LockRecord(second->file().handle(), record), 0);
}

TEST(CommitTest, ReadOnlyOpenerCannotWrite) {
    TempDir dir;
    auto table = openTable("RO", SharedWrite | CreateTable);
    ASSERT_TRUE(table);
    ASSERT_EQ(EndWrite(*table->file), 0);
    ASSERT_EQ(CloseTable(table), 0);
    auto reader = openTable("RO", SharedRead);
    ASSERT_TRUE(reader);
    // The refusal comes from the add itself and does not wait for the commit.
    EXPECT_EQ(addRow(*reader->table, 1, {"A", ""}), dos::AccessDenied);
    EXPECT_EQ(CloseTable(reader), 0);
}

// A table with rows 1..count, committed.
Model makeTable(const std::string& declared, uint32_t count) {
    auto table = openTable(declared, SharedWrite | CreateTable);
    Model model;
    for (uint32_t n = 1; n <= count; ++n) {
        model[n] = {nameFor(n), memoFor(n)};
        EXPECT_EQ(addRow(*table->table, n, model[n]), 0);
    }
    // All the rows go to disk in this single commit, so the returned model is the state before or
    // after it, with no steps between.
    EXPECT_EQ(EndWrite(*table->file), 0);
    EXPECT_EQ(CloseTable(table), 0);
    return model;
}

TEST(CommitTest, CommittedRowsSurviveReopening) {
    TempDir dir;
    const Model model = makeTable("T", 300);
    EXPECT_EQ(readBack("T"), model);
    // Each opener, including the one inside readBack, has to take itself off the list of open
    // files when it closes.
    EXPECT_EQ(openFiles().size(), 0u);
}

TEST(CommitTest, WriteErrorDropsTheChangesAndReportsTheError) {
    TempDir dir;
    const Model before = makeTable("T", 50);
    FaultFileIo fault;
    // Installed before the table is opened, and removed only after it is closed, so one file layer
    // sees every call for this handle.
    setFileIo(&fault);
    {
        auto table = openTable("T", SharedWrite);
        ASSERT_TRUE(table);
        ASSERT_EQ(addRow(*table->table, 900, {"NEW", "memo"}), 0);
        // Restarts the counting after the open and the add, so write 1 is the first write of the
        // commit.
        fault.reset();
        fault.failWriteAt(1, dos::DiskFull);
        EXPECT_EQ(EndWrite(*table->file), dos::DiskFull);
        // The file is read again from disk: the add is gone.
        ASSERT_EQ(BeginAccess(*table->file), 0);
        EXPECT_EQ(readModel(*table->table), before);
        EXPECT_EQ(EndWrite(*table->file), 0);
        EXPECT_EQ(CloseTable(table), 0);
    }
    setFileIo(nullptr);
    // A fresh opener on the normal file layer confirms that the disk, and not just the open
    // table's memory, holds the old rows.
    EXPECT_EQ(readBack("T"), before);
}

// Opens at the physical level, below the code that completes a log, so looking at the header does
// not change what the test is about to check. If the open fails, an empty header lets the caller
// go on to its own checks.
SbyHeader diskHeader(const std::string& path) {
    std::unique_ptr<SbyPhysicalFile> file;
    EXPECT_EQ(SbyPhysicalFile::OpenPhysical(path, "", SharedRead, file), 0);
    return file ? file->header() : SbyHeader{};
}

TEST(CommitTest, PreparedLogIsReadByReadersAndCompletedByTheNextWriter) {
    TempDir dir;
    Model model = makeTable("P", 200);
    // A process that stops after preparing, before applying.
    ASSERT_EQ(runChild([] {
                  auto table = openTable("P", SharedWrite);
                  for (uint32_t n = 1000; n < 1100; ++n)
                      addRow(*table->table, n, {"P", memoFor(n)});
                  std::map<uint32_t, SbyId> numbers;
                  // Deleting needs the record's identifier, not its row number, so the rows are
                  // read first to map one to the other.
                  readModel(*table->table, &numbers);
                  EXPECT_EQ(DeleteRecord(*table->table, numbers.at(5)), 0);
                  // The child leaves through _exit, which runs no destructors. Nothing closes the
                  // table or finishes the commit, and the prepared log stays in the file.
                  if (Prepare(*table->file) != 0) _exit(1);
                  _exit(0);
              }),
              0);
    // The parent repeats the child's changes in its own model: 200 rows, plus 100 added, less row
    // 5, makes 299.
    for (uint32_t n = 1000; n < 1100; ++n) model[n] = {"P", memoFor(n)};
    model.erase(5);
    const std::string path = std::filesystem::current_path().string() + "/P.SBY";
    const SbyHeader prepared = diskHeader(path);
    ASSERT_NE(prepared.logStart, prepared.logEnd);
    // A reader reads the committed state through the log and writes nothing.
    EXPECT_EQ(readBack("P", SharedRead), model);
    const SbyHeader afterReader = diskHeader(path);
    EXPECT_EQ(afterReader.logStart, prepared.logStart);
    EXPECT_EQ(afterReader.logEnd, prepared.logEnd);
    // A writer completes the log.
    EXPECT_EQ(readBack("P", SharedWrite), model);
    const SbyHeader applied = diskHeader(path);
    EXPECT_EQ(applied.logStart, applied.logEnd);
    // Completing the log raises the counter by exactly one, and the reader before it and the
    // writer's own empty EndWrite add nothing.
    EXPECT_EQ(applied.changeCounter, prepared.changeCounter + 1);
    EXPECT_EQ(readBack("P", SharedRead), model);
}

TEST(CommitTest, ReaderThroughTheLogSeesAnotherUsersCompletionAndCut) {
    TempDir dir;
    Model model = makeTable("Q", 100);
    ASSERT_EQ(runChild([] {
                  auto table = openTable("Q", SharedWrite);
                  for (uint32_t n = 500; n < 600; ++n) addRow(*table->table, n, {"Q", memoFor(n)});
                  _exit(Prepare(*table->file));
              }),
              0);
    for (uint32_t n = 500; n < 600; ++n) model[n] = {"Q", memoFor(n)};
    // This reader stays open across the other process's work, so its second access has to notice
    // that the log it read through is gone.
    auto reader = openTable("Q", SharedRead);
    ASSERT_TRUE(reader);
    ASSERT_EQ(BeginAccess(*reader->file), 0);
    EXPECT_EQ(readModel(*reader->table), model);
    // Gives up the reader slot. While it is held, the child below could not take the writer lock.
    EXPECT_EQ(EndWrite(*reader->file), 0);
    // Another process completes the log and cuts the file to its logical length.
    ASSERT_EQ(runChild([] { _exit(readBack("Q", SharedWrite).size() == 200 ? 0 : 1); }), 0);
    ASSERT_EQ(BeginAccess(*reader->file), 0);
    EXPECT_EQ(readModel(*reader->table), model);
    EXPECT_EQ(EndWrite(*reader->file), 0);
    EXPECT_EQ(CloseTable(reader), 0);
}

} // namespace
} // namespace qz::sby::test

namespace qz::sby::test {
namespace {

using qz::test::TempDir;

// Joins two tables to one transaction and adds one uncommitted row to each: 700 to TA and 701 to
// TB. Each test then ends the transaction in its own way and compares the files with before or
// after.
class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        before[0] = makeTable("TA", 40);
        before[1] = makeTable("TB", 20);
        for (int i = 0; i < 2; ++i) {
            tables[i] = openTable(i == 0 ? "TA" : "TB", SharedWrite);
            ASSERT_TRUE(tables[i]);
            // Ends the access left from opening, so the file joins the transaction with no
            // operation under way.
            EXPECT_EQ(EndWrite(*tables[i]->file), 0);
            ASSERT_EQ(transaction().Join(*tables[i]->file), 0);
        }
        for (int i = 0; i < 2; ++i) {
            after[i] = before[i];
            after[i][700 + uint32_t(i)] = {"TX", "in a transaction"};
            ASSERT_EQ(addRow(*tables[i]->table, 700 + uint32_t(i), after[i][700 + uint32_t(i)]), 0);
        }
    }
    void TearDown() override {
        for (auto& table : tables)
            if (table) {
                EXPECT_EQ(CloseTable(table), 0);
            }
        setFileIo(nullptr);
    }
    // The transaction numbers the control file still holds.
    static size_t pendingTransactions() {
        std::unique_ptr<SbyOpenFile> control;
        // A control file that cannot be opened counts as no pending transactions, so a result of 0
        // does not prove that the file exists.
        if (OpenSbyFile("stormbay.scf", "", SharedRead, control) != 0) return 0;
        EXPECT_EQ(BeginAccess(*control), 0);
        size_t count = 0;
        // Walks the keys in order: the empty key comes before the first record, and each key found
        // leads to the next one.
        for (auto r = control->tree->After(""); r; r = control->tree->After(r->key())) ++count;
        EXPECT_EQ(EndWrite(*control), 0);
        return count;
    }
    void closeBoth() {
        for (auto& table : tables) EXPECT_EQ(CloseTable(table), 0);
    }
    TempDir dir;
    Model before[2], after[2];
    std::unique_ptr<SbyOpenTable> tables[2];
};

TEST_F(TransactionTest, CommitMakesBothFilesChangeAndEmptiesTheControlFile) {
    EXPECT_EQ(transaction().Commit(), 0);
    EXPECT_FALSE(transaction().active());
    EXPECT_TRUE(tables[0]->file->file().readOnlyMode());
    closeBoth();
    EXPECT_EQ(readBack("TA"), after[0]);
    EXPECT_EQ(readBack("TB"), after[1]);
    EXPECT_EQ(pendingTransactions(), 0u);
}

TEST_F(TransactionTest, RollbackDropsTheChangesOfEveryFile) {
    transaction().Rollback();
    EXPECT_FALSE(transaction().active());
    // Checks the table that is still open first, since the rollback must also clear the change
    // from memory. The files are read afresh afterwards.
    ASSERT_EQ(BeginAccess(*tables[0]->file), 0);
    EXPECT_EQ(readModel(*tables[0]->table), before[0]);
    EXPECT_EQ(EndWrite(*tables[0]->file), 0);
    closeBoth();
    EXPECT_EQ(readBack("TA"), before[0]);
    EXPECT_EQ(readBack("TB"), before[1]);
}

TEST_F(TransactionTest, FailedPrepareLeavesEveryFileAsBefore) {
    FailingFileIo failing;
    // Only TB fails. TA can be written without error and must still return to its old state.
    failing.failing = tables[1]->file->file().handle();
    setFileIo(&failing);
    EXPECT_EQ(transaction().Commit(), dos::DiskFull);
    // The normal layer comes back before the tables are closed, so closing meets no failing
    // writes.
    setFileIo(nullptr);
    closeBoth();
    EXPECT_EQ(readBack("TA"), before[0]);
    EXPECT_EQ(readBack("TB"), before[1]);
    // Every file is back in its old state: the control file forgets the number.
    EXPECT_EQ(pendingTransactions(), 0u);
}

TEST_F(TransactionTest, OneChangedFileCommitsAlone) {
    // TB stays in the transaction but has nothing to write, which leaves TA as the only changed
    // file.
    DropChanges(*tables[1]->file);
    EXPECT_EQ(transaction().Commit(), 0);
    closeBoth();
    EXPECT_EQ(readBack("TA"), after[0]);
    EXPECT_EQ(readBack("TB"), before[1]);
    // Checks for the file itself, because a count of pending transactions would be 0 for an empty
    // control file too. A single changed file needs no shared record of the decision.
    EXPECT_FALSE(std::filesystem::exists("stormbay.scf"));
}

} // namespace
} // namespace qz::sby::test
