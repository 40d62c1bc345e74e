// GUI script steps: parsing, the parameter fix-up after the whole file is read, running the
// sixteen commands, and the save-game form of the owned parameters.
#include "gui/GuiScript.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Parser.h"
#include "baselib/text/Token.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/Tools.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/File.h"
#include "gui/DeviceContext.h"
#include "gui/SimpleWindow.h"
#include "gui/UserInterfaceLocal.h"
#include "gui/Window.h"
#include "renderer/image/Material.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Reads the console variable afresh on every call, so tracing can be switched on while a GUI runs.
// With no console variable service it answers false, which keeps the callers from printing.
bool DebugScripts() { return hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarInteger("gui_debugScript") != 0; }

// A missing or null parameter reads as empty text, so handlers may ask for optional parameters
// without checking the count. Numbers parsed from that empty text come out as 0.
const char* ParmText(const std::vector<hxScriptParm>& parms, size_t i) {
    return i < parms.size() && parms[i].var != nullptr ? parms[i].var->Text() : "";
}

// The search starts at the desktop, so a script can name a window anywhere in the GUI and not just
// below its own. A simple window has an entry but no hxWindow, so it gives null here just as an
// unknown name does.
hxWindow* FindFullWindow(hxWindow* win, const char* name) {
    hxChildEntry* entry = win->Desktop()->FindChild(name);
    return entry != nullptr ? entry->win : nullptr;
}

// Depends on Fixup having swapped parameter 0 for the real variable. When no variable of that name
// was found, the parameter is still the text made by Parse, and that is how the "cmd" form reaches
// this handler.
void Script_Set(hxWindow* win, std::vector<hxScriptParm>& parms) {
    if (parms.size() < 2) {
        hxStr warning;
        FormatToStr(warning, "Script_Set: src < %s > on window < %s > does not contain value to set to",
                    parms.empty() ? "unknown" : ParmText(parms, 0), win->Name());
        hxLib::commonService->DeveloperWarning("%s", warning.Text());
        if (editorTools != nullptr) editorTools->GuiScriptWarning(warning.Text());
        return;
    }
    hxWinVar* dest = parms[0].var;
    // Ownership tells the keyword from a variable: a resolved destination is not owned, so a GUI
    // variable that merely holds the text "cmd" is still assigned to and not treated as a command.
    if (parms[0].own && dynamic_cast<hxWinStr*>(dest) != nullptr && hxStr::CompareNoCase(dest->Text(), "cmd") == 0) {
        hxStr command(ParmText(parms, 1));
        // The first word goes in bare and each later one in quotes, so a parameter with spaces
        // stays one argument. Parameters cmd, play, my sound give: play "my sound".
        for (size_t i = 2; i < parms.size(); i++) {
            command.AppendText(" \"");
            command.AppendText(ParmText(parms, i));
            command.AppendText("\"");
        }
        if (DebugScripts()) hxLib::commonService->Printf("   %s cmd %s\n", win->Name(), command.Text());
        win->AddCommand(command.Text());
        return;
    }
    if (DebugScripts()) hxLib::commonService->Printf("   %s = %s\n", dest->Name(), ParmText(parms, 1));
    // Source and destination can be the same variable, so the text is copied before SetText writes
    // over it.
    const hxStr value(ParmText(parms, 1));
    dest->SetText(value.Text());
    dest->SetEvaluated(false);
}

// An unknown name, or that of a simple window, leaves the focus where it is. The optional second
// parameter "st" asks for the selection to be restarted as well.
void Script_SetFocus(hxWindow* win, std::vector<hxScriptParm>& parms) {
    hxWindow* target = FindFullWindow(win, ParmText(parms, 0));
    if (target == nullptr) return;
    win->SetFocus(target, true);
    // Only a window that did take the focus (it may not be focusable) starts its selection over.
    if (parms.size() > 1 && hxStr::CompareNoCase(ParmText(parms, 1), "st") == 0 && win->Desktop()->FocusedWindow() == target) {
        target->RestartSelection();
    }
}

void Script_EndGame(hxWindow*, std::vector<hxScriptParm>&) {
    if (hxLib::cvarService != nullptr) hxLib::cvarService->SetCVarBool("g_nightmare", true);
    // The command is only queued here, so the GUI is not torn down by this call while its script
    // list is still being walked.
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_APPEND, "disconnect\n");
}

