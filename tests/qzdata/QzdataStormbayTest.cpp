#include "drivers/stormbay/Commit.h"
#include "drivers/stormbay/OpenFile.h"
#include "drivers/stormbay/RecordKeys.h"
#include "drivers/stormbay/Transaction.h"
#include "drivers/stormbay/Tree.h"
#include "platform/core/FaultFileIo.h"
#include "tests/stormbay/CommitSupport.h"
#include "tests/stormbay/ProcessSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace qz::sby {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status;
    std::string out;
};

ToolRun qzdata(const std::string& arguments) {
    const std::string command = std::string(QZDATA_PROGRAM) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// What `qzdata dump NAME --csv` shows when it runs in folder.
std::string dumpFrom(const std::string& folder, const std::string& name) {
    const std::string command =
        "cd '" + folder + "' && " + std::string(QZDATA_PROGRAM) + " dump " + name + " --csv 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Changes a copy of a file below the driver: fn gets its tree in write mode and the number
// of its table UNNAMED; the change is committed.
void damage(const std::string& path, const std::function<void(SbyFileTree&, const SbyId&)>& fn) {
    std::unique_ptr<SbyOpenFile> file;
    ASSERT_EQ(OpenSbyFile(path, "", access::ReadWrite | access::DenyAll, file), 0);
    ASSERT_EQ(BeginWrite(*file), 0);
    ASSERT_EQ(BeginAccess(*file), 0);
    const auto named = file->tree->Find(asKey(tableNameKey("UNNAMED")));
    ASSERT_TRUE(named);
    SbyId table;
    std::memcpy(table.data(), named->data().data(), table.size());
    fn(*file->tree, table);
    ASSERT_EQ(EndWrite(*file), 0);
}

// A seeded data set shared by the cases; each damages copies of its files.
class QzdataStormbay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        seeded = new qz::test::TempDir(false);
        const ToolRun run = qzdata("seed " + seeded->path() + " --customers 300 --seed 7");
        ASSERT_EQ(run.status, 0) << run.out;
    }
    static void TearDownTestSuite() {
        delete seeded;
        seeded = nullptr;
    }
    std::string copy(const std::string& name) {
        fs::copy_file(seeded->file(name), dir.file(name));
        return dir.file(name);
    }

    static qz::test::TempDir* seeded;
    qz::test::TempDir dir;
};
qz::test::TempDir* QzdataStormbay::seeded = nullptr;

TEST_F(QzdataStormbay, TheSeededFilesAreSoundAndReproducible) {
    for (const char* name : {"CUSTOMER", "EMPLOYEE", "WORKORDR", "WRKORDR", "PROC"}) {
        const ToolRun run = qzdata("check " + seeded->file(name) + ".SBY");
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("consistent"), std::string::npos) << run.out;
    }
    const ToolRun again = qzdata("seed " + dir.path() + "/again --customers 300 --seed 7");
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(qzdata("dump " + seeded->file("CUSTOMER.SBY") + " --csv").out,
              qzdata("dump " + dir.path() + "/again/CUSTOMER.SBY --csv").out);
    EXPECT_EQ(qzdata("seed " + dir.path() + "/again").status, 1); // files already there
}

TEST_F(QzdataStormbay, TablesAndDumps) {
    const ToolRun tables = qzdata("tables " + seeded->file("WRKORDR.SBY"));
    EXPECT_EQ(tables.status, 0);
    EXPECT_EQ(tables.out.rfind("table | records | fields | keys | memos\nWORKDTL | ", 0), 0u)
        << tables.out;
    EXPECT_NE(tables.out.find("\nWORKRCMD | "), std::string::npos);

    const ToolRun customers = qzdata("dump " + seeded->file("CUSTOMER.SBY") + " --csv");
    EXPECT_EQ(customers.status, 0);
    EXPECT_EQ(customers.out.rfind("CUS:CUSTOMER_ID,CUS:FIRSTNAME,CUS:LASTNAME,", 0), 0u);
    EXPECT_EQ(std::count(customers.out.begin(), customers.out.end(), '\n'), 301);
    const ToolRun orders = qzdata("dump " + seeded->file("WORKORDR.SBY"));
    for (const char* status : {"| Open |", "| Completed |", "| Cancelled |"})
        EXPECT_NE(orders.out.find(status), std::string::npos) << status;
    EXPECT_NE(orders.out.find("| WRK:COMMENT\n"), std::string::npos);

    const ToolRun several = qzdata("dump " + seeded->file("WRKORDR.SBY"));
    EXPECT_EQ(several.status, 1);
    EXPECT_NE(several.out.find("WORKDTL, WORKRCMD"), std::string::npos) << several.out;
    const ToolRun missing = qzdata("check " + dir.file("NOSUCH.SBY"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("NOSUCH.SBY: error 2: File not found"), std::string::npos)
        << missing.out;
}

TEST_F(QzdataStormbay, CheckNamesAFlippedByteInADataPage) {
    const std::string path = copy("CUSTOMER.SBY");
    std::string bytes = contents(path);
    const size_t at = bytes.find("C000150");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 4] ^= 0x08;
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    const ToolRun run = qzdata("check " + path);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("table UNNAMED: key 0: record "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" has no entry"), std::string::npos) << run.out;
}

