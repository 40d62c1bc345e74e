// Runs a program as a child for end-to-end tests: arguments, extra environment, stdout and stderr
// captured together, and a time limit after which it is killed. Without a feed stdin is
// /dev/null; with one, stdin is a pipe and the feed, called with the output so far whenever more
// arrives, answers the text to type next (or nothing).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

struct hxProgramRun {
    int status = -1;         // the exit status; -1 when it did not exit (killed by a signal)
    int signal = 0;          // the signal that ended it, 0 when it exited
    bool timedOut = false;
    std::string output;      // stdout and stderr
};

inline hxProgramRun hxRunProgram(const std::string& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& environment, const std::string& workingFolder,
                                 int timeoutSeconds = 60,
                                 const std::function<std::string(const std::string&)>& feed = nullptr) {
    hxProgramRun run;
    int fds[2];
    int input[2] = {-1, -1};
    if (pipe(fds) != 0) return run;
    // A feed that plays for a while reads nothing meanwhile: a roomy pipe keeps the program from
    // stalling on its own output (the system's limit for an unprivileged pipe is 1 MB).
    fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    if (feed && pipe(input) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (feed) {
            close(input[1]);
            dup2(input[0], STDIN_FILENO);
        } else {
            const int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, STDIN_FILENO);
        }
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) _exit(126);
        for (const std::string& pair : environment) putenv(const_cast<char*>(pair.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (feed) {
        close(input[0]);
        signal(SIGPIPE, SIG_IGN);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n <= 0) break;
        run.output.append(buffer, static_cast<size_t>(n));
        if (feed) {
            const std::string line = feed(run.output);
            if (!line.empty() && write(input[1], line.data(), line.size()) < 0) break;
        }
    }
    close(fds[0]);
    if (feed) close(input[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}
