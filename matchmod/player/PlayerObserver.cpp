// A player moves between play and the spectators here and nowhere else. A spectator has no body:
// hidden, no collision, no weapon and no powerups. On a client a player of another instance (a
// tourney arena the local player does not watch) takes the same hidden form while it plays.
#include "baselib/msg/BitMsg.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"

namespace {

// What a player of another instance still touches: solid and player clip only.
constexpr int ELSEWHERE_CLIP_MASK = 9;

}  // namespace

void hxPlayer::Spectate(bool spectate, bool force) {
    if (spectate == spectating && !force) return;

    const hxPlayer* local = gameLocal.isClient ? gameLocal.GetLocalPlayer() : nullptr;
    const bool elsewhere = local != nullptr && local->CurrentInstance() != CurrentInstance();

    spectating = spectate;
    teleportFrame = gameLocal.frameNum;

    if (gameLocal.isServer) {
        uint8_t buffer[1];
        hxBitMsg payload;
        payload.Init(buffer, sizeof(buffer));
        payload.WriteBits(spectating ? 1 : 0, 1);
        ServerSendEventUnfiltered(PLAYER_EVENT_SPECTATE, &payload, false, -1);
    }

    if (spectating || elsewhere) {
        RemoveHeadClientModel();
        ClearPowerups();
        followedClient = entityNumber;
        Init();
        StopRagdoll();
        InstallPhysics(&physicsObj);

        const char* name = "?";
        if (entityNumber != NO_ENTITY_NUM) {
            const hxDict* info = UserInfo();
            name = info != nullptr ? info->GetString("ui_name") : "";
        }
        gameLocal.DeveloperPrintf("hxPlayer::Spectate() - Disabling clip for %d '%s' - spectate: %d force: %d\n",
                                  entityNumber, name, spectate ? 1 : 0, force ? 1 : 0);

        physicsObj.ClipOff();
        Conceal();

        weaponsDisabled = true;
        weaponEnabled = false;
        if (weapon != nullptr) weapon->EnterCinematic();
        HideCrosshair();
        delete weapon;
        weapon = nullptr;

        // The weapon entities reach clients through snapshots: only the server removes them.
        if (!gameLocal.isClient) {
            for (hxEntityHandle* model : {&weaponViewModel, &weaponWorldModel}) {
                hxEntity* entity = model->GetEntity();
                if (entity != nullptr && entity != this) delete entity;
                *model = hxEntityHandle();
            }
        }
    } else {
        // Without any player model declared the choice could only end the map for want of a
        // default: the player keeps what it shows.
        if (declManager != nullptr && declManager->GetNumDecls(DECL_PLAYERMODEL) > 0) UpdateModelSetup(true);
        currentWeapon = -1;
        Reveal();
        if (gameLocal.world != nullptr) gameLocal.world->spawnArgs.Set("no_Weapons", "0");
        Give("weapon", spawnArgs.GetString("def_weapon0"));
        weaponsDisabled = false;
        weaponEnabled = true;
        if (weapon != nullptr) weapon->ExitCinematic();
        if (hxUserInterface* gui = CursorGui()) gui->ForwardNamedEvent("showCrossCombat");
        RefreshWeaponDisplay(-1);
    }

    SetClipModel(elsewhere);

    if (elsewhere) {
        physicsObj.AssignContents(0);
        physicsObj.AssignMovementType(PLAYER_MOVE_SPECTATOR);
        physicsObj.AssignClipMask(ELSEWHERE_CLIP_MASK);
    }
}
