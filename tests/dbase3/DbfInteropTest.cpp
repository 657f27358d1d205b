// Tables this engine writes, read by other DBF programs, and tables they write, read here.
#include "drivers/dbase3/DbfTable.h"
#include "tests/dbase3/XbTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace qz::xb {
namespace {

using test::fieldNumber;
using test::fieldText;

// Checks table exchange with Python, Perl and dbview in both directions by running each tool
// through a shell and comparing text. For tables written here, a fixture writes one sample table
// and its memo file before each test, and the tool's listing must match a fixed string. For tables
// written elsewhere, a script creates the file and this engine dumps it as raw field text. A tool
// that is not installed skips its test rather than failing it. Files go by bare names, so the
// engine and the tools must share one working directory.
constexpr const char* Python = "/usr/bin/python3";

struct ToolRun {
    // The raw value from pclose, not an exit code: 0 means the command exited normally with 0, and
    // -1 stays when the pipe could not be opened.
    int status;
    std::string output;
};

// Error output is merged into the captured text, so a script's traceback shows up in the failure
// message. The same merging means that a warning from a tool would break an exact comparison.
ToolRun run(const std::string& command) {
    ToolRun result{-1, {}};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    // Reading to end of file before pclose lets the command finish writing; closing early could
    // end it with a broken pipe and a false status.
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    result.status = pclose(pipe);
    return result;
}

// Tries a real import, since an interpreter may be present without the module. The path check
// comes first and saves starting a shell when there is no interpreter.
bool pythonHas(const char* module) {
    return ::access(Python, X_OK) == 0 &&
           run(std::string(Python) + " -c 'import " + module + "'").status == 0;
}

// GTEST_SKIP returns from the enclosing function, so this works only directly in a test body,
// before the tool is first used.
#define REQUIRE_TOOL(present, name)                                                                \
    if (!(present)) GTEST_SKIP() << name << " is not installed";

// NAME C(12), QTY N(5), PRICE N(9,2), DUE D, OK L, NOTES M; record 2 deleted; with its memos.
void writeSample(const std::string& name, int dialect) {
    const DbfFieldDef fields[] = {{"NAME", 'C', 12, 0}, {"QTY", 'N', 5, 0}, {"PRICE", 'N', 9, 2},
                                  {"DUE", 'D', 8, 0},   {"OK", 'L', 1, 0},  {"NOTES", 'M', 10, 0}};
    ASSERT_EQ(dbfCreate(name + ".DBF", fields, dialect), 0);
    int h = -1;
    ASSERT_EQ(dbfOpen(name + ".DBF", uint16_t(dialect), h), 0);
    struct Row {
        const char* name;
        double qty, price;
        const char* due;
        uint8_t ok;
        uint32_t memo;
    } rows[] = {{"Alpha", 3, 12.5, "20240131", 'T', 1},
                {"Beta", 0, -1.25, "", 'F', 0},
                {"Gamma", 12345, -9876.54, "19991231", '?', 2}};
    // Each row puts all six fields, so no value depends on what the record buffer holds after the
    // previous append. An empty due date and a '?' logical are stored as blanks, which the readers
    // must show as missing values.
    for (const Row& row : rows) {
        uint32_t r = 0;
        ASSERT_EQ(dbfFieldPut(h, 0, row.name), 0);
        ASSERT_EQ(dbfFieldPut(h, 1, &row.qty), 0);
        ASSERT_EQ(dbfFieldPut(h, 2, &row.price), 0);
        ASSERT_EQ(dbfFieldPut(h, 3, row.due), 0);
        ASSERT_EQ(dbfFieldPut(h, 4, &row.ok), 0);
        if (row.memo)
            ASSERT_EQ(dbfFieldPut(h, 5, &row.memo), 0);
        else
            ASSERT_EQ(dbfFieldPutText(h, 5, ""), 0);
        ASSERT_EQ(dbfWrite(h, WriteAppend, r), 0);
    }
    ASSERT_EQ(dbfDelete(h, 2), 0);
    ASSERT_EQ(dbfClose(h), 0);

    // Three 512-byte blocks: block 0 is the memo header, whose first bytes give the next free
    // block, 3. Blocks 1 and 2 hold the texts that the Alpha and Gamma rows refer to by number.
    std::vector<uint8_t> memo(3 * 512, 0);
    memo[0] = 3;
    const char first[] = "first memo\x1a\x1a";
    const char second[] = "second\x1a\x1a";
    // The - 1 drops the literal's closing NUL but keeps the two 0x1A bytes that end a memo, so 12
    // bytes are copied here.
    std::memcpy(&memo[512], first, sizeof first - 1);
    std::memcpy(&memo[1024], second, sizeof second - 1);
    test::writeBytes(name + ".DBT", memo);
}

class DbfInterop : public ::testing::TestWithParam<int> {
protected:
    // Declared before the session, so it is built first and destroyed last, after the session has
    // ended.
    test::TempDir dir;
    test::EngineSession session;
    void SetUp() override { writeSample("sample", GetParam()); }
};

// dbfread keeps deleted records in a separate list, so Beta is printed last although it is record
// 2. The script starts on a new line inside the single quotes, because Python rejects a first
// statement that is indented.
TEST_P(DbfInterop, DbfreadReadsOurTable) {
    REQUIRE_TOOL(pythonHas("dbfread"), "python3-dbfread");
    const ToolRun r =
        run(std::string(Python) +
            " -c '\n"
            "from dbfread import DBF\n"
            "t = DBF(\"sample.DBF\", load=True)\n"
            "for mark, rows in ((\"\", t.records), (\"*\", t.deleted)):\n"
            "    for x in rows: print(mark + \"|\".join(str(v) for v in x.values()))\n"
            "'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "Alpha|3|12.5|2024-01-31|True|first memo\n"
                        "Gamma|12345|-9876.54|1999-12-31|None|second\n"
                        "*Beta|0|-1.25|None|False|None\n");
}

// This reader walks records in file order and includes deleted ones, so Beta stays second. The
// mark is a column of its own, hence the leading '|' on the other two lines.
TEST_P(DbfInterop, PythonDbfReadsOurTable) {
    REQUIRE_TOOL(pythonHas("dbf"), "python3-dbf");
    const ToolRun r =
        run(std::string(Python) + " -c '\n"
                                  "import dbf\n"
                                  "t = dbf.Table(\"sample.DBF\"); t.open(dbf.READ_ONLY)\n"
                                  "for x in t:\n"
                                  "    print(\"*\" if dbf.is_deleted(x) else \"\", x.name.strip(), "
                                  "x.qty, x.price, x.due, x.ok, x.notes.strip(), sep=\"|\")\n"
                                  "'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "|Alpha|3|12.5|2024-01-31|True|first memo\n"
                        "*|Beta|0|-1.25|None|False|\n"
                        "|Gamma|12345|-9876.54|1999-12-31|None|second\n");
}

// The dump leaves out the deleted record, prints a true logical as 1 and prints the unknown one as
// nothing.
TEST_P(DbfInterop, PerlXBaseReadsOurTable) {
    REQUIRE_TOOL(::access("/usr/bin/dbf_dump", X_OK) == 0, "dbf_dump (libdbd-xbase-perl)");
    const ToolRun r = run("/usr/bin/dbf_dump --fs '|' sample.DBF");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "Alpha|3|12.5|20240131|1|first memo\n"
                        "Gamma|12345|-9876.54|19991231||second\n");
}

