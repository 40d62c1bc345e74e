// The console: a ring of text lines with word wrap and colour cells, the input line with its
// history, page keys and the clear and conDump commands. On the server nothing is drawn.
#include "framework/console/ConsoleLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/EventLoop.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/files/PathValidator.h"
#include "framework/session/Session.h"
#include "framework/Tools.h"
#include "framework/async/AsyncClient.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncServer.h"
#include "framework/decl/DeclManager.h"
#include "baselib/heap/Heap.h"
#include "baselib/math/Vector.h"
#include "renderer/RenderSystem.h"
#include "sound/SoundSystem.h"
#include "sys/Platform.h"
#include "sys/Sys.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Measured in screen heights per second: at 3 the console reaches the half-height target of 0.5 in
// about 167 ms. At 0.1 or below MoveFraction does not slide at all but jumps to the target.
hxCVar con_speed("con_speed", "3", CVF_SYSTEM, "speed at which the console moves up and down");
// In seconds; NotifyLines converts it to milliseconds and limits it, so a huge, negative or NaN
// value is harmless there.
hxCVar con_notifyTime("con_notifyTime", "3", CVF_SYSTEM,
                      "time messages are displayed onscreen when console is pulled up");
// While this is set, as it is by default, DrawNotifyLines returns at once and new text shows up
// only in the opened console.
hxCVar con_noPrint("con_noPrint", "1", CVF_BOOL | CVF_SYSTEM | CVF_NOT_CHEAT,
                   "print on the console but not onscreen when console is pulled up");

hxConsoleLocal consoleLocal;

// Gives 0 while there is no common service. A line stamped with 0 counts as having no notify time,
// so NotifyLines leaves it out.
int FrameTime() { return hxLib::commonService != nullptr ? hxLib::commonService->FrameTime() : 0; }

int KeyOf(const char* name) { return hxKeyInput::KeyNumber(name); }

void ClearCommand(const hxCmdArgs&) { consoleLocal.ClearText(); }

void ToggleCommand(const hxCmdArgs&) { consoleLocal.Toggle(); }

// The virtual screen of the render system's 2D calls.
constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
// On the 640 by 480 virtual screen this size gives 80 small characters across and 30 rows down.
constexpr int SMALL_CHAR_WIDTH = 8;
constexpr int SMALL_CHAR_HEIGHT = 16;
constexpr int LARGE_CHAR_WIDTH = 16;
// A page key held down repeats its step from this long after the press.
constexpr int PAGE_REPEAT_DELAY_MS = 200;

const hxVec4 WHITE(1.0f, 1.0f, 1.0f, 1.0f);

// Sets the renderer's current colour, which stays in force for the following draws. DrawCharSmall
// takes no colour of its own, so callers set one first and put the default back afterwards.
void SetColorIndex(int index) {
    const hxVec4& c = hxStr::ColorOfCode(index);
    renderSystem->SetDrawColor(c.x, c.y, c.z, c.w);
}

// Each check refuses with a message and returns before a file is opened. The extension is added
// before the length and program-data checks, so those two judge the name that will really be
// written.
void DumpCommand(const hxCmdArgs& args) {
    if (args.Argc() != 2) {
        hxLib::commonService->Printf("usage: conDump <filename>\n");
        return;
    }
    hxStr name(args.Argv(1));
    // The name may come from a remote console: only a relative path inside the game folder.
    if (!hxIsSafeRelativePath(name.Text())) {
        hxLib::commonService->Printf("conDump: invalid file name '%s'\n", name.Text());
        return;
    }
    // Only a dot in the file name itself counts as an extension, not one of a folder.
    const int slash = std::max(name.FindLast('/'), name.FindLast('\\'));
    // "logs.d/con" has its last dot at 4 and its slash at 6, so it becomes "logs.d/con.txt", while
    // "logs/con.log" stays as it is. The equal case covers a plain "con", where neither character
    // is found.
    if (name.FindLast('.') <= slash) name.AppendText(".txt");
    // A name the OS cannot take would be claimed as dumped while nothing is written.
    if (!hxFitsUnderSavePath(name.Text())) {
        hxLib::commonService->Printf("conDump: file name too long '%s'\n", name.Text());
        return;
    }
    // "conDump banlist" would write the console over the server's bans.
    if (hxIsProgramDataFile(name.Text())) {
        hxLib::commonService->Printf("conDump: %s is a file the program keeps its own data in\n", name.Text());
        return;
    }
    hxLib::commonService->Printf("Dumped console text to %s.\n", name.Text());
    consoleLocal.Dump(name.Text());
}

