// The ways out of the process, each in a child: Sys_Error exits 1 without waiting when stdin is
// no terminal, Sys_Quit exits 0, SIGTERM, SIGINT and SIGHUP quit through the common object, a crash
// writes its report and dies by its signal; and the single-instance lock.
#include "sys/Platform.h"

#include "baselib/Lib.h"
#include "renderer/backend/GLConfig.h"
#include "sys/GLWindow.h"
#include "sys/Sys.h"
#include "tests/support/CrashFrames.h"
#include "tests/support/NullCommon.h"
#include "tests/support/RealCVars.h"
#include "tests/support/RunChild.h"
#include "tests/support/TextCount.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

class QuittingCommon final : public hxNullCommon {
public:
    void Quit() override {
        // Printed before the exit because Sys_Quit called directly also ends with status 0; this
        // line is what proves the quit went through the object.
        Conbuf_AppendText("common quit\n");
        Sys_Quit();
    }
    void Printf(const char*, ...) override {}
    void VPrintf(const char*, va_list) override {}
    void DeveloperPrintf(const char*, ...) override {}
    void DeveloperWarning(const char*, ...) override {}
    void Warning(const char*, ...) override {}
    void Error(const char*, ...) override {}
    void FatalError(const char*, ...) override {}
};

// Prints what it is given on the standard output, where the test reads the child.
class PrintingCommon final : public hxNullCommon {
public:
    void Printf(const char* fmt, ...) override {
        va_list args;
        va_start(args, fmt);
        std::vprintf(fmt, args);
        va_end(args);
        // Stdout is fully buffered when it is no terminal, and a child that leaves by _exit never
        // flushes it, so the text would be lost.
        std::fflush(stdout);
    }
    void VPrintf(const char* fmt, va_list args) override { std::vprintf(fmt, args); }
    void DeveloperPrintf(const char* fmt, ...) override {
        va_list args;
        va_start(args, fmt);
        std::vprintf(fmt, args);
        va_end(args);
    }
    void DeveloperWarning(const char*, ...) override {}
    void Warning(const char*, ...) override {}
    void Error(const char*, ...) override {}
    void FatalError(const char*, ...) override {}
};

std::string ReadFile(const std::string& path) {
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    // The marker tells a file that can't be opened from an empty one; the test of the uninstalled
    // handler relies on it.
    if (f == nullptr) return "<missing>";
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

// Removes the report and the folders it made, when they are empty.
void RemoveReport(const std::string& path) {
    std::remove(path.c_str());
    std::string folder = path.substr(0, path.rfind('/'));
    // The inner folder goes first, since its parent can't be removed while it is there. rmdir
    // refuses a folder that still holds something, so other reports stay.
    rmdir(folder.c_str());
    rmdir(folder.substr(0, folder.rfind('/')).c_str());
}

// The frames in this test program name it and an offset that addr2line places in the handler's
// source, and, for a fault, at the faulting line of this file; every file frame lies in its file.
void ExpectFramesResolve(const std::string& report, bool fault) {
    const std::vector<hxCrashFrame> frames = hxCrashFramesOf(report);
    ASSERT_GE(frames.size(), 3u) << report;
    // Resolves the link to the program's real path, the form in which the report's frames are
    // expected to name it.
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::vector<uint64_t> own;
    for (const hxCrashFrame& frame : frames) {
        if (frame.module == self) own.push_back(frame.offset);
        // Frames without a file behind them, such as those in the kernel's vdso, have no size to
        // compare with.
        if (frame.module.empty() || frame.module[0] != '/') continue;
        std::error_code error;
        // The error_code form doesn't throw; a module whose size can't be read is passed over.
        const uintmax_t size = std::filesystem::file_size(frame.module, error);
        if (!error) {
            EXPECT_LT(frame.offset, size) << frame.module;
        }
    }
    ASSERT_FALSE(own.empty()) << "no frame names " << self << "\n" << report;
    const std::string resolved = hxResolveWithAddr2line(self, own);
    // The report is written from inside the handler, so the handler's own frames have to be among
    // those resolved.
    EXPECT_NE(resolved.find("CrashHandler.cpp:"), std::string::npos) << resolved;
    if (fault) {
        EXPECT_NE(resolved.find("ExitTest.cpp:"), std::string::npos) << resolved;
    }
}

}  // namespace

