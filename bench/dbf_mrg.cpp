// Appends and reads back rows of the merge file's layout, in read-ahead and in single-record
// mode, beside python3-dbf doing the same in the same run.
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/EngineContext.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace qz::xb;
using Clock = std::chrono::steady_clock;

// Both sides take their fields from this table: the engine creates its file from it and runPeer
// turns it into python3-dbf's layout text. A new field needs type C, D or N, a name of at most ten
// characters as dBase III requires, and, if it is text, a length that fits the 128-byte read
// buffer in runEngine.
const std::vector<DbfFieldDef> Layout = {
    {"CUSTID", 'C', 10, 0},    {"LNAME", 'C', 20, 0},    {"FNAME", 'C', 20, 0},
    {"ADDRESS1", 'C', 40, 0},  {"ADDRESS2", 'C', 40, 0}, {"CITY", 'C', 40, 0},
    {"STATE", 'C', 2, 0},      {"ZIP", 'C', 10, 0},      {"COUNTY", 'C', 20, 0},
    {"HPHONE", 'C', 15, 0},    {"WPHONE", 'C', 20, 0},   {"CONTACTAGN", 'D', 8, 0},
    {"SOURCE", 'C', 20, 0},    {"WONUMBER", 'C', 10, 0}, {"SCHEDDATE", 'D', 8, 0},
    {"SCHEDTIME", 'C', 8, 0},  {"SCHDTIME2", 'C', 8, 0}, {"COMPLDATE", 'D', 8, 0},
    {"TECH", 'C', 20, 0},      {"JOBCODE", 'C', 20, 0},  {"AMNTDUE", 'N', 9, 2},
    {"RCMNDPROC", 'C', 20, 0}, {"RCMNDDATE", 'D', 8, 0}, {"RCMNDCMNT", 'C', 60, 0},
};

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Returns only on success: a failure prints the step and its code and ends the process with status
// 1, so callers ignore the result.
bool check(Result r, const char* what) {
    if (!failed(r)) return true;
    std::fprintf(stderr, "%s failed: %d\n", what, int(r));
    std::exit(1);
}

// Fills every field of row i: texts, dates and the amount.
void fillRow(int h, uint32_t i) {
    const std::string id = std::to_string(100000 + i);
    for (size_t f = 0; f < Layout.size(); ++f) {
        const DbfFieldDef& d = Layout[f];
        if (d.type == 'D') {
            check(dbfFieldPut(h, int(f), "20240131"), "date put");
        } else if (d.type == 'N') {
            // Cycles through 0.00 to 999.99, which fits the field's nine characters with two
            // decimals; row 12345 gives 123.45. The peer's script uses the same formula.
            const double amount = (i % 100000) / 100.0;
            check(dbfFieldPut(h, int(f), &amount), "number put");
        } else {
            // The field name plus the row's number, cut to the field's width: in row 1 LNAME holds
            // "LNAME100001", CUSTID "CUSTID1000" and STATE just "ST".
            check(dbfFieldPut(h, int(f), (d.name + id).substr(0, d.length).c_str()), "text put");
        }
    }
}

struct Times {
    double append;
    double read;
};

// Creates the table outside the timing, then times two passes, each with its own open and close:
// appending all rows, then reading every field back by record number, starting at 1. The flags go
// to both opens, so one call measures one mode.
Times runEngine(const std::string& name, uint16_t flags, uint32_t rows) {
    check(dbfCreate(name, Layout, 1), "create");
    int h = -1;
    const auto a = Clock::now();
    check(dbfOpen(name, flags, h), "open");
    for (uint32_t i = 1; i <= rows; ++i) {
        fillRow(h, i);
        uint32_t r = 0;
        check(dbfWrite(h, WriteAppend, r), "append");
    }
    check(dbfClose(h), "close");
    const double append = seconds(a);

    const auto b = Clock::now();
    check(dbfOpen(name, flags, h), "open");
    uint32_t count = 0;
    check(dbfRecordCount(h, count), "count");
    char text[128];
    double sum = 0;
    for (uint32_t r = 1; r <= count; ++r) {
        check(dbfRead(h, r), "read");
        for (size_t f = 0; f < Layout.size(); ++f) {
            if (Layout[f].type == 'N') {
                double v = 0;
                check(dbfFieldGet(h, int(f), &v), "get");
                // The total feeds the check after the loop, so the decoded amounts are used.
                sum += v;
            } else {
                check(dbfFieldGet(h, int(f), text), "get");
            }
        }
    }
    check(dbfClose(h), "close");
    if (count != rows || sum < 0) std::fprintf(stderr, "read back %u rows\n", count);
    return {append, seconds(b)};
}

