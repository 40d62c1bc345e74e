// The level-flow targets: the session command, the level's end, level triggers for the players
// and the wait for the attack button.
#include "matchmod/mapents/TargetFlow.h"

#include "baselib/text/Str.h"
#include "framework/console/CVarSystem.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"

#include <cstring>

namespace {
constexpr uint16_t ATTACK_BUTTON = 0x01;
}  // namespace

// =============================================================================================
// The session command
// =============================================================================================

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_SessionCommand)
HX_EVENT(EV_Activate, hxTarget_SessionCommand::Event_Activate)
HX_END_CLASS

bool hxTarget_SessionCommand::HandOver(const char* text, const hxEntity*) {
    // Handed over as it stands: the session reads it as words (a map name is checked there) and
    // runs none of it as console text; the frame's end cuts it to the record's length.
    gameLocal.sessionCommand = text;
    return true;
}

void hxTarget_SessionCommand::Event_Activate(hxEntity*) {
    const hxStr command = spawnArgs.GetString("command", "");
    if (command.Length() == 0) return;
    HandOver(command.Text(), this);
}

// =============================================================================================
// The level's end
// =============================================================================================

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_EndLevel)
HX_EVENT(EV_Activate, hxTarget_EndLevel::Event_Activate)
HX_END_CLASS

void hxTarget_EndLevel::Event_Activate(hxEntity*) {
    if (spawnArgs.GetBool("endOfGame", "0")) {
        cvarSystem->SetCVarBool("g_nightmare", true);
        gameLocal.sessionCommand = "endofDemo";
        return;
    }
    const hxKeyValue* nextMap = spawnArgs.FindKey("nextMap");
    if (nextMap == nullptr) {
        gameLocal.Printf("hxTarget_SessionCommand::Event_Activate: no nextMap key\n");
        return;
    }
    hxStr command(spawnArgs.GetBool("devmap", "0") ? "devmap " : "map ");
    command.AppendString(nextMap->Value());
    const char* filter = spawnArgs.GetString("entityFilter", "");
    if (filter[0] != '\0') {
        command.AppendChar(' ');
        command.AppendText(filter);
    }
    hxTarget_SessionCommand::HandOver(command.Text(), this);
}

// =============================================================================================
// Level triggers
// =============================================================================================

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_LevelTrigger)
HX_EVENT(EV_Activate, hxTarget_LevelTrigger::Event_Activate)
HX_END_CLASS

void hxTarget_LevelTrigger::Event_Activate(hxEntity*) {
    const hxStr level = spawnArgs.GetString("levelName", "");
    const hxStr trigger = spawnArgs.GetString("triggerName", "");
    for (int i = 0; i < gameLocal.numClients; i++) {
        if (auto* player = static_cast<hxPlayer*>(gameLocal.entities[i])) player->AddLevelTrigger(level.Text(), trigger.Text());
    }
}

// =============================================================================================
// The wait for the attack button
// =============================================================================================

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_WaitForButton)
HX_EVENT(EV_Activate, hxTarget_WaitForButton::Event_Activate)
HX_END_CLASS

void hxTarget_WaitForButton::Event_Activate(hxEntity*) {
    if ((thinkFlags & TH_THINK) != 0) {
        DisableThinking(TH_THINK);
        return;
    }
    cinematic = true;
    EnableThinking(TH_THINK);
}

void hxTarget_WaitForButton::FrameUpdate() {
    if ((thinkFlags & TH_THINK) == 0) {
        DisableThinking(~0u);
        return;
    }
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return;
    // A press counts only after one command with every button released.
    if (player->oldButtons != 0 || (player->usercmd.buttons & ATTACK_BUTTON) == 0) return;
    player->usercmd.buttons = static_cast<uint16_t>(player->usercmd.buttons & ~ATTACK_BUTTON);
    DisableThinking(TH_THINK);
    FireTargets(player);
}
