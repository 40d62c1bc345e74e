// hxIconManager: the team-mate, chat and award icons over the players a client sees.
#include "matchmod/player/IconManager.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"

#include <algorithm>

// Keeps three kinds of icon for each client slot: one team icon, one chat icon and a list of timed
// icons. Each frame UpdateIcons creates, moves or frees them from the players' present state, then
// lays out the timed ones in a row. Team icons go first, because the chat icons and the row are
// raised by the height of a team icon that is shown. Expired timed icons are removed before the
// layout, so the row is centred on those that remain. AddIcon starts a timed icon and ClearIcons
// drops everything.
hxIconManager iconManagerLocal;

// The engine's client frame asks for the icons once a frame.
void hxGameLocal::ClientUpdateIcons() { iconManagerLocal.UpdateIcons(); }

namespace {

// The icon material and height keys by team: the first team's, else the second's.
const char* TeamIconMaterialKey(int team) { return team == 0 ? "mtr_team_icon_marine" : "mtr_team_icon_vornak"; }
const char* TeamIconHeightKey(int team) { return team == 0 ? "team_icon_height_marine" : "team_icon_height_vornak"; }

// The slot must lie within the entity table. The type is tested before the cast, so an empty slot
// and an entity of another kind both give null.
hxPlayer* SlotPlayer(int slot) {
    hxEntity* entity = gameLocal.entities[slot];
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

bool MissingFromSnapshot(const hxEntity* entity) { return entity->HasFlag(EF_SNAPSHOT_STALE); }

// A slot other than the local client's whose player is in the latest snapshot and in the game.
hxPlayer* EligiblePlayer(int slot) {
    if (slot == gameLocal.localClientNum) return nullptr;
    hxPlayer* player = SlotPlayer(slot);
    if (player == nullptr || MissingFromSnapshot(player) || !gameLocal.IsClientInGame(slot)) return nullptr;
    return player;
}

// The height is read from the player's spawn arguments on each call and is zero when the key is
// not set.
hxVec3 IconBase(const hxPlayer* player) {
    hxVec3 height(0.0f, 0.0f, 0.0f);
    player->spawnArgs.GetVector(TeamIconHeightKey(player->team), "0 0 0", height);
    return player->physics->OriginOf(0) + height;
}

// Whose eyes the local view looks through: the followed player's while spectating.
const hxPlayer* Viewer(const hxPlayer* local) {
    if (!local->spectating) return local;
    const int followed = local->followedClient;
    // The followed number is checked before it is used as a slot. Null means there are no eyes to
    // look through, which callers must allow for.
    return followed >= 0 && followed < MAX_CLIENTS ? SlotPlayer(followed) : nullptr;
}

// The view that must not show the icon: the viewer's own, so it never sees an icon over itself.
int IconViewNumber(const hxPlayer* player, const hxPlayer* viewer) {
    // One is added so that entity 0 gives 1, as 0 stands for no view at all.
    return player == viewer ? player->entityNumber + 1 : 0;
}

}  // namespace

// Gives -1 when there is no local player or nobody is being followed.
int hxIconManager::ViewerTeam(const hxPlayer* local) {
    const hxPlayer* viewer = local != nullptr ? Viewer(local) : nullptr;
    return viewer != nullptr ? viewer->team : -1;
}

// Reads through renderView without a test; the callers return early when it is not there.
hxMat3 hxIconManager::ViewAxis(hxPlayer* local) { return local->renderView->viewAxis; }

void hxIconManager::UpdateIcons() {
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local == nullptr || !local->renderView) return;
    UpdateTeamIcons();
    UpdateChatIcons();
    UpdateTimedIcons();
    LayOutTimedIcons(ViewAxis(local));
}

void hxIconManager::UpdateTeamIcons() {
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local == nullptr || !local->renderView) return;
    if (!gameLocal.isMultiplayer || !hxMultiplayerGame::IsTeamGame(gameLocal.gameType)) return;
    const int viewerTeam = ViewerTeam(local);
    const hxPlayer* viewer = Viewer(local);
    const hxMat3 axis = ViewAxis(local);
    for (int slot = 0; slot < ICON_CLIENTS; slot++) {
        hxPlayer* player = EligiblePlayer(slot);
        // EligiblePlayer rules out the local slot, so no team icon floats over the local player.
        // While spectating none is shown, even for the followed player's team.
        const bool show = player != nullptr && !local->spectating && player->team == viewerTeam &&
                          !player->IsConcealed() && (player->stateFlags & PLAYER_STATE_DEAD) == 0;
        if (!show) {
            teamIcons[slot].FreeIcon();
            continue;
        }
        // A handle of -1 means the icon isn't created. Creation happens once, when it first shows;
        // after that each frame just moves it.
        if (teamIcons[slot].GetHandle() == -1) {
            teamIcons[slot].CreateIcon(player->spawnArgs.GetString(TeamIconMaterialKey(player->team)),
                                   IconViewNumber(player, viewer));
        }
        teamIcons[slot].UpdateIcon(IconBase(player), axis);
    }
}

