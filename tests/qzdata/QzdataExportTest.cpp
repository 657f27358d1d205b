#include "tests/support/TempDir.h"
#include "tools/qzdata/DbfFieldNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace qz::qzdata {
namespace {

namespace fs = std::filesystem;

constexpr const char* IndexDump = "/usr/bin/index_dump";
constexpr const char* SystemPython = "/usr/bin/python3";

struct ToolRun {
    int status;
    std::string out;
};

ToolRun run(const std::string& command) {
    // Standard error joins the output, so failed assertions can show the tool's messages. A
    // command that must keep them apart has to redirect them itself, as withMessagesIn() does.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The tool under a time limit, so a run that would never end fails the test instead of hanging.
std::string tool() {
    // timeout exits with 124 when the limit is hit, which matches neither the 0 nor the 1 the
    // tests expect.
    return std::string("timeout 60 ") + QZDATA_PROGRAM;
}

ToolRun qzdata(const std::string& arguments) {
    return run(tool() + " " + arguments);
}

// Single quotes keep the shell from touching the backslash and the '!' in names such as
// WRKORDR.SBY\!WORKDTL. The text itself must hold no single quote.
std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool peersPresent() {
    return ::access(IndexDump, X_OK) == 0 &&
           run(std::string(SystemPython) + " -c 'import dbf'").status == 0;
}

// Compares every row of a DBF, memos included, with the CSV dump of the table it came from:
// texts without their trailing blanks, numbers by value. The dump shows an array in one cell,
// its elements separated by ';' (argument 3 lists those cells); the DBF has a field per element.
constexpr const char* kCompareRows = R"(import csv, dbf, sys
table = dbf.Table(sys.argv[1])
table.open()
with open(sys.argv[2], newline='') as f:
    dumped = list(csv.reader(f))[1:]
arrays = [int(n) for n in sys.argv[3].split(',') if n]
def cells(row):
    out = []
    for number, cell in enumerate(row):
        out.extend(cell.split(';') if number in arrays else [cell])
    return out
def same(value, text):
    if isinstance(value, (int, float)):
        return abs(float(value) - float(text)) <= 1e-9 * max(1.0, abs(float(text)))
    return (value or '').rstrip() == text.rstrip()
print('rows', len(table), 'dumped', len(dumped))
for number, (record, row) in enumerate(zip(table, dumped), 1):
    want = cells(row)
    got = [record[name] for name in table.field_names]
    if len(got) != len(want) or not all(same(g, w) for g, w in zip(got, want)):
        print('record', number, 'differs:', got, want)
)";

// Every key of an index in order, and the records it lists, as another program reads them.
struct IndexListing {
    bool ordered = true;
    std::vector<uint32_t> records;
};

// Takes each output line apart at its last blank, because a key may contain blanks: "AB CD 12" is
// the key "AB CD" and record 12. Lines without a blank are passed over. The order of the keys is
// judged as they come, and equal neighbours pass; only afterwards are the record numbers sorted,
// so that a caller can compare them with 1, 2, 3 and so on.
IndexListing listIndex(const std::string& index) {
    const ToolRun dumped = run(std::string(IndexDump) + " " + quoted(index) + " KEY");
    IndexListing listing;
    std::string previous;
    for (const std::string& line : lines(dumped.out)) {
        const size_t space = line.find_last_of(' ');
        if (space == std::string::npos) continue;
        const std::string key = line.substr(0, space);
        if (!listing.records.empty() && key < previous) listing.ordered = false;
        previous = key;
        listing.records.push_back(uint32_t(std::stoul(line.substr(space + 1))));
    }
    std::sort(listing.records.begin(), listing.records.end());
    return listing;
}

// seeded is made once and shared by the tests of the suite; dir is new for each test, because
// GoogleTest builds a new fixture object each time.
class QzdataExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        seeded = new qz::test::TempDir(false);
        const ToolRun seed = qzdata("seed " + seeded->path() + " --customers 300 --seed 7");
        ASSERT_EQ(seed.status, 0) << seed.out;
    }
    static void TearDownTestSuite() {
        delete seeded;
        seeded = nullptr;
    }
    static std::string source(const std::string& table) { return quoted(seeded->file(table)); }

    static qz::test::TempDir* seeded;
    qz::test::TempDir dir{false};
};
qz::test::TempDir* QzdataExport::seeded = nullptr;