TEST_P(DbfInterop, DbviewReadsOurTable) {
    REQUIRE_TOOL(::access("/usr/bin/dbview", X_OK) == 0, "dbview");
    // It opens lower-case names only.
    ASSERT_EQ(std::rename("sample.DBF", "sample.dbf"), 0);
    // The listing shows memo block numbers 1 and 2 instead of memo text, and keeps the stored
    // decimals, as in 12.50.
    const ToolRun r = run("/usr/bin/dbview -b -t -d '|' sample.dbf");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "Alpha|3|12.50|20240131|T|1|\n"
                        "Gamma|12345|-9876.54|19991231||2|\n");
}

// Dialect 9 pads the header after its field descriptors where dialect 1 does not, so each reader
// has to find the first record in both layouts.
INSTANTIATE_TEST_SUITE_P(Dialects, DbfInterop, ::testing::Values(1, 9));

class PeerTables : public ::testing::Test {
protected:
    test::TempDir dir;
    test::EngineSession session;

    // Every record of a table: "*" for deleted, then each field's raw text, '|' between.
    static std::string dump(const std::string& name) {
        // This helper returns a string, and ASSERT macros need a void function, so a failed open
        // is recorded with EXPECT and then left by hand.
        int h = -1;
        EXPECT_EQ(dbfOpen(name, 0, h), 0);
        if (h < 0) return {};
        uint32_t count = 0;
        EXPECT_EQ(dbfRecordCount(h, count), 0);
        std::string out;
        for (uint32_t r = 1; r <= count; ++r) {
            // A deleted record still fills the record buffer. Its status is not negative, so it
            // passes the check below and its fields are dumped like the others.
            const Result status = dbfRead(h, r);
            EXPECT_GE(status, 0);
            out += status == code::RecordDeleted ? "*" : "";
            for (size_t f = 0; f < dbfTable(h)->fields.size(); ++f)
                out += (f ? "|" : "") + fieldText(h, int(f));
            out += "\n";
        }
        EXPECT_EQ(dbfClose(h), 0);
        return out;
    }
};

