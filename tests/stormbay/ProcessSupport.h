#pragma once
// Child processes for the tests of locks and crashes: each runs a function and ends with
// _exit, so nothing of the test framework runs twice.
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qz::sby::test {

inline pid_t startChild(const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    return pid;
}

// The child's exit status, or 128 + signal.
inline int waitChild(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline int runChild(const std::function<void()>& body) {
    return waitChild(startChild(body));
}

// Reads what a child wrote to a pipe until it closed its end.
inline std::string drain(int fd) {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    return out;
}

} // namespace qz::sby::test
