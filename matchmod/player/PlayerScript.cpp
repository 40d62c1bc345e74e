// The player's script events and the small entity and actor operations it overrides: what
// scripts and the rest of the game reach the player through, besides its move, view and HUD.
#include "matchmod/player/Player.h"

#include "baselib/math/Math.h"
#include "framework/aas/AASFile.h"
#include "framework/console/CVarSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/Mover.h"
#include "matchmod/mover/Elevator.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/entity/ClientModel.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/script/Thread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Defined beside the player's event table (Player.cpp).
extern const hxEventDef EV_PlayerDamageOverTimeEffect;

namespace {

// Ground searched below the player for its navigation locations, and the top of the agent box.
constexpr float NAVIGATION_SEARCH_DISTANCE = 64.0f;
constexpr float NAVIGATION_BOX_TOP = 32.0f;
constexpr float MOVE_DIRECTION_MAX_LENGTH = 1024.0f;
constexpr int DEATH_FADE_DELAY_MS = 1000;
// The shader parameter that holds the time the dead body began to dissolve.
constexpr int DEATH_FADE_PARM = 7;

// The script's float held inside [lo, hi] before it becomes an int: a value such as 1e20 does
// not fit an int, and NaN compares false with everything, so it takes the floor.
int ClampScriptValue(float value, int lo, int hi) {
    hi = std::max(hi, lo);
    if (!(value >= float(lo))) return lo;
    if (value >= float(hi)) return hi;
    return static_cast<int>(value);
}

}  // namespace

// =============================================================================================
// Script events
// =============================================================================================

void hxPlayer::Event_DisableWeapon() {
    weaponsDisabled = true;
    weaponEnabled = false;
    if (weapon != nullptr) weapon->EnterCinematic();
    HideCrosshair();
}

void hxPlayer::Event_GetWeaponEntity() { hxThread::ReturnEntity(weaponViewModel.GetEntity()); }

void hxPlayer::Event_ApplyImpulse(hxEntity*, const hxVec3* point, const hxVec3* impulse) {
    if (point == nullptr || impulse == nullptr) return;
    physicsObj.ApplyImpulseAt(0, *point, *impulse);
}

void hxPlayer::Event_SetHealth(float value) { health = ClampScriptValue(value, 1, inventory.maxHealth); }

void hxPlayer::Event_SetArmor(float value) { inventory.armor = ClampScriptValue(value, 0, inventory.maxArmor); }

void hxPlayer::Event_SetExtraProjPassEntity(hxEntity* entity) {
    extraProjPassEntity = hxEntityHandle();
    if (entity != nullptr) extraProjPassEntity.Set(entity);
}

void hxPlayer::Event_DamageOverTimeEffect(int endTime, int interval, const char* damageDefName) {
    const hxDict* def = damageDefName != nullptr ? gameLocal.FindEntityDefDict(damageDefName, false) : nullptr;
    if (def == nullptr) return;
    if (const wzDeclEffect* effect = gameLocal.GetEffect(*def, "fx_dot", nullptr)) {
        auto* crawl = new wzClientCrawlEffect(effect, weaponViewModel.GetEntity(), interval, nullptr);
        crawl->Play(gameLocal.gameTime, false, hxVec3(0.0f, 0.0f, 0.0f));
    }
    // A zero or negative interval would post itself again within the same frame, for ever.
    if (interval <= 0) return;
    if (endTime != -1 && endTime < gameLocal.gameTime + interval) return;
    // Posted as the registered definition of the name, which the queue's look-ups compare with.
    const hxEventDef* event = hxEventDef::EventAt(EV_PlayerDamageOverTimeEffect.GetEventNum());
    PostEventAfterMs(event != nullptr ? event : &EV_PlayerDamageOverTimeEffect, interval, endTime, interval,
                     damageDefName);
}

// =============================================================================================
// Entity and actor overrides
// =============================================================================================

// The actor's: the head, what is bound to the body and its lights go and come with it.
void hxPlayer::Conceal() {
    hxActor::Conceal();
    HideWeaponIfShown();
}

void hxPlayer::Reveal() {
    hxActor::Reveal();
    ShowWeaponIfHidden();
}

