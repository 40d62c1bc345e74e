// The lightning gun's beam: each bolt's effects and save-game block, and the gun's frame update
// that traces the beam, keeps the chain lightning and deals the damage once per fire interval.
#include "matchmod/weapon/LightningBolt.h"

#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mp/StatManager.h"
#include "matchmod/ai/AI.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/weapon/ViewWeapon.h"
#include "matchmod/weapon/WeaponLightningGun.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace lightning {

wzClientEffect* EffectOf(const hxEntityHandle& handle) {
    wzClientEntity* client = gameLocal.ClientEntityFromHandle(handle);
    return client != nullptr && client->IsType(wzClientEffect::Type) ? static_cast<wzClientEffect*>(client) : nullptr;
}

void StopEffect(hxEntityHandle& handle) {
    if (wzClientEffect* effect = EffectOf(handle)) effect->Stop(false);
    handle = hxEntityHandle();
}

void StopAndDelete(hxEntityHandle& handle) {
    if (wzClientEffect* effect = EffectOf(handle)) {
        effect->Stop(false);
        delete effect;
    }
    handle = hxEntityHandle();
}

void StopAndRemoveLater(hxEntityHandle& handle) {
    if (wzClientEffect* effect = EffectOf(handle)) {
        effect->Stop(false);
        effect->PostEventAfterMs(&EV_Remove, IMPACT_REMOVE_DELAY_MS);
    }
    handle = hxEntityHandle();
}

}  // namespace lightning

namespace {

// The direction's axis, or the identity for a zero direction.
hxMat3 AxisAlong(const hxVec3& direction) {
    hxVec3 dir = direction;
    if (dir.Normalize() == 0.0f) return hxMat3::IDENTITY;
    return dir.ToMat3();
}

bool IsZero(const hxVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// In place of looking up and playing a new beam effect where PlayEffect would make none (a
// dedicated server, or a frame run again): the handle cleared and the one chance draw that
// GetEffect takes still taken, so the game's random sequence stays as it was. False elsewhere.
bool NoLocalEffect(hxEntityHandle& handle) {
    if (gameLocal.newFrame && (!gameLocal.isServer || gameLocal.isListenServer)) return false;
    gameLocal.random.RandomFloat();
    handle = hxEntityHandle();
    return true;
}

}  // namespace

wzClientEffect* wzLightningBolt::WorldEffect() const { return lightning::EffectOf(worldEffect); }

wzClientEffect* wzLightningBolt::ImpactEffect() const { return lightning::EffectOf(impactEffect); }

void wzLightningBolt::UpdateEffects(const hxVec3& previousPoint, const hxDict& weaponDefArgs) {
    // The axis of the bolt, from the previous point to this one.
    auto boltAxis = [&] {
        hxVec3 dir = point - previousPoint;
        dir.Normalize();
        return AxisAlong(dir);
    };
    if (wzClientEffect* beam = WorldEffect()) {
        beam->PlaceOrigin(previousPoint);
        beam->PlaceAxis(boltAxis());
        beam->renderEffect.endOrigin = point;
        beam->renderEffect.hasEndOrigin = !IsZero(point);
    } else if (!NoLocalEffect(worldEffect)) {
        const wzDeclEffect* decl = gameLocal.GetEffect(weaponDefArgs, "fx_trail_world", nullptr);
        worldEffect = gameLocal.ClientEntityHandle(gameLocal.PlayEffect(decl, previousPoint, boltAxis(), true, point,
                                                                        false, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f)));
    }

    const hxEntity* hit = target.GetEntity();
    if (hit != nullptr && hit->entityNumber != NO_ENTITY_NUM) {
        if (wzClientEffect* impact = ImpactEffect()) {
            impact->PlaceOrigin(point);
            impact->PlaceAxis(AxisAlong(direction));
        } else if (!NoLocalEffect(impactEffect)) {
            const hxMat3 impactAxis = AxisAlong(direction);
            const wzDeclEffect* decl = gameLocal.GetEffect(weaponDefArgs, "fx_impact", nullptr);
            impactEffect = gameLocal.ClientEntityHandle(gameLocal.PlayEffect(
                decl, point, impactAxis, true, hxVec3(0.0f, 0.0f, 0.0f), false, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f)));
        }
    } else {
        lightning::StopAndRemoveLater(impactEffect);
    }
}

void wzLightningBolt::StopEffects() {
    lightning::StopAndDelete(worldEffect);
    lightning::StopAndRemoveLater(impactEffect);
}

