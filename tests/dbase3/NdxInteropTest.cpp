// Indexes this engine writes, read by another NDX reader (index_dump of the Perl XBase
// modules): the same entries in the same order, for character, numeric and date keys, built
// in bulk and by single adds and removes.
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/NdxIndex.h"
#include "tests/dbase3/XbTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace qz::xb {
namespace {

constexpr const char* IndexDump = "/usr/bin/index_dump";

// One index entry in a form both readers can produce. The defaulted comparison covers key and
// record, so a wrong order among equal keys also shows as a difference.
struct Listed {
    std::string key; // trailing blanks cut; numbers as the reader prints them
    uint32_t record;
    bool operator==(const Listed&) const = default;
};

std::string trimmed(const std::string& s) {
    // The npos case has its own branch: a key of blanks only, such as a missing name, becomes an
    // empty string.
    const size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Numbers printed with 15 significant digits, as the Perl reader prints them.
std::string printed(double d) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", d);
    return text;
}

// Returns one entry for each printed line, or an empty list if the tool cannot be started or a
// line has no blank. The raw text, error messages included through 2>&1, stays in output so that a
// failed comparison can show it.
std::vector<Listed> dumpedByPerl(const std::string& path, std::string& output) {
    output.clear();
    // Without a tag name the tool lists the tags of a multi-tag file; an NDX ignores the name.
    FILE* pipe = popen((std::string(IndexDump) + " " + path + " KEY 2>&1").c_str(), "r");
    if (!pipe) return {};
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    std::vector<Listed> out;
    size_t at = 0;
    while (at < output.size()) {
        const size_t end = output.find('\n', at);
        const std::string line = output.substr(at, end - at);
        // A last line without a newline is still taken: substr cuts the oversized length at the
        // end of the text, and the loop then stops.
        at = end == std::string::npos ? output.size() : end + 1;
        // The record number follows the last blank. Splitting at the first would break keys that
        // contain blanks, such as "CUSTOMER 12".
        const size_t space = line.find_last_of(' ');
        if (space == std::string::npos) return {};
        std::string key = trimmed(line.substr(0, space));
        out.push_back({key, uint32_t(std::strtoul(line.c_str() + space + 1, nullptr, 10))});
    }
    return out;
}

class NdxInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so a machine without the tool
        // reports a skip and not a failure.
        if (::access(IndexDump, X_OK) != 0)
            GTEST_SKIP() << IndexDump << " (libdbd-xbase-perl) is not installed";
    }

    // Our walk of the index, in the reader's terms.
    std::vector<Listed> walked(int handle) {
        NdxInfo info;
        EXPECT_EQ(ndxInfo(handle, info), 0);
        std::vector<Listed> out;
        uint32_t r = 0;
        for (Result s = ndxFirst(handle, r); s == 0; s = ndxNext(handle, r)) {
            NdxEntry e;
            EXPECT_EQ(ndxCurrent(handle, e), 0);
            double d = 0;
            // A numeric key is the 8 stored bytes of a double. The copy is made before the type is
            // looked at, so character indexes passed here need keys of at least 8 bytes; those
            // below have 12, 20 and 28.
            std::memcpy(&d, e.key.data(), sizeof d);
            out.push_back({info.numeric ? printed(d) : trimmed(e.key), r});
        }
        return out;
    }

    // Takes over the handle and closes it; callers must not use it afterwards. Closing and
    // reopening read-only makes both readers work from the finished file.
    void expectReadAlike(int handle, const std::string& path, size_t entries) {
        uint64_t checked = 0;
        ASSERT_EQ(ndxCheck(handle, checked), 0);
        ASSERT_EQ(ndxClose(handle), 0);
        int h = -1;
        ASSERT_EQ(ndxOpen(path, openflag::ReadOnly, h), 0);
        const std::vector<Listed> ours = walked(h);
        EXPECT_EQ(ndxClose(h), 0);
        ASSERT_EQ(ours.size(), entries);
        std::string output;
        const std::vector<Listed> theirs = dumpedByPerl(path, output);
        ASSERT_EQ(theirs.size(), ours.size()) << output.substr(0, 2000);
        for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(theirs[i], ours[i]) << i;
    }

    // The type keeps its default, and these keys are used with a character index only.
    static KeyValue text(const std::string& t) {
        KeyValue k;
        k.text = t;
        return k;
    }
    static KeyValue number(double n) {
        KeyValue k;
        k.type = 'N';
        k.number = n;
        return k;
    }

    test::TempDir dir;
    test::EngineSession session;
};

TEST_F(NdxInteropTest, CharacterIndexOfAddsAndRemoves) {
    ASSERT_EQ(ndxCreate("NAMES.NDX", 'C', 12, "NAME"), 0);
    int h = -1;
    ASSERT_EQ(ndxOpen("NAMES.NDX", 0, h), 0);
    std::mt19937 random(5);
    std::vector<std::pair<std::string, uint32_t>> added;
    // 6000 records over at most 900 keys give long runs of equal keys. The varying number of
    // digits makes text order differ from number order: N10 sorts before N9.
    for (uint32_t r = 1; r <= 6000; ++r) {
        const std::string key = "N" + std::to_string(random() % 900);
        ASSERT_EQ(ndxAddKey(h, text(key), r), 0);
        added.emplace_back(key, r);
    }
    // Indexes 0, 3, 6 up to 5997 are 2000 removals, which leaves the 4000 entries expected below.
    for (size_t i = 0; i < added.size(); i += 3)
        ASSERT_EQ(ndxRemoveKey(h, text(added[i].first), added[i].second), 0);
    expectReadAlike(h, "NAMES.NDX", 4000);
}

