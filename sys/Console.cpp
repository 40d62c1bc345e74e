// The dedicated server's console on the terminal: everything printed goes to stdout, and lines
// typed on stdin wait in typedLine until the main loop posts them as console events. End of
// input is no error: the server runs on without a console to read.
#include "sys/Platform.h"
#include "sys/SysCVars.h"

#include "baselib/text/Str.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// What the reader makes of the bytes it has not finished with.
enum hxEscapeState { ESCAPE_NONE, ESCAPE_START, ESCAPE_SEQUENCE };

constexpr int MAX_INPUT_LINE = 256;     // characters kept of one typed line
constexpr int MAX_TYPED_TEXT = 507;     // lines waiting, their line ends included
constexpr int HISTORY_LINES = 64;

struct hxConsoleState {
    bool created = false;
    bool destroyed = false;
    bool quitOnClose = false;
    int visLevel = 0;
    bool inputOpen = true;          // false after the end of stdin or once an error is shown
    std::string inputField;
    size_t cursor = 0;              // where typed characters go in inputField
    std::string escapeParameters;   // the digits of the escape sequence being read
    int droppedInput = 0;           // characters of the line being typed past MAX_INPUT_LINE
    bool lastWasCarriageReturn = false;
    hxEscapeState escape = ESCAPE_NONE;
    std::string history[HISTORY_LINES];
    int historyCount = 0;
    int historyIndex = 0;
    char typedLine[512] = {};
    // Bytes read from stdin that wait for room in typedLine; end of input once they are used.
    std::string unread;
    bool endOfInput = false;
    char returnedLine[512] = {};
    char errorText[81] = {};
    char title[256] = {};
};

hxConsoleState console;

// A terminal on stdin is put in raw mode, so keys act as they are pressed: the console echoes
// and edits the line itself. Its settings go back on exit and on every signal that stops or
// ends the program; a pipe or file on stdin is read by lines as it comes.
struct hxTerminal {
    volatile sig_atomic_t raw = 0;
    termios saved{};
};
hxTerminal terminal;

void WriteOut(const char* text, size_t length);

void WriteText(const char* text) { WriteOut(text, std::strlen(text)); }

// The typed line, drawn again over what the terminal shows on its last row, the terminal's
// cursor put back where the next character goes.
void RedrawInput() {
    if (!terminal.raw) return;
    WriteText("\r\x1b[K");
    WriteOut(console.inputField.data(), console.inputField.size());
    if (console.cursor < console.inputField.size()) {
        char back[32];
        std::snprintf(back, sizeof(back), "\x1b[%zuD", console.inputField.size() - console.cursor);
        WriteText(back);
    }
}

void RestoreTerminal() {
    if (terminal.raw) tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved);
}

void EnterRawMode() {
    termios raw = terminal.saved;
    // Signals from the keyboard (Ctrl-C) stay; the line discipline's editing and echo go.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void TerminalSignal(int signalNumber);

void InstallTerminalSignals() {
    struct sigaction action {};
    action.sa_handler = TerminalSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGUSR1, SIGUSR2, SIGALRM}) {
        struct sigaction inherited;
        if (sigaction(signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaction(signalNumber, &action, nullptr);
    }
}

// The terminal's own settings while the signal does its default work: a stop gets raw mode back
// when the program goes on, anything else ends it.
void TerminalSignal(int signalNumber) {
    const int saved = errno;
    RestoreTerminal();
    signal(signalNumber, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signalNumber);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signalNumber);
    // Back from a stop.
    struct sigaction action {};
    action.sa_handler = TerminalSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
    if (terminal.raw) EnterRawMode();
    errno = saved;
}

void StartTerminal() {
    if (terminal.raw || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &terminal.saved) != 0) return;
    terminal.raw = 1;
    EnterRawMode();
    std::atexit(RestoreTerminal);
    InstallTerminalSignals();
}

void ShowHistoryLine() {
    console.inputField = console.historyIndex < console.historyCount
                             ? console.history[console.historyIndex % HISTORY_LINES]
                             : std::string();
    console.cursor = console.inputField.size();
    console.droppedInput = 0;
    RedrawInput();
}