// The terminal's Tab completes with the same edit field as the console's input line.
void CompleteTerminalLine(char* line, int size) {
    // A local field keeps the terminal's completion away from the text being edited in the
    // console's own input line. The result goes back into the caller's buffer, cut to its size.
    hxEditField field;
    field.SetVisibleChars(hxConsoleLocal::CONSOLE_COLUMNS);
    field.SetBuffer(line);
    field.CompleteText();
    hxStr::Copynz(line, field.GetBuffer(), size);
}

}  // namespace

// The object itself sits in the unnamed namespace, so other files reach the one instance through
// this pointer or through ConsoleLocal().
hxConsole* console = &consoleLocal;

hxConsoleLocal& ConsoleLocal() { return consoleLocal; }

// A zero cell has the character byte 0, which the word test in Print and the trimming in Dump
// treat as blank, just like a space.
hxConsoleLocal::hxConsoleLocal() { std::memset(text, 0, sizeof(text)); }

// Needs cmdSystem to be set already. Shutdown takes back the completer and the three commands, so
// a command added here needs its removal there.
void hxConsoleLocal::Init() {
    takingInput = false;
    // -1 means that no page key is waiting to repeat; Draw tests for it.
    lastPageKeyTime = -1;
    inputField.Clear();
    inputField.SetVisibleChars(CONSOLE_COLUMNS);
    for (hxEditField& field : historyFields) {
        field.Clear();
        field.SetVisibleChars(CONSOLE_COLUMNS);
    }
    Sys_SetConsoleCompleter(CompleteTerminalLine);
    cmdSystem->AddCommand("clear", ClearCommand, CMDFLAG_SYSTEM, "clears the console");
    cmdSystem->AddCommand("conDump", DumpCommand, CMDFLAG_SYSTEM, "dumps the console text to a file");
    // The console key's toggle as a command, for scripts and for a window without a keyboard.
    cmdSystem->AddCommand("toggleConsole", ToggleCommand, CMDFLAG_SYSTEM, "opens or closes the console");
}

void hxConsoleLocal::Shutdown() {
    Sys_SetConsoleCompleter(nullptr);
    cmdSystem->RemoveCommand("clear");
    cmdSystem->RemoveCommand("conDump");
    cmdSystem->RemoveCommand("toggleConsole");
}

// Four languages use the English font folder: "French" leads to "fonts/english/bigchars". Another
// language is used in lower case as its own folder name.
void hxConsoleLocal::LoadGraphics() {
    hxStr language(cvarSystem->GetCVarString("sys_lang"));
    for (const char* shared : {"french", "german", "spanish", "italian"})
        if (hxStr::CompareNoCase(language.Text(), shared) == 0) language = "english";
    language.ToLower();
    fontName = FormatTemp("fonts/%s/bigchars", language.Text());
    // Without declarations only the font name is set. Draw returns early as long as the character
    // material is null.
    if (declManager == nullptr) return;
    charSetMaterial = declManager->FindMaterial(fontName.Text());
    whiteMaterial = declManager->FindMaterial("_white");
    consoleMaterial = declManager->FindMaterial("console");
}

// NotifyLines skips a time of 0, so the lines vanish from the game view while their text stays in
// the ring.
void hxConsoleLocal::ClearNotifyText() {
    for (int& time : lineTimes) time = 0;
}

// Closing does not slide: with the shown and target fractions both 0, MoveFraction finds nothing
// left to do.
void hxConsoleLocal::Close() {
    takingInput = false;
    shownFraction = targetFraction = 0.0f;
    fractionTime = FrameTime();
    ClearNotifyText();
}

// Blanks the cells but keeps currentLine and column, so printing goes on at the same position and
// line numbers keep rising. The view returns to the newest line.
void hxConsoleLocal::ClearText() {
    for (uint16_t& cell : text) cell = EMPTY_CELL;
    bottomLine = currentLine;
}

// Line numbers only grow here, and the slot in the ring is the number modulo CONSOLE_LINES. The
// new line takes over the slot of the oldest one, which is why its cells must be blanked.
void hxConsoleLocal::LineFeed() {
    lineTimes[currentLine % NOTIFY_TIMES] = FrameTime();
    column = 0;
    // Must be tested before currentLine moves. A view at the newest line follows, so 41 and 41
    // become 42 and 42, while a view scrolled back to 30 stays on 30.
    if (bottomLine == currentLine) bottomLine++;
    currentLine++;
    uint16_t* line = text + (currentLine % CONSOLE_LINES) * CONSOLE_COLUMNS;
    for (int i = 0; i < CONSOLE_COLUMNS; i++) line[i] = EMPTY_CELL;
}

