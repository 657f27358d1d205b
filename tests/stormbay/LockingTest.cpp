// Several processes change one table, and two tables of one file, at the same time. Each
// reports the changes it committed; afterwards the file holds exactly those, every count is
// right, no unique key is duplicated and the whole tree checks out.
#include "tests/stormbay/CommitSupport.h"
#include "tests/stormbay/ProcessSupport.h"
#include "tests/support/TempDir.h"

#include <random>
#include <sstream>

namespace qz::sby::test {
using qz::test::TempDir;
namespace {

#ifdef SBY_SOAK_LONG
constexpr int Operations = 400;
#else
constexpr int Operations = 60;
#endif
constexpr int Processes = 8;
// Numbers every process tries to add: the unique key lets one of them win each.
constexpr uint32_t ContestedFirst = 900000;
constexpr uint32_t Contested = 5;

const char* const Tables[] = {"MULTI\\!ONE", "MULTI\\!TWO"};

// Workers leave through _exit with a code for the step that failed: 2 for reporting, 3 for a row
// change, 4 for EndWrite, 5 for reading.
void report(int out, const std::string& line) {
    if (write(out, line.data(), line.size()) < 0) _exit(2);
}

// One process: adds, changes and deletes rows of its own number range in the tables it
// uses, reads in between, and tries the contested numbers. Reports "table op number version".
[[noreturn]] void worker(int id, int tableCount, int out) {
    std::unique_ptr<SbyOpenTable> tables[2];
    for (int t = 0; t < tableCount; ++t) tables[t] = openTable(Tables[t], SharedWrite);
    for (int t = 0; t < tableCount; ++t) EXPECT_EQ(EndWrite(*tables[t]->file), 0);
    // Row number to record id, per table, for the rows this process added. Contested rows stay
    // out, so no process changes or deletes a row added by another.
    std::map<uint32_t, SbyId> own[2];
    std::mt19937 random{uint32_t(id)};
    // Process 0 starts at 10000 and process 7 at 80000. With at most 400 operations the ranges
    // cannot meet or reach 900000.
    uint32_t next = uint32_t(id + 1) * 10000;
    for (int i = 0; i < Operations; ++i) {
        const int t = int(random() % uint32_t(tableCount));
        SbyTable& table = *tables[t]->table;
        SbyOpenFile& file = *tables[t]->file;
        std::ostringstream line;
        // Of ten picks two delete, two change, one tries a contested number, one reads and four
        // add. While the process owns no rows in the table, picks 0 to 3 fall through to the
        // contested case.
        const uint32_t pick = random() % 10;
        if (pick < 2 && !own[t].empty()) {
            const auto victim = std::next(own[t].begin(), long(random() % own[t].size()));
            if (DeleteRecord(table, victim->second) != 0) _exit(3);
            line << t << " D " << victim->first << " 0\n";
            own[t].erase(victim);
        } else if (pick < 4 && !own[t].empty()) {
            const auto target = std::next(own[t].begin(), long(random() % own[t].size()));
            // Memo and name both come from the row number and i, so the reported i is enough for
            // the parent to rebuild them.
            setMemo(table, memoFor(target->first, i));
            if (ChangeRecord(table, target->second,
                             imageOf(target->first, nameFor(target->first, i))) != 0)
                _exit(3);
            line << t << " C " << target->first << " " << i << "\n";
        } else if (pick < 5) {
            const uint32_t n = ContestedFirst + uint32_t(i) % Contested;
            const int rc = addRow(table, n, {nameFor(n, id), memoFor(n, id)});
            // 40 is the accepted answer when another process has already added the number; other
            // errors end the worker.
            if (rc != 0 && rc != 40) _exit(3);
            if (rc == 0) line << t << " V " << n << " " << id << "\n";
        } else if (pick < 6) {
            if (BeginAccess(file) != 0 || !RecordCount(table, kind::Data)) _exit(5);
        } else {
            const uint32_t n = next++;
            if (addRow(table, n, {nameFor(n), memoFor(n)}) != 0) _exit(3);
            // Read right after addRow, while current still refers to the new row; later deletes
            // and changes use this id.
            own[t][n] = table.current;
            line << t << " A " << n << " 0\n";
        }
        // Runs after a read or a refused add too. The report follows it, so a line stands for a
        // change already committed.
        if (EndWrite(file) != 0) _exit(4);
        if (!line.str().empty()) report(out, line.str());
    }
    for (int t = 0; t < tableCount; ++t) EXPECT_EQ(CloseTable(tables[t]), 0);
    _exit(0);
}

void applyLine(Model (&models)[2], const std::string& line) {
    std::istringstream in(line);
    int t = 0, version = 0;
    char op = 0;
    uint32_t n = 0;
    in >> t >> op >> n >> version;
    Model& model = models[t];
    if (op == 'A') model[n] = {nameFor(n), memoFor(n)};
    if (op == 'C') model[n] = {nameFor(n, version), memoFor(n, version)};
    if (op == 'V') {
        // Contested rows are not deleted, so a second V line for a number means that two adds got
        // past the unique key.
        EXPECT_FALSE(model.count(n)) << "number " << n << " added twice";
        model[n] = {nameFor(n, version), memoFor(n, version)};
    }
    if (op == 'D') model.erase(n);
}

class ManyProcessesTest : public ::testing::TestWithParam<int> {
protected:
    TempDir dir;
};

TEST_P(ManyProcessesTest, EveryCommittedChangeIsThereAndNothingElse) {
    const int tableCount = GetParam();
    // Both tables are made before the workers start, even when they use just one; the other must
    // then turn out empty.
    for (int t = 0; t < 2; ++t) {
        auto table = openTable(Tables[t], SharedWrite | CreateTable);
        EXPECT_EQ(EndWrite(*table->file), 0);
        EXPECT_EQ(CloseTable(table), 0);
    }
    int fds[Processes][2];
    pid_t children[Processes];
    for (int p = 0; p < Processes; ++p) {
        ASSERT_EQ(pipe(fds[p]), 0);
        children[p] = startChild([&] {
            close(fds[p][0]);
            worker(p, tableCount, fds[p][1]);
        });
        // The parent's write end has to go, or drain would not reach end of file. Closing it
        // before the next child starts keeps that child from inheriting it.
        close(fds[p][1]);
    }
    Model models[2];
    for (int p = 0; p < Processes; ++p) {
        // Drained before waiting, because a child blocked on a full pipe would not exit.
        const std::string lines = drain(fds[p][0]);
        close(fds[p][0]);
        EXPECT_EQ(waitChild(children[p]), 0) << "process " << p;
        std::istringstream in(lines);
        // Reports are applied process by process, not in commit order. The model comes out the
        // same because a row is changed or deleted just by the process that added it.
        for (std::string line; std::getline(in, line);) applyLine(models, line);
    }
    for (int t = 0; t < 2; ++t) {
        auto table = openTable(Tables[t], SharedRead);
        ASSERT_TRUE(table);
        ASSERT_EQ(BeginAccess(*table->file), 0);
        EXPECT_EQ(findings(CheckTree(table->file->file())), "");
        EXPECT_EQ(findings(CheckTable(*table->table)), "");
        EXPECT_EQ(readModel(*table->table), models[t]) << Tables[t];
        // The model is keyed by number and would fold a duplicate into one entry, so the numbers
        // are counted separately.
        EXPECT_EQ(recordNumbers(*table->table).size(), models[t].size()) << "a number twice";
        EXPECT_EQ(RecordCount(*table->table, kind::Data)->entries, models[t].size());
        EXPECT_EQ(EndWrite(*table->file), 0);
        EXPECT_EQ(CloseTable(table), 0);
    }
    // Keeps a run in which the workers added next to nothing from passing.
    EXPECT_GT(models[0].size(), size_t(Processes));
}

// With 1 all processes compete in a single table; with 2 they pick a table at random for each
// operation.
INSTANTIATE_TEST_SUITE_P(OneAndTwoTables, ManyProcessesTest, ::testing::Values(1, 2));

} // namespace
} // namespace qz::sby::test
