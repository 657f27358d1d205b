#include "drivers/stormbay/Commit.h"
#include "drivers/stormbay/InternalError.h"
#include "drivers/stormbay/OpenFile.h"
#include "drivers/stormbay/PageCodec.h"
#include "drivers/stormbay/RecordKeys.h"
#include "drivers/stormbay/Transaction.h"
#include "drivers/stormbay/Tree.h"
#include "platform/core/FaultFileIo.h"
#include "tests/stormbay/CommitSupport.h"
#include "tests/stormbay/ProcessSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <sstream>
#include <sys/wait.h>

namespace qz::sby {
namespace {

namespace fs = std::filesystem;

// status is the exit code, or -1 if the shell did not end normally. out mixes standard output and
// standard error, so cases can look for error messages in it.
struct ToolRun {
    int status;
    std::string out;
};

// The arguments pass through a shell, so callers quote names that hold a backslash, a "!" or
// another character the shell would act on. A run stopped by the time limit exits with 124, which
// matches neither the 0 nor the 1 that the cases expect.
ToolRun qzdata(const std::string& arguments) {
    // The time limit turns a walk without end into a failed run instead of a hang.
    const std::string command =
        "timeout 120 " + std::string(QZDATA_PROGRAM) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    // Reads until the pipe ends before pclose waits for the child; a child blocked on a full pipe
    // would otherwise never exit.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// What `qzdata dump NAME --csv` shows when it runs in folder.
std::string dumpFrom(const std::string& folder, const std::string& name) {
    // The cd happens in the child's shell, so the working directory of the test itself stays as it
    // was. The exit status is dropped: a failed dump shows up as error text in the returned
    // string, and the caller's comparison catches it.
    const std::string command =
        "cd '" + folder + "' && " + std::string(QZDATA_PROGRAM) + " dump " + name + " --csv 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Changes a copy of a file below the driver: fn gets its tree in write mode and the number
// of its table UNNAMED; the change is committed.
void damage(const std::string& path, const std::function<void(SbyFileTree&, const SbyId&)>& fn) {
    // An ASSERT that fails here leaves just this helper, and one inside fn leaves just fn, after
    // which EndWrite still commits. The file is owned by this function and released on return,
    // before the caller starts the tool on the same path.
    std::unique_ptr<SbyOpenFile> file;
    ASSERT_EQ(OpenSbyFile(path, "", access::ReadWrite | access::DenyAll, file), 0);
    ASSERT_EQ(BeginWrite(*file), 0);
    ASSERT_EQ(BeginAccess(*file), 0);
    const auto named = file->tree->Find(asKey(tableNameKey("UNNAMED")));
    ASSERT_TRUE(named);
    SbyId table;
    // The data of the name record begins with the table's id, which is the part that the keys of
    // the table's other records are built from.
    std::memcpy(table.data(), named->data().data(), table.size());
    fn(*file->tree, table);
    ASSERT_EQ(EndWrite(*file), 0);
}

// A seeded data set shared by the cases; each damages copies of its files.
class QzdataStormbay : public ::testing::Test {
protected:
    // Runs once, before the first case. The 300 customers are relied on further down: 301 lines in
    // a CSV dump, a key count of 300 and the customer C000150.
    static void SetUpTestSuite() {
        seeded = new qz::test::TempDir(false);
        const ToolRun run = qzdata("seed " + seeded->path() + " --customers 300 --seed 7");
        ASSERT_EQ(run.status, 0) << run.out;
    }
    static void TearDownTestSuite() {
        delete seeded;
        seeded = nullptr;
    }
    // copy_file throws if the target exists, so a case that wants a second fresh copy of the same
    // file must remove the first one.
    std::string copy(const std::string& name) {
        fs::copy_file(seeded->file(name), dir.file(name));
        return dir.file(name);
    }

    // Shared by the cases, so its files must stay unchanged; dir is new for each case, because
    // googletest builds a new fixture object every time.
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
    // The same customer count and seed must give the same records. The dumps are compared and not
    // the file bytes, so a difference in page layout alone would pass.
    const ToolRun again = qzdata("seed " + dir.path() + "/again --customers 300 --seed 7");
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(qzdata("dump " + seeded->file("CUSTOMER.SBY") + " --csv").out,
              qzdata("dump " + dir.path() + "/again/CUSTOMER.SBY --csv").out);
    EXPECT_EQ(qzdata("seed " + dir.path() + "/again").status, 1); // files already there
}

TEST_F(QzdataStormbay, TablesAndDumps) {
    const ToolRun tables = qzdata("tables " + seeded->file("WRKORDR.SBY"));
    EXPECT_EQ(tables.status, 0);
    // rfind with position 0 can match at the very start alone, so this tests how the output begins
    // without searching the rest.
    EXPECT_EQ(tables.out.rfind("table | records | fields | keys | memos\nWORKDTL | ", 0), 0u)
        << tables.out;
    EXPECT_NE(tables.out.find("\nWORKRCMD | "), std::string::npos);

    const ToolRun customers = qzdata("dump " + seeded->file("CUSTOMER.SBY") + " --csv");
    EXPECT_EQ(customers.status, 0);
    EXPECT_EQ(customers.out.rfind("CUS:CUSTOMER_ID,CUS:FIRSTNAME,CUS:LASTNAME,", 0), 0u);
    // One header line and 300 customers make 301 line ends.
    EXPECT_EQ(std::count(customers.out.begin(), customers.out.end(), '\n'), 301);
    const ToolRun orders = qzdata("dump " + seeded->file("WORKORDR.SBY"));
    for (const char* status : {"| Open |", "| Completed |", "| Cancelled |"})
        EXPECT_NE(orders.out.find(status), std::string::npos) << status;
    EXPECT_NE(orders.out.find("| WRK:COMMENT\n"), std::string::npos);

    // This file holds two tables. Without a table name the dump fails, and its message lists the
    // names to choose from.
    const ToolRun several = qzdata("dump " + seeded->file("WRKORDR.SBY"));
    EXPECT_EQ(several.status, 1);
    EXPECT_NE(several.out.find("WORKDTL, WORKRCMD"), std::string::npos) << several.out;
    const ToolRun missing = qzdata("check " + dir.file("NOSUCH.SBY"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("NOSUCH.SBY: error 2: File not found"), std::string::npos)
        << missing.out;
}

// The cells of one CSV line, quotes taken off.
std::vector<std::string> csvCells(const std::string& line) {
    // Starts with one empty cell, so an empty line gives one cell and a trailing comma gives a
    // last empty one. The line a,"b,""c""" gives the cells a and b,"c": the comma inside the
    // quotes stays, and a doubled quote becomes one.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // The doubled quote has to be tested before the single one; otherwise its first half would
        // end the quoted part and a comma after it would split the cell.
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"')
            cells.back() += line[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            cells.emplace_back();
        else
            cells.back() += c;
    }
    return cells;
}

// Splits at " | " and keeps empty cells: "-5 | " gives "-5" and "". Text dumps are split without
// regard to quotes, so a value that held " | " itself would shift the cells after it.
std::vector<std::string> textCells(const std::string& line) {
    std::vector<std::string> cells;
    size_t from = 0;
    for (size_t at; (at = line.find(" | ", from)) != std::string::npos; from = at + 3)
        cells.push_back(line.substr(from, at - from));
    cells.push_back(line.substr(from));
    return cells;
}

// The line end that closes the text adds no empty last line, so the size is the header plus the
// records as long as no value holds a line break.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Every spelling a user gives a table of a Stormbay file names that table; a "!" that can only
// belong to a dBase name or a folder stays in the name.
TEST_F(QzdataStormbay, TableNamesInEveryUsersSpelling) {
    fs::copy_file(seeded->file("WRKORDR.SBY"), dir.file("wrkordr.sby"));
    const std::string data = "--data " + seeded->path() + " dump ";
    // The doubled backslash is one backslash in the command, and the single quotes bring it to the
    // tool unchanged. This spelling gives the reference output for the others.
    const std::string details = qzdata(data + "'WRKORDR\\!WORKDTL' --csv").out;
    const std::string recommendations = qzdata(data + "'WRKORDR\\!WORKRCMD' --csv").out;
    // If both tables gave the same text, a match below would not show which table was chosen. The
    // next check keeps an error message from serving as the reference.
    ASSERT_NE(details, recommendations);
    ASSERT_EQ(details.find("error"), std::string::npos) << details;
    // shows refers to the two reference strings above, which outlive the array.
    const struct {
        std::string name;
        const std::string& shows;
    } sameTable[] = {
        {data + "'WRKORDR!WORKDTL'", details},
        {data + "WRKORDR\\!WORKDTL", details}, // the shell takes the backslash
        {data + "'WRKORDR.SBY!WORKDTL'", details},
        {data + "'WRKORDR.SBY\\!WORKDTL'", details},
        {data + "'WRKORDR!workdtl'", details},
        {data + "'WRKORDR!WORKRCMD'", recommendations},
        {"--data " + dir.path() + " dump 'wrkordr.sby!WORKDTL'", details},
        {"dump '" + seeded->file("WRKORDR") + "!WORKDTL'", details},
    };
    for (const auto& [name, shows] : sameTable) {
        const ToolRun run = qzdata(name + " --csv");
        EXPECT_EQ(run.status, 0) << name << "\n" << run.out;
        EXPECT_EQ(run.out, shows) << name;
    }
    const struct {
        std::string name;
        std::string error;
    } missing[] = {
        {"'NOSUCH!WORKDTL'", seeded->file("NOSUCH.SBY") + ": error 2"},
        {"'Wrkordr.Sby!WORKDTL'", seeded->file("Wrkordr.Sby") + ": error 2"}, // names keep case
        {"'WRKORDR!NOSUCH'", "WRKORDR\\!NOSUCH: error"},
    };
    for (const auto& [name, error] : missing) {
        const ToolRun run = qzdata(data + name);
        EXPECT_EQ(run.status, 1) << name << "\n" << run.out;
        EXPECT_NE(run.out.find(error), std::string::npos) << name << "\n" << run.out;
    }
    // The seed folder keeps its "!": it names a folder, not a table.
    const ToolRun seed = qzdata("seed '" + dir.file("a!b") + "' --customers 5");
    EXPECT_EQ(seed.status, 0) << seed.out;
    EXPECT_TRUE(fs::exists(dir.file("a!b/CUSTOMER.SBY")));
}

// Selects how expectedText reads a stored long; Number returns it as it is.
enum class Shown { Date, Time, Number };

// The ISO text of a stored serial, worked out apart from the tool: day 72686 is 31 December
// 1999, a time counts hundredths from midnight plus one, 0 is blank.
std::string expectedText(Shown shown, const std::string& raw) {
    using namespace std::chrono;
    // Number is handled before the test for 0, so a stored number 0 stays "0" while a date or time
    // of 0 becomes empty.
    const long serial = std::stol(raw);
    if (shown == Shown::Number) return raw;
    if (serial == 0) return "";
    char text[32];
    if (shown == Shown::Date) {
        // Serial 72746 lies 60 days after 72686: 31 days of January and 29 of February, which
        // gives 2000-02-29.
        const year_month_day day{sys_days{1999y / December / 31} + days{serial - 72686}};
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(day.year()), unsigned(day.month()),
                      unsigned(day.day()));
        return text;
    }
    // Serial 4500026 gives h = 4500025: 12 hours of 360000 hundredths, then 30 minutes of 6000, 0
    // seconds and 25 hundredths, so 12:30:00.25.
    const long h = serial - 1;
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", h / 360000, h / 6000 % 60, h / 100 % 60);
    if (h % 100 == 0) return text;
    // Adding 100 and dropping the first digit keeps the leading zero: 5 hundredths become 105 and
    // then "05". Whole seconds have returned above without a fraction.
    return text + std::string(".") + std::to_string(100 + h % 100).substr(1);
}

// Dates and times show as ISO dates and times in CSV and text, blank where there is none, and
// as their stored serials with --raw; other longs stay numbers.
TEST_F(QzdataStormbay, DatesAndTimesShowAsIsoTextAndRawAsSerials) {
    const struct {
        const char* file;
        const char* column;
        Shown shown;
    } columns[] = {
        {"WORKORDR.SBY", "WRK:SCHEDULED_DATE", Shown::Date},
        {"WORKORDR.SBY", "WRK:SCHEDULED_TIME", Shown::Time},
        {"WORKORDR.SBY", "WRK:COMPLETEDDATE", Shown::Date},
        {"WORKORDR.SBY", "WRK:TIME2", Shown::Time},
        {"CUSTOMER.SBY", "CUS:ENTERYDATE", Shown::Date},
        {"CUSTOMER.SBY", "CUS:CONTACTAGAIN", Shown::Date},
        {"WRKORDR\\!WORKRCMD", "WRC:DATE", Shown::Date},
        {"PROC.SBY", "PRO:COMMISSION", Shown::Number},
    };
    for (const auto& [file, column, shown] : columns) {
        const std::string name = "--data " + seeded->path() + " dump '" + file + "'";
        const ToolRun csv = qzdata(name + " --csv");
        const ToolRun text = qzdata(name);
        // The raw dump supplies the stored serials from which the expected text of the other two
        // dumps is worked out.
        const ToolRun raw = qzdata(name + " --raw --csv");
        ASSERT_EQ(csv.status + text.status + raw.status, 0) << csv.out << text.out << raw.out;
        const std::vector<std::string> csvLines = lines(csv.out), textLines = lines(text.out),
                                       rawLines = lines(raw.out);
        // Rows are compared by their position, so the three dumps must have the same number of
        // lines.
        ASSERT_EQ(csvLines.size(), rawLines.size());
        ASSERT_EQ(csvLines.size(), textLines.size());
        const std::vector<std::string> header = csvCells(csvLines[0]);
        // The column is found by its header name, and the position holds for the three dumps. A
        // name that isn't there gives header.size(), which the next check refuses.
        const size_t at = std::find(header.begin(), header.end(), column) - header.begin();
        ASSERT_LT(at, header.size()) << column;
        size_t blank = 0;
        for (size_t row = 1; row < csvLines.size(); ++row) {
            const std::string stored = csvCells(rawLines[row]).at(at);
            const std::string expected = expectedText(shown, stored);
            EXPECT_EQ(csvCells(csvLines[row]).at(at), expected) << column << " " << stored;
            EXPECT_EQ(textCells(textLines[row]).at(at), expected) << column << " " << stored;
            blank += stored == "0";
        }
        if (std::string_view(column) == "WRK:COMPLETEDDATE") {
            EXPECT_GT(blank, 0u); // open orders have none
        }
        // At least one record must hold something other than 0; a column of blanks would pass the
        // comparisons without testing the conversion. The header line is taken off the count.
        EXPECT_LT(blank, csvLines.size() - 1) << column;
    }
    EXPECT_NE(qzdata("--data " + seeded->path() + " dump CUSTOMER.SBY --bad").status, 0);
}

// Creates the table name in the current folder with def and adds the records lying one after
// another in rows, def.recordLength bytes each.
void writeTable(const char* name, const SbyTableDef& def, std::span<const uint8_t> rows) {
    using namespace qz::sby::test;
    std::unique_ptr<SbyOpenTable> table;
    ASSERT_EQ(OpenTable(name, "", def, SbyCharset::Ansi, SharedWrite | CreateTable, table), 0);
    for (size_t at = 0; at < rows.size(); at += def.recordLength)
        ASSERT_EQ(AddRecord(*table->table, rows.subspan(at, def.recordLength), false), 0);
    ASSERT_EQ(EndWrite(*table->file), 0);
    ASSERT_EQ(CloseTable(table), 0);
}

// Appends a field after the definition's last one.
void addField(SbyTableDef& def, const char* name, uint8_t type, uint16_t size) {
    SbyField& field = def.fields.emplace_back();
    field.type = type;
    field.totalSize = size;
    field.name = name;
    field.offset = uint16_t(def.recordLength);
    field.number = uint16_t(def.fields.size() - 1);
    def.recordLength = uint16_t(def.recordLength + size);
}

// The edges of the serials in a small table of its own: the first and last hundredth of a day,
// a leap day, no date or time, and serials no date or time can have, shown as stored.
TEST(QzdataDates, EdgesOfTheSerials) {
    using namespace qz::sby::test;
    qz::test::TempDir home;
    SbyTableDef def;
    addField(def, "T:STARTDATE", 6, 4);
    addField(def, "T:ENDTIME", 6, 4);
    const int32_t rows[][2] = {
        {72686, 1}, {72746, 4500026}, {0, 8640000}, {-5, 0}, {73052, 8640001}};
    ASSERT_NO_FATAL_FAILURE(
        writeTable("EDGES", def, {reinterpret_cast<const uint8_t*>(rows), sizeof rows}));
    const auto dump = [&](const std::string& options) {
        return qzdata("--data " + home.path() + " dump EDGES" + options).out;
    };
    EXPECT_EQ(dump(" --csv"), "T:STARTDATE,T:ENDTIME\n1999-12-31,00:00:00\n2000-02-29,12:30:00.25\n"
                              ",23:59:59.99\n-5,\n2000-12-31,8640001\n");
    EXPECT_EQ(dump(""), "T:STARTDATE | T:ENDTIME\n1999-12-31 | 00:00:00\n2000-02-29 | 12:30:00.25\n"
                        " | 23:59:59.99\n-5 | \n2000-12-31 | 8640001\n");
    EXPECT_EQ(dump(" --raw"), "T:STARTDATE | T:ENDTIME\n72686 | 1\n72746 | 4500026\n"
                              "0 | 8640000\n-5 | 0\n73052 | 8640001\n");
}

// A definition giving numbers fewer bytes than their type takes (a damaged file's) shows those
// bytes, never reads past the field.
TEST(QzdataNumbers, ANumberShorterThanItsTypeShowsItsBytes) {
    using namespace qz::sby::test;
    qz::test::TempDir home;
    SbyTableDef def;
    addField(def, "T:AMOUNT", 9, 4); // a double in 4 bytes
    addField(def, "T:COUNT", 6, 2);  // a long in 2 bytes
    const uint8_t row[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};
    ASSERT_NO_FATAL_FAILURE(writeTable("SHORT", def, row));
    EXPECT_EQ(qzdata("--data " + home.path() + " dump SHORT --csv").out,
              "T:AMOUNT,T:COUNT\n01234567,89AB\n");
}

TEST_F(QzdataStormbay, CheckNamesAFlippedByteInADataPage) {
    const std::string path = copy("CUSTOMER.SBY");
    std::string bytes = contents(path);
    const size_t at = bytes.find("C000150");
    ASSERT_NE(at, std::string::npos);
    // Offset 4 is the "1" of C000150. Flipping bit 0x08 turns 0x31 into 0x39, so the text reads
    // C000950; its length is the same and nothing else in the page moves. check then misses the
    // key entry that the changed record calls for.
    bytes[at + 4] ^= 0x08;
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the tool reads it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    const ToolRun run = qzdata("check " + path);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("table UNNAMED: key 0: record "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" has no entry"), std::string::npos) << run.out;
}

TEST_F(QzdataStormbay, CheckNamesAMissingKeyEntryAndRebuildRestoresIt) {
    const std::string path = copy("CUSTOMER.SBY");
    damage(path, [](SbyFileTree& tree, const SbyId& table) {
        // The prefix sorts before the entries of key 1, so the record after it is the first of
        // them.
        const auto entry = tree.After(asKey(keyEntryPrefix(table, 1)));
        ASSERT_TRUE(entry);
        // Takes out the entry and leaves the stored count alone. check therefore reports two
        // things: a record without its entry, and a count of 300 against 299 entries.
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

// A dump that reads another number of records than the table counts names the damage: a data
// record under a key of no kind is one the walk never meets.
TEST_F(QzdataStormbay, ADumpOfOtherThanTheCountedRecordsIsDamage) {
    const struct {
        const char* what;
        void (*change)(SbyFileTree&, const SbyId&);
        const char* finding;
        long rows; // shown
    } cases[] = {
        {"a record under a damaged key",
         [](SbyFileTree& tree, const SbyId& table) {
             const auto record = tree.First(table, kind::Data);
             ASSERT_TRUE(record);
             std::string key(record->key());
             ASSERT_TRUE(tree.Remove(key));
             key[table.size()] = char(kind::Data + 1);
             SbyRecord moved = *record;
             moved.bytes.replace(0, key.size(), key);
             tree.Insert(moved);
         },
         ": damaged: the table counts 300 records, the dump read 299", 299},
        {"a count too high",
         [](SbyFileTree& tree, const SbyId& table) {
             tree.Insert(makeRecord(countRecordKey(table, kind::Data), countRecordData({305, 0})));
         },
         ": damaged: the table counts 305 records, the dump read 300", 300},
    };
    for (const auto& [what, change, finding, rows] : cases) {
        const std::string path = copy("CUSTOMER.SBY");
        damage(path, change);
        const ToolRun run = qzdata("dump " + path + " --csv");
        EXPECT_EQ(run.status, 1) << what;
        EXPECT_NE(run.out.find(path + finding), std::string::npos)
            << what << "\n"
            << run.out.substr(run.out.size() - std::min<size_t>(run.out.size(), 500));
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), rows + 2)
            << what; // + names, message
        fs::remove(path);
    }
}

TEST_F(QzdataStormbay, CheckNamesAWrongCount) {
    const std::string path = copy("CUSTOMER.SBY");
    damage(path, [](SbyFileTree& tree, const SbyId& table) {
        // Changes the stored number and none of the records, so check has to find the difference
        // by counting them: 305 stored, 300 there.
        tree.Insert(makeRecord(countRecordKey(table, kind::Data), countRecordData({305, 0})));
    });
    const ToolRun run = qzdata("check " + path);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("table UNNAMED: data count 305, records 300"), std::string::npos)
        << run.out;
}

// A table whose name record is lost or names another table's number: its records are named
// as no table's, or the number as named twice.
TEST_F(QzdataStormbay, RecordsOfNoNamedTableAreNamed) {
    const struct {
        const char* what;
        void (*change)(SbyFileTree&, const SbyId&);
        const char* finding;
    } cases[] = {
        {"name removed",
         [](SbyFileTree& tree, const SbyId&) {
             ASSERT_TRUE(tree.Remove(asKey(tableNameKey("UNNAMED"))));
         },
         ", which no table name names"},
        {"a second name",
         [](SbyFileTree& tree, const SbyId& table) {
             tree.Insert(makeRecord(tableNameKey("OTHER"), table));
         },
         " names another table too"},
    };
    for (const auto& [what, change, finding] : cases) {
        const std::string path = copy("CUSTOMER.SBY");
        damage(path, change);
        const ToolRun run = qzdata("check " + path);
        EXPECT_EQ(run.status, 1) << what << "\n" << run.out;
        EXPECT_NE(run.out.find(finding), std::string::npos) << what << "\n" << run.out;
        fs::remove(path);
    }
}

// Changes the page at level on the path to the table's 150th data record; fn gets the page,
// its reference and the index of the record on the path.
void changeOnPath(const std::string& path, int level,
                  const std::function<void(SbyPhysicalFile&, SbyPage&, PageRef, size_t)>& fn) {
    damage(path, [&](SbyFileTree& tree, const SbyId& table) {
        auto record = tree.First(table, kind::Data);
        for (int n = 0; n < 150 && record; ++n) record = tree.After(record->key());
        ASSERT_TRUE(record);
        const std::string key(record->key());
        SbyPhysicalFile& file = tree.file();
        PageRef ref = file.header().root;
        for (;;) {
            SbyPage& page = file.LoadPage(ref);
            size_t i = 0;
            while (i + 1 < page.records.size() && compareKeys(page.records[i + 1].key(), key) <= 0)
                ++i;
            if (page.level == level) {
                file.MarkChanged(page);
                fn(file, page, ref, i);
                return;
            }
            ASSERT_TRUE(page.isBranch());
            ref = page.records[i].child;
        }
    });
}

// Points a child link on that path back at the root, or at the lowest branch on the path
// itself: a change of the two bytes of one link.
enum class LinkTo { Root, Itself };
void relink(const std::string& path, LinkTo to) {
    changeOnPath(path, 1, [to](SbyPhysicalFile& file, SbyPage& page, PageRef ref, size_t i) {
        page.records.setChild(i, to == LinkTo::Root ? file.header().root : ref);
    });
}

// Swaps the record on that path with the next one in its leaf.
void unorder(const std::string& path) {
    changeOnPath(path, 0, [](SbyPhysicalFile&, SbyPage& page, PageRef, size_t i) {
        ASSERT_LT(i + 1, page.records.size());
        const SbyRecord first(page.records[i]), second(page.records[i + 1]);
        page.records.replace(i, second.bytes, second.keyLength);
        page.records.replace(i + 1, first.bytes, first.keyLength);
    });
}

TEST_F(QzdataStormbay, ALinkBackUpTheTreeIsDamageNotAWalkWithoutEnd) {
    // check names the link from its own walk; dump meets it in the engine's walk.
    const struct {
        const char* command;
        const char* damage; // after the file's name
        // Empty for dump, where the damage text says it all; a search for an empty string
        // succeeds, so the last check below then always passes.
        const char* finding;
    } runs[] = {{"check ", ": tree: page ", ": reached twice"},
                {"dump ", ": damaged: Internal error : sbybt line 730", ""}};
    for (const LinkTo to : {LinkTo::Root, LinkTo::Itself}) {
        const std::string path = copy("CUSTOMER.SBY");
        relink(path, to);
        for (const auto& [command, damage, finding] : runs) {
            const ToolRun run = qzdata(command + path);
            EXPECT_EQ(run.status, 1) << command << run.out;
            EXPECT_NE(run.out.find(path + damage), std::string::npos) << command << run.out;
            EXPECT_NE(run.out.find(finding), std::string::npos) << command << run.out;
        }
        // Clears the name for the next round, as copy throws on an existing file.
        fs::remove(path);
    }
}

// Two records swapped in their leaf: a dump that steps along the leaf meets a record that does
// not follow the one before and names the damage, where stepping on led it back without end.
TEST_F(QzdataStormbay, RecordsOutOfOrderInTheirLeafEndTheDumpAsDamage) {
    const std::string path = copy("CUSTOMER.SBY");
    unorder(path);
    const ToolRun run = qzdata("dump " + path);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(path + ": damaged: Internal error : sbybt line " +
                           std::to_string(check::TreeLinksA)),
              std::string::npos)
        << run.out;
}

// A tree the rebuild cannot walk safely is named as damage and left exactly as it is: the
// rebuild neither loops over entries it cannot remove nor writes anything.
TEST_F(QzdataStormbay, RebuildRefusesADamagedTreeAndLeavesTheFileAlone) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> damage;
        const char* finding;
    } cases[] = {
        {"link to the root", [](const std::string& p) { relink(p, LinkTo::Root); },
         ": reached twice"},
        {"link to itself", [](const std::string& p) { relink(p, LinkTo::Itself); },
         ": reached twice"},
        {"keys out of order", &unorder, " out of order"},
    };
    for (const auto& [what, change, finding] : cases) {
        const std::string path = copy("CUSTOMER.SBY");
        change(path);
        const std::string before = contents(path);
        const ToolRun run = qzdata("rebuild " + path);
        EXPECT_EQ(run.status, 1) << what << "\n" << run.out;
        EXPECT_NE(run.out.find(path + ": damaged: tree: page "), std::string::npos) << what << "\n"
                                                                                    << run.out;
        EXPECT_NE(run.out.find(finding), std::string::npos) << what << "\n" << run.out;
        EXPECT_NE(run.out.find(path + ": not rebuilt"), std::string::npos) << what;
        EXPECT_TRUE(contents(path) == before) << what;
        fs::remove(path);
    }
}

