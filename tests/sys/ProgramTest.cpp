// The built Orvan from outside, for what the platform layer does: a forced processor string from
// the command line, and crashing on purpose ("+crash"): the report lands under CrashReports/
// beside the program and begins with its own path, and the process dies by the signal itself.
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct hxRun {
    int status = 0;
    std::string output;
};

hxRun RunProgram(const std::string& dataHome, std::initializer_list<const char*> args) {
    int out[2];
    hxRun run;
    if (pipe(out) != 0) return run;
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(ORVAN_PROGRAM)};
        for (const char* a : args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        execv(ORVAN_PROGRAM, argv.data());
        _exit(127);
    }
    close(out[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof(buffer))) > 0) run.output.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    waitpid(pid, &run.status, 0);
    return run;
}

}  // namespace

TEST(ProgramTest, ACommandLineProcessorStringForcesTheFeatures) {
    hxTestTempFolder data("syscpu");
    hxRun run = RunProgram(data.Folder(), {"+set", "sys_cpustring", "sse mmx", "+quit"});
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_NE(run.output.find("forcing CPU type to sse mmx\n0 kB 1st level cache, 0 kB 2nd level cache, 0 kB 3rd "
                              "level cache\n"),
              std::string::npos)
        << run.output.substr(0, 400);
}

TEST(ProgramTest, CrashWritesItsReportThenDiesByTheSignal) {
    hxTestTempFolder data("syscrash");
    hxRun run = RunProgram(data.Folder(), {"+set", "developer", "1", "+crash"});
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.output.substr(run.output.size() > 2000 ? run.output.size() - 2000 : 0);
    EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);

    const std::string marker = "crashed! writing report out to ";
    size_t at = run.output.find(marker);
    ASSERT_NE(at, std::string::npos) << run.output;
    size_t start = at + marker.size();
    std::string path = run.output.substr(start, run.output.find(" and exiting.\n", start) - start);
    std::string program = ORVAN_PROGRAM;
    std::string folder = program.substr(0, program.rfind('/')) + "/CrashReports/";
    EXPECT_EQ(path.rfind(folder, 0), 0u) << path;

    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    std::string report;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) report.append(buffer, n);
    std::fclose(f);
    EXPECT_EQ(report.rfind(path + "\n\n", 0), 0u);
    // The last printed lines, then the call stack.
    EXPECT_NE(report.find("Type 'help' for dedicated server info."), std::string::npos);
    EXPECT_NE(report.find("Orvan("), std::string::npos) << "no call stack";

    std::remove(path.c_str());
    std::string day = path.substr(0, path.rfind('/'));
    rmdir(day.c_str());
    rmdir(folder.c_str());
}

TEST(ProgramTest, WithoutTheHandlerNothingIsWritten) {
    hxTestTempFolder data("syscrash");
    hxRun run = RunProgram(data.Folder(), {"+set", "developer", "1", "+winExceptionHandler", "0", "+crash"});
    EXPECT_NE(run.output.find("Exception handler is not installed"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("crashed! writing report"), std::string::npos);
    EXPECT_FALSE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
}
