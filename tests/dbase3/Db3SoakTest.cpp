// Four programs work on one shared table with two indexes and a memo file: increments of
// counter records under holds, adds, deletes and reads by key, 1,000 operations each. No
// increment is lost, no refused operation leaves anything behind, the data tool finds the
// files sound, and two other readers see the same records.
#include "tests/dbase3/Db3TestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace qz::test {
namespace {

using namespace people;

constexpr int Programs = 4;
constexpr int Operations = 1000;
constexpr uint32_t Counters = 12;

// A refusal: another program held a lock the operation needed (32), the record to change
// (5) or the record to hold (43).
bool refused(int error) {
    return error == 32 || error == 5 || error == 43;
}

std::string counterName(uint32_t n) {
    return "C" + std::to_string(n);
}

// One program's operations; each success goes to its log ("I", "A name", "D name"), each
// refusal as "R". The exit status names an unexpected error.
[[noreturn]] void work(int program, int start) {
    auto d = declaration();
    if (d->open() != 0) _exit(100);
    // All programs begin together, once the test closes its end of the pipe.
    char go;
    if (read(start, &go, 1) < 0) _exit(107);
    std::ofstream log("log" + std::to_string(program));
    std::mt19937 random(uint32_t(program) * 7919u + 1u);
    std::vector<std::string> mine;
    for (int op = 0; op < Operations; ++op) {
        const uint32_t pick = random() % 20;
        if (pick < 10) {
            d->call(OP_HOLD_NEXT_TIMED, ArgPacker().word(5));
            const int read = d->withPointer(OP_GET_BY_POINTER, int32_t(1 + random() % Counters));
            if (refused(read)) {
                log << "R\n";
                continue;
            }
            if (read != 0) _exit(101);
            d->set(Amount, d->get<double>(Amount) + 1);
            d->setText(City, 10, "CITY" + std::to_string(random() % 4));
            d->setMemo(0, "counted by " + std::to_string(program) + "/" + std::to_string(op));
            d->call(OP_PUT);
            if (d->error() == 0)
                log << "I\n";
            else if (refused(d->error()))
                log << "R\n";
            else
                _exit(102);
        } else if (pick < 15) {
            const std::string name = "P" + std::to_string(program) + "-" + std::to_string(op);
            // A refused add wrote nothing, so the same add goes through later (never 40).
            int added = 0;
            for (int attempt = 0; attempt < 2000; ++attempt) {
                added = add(*d, name, "CITY" + std::to_string(random() % 4), 0, "memo of " + name);
                if (!refused(added)) break;
                log << "R\n";
                usleep(1000);
            }
            if (added != 0) _exit(added == 40 ? 103 : 104);
            log << "A " << name << "\n";
            mine.push_back(name);
        } else if (pick < 17 && !mine.empty()) {
            const size_t which = random() % mine.size();
            d->setText(Name, 10, mine[which]);
            const int found = d->withKey(OP_GET_BY_KEY, 0);
            if (refused(found)) {
                log << "R\n";
                continue;
            }
            if (found != 0) _exit(105);
            // A kill in the middle of the delete may take the record with it.
            log << "d " << mine[which] << std::endl;
            d->call(OP_DELETE);
            if (refused(d->error())) {
                log << "R\n";
                continue;
            }
            if (d->error() != 0) _exit(106);
            log << "D " << mine[which] << "\n";
            mine.erase(mine.begin() + long(which));
        } else {
            d->withKey(OP_SET_KEY, 1);
            for (int step = 0; step < 5 && d->call(OP_NEXT) == 0 && d->error() == 0; ++step) {
            }
        }
        log.flush();
    }
    log.close();
    _exit(0);
}

// The table with its counter records.
void createCounters() {
    auto d = declaration();
    ASSERT_EQ(d->create(), 0);
    ASSERT_EQ(d->open(), 0);
    for (uint32_t n = 1; n <= Counters; ++n)
        ASSERT_EQ(add(*d, counterName(n), "CITY0", 0, "a counter"), 0);
}

// Programs numbered from first, started together.
std::vector<pid_t> startPrograms(int first) {
    int start[2];
    if (pipe(start) != 0) return {};
    std::vector<pid_t> children;
    for (int p = first; p < first + Programs; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(start[1]);
            work(p, start[0]);
        }
        children.push_back(pid);
    }
    close(start[0]);
    close(start[1]);
    return children;
}

