// hxEditWindow: editing keys and characters, limits, the console-variable link, scrolling the
// cursor into view and drawing the text or its stars.
#include "gui/EditWindow.h"

#include "baselib/Lib.h"
#include "baselib/text/Parser.h"
#include "baselib/text/Token.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/console/KeyInput.h"
#include "framework/files/FileSystem.h"
#include "gui/DeviceContext.h"
#include "gui/ListWindow.h"
#include "gui/SliderWindow.h"
#include "gui/UserInterfaceLocal.h"
#include "gui/WindowKeys.h"
#include "sys/Sys.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int KEY_LEFTCTRL = 6;
constexpr int KEY_RIGHTCTRL = 3;
constexpr int KEY_JOY_BACK = 278;

bool ControlHeld() { return hxKeyInput::IsKeyDown(KEY_LEFTCTRL) || hxKeyInput::IsKeyDown(KEY_RIGHTCTRL); }

// A copy of text that stops at the buffer's size.
hxStr Bounded(const char* text) {
    // At most EDIT_BUFFER_CHARS characters come over, so text from a file or a console variable is
    // cut there. The strlen needs a non-null, terminated string.
    hxStr out;
    const size_t n = std::min(std::strlen(text), static_cast<size_t>(EDIT_BUFFER_CHARS));
    out.AppendCounted(text, static_cast<int32_t>(n));
    return out;
}

}  // namespace

hxEditWindow::hxEditWindow(hxDeviceContext* context, hxUserInterfaceLocal* owner) : hxWindow(context, owner) {
    // Edits go straight to the linked console variable unless the gui turns this off.
    liveUpdate.Set(true);
    password.SetName("password");
    cvarStr.SetName("cvar");
    liveUpdate.SetName("liveUpdate");
    cvarGroup.SetName("cvarGroup");
    scroller = new hxSliderWindow(context, owner);
    // Owned as a child from the start, so it is freed with the window even if set-up never runs.
    scroller->parent = this;
    children.push_back(scroller);
    childEntries.push_back(hxChildEntry{scroller, nullptr});
}

// The window's own four names are matched first, ignoring case, and leave owner untouched; other
// names go to the base class.
hxWinVar* hxEditWindow::FindVariable(const char* varName, bool fixup, hxChildEntry** owner) {
    if (hxStr::CompareNoCase(varName, "cvar") == 0) return &cvarStr;
    if (hxStr::CompareNoCase(varName, "password") == 0) return &password;
    if (hxStr::CompareNoCase(varName, "liveUpdate") == 0) return &liveUpdate;
    if (hxStr::CompareNoCase(varName, "cvarGroup") == 0) return &cvarGroup;
    return hxWindow::FindVariable(varName, fixup, owner);
}

// Each table pairs a keyword with the field that takes the value following it, so a new number or
// flag needs only a new row. Unknown keywords pass to the base class.
bool hxEditWindow::ParseBuiltinKeyword(const char* keyword, hxParser* src) {
    struct IntKeyword {
        const char* name;
        int* target;
    };
    const IntKeyword ints[] = {{"maxchars", &maxChars}, {"cvarMax", &cvarMax}, {"cvarMin", &cvarMin}};
    for (const IntKeyword& k : ints) {
        if (hxStr::CompareNoCase(keyword, k.name) == 0) {
            *k.target = src->ParseInt();
            return true;
        }
    }
    struct BoolKeyword {
        const char* name;
        bool* target;
    };
    const BoolKeyword bools[] = {{"numeric", &numeric}, {"wrap", &wrap}, {"readonly", &readonly}, {"forceScroll", &forceScroll}};
    for (const BoolKeyword& k : bools) {
        if (hxStr::CompareNoCase(keyword, k.name) == 0) {
            *k.target = src->ParseBool();
            return true;
        }
    }
    if (hxStr::CompareNoCase(keyword, "password") == 0) {
        password.Set(src->ParseBool());
        return true;
    }
    if (hxStr::CompareNoCase(keyword, "source") == 0) {
        hxToken token;
        // A missing file name makes the keyword fail, and sourceFile keeps its old value.
        if (!src->ReadToken(&token)) return false;
        sourceFile = token.Text();
        return true;
    }
    return hxWindow::ParseBuiltinKeyword(keyword, src);
}