void hxConsoleLocal::Print(const char* txt) {
    if (txt == nullptr) return;
    // The print hook is the common object's, after this: a tool gets each message there once.
    if (editorTools != nullptr) editorTools->ProgressText(txt);
    // The colour starts afresh with each call, so an escape in one message does not tint the next.
    int color = DEFAULT_COLOR;
    while (*txt != '\0') {
        const int escape = hxStr::IsColorCode(txt);
        if (escape > 0) {
            // '3' selects colour 3 and ':', the character after '9', selects 10. With another code
            // the escape is still skipped and the colour stays as it was.
            const char code = txt[1];
            if (code == '0')
                color = DEFAULT_COLOR;
            else if (code >= '1' && code <= ':')
                color = code - '0';
            txt += escape;
            continue;
        }
        // Unsigned, so that characters from 128 up compare as greater than a space instead of as
        // negative numbers.
        const unsigned char c = static_cast<unsigned char>(*txt);
        if (c > ' ') {
            // Word wrap is decided only at the start of a word, that is at column 0 or after a
            // blank cell; later letters of the word find a filled cell before them and skip the
            // test.
            const uint16_t before = column > 0 ? text[(currentLine % CONSOLE_LINES) * CONSOLE_COLUMNS + column - 1] : 0;
            if (column == 0 || (before & 0xff) <= ' ') {
                int length = 0;
                while (length < CONSOLE_COLUMNS && static_cast<unsigned char>(txt[length]) > ' ') length++;
                // A word that would just fill the row moves down too: with 10 cells left, a word
                // of 10 wraps and one of 9 stays. A word as wide as the row or wider is not moved
                // but broken at the edge.
                if (length < CONSOLE_COLUMNS && column + length >= CONSOLE_COLUMNS) LineFeed();
            }
        }
        txt++;
        // Taken after the wrap test, because a LineFeed there has changed currentLine and the old
        // row must not be written.
        uint16_t* line = text + (currentLine % CONSOLE_LINES) * CONSOLE_COLUMNS;
        switch (c) {
            case '\t':
                // Writes at least one space and stops at the next multiple of 4: from column 5 it
                // fills 5, 6 and 7 and ends at 8. After a LineFeed the loop has to end, since line
                // still points to the row before.
                do {
                    line[column] = static_cast<uint16_t>((color << 8) | ' ');
                    column++;
                    if (column >= CONSOLE_COLUMNS) {
                        LineFeed();
                        break;
                    }
                } while (column % 4 != 0);
                break;
            case '\n':
                LineFeed();
                break;
            // Goes back to the start without blanking the row, so the following characters
            // overwrite the old ones one by one.
            case '\r':
                column = 0;
                break;
            default:
                // The high byte holds the colour and the low byte the character: 'A' (0x41) in
                // colour 2 is stored as 0x0241. DrawRow and Dump take the cell apart again.
                line[column] = static_cast<uint16_t>((color << 8) | c);
                column++;
                // Feeding as soon as the row is full keeps column below CONSOLE_COLUMNS, so the
                // next write stays inside the row.
                if (column >= CONSOLE_COLUMNS) LineFeed();
                break;
        }
    }
    // LineFeed stamps only finished lines; this stamps the one in progress, so text without a line
    // break is also shown as a notify line.
    lineTimes[currentLine % NOTIFY_TIMES] = FrameTime();
}

// Writes the kept lines from oldest to newest. Colour escapes were turned into cell bytes by
// Print, so the file holds plain characters.
void hxConsoleLocal::Dump(const char* fileName) {
    hxFile* file = hxLib::fileService->OpenFileWrite(fileName, "fs_savepath", false);
    if (file == nullptr) {
        hxLib::commonService->DeveloperWarning("couldn't open %s", fileName);
        return;
    }
    // The ring holds CONSOLE_LINES lines including the current one, which makes this the oldest
    // still present; early on, fewer exist and counting starts at 0.
    int first = currentLine - (CONSOLE_LINES - 1);
    if (first < 0) first = 0;
    // Skips the blank lines at the start. The search stops at the current line, so at least that
    // one is written even when the console is empty.
    for (; first < currentLine; first++) {
        const uint16_t* line = text + (first % CONSOLE_LINES) * CONSOLE_COLUMNS;
        bool used = false;
        for (int i = 0; i < CONSOLE_COLUMNS && !used; i++) used = (line[i] & 0xff) > ' ';
        if (used) break;
    }
    for (int n = first; n <= currentLine; n++) {
        const uint16_t* line = text + (n % CONSOLE_LINES) * CONSOLE_COLUMNS;
        // Two characters more than a row, for the carriage return and line feed that follow a row
        // without trailing blanks.
        char buffer[CONSOLE_COLUMNS + 2];
        int length = 0;
        for (int i = 0; i < CONSOLE_COLUMNS; i++) buffer[length++] = static_cast<char>(line[i] & 0xff);
        while (length > 0 && static_cast<unsigned char>(buffer[length - 1]) <= ' ') length--;
        buffer[length++] = '\r';
        buffer[length++] = '\n';
        file->Write(buffer, length);
    }
    hxLib::fileService->CloseFile(file);
}