void hxPlayer::ProjectDecalOnClientModel(const hxVec3& point, const hxVec3& direction, float size,
                                         const char* material) {
    hxEntityHandle handle;
    handle.SetSpawnId(headClientModel);
    wzClientEntity* head = gameLocal.ClientEntityFromHandle(handle);
    if (head == nullptr || !head->IsType(wzClientModel::Type)) return;
    static_cast<wzClientModel*>(head)->ProjectOverlay(point, direction, size, material);
}

hxEntity* hxPlayer::ElevatorUnderfoot(const hxEntity*) const {
    hxEntity* ground = physicsObj.GroundEntity();
    // Bind chains are short and acyclic; the bound guards a damaged one.
    for (int depth = 0; ground != nullptr && depth < MAX_GENTITIES; depth++) {
        hxEntity* master = ground->bindMaster.GetEntity();
        if (master == nullptr) break;
        ground = master;
    }
    return ground != nullptr && ground->IsType(hxElevator::Type) ? ground : nullptr;
}

void hxPlayer::NavigationLocation(const hxAAS* aas, hxVec3& point, int& area) const {
    for (int i = 0; i < gameLocal.NumAAS() && i < navigationLocations.Num(); i++) {
        if (gameLocal.GetAAS(i) != aas || aas == nullptr) continue;
        area = navigationLocations[i].area;
        point = navigationLocations[i].point;
        return;
    }
    area = 0;
    point = physicsObj.OriginOf(0);
}

// =============================================================================================
// Other operations
// =============================================================================================

void hxPlayer::SelectPreviousWeapon() {
    if (spectating) return;
    if (previousWeapon < 0 || previousWeapon >= MAX_WEAPONS) return;
    if ((uint32_t(inventory.weapons) & (1u << previousWeapon)) == 0) return;
    idealWeapon = previousWeapon;
}

void hxPlayer::HideWeaponIfShown() {
    if (weapon != nullptr && !weapon->Hiding()) weapon->BeginHide();
}

void hxPlayer::ShowWeaponIfHidden() {
    if (weapon != nullptr && weapon->Hiding()) weapon->RaiseWeapon();
}

bool hxPlayer::IsFollowedByLocalPlayer() const {
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    return local != nullptr && local->spectating && local->followedClient == entityNumber;
}

hxVec3 hxPlayer::TintFromHsv(float hue, float saturation, float value) {
    hue = std::clamp(hue, 0.0f, 360.0f);
    saturation = std::clamp(saturation, 0.0f, 1.0f);
    value = std::clamp(value, 0.75f, 1.0f);
    if (saturation == 0.0f) return hxVec3(value, value, value);
    float sector = hue / 60.0f;
    if (sector >= 6.0f) sector = 0.0f;
    const int i = static_cast<int>(sector);
    const float f = sector - float(i);
    const float p = value * (1.0f - saturation);
    const float q = value * (1.0f - saturation * f);
    const float t = value * (1.0f - saturation * (1.0f - f));
    switch (i) {
        case 0: return hxVec3(value, t, p);
        case 1: return hxVec3(q, value, p);
        case 2: return hxVec3(p, value, t);
        case 3: return hxVec3(p, q, value);
        case 4: return hxVec3(t, p, value);
        default: return hxVec3(value, p, q);
    }
}

bool hxPlayer::PredictionErrorDecayActive() const {
    return gameLocal.isClient && net_predictionErrorDecay.FloatValue() > 0.0f;
}

void hxPlayer::UpdateGravity() { physicsObj.AssignGravity(gameLocal.GetCurrentGravity(this)); }

void hxPlayer::ApplyMovementCvars() {
    if (gameLocal.isMultiplayer && !gameLocal.isServer) return;
    if (cvarSystem == nullptr) return;
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("pm_"); kv != nullptr; kv = spawnArgs.MatchPrefix("pm_", kv)) {
        // Only the movement variables: a key is the name of a "pm_" variable, nothing else.
        if (cvarSystem->FindCVar(kv->Key().Text()) == nullptr) continue;
        cvarSystem->SetCVarString(kv->Key().Text(), kv->Value().Text());
    }
}

