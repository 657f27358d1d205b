// Crashes during a commit: the file layer cut off at every write and at every flush, a disk
// that loses or reorders what it was not told to flush, and processes killed while they
// commit. Every reopened file holds the state before or after the commit, and checks out.
#include "tests/stormbay/CommitSupport.h"
#include "tests/stormbay/PowerCutFileIo.h"
#include "tests/stormbay/ProcessSupport.h"
#include "tests/support/TempDir.h"

#include "drivers/stormbay/Transaction.h"
#include "platform/core/DosErrors.h"
#include "platform/core/FaultFileIo.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <sstream>

namespace qz::sby::test {
using qz::test::TempDir;
namespace {

namespace fs = std::filesystem;

// The changes of one commit, made to a table and to its model.
using Change = std::function<void(SbyTable&, Model&)>;

struct Scenario {
    const char* name;
    uint32_t rows;
    Change change;
};

void addOne(SbyTable& table, Model& model) {
    model[5000] = {"ADDED", memoFor(5000, 1)};
    ASSERT_EQ(addRow(table, 5000, model[5000]), 0);
}

// Adds, changes with longer memos and deletes, so pages split, move and disappear.
void manyChanges(SbyTable& table, Model& model) {
    std::map<uint32_t, SbyId> numbers;
    readModel(table, &numbers);
    for (uint32_t n = 6000; n < 6040; ++n) {
        model[n] = {nameFor(n, 2), memoFor(n, 2)};
        ASSERT_EQ(addRow(table, n, model[n]), 0);
    }
    for (uint32_t n = 1; n <= 60; n += 2) {
        model[n] = {nameFor(n, 3), memoFor(n, 3) + std::string(150, 'z')};
        setMemo(table, model[n].memo);
        ASSERT_EQ(ChangeRecord(table, numbers.at(n), imageOf(n, model[n].name)), 0);
    }
    for (uint32_t n = 100; n < 160; ++n) {
        model.erase(n);
        ASSERT_EQ(DeleteRecord(table, numbers.at(n)), 0);
    }
}

void removeAll(SbyTable& table, Model& model) {
    for (const auto& [n, r] : [&] {
             std::map<uint32_t, SbyId> numbers;
             readModel(table, &numbers);
             return numbers;
         }())
        ASSERT_EQ(DeleteRecord(table, r), 0);
    model.clear();
}

// A change far beyond a changed budget of a few pages: when the commit starts, most changed
// pages wait in the spill file, some of them spilled, read back, changed and spilled again.
constexpr size_t TinyChangedBudget = 16 << 10;

void spilledChanges(SbyTable& table, Model& model) {
    table.file().setChangedBudget(TinyChangedBudget);
    manyChanges(table, model);
    for (uint32_t n = 7000; n < 7200; ++n) {
        model[n] = {nameFor(n, 4), memoFor(n, 4)};
        ASSERT_EQ(addRow(table, n, model[n]), 0);
    }
    EXPECT_GT(table.file().spilledCount(), table.file().changedCount() / 2);
}

const Scenario scenarios[] = {
    {"one add", 300, addOne},
    {"many changes", 400, manyChanges},
    {"emptied", 120, removeAll},
    {"spilled", 400, spilledChanges},
};

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names a process's spill files would have in the temporary folder.
size_t spillFilesOf(pid_t process) {
    const std::string prefix = "stormbay-spill-" + std::to_string(process) + "-";
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        count += entry.path().filename().string().rfind(prefix, 0) == 0;
    return count;
}

void restore(const std::string& base, const std::string& work) {
    fs::copy_file(base, work, fs::copy_options::overwrite_existing);
}

// In a child: opens the work table, makes the change and commits; before the commit, arm
// installs faults into the file layer.
void commitInChild(const Scenario& s, const std::function<void()>& arm) {
    auto table = openTable("WORK", SharedWrite);
    Model scratch;
    s.change(*table->table, scratch);
    arm();
    // The faults may fail the commit and the close: the parent judges what the file holds.
    static_cast<void>(EndWrite(*table->file));
    static_cast<void>(CloseTable(table));
}

struct Counts {
    uint64_t writes = 0, flushes = 0;
};

// The state after the change, and the writes and flushes its commit makes.
Model measure(const Scenario& s, const Model& before, Counts& counts) {
    FaultFileIo fault;
    setFileIo(&fault);
    auto table = openTable("WORK", SharedWrite);
    Model after = before;
    s.change(*table->table, after);
    fault.reset();
    EXPECT_EQ(EndWrite(*table->file), 0);
    counts = {fault.counts().writes, fault.counts().flushes};
    EXPECT_EQ(CloseTable(table), 0);
    setFileIo(nullptr);
    return after;
}

// How often the reopened file held the state after the commit, and how often before.
struct Outcomes {
    int before = 0, after = 0;
};

// Reading through the log and completing it give the same state: before or after.
void expectBeforeOrAfter(const Model& before, const Model& after, const std::string& where,
                         Outcomes& outcomes) {
    const Model read = readBack("WORK", SharedRead);
    EXPECT_TRUE(read == before || read == after)
        << where << ": a mix of " << read.size() << " rows";
    ++(read == after ? outcomes.after : outcomes.before);
    EXPECT_EQ(readBack("WORK", SharedWrite), read) << where;
    EXPECT_EQ(readBack("WORK", SharedRead), read) << where;
}

// The commit of s in WORK.SBY (restored from BASE.SBY each time), cut off before each of its
// writes in turn: the file then holds the state before or after it.
void cutAtEveryWrite(const Scenario& s, uint64_t writes, const Model& before, const Model& after,
                     Outcomes& outcomes) {
    for (uint64_t k = 1; k <= writes; ++k) {
        restore("BASE.SBY", "WORK.SBY");
        ASSERT_EQ(runChild([&] {
                      FaultFileIo fault;
                      setFileIo(&fault);
                      commitInChild(s, [&] {
                          fault.reset();
                          fault.onWrite([k](uint64_t n) {
                              if (n == k) _exit(0);
                          });
                      });
                  }),
                  0);
        expectBeforeOrAfter(before, after, std::string(s.name) + ", write " + std::to_string(k),
                            outcomes);
    }
}

class CommitCrashTest : public ::testing::TestWithParam<size_t> {
protected:
    TempDir dir;
};

TEST_P(CommitCrashTest, CutOffAtEveryWriteAndFlush) {
    const Scenario& s = scenarios[GetParam()];
    const Model before = makeBase("BASE", s.rows);
    restore("BASE.SBY", "WORK.SBY");
    Counts counts;
    const Model after = measure(s, before, counts);
    ASSERT_GT(counts.writes, 2u);
    EXPECT_EQ(counts.flushes, 4u) << "prepare and apply flush twice each";
    Outcomes outcomes;
    cutAtEveryWrite(s, counts.writes, before, after, outcomes);
    for (uint64_t j = 1; j <= counts.flushes; ++j) {
        restore("BASE.SBY", "WORK.SBY");
        ASSERT_EQ(runChild([&] {
                      FaultFileIo fault;
                      setFileIo(&fault);
                      commitInChild(s, [&] {
                          fault.reset();
                          fault.failFlushAt(j);
                          fault.onWrite([&fault, j](uint64_t) {
                              if (fault.counts().flushes >= j) _exit(0);
                          });
                      });
                  }),
                  0);
        expectBeforeOrAfter(before, after, std::string(s.name) + ", flush " + std::to_string(j),
                            outcomes);
    }
    // The cut points lie on both sides of the moment the commit is decided.
    EXPECT_GT(outcomes.before, 0);
    EXPECT_GT(outcomes.after, 0);
}

TEST_P(CommitCrashTest, PowerCutLosesOrReordersUnflushedWrites) {
    const Scenario& s = scenarios[GetParam()];
    const Model before = makeBase("BASE", s.rows);
    restore("BASE.SBY", "WORK.SBY");
    Counts counts;
    const Model after = measure(s, before, counts);
    using S = PowerCutFileIo::Survivors;
    const std::pair<S, uint32_t> variants[] = {
        {S::None, 0}, {S::All, 0}, {S::Random, 1}, {S::Random, 2}, {S::Random, 3}};
    Outcomes outcomes;
    for (uint64_t j = 1; j <= counts.flushes; ++j)
        for (const auto& variant : variants) {
            const S survivors = variant.first;
            const uint32_t seed = variant.second;
            restore("BASE.SBY", "WORK.SBY");
            ASSERT_EQ(runChild([&] {
                          // Installed at the commit, so its flushes are counted from there.
                          PowerCutFileIo disk(j, survivors, seed);
                          commitInChild(s, [&] { setFileIo(&disk); });
                      }),
                      0);
            expectBeforeOrAfter(before, after,
                                std::string(s.name) + ", flush " + std::to_string(j) +
                                    ", survivors " + std::to_string(int(survivors)) + "/" +
                                    std::to_string(seed),
                                outcomes);
        }
    EXPECT_GT(outcomes.before, 0);
    EXPECT_GT(outcomes.after, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CommitCrashTest,
                         ::testing::Range<size_t>(0, std::size(scenarios)));

// --- two files in one transaction ------------------------------------------------------------

struct Pair {
    Model a, b;
    bool operator==(const Pair&) const = default;
};

Pair readPair(uint16_t mode) {
    return {readBack("A", mode), readBack("B", mode)};
}

// The same files, opened from another current directory.
Pair readPairFrom(const std::string& folder, uint16_t mode) {
    const fs::path home = fs::current_path();
    fs::current_path(folder);
    Pair pair{readBack(fs::relative(home / "A", fs::current_path()).string(), mode),
              readBack(fs::relative(home / "B", fs::current_path()).string(), mode)};
    fs::current_path(home);
    return pair;
}

bool hasLog(const std::string& path) {
    std::unique_ptr<SbyPhysicalFile> phys;
    if (SbyPhysicalFile::OpenPhysical(path, "", SharedRead, phys) != 0) return false;
    std::array<uint8_t, SbyHeader::Bytes> image{};
    SbyHeader header;
    return phys->ReadBlock(0, image.size(), image.data()) && SbyHeader::decode(image, header) &&
           header.logStart != header.logEnd;
}

// A file prepared for a transaction cannot be read while its control file is missing; its
// log stays for when the control file is back.
void expectUndecidableWithoutControlFile(const std::string& where) {
    if (!hasLog("A.SBY") || !fs::exists("stormbay.scf")) return;
    fs::rename("stormbay.scf", "hidden.scf");
    for (const uint16_t mode : {SharedRead, SharedWrite}) {
        std::unique_ptr<SbyOpenTable> table;
        EXPECT_EQ(OpenTable("A", "", testDef(), SbyCharset::Ansi, mode, table), dos::AccessDenied)
            << where;
        if (table) {
            EXPECT_EQ(CloseTable(table), 0);
        }
    }
    EXPECT_TRUE(hasLog("A.SBY")) << where;
    fs::rename("hidden.scf", "stormbay.scf");
}

void transactionInChild(const std::function<void()>& arm) {
    TablePair pair = openPair();
    if (joinPair(pair) != 0) std::abort();
    Model scratch;
    manyChanges(*pair.a->table, scratch);
    addOne(*pair.b->table, scratch);
    arm();
    // The faults may fail the commit and the closes: the parent judges what the files hold.
    static_cast<void>(transaction().Commit());
    static_cast<void>(CloseTable(pair.a));
    static_cast<void>(CloseTable(pair.b));
}

// The transaction of transactionInChild in a child that dies before its write k.
int transactionCutAt(uint64_t k) {
    return runChild([k] {
        FaultFileIo fault;
        setFileIo(&fault);
        transactionInChild([&] {
            fault.reset();
            fault.onWrite([k](uint64_t n) {
                if (n == k) _exit(0);
            });
        });
    });
}

TEST(TransactionCrashTest, BothFilesBeforeOrBothAfterAroundTheCommitPoint) {
    TempDir dir;
    const Pair before{makeBase("A", 300), makeBase("B", 100)};
    fs::copy_file("A.SBY", "A0.SBY");
    fs::copy_file("B.SBY", "B0.SBY");
    const auto restoreBoth = [] {
        restore("A0.SBY", "A.SBY");
        restore("B0.SBY", "B.SBY");
        fs::remove("stormbay.scf");
    };
    FaultFileIo counting;
    setFileIo(&counting);
    transactionInChild([&] { counting.reset(); });
    const Counts counts{counting.counts().writes, counting.counts().flushes};
    setFileIo(nullptr);
    const Pair after = readPair(SharedRead);
    ASSERT_NE(after, before);
    ASSERT_GE(counts.flushes, 12u) << "two files, and the control file twice";
    Outcomes outcomes;
    const auto check = [&](const std::string& where) {
        expectUndecidableWithoutControlFile(where);
        // An opener in another directory finds the same control file: the folder of the
        // data files holds it.
        const Pair away = readPairFrom("away", SharedWrite);
        const Pair read = readPair(SharedRead);
        EXPECT_TRUE(read == before || read == after) << where;
        EXPECT_EQ(away, read) << where;
        ++(read == after ? outcomes.after : outcomes.before);
        EXPECT_EQ(readPair(SharedWrite), read) << where;
    };
    fs::create_directory("away");
    for (uint64_t k = 1; k <= counts.writes; ++k) {
        restoreBoth();
        ASSERT_EQ(transactionCutAt(k), 0);
        check("write " + std::to_string(k));
    }
    for (uint64_t j = 1; j <= counts.flushes; ++j) {
        restoreBoth();
        ASSERT_EQ(runChild([&] {
                      FaultFileIo fault;
                      setFileIo(&fault);
                      transactionInChild([&] {
                          fault.reset();
                          fault.failFlushAt(j);
                          fault.onWrite([&fault, j](uint64_t) {
                              if (fault.counts().flushes >= j) _exit(0);
                          });
                      });
                  }),
                  0);
        check("flush " + std::to_string(j));
    }
    EXPECT_GT(outcomes.before, 0);
    EXPECT_GT(outcomes.after, 0);
}

// The transaction number in a file's pending mark; 0 when it has none.
uint32_t markedTransaction(const std::string& declared) {
    auto table = openTable(declared, SharedRead);
    uint32_t number = 0;
    if (BeginAccess(*table->file) == 0) {
        if (const auto mark = table->file->tree->Find(asKey(pendingMarkKey())))
            number = parsePendingMarkData(asBytes(mark->data()))->transaction;
    }
    EXPECT_EQ(EndWrite(*table->file), 0);
    EXPECT_EQ(CloseTable(table), 0);
    return number;
}

// The numbers the control file holds.
std::set<uint32_t> controlNumbers() {
    std::set<uint32_t> out;
    std::unique_ptr<SbyOpenFile> control;
    if (OpenSbyFile("stormbay.scf", "", SharedRead, control) != 0) return out;
    if (BeginAccess(*control) == 0)
        for (auto r = control->tree->After(""); r; r = control->tree->After(r->key())) {
            SbyId id;
            std::memcpy(id.data(), r->key().data(), id.size());
            out.insert(idValue(id));
        }
    EXPECT_EQ(EndWrite(*control), 0);
    return out;
}

void storeControlNumber(uint32_t number) {
    std::unique_ptr<SbyOpenFile> control;
    ASSERT_EQ(OpenSbyFile("stormbay.scf", "", SharedWrite, control), 0);
    ASSERT_EQ(BeginWrite(*control), 0);
    ASSERT_EQ(BeginAccess(*control), 0);
    control->tree->Insert(makeRecord(toId(number)));
    ASSERT_EQ(EndWrite(*control), 0);
}

TEST(TransactionCrashTest, NoTransactionNumberIsDrawnTwice) {
    TempDir dir;
    makeBase("A", 300);
    makeBase("B", 100);
    fs::copy_file("A.SBY", "A0.SBY");
    fs::copy_file("B.SBY", "B0.SBY");
    FaultFileIo counting;
    setFileIo(&counting);
    transactionInChild([&] { counting.reset(); });
    const uint64_t writes = counting.counts().writes;
    setFileIo(nullptr);
    std::set<uint32_t> drawn{markedTransaction("A")};
    // Transactions killed at every write, each followed by one that commits, in quick
    // succession: numbers left behind and numbers committed are all different.
    for (uint64_t k = 1; k <= writes; ++k) {
        restore("A0.SBY", "A.SBY");
        restore("B0.SBY", "B.SBY");
        const std::set<uint32_t> left = controlNumbers();
        ASSERT_EQ(transactionCutAt(k), 0);
        for (const uint32_t n : controlNumbers())
            if (!left.contains(n)) {
                EXPECT_TRUE(drawn.insert(n).second) << "write " << k;
            }
        restore("A0.SBY", "A.SBY");
        restore("B0.SBY", "B.SBY");
        ASSERT_EQ(runChild([] { transactionInChild([] {}); }), 0);
        // The killed transaction's files hold no log any more: its number was forgotten.
        EXPECT_EQ(controlNumbers(), left) << "write " << k;
        EXPECT_TRUE(drawn.insert(markedTransaction("A")).second) << "write " << k;
        EXPECT_EQ(markedTransaction("B"), markedTransaction("A"));
    }
}

// A file whose last transaction left its mark, and whose number is back in the control file
// (as a transaction that died before its commit point left it when numbers came from the
// clock), commits alone and is cut off at every write: each commit that decided stays.
TEST(TransactionCrashTest, ACommitOfOneFileIsNeverTakenForItsLastTransaction) {
    TempDir dir;
    makeBase("A", 300);
    makeBase("B", 100);
    ASSERT_EQ(runChild([] { transactionInChild([] {}); }), 0);
    const uint32_t number = markedTransaction("A");
    ASSERT_NE(number, 0u);
    storeControlNumber(number);
    fs::rename("A.SBY", "WORK.SBY");
    fs::copy_file("WORK.SBY", "BASE.SBY");
    const Model before = readBack("WORK");
    const Scenario& s = scenarios[0];
    Counts counts;
    const Model after = measure(s, before, counts);
    EXPECT_EQ(markedTransaction("WORK"), 0u) << "the commit replaced the mark";
    Outcomes outcomes;
    cutAtEveryWrite(s, counts.writes, before, after, outcomes);
    EXPECT_GT(outcomes.before, 0);
    EXPECT_GT(outcomes.after, 0);
}

// --- processes killed while they commit ------------------------------------------------------

#ifdef SBY_SOAK_LONG
constexpr int Kills = 150;
#else
constexpr int Kills = 12;
#endif

// The child adds, changes and deletes rows in a loop and reports each operation before
// ("B") and after ("E") its commit.
[[noreturn]] void commitLoop(int out, uint32_t first) {
    auto table = openTable("KILL", SharedWrite);
    std::map<uint32_t, SbyId> numbers;
    readModel(*table->table, &numbers);
    std::mt19937 random(first);
    for (uint32_t n = first;; ++n) {
        std::ostringstream op;
        const uint32_t pick = random() % 4;
        if (pick == 0 && !numbers.empty()) {
            const auto victim = std::next(numbers.begin(), long(random() % numbers.size()));
            op << "D " << victim->first << "\n";
            const std::string line = "B " + op.str();
            if (write(out, line.data(), line.size()) < 0) _exit(2);
            if (DeleteRecord(*table->table, victim->second) != 0) _exit(3);
            numbers.erase(victim);
        } else if (pick == 1 && !numbers.empty()) {
            const auto target = std::next(numbers.begin(), long(random() % numbers.size()));
            op << "C " << target->first << " " << n << "\n";
            const std::string line = "B " + op.str();
            if (write(out, line.data(), line.size()) < 0) _exit(2);
            setMemo(*table->table, memoFor(target->first, int(n)));
            if (ChangeRecord(*table->table, target->second,
                             imageOf(target->first, nameFor(target->first, int(n)))) != 0)
                _exit(3);
        } else {
            op << "A " << n << "\n";
            const std::string line = "B " + op.str();
            if (write(out, line.data(), line.size()) < 0) _exit(2);
            if (addRow(*table->table, n, {nameFor(n), memoFor(n)}) != 0) _exit(3);
            numbers[n] = table->table->current;
        }
        if (EndWrite(*table->file) != 0) _exit(4);
        if (write(out, "E\n", 2) < 0) _exit(2);
    }
}

void applyOp(Model& model, const std::string& op) {
    std::istringstream in(op);
    char kind;
    uint32_t n = 0;
    int version = 0;
    in >> kind >> n >> version;
    if (kind == 'A') model[n] = {nameFor(n), memoFor(n)};
    if (kind == 'C') model[n] = {nameFor(n, version), memoFor(n, version)};
    if (kind == 'D') model.erase(n);
}

TEST(KillTest, EveryReportedCommitSurvivesSigkill) {
    TempDir dir;
    Model model = makeBase("KILL", 50);
    std::mt19937 random(7);
    uint32_t first = 1000;
    int committed = 0;
    for (int round = 0; round < Kills; ++round, first += 100000) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = startChild([&] {
            close(fds[0]);
            commitLoop(fds[1], first);
        });
        close(fds[1]);
        // The kill falls at a random moment after the child's first commit, however slowly
        // a loaded machine lets it start.
        std::string report;
        for (char c = 0; c != 'E' && read(fds[0], &c, 1) == 1;) report += c;
        usleep(2000 + random() % 40000);
        kill(child, SIGKILL);
        report += drain(fds[0]);
        close(fds[0]);
        EXPECT_EQ(waitChild(child), 128 + SIGKILL);
        std::optional<std::string> inFlight;
        std::istringstream lines(report);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("B ", 0) == 0)
                inFlight = line.substr(2);
            else if (line == "E" && inFlight) {
                applyOp(model, *inFlight);
                inFlight.reset();
                ++committed;
            }
        }
        const Model read = readBack("KILL", SharedWrite);
        Model withInFlight = model;
        if (inFlight) applyOp(withInFlight, *inFlight);
        ASSERT_TRUE(read == model || read == withInFlight) << "round " << round;
        model = read;
    }
    EXPECT_GT(committed, Kills) << "the children committed before they were killed";
}