// Limits only the distance to the newest line, so early in a run bottomLine can fall below 0;
// DrawSolidConsole stops at such rows.
void hxConsoleLocal::PageUp() {
    bottomLine -= 2;
    if (currentLine - bottomLine > CONSOLE_LINES - 1) bottomLine = currentLine - (CONSOLE_LINES - 1);
}

void hxConsoleLocal::PageDown() {
    bottomLine += 2;
    if (bottomLine > currentLine) bottomLine = currentLine;
}

// Opening slides toward the target, closing is immediate through Close. The ui_chat variable is
// set to follow the console's state both ways.
void hxConsoleLocal::Toggle() {
    inputField.ClearCompletion();
    if (takingInput) {
        Close();
        if (hxLib::systemService != nullptr) hxLib::systemService->CaptureMouse(true);
        cvarSystem->SetCVarBool("ui_chat", false);
    } else {
        inputField.Clear();
        takingInput = true;
        const bool shift = hxKeyInput::IsKeyDown(KeyOf("LEFTSHIFT")) || hxKeyInput::IsKeyDown(KeyOf("RIGHTSHIFT"));
        // With Shift held the console covers 0.2 of the screen, 96 of 480 units, otherwise half,
        // 240 units.
        targetFraction = shift ? 0.2f : 0.5f;
        // Restarts the clock of the slide; otherwise the first step would count the whole time
        // since the last movement and jump.
        fractionTime = FrameTime();
        cvarSystem->SetCVarBool("ui_chat", true);
    }
}

// True means the event is used up here. Key releases other than the console key's return false
// even while the console is open, so they can still be handled elsewhere.
bool hxConsoleLocal::ProcessEvent(const hxSysEvent* event, bool force) {
    if (event == nullptr) return false;
    bool consoleKey = event->type == SE_KEY && event->value == 1;
    if (consoleKey && !takingInput) {
        // Asked only while the console is closed, so an open one can be closed under any setting.
        // -1 blocks the key, 0 demands left Ctrl and left Alt with it, and other values let it
        // through.
        const int allow = cvarSystem->GetCVarInteger("com_allowConsole");
        if (allow == -1) consoleKey = false;
        if (allow == 0 && !(hxKeyInput::IsKeyDown(KeyOf("LEFTCTRL")) && hxKeyInput::IsKeyDown(KeyOf("LEFTALT"))))
            consoleKey = false;
    }
    if (!force && consoleKey) {
        // The release of the console key is taken without effect; otherwise one press and release
        // would toggle twice.
        if (event->value2 == 0) return true;
        Toggle();
        return true;
    }
    if (!takingInput && !force) return false;
    if (event->type == SE_CHAR) {
        // The character event with the console key's value is swallowed, so opening the console
        // does not type into the input line.
        if (event->value != 1) inputField.CharEvent(event->value);
        return true;
    }
    if (event->type == SE_KEY && event->value2 != 0) {
        KeyDownEvent(event->value);
        return true;
    }
    return false;
}

