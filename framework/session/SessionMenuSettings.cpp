// The settings pages' words: key bindings, menu sounds and music, sound and video restarts,
// machine-spec presets, display modes per aspect ratio, the default configuration, the custom
// crosshair and the player name.
#include "framework/session/SessionLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/console/KeyInput.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "sound/SoundSystem.h"

#include <cstdint>

namespace {

hxCommon* Common() { return hxLib::commonService; }
const hxCVarSystem* CVars() { return hxLib::cvarService; }

// The menu's sounds play on this local slot.
constexpr int MENU_EMITTER = 2;

// The text runs before this returns, not at some later point in the frame, so callers can read a
// cvar straight afterwards and see what the command did to it. Without a command system nothing
// runs.
void RunNow(const char* text) {
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_NOW, text);
}

// The menu shows key names that it looked up earlier, so each word here that may have changed a
// binding calls this last. A null menu is allowed.
void RefreshMainMenuBinds(hxUserInterface* menu) {
    if (menu != nullptr) menu->RefreshBindNames();
}

}  // namespace

// Takes a key number and a command. As in the other words here, next is the caller's position in
// args, and a word uses up its own arguments by moving it forward.
bool hxSessionLocal::MenuBind(const hxCmdArgs& args, int& next) {
    if (next + 1 >= args.Argc()) return false;
    const int key = ClampedDecimal(args.Argv(next));
    const hxStr command(args.Argv(next + 1));
    // Moves past both arguments before the key is checked, so a key out of range still uses them
    // up and the caller goes on at the following word.
    next += 2;
    if (key < 0 || key >= hxKeyInput::NUM_KEYS) return false;
    // A command on two or more keys loses them all before it gets a further one. With keys A and B
    // bound, choosing C leaves C alone, while choosing B again changes nothing.
    if (hxKeyInput::BindCount(command.Text()) >= 2 && !hxKeyInput::IsKeyBoundTo(key, command.Text()))
        hxKeyInput::UnbindCommand(command.Text());
    hxKeyInput::SetBinding(key, command.Text());
    RefreshMainMenuBinds(guiMainMenu);
    return false;
}

bool hxSessionLocal::MenuClearBind(const hxCmdArgs& args, int& next) {
    if (next >= args.Argc()) return false;
    hxKeyInput::UnbindCommand(args.Argv(next++));
    RefreshMainMenuBinds(guiMainMenu);
    return false;
}

// Changes no binding: it has the main menu look up its key names again.
bool hxSessionLocal::MenuLoadBinds(const hxCmdArgs&, int&) {
    RefreshMainMenuBinds(guiMainMenu);
    return false;
}

bool hxSessionLocal::MenuPlay(const hxCmdArgs& args, int& next) {
    if (next >= args.Argc()) return false;
    hxStr shader(args.Argv(next++));
    int channel = 1;
    // A first argument of one character is the channel, and the sound name follows it: "2 name"
    // plays on channel 2, "name" alone on channel 1. A sound name therefore needs at least two
    // characters.
    if (shader.Length() == 1) {
        channel = ClampedDecimal(shader.Text());
        shader = args.Argv(next++);
    }
    if (soundSystem != nullptr) soundSystem->PlayLocalSound(MENU_EMITTER, shader.Text(), channel);
    return false;
}

// Shares the local slot with MenuPlay but is fixed to channel 2, where MenuPlay uses 1 unless told
// otherwise.
bool hxSessionLocal::MenuMusic(const hxCmdArgs& args, int& next) {
    if (next >= args.Argc()) return false;
    const hxStr shader(args.Argv(next++));
    if (soundSystem != nullptr) soundSystem->PlayLocalSound(MENU_EMITTER, shader.Text(), 2);
    return false;
}