void store(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
}

// Gives fn the header of the file at path as stored, and stores what fn leaves.
void changeHeader(const std::string& path,
                  const std::function<void(SbyHeader&, std::string&)>& fn) {
    std::string bytes = contents(path);
    ASSERT_GE(bytes.size(), SbyHeader::Bytes);
    const auto image = [&bytes] {
        return std::span<uint8_t, SbyHeader::Bytes>(reinterpret_cast<uint8_t*>(bytes.data()),
                                                    SbyHeader::Bytes);
    };
    SbyHeader header;
    ASSERT_TRUE(SbyHeader::decode(image(), header));
    fn(header, bytes);
    header.encode(image());
    store(path, bytes);
}

// The highest class with pages, which lies at the file's logical end.
int topClass(const SbyHeader& h) {
    int c = MaxClass;
    while (c > 1 && h.regionEmpty(c)) --c;
    return c;
}

// Every kind of damage the header's region table can show: check names it, rebuild refuses
// the file without writing, and dump reads none of a file whose header is not valid.
TEST_F(QzdataStormbay, DamagedRegionTablesAreNamedAndTheFileIsNotRebuilt) {
    using Change = void (*)(SbyHeader&, std::string&);
    const struct {
        const char* what;
        Change change;
        bool headerValid; // otherwise every command names the damage before it opens the file
        const char* finding;
    } cases[] = {
        {"beyond 4 GB", [](SbyHeader& h, std::string&) { h.regionEnd[topClass(h)] = 0x7FFFFFFF; },
         false, "lies outside the offsets a header can hold"},
        {"ends before it starts",
         [](SbyHeader& h, std::string&) {
             const int c = topClass(h);
             h.regionEnd[c] = h.regionStart[c] - c;
         },
         false, ") ends before it starts"},
        {"part of a slot", [](SbyHeader& h, std::string&) { h.regionEnd[topClass(h)] -= 1; }, false,
         ") holds part of a slot"},
        {"inside the region below",
         [](SbyHeader& h, std::string&) {
             const int c = topClass(h);
             h.regionStart[c] -= c * ((h.regionStart[c] - h.regionEnd[c - 1]) / c + 1);
         },
         false, ") begins inside the region below it"},
        {"beyond the end of the file",
         [](SbyHeader& h, std::string& bytes) { bytes.resize(h.LogicalLength() - UnitBytes); },
         true, "header: the regions end at offset "},
        {"a slot without a page",
         [](SbyHeader& h, std::string& bytes) {
             const int c = topClass(h);
             h.regionEnd[c] += c;
             for (int above = c + 1; above <= MaxClass; ++above)
                 h.regionStart[above] = h.regionEnd[above] = h.regionEnd[c];
             bytes.resize(h.LogicalLength(), char(0xB0));
         },
         true, "header: the regions hold "},
    };
    for (const auto& [what, change, headerValid, finding] : cases) {
        const std::string path = copy("CUSTOMER.SBY");
        changeHeader(path, change);
        const std::string before = contents(path);
        const std::string named = headerValid ? ": " : ": damaged: header: region ";
        const ToolRun check = qzdata("check " + path);
        EXPECT_EQ(check.status, 1) << what << "\n" << check.out;
        EXPECT_NE(check.out.find(path + named), std::string::npos) << what << "\n" << check.out;
        EXPECT_NE(check.out.find(finding), std::string::npos) << what << "\n" << check.out;
        const ToolRun rebuild = qzdata("rebuild " + path);
        EXPECT_EQ(rebuild.status, 1) << what << "\n" << rebuild.out;
        EXPECT_NE(rebuild.out.find(path + ": damaged: "), std::string::npos) << what << "\n"
                                                                             << rebuild.out;
        EXPECT_NE(rebuild.out.find(finding), std::string::npos) << what << "\n" << rebuild.out;
        EXPECT_TRUE(contents(path) == before) << what;
        if (!headerValid) {
            const ToolRun dump = qzdata("dump " + path);
            EXPECT_EQ(dump.status, 1) << what << "\n" << dump.out;
            EXPECT_NE(dump.out.find(path + named), std::string::npos) << what << "\n" << dump.out;
        }
        fs::remove(path);
    }
}