void Script_ConsoleCmd(hxWindow*, std::vector<hxScriptParm>& parms) {
    // The table admits no parameter; then there is nothing to run.
    if (parms.empty() || cmdSystem == nullptr) return;
    // The line break ends the command in the shared buffer; without it, text appended later would
    // run on in the same line.
    const hxStr command = hxStr(ParmText(parms, 0)) + " \n";
    cmdSystem->BufferCommandText(CMDMODE_APPEND, command.Text());
}

// Takes either a time for the script's own window or a window name followed by a time. "resetTime
// 500" restarts this window at 500, and "resetTime Menu 500" restarts Menu at 500.
void Script_ResetTime(hxWindow* win, std::vector<hxScriptParm>& parms) {
    hxWindow* target = win;
    const char* timeText = ParmText(parms, 0);
    if (parms.size() == 2) {
        hxWindow* named = FindFullWindow(win, ParmText(parms, 0));
        if (named != nullptr) {
            named->RestartTimeline(std::atoi(ParmText(parms, 1)));
            named->ComputeRegisters(-1, true);
            return;
        }
        // With two parameters and an unknown window name, the time is still the second one and is
        // applied to the script's own window. Reading the first instead would turn the name into
        // 0.
        timeText = ParmText(parms, 1);
    }
    target->RestartTimeline(std::atoi(timeText));
    target->ComputeRegisters(-1, true);
}

void Script_ShowCursor(hxWindow* win, std::vector<hxScriptParm>& parms) {
    hxWindow* desktop = win->Desktop();
    // The flag has the opposite sense to the parameter: 0 sets HX_WIN_NOCURSOR and any other
    // number clears it. It is kept on the desktop, so one window's script decides for the whole
    // GUI.
    if (std::atoi(ParmText(parms, 0)) == 0) {
        desktop->flags |= HX_WIN_NOCURSOR;
    } else {
        desktop->flags &= ~HX_WIN_NOCURSOR;
    }
}

void Script_ResetCinematics(hxWindow* win, std::vector<hxScriptParm>&) { win->ResetCinematics(); }

void Script_ResetVideo(hxWindow* win, std::vector<hxScriptParm>& parms) {
    hxChildEntry* entry = win->Desktop()->FindChild(ParmText(parms, 0));
    // A simple window has no registers: only its background's cinematic starts again.
    if (entry != nullptr && entry->win == nullptr && entry->simple != nullptr) {
        hxSimpleWindow* simple = entry->simple;
        if (simple->background != nullptr) {
            simple->background->ResetCinematicTime(simple->gui != nullptr ? simple->gui->Time() : 0);
        }
        return;
    }
    hxWindow* target = entry != nullptr ? entry->win : nullptr;
    // A name that finds nothing falls back to the window running the script.
    if (target == nullptr) target = win;
    target->ResetCinematics();
    target->ComputeRegisters(-1, true);
}

hxVec4 FourFloats(const hxWinVar* var) {
    if (var == nullptr) return hxVec4(0.0f, 0.0f, 0.0f, 0.0f);
    if (auto* v4 = dynamic_cast<const hxWinVec4*>(var)) return v4->Value();
    if (auto* r = dynamic_cast<const hxWinRectangle*>(var)) return r->Value().ToVec4();
    const float f = var->FloatValue();
    return hxVec4(f, f, f, f);
}

// Whether var is the rectangle of a window under w (or w's own, or one it defines); space is
// then the window that rectangle is placed in, null for the screen.
bool RectangleSpace(const hxWindow* w, const hxWinVar* var, const hxWindow** space) {
    // A window's own rectangle lies in its parent's space, and the desktop has no parent, which is
    // how null comes to mean the screen. Variables the window defines are treated in the same way.
    if (&w->rect == var || std::find(w->ownedVars.begin(), w->ownedVars.end(), var) != w->ownedVars.end()) {
        *space = w->Parent();
        return true;
    }
    // Simple windows have no hxWindow of their own in the tree, so they are looked for among the
    // entries of the window that holds them. That window itself, not its parent, is the space of
    // their rectangles.
    for (const hxChildEntry& entry : w->childEntries) {
        if (entry.simple != nullptr && &entry.simple->rect == var) {
            *space = w;
            return true;
        }
    }
    // Goes down depth first and stops at the first match. The output is written only on success,
    // so after a false result the caller's pointer is unchanged.
    for (const hxWindow* child : w->children) {
        if (RectangleSpace(child, var, space)) return true;
    }
    return false;
}

