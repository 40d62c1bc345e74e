// The active GUI: switching it, handing it input, the command text it answers with (the generic
// console-variable words, then the handler of the GUI that produced it), the start of the main
// menu and the warning screen, and the per-frame GUI upkeep.
#include "framework/session/SessionLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/console/Console.h"
#include "framework/GameBinding.h"
#include "framework/console/KeyInput.h"
#include "gui/UserInterface.h"
#include "sound/SoundSystem.h"
#include "sys/Sys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

hxCommon* Common() { return hxLib::commonService; }

// HandleGuiEvent tests a range between these two, which relies on the twelve function keys having
// consecutive codes, 304 to 315.
constexpr int KEY_F1 = 304;
constexpr int KEY_F12 = 315;

// The variable's value as four numbers; missing numbers are 0.
void ReadFourNumbers(const char* text, float out[4]) {
    // sscanf leaves the outputs it cannot match untouched, so the zeros must be written first. The
    // text "0.5 1" gives 0.5, 1, 0, 0, and a null or empty text gives four zeros.
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    std::sscanf(text != nullptr ? text : "", "%f %f %f %f", &out[0], &out[1], &out[2], &out[3]);
}

// Sets a variable only where something declared it: a menu never makes one of its own.
void SetDeclaredBool(const char* name, bool value) {
    if (cvarSystem != nullptr && cvarSystem->FindCVar(name) != nullptr) cvarSystem->SetCVarBool(name, value);
}
void SetDeclaredString(const char* name, const char* value) {
    if (cvarSystem != nullptr && cvarSystem->FindCVar(name) != nullptr) cvarSystem->SetCVarString(name, value);
}

}  // namespace

// ---- switching -----------------------------------------------------------------------------

void hxSessionLocal::SetGUI(hxUserInterface* gui, hxGuiCommandHandler handler) {
    // This only logs; the switch still goes ahead while the message box is the active GUI.
    if (guiActive != nullptr && guiActive == guiMsg) {
        Common()->DeveloperPrintf("hxSessionLocal::SetGUI %s: guiActive == guiMsg",
                                  gui != nullptr ? gui->SourceName() : "NULL");
    }
    // Both are replaced before the null check below, so SetGUI with a null GUI closes the current
    // one and also drops or replaces its handler. A handler never outlives a switch made here.
    guiActive = gui;
    guiCommandHandler = handler;
    // The GUI kept here belongs to the state before this switch. Forgetting it means a later
    // reader of the member finds null and not a GUI that has since been replaced.
    if (guiMsgRestore != nullptr) {
        Common()->DeveloperPrintf("hxSessionLocal::SetGUI: cleared an active message box\n");
        guiMsgRestore = nullptr;
    }
    if (gui == nullptr) return;
    // The lists and state are filled before the GUI gets its first event and is activated, so both
    // of those already run on current values.
    if (gui == guiMainMenu || gui == guiWarning) {
        FillLoadGameList();
        FillMainMenuGuiState();
    } else if (gui == guiRestartMenu) {
        FillLoadGameList();
    }
    // An all-zero event runs the GUI once before activation. Its answer is dropped on purpose
    // here, while HandleGuiEvent and GuiFrameEvents dispatch theirs.
    const hxSysEvent none{};
    (void)gui->ProcessEvent(&none, comFrameTime);
    gui->SetActivated(true, comFrameTime);
    // Reached only with a real GUI; closing with null returns earlier and leaves this flag as it
    // was.
    msgRunning = false;
}

// ---- input ---------------------------------------------------------------------------------

void hxSessionLocal::HandleGuiEvent(const hxSysEvent* event) {
    if (guiActive == nullptr || event == nullptr) return;
    // A copy: dispatching may let the GUI write its answer buffer again.
    const hxStr command(guiActive->ProcessEvent(event, comFrameTime));
    // A command from the GUI uses up the event, so a function key the GUI answers does not also
    // run its binding below.
    if (command.Length() > 0) {
        DispatchCommand(guiActive, command.Text(), true);
        return;
    }
    // Only a press (value2 of 1) of a function key gets through to its binding while a GUI is up.
    // Other unanswered events end here.
    if (event->type == SE_KEY && event->value2 == 1 && event->value >= KEY_F1 && event->value <= KEY_F12) {
        const char* binding = hxKeyInput::GetBinding(event->value);
        // A user-command button ("_attack") is the generator's, not the command buffer's.
        if (binding != nullptr && binding[0] != '\0' && binding[0] != '_' && cmdSystem != nullptr) {
            cmdSystem->BufferCommandText(CMDMODE_APPEND, binding);
            // The newline ends the binding, so text appended later starts a command of its own.
            cmdSystem->BufferCommandText(CMDMODE_APPEND, "\n");
        }
    }
}

