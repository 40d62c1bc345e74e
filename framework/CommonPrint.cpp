// Printing, errors and the console log of the common object.
#include "framework/CommonLocal.h"

#include "baselib/Exception.h"
#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/console/CmdSystemLocal.h"
#include "framework/console/Console.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/files/PathValidator.h"
#include "framework/session/Session.h"
#include "framework/Tools.h"
#include "renderer/RenderSystem.h"
#include "sys/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

hxPrintRing hxConsolePrintRing;

namespace {

hxCVar developer("developer", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOT_CHEAT, "developer mode");
hxCVar com_timestampPrints("com_timestampPrints", "0", CVF_SYSTEM,
                           "print time with each console print, 1 = msec, 2 = sec", 0.0f, 2.0f,
                           hxCmdSystemLocal::CompleteZeroToTwo);
hxCVar logFileVar("logFile", "0", CVF_SYSTEM | CVF_NOT_CHEAT, "1 = buffer log, 2 = flush after each print", 0.0f,
                  2.0f, hxCmdSystemLocal::CompleteZeroToTwo);
hxCVar logFileName("logFileName", "qconsole.log", CVF_SYSTEM | CVF_NOT_CHEAT,
                   "name of log file, if empty, qconsole.log will be used");

const char* const errorNames[] = {"ERP_NONE", "ERP_FATAL", "ERP_DROP", "ERP_DISCONNECT"};

// Errors closer together than this count towards the run that turns fatal.
constexpr int ERROR_RUN_GAP_MS = 100;
constexpr int ERROR_RUN_LIMIT = 3;

bool CVarsReady() { return hxLib::cvarService != nullptr && hxLib::cvarService->IsInitialized(); }

// The colour escapes go line by line: a kept caret drops the character after it, and one that
// ends a line ("a chat line^") would drop the line break, gluing the next line onto it on the
// terminal and in the log. A caret is never carried across a line end.
void StripColorsByLine(char* text) {
    char* write = text;
    for (char* line = text;;) {
        char* end = std::strchr(line, '\n');
        if (end != nullptr) *end = '\0';
        hxStr::StripColorCodes(line, 30);
        const size_t length = std::strlen(line);
        std::memmove(write, line, length);
        write += length;
        if (end == nullptr) break;
        *write++ = '\n';
        line = end + 1;
    }
    *write = '\0';
}

}  // namespace

void hxCommonLocal::PutInRing(const char* text) {
    hxStr::Copynz(hxConsolePrintRing.lines[hxConsolePrintRing.next], text, hxPrintRing::LINE_SIZE);
    hxConsolePrintRing.next = (hxConsolePrintRing.next + 1) % hxPrintRing::LINES;
}

void hxCommonLocal::FormatIntoRing(const char* fmt, va_list args) {
    char text[hxPrintRing::LINE_SIZE];
    vsnprintf(text, sizeof(text), fmt, args);
    PutInRing(text);
}

void hxCommonLocal::Printf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    VPrintf(fmt, args);
    va_end(args);
}

void hxCommonLocal::VPrintf(const char* fmt, va_list args) {
    if (!CVarsReady()) return;

    char msg[MAX_PRINT_MSG];
    int stampLength = 0;
    if (com_timestampPrints.IntegerValue() != 0) {
        int t = Milliseconds();
        if (com_timestampPrints.IntegerValue() == 1) t /= 1000;
        stampLength = snprintf(msg, sizeof(msg), "[%i]", t);
    }
    const int room = MAX_PRINT_MSG - stampLength;
    const int wanted = vsnprintf(msg + stampLength, static_cast<size_t>(room), fmt, args);
    // A text of room - 1 characters fills the buffer exactly and is whole.
    if (wanted >= room) {
        // Cut to end in a line break at position 4094.
        msg[MAX_PRINT_MSG - 2] = '\n';
        msg[MAX_PRINT_MSG - 1] = '\0';
        Sys_DebugOutput("hxCommon::VPrintf: truncated to %d characters\n", static_cast<int>(strlen(msg)) - 1);
    }

    if (captureBuffer != nullptr) {
        const int used = static_cast<int>(strlen(captureBuffer));
        const int length = static_cast<int>(strlen(msg));
        if (used + length > captureSize - 1) FlushFullCapture();
        if (captureBuffer != nullptr) {
            hxStr::Append(captureBuffer, captureSize, msg);
            // What a remote console's command did belongs in the operator's log as well.
            char plain[MAX_PRINT_MSG];
            memcpy(plain, msg, sizeof(plain));
            StripColorsByLine(plain);
            LogMessage(plain);
            return;
        }
    }

    console->Print(msg);

    char plain[MAX_PRINT_MSG];
    memcpy(plain, msg, sizeof(plain));
    StripColorsByLine(plain);
    Sys_DebugOutput("%s", plain);

    PutInRing(msg);
    Sys_RememberPrintedLine(msg);
    // The log is read as text: colour escapes in it are noise.
    LogMessage(plain);

    if (errorState != ERP_FATAL) {
        if (refreshOnPrint && session != nullptr) session->RefreshScreen(true);
        if (session != nullptr) session->PacifierUpdate();
    }
    editorTools->PrintHook(msg);
}