TEST_F(QzdataStormbay, CheckNamesAMissingKeyEntryAndRebuildRestoresIt) {
    const std::string path = copy("CUSTOMER.SBY");
    damage(path, [](SbyFileTree& tree, const SbyId& table) {
        const auto entry = tree.After(asKey(keyEntryPrefix(table, 1)));
        ASSERT_TRUE(entry);
        tree.Remove(entry->key());
    });
    ToolRun run = qzdata("check " + path);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("table UNNAMED: key 1: record "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("table UNNAMED: key 1: count 300, entries 299"), std::string::npos)
        << run.out;
    run = qzdata("rebuild " + path);
    EXPECT_EQ(run.status, 0) << run.out;
    run = qzdata("check " + path);
    EXPECT_EQ(run.status, 0) << run.out;
}

TEST_F(QzdataStormbay, CheckNamesAWrongCount) {
    const std::string path = copy("CUSTOMER.SBY");
    damage(path, [](SbyFileTree& tree, const SbyId& table) {
        tree.Insert(makeRecord(countRecordKey(table, kind::Data), countRecordData({305, 0})));
    });
    const ToolRun run = qzdata("check " + path);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("table UNNAMED: data count 305, records 300"), std::string::npos)
        << run.out;
}

// A transaction over two files cut off at every write: the data tool shows the same state
// of both files, before or after the transaction, from their folder, from a folder beside it
// and from the root.
TEST(QzdataTransaction, DumpShowsTheSameDataFromEveryDirectory) {
    using namespace qz::sby::test;
    qz::test::TempDir home;
    fs::create_directory("away");
    for (const auto& [name, rows] : {std::pair{"A", 30u}, {"B", 10u}}) {
        auto table = openTable(name, SharedWrite | CreateTable);
        for (uint32_t n = 1; n <= rows; ++n) ASSERT_EQ(addRow(*table->table, n, {"R", "m"}), 0);
        ASSERT_EQ(EndWrite(*table->file), 0);
        ASSERT_EQ(CloseTable(table), 0);
        fs::copy_file(std::string(name) + ".SBY", std::string(name) + "0.SBY");
    }
    // The transaction; with kill set the child dies at that write.
    const auto transact = [](uint64_t kill) {
        return runChild([kill] {
            FaultFileIo fault;
            setFileIo(&fault);
            TablePair pair = openPair();
            joinPair(pair);
            addRow(*pair.a->table, 100, {"LINE", "of the order"});
            addRow(*pair.b->table, 100, {"ORDER", "with its line"});
            fault.reset();
            fault.onWrite([kill](uint64_t n) {
                if (n == kill) _exit(1);
            });
            _exit(transaction().Commit());
        });
    };
    const auto dumps = [&](const std::string& folder, const std::string& prefix) {
        return dumpFrom(folder, prefix + "A.SBY") + dumpFrom(folder, prefix + "B.SBY");
    };
    const std::string before = dumps(home.path(), "");
    ASSERT_EQ(transact(0), 0);
    const std::string after = dumps(home.path(), "");
    ASSERT_NE(before, after);
    int cuts = 0;
    for (uint64_t k = 1;; ++k) {
        fs::copy_file("A0.SBY", "A.SBY", fs::copy_options::overwrite_existing);
        fs::copy_file("B0.SBY", "B.SBY", fs::copy_options::overwrite_existing);
        fs::remove("stormbay.scf");
        if (transact(k) == 0) break;
        ++cuts;
        const std::string away = dumps(home.file("away"), "../");
        const std::string fromRoot = dumps("/", home.path() + "/");
        EXPECT_TRUE(away == before || away == after) << "write " << k << ":\n" << away;
        EXPECT_EQ(fromRoot, away) << "write " << k;
        EXPECT_EQ(dumps(home.path(), ""), away) << "write " << k;
    }
    EXPECT_GT(cuts, 10);
}

} // namespace
} // namespace qz::sby