bool hxSessionLocal::MenuSound(const hxCmdArgs& args, int& next) {
    const hxStr kind(next < args.Argc() ? args.Argv(next++) : "");
    // A missing argument counts as "speakers".
    if (kind.Length() == 0 || kind.CompareNoCase("speakers") == 0) {
        // Read before the restart, because the restart itself may settle on another speaker count.
        // The player is asked only when the two readings differ.
        const int before = CVars()->GetCVarInteger("s_numberOfSpeakers");
        RunNow("s_restart\n");
        if (CVars()->GetCVarInteger("s_numberOfSpeakers") != before) {
            const hxStr message(Common()->GetLocalizedString("#str_104142"));
            AskMenuQuestion(0, message.Text(), Common()->GetLocalizedString("#str_104141"), nullptr);
        }
    }
    if (kind.CompareNoCase("drivar") == 0) RunNow("s_restart\n");
    return false;
}

// The preset word decides only how the level is set. The steps after that run for every word, so
// "restart" or no word at all applies the level already stored.
bool hxSessionLocal::MenuVideo(const hxCmdArgs& args, int& next) {
    const hxStr preset(next < args.Argc() ? args.Argv(next++) : "");
    static const char* const levels[] = {"low", "medium", "high", "ultra"};
    // The place in the table is the stored value: "high" stores 2. A word not in the table leaves
    // the cvar alone.
    for (int level = 0; level < 4; level++) {
        if (preset.CompareNoCase(levels[level]) == 0 && cvarSystem != nullptr)
            cvarSystem->SetCVarInteger("com_machineSpec", level);
    }
    if (preset.CompareNoCase("recommended") == 0) RunNow("setMachineSpec\n");
    if (cvarSystem != nullptr) cvarSystem->SetCVarInteger("r_aspectRatio", 0);
    // Read back from the cvar instead of kept from the loop, since "recommended" sets it through a
    // command and other words leave it as it was.
    const int level = CVars()->GetCVarInteger("com_machineSpec");
    if (guiActive != nullptr) {
        guiActive->SetStateInteger("r_aspectRatio", 0);
        guiActive->ForwardNamedEvent("forceAspect0");
        guiActive->SetStateInteger("com_machineSpec", level);
        guiActive->SetActive(comFrameTime, false);
    }
    if (cvarSystem != nullptr) cvarSystem->SetCVarInteger("r_mode", Common()->SpecLevelForType(level));
    Common()->SetSpecLevel(level);
    RunNow("execMachineSpec\n");
    if (preset.CompareNoCase("restart") == 0) {
        // Sent ahead of the restart, so that whatever the menu writes in answer is already in
        // place when video starts again.
        if (guiActive != nullptr) guiActive->ForwardNamedEvent("cvar write render");
        RunNow("vid_restart\n");
    }
    return false;
}

bool hxSessionLocal::MenuFixupMode(const hxCmdArgs& args, int& next) {
    // A missing argument means ratio 0. Only 0 to 2 may index defaultDisplayMode; another number
    // leaves r_mode unchanged.
    const int aspect = next < args.Argc() ? ClampedDecimal(args.Argv(next++)) : 0;
    if (aspect >= 0 && aspect <= 2 && cvarSystem != nullptr) cvarSystem->SetCVarInteger("r_mode", defaultDisplayMode[aspect]);
    return false;
}

bool hxSessionLocal::MenuSystemCvars(const hxCmdArgs&, int&) {
    if (guiActive != nullptr) {
        guiActive->ForwardNamedEvent("cvar read render");
        guiActive->ForwardNamedEvent("cvar read sound");
    }
    return false;
}