// The script counts records from 0, so t[1] is record 2 here. Padding is part of the expected
// text, and Beta's empty memo still carries a block number, 2.
TEST_F(PeerTables, WeReadPythonDbfTables) {
    REQUIRE_TOOL(pythonHas("dbf"), "python3-dbf");
    const ToolRun r =
        run(std::string(Python) +
            " -c '\n"
            "import dbf\n"
            "t = dbf.Table(\"PY.DBF\", \"name C(12); qty N(5,0); price N(9,2); due D; ok L; notes "
            "M\", dbf_type=\"db3\")\n"
            "t.open(dbf.READ_WRITE)\n"
            "t.append((\"Alpha\", 3, 12.5, dbf.Date(2024,1,31), True, \"first memo\"))\n"
            "t.append((\"Beta\", 0, -1.25, None, False, \"\"))\n"
            "dbf.delete(t[1])\n"
            "t.close()\n"
            "'");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(dump("PY.DBF"), "Alpha       |    3|    12.50|20240131|T|         1\n"
                              "*Beta        |    0|    -1.25|        |F|         2\n");
    // The dump compares only stored characters; this second open checks that the same bytes
    // convert to a number and a memo block.
    int h = -1;
    ASSERT_EQ(dbfOpen("PY.DBF", 0, h), 0);
    ASSERT_EQ(dbfRead(h, 1), 0);
    EXPECT_DOUBLE_EQ(fieldNumber(h, 2), 12.5);
    uint32_t block = 0;
    EXPECT_EQ(dbfFieldGet(h, 5, &block), 0);
    EXPECT_EQ(block, 1u);
    EXPECT_EQ(dbfClose(h), 0);
}

// The undefined date must arrive as eight blanks and the logical 0 as F. There is no memo field,
// so the table stands without a memo file.
TEST_F(PeerTables, WeReadPerlXBaseTables) {
    REQUIRE_TOOL(run("perl -MXBase -e 1").status == 0, "Perl XBase (libdbd-xbase-perl)");
    const ToolRun r =
        run("perl -MXBase -e '"
            "my $t = XBase->create(name => \"pl.dbf\", field_names => [\"NAME\", \"QTY\", \"DUE\", "
            "\"OK\"], field_types => [\"C\", \"N\", \"D\", \"L\"], field_lengths => [10, 6, 8, 1], "
            "field_decimals => [0, 2, 0, 0]) or die XBase->errstr;"
            "$t->set_record(0, \"Perl\", 12.5, \"20240131\", \"T\");"
            "$t->set_record(1, \"Gone\", -1, undef, 0);"
            "$t->delete_record(1); $t->close;'");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(dump("pl.dbf"), "Perl      | 12.50|20240131|T\n"
                              "*Gone      | -1.00|        |F\n");
}

} // namespace
} // namespace qz::xb
