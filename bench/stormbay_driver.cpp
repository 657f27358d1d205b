// The Stormbay driver through its entry function with the application's customer
// declaration, beside SQLite doing the same work in the same run: N adds in one transaction,
// N gets by key in random order, a full scan in key order and one in record order (bracketed
// by "QUICKSCAN=on"/"off", as the application brackets its long sequential reads). Prints
// the time per operation of both with the ratio, both file sizes and the peak memory of the
// add transaction, for each size given: stormbay_driver_bench [N...] (default 10k 100k 1M).
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "bench/SizedRuns.h"
#include "drivers/stormbay/Stormbay.h"
#include "platform/core/ArgList.h"
#include "platform/core/FileIo.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace qz;
using namespace qz::app;
using bench::Clock;
using bench::secondsSince;

// Puts both engines through the same four jobs on the same customers, with the global record CUS
// as the buffer for writing and reading, and pairs their times in one result per size. Within a
// run the order matters: the adds create the ids that the gets ask for, and the scans expect to
// meet all n records. runSize gives both runs one shared random order and a fresh current folder,
// where each engine leaves its file to be measured after closing.
std::string customerId(size_t i) {
    char text[16];
    std::snprintf(text, sizeof text, "C%07zu", i);
    return text;
}

// fillCustomer takes its indexes modulo 10 and 6, the lengths of these two lists, so a change in
// length must be made there too.
constexpr const char* kLastNames[] = {"Smith",  "Jones",  "Baker",  "Carter", "Evans",
                                      "Hughes", "Turner", "Walker", "Wright", "Young"};
constexpr const char* kFirstNames[] = {"Anne", "Brian", "Carol", "David", "Emma", "Frank"};

void fillCustomer(size_t i) {
    std::memset(&CUS, ' ', sizeof CUS);
    // The seven padded digits make text order equal number order up to 9999999: customer 42 is
    // C0000042, which sorts before C0000100.
    storeField(CUS.CUSTOMER_ID, sizeof CUS.CUSTOMER_ID, customerId(i));
    // Last and first name together repeat every 30 customers; i = 1 is Walker, Frank. With the
    // house number, which repeats every 9973, the name and address combination comes back only
    // after 299190 customers, so the larger sizes hold duplicates.
    storeField(CUS.LASTNAME, sizeof CUS.LASTNAME, kLastNames[i * 7 % 10]);
    storeField(CUS.FIRSTNAME, sizeof CUS.FIRSTNAME, kFirstNames[i * 5 % 6]);
    storeField(CUS.ADDRESS_1, sizeof CUS.ADDRESS_1, std::to_string(i % 9973) + " Maple Street");
    storeField(CUS.CITY, sizeof CUS.CITY, "Ashcombe");
    CUS.ENTERYDATE = int32_t(72686 + i % 1000);
}

// --- Stormbay through the entry function ----------------------------------------------------

void check(const char* what) {
    if (rt::errorCode() == 0) return;
    std::fprintf(stderr, "%s: error %d: %s\n", what, rt::errorCode(), rt::errorText().c_str());
    std::exit(1);
}

// Clears the error first, so that what errorCode tells afterwards belongs to this operation. It
// does not stop on an error itself: callers use check, or test the code as the scan does.
int32_t call(uint16_t op, const ArgPacker& args = {}) {
    rt::clearError();
    return STORMBAY(op, &CustomerFile, args.data());
}

// The first four are seconds for the whole job, not per operation. addMemory is filled for
// Stormbay only and stays 0 for SQLite.
struct Figures {
    double add, get, keyScan, recordScan;
    uintmax_t bytes;
    size_t addMemory;
};

// The command travels as a pushed operand, not in the argument list, which is null here. The
// result is taken afterwards and dropped.
void send(const char* command) {
    rt::clearError();
    rt::pushOperand(command);
    STORMBAY(OP_SEND, &CustomerFile, nullptr);
    rt::takeResult();
}

Figures runStormbay(size_t n, const std::vector<size_t>& order) {
    Figures f{};
    call(OP_CREATE);
    check("create");
    call(OP_OPEN, ArgPacker().word(access::ReadWrite | access::DenyNone));
    check("open");
    auto start = Clock::now();
    call(OP_BEGIN_TRANSACTION);
    for (size_t i = 0; i < n; ++i) {
        fillCustomer(i);
        call(OP_ADD);
        check("add");
    }
    // The commit is inside the measured time, as is SQLite's COMMIT, since it is part of the cost
    // of the adds.
    call(OP_COMMIT);
    check("commit");
    f.add = secondsSince(start);
    f.addMemory = bench::peakMemory();

    start = Clock::now();
    for (const size_t i : order) {
        // The key descriptor carries no value of its own in this call; the id to look for is put
        // into the record's field first.
        storeField(CUS.CUSTOMER_ID, sizeof CUS.CUSTOMER_ID, customerId(i));
        call(OP_GET_BY_KEY, ArgPacker().key(&CUS_CUSTIDSORT));
        check("get");
    }
    f.get = secondsSince(start);

    const auto scan = [&](uint16_t startOp, KeyDescriptor* key) {
        const auto t = Clock::now();
        send("QUICKSCAN=on");
        call(startOp, key ? ArgPacker().key(key) : ArgPacker());
        // The loop below ends at the first error code, and the end of the file counts as one. A
        // scan that breaks off early therefore shows up as a count short of n.
        size_t read = 0;
        while (call(OP_NEXT), rt::errorCode() == 0) ++read;
        send("QUICKSCAN=off");
        if (read != n) std::fprintf(stderr, "scan read %zu of %zu\n", read, n);
        return secondsSince(t);
    };
    f.keyScan = scan(OP_SET_KEY, &CUS_LASTNAMESORT);
    // Without a key the argument list is empty and the scan runs in record order.
    f.recordScan = scan(OP_SET_FILE, nullptr);
    call(OP_CLOSE);
    check("close");
    f.bytes = std::filesystem::file_size("CUSTOMER.SBY");
    return f;
}

