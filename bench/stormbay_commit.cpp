// Durable adds, one commit per operation, as the driver commits after every operation: the
// Stormbay engine (commit with fdatasync) beside SQLite with synchronous=FULL and one
// transaction per insert, both on the same folder in the same run.
//
// Flushes are counted for both: ours through a counting file layer under the engine, SQLite's
// through a VFS shim that counts the xSync calls it passes to the default VFS. The unix VFS
// also syncs the folder inside the first xSync of a new journal, so SQLite's real fsync count
// per transaction is at least the xSync count shown.
#include "drivers/stormbay/Commit.h"
#include "drivers/stormbay/OpenFileList.h"
#include "drivers/stormbay/Tables.h"
#include "platform/core/FaultFileIo.h"
#include "tests/stormbay/NumberNameTable.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace qz;
using namespace qz::sby;
using Clock = std::chrono::steady_clock;

// Runs the same adds, numbers 1 to records with the names and notes of nameOf and memoOf, through
// both engines and compares elapsed time and flushes. Each run does its setup first, then zeroes
// its flush counter and starts the clock, and reads both before closing, so creating and closing
// stay out of the figures. For SQLite the count comes from wrapper files that forward each call to
// the default VFS's own file. Both engines use relative file names, so main enters the work folder
// before either starts.
constexpr uint16_t RecordBytes = test::NumberNameRecordBytes;
constexpr uint16_t MemoBytes = 200;

// Scatters the names instead of adding them in order: n = 1, 2, 3 give 919, 838, 757. As 7919
// shares no factor with 1000, numbers 1 to 1000 get 1000 different names, after which names
// repeat; an index on the name must accept duplicates.
std::string nameOf(uint32_t n) {
    return "CUSTOMER " + std::to_string(n * 7919 % 1000);
}
std::string memoOf(uint32_t n) {
    return "Notes of record " + std::to_string(n) + ", called twice.";
}

struct Figures {
    double seconds = 0;
    uint64_t flushes = 0;
};

// Ends the process, so callers carry on without a check of their own. It also skips main's
// cleanup, and the work folder stays behind until the next run clears it.
int fail(const char* what, int rc) {
    std::fprintf(stderr, "%s failed: %d\n", what, rc);
    std::exit(1);
}

Figures stormbay(uint32_t records) {
    FaultFileIo counting; // no faults: it only counts
    // Installed before OpenTable so that the engine's file work passes through the counter. The
    // counter is local to this function, so the layer is set back to null before returning, and
    // only after the table is closed.
    setFileIo(&counting);
    std::unique_ptr<SbyOpenTable> table;
    if (const int rc = OpenTable("BENCH", "", test::numberNameTable(MemoBytes), SbyCharset::Ansi,
                                 access::ReadWrite | access::DenyNone | CreateTable, table))
        fail("open", rc);
    // Commits the new table now, so that its flushes fall before the reset and are not charged to
    // the first add.
    if (const int rc = EndWrite(*table->file)) fail("create", rc);
    counting.reset();
    std::vector<uint8_t> image(RecordBytes, ' ');
    const auto start = Clock::now();
    for (uint32_t n = 1; n <= records; ++n) {
        // Blanks out the previous name, which may be longer: without this, "CUSTOMER 0" of record
        // 1000 written over "CUSTOMER 81" of record 999 would read "CUSTOMER 01".
        std::fill(image.begin(), image.end(), ' ');
        std::memcpy(image.data(), &n, 4);
        const std::string name = nameOf(n);
        std::memcpy(image.data() + 4, name.data(), name.size());
        // The memo is not an argument of AddRecord; it is filled in place in the table's own
        // buffer, by reference, before the call.
        auto& memo = table->table->def.memos[0].buffer;
        std::fill(memo.begin(), memo.end(), ' ');
        const std::string text = memoOf(n);
        std::memcpy(memo.data(), text.data(), text.size());
        if (const int rc = AddRecord(*table->table, image, false)) fail("add", rc);
        if (const int rc = EndWrite(*table->file)) fail("commit", rc); // the end of the operation
    }
    const Figures figures{std::chrono::duration<double>(Clock::now() - start).count(),
                          counting.counts().flushes};
    if (const int rc = CloseTable(table)) fail("close", rc);
    setFileIo(nullptr);
    return figures;
}