// Runs after the keywords are read, since the file name, cvar name and wrap flag must be known
// before the text is loaded and measured.
void hxEditWindow::FinishParse() {
    // From here on a maxchars of 0 counts as 10, so the "maxChars != 0" tests in HandleChar do
    // limit the text.
    if (maxChars == 0) maxChars = 10;
    if (sourceFile.Length() > 0 && hxLib::fileService != nullptr) {
        void* buffer = nullptr;
        const int length = hxLib::fileService->ReadFile(sourceFile.Text(), &buffer, nullptr);
        // The text stays as it was unless the read gives both a length of zero or more and a
        // buffer. The buffer goes back to the file service once used.
        if (length >= 0 && buffer != nullptr) {
            text.SetText(Bounded(static_cast<const char*>(buffer)).Text());
            hxLib::fileService->FreeFile(buffer);
        }
    }
    InitCvar();
    // The bar was made a child at construction; it takes its place and buddy here.
    children.erase(std::remove(children.begin(), children.end(), scroller), children.end());
    // Both children and childEntries list the bar, so it must leave both before InitScroller runs.
    childEntries.erase(std::remove_if(childEntries.begin(), childEntries.end(),
                                      [this](const hxChildEntry& e) { return e.win == scroller; }),
                       childEntries.end());
    hxListWindow::InitScroller(this, scroller, false, sizeBias);
    EnsureCursorVisible();
    flags |= HX_WIN_FOCUSABLE;
}

// An empty name means no link and gives no warning. An unknown name warns and leaves cvar null,
// which turns each later UpdateCvars call into a no-op.
void hxEditWindow::InitCvar() {
    if (cvarStr.Text()[0] == '\0') {
        cvar = nullptr;
        return;
    }
    cvar = cvarSystem != nullptr ? cvarSystem->FindCVar(cvarStr.Text()) : nullptr;
    if (cvar == nullptr) {
        hxLib::commonService->DeveloperWarning("hxEditWindow::InitCvar: gui '%s' window '%s' references undefined cvar '%s'",
                                               gui != nullptr ? gui->SourceName() : "", name.Text(), cvarStr.Text());
    }
}

// Reading copies the variable into the text, writing copies the text into the variable. force
// overrides a liveUpdate that is off, which is how activation and the named events get through.
void hxEditWindow::UpdateCvars(bool read, bool force) {
    if ((!force && !liveUpdate.Value()) || cvar == nullptr) return;
    if (read) {
        text.SetText(Bounded(cvar->StringValue()).Text());
        return;
    }
    cvar->SetString(text.Text());
    // The limits apply to the variable after it is set, not to the text: with cvarMax 100, typing
    // 250 stores 250, then 100, and the text follows at the next read. A limit of 0 counts as no
    // limit.
    if (cvarMax != 0 && cvar->IntegerValue() > cvarMax) cvar->SetInteger(cvarMax);
    if (cvarMin != 0 && cvar->IntegerValue() < cvarMin) cvar->SetInteger(cvarMin);
}

hxStr hxEditWindow::EditCopy() const { return Bounded(text.Text()); }

void hxEditWindow::SetEditText(const hxStr& b) { text.SetText(b.Text()); }

// A tallest character of 16 gives lines of 20. The fallback of 1 keeps EnsureCursorVisible from
// dividing by zero.
float hxEditWindow::LineHeight() {
    const float h = dc != nullptr ? static_cast<float>(dc->MaxCharHeight(textScale.Value())) * 1.25f : 0.0f;
    return h > 0.0f ? h : 1.0f;
}

