// The crash handler: on a fatal signal it writes a text report (its own path, the last console
// lines, the call stack as module and offset) under CrashReports/ beside the program, using only
// async-signal-safe calls, then lets the signal's default action end the process.
#include "sys/Platform.h"

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdint>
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

// The console log's path; the handler reads it only while it is whole.
char logPath[PATH_MAX];
std::atomic<bool> logPathSet{false};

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

void WriteHex(int fd, uintptr_t value) {
    char text[2 + 2 * sizeof(value)];
    char* end = text + sizeof(text);
    char* at = end;
    do {
        *--at = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value != 0);
    *--at = 'x';
    *--at = '0';
    WriteAll(fd, at, static_cast<size_t>(end - at));
}

void WriteDecimal(int fd, unsigned value) {
    char text[12];
    char* end = text + sizeof(text);
    char* at = end;
    do {
        *--at = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    WriteAll(fd, at, static_cast<size_t>(end - at));
}

// ---- the call stack as module and offset ----
// Bare addresses mean nothing once the process is gone (modules load wherever the loader puts
// them); a module's file and the address inside it are what `addr2line -e` resolves. The
// modules come from /proc/self/maps, read with open and read, as dladdr may take the loader's
// lock that the crashed thread could hold.

constexpr int MAX_FRAMES = 64;
constexpr int MAX_MODULES = 32;

struct hxCrashModule {
    char path[PATH_MAX];
    uintptr_t bias;   // what the module's addresses were moved by at load
};

struct hxCrashFrames {
    void* addresses[MAX_FRAMES];
    int module[MAX_FRAMES];   // -1 while no mapping holds the address
    hxCrashModule modules[MAX_MODULES];   // those that hold a frame
    hxCrashModule current;   // the file of the mapping being read
    int moduleCount;
    char line[PATH_MAX + 128];
    char chunk[4096];
};

hxCrashFrames frames;

bool ParseHex(const char*& at, uintptr_t& value) {
    const char* start = at;
    value = 0;
    for (;; at++) {
        const char c = *at;
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            break;
        }
        value = (value << 4) | static_cast<uintptr_t>(digit);
    }
    return at != start;
}

const char* SkipField(const char* at) {
    while (*at != ' ' && *at != '\0') at++;
    while (*at == ' ') at++;
    return at;
}

// The load bias from the ELF header mapped at the module's first page: the first loaded segment
// goes where the file wants it (a fixed executable, bias 0) or wherever it was put (position-
// independent code, the bias then being where that page landed).
uintptr_t LoadBias(uintptr_t firstStart, uintptr_t firstEnd, uintptr_t firstOffset) {
    const uintptr_t fileStart = firstStart - firstOffset;
    if (firstOffset != 0 || firstEnd - firstStart < sizeof(Elf64_Ehdr)) return fileStart;
    const Elf64_Ehdr* header = reinterpret_cast<const Elf64_Ehdr*>(firstStart);
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64) return fileStart;
    if (header->e_phoff + static_cast<uintptr_t>(header->e_phnum) * sizeof(Elf64_Phdr) > firstEnd - firstStart) {
        return fileStart;
    }
    const Elf64_Phdr* segments = reinterpret_cast<const Elf64_Phdr*>(firstStart + header->e_phoff);
    for (int i = 0; i < header->e_phnum; i++) {
        if (segments[i].p_type == PT_LOAD) return fileStart - (segments[i].p_vaddr - segments[i].p_offset);
    }
    return fileStart;
}

// Copies at most size - 1 bytes and ends the copy; snprintf is no signal-safe call.
void CopyText(char* to, size_t size, const char* from) {
    const size_t length = strnlen(from, size - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

// One line of the maps: "start-end perms offset dev inode path". A file's mappings follow one
// another, the first holding its ELF header, so the bias found there serves the rest.
void NoteMapping(const char* line) {
    const char* at = line;
    uintptr_t start, end, offset;
    if (!ParseHex(at, start) || *at++ != '-' || !ParseHex(at, end)) return;
    at = SkipField(at);   // to the permissions
    const bool readable = *at == 'r';
    at = SkipField(at);   // to the offset
    if (!ParseHex(at, offset)) return;
    at = SkipField(at);   // to the device
    at = SkipField(at);   // to the inode
    at = SkipField(at);   // to the path
    if (*at == '\0') return;
    hxCrashModule& current = frames.current;
    if (std::strcmp(current.path, at) != 0) {
        CopyText(current.path, sizeof(current.path), at);
        // A pseudo-file ("[vdso]") has no header: its offsets count from its first mapping.
        current.bias = at[0] == '/' && readable ? LoadBias(start, end, offset) : start - offset;
    }
    for (int i = 0; i < MAX_FRAMES; i++) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(frames.addresses[i]);
        if (address < start || address >= end || frames.module[i] >= 0) continue;
        int module = 0;
        while (module < frames.moduleCount && std::strcmp(frames.modules[module].path, current.path) != 0) module++;
        if (module == frames.moduleCount) {
            if (frames.moduleCount == MAX_MODULES) return;
            frames.modules[frames.moduleCount++] = current;
        }
        frames.module[i] = module;
    }
}

void ReadMappings() {
    frames.moduleCount = 0;
    frames.current.path[0] = '\0';
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    size_t used = 0;
    bool cut = false;   // the line outgrew the buffer: skip to its end
    for (;;) {
        const ssize_t n = read(fd, frames.chunk, sizeof(frames.chunk));
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; i++) {
            const char c = frames.chunk[i];
            if (c == '\n') {
                frames.line[used] = '\0';
                if (!cut) NoteMapping(frames.line);
                used = 0;
                cut = false;
            } else if (used + 1 < sizeof(frames.line)) {
                frames.line[used++] = c;
            } else {
                cut = true;
            }
        }
    }
    close(fd);
}