// A rectangle parameter's value in the space of the animated window. A window's rectangle is
// placed in its parent's space, so the two parents' offsets are what move it; taking the
// owners' own offsets as well would land the window off the source by their distance. Read as
// the step runs, since a rectangle holds its values only after its first evaluation.
hxVec4 TransitionValue(const hxScriptParm& parm) {
    const hxVec4 value = FourFloats(parm.var);
    if (!parm.convertRectangle) return value;
    // Goes through screen coordinates. If the source space starts at x 100 and the target space at
    // x 30, a rectangle at x 10 is at 110 on the screen and at 80 for the animated window. A null
    // space skips its half of the conversion.
    hxRectangle r = hxRectangle::FromVec4(value);
    if (parm.fromSpace != nullptr) parm.fromSpace->ClientToScreen(&r);
    if (parm.toSpace != nullptr) parm.toSpace->ScreenToClient(&r);
    return r.ToVec4();
}

// The fix-up makes the time an integer and the two easing times floats; 0 when absent.
int IntParm(const std::vector<hxScriptParm>& parms, size_t i) {
    if (i >= parms.size()) return 0;
    if (auto* v = dynamic_cast<const hxWinInt*>(parms[i].var)) return v->Value();
    return std::atoi(ParmText(parms, i));
}

float FloatParm(const std::vector<hxScriptParm>& parms, size_t i) {
    if (i >= parms.size()) return 0.0f;
    if (auto* v = dynamic_cast<const hxWinFloat*>(parms[i].var)) return v->Value();
    return static_cast<float>(std::atof(ParmText(parms, i)));
}

// Parameters are destination, from, to, time, and optionally acceleration and deceleration. The
// destination is used without a null check because Fixup clears the handler of a step whose
// destination it could not resolve to a type that can be animated.
void Script_Transition(hxWindow* win, std::vector<hxScriptParm>& parms) {
    if (parms.size() < 4) return;
    hxWinVar* dest = parms[0].var;
    const int time = IntParm(parms, 3);
    const float accel = FloatParm(parms, 4);
    const float decel = FloatParm(parms, 5);
    const hxVec4 from = TransitionValue(parms[1]);
    const hxVec4 to = TransitionValue(parms[2]);
    dest->SetEvaluated(false);
    win->AddTransition(dest, from, to, time, accel, decel);
    win->flags |= HX_WIN_ANIMATING;
}

void Script_LocalSound(hxWindow*, std::vector<hxScriptParm>& parms) {
    if (soundSystem != nullptr) soundSystem->PlayLocalSound(1, ParmText(parms, 0), -1);
}

void Script_RunScript(hxWindow* win, std::vector<hxScriptParm>& parms) {
    // The leading semicolon separates this command from whatever the window has already gathered
    // for the frame, so several runScript steps can follow one another.
    win->AppendFrameCommand(" ; runScript ");
    win->AppendFrameCommand(ParmText(parms, 0));
}

void Script_EvalRegs(hxWindow* win, std::vector<hxScriptParm>&) { win->ComputeRegisters(-1, true); }

void Script_SetLightColor(hxWindow* win, std::vector<hxScriptParm>& parms) {
    if (win->Gui() == nullptr) return;
    // A parameter that is not a four-float variable fails the cast and passes null, as does an
    // empty list. The pointer handed over is the variable itself, so Fixup must have resolved the
    // name first.
    win->Gui()->SetLightColorVar(parms.empty() ? nullptr : dynamic_cast<hxWinVec4*>(parms[0].var));
}

// The parameter is either a plain event name, which goes to the whole GUI, or "window::event",
// which goes to one window.
void Script_NamedEvent(hxWindow* win, std::vector<hxScriptParm>& parms) {
    const char* parm = ParmText(parms, 0);
    const char* scope = std::strstr(parm, "::");
    if (scope == nullptr) {
        if (win->Gui() != nullptr) win->Gui()->ForwardNamedEvent(parm);
        return;
    }
    hxStr windowName;
    // Copies just the part before the separator. For "Main::open" the scope is at offset 4, so the
    // window is "Main", and scope + 2 steps over both colons to "open".
    windowName.AppendCounted(parm, static_cast<int32_t>(scope - parm));
    hxWindow* target = FindFullWindow(win, windowName.Text());
    if (target != nullptr) {
        target->FireNamedEvent(scope + 2);
    } else if (DebugScripts()) {
        hxLib::commonService->Printf("GUI: %s: unknown window %s for named event %s\n", win->Name(), windowName.Text(),
                                     scope + 2);
    }
}