void MoveCursor(size_t to) {
    console.cursor = std::min(to, console.inputField.size());
    RedrawInput();
}

void DeleteAtCursor() {
    if (console.cursor >= console.inputField.size()) return;
    console.inputField.erase(console.cursor, 1);
    RedrawInput();
}

// The keys of a terminal: up and down go back through the last 64 lines typed and forward
// again; left, right, Home, End and Delete edit within the line, as the console's edit field does.
void EscapeKey(unsigned char final) {
    if (!terminal.raw) return;
    const int number = std::atoi(console.escapeParameters.c_str());
    if (final == 'C') {
        MoveCursor(console.cursor + 1);
    } else if (final == 'D') {
        if (console.cursor > 0) MoveCursor(console.cursor - 1);
    } else if (final == 'H' || (final == '~' && (number == 1 || number == 7))) {
        MoveCursor(0);
    } else if (final == 'F' || (final == '~' && (number == 4 || number == 8))) {
        MoveCursor(console.inputField.size());
    } else if (final == '~' && number == 3) {
        DeleteAtCursor();
    } else if (final == 'A') {
        if (console.historyCount - console.historyIndex < HISTORY_LINES && console.historyIndex > 0) {
            console.historyIndex--;
            ShowHistoryLine();
        }
    } else if (final == 'B') {
        if (console.historyIndex < console.historyCount) {
            console.historyIndex++;
            ShowHistoryLine();
        }
    }
}

void CompleteLine() {
    std::string line;
    line.swap(console.inputField);
    console.cursor = 0;
    const int dropped = console.droppedInput;
    console.droppedInput = 0;
    if (line.empty()) return;
    if (terminal.raw) WriteText("\r\x1b[K");
    console.history[console.historyCount % HISTORY_LINES] = line;
    console.historyCount++;
    console.historyIndex = console.historyCount;
    // A pipe or terminal shows no edit that stops at the limit: say that the line was cut.
    if (dropped > 0) {
        Sys_DebugOutput("console line cut to %d characters: the last %d were dropped\n", MAX_INPUT_LINE, dropped);
    }
    size_t waiting = std::strlen(console.typedLine);
    if (waiting + 1 >= MAX_TYPED_TEXT) return;
    size_t room = MAX_TYPED_TEXT - waiting - 1;
    if (line.size() > room) line.resize(room);
    std::memcpy(console.typedLine + waiting, line.data(), line.size());
    console.typedLine[waiting + line.size()] = '\n';
    console.typedLine[waiting + line.size() + 1] = '\0';
    Sys_DebugOutput("]%s\n", line.c_str());
}

void (*lineCompleter)(char* line, int size) = nullptr;

// Tab: the typed text goes through the console's completion, which prints the candidates.
void CompleteInputField() {
    if (lineCompleter == nullptr) return;
    char line[MAX_INPUT_LINE + 1];
    std::snprintf(line, sizeof(line), "%s", console.inputField.c_str());
    lineCompleter(line, sizeof(line));
    console.inputField = line;
    console.cursor = console.inputField.size();
    RedrawInput();
}