// A program killed in the middle of a transaction whose changed pages went to the spill file
// leaves the DOS file as it was, byte for byte, and no spill file behind.
TEST(KillTest, KilledWhileItsTransactionSpillsLeavesTheFileAsBefore) {
    TempDir dir;
    const Model before = makeBase("SPILL", 200);
    const std::string bytes = fileBytes("SPILL.SBY");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = startChild([&] {
        close(fds[0]);
        auto table = openTable("SPILL", SharedWrite);
        if (!table || EndWrite(*table->file) != 0 || transaction().Join(*table->file) != 0)
            _exit(3);
        table->file->file().setChangedBudget(TinyChangedBudget);
        for (uint32_t n = 1000; n < 3000; ++n)
            if (addRow(*table->table, n, {nameFor(n, 1), memoFor(n, 1)}) != 0) _exit(3);
        const char spilled = table->file->file().spilledCount() > 0 ? 'S' : 'N';
        if (write(fds[1], &spilled, 1) != 1) _exit(2);
        pause();
        _exit(0);
    });
    close(fds[1]);
    char spilled = 0;
    ASSERT_EQ(read(fds[0], &spilled, 1), 1);
    close(fds[0]);
    EXPECT_EQ(spilled, 'S');
    EXPECT_EQ(fileBytes("SPILL.SBY"), bytes) << "nothing reaches the file before the commit";
    kill(child, SIGKILL);
    EXPECT_EQ(waitChild(child), 128 + SIGKILL);
    EXPECT_EQ(spillFilesOf(child), 0u);
    EXPECT_EQ(fileBytes("SPILL.SBY"), bytes);
    EXPECT_EQ(readBack("SPILL", SharedRead), before);
    EXPECT_EQ(readBack("SPILL", SharedWrite), before);
}