// Adds to the 16-bit field at `at`.
void add16(std::string& bytes, size_t at, uint16_t add) {
    const uint16_t value = uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
    bytes[at] = char(uint8_t(value + add));
    bytes[at + 1] = char(uint8_t((value + add) >> 8));
}

// Damage of one data page. A stored size or record count the page reader's checks refuse is
// damage of the named file in dump (exit 1, no abort); a home offset or padding that is not
// what the format writes changes no record, so only check sees it. Check names the page
// either way, and rebuild leaves the file alone.
TEST_F(QzdataStormbay, DamageOfADataPageIsNamedAndNeverAnAbort) {
    using Patch = void (*)(std::string & bytes, size_t slot, size_t slotEnd);
    const struct {
        const char* what;
        Patch patch;
        std::string finding; // after "page N: "
        std::string dumpDamage;
    } cases[] = {
        {"stored size", [](std::string& b, size_t slot, size_t) { add16(b, slot + 4, UnitBytes); },
         "does not decode (check 1442)", "Internal error : sbybt line 1442"},
        {"record count", [](std::string& b, size_t slot, size_t) { add16(b, slot + 10, 1); },
         "does not decode (check 1567)", "Internal error : sbybt line 1567"},
        {"home offset", [](std::string& b, size_t slot, size_t) { add16(b, slot + 1, 1); },
         "names its home offset ", ""},
        {"padding", [](std::string& b, size_t, size_t end) { b[end - 1] = 'x'; },
         "padding damaged at byte ", ""},
    };
    for (const auto& [what, patch, finding, dumpDamage] : cases) {
        const std::string path = copy("CUSTOMER.SBY");
        PageRef leaf = 0;
        size_t slotBytes = 0;
        changeOnPath(path, 0, [&](SbyPhysicalFile& file, SbyPage&, PageRef ref, size_t) {
            leaf = ref;
            slotBytes = size_t(file.header().classOf(ref)) * UnitBytes;
        });
        std::string bytes = contents(path);
        const size_t slot = size_t(homeOffset(leaf));
        ASSERT_LE(slot + slotBytes, bytes.size());
        ASSERT_EQ(uint8_t(bytes[slot + slotBytes - 1]), PaddingByte) << "a leaf with padding";
        patch(bytes, slot, slot + slotBytes);
        store(path, bytes);
        const ToolRun dump = qzdata("dump " + path);
        EXPECT_EQ(dump.status, dumpDamage.empty() ? 0 : 1) << what << "\n" << dump.out;
        if (!dumpDamage.empty()) {
            EXPECT_NE(dump.out.find(path + ": damaged: " + dumpDamage), std::string::npos)
                << what << "\n"
                << dump.out;
        }
        const std::string named = ": page " + std::to_string(leaf) + ": " + finding;
        const ToolRun check = qzdata("check " + path);
        EXPECT_EQ(check.status, 1) << what << "\n" << check.out;
        EXPECT_NE(check.out.find(path + named), std::string::npos) << what << "\n" << check.out;
        const ToolRun rebuild = qzdata("rebuild " + path);
        EXPECT_EQ(rebuild.status, 1) << what << "\n" << rebuild.out;
        EXPECT_NE(rebuild.out.find(path + ": damaged" + named), std::string::npos) << what << "\n"
                                                                                   << rebuild.out;
        EXPECT_TRUE(contents(path) == bytes) << what;
        fs::remove(path);
    }
}

