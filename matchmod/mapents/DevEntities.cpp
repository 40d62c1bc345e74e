// hxTextEntity, wzDebugJumpPoint, wzFuncSaveGame and hxLiquid.
#include "matchmod/mapents/DevEntities.h"

#include "framework/console/CmdSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/edit/DebugHud.h"
#include "renderer/world/RenderWorld.h"

// Implements four small entities with little state of their own. The text entity reads its line at
// spawn and, while thinking, draws it again on each update with arrows to its targets. The jump
// point hands its name, position and angles to the debug HUD and then posts its own removal.
// Activating the save entity buffers a console command, and touching the liquid does nothing.
HX_CLASS_DECLARATION(hxEntity, hxTextEntity)
HX_CLASS_DECLARATION(hxEntity, wzDebugJumpPoint)

HX_CLASS_DECLARATION_EVENTS(hxEntity, wzFuncSaveGame)
HX_EVENT(EV_Activate, wzFuncSaveGame::Event_Activate)
HX_END_CLASS

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxLiquid)
HX_EVENT(EV_Touch, hxLiquid::Event_Touch)
HX_END_CLASS

// ---- hxTextEntity ----------------------------------------------------------------------------

void hxTextEntity::Spawn() {
    message = spawnArgs.GetString("text", "");
    facesPlayer = spawnArgs.GetInt("playerOriented", "0") != 0;
    // "developer" is read once: switching it on later shows nothing.
    if (developer.IntegerValue() != 0 || spawnArgs.GetInt("force", "0") != 0) EnableThinking(TH_THINK);
}

void hxTextEntity::FrameUpdate() {
    if ((thinkFlags & TH_THINK) == 0) {
        // With TH_THINK off, the mask ~0u clears the remaining thinking flags as well, so none of
        // them keeps an idle text entity updating.
        DisableThinking(~0u);
        return;
    }
    if (gameLocal.renderWorld == nullptr) return;
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    // Without a local player even a player-oriented text falls back to the entity's own axis.
    const hxMat3 axis = facesPlayer && local != nullptr ? local->viewAngles.ToMat3() : physics->AxisOf(0);
    const hxVec3& origin = physics->OriginOf(0);
    gameLocal.renderWorld->DrawDebugText(message.Text(), origin, 0.25f, hxVec4(1.0f, 1.0f, 1.0f, 1.0f), axis, 1, 0,
                                         false);
    for (int i = 0; i < targets.Num(); i++) {
        const hxEntity* target = targets[i].GetEntity();
        // A target handle can resolve to null, so it is tested before its physics is read.
        if (target == nullptr) continue;
        gameLocal.renderWorld->DrawDebugArrow(hxVec4(0.0f, 0.0f, 1.0f, 1.0f), origin, target->physics->OriginOf(0), 1,
                                              0);
    }
}

// Restore reads these two values in the same order; a field added to one must be added at the same
// place in the other.
void hxTextEntity::Save(hxSaveGame* savefile) const {
    savefile->WriteString(message.Text());
    savefile->WriteBool(facesPlayer);
}

void hxTextEntity::Restore(hxRestoreGame* savefile) {
    savefile->ReadString(message);
    savefile->ReadBool(facesPlayer);
}

// ---- wzDebugJumpPoint ------------------------------------------------------------------------

void wzDebugJumpPoint::Spawn() {
    debugHud.RegisterJumpPoint(NameText(), physics->OriginOf(0), physics->AxisOf(0).ToAngles());
    PostEventAfterMs(&EV_Remove, 0);
}

// ---- wzFuncSaveGame --------------------------------------------------------------------------

void wzFuncSaveGame::Event_Activate(hxEntity*) {
    // The command is appended to the command buffer rather than executed inside the event.
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_APPEND, "saveGame checkPoint\n");
}

// ---- hxLiquid --------------------------------------------------------------------------------

void hxLiquid::Event_Touch(hxEntity*, const hxTrace*) {}