// Without wrap this moves paintOffset sideways; with wrap it rebuilds breaks, sets the bar's range
// and finds cursorLine. Call it after changing cursorPos, because the arrow, HOME and END keys
// rely on breaks and cursorLine being current.
void hxEditWindow::EnsureCursorVisible() {
    if (readonly) {
        // A position of -1 means no cursor, matching DrawText's default for cursorAt.
        cursorPos = -1;
    } else if (maxChars == 1) {
        cursorPos = 0;
    }
    if (dc == nullptr) return;
    SelectFont();
    const hxStr b = EditCopy();
    if (!wrap) {
        int cursorX = 0;
        if (password.Value()) {
            // The stars are what gets drawn, so the real characters' widths would put the cursor
            // in the wrong place.
            cursorX = dc->CharWidth('*', textScale.Value()) * std::max(cursorPos, 0);
        } else {
            // The max turns a read-only window's -1 into 0, because -1 is TextWidth's default
            // limit.
            cursorX = dc->TextWidth(b.Text(), textScale.Value(), std::max(cursorPos, 0));
        }
        const int w = dc->MaxCharWidth(textScale.Value());
        // With w 10 and an area 100 wide, a cursor at 300 raises an offset of 0 to 300 - 100 + 10
        // = 210. Moving back to 200 gives 190 < 210, so the offset drops to 200 - 70 = 130,
        // leaving several characters visible to the left of the cursor.
        if (cursorX - w < paintOffset) paintOffset = cursorX - 7 * w;
        const int rightEdge = cursorX - static_cast<int>(textArea.w) + w;
        if (paintOffset < rightEdge) paintOffset = rightEdge;
        if (paintOffset < 0) paintOffset = 0;
        scroller->SetRange(0.0f, 0.0f, 1.0f);
        return;
    }
    // Lays the text out without drawing it, to collect the offset at which each line starts.
    // narrowed leaves room for the scroll bar.
    auto measure = [&](bool narrowed) {
        breaks.clear();
        hxRectangle area = textArea;
        if (narrowed) area.w -= sizeBias;
        const int cursorAt = (flags & HX_WIN_HASFOCUS) != 0 ? cursorPos : -1;
        dc->DrawText(b.Text(), textScale.Value(), textAlign, hxVec4(1.0f, 1.0f, 1.0f, 1.0f), area, true, cursorAt, true,
                     &breaks, 0, 0, textStyle);
        // Keeps at least one line, starting at 0, even for empty text.
        if (breaks.empty()) breaks.push_back(0);
    };
    // A range above zero, left by the previous call, means the bar already takes up width.
    measure(scroller->High() > 0.0f);
    const float lineHeight = LineHeight();
    const int visible = static_cast<int>(textArea.h / lineHeight);
    int lines = static_cast<int>(breaks.size());
    if (lines > visible) {
        // The bar has only now become necessary, so the first layout used the full width. The
        // narrower area may wrap into more lines, so it is measured again before the range is set.
        if (scroller->High() == 0.0f) {
            measure(true);
            lines = static_cast<int>(breaks.size());
        }
        // The value is the top visible line: 14 lines with room for 10 give a range of 0 to 4.
        scroller->SetRange(0.0f, static_cast<float>(lines - visible), 1.0f);
    } else {
        scroller->SetRange(0.0f, 0.0f, 1.0f);
    }
    // Shows the end of the text wherever the cursor is, and returns before cursorLine is worked
    // out.
    if (forceScroll) {
        scroller->SetValue(static_cast<float>(lines - visible));
        return;
    }
    if (readonly) return;
    cursorLine = 0;
    for (int i = 1; i < lines; i++) {
        if (breaks[static_cast<size_t>(i)] <= cursorPos) cursorLine = i;
    }
    const int topLine = static_cast<int>(std::lround(scroller->Value()));
    if (cursorLine < topLine) {
        scroller->SetValue(static_cast<float>(cursorLine));
    } else if (cursorLine >= topLine + visible) {
        scroller->SetValue(static_cast<float>(cursorLine - visible + 1));
    }
}

void hxEditWindow::SetActive(bool activate, hxStr& commands) {
    hxWindow::SetActive(activate, commands);
    if (activate) {
        // Forced, so the window opens with the variable's current value even when liveUpdate is
        // off.
        UpdateCvars(true, true);
        EnsureCursorVisible();
    }
}