void Script_StopTransitions(hxWindow* win, std::vector<hxScriptParm>& parms) {
    hxWindow* target = FindFullWindow(win, ParmText(parms, 0));
    if (target != nullptr) {
        target->StopTransitions();
    } else if (DebugScripts()) {
        hxLib::commonService->Printf("GUI: %s %s: unknown window for Script_StopTransitions\n", win->Name(),
                                     ParmText(parms, 0));
    }
}

void Script_NonInteractive(hxWindow* win, std::vector<hxScriptParm>& parms) {
    if (win->Gui() == nullptr) return;
    // The sense is inverted: "nonInteractive 1" stops input and "nonInteractive 0" allows it
    // again. Without a parameter the command counts as switched on, so input stops.
    win->Gui()->SetAcceptsInput(!parms.empty() && std::atoi(ParmText(parms, 0)) == 0);
}

bool IsPunct(const hxToken& t, int subtype) { return t.type == TOKEN_PUNCTUATION && t.subtype == subtype; }

// Deletes the old variable if the step owned it, so any text taken from it must be copied
// beforehand, as Fixup does. Pass own as false for a variable that belongs to a window, or the
// step's destructor would delete it too.
void ReplaceParm(hxScriptParm& parm, hxWinVar* var, bool own) {
    if (parm.own) delete parm.var;
    parm.var = var;
    parm.own = own;
}

}  // namespace

// Parse matches names here without regard to case and checks the parameter count against the two
// limits, both inclusive. An entry left out while the count stays at 16 would leave a null name
// for Parse to compare with. Fixup recognises set, transition and setlightcolor by handler
// address, so those handlers must stay distinct functions.
const hxScriptCommand SCRIPT_COMMANDS[SCRIPT_COMMAND_COUNT] = {
    {"set", Script_Set, 2, 999},
    {"setFocus", Script_SetFocus, 1, 2},
    {"endGame", Script_EndGame, 0, 0},
    {"consoleCmd", Script_ConsoleCmd, 0, 10},
    {"resetTime", Script_ResetTime, 1, 2},
    {"showCursor", Script_ShowCursor, 1, 1},
    {"resetCinematics", Script_ResetCinematics, 0, 2},
    {"resetVideo", Script_ResetVideo, 1, 1},
    {"transition", Script_Transition, 4, 6},
    {"localSound", Script_LocalSound, 1, 1},
    {"runScript", Script_RunScript, 1, 1},
    {"evalRegs", Script_EvalRegs, 0, 0},
    {"setlightcolor", Script_SetLightColor, 1, 1},
    {"namedEvent", Script_NamedEvent, 1, 1},
    {"stopTransitions", Script_StopTransitions, 1, 1},
    {"nonInteractive", Script_NonInteractive, 0, 1},
};

// ---- steps ----------------------------------------------------------------------------------

hxScriptStep::~hxScriptStep() {
    delete ifList;
    delete elseList;
    for (hxScriptParm& parm : parms) {
        if (parm.own) delete parm.var;
    }
}

// Reads one command up to its end. Every parameter is first stored as owned text, because the
// windows and variables it names may not have been read yet; Fixup gives them their real types
// later.
bool hxScriptStep::Parse(hxParser* src) {
    hxToken token;
    if (!src->ReadToken(&token)) {
        src->Error("Unexpected end of file");
        return false;
    }
    for (const hxScriptCommand& c : SCRIPT_COMMANDS) {
        if (token.CompareNoCase(c.name) == 0) {
            command = &c;
            handler = c.handler;
        }
    }
    // The handler stays null for an unknown name, so Run has nothing to call. The parameters are
    // still read, which leaves the parser at the end of this step and not in the middle of it.
    if (command == nullptr) src->Error("Uknown script call %s", token.Text());
    while (true) {
        hxToken parm;
        if (!src->ReadToken(&parm)) {
            src->Error("Unexpected end of file");
            return false;
        }
        if (IsPunct(parm, PUNCT_SEMICOLON)) break;
        if (IsPunct(parm, PUNCT_CLOSE_BRACE)) {
            // The brace closes the enclosing block, so it goes back for the caller to see. This
            // lets the last command in a block do without its semicolon, which is otherwise
            // consumed here.
            src->UnreadToken(&parm);
            break;
        }
        hxWinStr* var = new hxWinStr;
        var->SetText(parm.Text());
        parms.push_back(hxScriptParm{var, true});
    }
    if (command != nullptr) {
        const int n = static_cast<int>(parms.size());
        // For example, transition takes 4 to 6 parameters, so leaving out the time gives 3 and is
        // reported.
        if (n < command->minParms || n > command->maxParms) {
            src->Error("incorrect number of parameters for script %s", command->name);
        }
    }
    return true;
}