void WriteOut(const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, text, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;   // a closed or full stdout loses the text, never the server
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// The last writer of a pipe or FIFO closing is not the end of the console: another may open it
// (a FIFO, or a pipe through /proc). A fresh descriptor of the same pipe stays quiet until a
// writer comes, where the old one would report the hang-up for ever.
bool ReopenPipeInput() {
    struct stat status;
    if (fstat(STDIN_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode)) return false;
    const int fd = open("/proc/self/fd/0", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const bool moved = dup2(fd, STDIN_FILENO) == STDIN_FILENO;
    close(fd);
    return moved;
}

// Typed bytes go in only while typedLine has room for one more whole line, so lines that
// arrive faster than the frames take them wait instead of being cut.
void FeedUnread() {
    if (!console.inputOpen) return;
    size_t used = 0;
    while (used < console.unread.size() &&
           std::strlen(console.typedLine) + MAX_INPUT_LINE + 1 <= MAX_TYPED_TEXT - 1) {
        Sys_ConsoleFeed(console.unread.data() + used, 1);
        used++;
    }
    console.unread.erase(0, used);
    if (console.unread.empty() && console.endOfInput && console.inputOpen) {
        // End of input: a line typed without its line end still counts.
        CompleteLine();
        if (ReopenPipeInput()) {
            console.endOfInput = false;
            return;
        }
        console.inputOpen = false;
    }
}

}  // namespace

void Sys_SetConsoleCompleter(void (*complete)(char* line, int size)) { lineCompleter = complete; }

void Sys_ConsoleFeed(const char* bytes, int length) {
    for (int i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Terminal escape sequences (arrow keys and the like) are dropped whole.
        if (console.escape == ESCAPE_START) {
            console.escape = c == '[' || c == 'O' ? ESCAPE_SEQUENCE : ESCAPE_NONE;
            console.escapeParameters.clear();
            continue;
        }
        if (console.escape == ESCAPE_SEQUENCE) {
            if (c >= 0x30 && c <= 0x3F && console.escapeParameters.size() < 16) {
                console.escapeParameters.push_back(static_cast<char>(c));
            } else if (c >= 0x40 && c <= 0x7E) {
                console.escape = ESCAPE_NONE;
                EscapeKey(c);
            }
            continue;
        }
        bool afterCarriageReturn = console.lastWasCarriageReturn;
        console.lastWasCarriageReturn = false;
        if (c == '\r') {
            CompleteLine();
            console.lastWasCarriageReturn = true;
        } else if (c == '\n') {
            if (!afterCarriageReturn) CompleteLine();
        } else if (c == 0x1B) {
            console.escape = ESCAPE_START;
        } else if (c == 0x08 || c == 0x7F) {
            // The characters past the limit were typed last, so they go first.
            if (console.droppedInput > 0) {
                console.droppedInput--;
            } else if (console.cursor > 0) {
                const bool atEnd = console.cursor == console.inputField.size();
                console.inputField.erase(--console.cursor, 1);
                if (atEnd && terminal.raw) WriteText("\b \b");
                else RedrawInput();
            }
        } else if (c == '\t') {
            CompleteInputField();
        } else if ((c == 0x01 || c == 0x05) && terminal.raw) {
            // Ctrl-A and Ctrl-E: the start and the end of the line.
            MoveCursor(c == 0x01 ? 0 : console.inputField.size());
        } else if (c == 0x15 && terminal.raw) {
            // Ctrl-U: the whole line goes.
            console.inputField.clear();
            console.cursor = 0;
            console.droppedInput = 0;
            RedrawInput();
        } else if (c >= 0x20) {
            if (console.inputField.size() < MAX_INPUT_LINE) {
                const bool atEnd = console.cursor == console.inputField.size();
                console.inputField.insert(console.cursor++, 1, static_cast<char>(c));
                if (!terminal.raw) continue;
                if (atEnd) WriteOut(console.inputField.data() + console.cursor - 1, 1);
                else RedrawInput();
            } else {
                console.droppedInput++;
            }
        }
    }
}

void Sys_ConsoleReset() {
    console = hxConsoleState();
}

bool Sys_ReadConsoleInput() {
    FeedUnread();
    // Read on only while little waits, so a flood of input is held by the pipe, not in memory.
    for (int reads = 0; console.inputOpen && !console.endOfInput && console.unread.size() < 65536 && reads < 16;
         reads++) {
        pollfd fd = {STDIN_FILENO, POLLIN, 0};
        int ready = poll(&fd, 1, 0);
        if (ready < 0) {
            if (errno == EINTR) break;
            console.endOfInput = true;
            break;
        }
        if (ready == 0) break;
        if (fd.revents & POLLNVAL) {
            console.endOfInput = true;
            break;
        }
        char buffer[4096];
        ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) break;
            console.endOfInput = true;
            break;
        }
        if (n == 0) {
            console.endOfInput = true;
            break;
        }
        console.unread.append(buffer, static_cast<size_t>(n));
    }
    FeedUnread();
    return console.typedLine[0] != '\0';
}