// The order of the tests matters: each special key returns, and what is left at the end goes to
// the edit field.
void hxConsoleLocal::KeyDownEvent(int key) {
    const bool control = hxKeyInput::IsKeyDown(KeyOf("LEFTCTRL")) || hxKeyInput::IsKeyDown(KeyOf("RIGHTCTRL"));
    // Function keys keep their bindings while the console is open. The range test relies on F1 to
    // F12 having consecutive key numbers.
    if (key >= KeyOf("F1") && key <= KeyOf("F12")) {
        hxKeyInput::RunKeyBinding(key);
        return;
    }
    if (key == 'l' && control) {
        ClearText();
        return;
    }
    if (key == KeyOf("ENTER") || key == KeyOf("KP_ENTER")) {
        // The typed text is passed as an argument, not as the format, so a percent sign in it is
        // printed as it stands.
        hxLib::commonService->Printf("]%s\n", inputField.GetBuffer());
        cmdSystem->BufferCommandText(CMDMODE_APPEND, inputField.GetBuffer());
        // The line break ends the command in the buffer; without it, text appended later would run
        // on in the same line. Nothing is executed here: the line waits for the buffer to run.
        cmdSystem->BufferCommandText(CMDMODE_APPEND, "\n");
        // Must be copied before the field is cleared. historyNext keeps counting and only the slot
        // wraps, and the cursor set equal to it stands for the fresh line.
        historyFields[historyNext % COMMAND_HISTORY] = inputField;
        historyNext++;
        historyCursor = historyNext;
        inputField.Clear();
        inputField.SetVisibleChars(CONSOLE_COLUMNS);
        if (session != nullptr) session->RefreshScreen(false);
        return;
    }
    if (key == KeyOf("TAB")) {
        inputField.CompleteText();
        return;
    }
    if (key == KeyOf("UPARROW") || (key == 'p' && control)) {
        if (historyNext - historyCursor < COMMAND_HISTORY && historyCursor > 0) historyCursor--;
        inputField = historyFields[historyCursor % COMMAND_HISTORY];
        return;
    }
    if (key == KeyOf("DOWNARROW") || (key == 'n' && control)) {
        // Already on the fresh line, so what is being typed there is left alone.
        if (historyCursor == historyNext) return;
        historyCursor++;
        // Past the newest entry is the fresh line: once 64 lines were entered its slot holds the
        // oldest one kept, which Down would bring back in place of an empty line.
        if (historyCursor == historyNext) {
            inputField.Clear();
            inputField.SetVisibleChars(CONSOLE_COLUMNS);
            return;
        }
        inputField = historyFields[historyCursor % COMMAND_HISTORY];
        return;
    }
    if (key == KeyOf("PGUP")) {
        PageUp();
        // Starts the delay after which Draw repeats the step. The mouse wheel sets no time, as it
        // is not a key that is held.
        lastPageKeyTime = eventLoop.Milliseconds();
        return;
    }
    if (key == KeyOf("PGDN")) {
        PageDown();
        lastPageKeyTime = eventLoop.Milliseconds();
        return;
    }
    if (key == KeyOf("MWHEELUP")) {
        PageUp();
        return;
    }
    if (key == KeyOf("MWHEELDOWN")) {
        PageDown();
        return;
    }
    if (key == KeyOf("HOME") && control) {
        bottomLine = 0;
        return;
    }
    if (key == KeyOf("END") && control) {
        bottomLine = currentLine;
        return;
    }
    inputField.KeyDownEvent(key);
}

// ---- drawing -------------------------------------------------------------------------------

void hxConsoleLocal::MoveFraction(int now) {
    // The distance follows the time passed: at speed 3 a frame of 16 ms moves the edge by 0.048 of
    // the screen. The minimum and maximum below stop it exactly at the target.
    const float speed = con_speed.FloatValue();
    if (speed <= 0.1f) {
        shownFraction = targetFraction;
        fractionTime = now;
        return;
    }
    // fractionTime is not renewed while the console rests, so code that sets a new target must set
    // that time as well.
    if (shownFraction == targetFraction) return;
    const float step = speed * static_cast<float>(now - fractionTime) / 1000.0f;
    if (step <= 0.0f) return;
    if (targetFraction < shownFraction)
        shownFraction = std::max(targetFraction, shownFraction - step);
    else
        shownFraction = std::min(targetFraction, shownFraction + step);
    fractionTime = now;
}

// Fills lines with the numbers of the lines still young enough, oldest first, and returns how many
// there are.
int hxConsoleLocal::NotifyLines(int now, int lines[NOTIFY_TIMES]) const {
    // Bounded before the conversion: any float, NaN included, may be typed into the variable.
    const float ms = con_notifyTime.FloatValue() * 1000.0f;
    // 3 seconds give 3000. The upper limit stays within an int, and NaN fails both comparisons and
    // ends up as -1, with which even a line printed this frame is too old.
    const int maxAge = ms >= 2.0e9f ? 2000000000 : ms > -1.0f ? static_cast<int>(ms) : -1;
    int count = 0;
    // Looks at the last NOTIFY_TIMES lines, so no two of them share a slot of lineTimes.
    for (int line = currentLine - (NOTIFY_TIMES - 1); line <= currentLine; line++) {
        if (line < 0) continue;
        const int time = lineTimes[line % NOTIFY_TIMES];
        if (time == 0 || now - time > maxAge) continue;
        lines[count++] = line;
    }
    return count;
}

void hxConsoleLocal::DrawRow(int line, int y) const {
    const uint16_t* row = text + (line % CONSOLE_LINES) * CONSOLE_COLUMNS;
    int color = 7;
    SetColorIndex(color);
    for (int x = 0; x < CONSOLE_COLUMNS; x++) {
        if ((row[x] & 0xff) == ' ') continue;
        // The renderer's colour is changed only where a cell differs from the one drawn before it,
        // which saves a call for each character.
        const int cellColor = (row[x] >> 8) & 15;
        if (cellColor != color) {
            color = cellColor;
            SetColorIndex(color);
        }
        // Column 0 is drawn at x = 8, leaving a margin one character wide.
        renderSystem->DrawCharSmall(SMALL_CHAR_WIDTH * (x + 1), y, row[x] & 0xff, charSetMaterial);
    }
}