TEST_F(QzdataExport, EverySeededTableReadsRightInTheToolAndInOtherPrograms) {
    if (!peersPresent()) GTEST_SKIP() << "index_dump or python3-dbf is not installed";
    // indexes is the number of .NDX files the export must leave beside the table. arrays counts
    // cells from 0, so "3,4" is the fourth and fifth cell of a row, which the script splits at
    // ';'. A name with \! picks one table out of a file that holds several.
    const struct {
        const char* table;
        const char* dbf;
        size_t indexes;
        const char* arrays; // the dump's cells that hold arrays
    } tables[] = {
        {"CUSTOMER.SBY", "CUSTOMER", 2, ""},
        {"EMPLOYEE.SBY", "EMPLOYEE", 1, ""},
        {"PROC.SBY", "PROC", 1, "3,4"},
        {"WORKORDR.SBY", "WORKORDR", 5, ""},
        {"WRKORDR.SBY\\!WORKDTL", "WORKDTL", 3, ""},
        {"WRKORDR.SBY\\!WORKRCMD", "WORKRCMD", 2, ""},
    };
    {
        std::ofstream script(dir.file("compare.py"));
        script << kCompareRows;
    }
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table);
        // One folder a table: the check takes every index beside a table as one of its own.
        const std::string folder = dir.file(t.dbf);
        fs::create_directory(folder);
        const std::string dbf = folder + "/" + t.dbf + ".DBF";
        const ToolRun exported = qzdata("export " + source(t.table) + " " + quoted(dbf));
        ASSERT_EQ(exported.status, 0) << exported.out;

        const ToolRun check = qzdata("check " + quoted(dbf));
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_NE(check.out.find("consistent"), std::string::npos) << check.out;

        // The DBF holds the stored serials of dates and times.
        const ToolRun dump = qzdata("dump " + source(t.table) + " --raw --csv");
        ASSERT_EQ(dump.status, 0) << dump.out;
        // One line is the header. Lines are counted, not CSV rows, so this relies on no dumped
        // cell holding a line break.
        const size_t records = lines(dump.out).size() - 1;
        size_t indexes = 0;
        for (const std::string& name : entries(folder)) {
            if (name.size() < 4 || name.substr(name.size() - 4) != ".NDX") continue;
            SCOPED_TRACE(name);
            ++indexes;
            const IndexListing listing = listIndex(folder + "/" + name);
            EXPECT_TRUE(listing.ordered);
            // Stops here on a wrong count, as the loop below indexes up to records. The sorted
            // numbers must be exactly 1 to records, so an index that misses a record or lists one
            // twice fails.
            ASSERT_EQ(listing.records.size(), records);
            for (size_t r = 0; r < records; ++r) EXPECT_EQ(listing.records[r], r + 1);
        }
        EXPECT_EQ(indexes, t.indexes);

        {
            std::ofstream csv(dir.file("dump.csv"), std::ios::binary);
            csv << dump.out;
        }
        const ToolRun compared =
            run(std::string(SystemPython) + " " + quoted(dir.file("compare.py")) + " " +
                quoted(dbf) + " " + quoted(dir.file("dump.csv")) + " " + quoted(t.arrays));
        const std::string counts =
            "rows " + std::to_string(records) + " dumped " + std::to_string(records) + "\n";
        // The script prints one more line for each differing record, and Python's errors land in
        // the same output, so equality with the count line alone means that all rows agree.
        EXPECT_EQ(compared.out, counts);
    }
}

