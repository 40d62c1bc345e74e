// The console: a ring of text lines with word wrap and colour cells, the input line with its
// history, page keys and the clear and conDump commands. On the server nothing is drawn.
#include "framework/ConsoleLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/CVar.h"
#include "framework/CVarSystem.h"
#include "framework/CmdSystem.h"
#include "framework/Common.h"
#include "framework/EventLoop.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/KeyInput.h"
#include "framework/files/PathValidator.h"
#include "framework/Session.h"
#include "framework/Tools.h"
#include "sys/Platform.h"
#include "sys/Sys.h"

#include <cstring>

namespace {

hxCVar con_speed("con_speed", "3", CVF_SYSTEM, "speed at which the console moves up and down");
hxCVar con_notifyTime("con_notifyTime", "3", CVF_SYSTEM,
                      "time messages are displayed onscreen when console is pulled up");
hxCVar con_noPrint("con_noPrint", "1", CVF_BOOL | CVF_SYSTEM | CVF_NOT_CHEAT,
                   "print on the console but not onscreen when console is pulled up");

hxConsoleLocal consoleLocal;

// Gives 0 while there is no common service, so the methods that stamp times also work that early.
int FrameTime() { return hxLib::commonService != nullptr ? hxLib::commonService->FrameTime() : 0; }

int KeyOf(const char* name) { return hxKeyInput::KeyNumber(name); }

void ClearCommand(const hxCmdArgs&) { consoleLocal.ClearText(); }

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
    // The extension goes on before the length check below, so that check measures the name that is
    // really opened.
    name.AddExtensionIfMissing(".txt");
    // A name the OS cannot take would be claimed as dumped while nothing is written.
    if (!hxFitsUnderSavePath(name.Text())) {
        hxLib::commonService->Printf("conDump: file name too long '%s'\n", name.Text());
        return;
    }
    hxLib::commonService->Printf("Dumped console text to %s.\n", name.Text());
    consoleLocal.Dump(name.Text());
}

// The terminal's Tab completes with the same edit field as the console's input line.
void CompleteTerminalLine(char* line, int size) {
    hxEditField field;
    field.SetVisibleChars(hxConsoleLocal::CONSOLE_COLUMNS);
    field.SetBuffer(line);
    field.CompleteText();
    // The completed text may be longer than what was typed, so the copy back is bounded by the
    // caller's buffer size.
    hxStr::Copynz(line, field.GetBuffer(), size);
}

}  // namespace

hxConsole* console = &consoleLocal;

hxConsoleLocal& ConsoleLocal() { return consoleLocal; }

// A zero cell counts as blank, since its low byte is not above a space. Init leaves the text
// alone, so lines printed before it are kept.
hxConsoleLocal::hxConsoleLocal() { std::memset(text, 0, sizeof(text)); }

void hxConsoleLocal::Init() {
    takingInput = false;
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
}

// Undoes what Init registered: the completer and both commands.
void hxConsoleLocal::Shutdown() {
    Sys_SetConsoleCompleter(nullptr);
    cmdSystem->RemoveCommand("clear");
    cmdSystem->RemoveCommand("conDump");
}

// Builds the font path from sys_lang. Four languages share the English folder: "French" gives
// fonts/english/bigchars, while "Polish" gives fonts/polish/bigchars, because the name is lowered
// after the comparison that ignores case.
void hxConsoleLocal::LoadGraphics() {
    hxStr language(cvarSystem->GetCVarString("sys_lang"));
    for (const char* shared : {"french", "german", "spanish", "italian"})
        if (hxStr::CompareNoCase(language.Text(), shared) == 0) language = "english";
    language.ToLower();
    fontName = FormatTemp("fonts/%s/bigchars", language.Text());
}

void hxConsoleLocal::ClearNotifyText() {
    for (int& time : lineTimes) time = 0;
}

void hxConsoleLocal::Close() {
    takingInput = false;
    // Shown and target height drop to zero together, so the console is gone at once instead of
    // sliding up.
    shownFraction = targetFraction = 0.0f;
    fractionTime = FrameTime();
    ClearNotifyText();
}

// Blanks the cells but keeps currentLine and column: line numbers go on counting, and the view
// returns to the newest line.
void hxConsoleLocal::ClearText() {
    for (uint16_t& cell : text) cell = EMPTY_CELL;
    bottomLine = currentLine;
}

// Line numbers only grow; the remainder by CONSOLE_LINES picks the row in the ring. The finished
// line gets its time before the number moves on.
void hxConsoleLocal::LineFeed() {
    lineTimes[currentLine % NOTIFY_TIMES] = FrameTime();
    column = 0;
    // Tested before currentLine moves: a view at the bottom follows new text, one that was paged
    // back stays on its line.
    if (bottomLine == currentLine) bottomLine++;
    currentLine++;
    uint16_t* line = text + (currentLine % CONSOLE_LINES) * CONSOLE_COLUMNS;
    // The row taken over still holds the oldest line of a full ring, so it is blanked before
    // anything is written to it.
    for (int i = 0; i < CONSOLE_COLUMNS; i++) line[i] = EMPTY_CELL;
}