void hxEditWindow::FocusGained() {
    // EnsureCursorVisible may then replace this end position, with -1 for a read-only window or 0
    // when maxChars is 1.
    cursorPos = text.Length();
    EnsureCursorVisible();
}

void hxEditWindow::FireNamedEvent(const char* eventName) {
    if (eventName == nullptr) return;
    // The counts 10 and 11 include the space after the verb. What follows must equal cvarGroup
    // exactly, case included: "cvar write video" reaches windows whose group is "video".
    if (std::strncmp(eventName, "cvar read ", 10) == 0) {
        if (std::strcmp(eventName + 10, cvarGroup.Text()) == 0) UpdateCvars(true, true);
    } else if (std::strncmp(eventName, "cvar write ", 11) == 0) {
        if (std::strcmp(eventName + 11, cvarGroup.Text()) == 0) UpdateCvars(false, true);
    }
}

const char* hxEditWindow::HandleChar(int c, int value2) {
    if (c == 1) return "";
    // With value2 at 0, ENTER falls through and can be inserted as a newline in a wrapping window.
    if ((c == guikey::ENTER || c == guikey::KP_ENTER) && value2 != 0) {
        RunEventScript(HX_ON_ACTION);
        RunEventScript(HX_ON_ENTER);
        return GUI_TakeFrameCommands(this);
    }
    if (c == guikey::ESCAPE || c == KEY_JOY_BACK) {
        RunEventScript(HX_ON_ESC);
        return GUI_TakeFrameCommands(this);
    }
    // Tested after enter and escape, so a read-only window still runs those scripts.
    if (readonly) return "";
    hxStr b = EditCopy();
    int len = b.Length();
    if (maxChars != 0 && len > maxChars) len = maxChars;
    // The position may be -1 or past the end of text that has since become shorter; the pointer
    // arithmetic below needs it within the string.
    cursorPos = std::clamp(cursorPos, 0, b.Length());
    if (c == 8 || c == guikey::BACKSPACE) {
        if (cursorPos > 0) {
            hxStr edited;
            if (cursorPos >= len) {
                edited.AppendCounted(b.Text(), len - 1);
            } else {
                // With "abcd" and the cursor at 2, this joins "a" and "cd", and the cursor moves
                // to 1.
                edited.AppendCounted(b.Text(), cursorPos - 1);
                edited.AppendText(b.Text() + cursorPos);
            }
            cursorPos--;
            SetEditText(edited);
            UpdateCvars(false, false);
            RunEventScript(HX_ON_ACTION);
        }
        return GUI_TakeFrameCommands(this);
    }
    // The range test comes before the cast, since a key code such as 321 would otherwise shrink to
    // 65 and pass as "A".
    const bool printable = c > 0 && c < 256 && hxStr::IsPrintableChar(static_cast<char>(c));
    if (!(printable || (c == guikey::ENTER && wrap))) return "";
    // Digits and the point only, so a minus sign or a newline is refused too.
    if (numeric && !((c >= '0' && c <= '9') || c == '.')) return "";
    // The mode belongs to the device context, so windows that share one also share the mode; the
    // INS key flips it.
    const bool overStrike = dc != nullptr && dc->OverStrike();
    hxStr edited;
    const char ch[2] = {static_cast<char>(c == guikey::ENTER ? '\n' : c), '\0'};
    if (!overStrike) {
        if (len >= EDIT_BUFFER_CHARS || (maxChars != 0 && len >= maxChars)) return "";
        edited.AppendCounted(b.Text(), cursorPos);
        edited.AppendText(ch);
        edited.AppendText(b.Text() + cursorPos);
    } else {
        // Replacing a character does not lengthen the text, so the limit is tested against the
        // cursor rather than the length.
        if (maxChars != 0 && cursorPos >= maxChars) return "";
        if (cursorPos < b.Length()) {
            // Typing "u" over "cat" at position 1 joins "c", "u" and "t". The + 1 stays within the
            // string because the cursor is before its end.
            const hxStr tail(b.Text() + cursorPos + 1);
            edited.AppendCounted(b.Text(), cursorPos);
            edited.AppendText(ch);
            edited.AppendText(tail.Text());
        } else {
            if (b.Length() >= EDIT_BUFFER_CHARS) return "";
            edited = b;
            edited.AppendText(ch);
        }
    }
    // The text and then the variable are updated before the script runs, so the script finds the
    // new value in both.
    SetEditText(edited);
    UpdateCvars(false, false);
    RunEventScript(HX_ON_ACTION);
    if (cursorPos < edited.Length()) cursorPos++;
    EnsureCursorVisible();
    return GUI_TakeFrameCommands(this);
}

