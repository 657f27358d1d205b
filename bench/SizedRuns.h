#pragma once
// Runs one benchmark at several sizes, each size in a child process of its own so that the
// peak memory it reports belongs to that size alone, and prints one table: our time per
// operation beside the peer's and their ratio (ours / peer's, below 1 when we are faster).
// Times carry three decimals: a scan's step takes well under a tenth of a microsecond.
// Sizes come from the command line (default 10000 100000 1000000).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace qz::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The process's peak resident memory so far (or since restartPeakMemory), in bytes.
inline size_t peakMemory() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return size_t(usage.ru_maxrss) * 1024;
}

// The memory resident now, in bytes (0 where the system does not tell).
inline size_t residentMemory() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    unsigned long size = 0, resident = 0;
    const bool read = std::fscanf(statm, "%lu %lu", &size, &resident) == 2;
    std::fclose(statm);
    return read ? size_t(resident) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

// Lets the peak start again from what is resident now, so that a bench holding its input in
// memory can tell what the work itself took: peakMemory() - residentMemory() before.
inline void restartPeakMemory() {
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

// One row of a size's results: seconds for `operations` operations, ours and the peer's.
struct TimedRow {
    std::string what;
    size_t operations = 0;
    double ours = 0, peer = 0;
};

struct SizedResult {
    std::vector<TimedRow> rows;
    // Free lines printed under the rows (file sizes, peak memory).
    std::vector<std::string> notes;
};

inline std::vector<size_t> sizesFrom(int argc, char** argv) {
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {10000, 100000, 1000000};
    return sizes;
}

inline void printResult(size_t n, const SizedResult& result) {
    std::printf("\n%zu records (time per operation; ratio = ours / peer's time)\n", n);
    std::printf("%-30s %12s %12s %8s\n", "", "ours", "peer", "ratio");
    for (const TimedRow& r : result.rows)
        std::printf("%-30s %10.3fus %10.3fus %8.2f\n", r.what.c_str(),
                    1e6 * r.ours / double(r.operations), 1e6 * r.peer / double(r.operations),
                    r.ours / r.peer);
    for (const std::string& line : result.notes) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Runs `one` for each size in a child process; the exit code is 1 when any child failed.
inline int runSizes(const std::vector<size_t>& sizes,
                    const std::function<SizedResult(size_t)>& one) {
    int failed = 0;
    for (const size_t n : sizes) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            printResult(n, one(n));
            std::_Exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            failed = 1;
    }
    return failed;
}

inline std::string megabytes(const char* what, size_t bytes) {
    char line[96];
    std::snprintf(line, sizeof line, "%-30s %10.1f MB", what, double(bytes) / 1e6);
    return line;
}

} // namespace qz::bench