void wzLightningBolt::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(target.GetSpawnId());
    savefile->WriteVec3(point);
    savefile->WriteVec3(direction);
    savefile->WriteObject(WorldEffect());
    savefile->WriteObject(ImpactEffect());
}

void wzLightningBolt::Restore(hxRestoreGame* savefile) {
    int32_t handle = 0;
    savefile->ReadInt(handle);
    target.SetSpawnId(handle);
    savefile->ReadVec3(point);
    savefile->ReadVec3(direction);
    for (hxEntityHandle* effect : {&worldEffect, &impactEffect}) {
        hxClass* object = nullptr;
        savefile->ReadObject(object);
        // Anything but a client effect in that place is a damaged record: no effect.
        const bool isEffect = object != nullptr && object->IsType(wzClientEffect::Type);
        *effect = isEffect ? gameLocal.ClientEntityHandle(static_cast<wzClientEffect*>(object)) : hxEntityHandle();
    }
}

// ---- The beam ------------------------------------------------------------------------------------

namespace {

constexpr const hxVec4 WHITE{1.0f, 1.0f, 1.0f, 1.0f};
// The aim point is moved along gravity by up to this much either way.
constexpr float AIM_JITTER = 10.0f;

// The entity in the trace's contact slot; none when nothing was hit.
hxEntity* ContactEntity(const hxTrace& trace) {
    if (trace.fraction >= 1.0f) return nullptr;
    const int n = trace.contact.entityNumber;
    return n >= 0 && n < MAX_GENTITIES ? gameLocal.entities[n] : nullptr;
}

// A trace that finds no clip world reports nothing hit at its end.
hxTrace TraceBeam(const hxEntity* world, const hxVec3& start, const hxVec3& end, int mask, const hxEntity* pass) {
    hxTrace trace{};
    trace.fraction = 1.0f;
    trace.endPosition = end;
    trace.endOrientation = hxMat3::IDENTITY;
    trace.contact.entityNumber = NO_ENTITY_NUM;
    gameLocal.TracePoint(world, trace, start, end, mask, pass);
    return trace;
}

hxVec3 Direction(const hxVec3& from, const hxVec3& to) {
    hxVec3 dir = to - from;
    dir.Normalize();
    return dir;
}

// Between the middle of its bounds and its eye, moved along its gravity by a fresh random draw.
hxVec3 AimPointOf(hxEntity* target) {
    const hxVec3 center = target->physics->WorldBoundsOf(-1).GetCenter();
    const hxVec3 eye = target->EyePoint();
    hxVec3 aim((center.x + eye.x) * 0.5f, (center.y + eye.y) * 0.5f, (center.z + eye.z) * 0.5f);
    const float r = gameLocal.random.RandomFloat() * 2.0f * AIM_JITTER - AIM_JITTER;
    return aim + target->physics->GravityDirection() * r;
}

// Ms after now, in 64 bits and clamped: a restored time may be anywhere.
int32_t TimeAfter(int now, int ms) { return int32_t(std::clamp<int64_t>(int64_t(now) + ms, INT32_MIN, INT32_MAX)); }

// Truncation toward zero of a single-precision time, clamped to the int range (NaN as the start).
int32_t TruncatedTime(float t) {
    if (!(t > -2147483648.0f)) return INT32_MIN;
    if (t >= 2147483648.0f) return INT32_MAX;
    return int32_t(t);
}

// The entities a chain already links this frame: the main target and a chain's bolts fit in
// place, so a frame takes no storage; a restored chain may hold more.
class LinkedMarks {
public:
    void Mark(const hxEntity* entity) {
        if (count < IN_PLACE) {
            inPlace[count++] = entity;
        } else {
            more.push_back(entity);
        }
    }
    bool Has(const hxEntity* entity) const {
        return std::find(inPlace, inPlace + count, entity) != inPlace + count ||
               std::find(more.begin(), more.end(), entity) != more.end();
    }

private:
    static constexpr int IN_PLACE = 1 + wzWeaponLightningGun::MAX_CHAIN_BOLTS;
    const hxEntity* inPlace[IN_PLACE] = {};
    int count = 0;
    std::vector<const hxEntity*> more;
};

}  // namespace

void wzWeaponLightningGun::ClearChain() {
    for (int i = 0; i < chain.Num(); i++) chain[i].StopEffects();
    chain.Clear();
}