// Two programs commit transactions over the same two files, each adding one number to both,
// and are killed at random: both files always hold the same numbers, every reported commit
// among them, whichever directory they are read from.
[[noreturn]] void transactionLoop(int out, uint32_t first) {
    TablePair pair = openPair();
    for (uint32_t n = first;; ++n) {
        if (joinPair(pair) != 0) _exit(3);
        if (addRow(*pair.a->table, n, {nameFor(n), memoFor(n)}) != 0 ||
            addRow(*pair.b->table, n, {nameFor(n, 1), memoFor(n, 1)}) != 0)
            _exit(3);
        if (transaction().Commit() != 0) _exit(4);
        const std::string line = std::to_string(n) + "\n";
        if (write(out, line.data(), line.size()) < 0) _exit(2);
    }
}

std::set<uint32_t> numbersOf(const Model& model) {
    std::set<uint32_t> out;
    for (const auto& [n, row] : model) out.insert(n);
    return out;
}

TEST(KillTest, TransactionsOfTwoProgramsKilledAtRandomLeaveBothFilesAlike) {
    TempDir dir;
    makeBase("A", 30);
    makeBase("B", 30);
    fs::create_directory("away");
    std::mt19937 random(11);
    std::set<uint32_t> reported;
    for (int round = 0; round < Kills; ++round) {
        std::vector<std::pair<pid_t, int>> children;
        for (uint32_t program = 0; program < 2; ++program) {
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            const uint32_t first = 1000 + (uint32_t(round) * 2 + program) * 10000;
            children.push_back({startChild([&] {
                                    close(fds[0]);
                                    transactionLoop(fds[1], first);
                                }),
                                fds[0]});
            close(fds[1]);
        }
        // The kills fall at a random moment after the first program's first commit.
        std::string first;
        for (char c = 0; c != '\n' && read(children.front().second, &c, 1) == 1;) first += c;
        usleep(random() % 200000);
        for (const auto& [child, fd] : children) kill(child, SIGKILL);
        for (const auto& [child, fd] : children) {
            std::istringstream lines((fd == children.front().second ? first : "") + drain(fd));
            close(fd);
            EXPECT_EQ(waitChild(child), 128 + SIGKILL);
            for (std::string line; std::getline(lines, line);) reported.insert(std::stoul(line));
        }
        const Pair away = readPairFrom("away", round % 2 ? SharedRead : SharedWrite);
        const Pair here = readPair(SharedWrite);
        EXPECT_EQ(away, here) << "round " << round;
        const std::set<uint32_t> inA = numbersOf(here.a);
        ASSERT_EQ(inA, numbersOf(here.b)) << "round " << round;
        EXPECT_TRUE(std::includes(inA.begin(), inA.end(), reported.begin(), reported.end()))
            << "round " << round;
    }
    EXPECT_GT(reported.size(), size_t(Kills)) << "the programs committed before they were killed";
    // Both files are complete now: the next transaction forgets every killed one.
    ASSERT_EQ(runChild([] {
                  TablePair pair = openPair();
                  if (joinPair(pair) != 0) _exit(3);
                  addRow(*pair.a->table, 999, {"LAST", "after the kills"});
                  addRow(*pair.b->table, 999, {"LAST", "after the kills"});
                  _exit(transaction().Commit());
              }),
              0);
    EXPECT_EQ(controlNumbers(), std::set<uint32_t>{});
}

} // namespace
} // namespace qz::sby::test
