// The entity's damage: forwarding, the health it loses, the team rule between attacker and
// target, whether an explosion reaches it and the push damage gives.
#include "matchmod/entity/Entity.h"

#include "baselib/geometry/Bounds.h"
#include "collision/CollisionModel.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/ai/AI.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"

#include <algorithm>
#include <cstdint>

namespace {

// Health never goes below this, however hard the blow.
constexpr int64_t MIN_HEALTH = -999;
// Offsets of the trials after the centre, in the order they are tried.
constexpr float REACH_OFFSET = 15.0f;
// Solid contents: what blocks an explosion.
constexpr int REACH_TRACE_MASK = 1;

// The team games, where team damage can be switched off; type 7 is not one of them.
bool IsTeamGameType(int gameType) { return (gameType >= 3 && gameType <= 6) || gameType == 8; }

}  // namespace

void hxEntity::ApplyDamagePush(hxEntity* pusher, int id, const hxVec3& point, const hxVec3& direction,
                               const hxDict& damageDef) {
    const float push = damageDef.GetFloat("push", "5000");
    ApplyImpulseAt(pusher, id, point, direction * push);
}

bool hxEntity::ReachableForDamage(const hxVec3& origin, hxVec3& damagePoint, const hxEntity* ignore) const {
    const hxVec3 centre = physics->WorldBoundsOf(-1).GetCenter();
    struct Trial {
        hxVec3 offset;
        bool ignoresEntity;
    };
    const Trial trials[] = {
        {hxVec3(0.0f, 0.0f, 0.0f), true},
        {hxVec3(REACH_OFFSET, REACH_OFFSET, 0.0f), true},
        {hxVec3(REACH_OFFSET, -REACH_OFFSET, 0.0f), true},
        {hxVec3(-REACH_OFFSET, REACH_OFFSET, 0.0f), true},
        {hxVec3(-REACH_OFFSET, -REACH_OFFSET, 0.0f), true},
        {hxVec3(0.0f, 0.0f, REACH_OFFSET), false},
        {hxVec3(0.0f, 0.0f, -REACH_OFFSET), false},
    };
    for (const Trial& trial : trials) {
        hxTrace trace{};
        trace.fraction = 1.0f;
        const hxVec3 end = centre + trial.offset;
        trace.endPosition = end;
        gameLocal.TracePoint(this, trace, origin, end, REACH_TRACE_MASK, trial.ignoresEntity ? ignore : nullptr);
        if (trace.fraction >= 1.0f || gameLocal.GetTraceEntity(trace) == this) {
            damagePoint = trace.endPosition;
            return true;
        }
    }
    return false;
}

void hxEntity::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                             const char* damageDefName, float damageScale, int location) {
    if (hxEntity* forward = forwardDamageEnt.GetEntity(); forward != nullptr && forward != this) {
        forward->ReceiveDamage(inflictor, attacker, direction, damageDefName, damageScale, location);
        return;
    }
    if (!HasFlag(EF_TAKEDAMAGE)) return;
    if (inflictor == nullptr) inflictor = gameLocal.world;
    if (attacker == nullptr) attacker = gameLocal.world;

    const hxDict* def = damageDefName != nullptr ? gameLocal.FindEntityDefDict(damageDefName, false) : nullptr;
    if (def == nullptr) {
        gameLocal.Error("Unknown damageDef '%s'\n", damageDefName != nullptr ? damageDefName : "");
        return;
    }
    int damage = def->GetInt("damage", "0");
    if (attacker != nullptr) attacker->NoteDamageDealt(this, inflictor, damage);
    if (damage == 0) return;

    // In 64 bits: a damage near the 32-bit limit must not wrap a dying entity back to health.
    const int64_t left = static_cast<int64_t>(health) - static_cast<int64_t>(damage);
    if (left > 0) {
        health = static_cast<int>(std::min<int64_t>(left, INT32_MAX));
        ReactToPain(inflictor, attacker, damage, direction, location);
        return;
    }
    health = static_cast<int>(std::max(left, MIN_HEALTH));
    OnKilled(inflictor, attacker, damage, direction, location);
}

bool hxEntity::DamageAllowedBetween(const hxEntity* attacker, const hxEntity* target) const {
    if (gameLocal.isMultiplayer) {
        if (!IsTeamGameType(gameLocal.gameType)) return true;
        if (cvarSystem != nullptr && cvarSystem->GetCVarBool("si_teamDamage")) return true;
        if (attacker == nullptr || target == nullptr) return true;
        if (!attacker->IsType(hxPlayer::Type) || !target->IsType(hxPlayer::Type)) return true;
        return static_cast<const hxPlayer*>(attacker)->team != static_cast<const hxPlayer*>(target)->team;
    }
    // A hit on a figure's part counts as one on the figure.
    if (target != nullptr && target->IsType(hxAFAttachment::Type)) {
        target = static_cast<const hxAFAttachment*>(target)->OwnerBody();
    }
    if (attacker != nullptr && target != nullptr && attacker->IsType(hxActor::Type) && target->IsType(hxAI::Type)) {
        return static_cast<const hxActor*>(attacker)->team != static_cast<const hxActor*>(target)->team;
    }
    return true;
}
