// Tables written through the driver, read by other programs: a spreadsheet opens the merge
// file, another NDX reader lists the indexes and another DBF reader reads the memos.
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "tests/dbase3/Db3TestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace qz::test {
namespace {

// The programs are looked for at fixed paths; a test whose program is not there is skipped rather
// than failed.
constexpr const char* Office = "/usr/bin/soffice";
// The spreadsheet reads dBase files through its database connector for them.
constexpr const char* OfficeDbaseImport = "/usr/lib/libreoffice/program/libdbaselo.so";
constexpr const char* IndexDump = "/usr/bin/index_dump";
constexpr const char* SystemPython = "/usr/bin/python3";

// One CSV line into its cells (quoted cells may hold commas and doubled quotes).
std::vector<std::string> cells(const std::string& line) {
    // Starts with one empty cell, so an empty line gives one cell and a line ending in a comma
    // gives an empty last one.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // This has to come before the plain quote below, which would otherwise end the cell at the
        // first of the two quotes. The line "a ""b"", c",d becomes the two cells a "b", c and d.
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
            out.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

// A file that cannot be opened gives an empty text, so this can be used in failure messages
// without a check of its own.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Fills a fixed field as a record holds it: blanks to the full width, no NUL at the end, and text
// beyond N bytes cut off. N comes from the field itself, so a pointer won't compile here.
template <size_t N> void put(uint8_t (&field)[N], std::string_view text) {
    std::memset(field, ' ', N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

void putDate(app::PackedDate& date, unsigned year, unsigned month, unsigned day) {
    date.day = static_cast<uint8_t>(day);
    date.month = static_cast<uint8_t>(month);
    date.year = static_cast<uint16_t>(year);
}

// Calls the driver on the merge declaration and folds the error into the result: error 5 comes
// back as -5, otherwise the driver's own value. The old error is cleared first, or one left by an
// earlier call would be taken for this call's.
int32_t mergeCall(uint16_t op, const ArgPacker& args = ArgPacker()) {
    rt::clearError();
    const int32_t v = DBASE3(op, &app::MergeFile, args.data());
    return rt::errorCode() ? -rt::errorCode() : v;
}

struct MergeRow {
    const char* custid;
    const char* lname;
    const char* city;
    unsigned contactYear, contactMonth, contactDay;
    const char* wonumber;
    unsigned schedYear, schedMonth, schedDay;
    const char* schedTime;
    double amount;
    const char* comment;
};

// The rows hold the last day of a year, a leap day, years on both sides of 2000 and a comment with
// a comma, which has to be quoted in a CSV line. Both amounts are exact in binary, so they can be
// compared without rounding.
const MergeRow kMergeRows[] = {
    {"C000001", "Abbot", "Springfield", 1999, 12, 31, "W0000001", 2000, 1, 3, "08:30", 125.5,
     "Check the filter"},
    {"C000002", "Baker", "Shelbyville", 2024, 2, 29, "W0000002", 1994, 8, 20, "14:00", 0.75,
     "Replace belt, then test"},
};

void fillMerge(const MergeRow& row) {
    app::MergeRecord& m = app::MRG;
    // Blanks the whole record first, so nothing from the previous row stays and a field not set
    // below reads as empty. The dates and the amount are binary and must be set after this, since
    // blanks are not valid values for them.
    std::memset(&m, ' ', sizeof m);
    put(m.CUSTID, row.custid);
    put(m.LNAME, row.lname);
    put(m.FNAME, "Pat");
    put(m.ADDRESS1, "1 Main Street");
    put(m.CITY, row.city);
    put(m.STATE, "IL");
    put(m.ZIP, "62701");
    put(m.COUNTY, "Sangamon");
    put(m.HPHONE, "(217) 555-0100");
    put(m.WPHONE, "(217) 555-0199");
    putDate(m.CONTACTAGN, row.contactYear, row.contactMonth, row.contactDay);
    put(m.SOURCE, "Referral");
    put(m.WONUMBER, row.wonumber);
    putDate(m.SCHEDDATE, row.schedYear, row.schedMonth, row.schedDay);
    put(m.SCHEDTIME, row.schedTime);
    put(m.SCHDTIME2, "");
    // The same date as SCHEDDATE, which is why the expected rows hold it twice.
    putDate(m.COMPLDATE, row.schedYear, row.schedMonth, row.schedDay);
    put(m.TECH, "Terry");
    put(m.JOBCODE, "HVAC");
    m.AMNTDUE = row.amount;
    put(m.RCMNDPROC, "FILTER");
    putDate(m.RCMNDDATE, row.contactYear, row.contactMonth, row.contactDay);
    put(m.RCMNDCMNT, row.comment);
}

// A date cell as the spreadsheet writes it: month/day/year (two or four digits) or ISO.
bool isDateCell(const std::string& cell, unsigned year, unsigned month, unsigned day) {
    // For 31 December 1999 the accepted texts are 12/31/99, 12/31/1999 and 1999-12-31. Which one
    // appears depends on the spreadsheet's settings; month and day need their leading zeros.
    char us2[16], us4[16], iso[16];
    std::snprintf(us2, sizeof us2, "%02u/%02u/%02u", month, day, year % 100);
    std::snprintf(us4, sizeof us4, "%02u/%02u/%04u", month, day, year);
    std::snprintf(iso, sizeof iso, "%04u-%02u-%02u", year, month, day);
    return cell == us2 || cell == us4 || cell == iso;
}

// MRG.DBF written through the application's merge declaration, one record per row.
void writeMergeFile() {
    // A failed ASSERT leaves only this function, not the calling test; the caller notices through
    // its own check on the number of rows.
    ASSERT_EQ(mergeCall(OP_CREATE), 0);
    ASSERT_EQ(mergeCall(OP_OPEN, ArgPacker().word(access::ReadWrite | access::DenyAll)), 0);
    for (const MergeRow& row : kMergeRows) {
        fillMerge(row);
        ASSERT_EQ(mergeCall(OP_ADD), 0);
    }
    ASSERT_EQ(mergeCall(OP_CLOSE), 0);
}

bool pythonDbfPresent() {
    // Finding the interpreter is not enough: the module is imported once as well, with the error
    // text thrown away.
    return ::access(SystemPython, X_OK) == 0 &&
           std::system((std::string(SystemPython) + " -c 'import dbf' 2>/dev/null").c_str()) == 0;
}

// Runs a python3-dbf script in the current directory; its output lines, or its error text.
std::vector<std::string> runPython(const std::string& script) {
    {
        // The stream is closed at the end of this block, so the script is completely on disk
        // before Python starts.
        std::ofstream out("script.py");
        out << script;
    }
    std::string output;
    // On failure the whole output becomes the only line. It then fails the caller's comparison and
    // shows Python's own message there.
    if (runCommand(std::string(SystemPython) + " script.py", output) != 0) return {output};
    return textLines(output);
}

std::string isoDate(unsigned year, unsigned month, unsigned day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", year, month, day);
    return text;
}

TEST(Db3Interop, TheMergeFileReadsRightInAnotherDbfReader) {
    if (!pythonDbfPresent()) GTEST_SKIP() << "python3-dbf is not installed";
    // Created before the file is written, so that MRG.DBF and script.py land in a directory of
    // this test.
    TempDir dir;
    writeMergeFile();
    // Dates come back as date values, numbers as numbers, texts without their blanks.
    const std::vector<std::string> rows =
        runPython("import dbf, datetime\n"
                  "t = dbf.Table('MRG.DBF')\n"
                  "t.open()\n"
                  "for r in t:\n"
                  "    cells = []\n"
                  "    for name in t.field_names:\n"
                  "        v = r[name]\n"
                  "        if isinstance(v, datetime.date): cells.append('date ' + v.isoformat())\n"
                  "        elif isinstance(v, float): cells.append('number %.2f' % v)\n"
                  "        else: cells.append(str(v).strip())\n"
                  "    print('|'.join(cells))\n");
    // On a wrong count the first line is printed, which holds Python's error text if the script
    // failed.
    ASSERT_EQ(rows.size(), std::size(kMergeRows)) << (rows.empty() ? "" : rows[0]);
    for (size_t i = 0; i < rows.size(); ++i) {
        const MergeRow& r = kMergeRows[i];
        const std::string contact = "date " + isoDate(r.contactYear, r.contactMonth, r.contactDay);
        const std::string sched = "date " + isoDate(r.schedYear, r.schedMonth, r.schedDay);
        char amount[32];
        std::snprintf(amount, sizeof amount, "number %.2f", r.amount);
        // In the order of the table's fields. The empty fifth cell is the address field that
        // fillMerge leaves blank, the empty seventeenth is SCHDTIME2.
        const std::vector<std::string> expected = {
            r.custid,         r.lname,  "Pat",      "1 Main Street", "",
            r.city,           "IL",     "62701",    "Sangamon",      "(217) 555-0100",
            "(217) 555-0199", contact,  "Referral", r.wonumber,      sched,
            r.schedTime,      "",       sched,      "Terry",         "HVAC",
            amount,           "FILTER", contact,    r.comment};
        std::string joined;
        // The separator is left out only while joined is still empty. The first cell is never
        // empty, so later empty cells keep their place: C000001|Abbot|Pat|1 Main
        // Street||Springfield and so on.
        for (const std::string& cell : expected) joined += (joined.empty() ? "" : "|") + cell;
        EXPECT_EQ(rows[i], joined);
    }
}

TEST(Db3Interop, TheMergeFileOpensInASpreadsheetWithEveryValue) {
    if (::access(Office, X_OK) != 0) GTEST_SKIP() << Office << " (LibreOffice) is not installed";
    if (::access(OfficeDbaseImport, R_OK) != 0)
        GTEST_SKIP() << "LibreOffice cannot read dBase files here: " << OfficeDbaseImport
                     << " (package libreoffice-base-drivers) is not installed";
    TempDir dir;
    writeMergeFile();

    // The profile lies in the test's own directory, so the run neither depends on the user's
    // settings nor changes them. All output goes to office.log, which the checks below print on
    // failure.
    const std::string command = std::string(Office) + " -env:UserInstallation=file://" +
                                dir.path() + "/profile --headless --convert-to csv --outdir " +
                                dir.path() + "/out MRG.DBF >office.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << fileText("office.log");
    const std::vector<std::string> csv = textLines(fileText("out/MRG.csv"));
    // One header line and one line for each of the two rows; the indexes into csv below rely on
    // this.
    ASSERT_EQ(csv.size(), 3u) << fileText("office.log");

    // The header names each column, with its type and size after the name.
    const std::vector<std::string> header = cells(csv[0]);
    ASSERT_EQ(header.size(), 24u);
    // Only the beginning is compared, because the rest of the cell describes the type and size.
    EXPECT_EQ(header[0].substr(0, 6), "CUSTID");
    EXPECT_EQ(header[11].substr(0, 10), "CONTACTAGN");
    EXPECT_EQ(header[20].substr(0, 7), "AMNTDUE");
    for (size_t i = 0; i < std::size(kMergeRows); ++i) {
        const MergeRow& row = kMergeRows[i];
        SCOPED_TRACE(row.custid);
        const std::vector<std::string> c = cells(csv[i + 1]);
        ASSERT_EQ(c.size(), 24u) << csv[i + 1];
        EXPECT_EQ(c[0], row.custid);
        EXPECT_EQ(c[1], row.lname);
        EXPECT_EQ(c[2], "Pat");
        EXPECT_EQ(c[3], "1 Main Street");
        EXPECT_EQ(c[4], "");
        EXPECT_EQ(c[5], row.city);
        EXPECT_EQ(c[6], "IL");
        EXPECT_EQ(c[7], "62701");
        EXPECT_EQ(c[8], "Sangamon");
        EXPECT_EQ(c[9], "(217) 555-0100");
        EXPECT_EQ(c[10], "(217) 555-0199");
        EXPECT_TRUE(isDateCell(c[11], row.contactYear, row.contactMonth, row.contactDay)) << c[11];
        EXPECT_EQ(c[12], "Referral");
        EXPECT_EQ(c[13], row.wonumber);
        EXPECT_TRUE(isDateCell(c[14], row.schedYear, row.schedMonth, row.schedDay)) << c[14];
        EXPECT_EQ(c[15], row.schedTime);
        EXPECT_EQ(c[16], "");
        EXPECT_TRUE(isDateCell(c[17], row.schedYear, row.schedMonth, row.schedDay)) << c[17];
        EXPECT_EQ(c[18], "Terry");
        EXPECT_EQ(c[19], "HVAC");
        // Compared as a number, so 125.5 and 125.50 are both right.
        EXPECT_DOUBLE_EQ(std::strtod(c[20].c_str(), nullptr), row.amount) << c[20];
        EXPECT_EQ(c[21], "FILTER");
        EXPECT_TRUE(isDateCell(c[22], row.contactYear, row.contactMonth, row.contactDay)) << c[22];
        EXPECT_EQ(c[23], row.comment);
    }
}

using namespace people;

// What the test expects a record to hold. The list of these is changed alongside the table and is
// the model the other programs' output is compared with.
struct Person {
    std::string name;
    std::string city;
    std::string notes;
};

// The indexes as the other NDX reader lists them: keys with trailing blanks cut, and records.
std::vector<std::pair<std::string, uint32_t>> dumped(const std::string& index) {
    // An empty list stands for a failed run or a line of unknown form, which then differs from the
    // expected entries.
    std::string output;
    // The reader lists a multi-tag file's tags without a tag name; an NDX ignores the name.
    if (runCommand(std::string(IndexDump) + " " + index + " KEY", output) != 0) return {};
    std::vector<std::pair<std::string, uint32_t>> out;
    for (const std::string& line : textLines(output)) {
        // Split at the last blank, since the key itself may hold blanks: "OSLO      BERT 2" gives
        // the key "OSLO      BERT" and record 2.
        const size_t space = line.find_last_of(' ');
        if (space == std::string::npos) return {};
        std::string key = line.substr(0, space);
        // For a key of blanks only, the search gives npos, and npos + 1 wraps to 0, so the whole
        // key is erased.
        key.erase(key.find_last_not_of(' ') + 1);
        out.emplace_back(key, static_cast<uint32_t>(std::stoul(line.substr(space + 1))));
    }
    return out;
}

std::string padded(const std::string& text) {
    std::string out = text;
    // Brings the text to the width of the city field: shorter texts get blanks, longer ones would
    // be cut.
    out.resize(10, ' ');
    return out;
}

// What each index must hold for the live records (record number r is people[r - 1]).
void expectIndexesList(const std::vector<Person>& people, const std::vector<bool>& live) {
    std::vector<std::pair<std::string, uint32_t>> byName, byCity;
    for (size_t i = 0; i < people.size(); ++i) {
        // A deleted record must have no entry in either index, but it still takes up its record
        // number.
        if (!live[i]) continue;
        const auto record = static_cast<uint32_t>(i + 1);
        byName.emplace_back(people[i].name, record);
        // The BYCITY key is the full city field followed by the name, so the city needs its
        // blanks: "ROME      OLGA". The name needs none, because dumped cuts the blanks at the
        // end.
        std::string cityName = padded(people[i].city) + people[i].name;
        byCity.emplace_back(cityName, record);
    }
    // Sorts by key and then by record number. The dumped lists are not sorted, so the comparison
    // also proves that the index gives its keys in ascending order.
    std::sort(byName.begin(), byName.end());
    std::sort(byCity.begin(), byCity.end());
    EXPECT_EQ(dumped("BYNAME.NDX"), byName);
    EXPECT_EQ(dumped("BYCITY.NDX"), byCity);
}

// Every record's name and memo as the other DBF reader reads them, one "NAME|NOTES" a line.
std::vector<std::string> readByPython() {
    // A record without a memo gives None in Python; the "or ''" turns it into an empty text, so it
    // prints as the name and a bar.
    return runPython("import dbf\n"
                     "t = dbf.Table('T.DBF')\n"
                     "t.open()\n"
                     "for r in t:\n"
                     "    print('%s|%s' % (r.name.strip(), (r.notes or '').strip()))\n");
}

// Takes one table through adds, puts, deletes and a pack, keeping people and live in step with it.
// The indexes are compared before and after the pack, the memos once at the end.
TEST(Db3Interop, AChangedTableReadsRightInOtherPrograms) {
    if (::access(IndexDump, X_OK) != 0)
        GTEST_SKIP() << IndexDump << " (libdbd-xbase-perl) is not installed";
    if (!pythonDbfPresent()) GTEST_SKIP() << "python3-dbf is not installed";
    TempDir dir;
    auto d = declaration();
    ASSERT_EQ(d->create(), 0);
    ASSERT_EQ(d->open(access::ReadWrite | access::DenyAll), 0);
    // The memos range from none to 700 characters. A dBase III memo file has blocks of 512 bytes,
    // so 510 characters stay just below one block and 700 run into a second.
    std::vector<Person> people = {
        {"OLGA", "ROME", "short"},  {"BERT", "OSLO", std::string(700, 'b')},
        {"CARL", "ROME", ""},       {"DORA", "BERN", "dora's notes"},
        {"EMIL", "OSLO", "emil"},   {"FRED", "LIMA", std::string(510, 'f')},
        {"GRETA", "BERN", "greta"}, {"HANS", "ROME", "hans"},
    };
    for (const Person& p : people) ASSERT_EQ(add(*d, p.name, p.city, 1, p.notes), 0);
    // Puts that move keys in one index or both, one with a longer memo.
    const struct {
        // Record 1 changes its name and so moves in both indexes, as BYCITY holds the name too.
        // Record 3 changes only its city and moves in BYCITY alone. Record 5 changes both, and its
        // memo grows from 4 to 900 characters.
        uint32_t record;
        Person now;
    } puts[] = {{1, {"ANNA", "ROME", "short"}},
                {3, {"CARL", "AACHEN", "now carl has notes"}},
                {5, {"ZOE", "ZURICH", std::string(900, 'z')}}};
    for (const auto& p : puts) {
        // The put replaces the current record, so the record has to be fetched before its fields
        // are changed.
        ASSERT_EQ(d->withPointer(OP_GET_BY_POINTER, static_cast<int32_t>(p.record)), 0);
        d->setText(Name, 10, p.now.name);
        d->setText(City, 10, p.now.city);
        d->setMemo(0, p.now.notes);
        d->call(OP_PUT);
        ASSERT_EQ(d->error(), 0);
        // Record numbers start at 1, positions in people at 0.
        people[p.record - 1] = p.now;
    }
    std::vector<bool> live(people.size(), true);
    // Deletes BERT and GRETA, the latter from the end of the BERN group in BYCITY.
    for (const uint32_t r : {2u, 7u}) {
        ASSERT_EQ(d->withPointer(OP_GET_BY_POINTER, static_cast<int32_t>(r)), 0);
        d->call(OP_DELETE);
        ASSERT_EQ(d->error(), 0);
        live[r - 1] = false;
    }
    // Closed before the tool and the index reader look at the files.
    d->call(OP_CLOSE);
    const std::string check = std::string(QZDATA_PATH) + " check T";
    std::string report;
    EXPECT_EQ(runCommand(check, report), 0) << report;
    // No record has moved yet, so the live entries keep the numbers 1, 3, 4, 5, 6 and 8.
    expectIndexesList(people, live);

    ASSERT_EQ(d->open(access::ReadWrite | access::DenyAll), 0);
    // The pack drops the deleted records and moves the later ones up, so the record numbers in
    // both indexes have to change with them.
    d->call(OP_PACK);
    ASSERT_EQ(d->error(), 0);
    d->call(OP_CLOSE);
    // Leaving out the deleted people in order gives the new numbers: CARL goes from 3 to 2 and
    // HANS from 8 to 6.
    std::vector<Person> packed;
    for (size_t i = 0; i < people.size(); ++i)
        if (live[i]) packed.push_back(people[i]);
    EXPECT_EQ(runCommand(check, report), 0) << report;
    expectIndexesList(packed, std::vector<bool>(packed.size(), true));
    std::vector<std::string> expected;
    for (const Person& p : packed) expected.push_back(p.name + "|" + p.notes);
    // The memos must still belong to the right names after the pack; the first line expected is
    // ANNA|short.
    EXPECT_EQ(readByPython(), expected);
}

} // namespace
} // namespace qz::test