// Must run once, after Parse. It reads the first parameter's text as a name; on a second pass that
// parameter would be the variable itself and its value would be taken for a name.
void hxScriptStep::Fixup(hxWindow* win) {
    // The branches come before the handler test because a conditional step may have no handler of
    // its own, and its nested steps still need their names resolved.
    if (ifList != nullptr) ifList->Fixup(win);
    if (elseList != nullptr) elseList->Fixup(win);
    if (handler == nullptr) return;
    const char* guiName = win->Gui() != nullptr ? win->Gui()->SourceName() : "";
    if (handler == Script_Set && !parms.empty()) {
        const hxStr destName(parms[0].var->Text());
        hxWinVar* dest = win->FindVariable(destName.Text(), true);
        const bool isBackground = dynamic_cast<hxWinBackground*>(dest) != nullptr;
        // A real variable called "cmd" wins over the keyword, since the keyword applies only when
        // the look-up finds nothing.
        const bool isCmd = dest == nullptr && destName.CompareNoCase("cmd") == 0;
        if (dest != nullptr) ReplaceParm(parms[0], dest, false);
        for (size_t i = 1; i < parms.size(); i++) {
            const hxStr parmText(parms[i].var->Text());
            if (std::strncmp(parmText.Text(), "$gui::", 6) == 0) {
                hxWinStr* bound = new hxWinStr;
                // Skips the dollar sign, so "$gui::health" binds to "gui::health" and follows the
                // GUI state. The new variable is registered with the window, hence the step does
                // not own it.
                bound->Bind(parmText.Text() + 1, win);
                win->AddOwnedVar(bound);
                ReplaceParm(parms[i], bound, false);
            } else if (parmText[0] == '$') {
                // Sources are looked up from the desktop, while the destination above was looked
                // up from the script's window. A name that is not found leaves the parameter as
                // literal text, dollar sign included.
                hxWinVar* source = win->Desktop()->FindVariable(parmText.Text() + 1, true);
                if (source != nullptr) ReplaceParm(parms[i], source, false);
            } else if (std::strncmp(parmText.Text(), "#str_", 5) == 0) {
                // The translation replaces the key once, here, so Script_Set later copies the
                // finished text.
                parms[i].var->SetText(hxLib::commonService->GetLocalizedString(parmText.Text()));
            } else if (isBackground) {
                if (declManager != nullptr) SetGuiSort(declManager->FindMaterial(parmText.Text()));
            } else if (isCmd && declManager != nullptr) {
                // Sounds a command will play are loaded now, not at the moment it runs. The command
                // tokenizer takes any character, so one this lexer refuses (a backquote) only ends
                // the precache scan: it must not fail the whole GUI with an error naming no file.
                hxLexer lexer(parmText.Text(), parmText.Length(), "command", 0x1808 | LEXF_SUPPRESS_ERRORS);
                hxToken token;
                bool wantSound = false;
                while (lexer.ReadToken(&token)) {
                    if (wantSound && token.Length() > 0) declManager->FindSound(token.Text());
                    // Set for one token only: the token right after "play" or "music" is taken as
                    // a sound name, and the flag is then worked out afresh from that token.
                    wantSound = token.CompareNoCase("play") == 0 || token.CompareNoCase("music") == 0;
                }
                if (lexer.HadError()) {
                    hxLib::commonService->DeveloperWarning(
                        "Window %s in gui %s: command '%s' holds a character the sound scan cannot read; "
                        "the sounds after it are not precached",
                        win->Name(), guiName, parmText.Text());
                    wantSound = false;
                }
                // The keyword may end one parameter and the sound be the next, as in: set "cmd"
                // "play" "click". Script_Set joins them into one command, so the scan has to look
                // across the boundary as well.
                if (wantSound && i + 1 < parms.size()) declManager->FindSound(parms[i + 1].var->Text());
            }
        }
        return;
    }
    if (handler == Script_Transition) {
        if (parms.size() < 4) {
            hxLib::commonService->DeveloperWarning("Window %s in gui %s has a bad transition definition", win->Name(), guiName);
            // Clearing the handler is how a bad step is disabled: Run passes over it, and the rest
            // of the list still works.
            handler = nullptr;
            return;
        }
        const hxStr destName(parms[0].var->Text());
        hxChildEntry* owner = nullptr;
        hxWinVar* dest = win->FindVariable(destName.Text(), true, &owner);
        const bool destVec4 = dynamic_cast<hxWinVec4*>(dest) != nullptr;
        const bool destFloat = dynamic_cast<hxWinFloat*>(dest) != nullptr;
        const bool destRect = dynamic_cast<hxWinRectangle*>(dest) != nullptr;
        const bool destMember = dynamic_cast<hxWinFloatMember*>(dest) != nullptr;
        // A name that was not found is null and fails all four casts, so this one test covers both
        // an unknown destination and one of the wrong type.
        if (!destVec4 && !destFloat && !destRect && !destMember) {
            hxLib::commonService->DeveloperWarning("Window %s in gui %s: a transition does not have a valid destination var %s",
                                                   win->Name(), guiName, destName.Text());
            handler = nullptr;
            return;
        }
        ReplaceParm(parms[0], dest, false);
        for (size_t i = 1; i <= 2; i++) {
            const hxStr parmText(parms[i].var->Text());
            if (parmText[0] == '$') {
                hxWinVar* source = win->FindVariable(parmText.Text() + 1, true);
                const bool srcVec4 = dynamic_cast<hxWinVec4*>(source) != nullptr;
                const bool srcFloat = dynamic_cast<hxWinFloat*>(source) != nullptr;
                const bool srcRect = dynamic_cast<hxWinRectangle*>(source) != nullptr;
                const bool srcMember = dynamic_cast<hxWinFloatMember*>(source) != nullptr;
                // A float destination takes only a float or a member, since a rectangle or vector
                // has no single value to give. Rectangles and members also accept a vector. A null
                // source matches nothing and is rejected here.
                const bool compatible = (destVec4 && (srcVec4 || srcMember)) || (destFloat && (srcFloat || srcMember)) ||
                                        ((destRect || destMember) && (srcVec4 || srcRect || srcMember));
                if (!compatible) {
                    hxLib::commonService->DeveloperWarning("Window %s in gui %s: transition has an invalid parameter %d (%s)",
                                                           win->Name(), guiName, static_cast<int>(i), parmText.Text());
                    handler = nullptr;
                    return;
                }
                ReplaceParm(parms[i], source, false);
                // Conversion needs two rectangles that can both be placed in the window tree. If
                // either search fails, or one side is a plain vector, the flag stays false and
                // TransitionValue uses the numbers as written.
                parms[i].convertRectangle = destRect && srcRect &&
                                            RectangleSpace(win->Desktop(), source, &parms[i].fromSpace) &&
                                            RectangleSpace(win->Desktop(), dest, &parms[i].toSpace);
            } else {
                // The literal gets a type that can hold the destination's shape: "0 0 100 50" for
                // a rectangle needs four floats, while "1" for a float needs one, which FourFloats
                // later spreads.
                hxWinVar* literal = destVec4 || destRect ? static_cast<hxWinVar*>(new hxWinVec4)
                                                         : static_cast<hxWinVar*>(new hxWinFloat);
                literal->SetText(parmText.Text());
                ReplaceParm(parms[i], literal, true);
            }
        }
        // Time in milliseconds, then the acceleration and deceleration times.
        for (size_t i = 3; i < parms.size(); i++) {
            // The typed variable is filled before ReplaceParm, which deletes the text it is read
            // from.
            hxWinVar* typed = i == 3 ? static_cast<hxWinVar*>(new hxWinInt) : static_cast<hxWinVar*>(new hxWinFloat);
            typed->SetText(parms[i].var->Text());
            ReplaceParm(parms[i], typed, true);
        }
        return;
    }
    if (handler == Script_SetLightColor && !parms.empty()) {
        const hxStr varName(parms[0].var->Text());
        hxWinVar* var = win->FindVariable(varName.Text(), true);
        if (var != nullptr) {
            ReplaceParm(parms[0], var, false);
        } else {
            hxLib::commonService->DeveloperWarning("Window %s in gui %s: setLightColor command does not specify a valid var %s",
                                                   win->Name(), guiName, varName.Text());
        }
        return;
    }
    // The remaining commands bind each parameter by its text and keep it owned. The text is copied
    // first, so the argument stays valid whatever Bind does to the variable.
    for (hxScriptParm& parm : parms) {
        const hxStr parmText(parm.var->Text());
        parm.var->Bind(parmText.Text(), win);
    }
}