const char* hxEditWindow::ProcessEvent(const hxSysEvent* event, bool* updateVisuals) {
    // Static so that the returned pointer outlives the call. The next ProcessEvent on any edit
    // window overwrites it.
    static hxStr baseAnswer;
    baseAnswer = "";
    if (event == nullptr) return "";
    // A wrapping window offers the event to the base class first, and a non-empty answer ends the
    // handling here.
    if (wrap) {
        baseAnswer = hxWindow::ProcessEvent(event, updateVisuals);
        if (baseAnswer.Length() > 0) return baseAnswer.Text();
    }
    if (event->type == SE_CHAR) return HandleChar(event->value, event->value2);
    if (event->type != SE_KEY) return "";
    const int key = event->value;
    // A value2 of 0 is a key release, which runs a release script and never edits.
    if (event->value2 == 0) {
        if (key == guikey::TAB) {
            RunEventScript(HX_ON_TABRELEASE);
        } else if (key == guikey::ENTER || key == guikey::KP_ENTER) {
            RunEventScript(HX_ON_ENTERRELEASE);
        } else {
            RunEventScript(HX_ON_ACTIONRELEASE);
        }
        return GUI_TakeFrameCommands(this);
    }
    const hxStr b = EditCopy();
    const int len = b.Length();
    const bool control = ControlHeld();
    // EnsureCursorVisible fills breaks only when wrapping, so the tests against lines guard the
    // indexing in lineStart.
    const int lines = static_cast<int>(breaks.size());
    auto lineStart = [this](int line) { return breaks[static_cast<size_t>(line)]; };
    switch (key) {
        case guikey::ENTER:
        case guikey::KP_ENTER:
            RunEventScript(HX_ON_ACTION);
            RunEventScript(HX_ON_ENTER);
            return GUI_TakeFrameCommands(this);
        case guikey::UPARROW:
            if (control) {
                // Control scrolls the view and leaves the cursor where it is.
                scroller->SetValue(scroller->Value() - 1.0f);
            } else if (cursorLine > 0 && cursorLine < lines) {
                // Keeps the column: with line starts 0 and 12, position 15 moves to 15 + 0 - 12 =
                // 3.
                cursorPos += lineStart(cursorLine - 1) - lineStart(cursorLine);
                EnsureCursorVisible();
            }
            return baseAnswer.Text();
        case guikey::DOWNARROW:
            if (control) {
                scroller->SetValue(scroller->Value() + 1.0f);
            } else if (cursorLine + 1 < lines) {
                cursorPos += lineStart(cursorLine + 1) - lineStart(cursorLine);
                EnsureCursorVisible();
            }
            return baseAnswer.Text();
        case guikey::LEFTARROW:
            // Skips spaces, then the word before them: in "one two", position 7 goes to 4, then to
            // 0.
            if (control) {
                while (cursorPos > 0 && b.Text()[cursorPos - 1] == ' ') cursorPos--;
                while (cursorPos > 0 && b.Text()[cursorPos - 1] != ' ') cursorPos--;
            } else if (cursorPos > 0) {
                cursorPos--;
            }
            EnsureCursorVisible();
            return baseAnswer.Text();
        case guikey::RIGHTARROW:
            if (cursorPos < len) {
                // Skips the rest of the word, then the spaces, to land on the next word: in "one
                // two", position 0 goes to 4.
                if (control) {
                    while (cursorPos < len && b.Text()[cursorPos] != ' ') cursorPos++;
                    while (cursorPos < len && b.Text()[cursorPos] == ' ') cursorPos++;
                } else {
                    cursorPos++;
                }
            }
            EnsureCursorVisible();
            return baseAnswer.Text();
        case guikey::INS:
            if (!readonly && dc != nullptr) dc->SetOverStrike(!dc->OverStrike());
            return baseAnswer.Text();
        case guikey::DEL:
            // Removes the character after the cursor, which stays put; at the end of the text
            // there is nothing to remove.
            if (!readonly && cursorPos >= 0 && cursorPos < len) {
                hxStr edited;
                edited.AppendCounted(b.Text(), cursorPos);
                edited.AppendText(b.Text() + cursorPos + 1);
                SetEditText(edited);
                UpdateCvars(false, false);
                RunEventScript(HX_ON_ACTION);
            }
            return baseAnswer.Text();
        case guikey::HOME:
            // Goes to the start of the whole text unless a wrapped line after the first is
            // current.
            if (control || !wrap || cursorLine <= 0 || cursorLine >= lines) {
                cursorPos = 0;
            } else {
                cursorPos = lineStart(cursorLine);
            }
            EnsureCursorVisible();
            return baseAnswer.Text();
        case guikey::END:
            if (!control && wrap && cursorLine + 1 < lines) {
                // One before the next line's start, since that start already counts as the next
                // line: with starts 0 and 12, END gives 11.
                cursorPos = lineStart(cursorLine + 1) - 1;
            } else {
                cursorPos = len;
            }
            EnsureCursorVisible();
            return baseAnswer.Text();
        default:
            break;
    }
    if (key == guikey::ESCAPE || key == KEY_JOY_BACK) {
        RunEventScript(HX_ON_ESC);
        return GUI_TakeFrameCommands(this);
    }
    if (key == guikey::MOUSE1 || key == guikey::MOUSE2) {
        RunEventScript(HX_ON_ACTION);
        return GUI_TakeFrameCommands(this);
    }
    return baseAnswer.Text();
}