// ---- dispatch ------------------------------------------------------------------------------

void hxSessionLocal::DispatchCommand(hxUserInterface* gui, const char* text, bool doIngame) {
    // The menu branches further down compare this pointer, so a null argument selects the handler
    // of whichever GUI is active now.
    if (gui == nullptr) gui = guiActive;
    if (gui == nullptr || text == nullptr) return;
    // The text may sit in a GUI's own buffer, and the words below write GUI state. The copy keeps
    // it unchanged for the handler, which gets the whole text after this loop.
    const hxStr command(text);
    const hxCmdArgs args(command.Text(), false);
    const int argc = args.Argc();

    // First pass: the generic words run wherever they stand in the text, and each moves i past its
    // own arguments. Words it does not know are stepped over one at a time and left to the
    // handler. In "GetCVarValue ui_name key play", i goes from 0 to 3, then "play" matches nothing
    // here.
    for (int i = 0; i < argc;) {
        const char* word = args.Argv(i++);
        if (hxStr::CompareNoCase(word, "GetCVarValue") == 0) {
            const hxStr name(args.Argv(i)), key(args.Argv(i + 1));
            i += 2;
            gui->SetStateText(key.Text(), hxLib::cvarService->GetCVarString(name.Text()));
        } else if (hxStr::CompareNoCase(word, "SetCVarValue") == 0) {
            // The order is the reverse of GetCVarValue: the GUI key comes first, then the
            // variable.
            const hxStr key(args.Argv(i)), name(args.Argv(i + 1));
            i += 2;
            if (cvarSystem != nullptr) cvarSystem->SetCVarString(name.Text(), gui->StateText(key.Text()));
        } else if (hxStr::CompareNoCase(word, "GetVecCVarValue") == 0) {
            const hxStr name(args.Argv(i)), key(args.Argv(i + 2));
            const int index = std::atoi(args.Argv(i + 1));
            // The arguments are skipped before the index is checked, so a bad index drops this
            // word only and the scan stays in step. atoi reads a non-number as 0, which selects
            // the first component.
            i += 3;
            if (index < 0 || index > 3) continue;
            float numbers[4];
            ReadFourNumbers(hxLib::cvarService->GetCVarString(name.Text()), numbers);
            gui->SetStateText(key.Text(), SessionFormat("%f", numbers[index]).Text());
        } else if (hxStr::CompareNoCase(word, "SetVecCVarValue") == 0) {
            const hxStr key(args.Argv(i)), name(args.Argv(i + 1));
            const int index = std::atoi(args.Argv(i + 2));
            i += 3;
            if (index < 0 || index > 3 || cvarSystem == nullptr) continue;
            float numbers[4];
            // The current value is read first so that the other three components survive the
            // write. With "1 0.5 0 1", index 2 and a state of "1", the variable becomes "1.000000
            // 0.500000 1.000000 1.000000".
            ReadFourNumbers(hxLib::cvarService->GetCVarString(name.Text()), numbers);
            numbers[index] = float(std::atoi(gui->StateText(key.Text())));
            cvarSystem->SetCVarString(name.Text(), SessionFormat("%f %f %f %f", numbers[0], numbers[1], numbers[2],
                                                                 numbers[3]).Text());
        } else if (hxStr::CompareNoCase(word, "DupCVar") == 0) {
            const hxStr source(args.Argv(i)), destination(args.Argv(i + 1));
            i += 2;
            hxCVar* from = cvarSystem != nullptr ? cvarSystem->FindCVar(source.Text()) : nullptr;
            hxCVar* to = cvarSystem != nullptr ? cvarSystem->FindCVar(destination.Text()) : nullptr;
            // Both variables must already exist; otherwise nothing is written and the pair is
            // printed, destination first.
            if (from != nullptr && to != nullptr) {
                cvarSystem->SetCVarString(destination.Text(), hxLib::cvarService->GetCVarString(source.Text()));
            } else {
                Common()->Printf("Bad cvar %s, %s\n", destination.Text(), source.Text());
            }
        } else if (hxStr::CompareNoCase(word, "CVarStrcmp") == 0) {
            const hxStr name(args.Argv(i)), key(args.Argv(i + 1));
            i += 2;
            const hxStr value(hxLib::cvarService->GetCVarString(name.Text()));
            int position = 0;
            // The result is the zero-based place of the first candidate equal to the value,
            // ignoring case, or -1 for none. With the value "B" and the candidates "a b c ;" it is
            // 1.
            int found = -1;
            // A candidate is compared only while another word follows; a ";" word ends the list.
            while (i + 1 < argc && std::strchr(args.Argv(i), ';') == nullptr) {
                const char* candidate = args.Argv(i++);
                if (hxStr::CompareNoCase(candidate, value.Text()) == 0) {
                    found = position;
                    // Candidates after the match are not consumed here; the outer loop goes on
                    // from the next one.
                    break;
                }
                position++;
            }
            if (guiActive != nullptr) guiActive->SetStateInteger(key.Text(), found);
        }
    }

    // Second pass: the GUI's own handler gets the full text, generic words included. The main menu
    // returns in either case, so its commands never reach HandleInGameCommands, even with doIngame
    // set. The console words are tried first under that fs_game value, and the ordinary ones
    // follow only when none was handled.
    if (gui == guiMainMenu) {
        if (hxStr::CompareNoCase(hxLib::cvarService->GetCVarString("fs_game"), "virezorizov") == 0 &&
            HandleConsoleMenuCommands(command.Text()))
            return;
        HandleMainMenuCommands(command.Text());
        return;
    }
    // gui is not null here, so a menu pointer that is still unset cannot match. These branches
    // fall through to the in-game words at the end.
    if (gui == guiMsg) {
        HandleMsgCommands(command.Text());
    } else if (gui == guiIntro) {
        HandleIntroMenuCommands(command.Text());
    } else if (gui == guiTakeNotes2 || gui == guiTakeNotes || gui == guiTakeNotesQA) {
        HandleNoteCommands(command.Text());
    } else if (gui == guiEditCvars) {
        HandleEditCVarsCommands(command.Text());
    } else if (gui == guiSpawn) {
        HandleSpawnGuiCommands(command.Text());
    } else if (gui == guiRestartMenu) {
        HandleRestartMenuCommands(command.Text());
    } else if (game != nullptr && guiActive != nullptr && guiActive->StateInteger("gameDraw") != 0) {
        // The game is asked only while the active GUI's "gameDraw" state is nonzero and no branch
        // above matched. A null answer counts as an empty one.
        const char* answer = game->HandleGuiCommand(command.Text());
        const hxStr reply(answer != nullptr ? answer : "");
        if (reply.Length() == 0) {
            // An empty reply closes the GUI directly, without SetGUI, so the command handler and
            // guiMsgRestore keep their values.
            guiActive = nullptr;
        } else if (hxStr::CompareNoCaseLimited(reply.Text(), "main", 4) == 0) {
            // The event name starts after "main" and one separator: "main stats" passes "stats",
            // while "main" alone passes an empty name, which forwards no event.
            StartMultiplayerMenu(reply.Length() > 5 ? reply.Text() + 5 : "");
        } else if (std::strncmp(reply.Text(), "sound ", 6) == 0 || std::strncmp(reply.Text(), "FilterMPMapList", 15) == 0 ||
                   std::strncmp(reply.Text(), "AddMapLive", 10) == 0 || std::strncmp(reply.Text(), "RemoveMapLive", 13) == 0) {
            // These replies are main-menu words and are matched with case, unlike "main". Any
            // other reply is ignored.
            HandleMainMenuCommands(reply.Text());
        }
    } else if (guiCommandHandler != nullptr) {
        // A nonzero result ends the dispatch; zero lets the text go on to the in-game words.
        if (guiCommandHandler(command.Text()) != 0) return;
    } else if (!doIngame) {
        // Only a command with no taker and no in-game pass to come is logged; with doIngame set it
        // still gets its chance below.
        Common()->DeveloperPrintf("hxSessionLocal::DispatchCommand: no dispatch found for command '%s'\n",
                                  command.Text());
        return;
    }
    if (doIngame) HandleInGameCommands(command.Text());
}

