// Builds an index on a character key of 20 and one on a date key over a table, and seeks
// random keys in each, beside the time to read the same table sequentially in the same run.
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/EngineContext.h"
#include "drivers/dbase3/NdxIndex.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qz::xb;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Ends the program on the first failed call, so the later steps can rely on the earlier ones.
void check(Result r, const char* what) {
    if (!failed(r)) return;
    std::fprintf(stderr, "%s failed: %d\n", what, int(r));
    std::exit(1);
}

// The product wraps at 32 bits before the remainder is taken, which scatters neighbouring numbers:
// k = 1 gives CUSTOMER 427799. The longest result has 16 characters and fits the field of 20.
std::string nameOf(uint32_t k) {
    return "CUSTOMER " + std::to_string(k * 2654435761u % 1000003u);
}

// Year, month and day come from successive divisions: k = 1000 gives 1000 % 45 = 10, 22 % 12 = 10
// and 1 % 28 = 1, so 19901102. Days stop at 28 and so exist in each month; after 45 * 12 * 28 =
// 15120 numbers the dates repeat.
std::string dateOf(uint32_t k) {
    char text[9];
    std::snprintf(text, sizeof text, "%04u%02u%02u", 1980 + k % 45, 1 + k / 45 % 12,
                  1 + k / 540 % 28);
    return text;
}

// Names and dates depend on the record number alone, so seek can work out the same keys later
// without reading the table.
void writeTable(uint32_t records) {
    const DbfFieldDef fields[] = {
        {"NAME", 'C', 20, 0}, {"DUE", 'D', 8, 0}, {"CITY", 'C', 30, 0}, {"AMOUNT", 'N', 10, 2}};
    check(dbfCreate("BENCH.DBF", fields, StandardDialect), "create table");
    int t = -1;
    check(dbfOpen("BENCH.DBF", StandardDialect, t), "open table");
    for (uint32_t r = 1; r <= records; ++r) {
        // Runs from 0.00 to 99.99; a numeric field is handed over as a pointer to a double, the
        // other fields as text.
        const double amount = r % 10000 / 100.0;
        check(dbfFieldPut(t, 0, nameOf(r).c_str()), "put name");
        check(dbfFieldPut(t, 1, dateOf(r).c_str()), "put date");
        check(dbfFieldPut(t, 2, "SPRINGFIELD"), "put city");
        check(dbfFieldPut(t, 3, &amount), "put amount");
        uint32_t appended = 0;
        check(dbfWrite(t, WriteAppend, appended), "append");
    }
    check(dbfClose(t), "close table");
}

double readSequentially(int t, uint32_t records) {
    const auto start = Clock::now();
    for (uint32_t r = 1; r <= records; ++r) check(dbfRead(t, r), "read");
    return seconds(start);
}

// Creating and opening the index stay outside the measured time; only ndxBuild counts. The index
// stays open for the seeks, and main closes it.
double build(int t, const char* file, uint8_t type, int length, const char* expression,
             int& index) {
    check(ndxCreate(file, type, length, expression), "create index");
    check(ndxOpen(file, 0, index), "open index");
    const auto start = Clock::now();
    check(ndxBuild(t, index), "build");
    return seconds(start);
}

double seek(int index, uint32_t records, uint32_t seeks, bool dates) {
    std::mt19937 random(42);
    // The range is that of the record numbers written, so each key drawn belongs to a record. It
    // needs at least one record.
    std::uniform_int_distribution<uint32_t> pick(1, records);
    // All keys are prepared before the clock starts, so making them does not count as seek time.
    std::vector<KeyValue> keys(seeks);
    for (KeyValue& key : keys) {
        const uint32_t k = pick(random);
        if (dates) {
            key.type = 'N';
            const std::string d = dateOf(k);
            // The day number of the date, as the index stores it.
            int y = std::atoi(d.substr(0, 4).c_str()), m = std::atoi(d.substr(4, 2).c_str()),
                day = std::atoi(d.substr(6, 2).c_str());
            static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
            const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
            // For 19901102 this is 726482 for the 1989 years before, 304 for the ten months before
            // November, no leap day, 2 and 1721410: 2448198. The leap day counts only after
            // February, as the table holds the months of a common year.
            key.number = int((y - 1) * 365.25) + before[m - 1] + (leap && m > 2) + day + 1721410;
        } else {
            key.text = nameOf(k);
        }
    }
    uint32_t found = 0;
    const auto start = Clock::now();
    for (const KeyValue& key : keys) {
        uint32_t r = 0;
        if (ndxSeek(index, SeekMode::Key, key, r) == 0) ++found;
    }
    const double elapsed = seconds(start);
    // A miss is reported but does not stop the run, and the time is still returned.
    if (found != seeks) std::fprintf(stderr, "only %u of %u keys found\n", found, seeks);
    return elapsed;
}

void row(const char* what, double ours, double read) {
    std::printf("%-44s %9.3f s   table read %9.3f s   ratio %6.2f\n", what, ours, read,
                ours / read);
}

} // namespace

int main(int argc, char** argv) {
    const uint32_t records = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 100000;
    const uint32_t seeks = 100000;
    // The engine context is taken before the first table call and given back after the last close.
    acquireContext();
    writeTable(records);
    int t = -1;
    check(dbfOpen("BENCH.DBF", StandardDialect, t), "open table");
    const double read = readSequentially(t, records);
    int byName = -1, byDue = -1;
    const double nameBuild = build(t, "BYNAME.NDX", 'C', 20, "NAME", byName);
    const double dueBuild = build(t, "BYDUE.NDX", 'D', 8, "DUE", byDue);
    const double nameSeeks = seek(byName, records, seeks, false);
    const double dueSeeks = seek(byDue, records, seeks, true);
    // This second time is only printed, to set beside the first; the ratios below divide by the
    // first.
    const double readAgain = readSequentially(t, records);
    std::printf("%u records, %u seeks; sequential table read %.3f s and %.3f s\n", records, seeks,
                read, readAgain);
    row("build NDX on NAME (C 20)", nameBuild, read);
    row("build NDX on DUE (date)", dueBuild, read);
    row("random seeks on NAME", nameSeeks, read);
    row("random seeks on DUE", dueSeeks, read);
    check(ndxClose(byName), "close");
    check(ndxClose(byDue), "close");
    check(dbfClose(t), "close");
    releaseContext();
    return 0;
}