void hxEditWindow::DrawContents(int, float x, float y) {
    if (dc == nullptr || gui == nullptr) return;
    hxVec4 colour = foreColor.Value();
    // Reading on each draw lets changes made elsewhere show up, as long as liveUpdate is on.
    UpdateCvars(true, false);
    const int length = text.Length();
    if (length != lastTextLength) {
        scroller->SetValue(0.0f);
        cursorPos = length;
        EnsureCursorVisible();
        lastTextLength = length;
    }
    hxStr shown = EditCopy();
    if (password.Value()) {
        hxStr stars;
        // One star per character keeps cursorPos valid as an index into the stars.
        for (int i = 0; i < shown.Length(); i++) stars.AppendText("*");
        shown = stars;
    }
    // Moving down onto a shorter last line can leave the cursor past the end.
    if (cursorPos > shown.Length()) cursorPos = shown.Length();
    // The left edge moves out by paintOffset and the width grows by the same amount, so the right
    // edge stays put: offset 30 on a width of 100 gives -30 and 130.
    hxRectangle area(textArea.x + x - static_cast<float>(paintOffset), textArea.y + y,
                     textArea.w + static_cast<float>(paintOffset), textArea.h);
    if (wrap && scroller->High() > 0.0f) {
        const float lineHeight = LineHeight();
        // Scrolling moves the whole layout up: line height 20 at value 3 shifts it by 60. The
        // height then covers every line, not just the visible ones.
        area.y -= lineHeight * scroller->Value();
        area.w -= sizeBias;
        area.h = lineHeight * static_cast<float>(std::max<size_t>(breaks.size(), 1));
    }
    if (noEvents.Value() || !Contains(gui->CursorPosX(), gui->CursorPosY())) hover = false;
    if (hover) colour = hoverColor.Value();
    int cursorAt = -1;
    // Focus uses the hover colour even without the mouse over the window, and only then is a
    // cursor position passed on.
    if ((flags & HX_WIN_HASFOCUS) != 0) {
        colour = hoverColor.Value();
        cursorAt = cursorPos;
    }
    SelectFont();
    dc->DrawText(shown.Text(), textScale.Value(), 0, colour, area, wrap, cursorAt, false, nullptr, 0, 0, textStyle);
}