// ---- menu start ----------------------------------------------------------------------------

void hxSessionLocal::StartMultiplayerMenu(const char* eventName) {
    // With the menu already up nothing is repeated, and the event name is not forwarded either.
    if (guiActive == guiMainMenu) return;
    if (readDemo != nullptr) ReleaseMap();
    // No handler is needed, since DispatchCommand recognises the main menu by its pointer.
    SetGUI(guiMainMenu, nullptr);
    if (soundSystem != nullptr) soundSystem->ActivateSoundWorld(true);
    // Only the first seven characters count, ignoring case, so "zvbasex2" matches too. This runs
    // after SetGUI because it dispatches to guiActive.
    if (hxStr::CompareNoCaseLimited(hxLib::cvarService->GetCVarString("fs_game"), "zvbasex", 7) == 0)
        DispatchCommand(guiActive, "Init", false);
    // Without a main menu, the SetGUI call above has just closed the active GUI, and the remaining
    // steps still run.
    if (guiMainMenu != nullptr) {
        if (eventName != nullptr && eventName[0] != '\0') guiMainMenu->ForwardNamedEvent(eventName);
        guiMainMenu->SetStateText("game_list", Common()->GetLocalizedString("#str_107212"));
    }
    if (console != nullptr) console->Close();
    SetDeclaredBool("ui_chat", false);
    SetDeclaredString("gui_ui_name", hxLib::cvarService->GetCVarString("ui_name"));
}

