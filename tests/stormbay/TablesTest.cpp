// Tables inside one DOS file: sharing the physical file, removal, rename, copy with memos,
// identifier counters, and the cut to the logical length at close.
#include "tests/stormbay/CommitSupport.h"
#include "tests/support/TempDir.h"

#include "drivers/stormbay/DeclaredName.h"
#include "platform/core/DosErrors.h"

#include <filesystem>

namespace qz::sby::test {
using qz::test::TempDir;
namespace {

namespace fs = std::filesystem;

// Each helper opens what it needs and closes it again before returning, so tests can check
// openFiles() without counting leftovers. Names are declared names such as "F\!ONE", table ONE in
// F.SBY, except in lastIdentifier, which takes the DOS file name itself.
class TablesTest : public ::testing::Test {
protected:
    // A table with rows first..first+count-1, committed and closed.
    Model fill(const std::string& declared, uint32_t first, uint32_t count) {
        // CreateTable also applies to a table that exists already: it is started afresh under a
        // new number, so filling a name twice replaces its rows.
        auto table = openTable(declared, SharedWrite | CreateTable);
        Model model;
        // A count of zero skips the loop but still creates the table, which the empty copy test
        // relies on.
        for (uint32_t n = first; n < first + count; ++n) {
            // The padding changes the memo length from row to row: 100 bytes for row 4, 200 for
            // row 5, none for row 6. A memo attached to a neighbouring row therefore shows up when
            // the model is compared.
            model[n] = {nameFor(n), memoFor(n) + std::string(n % 3 * 100, 'm')};
            EXPECT_EQ(addRow(*table->table, n, model[n]), 0);
        }
        EXPECT_EQ(EndWrite(*table->file), 0);
        EXPECT_EQ(CloseTable(table), 0);
        return model;
    }
    // Records are keyed by table number, so comparing numbers tells a table that was kept or
    // renamed from one that was created anew.
    static SbyId tableNumber(const std::string& declared) {
        auto table = openTable(declared, SharedRead);
        const SbyId number = table ? table->table->number : SbyId{};
        EXPECT_EQ(EndWrite(*table->file), 0);
        EXPECT_EQ(CloseTable(table), 0);
        return number;
    }
    // Opens the physical file without any table and reads the identifier counter from its header.
    // A failed open is reported and yields 0.
    static uint32_t lastIdentifier(const std::string& path) {
        std::unique_ptr<SbyPhysicalFile> file;
        EXPECT_EQ(SbyPhysicalFile::OpenPhysical(path, "", SharedRead, file), 0);
        return file ? idValue(file->header().lastIdentifier) : 0;
    }
    // Returns the result of the open, for tests that expect it to fail; a table that does open is
    // closed again at once.
    static int openRc(const std::string& declared, uint16_t mode = SharedRead) {
        std::unique_ptr<SbyOpenTable> table;
        const int rc = OpenTable(declared, "", testDef(), SbyCharset::Ansi, mode, table);
        if (rc == 0) {
            EXPECT_EQ(CloseTable(table), 0);
        }
        return rc;
    }
    TempDir dir;
};

TEST_F(TablesTest, TwoTablesOfOneDosFileShareOneHandle) {
    auto detail = openTable("WRKORDR\\!WORKDTL", SharedWrite | CreateTable);
    auto rcmd = openTable("WRKORDR\\!WORKRCMD", SharedWrite | CreateTable);
    ASSERT_TRUE(detail && rcmd);
    EXPECT_EQ(detail->file, rcmd->file);
    EXPECT_EQ(openFiles().size(), 1u);
    EXPECT_EQ(detail->path, fs::current_path().string() + "/WRKORDR.SBY");
    EXPECT_EQ(detail->name, "WORKDTL");
    EXPECT_NE(detail->table->number, rcmd->table->number);
    EXPECT_EQ(addRow(*detail->table, 1, {"D", "x"}), 0);
    EXPECT_EQ(addRow(*rcmd->table, 1, {"R", "y"}), 0);
    // One EndWrite is enough for the rows added through both tables, because they share the
    // physical file.
    EXPECT_EQ(EndWrite(*detail->file), 0);
    EXPECT_EQ(CloseTable(detail), 0);
    // The file stays open as long as one of its tables does, and leaves openFiles() only with the
    // last close.
    EXPECT_EQ(openFiles().size(), 1u);
    EXPECT_EQ(CloseTable(rcmd), 0);
    EXPECT_EQ(openFiles().size(), 0u);
    EXPECT_EQ(readBack("WRKORDR\\!WORKDTL"), (Model{{1, {"D", "x"}}}));
    EXPECT_EQ(readBack("WRKORDR\\!WORKRCMD"), (Model{{1, {"R", "y"}}}));
}

TEST_F(TablesTest, CreatingAnExistingTableStartsItAfresh) {
    fill("AGAIN\\!T", 1, 30);
    const Model keep = fill("AGAIN\\!KEEP", 100, 10);
    // Has to be read before the table is created again, since the name leads to the new number
    // afterwards.
    const SbyId old = tableNumber("AGAIN\\!T");
    const Model fresh = fill("AGAIN\\!T", 500, 3);
    EXPECT_NE(tableNumber("AGAIN\\!T"), old);
    EXPECT_EQ(readBack("AGAIN\\!T"), fresh);
    EXPECT_EQ(readBack("AGAIN\\!KEEP"), keep);
    // Nothing of the old table number is left in the tree.
    auto table = openTable("AGAIN\\!T", SharedRead);
    ASSERT_EQ(BeginAccess(*table->file), 0);
    // Looks for the first record at or after the start of the old number's key range. Finding
    // none, or one at or past the range's end, proves that the range is empty.
    const auto next = table->file->tree->AtOrAfter(asKey(tableStart(old)));
    EXPECT_TRUE(!next || compareKeys(next->key(), asKey(tableEnd(old))) >= 0);
    EXPECT_EQ(EndWrite(*table->file), 0);
    EXPECT_EQ(CloseTable(table), 0);
}

TEST_F(TablesTest, OpenFailsForMissingTablesAndOtherDefinitions) {
    fill("F\\!ONE", 1, 3);
    EXPECT_EQ(openRc("F\\!TWO"), 2);
    EXPECT_EQ(openRc("MISSING"), dos::FileNotFound);
    std::unique_ptr<SbyOpenTable> table;
    SbyTableDef other = testDef();
    // One key less than the table was created with is enough for the open to be refused.
    other.keys.pop_back();
    EXPECT_EQ(OpenTable("F\\!ONE", "", other, SbyCharset::Ansi, SharedRead, table), 47);
    // Failed opens must not keep the file in the list, even when the file itself could be opened.
    EXPECT_EQ(openFiles().size(), 0u);
}

TEST_F(TablesTest, RemovingTheLastTableDeletesTheFile) {
    const Model one = fill("R\\!ONE", 1, 20);
    fill("R\\!TWO", 100, 20);
    EXPECT_EQ(RemoveTable("R\\!TWO", ""), 0);
    // ONE still lives in the file, so removing TWO takes out only that table's records.
    EXPECT_TRUE(fs::exists("R.SBY"));
    EXPECT_EQ(openRc("R\\!TWO"), 2);
    EXPECT_EQ(readBack("R\\!ONE"), one);
    EXPECT_EQ(RemoveTable("R\\!ONE", ""), 0);
    EXPECT_FALSE(fs::exists("R.SBY"));
    EXPECT_EQ(openFiles().size(), 0u);
}

TEST_F(TablesTest, RenameInsideTheFileKeepsTheTableNumber) {
    const Model rows = fill("N\\!OLD", 1, 30);
    fill("N\\!OTHER", 50, 5);
    const SbyId number = tableNumber("N\\!OLD");
    EXPECT_EQ(RenameTable("N\\!OLD", "", "N\\!NEW"), 0);
    EXPECT_EQ(openRc("N\\!OLD"), 2);
    // Only the name changes; the records stay under their number and need not be rewritten.
    EXPECT_EQ(tableNumber("N\\!NEW"), number);
    EXPECT_EQ(readBack("N\\!NEW"), rows);
    // Onto an existing table a rename is refused.
    EXPECT_EQ(RenameTable("N\\!NEW", "", "N\\!OTHER"), dos::AccessDenied);
    // The refused rename must leave the source complete and still reachable under its name.
    EXPECT_EQ(readBack("N\\!NEW"), rows);
}

TEST_F(TablesTest, CopyIntoAnotherFileKeepsEveryMemoWithItsRecord) {
    const Model rows = fill("SRC\\!T", 1, 80);
    // Filler rows 1 to 40 also overlap the source's row numbers, so the copy must not mix the two
    // tables.
    fill("DST\\!FILLER", 1, 40); // the target's counter is well ahead of the source's
    EXPECT_EQ(CopyTable("SRC\\!T", "", "DST\\!T"), 0);
    EXPECT_EQ(readBack("DST\\!T"), rows);
    EXPECT_EQ(readBack("SRC\\!T"), rows);
    // Copying again replaces the target table.
    EXPECT_EQ(CopyTable("SRC\\!T", "", "DST\\!T"), 0);
    EXPECT_EQ(readBack("DST\\!T"), rows);
    // A move to another file leaves nothing behind.
    EXPECT_EQ(RenameTable("SRC\\!T", "", "MOVED\\!T"), 0);
    EXPECT_EQ(readBack("MOVED\\!T"), rows);
    EXPECT_EQ(openRc("SRC\\!T"), 2);
}

TEST_F(TablesTest, CopiedRecordsTakeNumbersAboveTheTargetCounter) {
    fill("LOW\\!T", 1, 10);
    fill("HIGH\\!T", 1, 200);
    // The counter is taken before the copy, as the copied records have to be numbered above it.
    const uint32_t before = lastIdentifier("LOW.SBY");
    EXPECT_EQ(CopyTable("HIGH\\!T", "", "LOW\\!COPY"), 0);
    // Numbers stored in LOW are all at or below its counter, so new records never collide.
    auto table = openTable("LOW\\!COPY", SharedWrite);
    EXPECT_EQ(addRow(*table->table, 9999, {"NEXT", "after the copy"}), 0);
    EXPECT_EQ(EndWrite(*table->file), 0);
    EXPECT_EQ(findings(CheckTable(*table->table)), "");
    // After the insert the table's current record is the new row, whose number has to lie above
    // the counter from before the copy.
    EXPECT_GT(idValue(table->table->current), before);
    EXPECT_EQ(CloseTable(table), 0);
    // The 200 copied rows and the one added afterwards.
    EXPECT_EQ(readBack("LOW\\!COPY").size(), 201u);
}

TEST_F(TablesTest, CopyingAnEmptyTableNeverLowersTheCounter) {
    fill("EMPTY\\!T", 1, 0);
    fill("BUSY\\!T", 1, 100);
    const uint32_t before = lastIdentifier("BUSY.SBY");
    EXPECT_EQ(CopyTable("EMPTY\\!T", "", "BUSY\\!E"), 0);
    // The copy may raise the target's counter or leave it alone, but must not replace it with the
    // one of the source.
    EXPECT_GE(lastIdentifier("BUSY.SBY"), before);
    EXPECT_EQ(readBack("BUSY\\!E"), Model{});
}

TEST_F(TablesTest, NamesWithoutTablePartsCopyAndRenameTheDosFile) {
    const Model rows = fill("WHOLE", 1, 25);
    fs::create_directory("sub");
    // A target ending in a slash names a directory, and the copy keeps the file name WHOLE in it.
    EXPECT_EQ(CopyTable("WHOLE", "", "sub/"), 0);
    EXPECT_EQ(readBack("sub/WHOLE"), rows);
    EXPECT_EQ(RenameTable("WHOLE", "", "OTHER"), 0);
    // Without a table part the DOS file itself is renamed, so the old file must be gone as well.
    EXPECT_FALSE(fs::exists("WHOLE.SBY"));
    EXPECT_EQ(readBack("OTHER"), rows);
}

TEST_F(TablesTest, CloseCutsTheFileToItsLogicalLength) {
    fill("CUT", 1, 400);
    {
        auto table = openTable("CUT", SharedWrite);
        std::map<uint32_t, SbyId> numbers;
        // Collects the record numbers first, so that the deletions below do not disturb the
        // reading of the table.
        readModel(*table->table, &numbers);
        for (const auto& [n, r] : numbers) ASSERT_EQ(DeleteRecord(*table->table, r), 0);
        EXPECT_EQ(EndWrite(*table->file), 0);
        // The cut happens at close, so the size on disk can be compared only after this block.
        EXPECT_EQ(CloseTable(table), 0);
    }
    std::unique_ptr<SbyPhysicalFile> file;
    ASSERT_EQ(SbyPhysicalFile::OpenPhysical("CUT.SBY", "", SharedRead, file), 0);
    // Compares the size the file system reports with the length the file works out for itself; a
    // tail left after the deletions would make them differ.
    EXPECT_EQ(fs::file_size("CUT.SBY"), file->LogicalLength());
    EXPECT_EQ(readBack("CUT"), Model{});
}

} // namespace
} // namespace qz::sby::test