TEST(ExitTest, ErrorExitsOneWithoutWaitingOffATerminal) {
    hxChildResult r = hxRunInChild([] { Sys_Error("Fatal Error: %s", "Testing fatal error"); });
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    EXPECT_EQ(r.output, "Fatal Error: Testing fatal error\n");
}

// An error exit takes the GL window down and marks GL stopped, so the desktop is back for the
// console to be read.
TEST(ExitTest, ErrorShutsTheGLWindowDown) {
    hxChildResult r = hxRunInChild([] {
        // Static, because hxLib keeps a bare pointer to it that is still used while Sys_Error
        // shuts things down.
        static PrintingCommon printing;
        hxLib::commonService = &printing;
        // The offscreen driver needs no display. SDL reads the variable when its video starts, so
        // it has to be set before GLimp_Init.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        hxRealCVars::Start();
        hxGLimpParms parms;
        if (!GLimp_Init(parms)) _exit(97);   // no GL here: nothing to show
        // No render system runs here to set this, so the test marks GL as started itself.
        glConfig.isInitialized = true;
        std::printf("window open\n");
        std::fflush(stdout);
        Sys_Error("Fatal Error: %s", "with a window");
    });
    ASSERT_TRUE(WIFEXITED(r.status));
    if (WEXITSTATUS(r.status) == 97) GTEST_SKIP() << "no OpenGL window can be opened here";
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    // The searches below begin at this position, so a shutdown message printed before the window
    // was open would not count.
    const size_t open = r.output.find("window open\n");
    ASSERT_NE(open, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Shutting down OpenGL subsystem\n", open), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("...destroying window\n", open), std::string::npos) << r.output;
}

// The game-facing start closes the main window: one the render system draws in stays open, one
// without a render system goes.
TEST(ExitTest, TheMainWindowClosesOnlyWithoutARenderSystem) {
    hxChildResult r = hxRunInChild([] {
        static PrintingCommon printing;
        hxLib::commonService = &printing;
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        hxRealCVars::Start();
        hxSys::CloseMainWindow();   // none open: nothing to do
        hxGLimpParms parms;
        if (!GLimp_Init(parms)) _exit(97);
        glConfig.isInitialized = true;
        hxSys::CloseMainWindow();
        // The flag is set, so the window counts as in use and must have survived the call; 3
        // reports that it didn't.
        if (!GLimp_HasWindow()) _exit(3);
        glConfig.isInitialized = false;
        hxSys::CloseMainWindow();
        // With the flag cleared the same call has to close it, and 4 reports a window still open.
        _exit(GLimp_HasWindow() ? 4 : 0);
    });
    ASSERT_TRUE(WIFEXITED(r.status));
    if (WEXITSTATUS(r.status) == 97) GTEST_SKIP() << "no OpenGL window can be opened here";
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.output;
    // Of the three calls one had no window and one had to spare it, so exactly one destruction may
    // be printed.
    EXPECT_EQ(CountOccurrences(r.output, "...destroying window\n"), 1) << r.output;
}

TEST(ExitTest, AnUnknownConsoleLevelIsFatal) {
    hxChildResult r = hxRunInChild([] { hxSysInstance()->ShowConsole(3, false); });
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    EXPECT_EQ(r.output, "Invalid visLevel 3 sent to Sys_ShowConsole\n\n");
}

TEST(ExitTest, QuitExitsZero) {
    hxChildResult r = hxRunInChild([] { Sys_Quit(); });
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
}

TEST(ExitTest, TermInterruptAndHangupQuitThroughTheCommonObject) {
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        hxChildResult r = hxRunInChild([signalNumber] {
            static QuittingCommon quitting;
            hxLib::commonService = &quitting;
            Sys_InstallQuitSignals();
            raise(signalNumber);
            // The test does not depend on which pass acts on the signal, just that one of the
            // first 100 does. Status 98 marks a quit that never came.
            for (int i = 0; i < 100; i++) Sys_MainLoopPass();
            _exit(98);
        });
        ASSERT_TRUE(WIFEXITED(r.status)) << signalNumber;
        EXPECT_EQ(WEXITSTATUS(r.status), 0) << signalNumber;
        EXPECT_EQ(r.output, "common quit\n") << signalNumber;
    }
}