// --- SQLite ---------------------------------------------------------------------------------

void exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, message);
        std::exit(1);
    }
}

// Ends the process on bad SQL, so callers can use the statement without testing it.
sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
        std::exit(1);
    }
    return statement;
}

std::string text(const uint8_t* field, size_t width) {
    return fieldText(field, width);
}

Figures runSqlite(size_t n, const std::vector<size_t>& order) {
    Figures f{};
    sqlite3* db = nullptr;
    sqlite3_open("customer.sqlite", &db);
    // The whole record goes into image, so a read can restore CUS in full; the other columns are
    // there for the keys. The text primary key gets an index of its own beside the table.
    exec(db, "CREATE TABLE customer (id TEXT PRIMARY KEY, lastname TEXT, firstname TEXT, "
             "address1 TEXT, image BLOB)");
    exec(db, "CREATE INDEX lastnamesort ON customer (lastname, firstname, address1)");
    auto start = Clock::now();
    exec(db, "BEGIN");
    sqlite3_stmt* insert = prepare(db, "INSERT INTO customer VALUES (?, ?, ?, ?, ?)");
    for (size_t i = 0; i < n; ++i) {
        fillCustomer(i);
        const std::string cells[] = {
            text(CUS.CUSTOMER_ID, sizeof CUS.CUSTOMER_ID), text(CUS.LASTNAME, sizeof CUS.LASTNAME),
            text(CUS.FIRSTNAME, sizeof CUS.FIRSTNAME), text(CUS.ADDRESS_1, sizeof CUS.ADDRESS_1)};
        // SQLite numbers its parameters from 1, so cell 0 goes to parameter 1, and the image
        // follows as parameter 5.
        for (int c = 0; c < 4; ++c)
            sqlite3_bind_text(insert, c + 1, cells[c].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 5, &CUS, sizeof CUS, SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) std::exit(1);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec(db, "COMMIT");
    f.add = secondsSince(start);

    start = Clock::now();
    sqlite3_stmt* get = prepare(db, "SELECT image FROM customer WHERE id = ?");
    for (const size_t i : order) {
        const std::string id = customerId(i);
        sqlite3_bind_text(get, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(get) != SQLITE_ROW) std::exit(1);
        // Copied before the reset, because the blob's memory is valid only until the statement is
        // stepped, reset or finalized.
        std::memcpy(&CUS, sqlite3_column_blob(get, 0), sizeof CUS);
        sqlite3_reset(get);
    }
    sqlite3_finalize(get);
    f.get = secondsSince(start);

    const auto scan = [&](const char* sql) {
        const auto t = Clock::now();
        sqlite3_stmt* statement = prepare(db, sql);
        size_t read = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // Copying each image into CUS makes the scan deliver full records and not just count
            // rows.
            std::memcpy(&CUS, sqlite3_column_blob(statement, 0), sizeof CUS);
            ++read;
        }
        sqlite3_finalize(statement);
        if (read != n) std::fprintf(stderr, "scan read %zu of %zu\n", read, n);
        return secondsSince(t);
    };
    f.keyScan = scan("SELECT image FROM customer ORDER BY lastname, firstname, address1");
    // The rowids rise in the order of the inserts, which makes this the counterpart of the scan in
    // record order.
    f.recordScan = scan("SELECT image FROM customer ORDER BY rowid");
    sqlite3_close(db);
    f.bytes = std::filesystem::file_size("customer.sqlite");
    return f;
}

bench::SizedResult runSize(size_t n) {
    // A folder of this process's own, so two runs side by side never share files.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("qz-stormbay-driver-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    // A fixed seed gives the same order on each run of a build, and shuffling a list of all
    // indexes asks for each customer exactly once.
    std::shuffle(order.begin(), order.end(), std::mt19937(42));

    const Figures ours = runStormbay(n, order);
    const Figures peer = runSqlite(n, order);
    // Leaves the folder before deleting it, as it is still the current one.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    bench::SizedResult result;
    // Each row holds the job, its number of operations, then Stormbay's seconds before SQLite's.
    result.rows = {{"adds in one transaction", n, ours.add, peer.add},
                   {"gets by key, random order", n, ours.get, peer.get},
                   {"full scan in key order", n, ours.keyScan, peer.keyScan},
                   {"full scan in record order", n, ours.recordScan, peer.recordScan}};
    result.notes = {bench::megabytes("file size, ours", ours.bytes),
                    bench::megabytes("file size, SQLite's", peer.bytes),
                    bench::megabytes("peak memory after the adds", ours.addMemory)};
    return result;
}

} // namespace

int main(int argc, char** argv) {
    std::printf("Stormbay driver beside SQLite\n");
    return bench::runSizes(bench::sizesFrom(argc, argv), runSize);
}