// Stores each character as a 16-bit cell, colour in the high byte and character in the low one.
// Colour starts at the default on every call, so it does not carry over from one print to the
// next.
void hxConsoleLocal::Print(const char* txt) {
    if (txt == nullptr) return;
    if (editorTools != nullptr) editorTools->PrintHook(txt);
    int color = DEFAULT_COLOR;
    while (*txt != '\0') {
        const int escape = hxStr::IsColorCode(txt);
        if (escape > 0) {
            const char code = txt[1];
            // '0' selects the default colour, '1' to ':' the values 1 to 10; another code leaves
            // the colour as it is. The escape itself takes no cell.
            if (code == '0')
                color = DEFAULT_COLOR;
            else if (code >= '1' && code <= ':')
                color = code - '0';
            txt += escape;
            continue;
        }
        // Unsigned, because a byte above 127 could otherwise be negative: it would fail the test
        // against a space and spill into the colour byte.
        const unsigned char c = static_cast<unsigned char>(*txt);
        if (c > ' ') {
            const uint16_t before = column > 0 ? text[(currentLine % CONSOLE_LINES) * CONSOLE_COLUMNS + column - 1] : 0;
            // Only the first character of a word is measured: one at the start of a row or after a
            // blank cell.
            if (column == 0 || (before & 0xff) <= ' ') {
                int length = 0;
                while (length < CONSOLE_COLUMNS && static_cast<unsigned char>(txt[length]) > ' ') length++;
                // Filling the last column feeds a line, so a word that would just fit moves down
                // too: with three columns left, three letters wrap and two stay. A word as long as
                // a whole row is not moved, since no row could hold it.
                if (length < CONSOLE_COLUMNS && column + length >= CONSOLE_COLUMNS) LineFeed();
            }
        }
        txt++;
        // Looked up only now, because the wrap above may have moved on to another row.
        uint16_t* line = text + (currentLine % CONSOLE_LINES) * CONSOLE_COLUMNS;
        switch (c) {
            case '\t':
                // Writes at least one space and stops at the next multiple of four: from column 5
                // to 8, from column 4 also to 8. At the end of the row the tab ends with the line
                // feed.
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
            case '\r':
                // Nothing is erased: the characters that follow overwrite the row from its start.
                column = 0;
                break;
            default:
                line[column] = static_cast<uint16_t>((color << 8) | c);
                column++;
                if (column >= CONSOLE_COLUMNS) LineFeed();
                break;
        }
    }
    // LineFeed stamps finished lines; this stamps the one still being written, so text without a
    // newline has a time as well.
    lineTimes[currentLine % NOTIFY_TIMES] = FrameTime();
}

void hxConsoleLocal::Dump(const char* fileName) {
    hxFile* file = hxLib::fileService->OpenFileWrite(fileName, "fs_savepath", false);
    if (file == nullptr) {
        hxLib::commonService->DeveloperWarning("couldn't open %s", fileName);
        return;
    }
    int first = currentLine - (CONSOLE_LINES - 1);
    if (first < 0) first = 0;
    // Skips blank lines at the start. It stops at currentLine, so even an empty console writes one
    // line.
    for (; first < currentLine; first++) {
        const uint16_t* line = text + (first % CONSOLE_LINES) * CONSOLE_COLUMNS;
        bool used = false;
        for (int i = 0; i < CONSOLE_COLUMNS && !used; i++) used = (line[i] & 0xff) > ' ';
        if (used) break;
    }
    for (int n = first; n <= currentLine; n++) {
        const uint16_t* line = text + (n % CONSOLE_LINES) * CONSOLE_COLUMNS;
        // Two bytes more than a row, for the line end after a row with no trailing blanks.
        char buffer[CONSOLE_COLUMNS + 2];
        int length = 0;
        // Keeps the low byte only, so colours do not reach the file.
        for (int i = 0; i < CONSOLE_COLUMNS; i++) buffer[length++] = static_cast<char>(line[i] & 0xff);
        while (length > 0 && static_cast<unsigned char>(buffer[length - 1]) <= ' ') length--;
        buffer[length++] = '\r';
        buffer[length++] = '\n';
        file->Write(buffer, length);
    }
    hxLib::fileService->CloseFile(file);
}

void hxConsoleLocal::PageUp() {
    bottomLine -= 2;
    // Older lines have been overwritten in the ring, so the view stops at the last one still held.
    if (currentLine - bottomLine > CONSOLE_LINES - 1) bottomLine = currentLine - (CONSOLE_LINES - 1);
}

void hxConsoleLocal::PageDown() {
    bottomLine += 2;
    if (bottomLine > currentLine) bottomLine = currentLine;
}

