// The crash handler: on a fatal signal it writes a text report (its own path, the last console
// lines, the call stack) under CrashReports/ beside the program, using only async-signal-safe
// calls, then lets the signal's default action end the process.
#include "sys/Platform.h"

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

const int crashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int CRASH_SIGNAL_COUNT = sizeof(crashSignals) / sizeof(crashSignals[0]);

struct hxCrashHandlerState {
    int installCount = 0;
    struct sigaction previous[CRASH_SIGNAL_COUNT];
    // Each path holds the one before it and what it adds.
    char crashFolder[PATH_MAX + 16];
    char reportFolder[PATH_MAX + 48];
    char textPath[PATH_MAX + 512];
    char program[256];
    int month, day, hour, minute;
};

hxCrashHandlerState crash;
std::atomic<bool> crashing{false};
alignas(16) char alternateStack[65536];

// The console ring: the last 16 printed lines of at most 255 characters.
constexpr int PRINT_RING_SLOTS = 16;
constexpr int PRINT_RING_LINE = 256;
char printRing[PRINT_RING_SLOTS][PRINT_RING_LINE];
std::atomic<int> printRingNext{0};

void WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

void WriteText(int fd, const char* text) {
    WriteAll(fd, text, std::strlen(text));
}

// Builds the report paths; called outside the handler, so it may format freely.
void FixPaths(const char* version) {
    const char* exe = Sys_ExecutablePath();
    char folder[PATH_MAX];
    std::snprintf(folder, sizeof(folder), "%s", exe);
    char* slash = std::strrchr(folder, '/');
    const char* name = exe;
    if (slash != nullptr) {
        *slash = '\0';
        name = slash + 1;
    } else {
        std::snprintf(folder, sizeof(folder), ".");
    }
    std::snprintf(crash.program, sizeof(crash.program), "%s", name);
    char* dot = std::strrchr(crash.program, '.');
    if (dot != nullptr) *dot = '\0';
    // Version texts carry spaces and the build date; a slash would make a folder of it.
    char safeVersion[128];
    std::snprintf(safeVersion, sizeof(safeVersion), "%s", version != nullptr ? version : "");
    for (char* c = safeVersion; *c != '\0'; c++) {
        if (*c == '/' || *c == ':' || *c == '\\') *c = '_';
    }
    std::snprintf(crash.crashFolder, sizeof(crash.crashFolder), "%s/CrashReports", folder);
    std::snprintf(crash.reportFolder, sizeof(crash.reportFolder), "%s/%i_%i", crash.crashFolder, crash.month,
                  crash.day);
    std::snprintf(crash.textPath, sizeof(crash.textPath), "%s/%i_%i_%s_%s.txt", crash.reportFolder, crash.hour,
                  crash.minute, crash.program, safeVersion);
}

void CrashHandler(int signalNumber, siginfo_t*, void*) {
    if (crashing.exchange(true)) {
        // A crash inside the handler: the default action, at once.
        signal(signalNumber, SIG_DFL);
        raise(signalNumber);
        return;
    }
    mkdir(crash.crashFolder, 0755);
    mkdir(crash.reportFolder, 0755);
    WriteText(STDOUT_FILENO, "crashed! writing report out to ");
    WriteText(STDOUT_FILENO, crash.textPath);
    WriteText(STDOUT_FILENO, " and exiting.\n");

    int fd = open(crash.textPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        WriteText(fd, crash.textPath);
        WriteText(fd, "\n\n");
        int next = printRingNext.load(std::memory_order_relaxed);
        for (int i = 1; i < PRINT_RING_SLOTS; i++) {
            const char* line = printRing[(next + i) % PRINT_RING_SLOTS];
            WriteAll(fd, line, strnlen(line, PRINT_RING_LINE - 1));
        }
        WriteText(fd, "\n\n");
        void* frames[64];
        int count = backtrace(frames, 64);
        backtrace_symbols_fd(frames, count, fd);
        fsync(fd);
        close(fd);
    }
    // Back to the default action; a fault re-runs its instruction, a raised signal needs raising.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// The report's file names carry the local time of the first stamp.
void StampReportTime() {
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    crash.month = local.tm_mon + 1;
    crash.day = local.tm_mday;
    crash.hour = local.tm_hour;
    crash.minute = local.tm_min;
}

}  // namespace

void Sys_RememberPrintedLine(const char* text) {
    if (text == nullptr) return;
    int slot = printRingNext.load(std::memory_order_relaxed);
    std::snprintf(printRing[slot], PRINT_RING_LINE, "%s", text);
    printRingNext.store((slot + 1) % PRINT_RING_SLOTS, std::memory_order_relaxed);
}

void Sys_InstallCrashHandler() {
    if (crash.installCount > 0) return;
    if (crash.textPath[0] == '\0') {
        StampReportTime();
        FixPaths("");
    }
    // The first backtrace loads the unwinder, which a signal handler must not do.
    void* warm[2];
    backtrace(warm, 2);
    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    sigaltstack(&stack, nullptr);

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = CrashHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < CRASH_SIGNAL_COUNT; i++) {
        sigaction(crashSignals[i], &action, &crash.previous[i]);
    }
    crash.installCount++;
}

void Sys_UninstallCrashHandler() {
    if (crash.installCount == 0) return;
    for (int i = 0; i < CRASH_SIGNAL_COUNT; i++) {
        sigaction(crashSignals[i], &crash.previous[i], nullptr);
    }
    crash.installCount--;
}

bool Sys_CrashHandlerInstalled() {
    return crash.installCount > 0;
}

const char* Sys_CrashReportPath() {
    return crash.textPath;
}

void Sys_SetCrashReportVersion(const char* version) {
    if (crash.textPath[0] == '\0') {
        StampReportTime();
    }
    FixPaths(version);
}