TEST_F(NdxInteropTest, NumericIndexOfAddsAndRemoves) {
    ASSERT_EQ(ndxCreate("AMOUNTS.NDX", 'N', 8, "AMOUNT"), 0);
    int h = -1;
    ASSERT_EQ(ndxOpen("AMOUNTS.NDX", 0, h), 0);
    // The remainder runs from 0 to 1000, giving keys from -125 to 125 in steps of a quarter, so
    // negative keys are covered and each value is exact. The cast to int comes before the
    // subtraction, which would wrap in unsigned arithmetic.
    for (uint32_t r = 1; r <= 5000; ++r)
        ASSERT_EQ(ndxAddKey(h, number(double(int(r * 37 % 1001) - 500) / 4), r), 0);
    // The key is computed again by the same formula, as a removal needs the exact key and record.
    // The even records go, leaving 2500.
    for (uint32_t r = 2; r <= 5000; r += 2)
        ASSERT_EQ(ndxRemoveKey(h, number(double(int(r * 37 % 1001) - 500) / 4), r), 0);
    expectReadAlike(h, "AMOUNTS.NDX", 2500);
}

TEST_F(NdxInteropTest, DateIndexOfTheRecordsOfATable) {
    const DbfFieldDef fields[] = {{"DUE", 'D', 8, 0}};
    ASSERT_EQ(dbfCreate("DUES.DBF", fields, StandardDialect), 0);
    int t = -1;
    ASSERT_EQ(dbfOpen("DUES.DBF", StandardDialect, t), 0);
    ASSERT_EQ(ndxCreate("DUES.NDX", 'D', 8, "DUE"), 0);
    int h = -1;
    ASSERT_EQ(ndxOpen("DUES.NDX", 0, h), 0);
    constexpr uint32_t Records = 4000;
    for (uint32_t r = 1; r <= Records; ++r) {
        char due[9] = "        "; // every seventh record has no date
        // Days stop at 28, so each date is valid in any month. The blank dates get index entries
        // as well, and the final count includes them.
        if (r % 7 != 0)
            std::snprintf(due, sizeof due, "%04u%02u%02u", 1950 + r % 90, 1 + r % 12, 1 + r % 28);
        ASSERT_EQ(dbfFieldPut(t, 0, due), 0);
        uint32_t appended = 0;
        // The append reports the number of the new record, which the index entry has to carry.
        ASSERT_EQ(dbfWrite(t, WriteAppend, appended), 0);
        KeyValue key;
        ASSERT_EQ(ndxKeyOf(h, t, key), 0);
        ASSERT_EQ(ndxAddKey(h, key, appended), 0);
    }
    for (uint32_t r = 5; r <= Records; r += 5) {
        // Reading makes the record current again, so ndxKeyOf gives the key it was added with.
        // Every fifth record is removed: 4000 - 800 = 3200 remain.
        ASSERT_EQ(dbfRead(t, r), 0);
        KeyValue key;
        ASSERT_EQ(ndxKeyOf(h, t, key), 0);
        ASSERT_EQ(ndxRemoveKey(h, key, r), 0);
    }
    EXPECT_EQ(dbfClose(t), 0);
    expectReadAlike(h, "DUES.NDX", Records - Records / 5);
}

TEST_F(NdxInteropTest, IndexesBuiltInBulk) {
    const DbfFieldDef fields[] = {{"NAME", 'C', 20, 0}, {"DUE", 'D', 8, 0}, {"QTY", 'N', 7, 1}};
    ASSERT_EQ(dbfCreate("JOBS.DBF", fields, StandardDialect), 0);
    int t = -1;
    ASSERT_EQ(dbfOpen("JOBS.DBF", StandardDialect, t), 0);
    constexpr uint32_t Records = 20000;
    std::mt19937 random(11);
    for (uint32_t r = 1; r <= Records; ++r) {
        const std::string name = "CUSTOMER " + std::to_string(random() % 5000);
        char due[9] = "        ";
        if (r % 50 != 0) // some records have no date
            std::snprintf(due, sizeof due, "%04u%02u%02u", 1990 + unsigned(random() % 40),
                          1 + unsigned(random() % 12), 1 + unsigned(random() % 28));
        // Ranges from -500.0 to 1499.9 with one decimal, which fits the width of 7 and the single
        // decimal of QTY.
        const double qty = double(random() % 20000) / 10 - 500;
        ASSERT_EQ(dbfFieldPut(t, 0, name.c_str()), 0);
        ASSERT_EQ(dbfFieldPut(t, 1, due), 0);
        // A numeric field takes a pointer to a double, while the character and date fields above
        // take text.
        ASSERT_EQ(dbfFieldPut(t, 2, &qty), 0);
        uint32_t appended = 0;
        ASSERT_EQ(dbfWrite(t, WriteAppend, appended), 0);
    }
    struct Case {
        const char* file;
        uint8_t type;
        // BYBOTH needs 28: 8 digits from DTOS(DUE) and the 20 characters of NAME.
        int length;
        const char* expression;
    } cases[] = {
        {"BYNAME.NDX", 'C', 20, "NAME"},
        {"BYDUE.NDX", 'D', 8, "DUE"},
        {"BYQTY.NDX", 'N', 8, "QTY"},
        {"BYBOTH.NDX", 'C', 28, "DTOS(DUE)+NAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(ndxCreate(c.file, c.type, c.length, c.expression), 0);
        int h = -1;
        ASSERT_EQ(ndxOpen(c.file, 0, h), 0);
        // Fills the new, empty index from the whole table in one call. The expected count is the
        // full number of records, so those without a date must have entries too.
        ASSERT_EQ(ndxBuild(t, h), 0);
        expectReadAlike(h, c.file, Records);
    }
    EXPECT_EQ(dbfClose(t), 0);
}

} // namespace
} // namespace qz::xb