void wzWeaponLightningGun::UpdateBeam() {
    const bool on = owner != nullptr && (flagsA & WFA_ATTACK_HELD) != 0 && IsReady() && AmmoAvailable() != 0;
    if (!on) {
        lightning::StopEffect(viewBeam);
        mainBolt.StopEffects();
        ClearChain();
        return;
    }
    const int now = gameLocal.gameTime;
    const hxVec3 end = playerViewOrigin + range * playerViewAxis[0];
    const hxTrace trace = TraceBeam(owner, playerViewOrigin, end, BEAM_CONTENT_MASK, owner);

    hxVec3 beamStart;
    hxMat3 beamAxis;
    JointTransform(JOINT_VIEW_MODEL, ui_showGun.BoolValue() ? barrelJointView : hideGunFlashJoint, beamStart, beamAxis,
                   hxVec3(0.0f, 0.0f, 0.0f));

    mainBolt.point = trace.endPosition;
    mainBolt.direction = trace.contact.normal;
    mainBolt.target = hxEntityHandle(ContactEntity(trace));

    UpdateChainLightning();
    UpdateBeamEffects(beamStart);
    MuzzleFlash();
    if (!gameLocal.isClient && now >= nextAttackTime) DamagePulse(beamStart, trace.endPosition);
    if (now > nextCrawlTime) {
        nextCrawlTime = TimeAfter(now, SecondsToMs(float(std::atof(spawnArgs.GetString("crawlDelay", ".3")))));
    }
}

void wzWeaponLightningGun::DamagePulse(const hxVec3& beamStart, const hxVec3& traceEnd) {
    if (owner == nullptr) return;
    owner->inventory.UseAmmo(ammoType, ammoRequired);
    const hxVec3 direction = Direction(beamStart, traceEnd);
    nextAttackTime = TruncatedTime(float(gameLocal.gameTime) + float(fireRate) * owner->PowerupModifier(5));

    // Copied first: a hit may kill, and what dies may change the chain. Two chain bolts at most
    // take damage, as many as a chain holds (a restored one may hold more).
    struct Hit {
        hxEntityHandle target;
        hxVec3 direction;
        float scale;
    };
    Hit hits[1 + MAX_CHAIN_BOLTS];
    int count = 0;
    hits[count++] = {mainBolt.target, direction, 1.0f};
    float scale = 1.0f;
    for (int k = 0; k < chain.Num() && k < MAX_CHAIN_BOLTS; k++) {
        hits[count++] = {chain[k].target, chain[k].direction, scale};
        scale *= CHAIN_DAMAGE_FALLOFF;
    }
    const int bolts = chain.Num() + 1;
    for (int h = 0; h < count; h++) DamageTarget(hits[h].target, hits[h].direction, hits[h].scale);
    statManagerLocal.WeaponFired(owner, owner->currentWeapon, bolts);
}

void wzWeaponLightningGun::DamageTarget(const hxEntityHandle& target, const hxVec3& direction, float scale) {
    hxEntity* entity = target.GetEntity();
    if (entity == nullptr || !entity->AcceptsDamage() || owner == nullptr) return;
    const int now = gameLocal.gameTime;
    const bool actor = entity->IsType(hxActor::Type);
    if (!gameLocal.isMultiplayer && nextCrawlTime < now && actor) {
        if (const wzDeclEffect* crawl = gameLocal.GetEffect(DefinitionDict(), "fx_crawl", nullptr)) {
            const int crawlMs = SecondsToMs(float(std::atof(spawnArgs.GetString("crawlTime", ".2"))));
            auto* effect = new wzClientCrawlEffect(crawl, entity, crawlMs, nullptr);
            effect->Play(now, false, hxVec3(0.0f, 0.0f, 0.0f));
        }
    }
    if (actor && entity != owner && !owner->IsDead()) {
        statManagerLocal.WeaponHit(owner, entity, owner->currentWeapon, true);
    }
    entity->ReceiveDamage(owner, owner, direction, spawnArgs.GetString("def_damage"), owner->PowerupModifier(1) * scale,
                          0);
}