TEST_F(QzdataExport, LongFieldNamesBecomeUniqueTenCharacterNames) {
    const std::string dbf = dir.file("ORDERS.DBF");
    ASSERT_EQ(qzdata("export " + source("WORKORDR.SBY") + " " + quoted(dbf)).status, 0);
    const std::vector<std::string> header = lines(qzdata("dump " + quoted(dbf) + " --csv").out);
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(header[0], "WO_NUMBER,CUSTOMERID,SCHEDULED_,SCHEDULED1,TIME2,COMPLETEDD,TECHNICIAN,"
                         "JOBCODE,ADC,STATUS,INVOICESAL,INVOICED,AMOUNTDUE,COMMENT");
}

TEST(DbfFieldNames, AreUniqueAndAtMostTenCharacters) {
    using Names = std::vector<std::string>;
    // Letters go to upper case, '-' becomes '_' and an empty name becomes FIELD. In the fourth
    // case ABCDEFGHIJ1 is cut to ABCDEFGHIJ; ABCDEFGHIJ2 would be cut to the same, and ABCDEFGHI1
    // is wanted by a name that fits, so the second name becomes ABCDEFGHI2.
    const struct {
        Names wanted;
        Names names;
    } cases[] = {
        {{"NAME", "city"}, {"NAME", "CITY"}},
        {{"SCHEDULED_DATE", "SCHEDULED_TIME"}, {"SCHEDULED_", "SCHEDULED1"}},
        // A name that fits keeps it, even after a longer one that shortens to it.
        {{"DESCRIPTION_LONG", "DESCRIPTIO"}, {"DESCRIPTI1", "DESCRIPTIO"}},
        {{"ABCDEFGHIJ1", "ABCDEFGHIJ2", "ABCDEFGHI1"}, {"ABCDEFGHIJ", "ABCDEFGHI2", "ABCDEFGHI1"}},
        {{"A-B", "", "A_B"}, {"A_B", "FIELD", "A_B1"}},
    };
    for (const auto& c : cases) EXPECT_EQ(uniqueDbfNames(c.wanted), c.names);
    Names many(12, "COMMON_PREFIX_LONG");
    const Names names = uniqueDbfNames(many);
    EXPECT_EQ(names[0], "COMMON_PRE");
    EXPECT_EQ(names[10], "COMMON_P10");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    // A name gives way to its element number only where needed: COMMISSION has ten characters and
    // loses one, while BONUS with 12 makes seven and keeps all its letters.
    EXPECT_EQ(elementDbfName("COMMISSION", 2), "COMMISSIO2");
    EXPECT_EQ(elementDbfName("BONUS", 12), "BONUS12");
}