// Returns true when the console has used the event. With force, the console key does not toggle
// and keys are handled even while the console is closed.
bool hxConsoleLocal::ProcessEvent(const hxSysEvent* event, bool force) {
    if (event == nullptr) return false;
    bool consoleKey = event->type == SE_KEY && event->value == 1;
    // The restriction applies to opening only; an open console can be closed whatever
    // com_allowConsole says. -1 refuses the key, 0 asks for left Ctrl and left Alt together, and a
    // refused key is treated like an ordinary one below.
    if (consoleKey && !takingInput) {
        const int allow = cvarSystem->GetCVarInteger("com_allowConsole");
        if (allow == -1) consoleKey = false;
        if (allow == 0 && !(hxKeyInput::IsKeyDown(KeyOf("LEFTCTRL")) && hxKeyInput::IsKeyDown(KeyOf("LEFTALT"))))
            consoleKey = false;
    }
    if (!force && consoleKey) {
        // The release is used up as well but changes nothing, so one press toggles once.
        if (event->value2 == 0) return true;
        inputField.ClearCompletion();
        if (takingInput) {
            Close();
            if (hxLib::systemService != nullptr) hxLib::systemService->CaptureMouse(true);
            cvarSystem->SetCVarBool("ui_chat", false);
        } else {
            inputField.Clear();
            takingInput = true;
            const bool shift = hxKeyInput::IsKeyDown(KeyOf("LEFTSHIFT")) || hxKeyInput::IsKeyDown(KeyOf("RIGHTSHIFT"));
            // Only the target is set here, with the time the move begins: a fifth of the height
            // with Shift, half without.
            targetFraction = shift ? 0.2f : 0.5f;
            fractionTime = FrameTime();
            cvarSystem->SetCVarBool("ui_chat", true);
        }
        return true;
    }
    if (!takingInput && !force) return false;
    if (event->type == SE_CHAR) {
        // Character 1 is swallowed instead of being typed into the input line.
        if (event->value != 1) inputField.CharEvent(event->value);
        return true;
    }
    if (event->type == SE_KEY && event->value2 != 0) {
        KeyDownEvent(event->value);
        return true;
    }
    // Key releases end up here and are reported as unused, even while the console is open.
    return false;
}

// Handles the console's own keys first; what none of the branches takes goes to the input field at
// the end.
void hxConsoleLocal::KeyDownEvent(int key) {
    const bool control = hxKeyInput::IsKeyDown(KeyOf("LEFTCTRL")) || hxKeyInput::IsKeyDown(KeyOf("RIGHTCTRL"));
    // Function keys run their bindings even while typing. The test is a range, so it relies on F1
    // to F12 having consecutive key numbers.
    if (key >= KeyOf("F1") && key <= KeyOf("F12")) {
        hxKeyInput::RunKeyBinding(key);
        return;
    }
    if (key == 'l' && control) {
        ClearText();
        return;
    }
    if (key == KeyOf("ENTER") || key == KeyOf("KP_ENTER")) {
        hxLib::commonService->Printf("]%s\n", inputField.GetBuffer());
        // The command is queued, not run here; the newline that follows ends it, so that text
        // queued later does not join it.
        cmdSystem->BufferCommandText(CMDMODE_APPEND, inputField.GetBuffer());
        cmdSystem->BufferCommandText(CMDMODE_APPEND, "\n");
        // The field is copied into the history ring before it is cleared. historyNext counts all
        // entered lines, and its remainder picks the slot, replacing the oldest line once the ring
        // is full.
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
        // Goes back at most COMMAND_HISTORY lines and not before the first. After three commands
        // the cursor is 3; Up gives 2, 1, 0 and then stays at 0.
        if (historyNext - historyCursor < COMMAND_HISTORY && historyCursor > 0) historyCursor--;
        inputField = historyFields[historyCursor % COMMAND_HISTORY];
        return;
    }
    if (key == KeyOf("DOWNARROW") || (key == 'n' && control)) {
        // Already past the newest entry: the line being typed is left alone.
        if (historyCursor == historyNext) return;
        historyCursor++;
        inputField = historyFields[historyCursor % COMMAND_HISTORY];
        return;
    }
    if (key == KeyOf("PGUP")) {
        PageUp();
        // Page keys record their time; the mouse wheel scrolls the same way without doing so.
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
        // Back at the newest line, where LineFeed makes the view follow new text again.
        bottomLine = currentLine;
        return;
    }
    inputField.KeyDownEvent(key);
}

void hxConsoleLocal::Draw(bool forceFullScreen) {
    // Without a renderer there is no font: a server draws nothing, but a forced draw still
    // leaves the console open, as it would at full height.
    if (forceFullScreen) {
        // Close must come first, since it clears takingInput.
        Close();
        takingInput = true;
    }
}
