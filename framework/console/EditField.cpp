// The edit field: insert and overstrike typing, word-wise cursor motion, paste, and Tab
// completion that finds the longest common prefix and then cycles through the candidates.
#include "framework/console/EditField.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/heap/Heap.h"
#include "baselib/text/Str.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/console/KeyInput.h"
#include "baselib/math/Vector.h"
#include "renderer/RenderSystem.h"
#include "sys/Platform.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The callbacks of the command and variable systems take a text only, so they work on this.
hxAutoComplete globalAutoComplete;

// Holds the numbers of the keys KeyDownEvent tests for, found by name. An unknown name gives -1,
// so an entry renamed in the key table would silently stop its key from being recognised here.
struct EditKeys {
    int ins, kpIns, del, right, left, home, end, capsLock;
    int leftShift, rightShift, leftCtrl, rightCtrl, leftAlt, rightAlt;
    EditKeys() {
        ins = hxKeyInput::KeyNumber("INS");
        kpIns = hxKeyInput::KeyNumber("KP_INS");
        del = hxKeyInput::KeyNumber("DEL");
        right = hxKeyInput::KeyNumber("RIGHTARROW");
        left = hxKeyInput::KeyNumber("LEFTARROW");
        home = hxKeyInput::KeyNumber("HOME");
        end = hxKeyInput::KeyNumber("END");
        capsLock = hxKeyInput::KeyNumber("CAPSLOCK");
        leftShift = hxKeyInput::KeyNumber("LEFTSHIFT");
        rightShift = hxKeyInput::KeyNumber("RIGHTSHIFT");
        leftCtrl = hxKeyInput::KeyNumber("LEFTCTRL");
        rightCtrl = hxKeyInput::KeyNumber("RIGHTCTRL");
        leftAlt = hxKeyInput::KeyNumber("LEFTALT");
        rightAlt = hxKeyInput::KeyNumber("RIGHTALT");
    }
};

// The names are looked up on the first call only; later calls reuse the same numbers instead of
// searching the name table on every key press.
const EditKeys& Keys() {
    static const EditKeys keys;
    return keys;
}

bool ControlDown() { return hxKeyInput::IsKeyDown(Keys().leftCtrl) || hxKeyInput::IsKeyDown(Keys().rightCtrl); }
bool ShiftDown() { return hxKeyInput::IsKeyDown(Keys().leftShift) || hxKeyInput::IsKeyDown(Keys().rightShift); }

// The comparison ignores case, so "LISTB" finds listBinds. Every candidate filter below goes
// through it.
bool BeginsWith(const char* text, const char* prefix) {
    return hxStr::CompareNoCaseLimited(text, prefix, static_cast<int32_t>(std::strlen(prefix))) == 0;
}

// Counts every candidate of the prefix and keeps their common part, spelled as found first.
void FindMatches(const char* text) {
    hxAutoComplete& ac = globalAutoComplete;
    if (!BeginsWith(text, ac.completionPrefix)) return;
    if (ac.candidateCount == 0) {
        // The first match is taken whole, as the longest common part possible so far; later
        // matches can only shorten it.
        hxStr::Copynz(ac.candidateText, text, MAX_EDIT_LINE);
    } else {
        int i = 0;
        while (ac.candidateText[i] != '\0' && text[i] != '\0' &&
               std::tolower(static_cast<unsigned char>(ac.candidateText[i])) ==
                   std::tolower(static_cast<unsigned char>(text[i])))
            i++;
        // Cut where the two texts first differ. With "unbindall" kept and "unbind" arriving, the
        // loop stops at 6 and leaves "unbind".
        ac.candidateText[i] = '\0';
    }
    ac.candidateCount++;
}

// Takes the candidate whose running number is the wanted index.
void FindIndexMatch(const char* text) {
    hxAutoComplete& ac = globalAutoComplete;
    if (!BeginsWith(text, ac.completionPrefix)) return;
    // Here wantedCandidate counts the matches passed so far and candidateIndex holds the one to
    // fetch. The count must start at 0 before a pass and run on across all the lists of that pass.
    if (ac.wantedCandidate == ac.candidateIndex) hxStr::Copynz(ac.candidateText, text, MAX_EDIT_LINE);
    ac.wantedCandidate++;
}

// Filters by candidateText, which by now is the common part, not by the prefix that was typed. It
// only reads the shared state.
void PrintMatches(const char* text) {
    if (BeginsWith(text, globalAutoComplete.candidateText)) hxLib::commonService->Printf("    %s\n", text);
}