bool hxSessionLocal::MenuExec(const hxCmdArgs& args, int& next) {
    const hxStr text(args.Argv(next++));
    // Both values are copied before the command runs, because cvar_restart resets the cvars they
    // live in.
    const hxStr language(CVars()->GetCVarString("sys_lang"));
    const hxStr quickSave(CVars()->GetCVarString("com_lastQuicksave"));
    RunNow(text.Text());
    if (text.CompareNoCase("cvar_restart") != 0 || cvarSystem == nullptr) return false;
    RunNow("exec default.cfg");
    RunNow("setMachineSpec\n");
    const hxStr brightness(CVars()->GetCVarString("r_brightness"));
    // Going through 0 and back makes the write a change of value, although the brightness ends as
    // it began.
    cvarSystem->SetCVarFloat("r_brightness", 0.0f);
    cvarSystem->SetCVarString("r_brightness", brightness.Text());
    cvarSystem->SetModifiedFlags(0x200);
    if (guiActive != nullptr) guiActive->SetStateInteger("com_machineSpec", CVars()->GetCVarInteger("com_machineSpec"));
    // Put back last, after default.cfg and the machine spec have run, so neither can overwrite
    // them.
    cvarSystem->SetCVarString("sys_lang", language.Text());
    cvarSystem->SetCVarString("com_lastQuicksave", quickSave.Text());
    return false;
}

bool hxSessionLocal::MenuResetDefaults(const hxCmdArgs&, int&) {
    RunNow("disconnect");
    // Kept over default.cfg, so that resetting the settings does not lose track of the last quick
    // save.
    const hxStr quickSave(CVars()->GetCVarString("com_lastQuicksave"));
    RunNow("exec default.cfg");
    RefreshMainMenuBinds(guiMainMenu);
    RunNow("setPMCVars");
    if (cvarSystem != nullptr) cvarSystem->SetCVarString("com_lastQuicksave", quickSave.Text());
    return false;
}

bool hxSessionLocal::MenuChooseCrosshair(const hxCmdArgs& args, int& next) {
    // A signed byte: 255 is a step back, as the menu scripts write it.
    const int8_t direction = int8_t(uint8_t(ClampedDecimal(args.Argv(next++)) & 0xff));
    if (declManager == nullptr) return false;
    auto* def = dynamic_cast<hxDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, "player_marine_mp", false));
    if (def == nullptr) return false;
    hxList<hxStr> crosshairs;
    for (int i = 0; i < def->dict.Count(); i++) {
        const hxKeyValue* pair = def->dict.PairAt(i);
        // Compares the first 13 characters, the length of the prefix, so numbered keys match as
        // well. The choices keep the order of the dictionary.
        if (pair->Key().CompareNoCaseLimited("mtr_crosshair", 13) == 0) crosshairs.Append(pair->Value());
    }
    if (crosshairs.Num() == 0) return false;
    const hxStr current(CVars()->GetCVarString("g_crosshairCustomFile"));
    int found = -1;
    for (int i = 0; i < crosshairs.Num() && found < 0; i++) {
        if (crosshairs[i] == current) found = i;
    }
    const int count = crosshairs.Num();
    int chosen;
    // Wraps at both ends. With five choices, forward from 4 gives 5 % 5 = 0, and back from 0 gives
    // (0 + 5 - 1) % 5 = 4. A current file not in the list starts at the first choice going forward
    // and at the last going back.
    if (direction >= 1) chosen = found < 0 ? 0 : (found + 1) % count;
    else chosen = found < 0 ? count - 1 : (found + count - 1) % count;
    if (guiMainMenu != nullptr) guiMainMenu->SetStateText("crossImage", crosshairs[chosen].Text());
    if (cvarSystem != nullptr) cvarSystem->SetCVarString("g_crosshairCustomFile", crosshairs[chosen].Text());
    return false;
}

bool hxSessionLocal::MenuMpSettingsName(const hxCmdArgs& args, int& next) {
    if (cvarSystem == nullptr) return false;
    // Serves two words and tells them apart by reading its own name at next - 1, so next must
    // stand just after the word. One copies the name into the menu's cvar, the other copies it
    // back.
    if (hxStr::CompareNoCase(args.Argv(next - 1), "initMPSettings") == 0) {
        cvarSystem->SetCVarString("gui_ui_name", hxStr(CVars()->GetCVarString("ui_name")).Text());
    } else {
        cvarSystem->SetCVarString("ui_name", hxStr(CVars()->GetCVarString("gui_ui_name")).Text());
    }
    return false;
}
