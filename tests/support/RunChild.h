// Runs a function in a forked child, for tests of the ways a process ends: stdin on /dev/null,
// stdout into a pipe, and the function is expected to end the child itself (status 99 if not).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

struct hxChildResult {
    int status = 0;        // as waitpid gives it
    std::string output;    // stdout
};

inline hxChildResult hxRunInChild(const std::function<void()>& body) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, STDIN_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        body();
        _exit(99);
    }
    close(fds[1]);
    hxChildResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) result.output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(pid, &result.status, 0);
    return result;
}