void hxConsoleLocal::DrawSolidConsole(float fraction) {
    int lines = static_cast<int>(std::lround(SCREEN_HEIGHT * fraction));
    if (lines > SCREEN_HEIGHT) lines = SCREEN_HEIGHT;
    if (lines <= 0) return;
    // Leaves the lowest 2 units for the separator drawn below the backdrop.
    const float backdrop = SCREEN_HEIGHT * fraction - 2.0f;
    if (backdrop >= 1.0f) {
        renderSystem->SetDrawColor(1.0f, 1.0f, 1.0f, 1.0f);
        // The image slides in with the console: at a shown fraction of 0.5 its lower half is
        // drawn, from 0.5 to 1.
        renderSystem->DrawImageRect(0.0f, 0.0f, SCREEN_WIDTH, backdrop, 0.0f, 1.0f - shownFraction, 1.0f, 1.0f,
                                    consoleMaterial);
        SetColorIndex(DEFAULT_COLOR);
        renderSystem->DrawImageRect(0.0f, backdrop, SCREEN_WIDTH, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, whiteMaterial);
    }
    // The version sits right-aligned on the 80-column grid of small characters.
    const char* version = FormatTemp("%s %s V%s", "Orvan", "", "1.4.2");
    // The text comes to 13 characters here, so it starts at 640 - 13 * 8 = 536.
    const int versionLength = static_cast<int>(std::strlen(version));
    renderSystem->DrawTextSmall(SCREEN_WIDTH - versionLength * SMALL_CHAR_WIDTH, lines - 20, version,
                                hxVec4(1.0f, 1.0f, 1.0f, 0.5f), false, charSetMaterial);

    visibleHeight = lines;
    // An upper bound: it counts steps of 8 units while a row takes 16, so the surplus rows get a
    // negative y above the screen.
    int rows = (lines - SMALL_CHAR_WIDTH) / SMALL_CHAR_WIDTH;
    int y = lines - 48;
    // When the view is scrolled back, a row of '^' marks takes the lowest place and the text moves
    // up by one row.
    if (bottomLine != currentLine) {
        SetColorIndex(DEFAULT_COLOR);
        for (int x = 0; x < CONSOLE_COLUMNS; x += 4) {
            if (SMALL_CHAR_WIDTH * (x + 1) >= SCREEN_WIDTH - SMALL_CHAR_WIDTH) break;
            renderSystem->DrawCharSmall(SMALL_CHAR_WIDTH * (x + 1), y, '^', charSetMaterial);
        }
        y -= SMALL_CHAR_HEIGHT;
        rows--;
    }
    int row = bottomLine;
    for (int i = 0; i < rows; i++, y -= SMALL_CHAR_HEIGHT, row--) {
        if (row < 0) break;
        // The slot of a line this old already holds newer text, so the row is left blank. This
        // happens after Ctrl+Home, which sets bottomLine to 0 however many lines have been
        // printed.
        if (currentLine - row >= CONSOLE_LINES) continue;
        DrawRow(row, y);
    }

    // The input line, with the part a completion added highlighted.
    const int inputY = visibleHeight - 36;
    const int typed = inputField.CompletionLength();
    const int shown = static_cast<int>(std::strlen(inputField.GetBuffer()));
    // With 3 characters typed and 10 shown, the bar starts at 16 + 24 = 40 and is 56 wide. The 16
    // is where the input text begins, behind the prompt.
    if (typed > 0 && shown > typed) {
        renderSystem->SetDrawColor(0.8f, 0.2f, 0.2f, 0.45f);
        renderSystem->DrawImageRect(16.0f + SMALL_CHAR_WIDTH * typed, static_cast<float>(inputY),
                                    static_cast<float>(SMALL_CHAR_WIDTH * (shown - typed)), 14.0f, 0.0f, 0.0f, 1.0f,
                                    1.0f, whiteMaterial);
    }
    SetColorIndex(DEFAULT_COLOR);
    renderSystem->DrawCharSmall(SMALL_CHAR_WIDTH, inputY, ']', charSetMaterial);
    inputField.Draw(2 * SMALL_CHAR_WIDTH, inputY, SCREEN_WIDTH - 3 * SMALL_CHAR_WIDTH, true, charSetMaterial);
}

void hxConsoleLocal::DrawNotifyLines() {
    if (con_noPrint.BoolValue()) return;
    int lines[NOTIFY_TIMES];
    const int count = NotifyLines(FrameTime(), lines);
    for (int i = 0; i < count; i++) DrawRow(lines[i], i * SMALL_CHAR_HEIGHT);
    SetColorIndex(DEFAULT_COLOR);
}

