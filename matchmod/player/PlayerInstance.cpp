// hxPlayer: moving between map instances (tourney arenas), on the server and as seen by a client.
#include "baselib/text/Str.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/game/GameLanguageText.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/Instance.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Weapon.h"

namespace {

// Moves a player from one map instance to another and keeps arena, clip world and announcements in
// step. JoinInstance leads: it adds the instance if there is none, sets the arena, then the
// instance, and at last lets the instance send its message to the player, a step repeater clients
// leave out. SetArena touches the screen and the announcer only for the local player.
constexpr int LAST_INSTANCE = 7;
// One past the last instance: SetArena accepts it and shows a notice of its own, while
// JoinInstance warns about it.
constexpr int WAITING_ARENA = 8;
// The eight arena announcements.
constexpr int FIRST_ARENA_SOUND = 38;
constexpr int LAST_ARENA_SOUND = 45;

}  // namespace

void hxPlayer::JoinInstance(int id) {
    if (id == CurrentInstance()) return;
    if (id < 0 || id > LAST_INSTANCE) {
        gameLocal.Warning("hxPlayer::JoinInstance() - Invalid instance %d specified\n", id);
        // A negative number would ask the game for "the next free instance".
        if (id < 0) return;
    }
    const bool local = gameLocal.GetLocalPlayer() == this;
    // The count is tested first, so that the slot is read only if it exists: id 3 needs at least 4
    // entries.
    if (gameLocal.NumInstances() < id + 1 || gameLocal.instances[id] == nullptr) {
        gameLocal.AddInstance(id, false);
        // SetInstance has not run yet, so this refreshes the view of the instance the player is
        // still in.
        if (local) gameLocal.multiplayerGame.RefreshInstanceVisibility(CurrentInstance());
    }
    if (id != arena) SetArena(id);
    SetInstance(id);

    if (gameLocal.isClient && gameLocal.IsRepeaterClient()) {
        if (local) gameLocal.multiplayerGame.RefreshInstanceVisibility(id);
        return;
    }
    // Tested again, since the slot may still be empty after the attempt to add the instance.
    if (id < gameLocal.NumInstances() && gameLocal.instances[id] != nullptr) gameLocal.instances[id]->SendMessageTo(this);
}

void hxPlayer::SetArena(int id) {
    if (id == arena) return;
    arena = id;
    if (gameLocal.GetLocalPlayer() != this) return;
    if (gameLocal.gameType != hxMultiplayerGame::GAME_TOURNEY || id < 0 || id > WAITING_ARENA) return;

    // Arenas are numbered from 0 here but shown from 1: id 2 reads as 3.
    const hxStr notice = id == WAITING_ARENA ? hxStr(LocalizedText("#str_107271"))
                                             : FillLanguageText(LocalizedText("#str_107270"), {id + 1});
    SetMainNotice(notice.Text(), false);
    gameLocal.multiplayerGame.tourneyGui.ArenaSelect(id, 0);
    // Announcements still queued for an earlier arena go first, so quick changes do not pile up.
    // Arena 2 then schedules sound 38 + 2 = 40.
    gameLocal.multiplayerGame.RemoveAnnouncerSoundRange(FIRST_ARENA_SOUND, LAST_ARENA_SOUND);
    gameLocal.multiplayerGame.ScheduleAnnouncerSound(FIRST_ARENA_SOUND + arena, static_cast<float>(gameLocal.gameTime));
}

void hxPlayer::AssignClipWorld(int id) {
    clipWorld = id;
    // Changing the number does not move models that are already linked, so body, head and combat
    // models are each unlinked and linked again after it is set.
    if (physics != nullptr) {
        physics->UnlinkClipModels();
        physics->LinkClipModels();
    }
    hxEntity* headEntity = head.GetEntity();
    if (headEntity != nullptr && headEntity->IsType(hxAFAttachment::Type)) {
        auto* attachment = static_cast<hxAFAttachment*>(headEntity);
        attachment->AssignClipWorld(id);
        attachment->UnlinkCombatModel();
        attachment->LinkCombatModel();
    }
    if (weapon != nullptr) {
        if (hxEntity* view = weaponViewModel.GetEntity()) view->AssignClipWorld(id);
        if (hxEntity* world = weaponWorldModel.GetEntity()) world->AssignClipWorld(id);
    }
    UnlinkCombatModel();
    LinkCombatModel();
}

void hxPlayer::ClientInstanceJoin() {
    gameLocal.DeveloperPrintf("hxPlayer::ClientInstanceJoin() - client %d ('%s') is being shown\n", entityNumber,
                              ClientNameForLog());
    // The present state is passed on, so being shown does not switch the player between playing
    // and spectating.
    Spectate(spectating, true);
}

void hxPlayer::ClientInstanceLeave() {
    gameLocal.DeveloperPrintf("hxPlayer::ClientInstanceLeave() - client %d ('%s') is being hidden\n", entityNumber,
                              ClientNameForLog());
    Spectate(spectating, true);
}

const char* hxPlayer::ClientNameForLog() const {
    if (entityNumber == NO_ENTITY_NUM) return "?";
    const hxDict* info = UserInfo();
    return info != nullptr ? info->GetString("ui_name") : "?";
}