// A transaction over two files cut off at every write: the data tool shows the same state
// of both files, before or after the transaction, from their folder, from a folder beside it
// and from the root.
TEST(QzdataTransaction, DumpShowsTheSameDataFromEveryDirectory) {
    using namespace qz::sby::test;
    qz::test::TempDir home;
    fs::create_directory("away");
    // Fills both tables and commits them, then keeps A0.SBY and B0.SBY as the state that every
    // round starts from.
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
            if (joinPair(pair) != 0) std::abort();
            addRow(*pair.a->table, 100, {"LINE", "of the order"});
            addRow(*pair.b->table, 100, {"ORDER", "with its line"});
            // The count starts afresh once the rows are added, so that kill numbers the writes
            // made from the commit on. With kill 0 no write is meant to match and the commit runs
            // through.
            fault.reset();
            fault.onWrite([kill](uint64_t n) {
                // _exit skips destructors and exit handlers, so nothing tidies up and the files
                // stay as the cut left them.
                if (n == kill) _exit(1);
            });
            _exit(transaction().Commit());
        });
    };
    // Joins the dumps of both files into one string. If one file showed the new row and the other
    // did not, the string would equal neither before nor after.
    const auto dumps = [&](const std::string& folder, const std::string& prefix) {
        return dumpFrom(folder, prefix + "A.SBY") + dumpFrom(folder, prefix + "B.SBY");
    };
    const std::string before = dumps(home.path(), "");
    ASSERT_EQ(transact(0), 0);
    const std::string after = dumps(home.path(), "");
    ASSERT_NE(before, after);
    int cuts = 0;
    // Each round cuts one write later. Once k is beyond the last write of the commit, the child
    // ends with 0 and the loop stops.
    for (uint64_t k = 1;; ++k) {
        fs::copy_file("A0.SBY", "A.SBY", fs::copy_options::overwrite_existing);
        fs::copy_file("B0.SBY", "B.SBY", fs::copy_options::overwrite_existing);
        // Removed along with restoring the two files, so that a round doesn't start with what an
        // earlier cut left behind. It is no error if the file isn't there.
        fs::remove("stormbay.scf");
        if (transact(k) == 0) break;
        ++cuts;
        const std::string away = dumps(home.file("away"), "../");
        const std::string fromRoot = dumps("/", home.path() + "/");
        EXPECT_TRUE(away == before || away == after) << "write " << k << ":\n" << away;
        EXPECT_EQ(fromRoot, away) << "write " << k;
        EXPECT_EQ(dumps(home.path(), ""), away) << "write " << k;
    }
    // Guards against a loop that ends at once, for example because the fault never struck, and so
    // has tested next to nothing.
    EXPECT_GT(cuts, 10);
}

} // namespace
} // namespace qz::sby