// Ends the text at x = 635, so "PROC" starts at 603, and returns the y for the next line.
float hxConsoleLocal::DrawRightText(float y, const char* line) {
    const int length = static_cast<int>(std::strlen(line));
    renderSystem->DrawTextSmall(635 - SMALL_CHAR_WIDTH * length, static_cast<int>(y) + 2, line, WHITE, true,
                                charSetMaterial);
    return y + 20.0f;
}

float hxConsoleLocal::DrawFps(float y) {
    const int now = hxLib::systemService != nullptr ? hxLib::systemService->Milliseconds() : 0;
    const int frameTime = now - previousFrameTime;
    previousFrameTime = now;
    previousFrameTimes[previousFrameIndex % 4] = frameTime;
    previousFrameIndex++;
    // The first sample measures from the starting value of previousFrameTime, not from a real
    // frame. Nothing is drawn until the fifth call has overwritten it in slot 0.
    if (previousFrameIndex <= 4) return y;
    int total = 0;
    for (int t : previousFrameTimes) total += t;
    // Four frames within the same millisecond would otherwise divide by zero.
    if (total == 0) total = 1;
    // Works in tenths of a frame per second to round to the nearest: times of 16, 17, 17 and 17 ms
    // add up to 67, 40000 / 67 is 597, and (597 + 5) / 10 gives 60.
    const int fps = (40000 / total + 5) / 10;
    const char* line = FormatTemp("%ifps", fps);
    const int length = static_cast<int>(std::strlen(line));
    renderSystem->DrawTextLarge(635 - LARGE_CHAR_WIDTH * length, static_cast<int>(y) + 2, line, WHITE, true,
                                charSetMaterial);
    if (cvarSystem->GetCVarInteger("com_showFPS") == 2) {
        // Red at 15 fps blending to green at the tic rate; purple for a frame rate at or below 15.
        const int ticRate = hxLib::commonService != nullptr ? hxLib::commonService->GetGameTicRate() : 60;
        const float clamped = std::clamp(static_cast<float>(fps), 0.0f, static_cast<float>(ticRate));
        hxVec4 colour(0.6f, 0.0f, 0.6f, 1.0f);
        if (clamped > 15.0f && ticRate > 15) {
            // At 30 fps and a tic rate of 60, t is 15 / 45, about 0.33, which gives a colour of
            // 0.67 red and 0.33 green. The test above also keeps the divisor from being 0.
            const float t = (clamped - 15.0f) / static_cast<float>(ticRate - 15);
            colour = hxVec4(1.0f - t, t, 0.0f, 1.0f);
        }
        renderSystem->PlotDebugGraphValue(clamped, 0.0f, static_cast<float>(ticRate), colour);
    }
    return y + 20.0f;
}

float hxConsoleLocal::DrawMemoryUsage(float y) {
    hxMemoryStats all{}, allocs{}, frees{};
    MemoryGetStats(all);
    MemoryGetFrameStats(allocs, frees);
    y = DrawRightText(y, FormatTemp("total allocated memory: # %4d, %4d kB    ", all.count, all.total >> 10));
    return DrawRightText(y, FormatTemp("frame alloc: # %4d, %4d kB  frame free: # %4d, %4d kB    ", allocs.count,
                                       allocs.total >> 10, frees.count, frees.total >> 10));
}

float hxConsoleLocal::DrawAsyncStats(float y) {
    // The server is asked first, so when both flags are set only the server's figures are shown.
    if (hxAsyncNetwork::serverActive) {
        y = DrawRightText(y, FormatTemp("server delay = %d msec", asyncServer.GetDelay()));
        y = DrawRightText(y, FormatTemp("total outgoing rate = %d KB/s", asyncServer.GetOutgoingRate() >> 10));
        y = DrawRightText(y, FormatTemp("total incoming rate = %d KB/s", asyncServer.GetIncomingRate() >> 10));
        for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
            const int out = asyncServer.GetClientOutgoingRate(i);
            const int in = asyncServer.GetClientIncomingRate(i);
            // A rate of -1 marks a slot without figures, which gets no line.
            if (out == -1 || in == -1) continue;
            y = DrawRightText(y, FormatTemp("client %d: out rate = %d B/s (% -2.1f%%), in rate = %d B/s (% -2.1f%%)", i,
                                            out, double(asyncServer.GetClientOutgoingCompression(i)), in,
                                            double(asyncServer.GetClientIncomingCompression(i))));
        }
        y = DrawRightText(y, asyncServer.GetRateHistoryText().Text());
    } else if (hxAsyncNetwork::clientActive) {
        y = DrawRightText(y, FormatTemp("out rate = %d B/s (% -2.1f%%), in rate = %d B/s (% -2.1f%%)",
                                        asyncClient.GetOutgoingRate(), double(asyncClient.GetOutgoingCompression()),
                                        asyncClient.GetIncomingRate(), double(asyncClient.GetIncomingCompression())));
        y = DrawRightText(y, FormatTemp("packet loss = %d%%, client prediction = %d",
                                        static_cast<int>(asyncClient.GetIncomingPacketLoss()),
                                        asyncClient.GetPrediction()));
        y = DrawRightText(y, FormatTemp("predicted frames: %d", asyncClient.GetPredictedFrames()));
    }
    return y;
}