// Used for the list of variable names only, since the text is itself looked up as a variable to
// print its value; argument candidates are whole lines and go to PrintMatches.
void PrintVariableMatches(const char* text) {
    if (BeginsWith(text, globalAutoComplete.candidateText))
        hxLib::commonService->Printf("    %s^7 = \"%s\"\n", text, cvarSystem->GetCVarString(text));
}

}  // namespace

// No length is stored: it is counted from the terminator each time, so whatever edits the buffer
// must keep it terminated.
int hxEditField::Length() const { return static_cast<int>(std::strlen(buffer)); }

// Keeps visibleChars, which belongs to the field's layout and not to its text. Marking the
// completion invalid makes the next CompleteText search afresh.
void hxEditField::Clear() {
    buffer[0] = '\0';
    cursor = 0;
    scroll = 0;
    completion.length = 0;
    completion.valid = false;
}

// Out-of-range positions are clamped: on a five-character text 300 becomes 5 and -1 becomes 0. The
// position after the last character is allowed.
void hxEditField::SetCursor(int n) {
    const int length = Length();
    cursor = n < 0 ? 0 : (n > length ? length : n);
}

// A null text leaves the field empty. The text must not be this field's own buffer, because Clear
// empties that before the copy. Longer text is cut to 255 characters.
void hxEditField::SetBuffer(const char* text) {
    Clear();
    if (text == nullptr) return;
    hxStr::Copynz(buffer, text, MAX_EDIT_LINE);
    cursor = Length();
}

// Drops the part of the line that was only suggested. After "unbind" was completed and cycling put
// "unbindall" in the buffer, completion.length is still 6, so the line goes back to "unbind".
void hxEditField::ClearCompletion() {
    const int length = Length();
    if (completion.length > 0 && completion.length < length) {
        buffer[completion.length] = '\0';
        if (cursor > completion.length) cursor = completion.length;
    }
    completion.length = 0;
    completion.valid = false;
}

// Scrolls just enough to put the cursor in the last visible column: with 10 visible characters,
// scroll 0 and the cursor at 10, scroll becomes 1.
void hxEditField::FollowCursorRight() {
    if (cursor >= scroll + visibleChars) scroll = cursor - visibleChars + 1;
}

// Takes characters, while KeyDownEvent takes key numbers. Control characters are edit commands and
// are handled before the printable range is tested.
void hxEditField::CharEvent(int ch) {
    if (ch == 0x16) {
        Paste();
        return;
    }
    if (ch == 3) {
        Clear();
        return;
    }
    int length = Length();
    if (ch == 8 || ch == 127) {
        if (cursor > 0) {
            // The count includes the terminator. For "abcd" with the cursor at 2, three bytes move
            // down one place and leave "acd" with the cursor at 1.
            std::memmove(buffer + cursor - 1, buffer + cursor, static_cast<size_t>(length + 1 - cursor));
            cursor--;
            if (cursor < scroll) scroll--;
        }
        return;
    }
    if (ch == 1) {
        cursor = scroll = 0;
        return;
    }
    if (ch == 5) {
        cursor = length;
        scroll = cursor - visibleChars;
        return;
    }
    // Other control characters, such as tabs and line ends in pasted text, are dropped here, so
    // the field stays one line.
    if (ch < 32 || ch > 255) return;
    if (hxKeyInput::GetOverstrikeMode()) {
        // The last byte of the buffer is kept for the terminator, so nothing is written at
        // position 255.
        if (cursor == MAX_EDIT_LINE - 1) return;
        buffer[cursor] = static_cast<char>(ch);
    } else {
        // Insertion is limited by the length, not the cursor: shifting a full line would push its
        // terminator out of the buffer.
        if (length == MAX_EDIT_LINE - 1) return;
        std::memmove(buffer + cursor + 1, buffer + cursor, static_cast<size_t>(length + 1 - cursor));
        buffer[cursor] = static_cast<char>(ch);
        length++;
    }
    cursor++;
    if (cursor >= visibleChars) scroll++;
    // True only when overstriking at the end of the text, where the new character replaced the
    // terminator. Inserting has already moved the terminator along.
    if (cursor > length) buffer[cursor] = '\0';
}