// "#<n> <module> 0x<offset>", or the bare address where no file holds it.
void WriteCallStack(int fd) {
    const int count = backtrace(frames.addresses, MAX_FRAMES);
    for (int i = 0; i < MAX_FRAMES; i++) {
        if (i >= count) frames.addresses[i] = nullptr;
        frames.module[i] = -1;
    }
    ReadMappings();
    WriteText(fd, "call stack (module and offset, as addr2line -e takes them):\n");
    for (int i = 0; i < count; i++) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(frames.addresses[i]);
        WriteText(fd, "#");
        WriteDecimal(fd, static_cast<unsigned>(i));
        WriteText(fd, " ");
        const int module = frames.module[i];
        if (module < 0) {
            WriteText(fd, "? ");
            WriteHex(fd, address);
        } else {
            WriteText(fd, frames.modules[module].path);
            WriteText(fd, " ");
            WriteHex(fd, address - frames.modules[module].bias);
        }
        WriteText(fd, "\n");
    }
}

// Version texts carry spaces, slashes and colons: each run of anything but letters, digits, dots
// and dashes becomes one underscore, so the name needs no quoting and makes no folder. The
// result may be written over the text it comes from.
void FileNamePart(const char* text, char* out, size_t size) {
    size_t length = 0;
    for (; *text != '\0' && length + 1 < size; text++) {
        const char c = *text;
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') {
            out[length++] = c;
        } else if (length > 0 && out[length - 1] != '_') {
            out[length++] = '_';
        }
    }
    while (length > 0 && out[length - 1] == '_') length--;
    out[length] = '\0';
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
    char safeVersion[128];
    FileNamePart(version != nullptr ? version : "", safeVersion, sizeof(safeVersion));
    FileNamePart(crash.program, crash.program, sizeof(crash.program));
    std::snprintf(crash.crashFolder, sizeof(crash.crashFolder), "%s/CrashReports", folder);
    std::snprintf(crash.reportFolder, sizeof(crash.reportFolder), "%s/%i_%i", crash.crashFolder, crash.month,
                  crash.day);
    std::snprintf(crash.textPath, sizeof(crash.textPath), "%s/%i_%i_%s%s%s.txt", crash.reportFolder, crash.hour,
                  crash.minute, crash.program, safeVersion[0] != '\0' ? "_" : "", safeVersion);
}

void CrashHandler(int signalNumber, siginfo_t*, void*) {
    if (crashing.exchange(true)) {
        // A crash inside the handler: the default action, at once.
        signal(signalNumber, SIG_DFL);
        raise(signalNumber);
        return;
    }
    Sys_RestoreTerminal();
    mkdir(crash.crashFolder, 0755);
    mkdir(crash.reportFolder, 0755);
    WriteText(STDOUT_FILENO, "crashed! writing report out to ");
    WriteText(STDOUT_FILENO, crash.textPath);
    WriteText(STDOUT_FILENO, " and exiting.\n");
    // The log is flushed after every print, so the line lands after the last one.
    if (logPathSet.load()) {
        const int log = open(logPath, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (log >= 0) {
            WriteText(log, "crashed! writing report out to ");
            WriteText(log, crash.textPath);
            WriteText(log, " and exiting.\n");
            close(log);
        }
    }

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
        WriteCallStack(fd);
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

void Sys_SetCrashLogPath(const char* osPath) {
    logPathSet.store(false);
    if (osPath == nullptr || osPath[0] == '\0' || std::strlen(osPath) >= sizeof(logPath)) return;
    std::memcpy(logPath, osPath, std::strlen(osPath) + 1);
    logPathSet.store(true);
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