// Follows the steps of StartMultiplayerMenu on the warning screen, so a change to one usually
// concerns both. Without that screen it returns false before touching anything. It has no check
// for being open already, so a repeated call activates the screen again.
bool hxSessionLocal::StartMultiplayerMenuAlt(const char* eventName) {
    if (guiWarning == nullptr) return false;
    if (readDemo != nullptr) ReleaseMap();
    SetGUI(guiWarning, nullptr);
    if (soundSystem != nullptr) soundSystem->ActivateSoundWorld(true);
    if (hxStr::CompareNoCaseLimited(hxLib::cvarService->GetCVarString("fs_game"), "zvbasex", 7) == 0)
        DispatchCommand(guiActive, "Init", false);
    if (eventName != nullptr && eventName[0] != '\0') guiWarning->ForwardNamedEvent(eventName);
    guiWarning->SetStateText("game_list", Common()->GetLocalizedString("#str_107212"));
    if (console != nullptr) console->Close();
    SetDeclaredBool("ui_chat", false);
    SetDeclaredString("gui_ui_name", hxLib::cvarService->GetCVarString("ui_name"));
    return true;
}

// ---- per-frame upkeep ----------------------------------------------------------------------

void hxSessionLocal::GuiFrameEvents() {
    // This runs before the early return below, so the block is also lifted on the first frame
    // after the last GUI or the console closes.
    const bool consoleUp = console != nullptr && console->Active();
    UsercmdGenLocal().SetInputBlocked(0, consoleUp || guiActive != nullptr);

    // A test GUI takes the frame's event in place of the active one.
    hxUserInterface* front = guiTest != nullptr ? guiTest : guiActive;
    if (front == nullptr) return;

    const hxCVarSystem* cvars = hxLib::cvarService;
    // The variables are copied in on every frame that has a front GUI, whether or not the main
    // menu is that GUI, so its state follows changes made elsewhere.
    if (guiMainMenu != nullptr) {
        for (const char* name : {"si_isBuyingEnabled", "si_dropWeaponsInBuyingModes", "si_usepass", "g_crosshairCustom"})
            guiMainMenu->SetStateText(name, cvars->GetCVarBool(name) ? "1" : "0");
        guiMainMenu->SetStateFlag("s_useOpenAL", cvars->GetCVarBool("s_useOpenAL"));
        guiMainMenu->SetStateInteger("r_aspectRatio", cvars->GetCVarInteger("r_aspectRatio"));
        float tint[4];
        ReadFourNumbers(cvars->GetCVarString("ui_hitscanTint"), tint);
        // Only the first of the four numbers is shown: "0.6 1 1 1" gives 0.6.
        guiMainMenu->SetStateReal("ui_hitscanTint", tint[0]);
    }
    if (guiMpSettings != nullptr) {
        for (const char* name : {"si_voiceChat", "s_voiceChatEcho", "s_voiceChatSend", "s_voiceChatReceive"})
            guiMpSettings->SetStateFlag(name, cvars->GetCVarBool(name));
        guiMpSettings->SetStateReal("s_volumeVoice", cvars->GetCVarFloat("s_volumeVoice"));
        float tint[4];
        ReadFourNumbers(cvars->GetCVarString("ui_hitscanTint"), tint);
        guiMpSettings->SetStateReal("ui_hitscanTint", tint[0]);
    }

    // The empty event gives the front GUI its run for this frame even without input. It comes
    // after the copying above, so the GUI works on this frame's values.
    const hxSysEvent none{};
    const hxStr command(front->ProcessEvent(&none, comFrameTime));
    if (command.Length() > 0) DispatchCommand(guiActive, command.Text(), true);
}