void hxCommonLocal::OpenConsoleLog() {
    const char* name = logFileName.StringValue();
    if (name[0] == '\0') name = "qconsole.log";
    // A name refused or failed once is not tried at every print: only another name is.
    if (refusedLogName[0] != '\0' && std::strncmp(name, refusedLogName, sizeof(refusedLogName) - 1) == 0) return;
    // The name can come from a remote console: it names a file under the save path or nothing.
    if (!hxIsSafeRelativePath(name)) {
        std::snprintf(refusedLogName, sizeof(refusedLogName), "%s", name);
        Printf("log file name '%s' is not a path under the save path\n", name);
        return;
    }
    refusedLogName[0] = '\0';
    // Two servers run from one save path would share the log: the second's open emptied the
    // first's file and their lines overwrote each other. The log is held with a lock, and a
    // name held by another program gives way to the first free one after it. Prints made while
    // the names are tried (the file system's notes on a path) reach the console only, as those
    // of the open do.
    logOpening = true;
    const std::string heldName(name);
    std::string chosen(name);
    bool held = LockConsoleLog(chosen.c_str());
    // "qconsole.log" gives way to "qconsole-2.log", a name without extension to "name-2".
    const size_t slash = heldName.find_last_of("/\\");
    const size_t dot = heldName.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const size_t stem = hasExtension ? dot : heldName.size();
    for (int taken = 2; !held && taken <= MAX_SHARED_LOGS; taken++) {
        chosen = heldName.substr(0, stem) + "-" + std::to_string(taken) + heldName.substr(stem);
        held = LockConsoleLog(chosen.c_str());
    }
    if (!held) {
        logFailed = true;
        logOpening = false;
        Printf("log file '%s' and the %d names after it are held by other programs: no log\n", heldName.c_str(),
               MAX_SHARED_LOGS - 1);
        return;
    }
    name = chosen.c_str();
    errno = 0;
    logFile = hxLib::fileService->OpenFileWrite(name, "fs_savepath", false);
    if (logFile == nullptr) {
        const int reason = errno;
        logOpening = false;
        UnlockConsoleLog();
        // The operator reads where and why (a read-only save path, a folder in the way), not only
        // the name.
        std::string where;
        const char* osPath = hxLib::fileService->RelativePathToOSPath(name, "fs_savepath");
        if (osPath != nullptr && osPath[0] == '/') {
            where = std::string(" at '") + osPath + "'";
            if (reason != 0) where += std::string(" (") + std::strerror(reason) + ")";
        }
        // A start that cannot keep the log it was asked for does not start. A running server (its
        // players in, "logFile" set at a console) runs on without one until another name is set.
        if (!fullyInitialized) {
            logFailed = true;
            FatalError("failed to open log file '%s'%s\n", name, where.c_str());
        }
        std::snprintf(refusedLogName, sizeof(refusedLogName), "%s", heldName.c_str());
        Printf("failed to open log file '%s'%s: no log until another name is set\n", name, where.c_str());
        return;
    }
    logOpening = false;
    // The log holds whatever the console printed, the values of password variables asked for
    // among them: owner-only, as the configuration file is.
    const char* osPath = logFile->GetFullPath();
    if (osPath != nullptr && osPath[0] == '/') chmod(osPath, S_IRUSR | S_IWUSR);
    if (logFileVar.IntegerValue() > 1) logFile->ForceFlush();
    Sys_SetCrashLogPath(logFile->GetFullPath());

    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char date[32];
    strftime(date, sizeof(date), "%a %b %e %H:%M:%S %Y", &local);   // the 24-character form
    Printf("log file '%s' opened on %s\n", name, date);
    if (logLockFd < 0) LockConsoleLog(name);   // its folder was only made by the open
    if (heldName != name) {
        Printf("log file '%s' is held by another program: this one logs to '%s'\n", heldName.c_str(), name);
    }
}