// Edits by key number and decides what happens to a pending completion: arrows, Home and End adopt
// suggested text, modifiers leave it alone, and keys not handled here drop it.
void hxEditField::KeyDownEvent(int key) {
    const EditKeys& k = Keys();
    int length = Length();
    // Tested before the plain INS case below, which would otherwise switch the typing mode instead
    // of pasting.
    if ((key == k.ins || key == k.kpIns) && ShiftDown()) {
        ClearCompletion();
        Paste();
        return;
    }
    if (key == k.del) {
        // With a completion pending, DEL removes just the suggested tail and no typed character.
        if (completion.length != 0) {
            ClearCompletion();
        } else if (cursor < length) {
            std::memmove(buffer + cursor, buffer + cursor + 1, static_cast<size_t>(length - cursor));
        }
        return;
    }
    if (key == k.right) {
        // With Ctrl the cursor passes the rest of the word and then the spaces, landing on the
        // next word: in "bind x" it goes from 0 to 5.
        if (ControlDown()) {
            while (cursor < length && buffer[cursor] != ' ') cursor++;
            while (cursor < length && buffer[cursor] == ' ') cursor++;
        } else if (cursor < length) {
            cursor++;
        }
        FollowCursorRight();
        // Moving the cursor moves the border between accepted and suggested text, so stepping
        // right adopts suggested characters that ClearCompletion would otherwise cut.
        if (completion.length != 0) completion.length = cursor;
        return;
    }
    if (key == k.left) {
        // The mirror order: spaces first, then the word, so the cursor lands on a word's start. In
        // "bind x" it goes from 5 to 0.
        if (ControlDown()) {
            while (cursor > 0 && buffer[cursor - 1] == ' ') cursor--;
            while (cursor > 0 && buffer[cursor - 1] != ' ') cursor--;
        } else if (cursor > 0) {
            cursor--;
        }
        if (cursor < scroll) scroll = cursor;
        if (completion.length != 0) completion.length = cursor;
        return;
    }
    if (key == k.home || (std::tolower(key) == 'a' && key < 128 && ControlDown())) {
        cursor = scroll = 0;
        // Forgets the completion without cutting the buffer, unlike ClearCompletion, so a
        // suggested candidate becomes ordinary text.
        completion.length = 0;
        completion.valid = false;
        return;
    }
    if (key == k.end || (std::tolower(key) == 'e' && key < 128 && ControlDown())) {
        cursor = length;
        FollowCursorRight();
        if (completion.length != 0) {
            completion.length = cursor;
            // The whole line now counts as accepted, and the next CompleteText searches from it
            // instead of cycling on.
            completion.valid = false;
        }
        return;
    }
    if (key == k.ins) {
        hxKeyInput::SetOverstrikeMode(!hxKeyInput::GetOverstrikeMode());
        return;
    }
    // Pressing a modifier alone must not discard the suggestion, as the fall-through below would.
    if (key == k.capsLock || key == k.leftAlt || key == k.rightAlt || key == k.leftCtrl || key == k.rightCtrl ||
        key == k.leftShift || key == k.rightShift)
        return;
    ClearCompletion();
}

// Each byte goes through CharEvent, so the length limit, the typing mode and the character filter
// apply as for typing. The cast keeps bytes above 127 from arriving negative and being dropped.
// The clipboard text is owned here and freed afterwards.
void hxEditField::Paste() {
    char* text = Sys_ClipboardText();
    if (text == nullptr) return;
    for (const char* c = text; *c != '\0'; c++) CharEvent(static_cast<unsigned char>(*c));
    MemoryFree(text);
}