void hxPlayer::SetNavigationLocations() {
    navigationLocations.SetNum(gameLocal.NumAAS());
    // Without navigation files there is no ground to look for.
    if (gameLocal.NumAAS() == 0) return;
    hxVec3 ground;
    if (!GroundPointWithin(NAVIGATION_SEARCH_DISTANCE, ground)) ground = physicsObj.OriginOf(0);
    for (int i = 0; i < gameLocal.NumAAS(); i++) {
        NavigationSpot& location = navigationLocations[i];
        location.area = 0;
        location.point = ground;
        const hxAAS* aas = gameLocal.GetAAS(i);
        const hxAASSettings* settings = aas != nullptr ? aas->AreaSettings() : nullptr;
        if (settings == nullptr || settings->numBoundingBoxes < 1) continue;
        hxBounds agent = settings->boundingBoxes[0];
        agent[1].z = NAVIGATION_BOX_TOP;
        location.area = aas->ReachableAreaAtPoint(ground, agent, AREA_REACHABLE_WALK);
        // The search may find an area beside the ground point: the stored point is moved into it.
        if (location.area != 0) aas->PushPointIntoArea(location.area, location.point);
    }
}

void hxPlayer::UpdateNavigationLocations() {
    if (gameLocal.NumAAS() == 0) return;
    hxVec3 ground;
    if (!GroundPointWithin(NAVIGATION_SEARCH_DISTANCE, ground)) return;
    if (navigationLocations.Num() != gameLocal.NumAAS()) navigationLocations.SetNum(gameLocal.NumAAS());
    for (int i = 0; i < gameLocal.NumAAS(); i++) {
        const hxAAS* aas = gameLocal.GetAAS(i);
        const hxAASSettings* settings = aas != nullptr ? aas->AreaSettings() : nullptr;
        if (settings == nullptr || settings->numBoundingBoxes < 1) continue;
        hxBounds agent = settings->boundingBoxes[0];
        agent[1].z = NAVIGATION_BOX_TOP;
        const int area = aas->ReachableAreaAtPoint(ground, agent, AREA_REACHABLE_WALK);
        if (area == 0) continue;
        navigationLocations[i].area = area;
        navigationLocations[i].point = ground;
        aas->PushPointIntoArea(area, navigationLocations[i].point);
    }
}

void hxPlayer::SmoothMoveDirection(const hxVec3& direction, float weight) {
    if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f) return;
    hxVec3& stored = smoothedMoveDirection;
    if (stored.x == 0.0f && stored.y == 0.0f && stored.z == 0.0f) {
        stored = direction;
        return;
    }
    const float length = std::clamp(stored.Length(), 0.0f, MOVE_DIRECTION_MAX_LENGTH);
    // A weight of -1 would divide by zero: the new direction alone then.
    const float divisor = weight + 1.0f;
    hxVec3 blended = divisor != 0.0f ? (stored * weight + direction) * (1.0f / divisor) : direction;
    if (blended.Normalize() == 0.0f) return;
    stored = blended * length;
}

void hxPlayer::UpdateDeathSkin(bool flag) {
    if (!gameLocal.isMultiplayer && !g_testDeath.BoolValue()) return;
    const int now = gameLocal.gameTime;
    if (health <= 0) {
        if (!deathFadeStarted && deathFadeTime == 0) {
            deathFadeTime = now + DEATH_FADE_DELAY_MS;
            deathFadeEarly = flag;
        }
        if (combatModelRemovalTime != 0 && combatModelRemovalTime < now) {
            EnableCombatModel(false);
            combatModelRemovalTime = 0;
        }
        return;
    }
    // Alive: body and head lose the dissolve.
    renderEntity.noShadow = false;
    renderEntity.shaderParms[DEATH_FADE_PARM] = 0.0f;
    if (hxRenderEntityParms* head = HeadRenderEntity()) head->shaderParms[DEATH_FADE_PARM] = 0.0f;
    RefreshVisualsAndSound();
    deathFadeStarted = false;
    combatModelRemovalTime = 0;
}
