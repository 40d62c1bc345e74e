// One instant-hit shot: traced through the owner's clip world, through liquids and actors it may
// penetrate, reflected off surfaces, with its damage, pushes and the path, tracer, impact,
// reflection and whizz-by effects played on the machine that runs it.
#include "baselib/geometry/TraceModel.h"
#include "framework/decl/DeclMatType.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/physics/Clip.h"
#include "renderer/Material.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>

namespace {

constexpr int HITSCAN_MASK = 0xA05;        // solid, liquid, shot clip and 0x800
constexpr int HITSCAN_BBOX_MASK = 0x301;   // solid, entity bodies, shot clip
constexpr int CONTENTS_LIQUID_BIT = 4;
constexpr float MAX_BOX_RANGE = 4096.0f;
// Bounce surfaces give back the reflection they spend: between two of them a shot would bounce
// for ever. Its segments are bounded; the last one ends in an impact.
constexpr int MAX_SEGMENTS = 64;

int PointArea(const hxVec3& point) {
    return gameLocal.renderWorld != nullptr ? gameLocal.renderWorld->PointInArea(point) : 0;
}

int SurfaceFlags(const hxTrace& trace) {
    return trace.contact.material != nullptr ? trace.contact.material->GetSurfaceFlags() : 0;
}

// The material type of the struck surface, its material's own when the contact has none.
const wzDeclMatType* SurfaceType(const hxTrace& trace) {
    if (trace.contact.materialType != nullptr) return trace.contact.materialType;
    return trace.contact.material != nullptr ? trace.contact.material->GetMaterialType() : nullptr;
}

// "def_damage_<type>" when the surface has a type and that key is set, else "def_damage".
const char* DamageName(const hxDict& def, const hxTrace& trace) {
    if (const wzDeclMatType* type = SurfaceType(trace)) {
        char key[256];
        hxStr::snPrintf(key, sizeof(key), "def_damage_%s", type->GetName());
        const char* typed = def.GetString(key);
        if (typed[0] != '\0') return typed;
    }
    return def.GetString("def_damage");
}

float ReadRange(const hxDict& def, const char* fallback) {
    if (g_perfTest_hitscanShort.BoolValue()) return std::clamp(def.GetFloat("range", "2048"), 0.0f, 2048.0f);
    return def.GetFloat("range", fallback);
}

// A path or tracer from the origin along the direction to the end; the axis is made only for an
// effect that exists.
void PlayAlong(const wzDeclEffect* effect, const hxVec3& origin, const hxVec3& direction, const hxVec3& end,
               const hxVec4& color) {
    if (effect == nullptr) return;
    gameLocal.PlayEffect(effect, origin, direction.ToMat3(), false, end, false, false, 0, color);
}

// The joint a hit on an animated entity reports when its clip model has none (a box that stands
// in for the render model, as on a server without render models): the joint nearest the shot's
// line, so that damage zones are hit alike on every machine. -1 for anything without joints.
int JointNearestLine(hxEntity* entity, const hxVec3& start, const hxVec3& direction) {
    if (entity == nullptr || !entity->IsType(hxAnimatedEntity::Type)) return -1;
    auto* animated = static_cast<hxAnimatedEntity*>(entity);
    const hxAnimator* animator = animated->AnimatorOf();
    if (animator == nullptr) return -1;
    int best = -1;
    float bestDistance = 0.0f;
    for (int joint = 0; joint < animator->JointCount(); joint++) {
        hxVec3 origin;
        hxMat3 axis;
        if (!animated->JointWorldTransform(joint, gameLocal.gameTime, origin, axis)) continue;
        const hxVec3 offset = origin - start;
        const float distance = (offset - direction * (offset * direction)).LengthSqr();
        if (best == -1 || distance < bestDistance) {
            best = joint;
            bestDistance = distance;
        }
    }
    return best;
}

hxPlayer* AsPlayer(hxEntity* entity) {
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

}  // namespace

hxEntity* hxGameLocal::HitScan(const hxDict& def, const hxVec3& originIn, const hxVec3& directionIn,
                               const hxVec3& effectOriginIn, hxEntity* owner, float power, hxEntity* ignore,
                               int areas[2]) {
    if (areas != nullptr) {
        areas[0] = PointArea(effectOriginIn);
        areas[1] = -1;
    }
    const float penetrate = def.GetFloat("penetrate");
    hxVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
    hxPlayer* ownerPlayer = AsPlayer(owner);
    if (def.GetInt("hitscanTint") != 0 && ownerPlayer != nullptr) tint = ownerPlayer->hitscanTint;
    const bool noFx = g_perfTest_weaponNoFX.BoolValue();
    const float tracerChance = noFx ? 0.0f : def.GetFloat("tracerchance");
    if (ownerPlayer != nullptr) power *= ownerPlayer->PowerupModifier(1);
    int reflections = int(def.GetFloat("reflect"));
    if (reflections < 0) return nullptr;

    const float traceSize = def.GetFloat("trace_size");
    const int initialMask = g_perfTest_hitscanBBox.BoolValue() ? HITSCAN_BBOX_MASK : HITSCAN_MASK;
    const bool applyDamage = isServer || !isMultiplayer;
    const hxVec4 plain(1.0f, 1.0f, 1.0f, 1.0f);

    hxVec3 start = originIn;
    hxVec3 effectOrigin = effectOriginIn;
    hxVec3 direction = directionIn;
    hxClip* clip = GetEntityClipWorld(owner);

    for (int segment = 1;; segment++) {
        const hxEntity* pass = ignore != nullptr ? ignore : owner;
        direction.Normalize();
        float range = ReadRange(def, "40000");
        hxVec3 end = start + direction * range;
        int mask = initialMask;

        hxTrace trace{};
        hxEntity* hitEntity = nullptr;
        hxEntity* target = nullptr;
        hxVec3 collision = end;
        bool missed = false;

        for (;;) {
            trace = hxTrace{};
            trace.fraction = 1.0f;
            trace.endPosition = end;
            if (traceSize > 0.0f) {
                range = ReadRange(def, "1024");
                if (range > MAX_BOX_RANGE) {
                    Warning("hxGameLocal::HitScan: hitscan def (%s) with trace_size must have max range of 4096!",
                            def.GetString("classname"));
                    range = MAX_BOX_RANGE;
                }
                end = start + direction * range;
                trace.endPosition = end;
                if (clip != nullptr) {
                    hxTraceModel box;
                    box.SetupBox(hxBounds(hxVec3(-traceSize, -traceSize, -traceSize), hxVec3(traceSize, traceSize, traceSize)));
                    hxClipModel& temporary = clip->TemporaryClipModel();
                    temporary.UseTraceModel(box, nullptr, true);
                    clip->TraceTranslation(trace, start, end, &temporary, hxMat3::IDENTITY, mask, pass, nullptr);
                }
            } else if (clip != nullptr) {
                clip->TraceTranslation(trace, start, end, nullptr, hxMat3::IDENTITY, mask, pass, nullptr);
            }

            if (trace.fraction >= 1.0f || (SurfaceFlags(trace) & hxMaterial::SURF_NOIMPACT) != 0) {
                missed = true;
                break;
            }
            if (areas != nullptr) {
                const int area = PointArea(trace.endPosition);
                if (area != areas[0]) areas[1] = area;
            }
            const hxVec3& normal = trace.contact.normal;
            collision = trace.endPosition - normal * (normal * trace.endPosition - trace.contact.dist);
            const int number = trace.contact.entityNumber;
            hxEntity* struck = number >= 0 && number < MAX_GENTITIES ? entities[number] : nullptr;

            // Liquids take a push and a splash, and the shot goes on below the surface. A segment
            // passes its liquid once: a body that is liquid and solid too, met again by the traces
            // that no longer look for liquid, is struck as a body, where the shot would splash on
            // the same spot for ever.
            const int struckContents = struck != nullptr ? struck->physics->ContentsOf(-1) : 0;
            const int materialContents = trace.contact.material != nullptr ? trace.contact.material->GetContentFlags() : 0;
            if ((mask & CONTENTS_LIQUID_BIT) != 0 && ((struckContents | materialContents) & CONTENTS_LIQUID_BIT) != 0) {
                if (struck != nullptr) {
                    struck->ApplyImpulseAt(owner, trace.contact.clipId, trace.endPosition,
                                           normal * -def.GetFloat("push", "5000"));
                }
                mask &= ~CONTENTS_LIQUID_BIT;
                if (!noFx && (struck == nullptr || struck->DamageAllowedBetween(owner, struck))) {
                    const wzDeclEffect* effect = GetEffect(def, "fx_impact", SurfaceType(trace));
                    const hxMat3 axis = normal.ToMat3();
                    if (struck != nullptr && struck->IsMover()) {
                        struck->PlayEffectAt(effect, collision, axis, false, collision, false, false, 1, tint);
                    } else {
                        PlayEffect(effect, collision, axis, false, collision, false, false, 1, tint);
                    }
                }
                start = collision;
                if (traceSize > 0.0f) end = start + direction * range;
                continue;
            }

            if ((SurfaceFlags(trace) & hxMaterial::SURF_BOUNCE) != 0 && def.GetInt("noBounce") == 0) reflections++;

            hxEntity* part = nullptr;
            target = struck;
            if (struck != nullptr && struck->AcceptsDamage() && struck->AttachMaster() != nullptr &&
                struck->AttachMaster()->IsActor()) {
                target = struck->AttachMaster();
                part = struck;
            }

            if (applyDamage && target != nullptr) {
                target->ApplyDamagePush(owner, trace.contact.clipId, trace.endPosition, -normal, def);
                int location = trace.contact.clipId < 0 ? ~trace.contact.clipId
                                                        : JointNearestLine(part == nullptr ? target : nullptr,
                                                                           start, direction);
                // The head is an entity of its own: a hit on it is a hit on its owner's head joint,
                // so that head damage zones apply to instant hits too.
                if (part != nullptr && target->IsType(hxActor::Type) &&
                    static_cast<hxActor*>(target)->Head() == struck && target->AnimatorConst() != nullptr) {
                    location = target->AnimatorConst()->FindJoint("head");
                }
                if (!target->AcceptsDamage() || (SurfaceFlags(trace) & hxMaterial::SURF_NODAMAGE) != 0) {
                    if (part != nullptr && part != target && (SurfaceFlags(trace) & hxMaterial::SURF_BOUNCE) != 0 &&
                        part->spawnArgs.GetInt("takeBounceDamage") != 0) {
                        const char* damage = DamageName(def, trace);
                        if (damage[0] != '\0') part->ReceiveDamage(owner, owner, direction, damage, power, location);
                    }
                    if (!noFx) target->ShowDamageEffect(trace, direction, def.GetString("def_damage"), owner);
                } else {
                    const char* damage = DamageName(def, trace);
                    if (damage[0] != '\0') {
                        if (ownerPlayer != nullptr && target->IsActor() && target != owner && !ownerPlayer->IsDead()) {
                            multiplayerGame.WeaponHit(ownerPlayer, target, ownerPlayer->currentWeapon, true);
                        }
                        target->ReceiveDamage(owner, owner, direction, damage, power, location);
                    }
                    if (!noFx) target->ShowDamageEffect(trace, direction, damage, owner);
                }
            }

            if (target != nullptr && target->IsActor() && penetrate > 0.0f) {
                power *= penetrate;
                ignore = target;
                pass = target;
                start = collision;
                if (traceSize > 0.0f) end = start + direction * range;
                continue;
            }
            hitEntity = target;
            break;
        }

        if (missed) {
            PlayAlong(GetEffect(def, "fx_path", nullptr), effectOrigin, direction, trace.endPosition, tint);
            if (tracerChance > random.RandomFloat()) {
                PlayAlong(GetEffect(def, "fx_tracer", nullptr), effectOrigin, direction, trace.endPosition, plain);
            }
            if (areas != nullptr) {
                const int area = PointArea(trace.endPosition);
                if (area != areas[0]) areas[1] = area;
            }
            return nullptr;
        }

        hxVec3 pathDir = collision - effectOrigin;
        pathDir.Normalize();
        PlayAlong(GetEffect(def, "fx_path", nullptr), effectOrigin, pathDir, collision, tint);
        if (hitEntity == nullptr || !hitEntity->AcceptsDamage()) {
            if (tracerChance > random.RandomFloat()) {
                PlayAlong(GetEffect(def, "fx_tracer", nullptr), effectOrigin, pathDir, collision, plain);
            }
        }

        const bool damageable = hitEntity != nullptr && hitEntity->AcceptsDamage();
        if (segment >= MAX_SEGMENTS) reflections = 0;
        if (reflections == 0 || damageable) {
            if (reflections == 0 && def.GetInt("doWhizz") != 0) PlayWhizbyEffect(start, collision, owner, hitEntity);
            const hxVec3& normal = trace.contact.normal;
            hxMat3 axis = normal.ToMat3();
            if (hitEntity != nullptr && hitEntity->IsActor()) axis = ((normal - direction) * 0.5f).ToMat3();
            if (!noFx && (hitEntity == nullptr || hitEntity->DamageAllowedBetween(owner, hitEntity))) {
                const wzDeclEffect* effect = GetEffect(def, "fx_impact", SurfaceType(trace));
                if (hitEntity != nullptr && hitEntity->IsMover()) {
                    hitEntity->PlayEffectAt(effect, collision, axis, false, collision, false, false, 1, tint);
                } else {
                    PlayEffect(effect, collision, axis, false, collision, false, false, 1, tint);
                }
            }
            return hitEntity;
        }

        const hxVec3 normal = trace.contact.normal;
        PlayEffect(GetEffect(def, "fx_reflect", SurfaceType(trace)), collision, normal.ToMat3(), false, collision, false,
                   false, 0, plain);
        start = collision;
        effectOrigin = collision;
        direction = direction - normal * (2.0f * (direction * normal));
        direction.Normalize();
        power += def.GetFloat("reflect_powerup");
        reflections--;
    }
}
