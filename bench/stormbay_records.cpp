// Customer records in a Stormbay table beside SQLite: adding 100,000 records of the customer
// layout (354 bytes; a unique key on the customer number and a case-insensitive key with
// duplicates on last name, first name and address) in one transaction, reading each back by
// its customer number, and reading all of them in name order (one by one, and as a quick scan
// reads ahead, the records of 256 entries looked up together), with both file sizes and the
// memory the add transaction took beyond the customers the bench holds. Run in a scratch
// folder: stormbay_records_bench [records...] (default 10k 100k 1M).
#include "bench/SizedRuns.h"
#include "drivers/stormbay/KeyMaintenance.h"
#include "tests/stormbay/FormatTestTables.h"
#include "tests/stormbay/TreeSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qz::sby;
using namespace qz::sby::test;
using qz::bench::Clock;
namespace bench = qz::bench;

// Shared by the image builder, the table declaration and the size checks on the SQLite blob, so
// the three must agree.
constexpr uint16_t CustomerLength = 354;

struct Customer {
    std::string id, first, last, address, rest;
};

// Syllables are added until the word has at least n letters, so the last one may overshoot by two:
// n = 8 can give ten letters. min must be at least 1, as the first letter is turned into a capital
// in place.
std::string word(std::mt19937& rng, size_t min, size_t max) {
    static const char* syllables[] = {"ka", "ron", "mi",  "del", "sa",
                                      "to", "ber", "lin", "ve",  "ga"};
    std::string s;
    const size_t n = min + rng() % (max - min + 1);
    while (s.size() < n) s += syllables[rng() % 10];
    s[0] = char(s[0] - 'a' + 'A');
    return s;
}

std::vector<Customer> customers(size_t n) {
    // The fixed seed makes a build produce the same list in each run, so figures from different
    // runs compare like with like.
    std::mt19937 rng(42);
    std::vector<Customer> out;
    for (size_t i = 0; i < n; ++i) {
        Customer c;
        // The product is reduced modulo n before the addition, which spreads the ids out of order:
        // n = 10 gives 0, 7, 4, 1, 8 and so on, added to 1000000. The ids stay distinct, as both
        // unique keys need, while n is not a multiple of 7.
        c.id = std::to_string(1000000 + i * 7 % n);
        c.first = word(rng, 3, 8);
        c.last = word(rng, 4, 10);
        c.address = std::to_string(rng() % 9000 + 100) + " " + word(rng, 4, 9) + " Street";
        c.rest = word(rng, 5, 9) + " " + word(rng, 4, 8);
        out.push_back(std::move(c));
    }
    return out;
}

// Starts from blanks, so the stretches between the fields, such as 150 to 209, hold blanks in each
// record. Both engines store this same image.
Bytes imageOf(const Customer& c) {
    Bytes img(CustomerLength, ' ');
    putText(img, 0, 10, c.id);
    putText(img, 10, 40, c.first);
    putText(img, 50, 40, c.last);
    putText(img, 90, 60, c.address);
    putText(img, 210, 40, c.rest);
    putValue(img, 316, int32_t(0));
    putValue(img, 330, int32_t(80000));
    return img;
}

double seconds(Clock::time_point since) {
    return bench::secondsSince(since);
}

struct Figures {
    double add = 0, byKey = 0, inOrder = 0, inOrderGrouped = 0;
    size_t ordered = 0, groupOrdered = 0;
    size_t addMemory = 0; // what the adds took beyond the memory resident before them
    uintmax_t bytes = 0;  // the file's size
};