TEST(Db3Soak, FourProgramsUnderHoldsLoseNothing) {
    TempDir dir;
    createCounters();
    const std::vector<pid_t> children = startPrograms(0);
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    }
    int increments = 0, refusals = 0;
    std::set<std::string> expected;
    for (int p = 0; p < Programs; ++p) {
        std::ifstream log("log" + std::to_string(p));
        for (std::string line; std::getline(log, line);) {
            if (line == "I") ++increments;
            if (line == "R") ++refusals;
            if (line.rfind("A ", 0) == 0) {
                EXPECT_TRUE(expected.insert(line.substr(2)).second);
            }
            if (line.rfind("D ", 0) == 0) {
                EXPECT_EQ(expected.erase(line.substr(2)), 1u);
            }
        }
    }
    // What the driver reads back: every counter and exactly the adds not deleted.
    double counted = 0;
    std::multiset<std::string> live;
    size_t rows = 0;
    {
        auto d = declaration();
        ASSERT_EQ(d->open(), 0);
        d->call(OP_SET_FILE);
        while (d->call(OP_NEXT), d->error() == 0) {
            ++rows;
            const std::string name = d->text(Name, 10);
            if (name[0] == 'C')
                counted += d->get<double>(Amount);
            else {
                live.insert(name);
                EXPECT_EQ(d->memoText(0), "memo of " + name);
            }
        }
    }
    EXPECT_GT(increments, Programs * Operations / 4);
    EXPECT_GT(expected.size(), size_t(Programs * Operations / 10));
    EXPECT_EQ(counted, increments) << refusals << " refusals";
    EXPECT_EQ(live, std::multiset<std::string>(expected.begin(), expected.end()));
    std::string output;
    EXPECT_EQ(runCommand(std::string(QZDATA_PATH) + " check T", output), 0) << output;
    const PeerRows peers = peerRows("T.DBF");
    EXPECT_EQ(peers.error, "");
    EXPECT_EQ(peers.dbf, peers.dbfread);
    EXPECT_EQ(peers.dbf.size(), rows);
}

// Programs killed at random while they work: whatever a kill cut off, the data tool's rebuild
// leaves files that its check finds sound and that other readers read alike, with every
// record a program saw added.
TEST(Db3Soak, ProgramsKilledAtRandomLeaveWhatRebuildRepairs) {
    TempDir dir;
    createCounters();
    std::mt19937 random(5);
    const std::string tool = QZDATA_PATH;
    std::string output;
    for (int round = 0; round < 20; ++round) {
        const std::vector<pid_t> children = startPrograms(round * Programs);
        usleep(10000 + random() % 100000);
        for (const pid_t pid : children) kill(pid, SIGKILL);
        for (const pid_t pid : children) waitpid(pid, nullptr, 0);
        if (runCommand(tool + " check T", output) != 0) {
            ASSERT_EQ(runCommand(tool + " rebuild T", output), 0) << output;
        }
        ASSERT_EQ(runCommand(tool + " check T", output), 0) << "round " << round << output;
        std::set<std::string> added;
        for (int p = 0; p < Programs; ++p) {
            std::ifstream log("log" + std::to_string(round * Programs + p));
            std::string last;
            for (std::string line; std::getline(log, line); last = line) {
                if (line.rfind("A ", 0) == 0) added.insert(line.substr(2));
                if (line.rfind("D ", 0) == 0) added.erase(line.substr(2));
            }
            if (last.rfind("d ", 0) == 0) added.erase(last.substr(2));
        }
        const PeerRows peers = peerRows("T.DBF");
        EXPECT_EQ(peers.error, "") << "round " << round;
        EXPECT_EQ(peers.dbf, peers.dbfread) << "round " << round;
        for (const std::string& name : added) {
            const bool found =
                std::any_of(peers.dbf.begin(), peers.dbf.end(),
                            [&](const std::string& row) { return row.rfind(name + "|", 0) == 0; });
            EXPECT_TRUE(found) << name << ", round " << round;
        }
    }
}

} // namespace
} // namespace qz::test