TEST_F(QzdataExport, RefusalsNameTheFileAndLeaveNothingBehind) {
    const std::string existing = dir.file("EMP.DBF");
    ASSERT_EQ(qzdata("export " + source("EMPLOYEE.SBY") + " " + quoted(existing)).status, 0);
    const std::string before = contents(existing);
    const std::vector<std::string> listed = entries(dir.path());
    // The last two targets differ: below a folder that does not exist the error is 2, below a
    // plain file it is 3.
    const struct {
        std::string source;
        std::string target;
        std::string message;
    } cases[] = {
        {dir.file("NOSUCH.SBY"), dir.file("A.DBF"), "NOSUCH.SBY: error 2: File not found"},
        {seeded->file("WRKORDR.SBY\\!NOPE"), dir.file("A.DBF"),
         "WRKORDR.SBY\\!NOPE: error 2: File not found"},
        {seeded->file("WRKORDR.SBY"), dir.file("A.DBF"), "holds several tables"},
        {seeded->file("EMPLOYEE.SBY"), existing,
         "EMP.DBF: error 54: File cannot be created: it exists"},
        {seeded->file("EMPLOYEE.SBY"), dir.file("NODIR/A.DBF"),
         "NODIR/A.DBF: error 2: File not found"},
        {seeded->file("EMPLOYEE.SBY"), existing + "/A.DBF",
         "EMP.DBF/A.DBF: error 3: Path not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ToolRun refused = qzdata("export " + quoted(c.source) + " " + quoted(c.target));
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.out.find(c.message), std::string::npos) << refused.out;
        EXPECT_EQ(entries(dir.path()), listed);
    }
    EXPECT_EQ(contents(existing), before);

    if (geteuid() != 0) { // the super-user writes into any folder
        const std::string locked = dir.file("LOCKED");
        fs::create_directory(locked);
        // Read and execute without write: the folder can still be listed below, but no file can be
        // created in it.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        const ToolRun refused =
            qzdata("export " + source("EMPLOYEE.SBY") + " " + quoted(locked + "/A.DBF"));
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.out.find("A.DBF: error 5: Access denied"), std::string::npos)
            << refused.out;
        EXPECT_TRUE(entries(locked).empty());
        fs::permissions(locked, fs::perms::owner_all);
    }

    const ToolRun forced =
        qzdata("export " + source("PROC.SBY") + " " + quoted(existing) + " --force");
    EXPECT_EQ(forced.status, 0) << forced.out;
    EXPECT_NE(contents(existing), before);
    EXPECT_NE(qzdata("dump " + quoted(existing)).out.find("COMMISSIO5"), std::string::npos);
}

// The cells of a CSV text, quoted cells (with commas, quotes and line breaks) included.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    // Starts with one open row, and each newline outside quotes opens the next. Within quotes a
    // doubled quote is one quote character, so a,"b,""c""" gives the cells a and b,"c".
    std::vector<std::vector<std::string>> rows(1);
    std::string cell;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
            cell += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ',' || c == '\n')) {
            rows.back().push_back(std::move(cell));
            cell.clear();
            if (c == '\n') rows.emplace_back();
        } else {
            cell += c;
        }
    }
    // The last newline opened a row that has no cells. The text has to end in a newline, or its
    // last row goes here instead.
    rows.pop_back();
    return rows;
}

// Every cell of the column called name of a CSV dump, below its name.
std::vector<std::string> column(const std::string& csv, const std::string& name) {
    const auto rows = csvRows(csv);
    std::vector<std::string> cells;
    if (rows.empty()) return cells;
    // A Stormbay dump names a column with its prefix: WRK:COMMENT.
    const auto at = std::find_if(rows[0].begin(), rows[0].end(), [&](const std::string& cell) {
        // Accepts the bare name or the name after a colon. For COMMENT in WRK:COMMENT the
        // comparison starts at 11 - 7 - 1 = 3, the colon; the length test before it keeps that
        // number from going below 0.
        return cell == name ||
               (cell.size() > name.size() &&
                cell.compare(cell.size() - name.size() - 1, std::string::npos, ":" + name) == 0);
    });
    if (at == rows[0].end()) return cells;
    const size_t n = size_t(at - rows[0].begin());
    for (size_t r = 1; r < rows.size(); ++r) cells.push_back(n < rows[r].size() ? rows[r][n] : "");
    return cells;
}

// A run's standard output apart from its messages, which go to the file err.
ToolRun withMessagesIn(const std::string& arguments, const std::string& err) {
    // The inner redirection acts on the tool itself, inside the 2>&1 that run() adds after the
    // braces, so out holds only standard output.
    return run("{ " + tool() + " " + arguments + " 2>" + quoted(err) + "; }");
}

void patch(const std::string& path, uint64_t at, const std::string& bytes) {
    // Opening for both reading and writing keeps the file's contents, where writing alone would
    // truncate it. The bytes replace those at the offset, so nothing behind them moves.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(std::streamoff(at));
    file.write(bytes.data(), std::streamsize(bytes.size()));
}