void wzWeaponLightningGun::UpdateChainLightning() {
    if (chainLightningRange.x == 0.0f || owner == nullptr) return;
    hxEntity* mainTarget = mainBolt.target.GetEntity();
    // A dead actor (health 0 or below) holds no chain either.
    if (mainTarget == nullptr || !mainTarget->IsType(hxActor::Type) || mainTarget->health <= 0 ||
        static_cast<hxActor*>(mainTarget)->team == owner->team) {
        ClearChain();
        return;
    }
    const float searchRadius = chainLightningRange.x;
    const float maxLink = chainLightningRange.y;
    LinkedMarks linked;
    linked.Mark(mainTarget);

    hxVec3 previousPoint = mainBolt.point;
    hxEntity* previous = mainTarget;
    for (int i = 0; i < chain.Num();) {
        wzLightningBolt& bolt = chain[i];
        hxEntity* target = bolt.target.GetEntity();
        bool keep = target != nullptr && target->IsType(hxActor::Type) && target->health > 0 &&
                    target->AcceptsDamage() && !linked.Has(target);
        if (keep) {
            const hxVec3 aim = AimPointOf(target);
            bolt.point = aim;
            bolt.direction = Direction(previousPoint, aim);
            if ((aim - previousPoint).LengthSqr() > maxLink * maxLink) {
                keep = false;
            } else {
                const hxTrace trace = TraceBeam(owner, previousPoint, aim, CHAIN_CONTENT_MASK, previous);
                if (ContactEntity(trace) == target) {
                    bolt.point = trace.endPosition;
                    linked.Mark(target);
                    previousPoint = bolt.point;
                    previous = target;
                } else {
                    keep = false;
                }
            }
        }
        if (!keep) {
            bolt.StopEffects();
            chain.RemoveIndex(i);
            continue;
        }
        i++;
    }

    while (chain.Num() < MAX_CHAIN_BOLTS) {
        const hxVec3 lastPoint = chain.Num() > 0 ? chain[chain.Num() - 1].point : mainBolt.point;
        hxEntity* last = chain.Num() > 0 ? chain[chain.Num() - 1].target.GetEntity() : mainTarget;
        if (last == nullptr) break;
        bool appended = false;
        for (hxActor* actor = aiRegistry.FirstEnemyOfTeam(owner->team); actor != nullptr;
             actor = actor->teamNode.NextOwner()) {
            // The lists hold players too; only AI characters take a chain.
            if (!actor->IsType(hxAI::Type)) continue;
            if (actor->health <= 0 || !actor->AcceptsDamage() || linked.Has(actor)) continue;
            const hxVec3 offset = actor->physics->OriginOf(0) - last->physics->OriginOf(0);
            if (offset.LengthSqr() > searchRadius * searchRadius) continue;
            const hxVec3 aim = AimPointOf(actor);
            const hxTrace trace = TraceBeam(owner, lastPoint, aim, CHAIN_CONTENT_MASK, last);
            if (ContactEntity(trace) != actor) continue;
            wzLightningBolt bolt;
            bolt.target = hxEntityHandle(actor);
            bolt.direction = Direction(lastPoint, trace.endPosition);
            bolt.point = trace.endPosition;
            chain.Append(bolt);
            linked.Mark(actor);
            appended = true;
            break;
        }
        if (!appended) break;
    }
}

void wzWeaponLightningGun::UpdateBeamEffects(const hxVec3& beamStart) {
    const hxDict& defArgs = DefinitionDict();
    mainBolt.UpdateEffects(beamStart, defArgs);
    if (wzClientEffect* world = mainBolt.WorldEffect(); world != nullptr && owner != nullptr) {
        world->renderEffect.hideInViewId = owner->entityNumber + 1;
    }
    if (wzClientEffect* beam = lightning::EffectOf(viewBeam)) {
        beam->PlaceOrigin(beamStart);
        beam->PlaceAxis(Direction(beamStart, mainBolt.point).ToMat3());
        beam->renderEffect.endOrigin = mainBolt.point;
        beam->renderEffect.hasEndOrigin = !IsZero(mainBolt.point);
    } else if (!NoLocalEffect(viewBeam)) {
        const wzDeclEffect* decl = gameLocal.GetEffect(defArgs, "fx_trail", nullptr);
        viewBeam = gameLocal.ClientEntityHandle(gameLocal.PlayEffect(
            decl, beamStart, Direction(beamStart, mainBolt.point).ToMat3(), true, mainBolt.point, false, false, 0, WHITE));
    }
    if (wzClientEffect* beam = lightning::EffectOf(viewBeam); beam != nullptr && owner != nullptr) {
        beam->renderEffect.showOnlyInViewId = owner->entityNumber + 1;
    }
    if (mainBolt.target.GetEntity() == nullptr) return;
    hxVec3 previous = mainBolt.point;
    for (int i = 0; i < chain.Num(); i++) {
        chain[i].UpdateEffects(previous, defArgs);
        previous = chain[i].point;
    }
}