// Writes no counts or tags: branches first, then the register, then the owned parameters. The
// reader must therefore have the same GUI, already parsed and fixed up, because the ownership
// flags decide what is in the stream.
void hxScriptStep::SaveToSaveGame(hxFile* file) const {
    if (ifList != nullptr) ifList->SaveToSaveGame(file);
    if (elseList != nullptr) elseList->SaveToSaveGame(file);
    file->WriteInt(conditionRegister);
    for (const hxScriptParm& parm : parms) {
        if (parm.own) parm.var->SaveToSaveGame(file);
    }
}

bool hxScriptStep::LoadFromSaveGame(hxFile* file) {
    if (ifList != nullptr && !ifList->LoadFromSaveGame(file)) return false;
    if (elseList != nullptr && !elseList->LoadFromSaveGame(file)) return false;
    int32_t reg = 0;
    // A short read or a register outside -1 to GUI_EXPRESSION_REGISTERS - 1 fails the load, since
    // Run passes this number on to ComputeRegisters. -1 means the step has no condition. A failure
    // leaves what was read before it in place.
    if (file->ReadInt(reg) != 4 || reg < -1 || reg >= GUI_EXPRESSION_REGISTERS) return false;
    conditionRegister = reg;
    for (hxScriptParm& parm : parms) {
        if (parm.own && !parm.var->LoadFromSaveGame(file)) return false;
    }
    return true;
}