void hxIconManager::UpdateChatIcons() {
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local == nullptr || !local->renderView) return;
    const hxMat3 axis = ViewAxis(local);
    for (int slot = 0; slot < ICON_CLIENTS; slot++) {
        if (slot == gameLocal.localClientNum) continue;
        hxPlayer* player = SlotPlayer(slot);
        if (player == nullptr || MissingFromSnapshot(player) || !player->isChatting || player->IsConcealed() ||
            player->physicsObj.State().moveType == PLAYER_MOVE_DEAD) {
            chatIcons[slot].FreeIcon();
            continue;
        }
        // A chatting player in another instance gets no icon, as the local player doesn't share
        // that place.
        if (!gameLocal.IsClientInGame(slot) || player->CurrentInstance() != local->CurrentInstance()) {
            chatIcons[slot].FreeIcon();
            continue;
        }
        if (chatIcons[slot].GetHandle() == -1) {
            // The viewer may be the followed player: while spectating client 3, a chat icon over
            // client 3 gets number 4 and stays out of that view.
            const int view = IconViewNumber(player, Viewer(local));
            chatIcons[slot].CreateIcon(player->spawnArgs.GetString("mtr_icon_chatting"), view);
        }
        // Above the tallest award icon, or the team-mate icon when that is taller.
        float extra = 0.0f;
        for (int i = 0; i < iconList[slot].Num(); i++) extra = std::max(extra, float(iconList[slot][i].icon->SpriteHeight()));
        if (teamIcons[slot].GetHandle() != -1) extra = std::max(extra, float(teamIcons[slot].SpriteHeight()));
        chatIcons[slot].UpdateIcon(IconBase(player) + hxVec3(0.0f, 0.0f, extra), axis);
    }
}

void hxIconManager::UpdateTimedIcons() {
    for (int slot = 0; slot < ICON_CLIENTS; slot++) {
        const hxPlayer* player = SlotPlayer(slot);
        const bool missing = gameLocal.entities[slot] != nullptr && MissingFromSnapshot(gameLocal.entities[slot]);
        hxList<TimedIcon>& list = iconList[slot];
        for (int i = 0; i < list.Num();) {
            // The end time itself still counts: an icon ending at 5000 stays at 5000 and goes at
            // 5001. A player missing from the snapshot loses the icons at once, while those of a
            // slot without a player run out their time.
            if (list[i].endTime < gameLocal.gameTime || (player != nullptr && missing)) {
                list[i].icon->FreeIcon();
                delete list[i].icon;
                // The index isn't advanced after a removal, because the next icon has moved into
                // this place.
                list.RemoveIndex(i);
            } else {
                i++;
            }
        }
    }
}

void hxIconManager::LayOutTimedIcons(const hxMat3& viewAxis) {
    // The view's right axis is the negated left one.
    const hxVec3 right = -viewAxis[1];
    for (int slot = 0; slot < ICON_CLIENTS; slot++) {
        // Icons in the local client's slot are not placed here, though UpdateTimedIcons still ends
        // them.
        if (slot == gameLocal.localClientNum || iconList[slot].Num() == 0) continue;
        const hxPlayer* player = SlotPlayer(slot);
        if (player == nullptr || player->IsConcealed()) continue;
        float width = 0.0f;
        const hxList<TimedIcon>& list = iconList[slot];
        for (int i = 0; i < list.Num(); i++) width += float(list[i].icon->SpriteWidth());
        hxVec3 base = IconBase(player);
        if (teamIcons[slot].GetHandle() != -1) base.z += float(teamIcons[slot].SpriteHeight());
        // Starts at the left end of the row and places each icon by its centre. Widths 16 and 32
        // make 48, so the offset starts at -24; the centres fall at -16 and 8, and the row runs
        // from -24 to 24.
        float offset = -width / 2.0f;
        for (int i = 0; i < list.Num(); i++) {
            const float w = float(list[i].icon->SpriteWidth());
            list[i].icon->UpdateIcon(base + right * (offset + w / 2.0f), viewAxis);
            offset += w;
        }
    }
}

// The material key is looked up in the local player's spawn arguments, not in those of the client
// who gets the icon. A client number outside the slots, or no local player, adds nothing.
void hxIconManager::AddIcon(int clientNum, const char* materialKey) {
    if (clientNum < 0 || clientNum >= ICON_CLIENTS) return;
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local == nullptr) return;
    if (iconList[clientNum].GetGranularity() != 16) iconList[clientNum].SetGranularity(16);
    TimedIcon timed;
    timed.icon = new hxPlayerIcon;
    timed.endTime = gameLocal.gameTime + TIMED_ICON_MSEC;
    // The list takes a copy of the pair, but both copies point to the same icon, so creating it
    // afterwards through the local one works. The list owns the icon from here on.
    iconList[clientNum].Append(timed);
    const int view = clientNum == gameLocal.localClientNum ? clientNum + 1 : 0;
    timed.icon->CreateIcon(local->spawnArgs.GetString(materialKey != nullptr ? materialKey : ""), view);
}

void hxIconManager::ClearIcons() {
    for (int slot = 0; slot < ICON_CLIENTS; slot++) {
        for (int i = 0; i < iconList[slot].Num(); i++) {
            // FreeIcon comes before the delete, as it needs the icon object. Team and chat icons
            // are members, so they are freed but not deleted and can be created again.
            iconList[slot][i].icon->FreeIcon();
            delete iconList[slot][i].icon;
        }
        iconList[slot].Clear();
        teamIcons[slot].FreeIcon();
        chatIcons[slot].FreeIcon();
    }
}

hxIconManager::~hxIconManager() {
    for (int slot = 0; slot < ICON_CLIENTS; slot++) {
        // The lists hold raw pointers, so the icons have to be deleted one by one before the list
        // is cleared.
        for (int i = 0; i < iconList[slot].Num(); i++) delete iconList[slot][i].icon;
        iconList[slot].Clear();
    }
}