// Reads a little-endian number of up to four bytes, starting with the highest. The cast to uint8_t
// keeps bytes from 0x80 up from being sign-extended into the rest of the value.
uint32_t le(const std::string& bytes, size_t at, size_t size) {
    uint32_t value = 0;
    for (size_t i = size; i-- > 0;) value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

TEST_F(QzdataExport, DbfDumpShowsTheMemoTextsTheTableHeld) {
    const std::string dbf = dir.file("ORDERS.DBF");
    ASSERT_EQ(qzdata("export " + source("WORKORDR.SBY") + " " + quoted(dbf)).status, 0);
    const ToolRun dumped = qzdata("dump " + quoted(dbf) + " --csv");
    ASSERT_EQ(dumped.status, 0) << dumped.out;
    const std::vector<std::string> memos = column(dumped.out, "COMMENT");
    const std::vector<std::string> held =
        column(qzdata("dump " + source("WORKORDR.SBY") + " --csv").out, "COMMENT");
    ASSERT_FALSE(memos.empty());
    // At least one memo must have text, or the equality below would prove nothing.
    EXPECT_NE(std::count(memos.begin(), memos.end(), std::string()), std::ptrdiff_t(memos.size()));
    EXPECT_EQ(memos, held);
}

// A count flipped far beyond the file: the file's records are all there is, named once.
TEST_F(QzdataExport, DbfCountBeyondTheFileIsNamedOnceAndLoopsEndAtTheFilesEnd) {
    const std::string dbf = dir.file("ORDERS.DBF");
    ASSERT_EQ(qzdata("export " + source("WORKORDR.SBY") + " " + quoted(dbf)).status, 0);
    const std::string err = dir.file("err.txt");
    const ToolRun whole = withMessagesIn("dump " + quoted(dbf) + " --csv", err);
    ASSERT_EQ(whole.status, 0) << contents(err);
    const uint32_t records = le(contents(dbf), 4, 4);
    // The length 4 is given because the bytes include a zero, at which the string would otherwise
    // end. With the lowest byte first they make 0xB700BDD0.
    patch(dbf, 4, std::string("\xD0\xBD\x00\xB7", 4)); // 3,070,279,120

    const ToolRun check = qzdata("check " + quoted(dbf));
    EXPECT_EQ(check.status, 1);
    // The whole output is compared, so a second message about the count, or one for each absent
    // record, fails.
    EXPECT_EQ(check.out, dbf + ": the header counts 3070279120 records, the file holds " +
                             std::to_string(records) + "\n")
        << check.out.substr(0, 2000);

    const ToolRun dump = withMessagesIn("dump " + quoted(dbf) + " --csv", err);
    EXPECT_EQ(dump.status, 1);
    EXPECT_EQ(dump.out, whole.out);
    EXPECT_NE(contents(err).find("the header counts 3070279120 records"), std::string::npos);
}

// Damage a dump meets is named and fails the run; the records that are whole are still shown.
TEST_F(QzdataExport, DbfDumpOfATruncatedOrZeroedFileNamesTheDamage) {
    const std::string original = dir.file("ORDERS.DBF");
    ASSERT_EQ(qzdata("export " + source("WORKORDR.SBY") + " " + quoted(original)).status, 0);
    const std::string bytes = contents(original);
    const uint32_t headerLength = le(bytes, 8, 2), recordLength = le(bytes, 10, 2);
    // Makes sure that the block zeroed from 512 bytes after the header lies wholly within the
    // file.
    ASSERT_GT(bytes.size(), headerLength + 1024);
    // 0 cannot stand for no block, because zeroing from offset 0 is the case that wipes the
    // header.
    constexpr uint64_t NoBlock = ~uint64_t(0);
    const struct {
        const char* name;
        // For the cut in a record this is the header, three whole records and 10 bytes more, hence
        // the message that the file holds 3.
        uint64_t keep;   // bytes kept from the start
        uint64_t zeroed; // a 512-byte block zeroed from here, or NoBlock
        const char* message;
    } cases[] = {
        {"cut in a record", headerLength + 3 * recordLength + 10, NoBlock, "the file holds 3"},
        {"cut after the header", headerLength, NoBlock, "the file holds 0"},
        {"zeroed block of records", bytes.size(), headerLength + 512, "deletion flag 0x00"},
        {"zeroed header", bytes.size(), 0, "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dbf = dir.file("DAMAGED.DBF");
        {
            std::string damaged = bytes.substr(0, c.keep);
            if (c.zeroed != NoBlock) damaged.replace(c.zeroed, 512, 512, '\0');
            std::ofstream(dbf, std::ios::binary | std::ios::trunc) << damaged;
        }
        // The memo file goes along undamaged under the matching name, so the damage is in the DBF
        // alone.
        fs::copy_file(fs::path(original).replace_extension(".DBT"), dir.file("DAMAGED.DBT"),
                      fs::copy_options::overwrite_existing);
        const std::string err = dir.file("err.txt");
        const ToolRun dump = withMessagesIn("dump " + quoted(dbf), err);
        EXPECT_EQ(dump.status, 1);
        EXPECT_NE(contents(err).find(c.message), std::string::npos) << contents(err);
    }
}

// Where a DBF's memo field lies in its records.
struct MemoColumn {
    size_t offset = 0;
    size_t length = 0;
};
MemoColumn memoColumn(const std::string& dbf) {
    const uint32_t headerLength = le(dbf, 8, 2);
    MemoColumn column{1, 0};
    for (size_t at = 32; at + 32 <= headerLength && dbf[at] != '\r'; at += 32) {
        column.length = uint8_t(dbf[at + 16]);
        if (dbf[at + 11] == 'M') return column;
        column.offset += column.length;
    }
    return {};
}

// A table's memos and the files they live in, for damaging copies of both.
struct MemoFiles {
    std::string dbf, dbt;
    MemoColumn column;
    std::vector<std::pair<uint32_t, uint32_t>> memos; // record, block; in record order

    size_t fieldAt(uint32_t record) const {
        return le(dbf, 8, 2) + size_t(record - 1) * le(dbf, 10, 2) + column.offset;
    }
    void point(uint32_t record, const std::string& text) {
        std::string field = text;
        field.insert(0, column.length - std::min(column.length, field.size()), ' ');
        dbf.replace(fieldAt(record), column.length, field);
    }
    size_t endOf(uint32_t block) const { return dbt.find('\x1A', size_t(block) * 512); }
    uint32_t nextFree() const { return le(dbt, 0, 4); }
    void setNextFree(uint32_t block) {
        for (int i = 0; i < 4; ++i) dbt[size_t(i)] = char(block >> (8 * i));
    }
};

// Damage of a memo file or of the memo fields that point into it: check names each kind with
// exit 1, and the copy as exported is consistent.
TEST_F(QzdataExport, DbtDamageAndBadMemoFieldsAreNamedByCheck) {
    const std::string original = dir.file("ORDERS.DBF");
    ASSERT_EQ(qzdata("export " + source("WORKORDR.SBY") + " " + quoted(original)).status, 0);
    MemoFiles sound{
        contents(original), contents(dir.file("ORDERS.DBT")), memoColumn(contents(original)), {}};
    ASSERT_GT(sound.column.length, 0u);
    for (uint32_t r = 1; r <= le(sound.dbf, 4, 4); ++r) {
        const std::string field = sound.dbf.substr(sound.fieldAt(r), sound.column.length);
        if (field.find_first_not_of(' ') != std::string::npos)
            sound.memos.emplace_back(r, uint32_t(std::stoul(field)));
    }
    ASSERT_GE(sound.memos.size(), 2u);
    const uint32_t first = sound.memos[0].first, firstBlock = sound.memos[0].second;
    const uint32_t second = sound.memos[1].first, secondBlock = sound.memos[1].second;
    ASSERT_LT(firstBlock, secondBlock);
    const uint32_t lastBlock = sound.memos.back().second;
    const std::string memoFile = dir.file("DAMAGED.DBT") + ": ";
    const std::string tableFile = dir.file("DAMAGED.DBF") + ": ";
    const std::string firstAt =
        "memo of record " + std::to_string(first) + " at block " + std::to_string(firstBlock);
    const struct {
        const char* name;
        std::function<void(MemoFiles&)> damage;
        std::string finding;
    } cases[] = {
        {"as exported", [](MemoFiles&) {}, ": consistent, "},
        {"next free block 0", [](MemoFiles& m) { m.setNextFree(0); },
         memoFile + "the next free block 0 does not fit a file of "},
        {"next free block past the end", [](MemoFiles& m) { m.setNextFree(m.nextFree() + 2); },
         " does not fit a file of "},
        {"next free block inside the memos", [=](MemoFiles& m) { m.setNextFree(lastBlock); },
         " at block " + std::to_string(lastBlock) + " lies at or past the next free block"},
        {"one terminator byte", [=](MemoFiles& m) { m.dbt[m.endOf(firstBlock) + 1] = 'x'; },
         memoFile + firstAt + " does not end with 0x1A 0x1A"},
        {"no terminator", [=](MemoFiles& m) { m.dbt.resize(m.endOf(lastBlock)); },
         " at block " + std::to_string(lastBlock) + " has no end"},
        {"zero bytes in a memo", [=](MemoFiles& m) { m.dbt[size_t(firstBlock) * 512 + 1] = 0; },
         memoFile + firstAt + " holds zero bytes, which no memo text has"},
        {"a memo running into the next",
         [=](MemoFiles& m) {
             const size_t end = m.endOf(firstBlock);
             m.dbt.replace(end, 2, "..");
             m.dbt.replace(end + 2, size_t(secondBlock) * 512 - end - 2,
                           size_t(secondBlock) * 512 - end - 2, '.');
         },
         memoFile + "memo of record " + std::to_string(second) + " at block " +
             std::to_string(secondBlock) + " begins inside the memo of record " +
             std::to_string(first)},
        {"a field past the next free block",
         [=](MemoFiles& m) { m.point(first, std::to_string(m.nextFree())); },
         memoFile + "memo of record " + std::to_string(first) + " at block " +
             std::to_string(sound.nextFree()) + " lies at or past the next free block"},
        {"a field beyond the file", [=](MemoFiles& m) { m.point(first, "99999"); },
         " at block 99999 lies beyond the end of the file"},
        {"a field that is no number", [=](MemoFiles& m) { m.point(first, "12x4"); },
         tableFile + "record " + std::to_string(first) +
             ": memo field COMMENT holds \"12x4\", no block number"},
        {"two fields, one memo", [=](MemoFiles& m) { m.point(second, std::to_string(firstBlock)); },
         " is also the memo of record "},
    };
    for (const auto& [name, damage, finding] : cases) {
        SCOPED_TRACE(name);
        MemoFiles damaged = sound;
        damage(damaged);
        std::ofstream(dir.file("DAMAGED.DBF"), std::ios::binary | std::ios::trunc) << damaged.dbf;
        std::ofstream(dir.file("DAMAGED.DBT"), std::ios::binary | std::ios::trunc) << damaged.dbt;
        const ToolRun check = qzdata("check " + quoted(dir.file("DAMAGED.DBF")));
        EXPECT_EQ(check.status, std::string_view(name) == "as exported" ? 0 : 1) << check.out;
        EXPECT_NE(check.out.find(finding), std::string::npos) << check.out;
    }
}

} // namespace
} // namespace qz::qzdata