bool Sys_WaitConsoleInput(int ms) {
    if (ms < 0) ms = 0;
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    int64_t nanoseconds = deadline.tv_nsec + static_cast<int64_t>(ms) * 1000000;
    deadline.tv_sec += static_cast<time_t>(nanoseconds / 1000000000);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    for (;;) {
        if (console.typedLine[0] != '\0') return true;
        if (!console.unread.empty()) {
            Sys_ReadConsoleInput();
            if (console.typedLine[0] != '\0') return true;
        }
        if (Sys_QuitSignalled()) return false;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        int64_t left = (static_cast<int64_t>(deadline.tv_sec) - now.tv_sec) * 1000 +
                       (deadline.tv_nsec - now.tv_nsec) / 1000000;
        if (left <= 0) return false;
        if (!console.inputOpen) {
            // Nothing to read: sleep the time out, as an idle server should.
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
            return false;
        }
        pollfd fd = {STDIN_FILENO, POLLIN, 0};
        int ready = poll(&fd, 1, static_cast<int>(left));
        if (ready > 0) {
            Sys_ReadConsoleInput();
        } else if (ready < 0 && errno != EINTR) {
            console.endOfInput = true;
            FeedUnread();
        }
    }
}

const char* Sys_ConsoleInput() {
    if (console.typedLine[0] == '\0') return nullptr;
    std::memcpy(console.returnedLine, console.typedLine, sizeof(console.returnedLine));
    console.typedLine[0] = '\0';
    return console.returnedLine;
}

void Sys_CreateConsole() {
    StartTerminal();
    console.created = true;
    console.destroyed = false;
    console.visLevel = 0;
    console.quitOnClose = false;
    console.inputField.clear();
    console.cursor = 0;
    console.droppedInput = 0;
    console.typedLine[0] = '\0';
}

void Sys_DestroyConsole() {
    // The program leaves by _exit: the terminal is given back here, not by an exit handler.
    if (terminal.raw) {
        if (!console.inputField.empty()) WriteText("\r\x1b[K");
        RestoreTerminal();
        terminal.raw = 0;
    }
    console.destroyed = true;
    console.created = false;
}

void Sys_ShowConsole(int visLevel, bool quitOnClose) {
    console.quitOnClose = quitOnClose;
    if (visLevel < 0 || visLevel > 2) {
        Sys_Error("Invalid visLevel %d sent to Sys_ShowConsole\n", visLevel);
    }
    // A terminal cannot be hidden or minimised; only the level is kept.
    console.visLevel = visLevel;
}

void Sys_UpdateConsole() {
    if (win_viewlog_xpos.IsModified() || win_viewlog_ypos.IsModified()) {
        win_viewlog_xpos.ClearModified();
        win_viewlog_ypos.ClearModified();
    }
}

void Sys_SetConsoleTitle(const char* text) {
    std::snprintf(console.title, sizeof(console.title), "%s", text != nullptr ? text : "");
}

void Conbuf_AppendText(const char* text) {
    if (text == nullptr) return;
    size_t length = std::strlen(text);
    if (length > 16383) {
        text += length - 16383;
        length = 16383;
    }
    // A word may come in pieces ("zz^", then "2yy"): a caret that ends the text waits for the next.
    static bool caretWaits = false;
    std::string whole = caretWaits ? "^" : "";
    whole.append(text, length);
    caretWaits = !whole.empty() && whole.back() == '^' && (whole.size() < 2 || whole[whole.size() - 2] != '^');
    if (caretWaits) whole.pop_back();
    text = whole.c_str();
    length = whole.size();
    char converted[16385];
    size_t used = 0;
    for (size_t i = 0; i < length;) {
        int escape = hxStr::IsColorCode(text + i);
        if (escape > 0) {
            i += static_cast<size_t>(escape);
            continue;
        }
        converted[used++] = text[i++];
    }
    // Printed text goes above the line being typed, which is drawn again under it.
    const bool typing = terminal.raw && !console.inputField.empty();
    if (typing) WriteText("\r\x1b[K");
    WriteOut(converted, used);
    if (typing && used > 0 && converted[used - 1] == '\n') RedrawInput();
}

void Sys_RestoreTerminal() { RestoreTerminal(); }

void Sys_SetErrorText(const char* text) {
    std::snprintf(console.errorText, sizeof(console.errorText), "%s", text != nullptr ? text : "");
    // The input line goes with the error, as nothing typed can run any more.
    console.inputOpen = false;
}