// Whether this process now holds the log of that name, or nobody can: an open file locked by
// another process is held. Only paths of the operating system's own are locked.
bool hxCommonLocal::LockConsoleLog(const char* name) {
    UnlockConsoleLog();
    const char* osPath = hxLib::fileService->RelativePathToOSPath(name, "fs_savepath");
    if (osPath == nullptr || osPath[0] != '/') return true;
    const int fd = open(osPath, O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return true;   // no folder yet: nobody logs there
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    logLockFd = fd;
    return true;
}

void hxCommonLocal::UnlockConsoleLog() {
    if (logLockFd < 0) return;
    close(logLockFd);
    logLockFd = -1;
}

void hxCommonLocal::LogMessage(const char* text) {
    if (logFileVar.IntegerValue() == 0 || logFailed || hxLib::fileService == nullptr || !hxLib::fileService->HasSearchPath()) return;
    if (logFile == nullptr) {
        // Prints made while the log opens reach the console only.
        if (logOpening) return;
        OpenConsoleLog();
        if (logFile == nullptr) return;
    }
    // The log is read as text: no colour escape stays, even one a doubled caret left behind
    // ("^^2" strips to "^2") or one split across two prints ("echo" prints a word in pieces,
    // "zz^" then "2yy"): a caret that ends a print waits for the next.
    static bool caretWaits = false;
    std::string whole = caretWaits ? "^" : "";
    whole += text;
    const size_t length = whole.size();
    caretWaits = length > 0 && whole[length - 1] == '^' && (length < 2 || whole[length - 2] != '^');
    if (caretWaits) whole.pop_back();
    char plain[MAX_PRINT_MSG];
    size_t used = 0;
    for (const char* p = whole.c_str(); *p != '\0' && used + 1 < sizeof(plain);) {
        const int escape = hxStr::IsColorCode(p);
        if (escape > 0) {
            p += escape;
            continue;
        }
        plain[used++] = *p++;
    }
    plain[used] = '\0';
    if (used == 0 || logWriting) return;
    // The file's own note on a failed write reaches the console only.
    logWriting = true;
    errno = 0;
    bool written = logFile->Write(plain, static_cast<int>(used)) == static_cast<int>(used);
    int reason = errno;
    errno = 0;
    logFile->Flush();
    if (reason == 0) reason = errno;
    auto* disk = dynamic_cast<hxFile_Permanent*>(logFile);
    if (disk != nullptr && disk->handle != nullptr && std::ferror(disk->handle) != 0) {
        written = false;
        std::clearerr(disk->handle);
    }
    logWriting = false;
    // A full disk, a size limit or a failing device drops lines: the operator is told once, with
    // the path and the reason, and again only after the log has been written once more. The note
    // waits for the end of the line being printed, so that it stands on a line of its own.
    if (written) {
        logWriteFailing = false;
        logWriteNote[0] = '\0';
        return;
    }
    if (!logWriteFailing) {
        logWriteFailing = true;
        const char* path = logFile->GetFullPath();
        std::snprintf(logWriteNote, sizeof(logWriteNote),
                      "log file '%s' cannot be written (%s): lines are lost until it can\n",
                      path != nullptr ? path : "",
                      reason != 0 ? std::strerror(reason) : "the file took only part of a line");
    }
    if (logWriteNote[0] == '\0' || plain[used - 1] != '\n') return;
    char note[sizeof(logWriteNote)];
    std::memcpy(note, logWriteNote, sizeof(note));
    logWriteNote[0] = '\0';
    Printf("%s", note);
}

void hxCommonLocal::CloseConsoleLog() {
    if (logFile == nullptr) return;
    Sys_SetCrashLogPath(nullptr);
    UnlockConsoleLog();
    logFileVar.SetBool(false);
    hxLib::fileService->CloseFile(logFile);
    logFile = nullptr;
}

// Without developer mode the text only goes to the ring, and this returns false.
bool hxCommonLocal::FormatDeveloperText(char* msg, size_t size, const char* fmt, va_list args) {
    if (!CVarsReady() || !developer.BoolValue()) {
        FormatIntoRing(fmt, args);
        return false;
    }
    vsnprintf(msg, size, fmt, args);
    return true;
}

void hxCommonLocal::DeveloperPrintf(const char* fmt, ...) {
    char msg[MAX_PRINT_MSG];
    va_list args;
    va_start(args, fmt);
    const bool shown = FormatDeveloperText(msg, sizeof(msg), fmt, args);
    va_end(args);
    if (!shown) return;
    const bool refresh = refreshOnPrint;
    refreshOnPrint = false;
    Printf("^1%s", msg);
    refreshOnPrint = refresh;
}

void hxCommonLocal::Warning(const char* fmt, ...) {
    char msg[MAX_PRINT_MSG];
    va_list args;
    va_start(args, fmt);
    const bool shown = FormatDeveloperText(msg, sizeof(msg), fmt, args);
    va_end(args);
    if (!shown) return;
    Printf("^3WARNING: %s\n", msg);
}

void hxCommonLocal::DeveloperWarning(const char* fmt, ...) {
    char msg[MAX_PRINT_MSG];
    va_list args;
    va_start(args, fmt);
    const bool shown = FormatDeveloperText(msg, sizeof(msg), fmt, args);
    va_end(args);
    if (!shown) return;
    Printf("^3WARNING: ^1%s\n", msg);
}

void hxCommonLocal::StartPrintCapture(char* buffer, int size, void (*flush)(const char*), int flag) {
    if (buffer == nullptr || size <= 0 || flush == nullptr) return;
    captureBuffer = buffer;
    captureSize = size;
    captureFlush = flush;
    captureFlag = flag;
    captureBuffer[0] = '\0';
}

// A flush runs with the capture off: what it prints, an error included, goes to the console and
// can never come back into the capture it is flushing.
void hxCommonLocal::EndPrintCapture() {
    char* buffer = captureBuffer;
    void (*flush)(const char*) = captureFlush;
    captureBuffer = nullptr;
    captureSize = 0;
    captureFlush = nullptr;
    if (flush != nullptr && buffer != nullptr && buffer[0] != '\0') flush(buffer);
}

// The capture takes up again after the flush, unless the flush ended it or began another.
void hxCommonLocal::FlushFullCapture() {
    char* buffer = captureBuffer;
    const int size = captureSize;
    void (*flush)(const char*) = captureFlush;
    captureBuffer = nullptr;
    captureSize = 0;
    captureFlush = nullptr;
    flush(buffer);
    buffer[0] = '\0';
    if (captureBuffer != nullptr || captureFlush != nullptr) return;
    captureBuffer = buffer;
    captureSize = size;
    captureFlush = flush;
}

void hxCommonLocal::Error(const char* fmt, ...) {
    int code = ERP_DROP;
    refreshOnPrint = false;

    if (hxLib::cvarService->GetCVarInteger("fs_copyfiles") != 0 ||
        (!renderSystem->IsGLStarted() && hxLib::cvarService->GetCVarInteger("net_serverDedicated") == 0)) {
        code = ERP_FATAL;
    }

    if (errorState == ERP_FATAL) {
        va_list args;
        va_start(args, fmt);
        vsnprintf(recursedFatalMessage, sizeof(recursedFatalMessage), fmt, args);
        va_end(args);
        EndWithRecursedError();
    }
    // An error while a drop error is handled is fatal.
    if (errorState != ERP_NONE) code = ERP_FATAL;

    const int now = Milliseconds();
    if (hadError && now - lastErrorTime < ERROR_RUN_GAP_MS) {
        if (++errorCount > ERROR_RUN_LIMIT) code = ERP_FATAL;
    } else {
        errorCount = 0;
    }
    hadError = true;
    lastErrorTime = now;

    errorState = code;
    va_list args;
    va_start(args, fmt);
    vsnprintf(errorMessage, sizeof(errorMessage), fmt, args);
    va_end(args);

    Printf("Error %s: %s\n", errorNames[code], errorMessage);
    Sys_CopyToClipboard(errorMessage);
    // A map-ending error halts the session where it is caught (HaltSessionAfterError), once the
    // code that raised it has unwound: a spawn or a script thread may still be using the map's
    // objects here.
    if (code == ERP_FATAL && session != nullptr) session->HaltSession();
    editorTools->ErrorHook(errorMessage);

    if (code == ERP_DISCONNECT) {
        errorState = ERP_NONE;
        throw hxException(errorMessage);
    }
    Printf("********************\nERROR: %s\n********************\n", errorMessage);
    if (code == ERP_DROP) {
        errorState = ERP_NONE;
        throw hxException(errorMessage);
    }
    EndWithFatalError();
}

void hxCommonLocal::HaltSessionAfterError() {
    if (session == nullptr) return;
    // Still inside the handling of the error: one raised while the map shuts down is fatal.
    errorState = ERP_DROP;
    session->HaltSession();
    errorState = ERP_NONE;
}

void hxCommonLocal::FatalError(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    if (errorState != ERP_NONE) {
        vsnprintf(recursedFatalMessage, sizeof(recursedFatalMessage), fmt, args);
        va_end(args);
        EndWithRecursedError();
    }
    errorState = ERP_FATAL;
    vsnprintf(errorMessage, sizeof(errorMessage), fmt, args);
    va_end(args);
    Printf("Fatal Error: %s\n", errorMessage);
    EndWithFatalError();
}

// An error inside the handling of another prints once and ends the process, never with success.
// A further error raised by that print leaves at once.
void hxCommonLocal::EndWithRecursedError() {
    if (recursedError) Sys_ErrorExit("%s", recursedFatalMessage);
    recursedError = true;
    Printf("Recursed Fatal Error: %s\n", recursedFatalMessage);
    Sys_ErrorExit("%s", recursedFatalMessage);
}

void hxCommonLocal::EndWithFatalError() {
    if (renderSystem->IsGLStarted()) {
        Sys_ShowConsole(1, true);
        renderSystem->StopOpenGL();
    }
    Shutdown();
    Sys_ErrorExit("%s", errorMessage);
}