float hxConsoleLocal::DrawSoundDecoders(float y) {
    if (soundSystem == nullptr) return y;
    constexpr int COLUMN_ROWS = 36;
    const float top = y;
    int index = -1;
    int count = 0;
    hxSoundDecoderInfo info;
    // The index works as a cursor: -1 asks for the first decoder, each result is passed back to
    // get the next, and -1 ends the list.
    while ((index = soundSystem->DescribeDecoder(index, &info)) != -1) {
        const int localTime = info.current44kHzTime - info.start44kHzTime;
        // Replaces a length of 0, by which the percentage would be divided.
        const int sampleTime = info.num44kHzSamples > 0 ? info.num44kHzSamples : 1;
        // A looping sound starts again at each pass: 66150 samples into a sound of 44100 is 50%.
        // One that does not loop stays at 100% once its end is reached.
        const int percent = info.looping ? (localTime % sampleTime) * 100 / sampleTime
                                         : std::min(localTime, sampleTime) * 100 / sampleTime;
        const char* line = FormatTemp("%3d: %3d%% (%1.2f) %s: %s (%dkB)", count, percent, double(info.lastVolume),
                                      info.format.Text(), info.name.Text(), info.numBytes >> 10);
        // The first 36 decoders fill the left half; the one with count 36 starts the right half at
        // x = 320, back in row 0.
        const int x = count < COLUMN_ROWS ? 0 : SCREEN_WIDTH / 2;
        const int row = count < COLUMN_ROWS ? count : count - COLUMN_ROWS;
        renderSystem->DrawTextTiny(x, static_cast<int>(top) + row * 12, line, WHITE, true, charSetMaterial);
        count++;
    }
    // The height of the left column, which is the taller one up to 72 decoders: 40 of them give 36
    // * 12 = 432.
    return top + static_cast<float>(std::min(count, COLUMN_ROWS) * 12);
}

void hxConsoleLocal::Draw(bool forceFullScreen) {
    // Without a renderer there is no font: a server draws nothing, but a forced draw still
    // leaves the console open, as it would at full height.
    if (forceFullScreen) {
        // Close has to come first, because it turns takingInput off.
        Close();
        takingInput = true;
    }
    if (charSetMaterial == nullptr || renderSystem == nullptr) return;

    // A page key held down keeps stepping once the repeat delay has passed.
    if (lastPageKeyTime != -1 && eventLoop.Milliseconds() - lastPageKeyTime >= PAGE_REPEAT_DELAY_MS) {
        // lastPageKeyTime is left unchanged while the key is down, so after the delay each drawn
        // frame moves the view two lines. Once neither key is down, -1 ends the repeat.
        if (hxKeyInput::IsKeyDown(KeyOf("PGUP")))
            PageUp();
        else if (hxKeyInput::IsKeyDown(KeyOf("PGDN")))
            PageDown();
        else
            lastPageKeyTime = -1;
    }
    MoveFraction(FrameTime());

    if (forceFullScreen)
        DrawSolidConsole(1.0f);
    else if (shownFraction != 0.0f)
        DrawSolidConsole(shownFraction);
    else
        DrawNotifyLines();

    // Each overlay takes the next free y and returns the one below it, so those switched on stack
    // without gaps.
    float y = 0.0f;
    if (cvarSystem->GetCVarInteger("com_showFPS") != 0) y = DrawFps(y);
    if (cvarSystem->GetCVarBool("com_showMemoryUsage")) y = DrawMemoryUsage(y);
    if (cvarSystem->GetCVarBool("com_showAsyncStats")) y = DrawAsyncStats(y);
    if (cvarSystem->GetCVarBool("com_showSoundDecoders")) y = DrawSoundDecoders(y);
    if (procOutOfDate) y = DrawRightText(y, "PROC");
    if (aasOutOfDate && !hxAsyncNetwork::serverActive && !hxAsyncNetwork::clientActive) y = DrawRightText(y, "AAS");
    // Back to plain white, so the colour left by the overlays does not carry over into the draws
    // that follow.
    renderSystem->SetDrawColor(1.0f, 1.0f, 1.0f, 1.0f);
    renderSystem->DrawDebugGraphImage();
}