// --- a VFS shim that counts xSync ------------------------------------------------------------

uint64_t sqliteSyncs = 0;
sqlite3_vfs* defaultVfs = nullptr;

// What SQLite sees as its file. The base must stay the first member, because SQLite passes a
// sqlite3_file pointer and the shim casts it back to this struct.
struct CountingFile {
    sqlite3_file base;
    sqlite3_file* inner; // lies right behind this struct
};

sqlite3_file* inner(sqlite3_file* f) {
    return reinterpret_cast<CountingFile*>(f)->inner;
}

int cClose(sqlite3_file* f) {
    // Without a method table the inner file has nothing to close, which counts as success.
    return inner(f)->pMethods ? inner(f)->pMethods->xClose(inner(f)) : SQLITE_OK;
}
int cRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    return inner(f)->pMethods->xRead(inner(f), b, n, o);
}
int cWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    return inner(f)->pMethods->xWrite(inner(f), b, n, o);
}
int cTruncate(sqlite3_file* f, sqlite3_int64 n) {
    return inner(f)->pMethods->xTruncate(inner(f), n);
}
int cSync(sqlite3_file* f, int flags) {
    // Counted before the call, so a sync that fails is counted too.
    ++sqliteSyncs;
    return inner(f)->pMethods->xSync(inner(f), flags);
}
int cFileSize(sqlite3_file* f, sqlite3_int64* n) {
    return inner(f)->pMethods->xFileSize(inner(f), n);
}
int cLock(sqlite3_file* f, int l) {
    return inner(f)->pMethods->xLock(inner(f), l);
}
int cUnlock(sqlite3_file* f, int l) {
    return inner(f)->pMethods->xUnlock(inner(f), l);
}
int cCheck(sqlite3_file* f, int* out) {
    return inner(f)->pMethods->xCheckReservedLock(inner(f), out);
}
int cControl(sqlite3_file* f, int op, void* arg) {
    return inner(f)->pMethods->xFileControl(inner(f), op, arg);
}
int cSector(sqlite3_file* f) {
    return inner(f)->pMethods->xSectorSize(inner(f));
}
int cDevice(sqlite3_file* f) {
    return inner(f)->pMethods->xDeviceCharacteristics(inner(f));
}
int cShmMap(sqlite3_file* f, int i, int n, int e, void volatile** p) {
    return inner(f)->pMethods->xShmMap(inner(f), i, n, e, p);
}
int cShmLock(sqlite3_file* f, int o, int n, int fl) {
    return inner(f)->pMethods->xShmLock(inner(f), o, n, fl);
}
void cShmBarrier(sqlite3_file* f) {
    inner(f)->pMethods->xShmBarrier(inner(f));
}
int cShmUnmap(sqlite3_file* f, int d) {
    return inner(f)->pMethods->xShmUnmap(inner(f), d);
}
int cFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
    return inner(f)->pMethods->xFetch(inner(f), o, n, p);
}
int cUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
    return inner(f)->pMethods->xUnfetch(inner(f), o, p);
}

// The entries go by position. Version 3 tells SQLite that the shared-memory calls (version 2) and
// the fetch calls (version 3) are present; each forwards without a check, so the default VFS's
// file must have the same entry.
const sqlite3_io_methods countingMethods = {
    3,        cClose,  cRead,   cWrite,  cTruncate, cSync,       cFileSize, cLock,  cUnlock, cCheck,
    cControl, cSector, cDevice, cShmMap, cShmLock,  cShmBarrier, cShmUnmap, cFetch, cUnfetch};

int countingOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<CountingFile*>(f);
    // The inner file starts right after this struct, in the extra room that szOsFile asks SQLite
    // to allocate.
    file->inner = reinterpret_cast<sqlite3_file*>(file + 1);
    file->base.pMethods = nullptr;
    const int rc = defaultVfs->xOpen(defaultVfs, name, file->inner, flags, outFlags);
    // Depends on the inner methods, not on rc: SQLite calls xClose even after a failed open if
    // methods are set, and the inner file then needs that close.
    if (file->inner->pMethods) file->base.pMethods = &countingMethods;
    return rc;
}

sqlite3_vfs countingVfs;

void registerCountingVfs() {
    defaultVfs = sqlite3_vfs_find(nullptr);
    // The copy keeps the default's other entries, such as deleting and path handling, so only
    // opening is replaced.
    countingVfs = *defaultVfs;
    countingVfs.zName = "counting";
    countingVfs.szOsFile = int(sizeof(CountingFile)) + defaultVfs->szOsFile;
    countingVfs.xOpen = countingOpen;
    // The 0 leaves the default VFS in place, so the shim is used only where "counting" is named on
    // opening.
    sqlite3_vfs_register(&countingVfs, 0);
}

void exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", message ? message : "?");
        std::exit(1);
    }
}

Figures sqlite(uint32_t records) {
    registerCountingVfs();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2("bench.sqlite", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        "counting") != SQLITE_OK)
        fail("sqlite open", 0);
    exec(db, "PRAGMA synchronous=FULL");
    // UNIQUE brings an index of its own, so with t_name each insert updates the table and two
    // indexes.
    exec(db, "CREATE TABLE t(number INTEGER NOT NULL UNIQUE, name TEXT, notes TEXT)");
    exec(db, "CREATE INDEX t_name ON t(name)");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?)", -1, &insert, nullptr);
    sqliteSyncs = 0;
    const auto start = Clock::now();
    for (uint32_t n = 1; n <= records; ++n) {
        const std::string name = nameOf(n), notes = memoOf(n);
        sqlite3_bind_int64(insert, 1, n);
        // SQLITE_TRANSIENT makes SQLite copy the text, as the strings end with this round of the
        // loop.
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, notes.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) fail("sqlite insert", 0); // its own transaction
        sqlite3_reset(insert);
    }
    const Figures figures{std::chrono::duration<double>(Clock::now() - start).count(), sqliteSyncs};
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    const uint32_t records = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 1000;
    const std::filesystem::path folder = argc > 2
                                             ? std::filesystem::path(argv[2])
                                             : std::filesystem::current_path() / "sby-commit-bench";
    // Deletes whatever the folder holds, so that both engines start without files; a folder given
    // as the second argument must hold nothing worth keeping.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    const Figures ours = stormbay(records);
    const Figures peer = sqlite(records);
    std::printf("durable adds, one commit each, %u records, in %s\n", records, folder.c_str());
    std::printf("%-34s %12s %12s %16s\n", "", "adds/s", "us/add", "flushes/commit");
    const auto row = [records](const char* who, const Figures& f) {
        // For 1000 records in 0.5 s with 3000 flushes this shows 2000 adds/s, 500.0 us/add and
        // 3.00 flushes per commit.
        std::printf("%-34s %12.0f %12.1f %16.2f\n", who, records / f.seconds,
                    1e6 * f.seconds / records, double(f.flushes) / records);
    };
    row("Stormbay (fdatasync)", ours);
    row("SQLite synchronous=FULL (xSync)", peer);
    std::printf("ratio Stormbay/SQLite: time %.2f, flushes %.2f\n", ours.seconds / peer.seconds,
                double(ours.flushes) / double(peer.flushes));
    std::filesystem::current_path(folder.parent_path());
    std::filesystem::remove_all(folder);
    return 0;
}
