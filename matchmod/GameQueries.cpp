// Small questions the rest of the game asks the game-local object: who last alerted the AI,
// the match's buying and weapon-stay rules, whether a client plays, and unique viewer names.
#include "baselib/text/Str.h"
#include "framework/CVarSystem.h"
#include "matchmod/GameCvars.h"
#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"

#include <algorithm>

namespace {

// Game types that may buy: team deathmatch, capture the flag, dead zone.
bool GameTypeBuys(int type) { return type == 3 || type == 4 || type == 8; }

hxEntity* AlertWhileCurrent(const hxEntityHandle& handle, int until) {
    if (until < gameLocal.gameTime) return nullptr;
    return handle.GetEntity();
}

}  // namespace

void hxGameLocal::AlertAI(hxEntity* entity) {
    if (entity == nullptr) {
        lastAIAlertActor.SetSpawnId(0);
        lastAIAlertActorTime = 0;
        lastAIAlertEntity.SetSpawnId(0);
        lastAIAlertEntityTime = 0;
        return;
    }
    // Counts through the frame it was raised in and the next one.
    if (entity->IsActor()) {
        lastAIAlertActor.Set(entity);
        lastAIAlertActorTime = gameTime + frameMsec;
    } else {
        lastAIAlertEntity.Set(entity);
        lastAIAlertEntityTime = gameTime + frameMsec;
    }
}

hxEntity* hxGameLocal::GetAlertActor() const { return AlertWhileCurrent(lastAIAlertActor, lastAIAlertActorTime); }

hxEntity* hxGameLocal::GetAlertEntity() const {
    return AlertWhileCurrent(lastAIAlertEntity, lastAIAlertEntityTime);
}

bool hxGameLocal::IsBuyingEnabled() const {
    return serverInfo.GetInt("si_isBuyingEnabled") != 0 && GameTypeBuys(gameType);
}

bool hxGameLocal::IsWeaponsStayOn() const {
    if (isMultiplayer && buyingEnabled) return false;
    return serverInfo.GetInt("si_weaponStay", "0") != 0;
}

bool hxGameLocal::IsClientPlaying(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return false;
    hxEntity* entity = entities[clientNum];
    if (entity == nullptr || !entity->IsType(hxPlayer::Type)) return false;
    const hxPlayer* player = static_cast<const hxPlayer*>(entity);
    return !player->spectating && !player->IsDead();
}

void hxGameLocal::SetSkill(int value) { g_skill.SetInteger(std::clamp(value, 0, 3)); }

hxDict* hxGameLocal::SetViewerUserInfo(int viewerNum, const hxDict* info) {
    const int maxViewers = std::max(0, cvarSystem->GetCVarInteger("ri_maxViewers"));
    const int oldCount = viewerInUse.Num();
    viewerUserInfo.SetNum(maxViewers);
    viewerInUse.SetNum(maxViewers);
    for (int i = oldCount; i < maxViewers; i++) viewerInUse[i] = false;
    if (viewerNum < 0 || viewerNum >= maxViewers || info == nullptr) return nullptr;

    hxDict& record = viewerUserInfo[viewerNum];
    record = *info;
    viewerInUse[viewerNum] = true;

    bool changed = false;
    hxStr name = record.GetString("ui_name");
    if (hxStr::IsNumeric(name.Text())) {
        name.AppendChar('_');
        changed = true;
    }
    for (int i = 0; i < maxViewers; i++) {
        if (i == viewerNum || !viewerInUse[i]) continue;
        if (hxStr::CompareNoCase(viewerUserInfo[i].GetString("ui_name"), name.Text()) != 0) continue;
        name.AppendChar('_');
        changed = true;
        i = -1;   // the new name may meet an earlier viewer again
    }
    if (!changed) return nullptr;
    record.Set("ui_name", name.Text());
    correctedUserInfo = record;
    return &correctedUserInfo;
}