TEST(ExitTest, ACrashWritesItsReportAndDiesByItsSignal) {
    for (int signalNumber : {SIGSEGV, SIGABRT}) {
        hxChildResult r = hxRunInChild([signalNumber] {
            Sys_InstallCrashHandler();
            // Set before the path is asked for, since the version text becomes part of the
            // report's file name.
            Sys_SetCrashReportVersion("Orvan  V1.4.2 linux-x86 Dec 26/2026");
            // The name is made up in the child and holds the time, so the child sends it to the
            // parent on its output, marked with a prefix the parent can find.
            std::string path = std::string("path:") + Sys_CrashReportPath() + "\n";
            Conbuf_AppendText(path.c_str());
            Sys_RememberPrintedLine("a line before the crash\n");
            // An abort raises its signal from within the C library, so this case has no faulting
            // line in this file; that is why ExpectFramesResolve is told which of the two it is
            // checking.
            if (signalNumber == SIGABRT) std::abort();
            // A real fault, which the sanitizers do not see coming: a store into a page without access.
            void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile int*>(page) = 1;
        });
        // The child must die by the original signal. A normal exit here would mean the handler had
        // swallowed the crash, and a parent process could no longer see it.
        ASSERT_TRUE(WIFSIGNALED(r.status)) << signalNumber << " " << r.status;
        EXPECT_EQ(WTERMSIG(r.status), signalNumber);
        size_t start = r.output.find("path:");
        ASSERT_NE(start, std::string::npos) << r.output;
        // Skips the 5 characters of "path:" and takes the rest up to the line end: with the mark
        // at 0 and the line end at 40, that is 35 characters from position 5.
        std::string path = r.output.substr(start + 5, r.output.find('\n', start) - start - 5);
        EXPECT_NE(path.find("/CrashReports/"), std::string::npos) << path;
        const std::string name = path.substr(path.rfind('/') + 1);
        // Blanks and slashes of the version text turn into underscores, and the double blank after
        // the first word gives a single one.
        const std::string tail = "_sys_tests_Orvan_V1.4.2_linux-x86_Dec_26_2026.txt";
        // The subtraction below is unsigned, so a name shorter than the tail would wrap around to
        // a huge position and make substr throw.
        ASSERT_GT(name.size(), tail.size()) << name;
        EXPECT_EQ(name.substr(name.size() - tail.size()), tail);
        const std::string stamp = name.substr(0, name.size() - tail.size());   // <hour>_<minute>
        EXPECT_EQ(stamp.find_first_not_of("0123456789_"), std::string::npos) << name;
        EXPECT_EQ(std::count(stamp.begin(), stamp.end(), '_'), 1) << name;
        EXPECT_NE(r.output.find("crashed! writing report out to " + path + " and exiting.\n"), std::string::npos);
        std::string report = ReadFile(path);
        // rfind with position 0 can match at the very start and nowhere else, so this is a prefix
        // test.
        EXPECT_EQ(report.rfind(path + "\n\n", 0), 0u) << report.substr(0, 200);
        EXPECT_NE(report.find("a line before the crash\n\n\n"), std::string::npos);
        ExpectFramesResolve(report, signalNumber == SIGSEGV);
        RemoveReport(path);
    }
}

// The console log gets the crash line after what it held, as every printed line; a log closed
// before the crash gets nothing.
TEST(ExitTest, ACrashIsToldInTheConsoleLog) {
    hxTestTempFolder folder("crashlog");
    const std::string log = folder.Path("qconsole.log");
    for (bool open : {true, false}) {
        // Written anew for each pass, so the crash line of the first can't show up in the second.
        folder.Put("qconsole.log", "the last printed line\n");
        hxChildResult r = hxRunInChild([&log, open] {
            Sys_InstallCrashHandler();
            Sys_SetCrashLogPath(log.c_str());
            // A null path takes the log away again, after it was set, as closing it does.
            if (!open) Sys_SetCrashLogPath(nullptr);
            std::string path = std::string("path:") + Sys_CrashReportPath() + "\n";
            Conbuf_AppendText(path.c_str());
            std::abort();
        });
        ASSERT_TRUE(WIFSIGNALED(r.status)) << r.status;
        const size_t start = r.output.find("path:");
        ASSERT_NE(start, std::string::npos) << r.output;
        const std::string path = r.output.substr(start + 5, r.output.find('\n', start) - start - 5);
        EXPECT_EQ(folder.Contents("qconsole.log"), open ? "the last printed line\ncrashed! writing report out to " + path + " and exiting.\n"
                                      : "the last printed line\n");
        RemoveReport(path);
    }
}