// python3-dbf appending and reading the same rows; it prints its two times.
bool runPeer(uint32_t rows, Times& out) {
    std::string fields;
    for (const DbfFieldDef& d : Layout) {
        if (!fields.empty()) fields += "; ";
        // Gives entries such as "CUSTID C(10)", "CONTACTAGN D" and "AMNTDUE N(9,2)". Dates carry
        // no width, so the script falls back to 8 for them; the numeric size is fixed here and
        // must match the one in Layout.
        fields += d.name + " " + d.type +
                  (d.type == 'N'   ? "(9,2)"
                   : d.type == 'C' ? "(" + std::to_string(d.length) + ")"
                                   : "");
    }
    // The script takes its own times after the imports, so starting Python is not counted. Like
    // runEngine, it includes open and close in both passes and converts each row to a tuple to
    // fetch its values.
    const std::string script =
        "import dbf, datetime, time, sys\n"
        "rows = int(sys.argv[1])\n"
        "layout = '" +
        fields +
        "'\n"
        "names = [f.split()[0] for f in layout.split('; ')]\n"
        "types = [f.split()[1][0] for f in layout.split('; ')]\n"
        "widths = [int(f.split('(')[1].split(')')[0].split(',')[0]) if '(' in f else 8 "
        "for f in layout.split('; ')]\n"
        "start = time.monotonic()\n"
        "t = dbf.Table('PEER.DBF', layout, dbf_type='db3'); t.open(dbf.READ_WRITE)\n"
        "for i in range(1, rows + 1):\n"
        "    ident = str(100000 + i)\n"
        "    t.append(tuple(datetime.date(2024, 1, 31) if ty == 'D' else (i % 100000) / 100.0 "
        "if ty == 'N' else (n + ident)[:w] for n, ty, w in zip(names, types, widths)))\n"
        "t.close()\n"
        "append = time.monotonic() - start\n"
        "start = time.monotonic()\n"
        "t = dbf.Table('PEER.DBF'); t.open(dbf.READ_ONLY)\n"
        "total = 0\n"
        "for r in t:\n"
        "    values = tuple(r)\n"
        "t.close()\n"
        "print(append, time.monotonic() - start)\n";
    FILE* file = std::fopen("peer_bench.py", "w");
    if (!file) return false;
    std::fputs(script.c_str(), file);
    std::fclose(file);
    FILE* pipe = popen(("/usr/bin/python3 peer_bench.py " + std::to_string(rows)).c_str(), "r");
    if (!pipe) return false;
    const bool ok = std::fscanf(pipe, "%lf %lf", &out.append, &out.read) == 2;
    // pclose comes first so that the child is waited for even when its output did not parse. A
    // missing dbf module ends here as false, and main then prints "absent".
    return pclose(pipe) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    const uint32_t rows = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 100000;
    // The engine's context is held across both runs and released before the peer starts.
    acquireContext();
    const Times ahead = runEngine("AHEAD.DBF", 0, rows);
    const Times single = runEngine("SINGLE.DBF", openflag::SingleRecordOnly, rows);
    releaseContext();
    Times peer{};
    // The peer runs once, and its two times stand beside both of the engine's modes.
    const bool havePeer = runPeer(rows, peer);
    std::printf("%u rows of the MRG layout, seconds (python3-dbf / ours)\n", rows);
    std::printf("%-24s %10s %10s %10s\n", "", "ours", "python3-dbf", "ratio");
    // The ratio is the peer's time over ours, so 2.0 s against 0.5 s prints 4.0x and values above
    // 1 mean the engine is faster.
    auto line = [&](const char* what, double ours, double theirs) {
        if (havePeer)
            std::printf("%-24s %10.3f %10.3f %9.1fx\n", what, ours, theirs, theirs / ours);
        else
            std::printf("%-24s %10.3f %10s\n", what, ours, "absent");
    };
    line("append, read-ahead", ahead.append, peer.append);
    line("append, single-record", single.append, peer.append);
    line("read, read-ahead", ahead.read, peer.read);
    line("read, single-record", single.read, peer.read);
    return 0;
}