// The first call extends the line to the common part of all candidates and prints them; while the
// completion stays valid, further calls cycle through them. The callbacks see only
// globalAutoComplete, so the field's state is copied there before each pass and back after it.
void hxEditField::CompleteText() {
    hxAutoComplete& ac = globalAutoComplete;
    if (completion.valid) {
        if (completion.candidateCount == 1) return;
        // The index starts at 0 and is raised before use, so with three candidates repeated calls
        // show numbers 1, 2, 0 and then 1 again.
        completion.candidateIndex++;
        if (completion.candidateIndex >= completion.candidateCount) completion.candidateIndex = 0;
        completion.wantedCandidate = 0;
        ac = completion;
        cmdSystem->ListCommandNames(FindIndexMatch);
        cmdSystem->CompleteArguments(ac.completionPrefix, FindIndexMatch);
        cvarSystem->ListVariableNames(FindIndexMatch);
        cvarSystem->CompleteVariableArguments(ac.completionPrefix, FindIndexMatch);
        completion = ac;
        hxStr::Copynz(buffer, completion.candidateText, MAX_EDIT_LINE);
        const int length = Length();
        if (completion.length > length) completion.length = length;
        // The cursor stays behind the accepted part, leaving the rest of the candidate as a
        // suggestion that a further key can drop.
        cursor = completion.length;
        return;
    }

    const hxCmdArgs args(buffer, true);
    if (args.Argv(0)[0] == '\0') return;
    hxStr::Copynz(completion.completionPrefix, args.Argv(0), MAX_EDIT_LINE);
    char rest[MAX_EDIT_LINE];
    hxStr::Copynz(rest, args.Args(), MAX_EDIT_LINE);
    completion.candidateCount = 0;
    completion.candidateIndex = 0;
    completion.candidateText[0] = '\0';

    ac = completion;
    cmdSystem->ListCommandNames(FindMatches);
    cvarSystem->ListVariableNames(FindMatches);
    completion = ac;
    if (completion.candidateCount == 0) return;

    // A unique name, or text after the name, moves the search on to arguments. The prefix is then
    // the whole line, because argument candidates are whole lines too.
    if (completion.candidateCount == 1 || rest[0] != '\0') {
        char line[MAX_EDIT_LINE * 2];
        std::snprintf(line, sizeof(line), "%s %s", args.Argv(0), rest);
        hxStr::Copynz(completion.completionPrefix, line, MAX_EDIT_LINE);
        // Resetting the count makes FindMatches replace candidateText at its first hit; with no
        // hit, the name found before stays there for the fallback below.
        completion.candidateCount = 0;
        ac = completion;
        cmdSystem->CompleteArguments(ac.completionPrefix, FindMatches);
        cvarSystem->CompleteVariableArguments(ac.completionPrefix, FindMatches);
        completion = ac;
        hxStr::Copynz(buffer, completion.candidateText, MAX_EDIT_LINE);
        if (completion.candidateCount == 0) {
            // No argument matched, so the completed name is joined with what followed it. If
            // listBinds is the only match, "listb" becomes "listBinds " with the space ready for
            // an argument.
            std::snprintf(line, sizeof(line), "%s %s", completion.candidateText, rest);
            hxStr::Copynz(buffer, line, MAX_EDIT_LINE);
            cursor = Length();
            return;
        }
    } else {
        hxStr::Copynz(buffer, completion.candidateText, MAX_EDIT_LINE);
    }

    completion.length = Length();
    // Cycling needs at least two candidates; after a single one the next call starts a new search.
    completion.valid = completion.candidateCount > 1;
    cursor = completion.length;
    hxLib::commonService->Printf("]%s\n", buffer);
    ac = completion;
    cmdSystem->ListCommandNames(PrintMatches);
    cmdSystem->CompleteArguments(ac.completionPrefix, PrintMatches);
    cvarSystem->ListVariableNames(PrintVariableMatches);
    cvarSystem->CompleteVariableArguments(ac.completionPrefix, PrintMatches);
    completion = ac;
}

void hxEditField::Draw(int x, int y, int, bool showCursor, const void* font) {
    int drawLen = visibleChars;
    // The terminator is counted so that the cursor has a cell behind the last character. With 10
    // visible characters and a text of 12, len is 13 and scroll can be at most 3.
    const int len = Length() + 1;
    int prestep = 0;
    if (len > drawLen) {
        if (scroll < 0) scroll = 0;
        if (scroll > len - drawLen) scroll = len - drawLen;
        prestep = scroll;
        // Starts behind a colour escape rather than on it. The window may then pass the end, so
        // drawLen is reduced below.
        prestep += hxStr::IsColorCode(buffer + prestep);
    }
    if (prestep + drawLen > len) drawLen = len - prestep;
    if (drawLen >= MAX_EDIT_LINE) hxLib::commonService->Error("drawLen >= MAX_EDIT_LINE");
    // Comes after the scroll has been clamped, so that is done even where nothing can be drawn.
    if (renderSystem == nullptr || font == nullptr) return;
    const auto* material = static_cast<const hxMaterial*>(font);

    // drawLen counts the terminator only where the text ends inside the field: a scrolled long
    // line shows drawLen characters, the one under a cursor in the last column included.
    char shown[MAX_EDIT_LINE];
    int n = 0;
    for (; n < drawLen && buffer[prestep + n] != '\0'; n++) shown[n] = buffer[prestep + n];
    shown[n] = '\0';
    renderSystem->DrawTextSmall(x, y, shown, hxVec4(1.0f, 1.0f, 1.0f, 1.0f), false, material);

    // The cursor blinks every 16 tics.
    const int ticMsec = std::max(1, hxLib::commonService->GetGameTicMsec());
    if (!showCursor || ((hxLib::commonService->FrameTime() / ticMsec) & 16) != 0) return;
    // Escapes take up buffer positions but no cells on screen, so those before the cursor are
    // subtracted: in "^1ab" with the cursor at 4, the column is 2.
    int column = cursor - prestep;
    for (int i = prestep; i < cursor && buffer[i] != '\0';) {
        const int escape = hxStr::IsColorCode(buffer + i);
        if (escape > 0) {
            column -= escape;
            i += escape;
        } else {
            i++;
        }
    }
    renderSystem->SetDrawColor(1.0f, 1.0f, 1.0f, 1.0f);
    renderSystem->DrawCharSmall(x + 8 * column, y, hxKeyInput::GetOverstrikeMode() ? 11 : 10, material);
}