TEST(ExitTest, AnUninstalledHandlerWritesNothing) {
    hxChildResult r = hxRunInChild([] {
        Sys_InstallCrashHandler();
        // The path is asked for while the handler is installed, so the parent knows exactly which
        // file must not appear.
        std::string path = std::string("path:") + Sys_CrashReportPath() + "\n";
        Conbuf_AppendText(path.c_str());
        Sys_UninstallCrashHandler();
        // Makes sure the abort meets the default action, whatever is in place after the handler
        // has been taken out.
        signal(SIGABRT, SIG_DFL);
        std::abort();
    });
    EXPECT_TRUE(WIFSIGNALED(r.status));
    size_t start = r.output.find("path:");
    ASSERT_NE(start, std::string::npos);
    std::string path = r.output.substr(start + 5, r.output.find('\n', start) - start - 5);
    EXPECT_EQ(ReadFile(path), "<missing>");
    EXPECT_EQ(r.output.find("crashed!"), std::string::npos);
}

TEST(ExitTest, OneInstanceHoldsTheLock) {
    hxTestTempFolder temp("syslock");
    // Keeps the test away from the user's real data folder, and from a running instance there. It
    // is set before the fork so that parent and child look in the same place.
    setenv("XDG_DATA_HOME", temp.Folder().c_str(), 1);
    // One pipe brings the child's answer to the parent; the other keeps the child alive until the
    // parent has looked.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // The call asks for the lock and takes it in one step: the child does nothing else, yet
        // the parent then finds it held.
        char c = Sys_OtherInstanceRunning() ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(2);
        // Blocks while holding the lock. If the child left here, the lock would go with it and the
        // parent would find it free.
        read(release[0], &c, 1);
        _exit(0);
    }
    char answer = 0;
    // Waiting for the answer also orders the two: once it is there, the child has the lock.
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'n') << "the first instance saw another";
    EXPECT_TRUE(Sys_OtherInstanceRunning());
    char c = 'x';
    ASSERT_EQ(write(release[1], &c, 1), 1);
    int status = 0;
    // The child has to be gone completely before the next question, or its lock could still be
    // seen.
    waitpid(pid, &status, 0);
    EXPECT_FALSE(Sys_OtherInstanceRunning()) << "the lock outlived its process";
    unsetenv("XDG_DATA_HOME");
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST(ExitTest, OnATerminalErrorWaitsForALineUnlessToldNotTo) {
    for (bool noWait : {false, true}) {
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        // The slave side can't be opened until access has been granted and the pair unlocked.
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        std::string slaveName = ptsname(master);
        // A fork copies the stdio buffers too; anything unflushed could be printed once by each
        // process.
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
            // The slave as stdin is what makes the child believe it runs on a terminal, unlike the
            // children of the other tests.
            dup2(slave, STDIN_FILENO);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            platformState.sysErrorNoWait = noWait;
            Sys_Error("Fatal Error: waiting");
        }
        // Gives the child 200 ms to reach its end or its wait. WNOHANG then returns 0 for a child
        // still running and its pid for one that has ended.
        usleep(200000);
        int status = 0;
        pid_t ended = waitpid(pid, &status, WNOHANG);
        if (noWait) {
            // A slow machine may need longer than the pause, so a child told not to wait is still
            // given time to finish.
            if (ended == 0) ended = waitpid(pid, &status, 0);
            EXPECT_EQ(ended, pid) << "win_sysErrorNoWait waited";
        } else {
            EXPECT_EQ(ended, 0) << "did not wait for the terminal";
            // Bytes written to the master arrive as if typed, and the line end completes the line
            // that the child is waiting for.
            ASSERT_EQ(write(master, "\n", 1), 1);
            ended = waitpid(pid, &status, 0);
        }
        ASSERT_EQ(ended, pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << noWait;
        close(master);
    }
}