Figures stormbay(const std::vector<Customer>& list, const std::vector<size_t>& lookups) {
    unlink("CUSTOMER.SBY");
    TreeFile f("CUSTOMER.SBY");
    TestDeclaration declaration(customerFields, CustomerLength, customerKeys);
    auto table = createTable(f, declaration.table());
    Figures out;
    // The customers in memory are the bench's, not the engine's.
    const size_t resident = bench::residentMemory();
    bench::restartPeakMemory();
    auto start = Clock::now();
    for (const Customer& c : list)
        if (AddRecord(*table, imageOf(c), false) != 0) std::abort();
    f.commit();
    out.add = seconds(start);
    out.addMemory = bench::peakMemory() - std::min(resident, bench::peakMemory());

    Bytes img(CustomerLength);
    const SbyKey& byId = table->def.keys[0];
    start = Clock::now();
    for (size_t i : lookups) {
        const auto entry = BuildEntry(*table, byId, imageOf(list[i]), SbyId{});
        const auto found = f.tree().Find(asKey(entry->key));
        if (!found || ReadRecord(*table, *entryTarget(byId, *found), img) != 0) std::abort();
    }
    out.byKey = seconds(start);

    const SbyKey& byName = table->def.keys[1];
    const Bytes prefix = keyEntryPrefix(table->number, 1);
    start = Clock::now();
    // Stepping along the entries' leaves, as a sequence in key order does.
    SbyLeafHint step;
    std::string at(asKey(prefix));
    for (auto e = f.tree().Seek(step, at, SbySeek::After);
         e && e->key().substr(0, prefix.size()) == asKey(prefix);
         e = f.tree().Seek(step, at, SbySeek::After)) {
        at.assign(e->key());
        if (ReadRecord(*table, *entryTarget(byName, *e), img) != 0) std::abort();
        ++out.ordered;
    }
    out.inOrder = seconds(start);

    // The same as a quick scan reads ahead: the records of 256 entries looked up together. It
    // comes after the read one by one, so it finds the cache as a second scan does.
    std::vector<SbyId> ahead;
    std::vector<Bytes> images(256);
    at.assign(asKey(prefix));
    start = Clock::now();
    for (bool more = true; more;) {
        ahead.clear();
        f.tree().Walk(step, at, true, [&](SbyRecordView e) {
            if (e.key().substr(0, prefix.size()) != asKey(prefix)) return false;
            ahead.push_back(*entryTarget(byName, e));
            at.assign(e.key());
            return ahead.size() < images.size();
        });
        if (FindImages(*table, ahead, [&](size_t i) -> Bytes& { return images[i]; }) !=
            ahead.size())
            std::abort();
        out.groupOrdered += ahead.size();
        more = ahead.size() == images.size();
    }
    out.inOrderGrouped = seconds(start);
    return out;
}

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
        std::exit(1);
    }
}

Figures sqlite(const std::vector<Customer>& list, const std::vector<size_t>& lookups) {
    unlink("customer.db");
    sqlite3* db = nullptr;
    sqlite3_open("customer.db", &db);
    exec(db, "CREATE TABLE customer(id TEXT, first TEXT, last TEXT, address TEXT, record BLOB)");
    exec(db, "CREATE UNIQUE INDEX custid ON customer(id COLLATE NOCASE)");
    exec(db, "CREATE INDEX lastname ON customer(last COLLATE NOCASE, first COLLATE NOCASE, "
             "address COLLATE NOCASE)");
    Figures out;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO customer VALUES(?,?,?,?,?)", -1, &insert, nullptr);
    auto start = Clock::now();
    exec(db, "BEGIN");
    for (const Customer& c : list) {
        const Bytes img = imageOf(c);
        sqlite3_bind_text(insert, 1, c.id.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, c.first.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, c.last.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, c.address.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_blob(insert, 5, img.data(), int(img.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
        sqlite3_reset(insert);
    }
    exec(db, "COMMIT");
    out.add = seconds(start);
    sqlite3_finalize(insert);

    sqlite3_stmt* byId = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM customer WHERE id = ? COLLATE NOCASE", -1, &byId,
                       nullptr);
    start = Clock::now();
    for (size_t i : lookups) {
        sqlite3_bind_text(byId, 1, list[i].id.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(byId) != SQLITE_ROW) std::abort();
        if (sqlite3_column_bytes(byId, 4) != CustomerLength) std::abort();
        sqlite3_reset(byId);
    }
    out.byKey = seconds(start);
    sqlite3_finalize(byId);

    sqlite3_stmt* scan = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT * FROM customer ORDER BY last COLLATE NOCASE, first COLLATE "
                       "NOCASE, address COLLATE NOCASE",
                       -1, &scan, nullptr);
    start = Clock::now();
    while (sqlite3_step(scan) == SQLITE_ROW) {
        if (sqlite3_column_bytes(scan, 4) != CustomerLength) std::abort();
        ++out.ordered;
    }
    out.inOrder = seconds(start);
    sqlite3_finalize(scan);
    sqlite3_close(db);
    out.bytes = std::filesystem::file_size("customer.db");
    return out;
}

bench::SizedResult runSize(size_t n) {
    const auto list = customers(n);
    std::vector<size_t> lookups(n);
    std::mt19937 rng(5);
    for (size_t& i : lookups) i = rng() % n;
    Figures ours = stormbay(list, lookups);
    ours.bytes = std::filesystem::file_size("CUSTOMER.SBY");
    const Figures peer = sqlite(list, lookups);
    if (ours.ordered != n || ours.groupOrdered != n || peer.ordered != n) std::abort();
    bench::SizedResult result;
    result.rows = {{"add, one transaction", n, ours.add, peer.add},
                   {"read by customer number", n, ours.byKey, peer.byKey},
                   {"read in name order", n, ours.inOrder, peer.inOrder},
                   {"name order, 256 together", n, ours.inOrderGrouped, peer.inOrder}};
    result.notes = {bench::megabytes("file size, ours", ours.bytes),
                    bench::megabytes("file size, SQLite's", peer.bytes),
                    bench::megabytes("memory the adds took", ours.addMemory)};
    return result;
}

} // namespace

int main(int argc, char** argv) {
    std::printf("Stormbay records beside SQLite\n");
    return bench::runSizes(bench::sizesFrom(argc, argv), runSize);
}