int hxScriptStep::ParmBytes() const {
    int bytes = 0;
    for (const hxScriptParm& parm : parms) {
        if (parm.var != nullptr) bytes += parm.var->ByteSize();
    }
    return bytes;
}

// ---- lists ----------------------------------------------------------------------------------

hxScriptList::~hxScriptList() {
    for (hxScriptStep* step : steps) delete step;
}

void hxScriptList::Fixup(hxWindow* win) {
    for (hxScriptStep* step : steps) step->Fixup(win);
}

// Steps run in order, and each sees the changes made by those before it. A branch runs to its end
// before the next step starts, so conditionals nest by recursion.
void hxScriptList::Run(hxWindow* win) {
    if (DebugScripts()) hxLib::commonService->Printf("GUI: %s: commands:\n", win->Name());
    for (hxScriptStep* step : steps) {
        if (step->conditionRegister >= 0 && win->OpCount() > 0) {
            // The condition reads the state as it is now: the game sets a key and fires the event
            // in one frame, and the registers kept from this window's last draw still hold the
            // value from before.
            hxScriptList* branch = win->ComputeRegisters(step->conditionRegister, true) == 0.0f ? step->elseList
                                                                                                : step->ifList;
            if (branch != nullptr) branch->Run(win);
        }
        // Separate from the condition above: a purely conditional step has a null handler, and so
        // has a step that Fixup disabled.
        if (step->handler != nullptr) step->handler(win, step->parms);
    }
}

void hxScriptList::SaveToSaveGame(hxFile* file) const {
    for (const hxScriptStep* step : steps) step->SaveToSaveGame(file);
}

bool hxScriptList::LoadFromSaveGame(hxFile* file) {
    for (hxScriptStep* step : steps) {
        // Stops at the first failure, because with no markers between steps everything after it
        // would be read from the wrong place.
        if (!step->LoadFromSaveGame(file)) return false;
    }
    return true;
}

int hxScriptList::ByteSize() const {
    // Counts 16 for the list, 32 for each step and the size of its parameters. Two steps with 10
    // and 0 parameter bytes give 16 + 42 + 32 = 90.
    int bytes = 16;
    for (const hxScriptStep* step : steps) bytes += 32 + step->ParmBytes();
    return bytes;
}
