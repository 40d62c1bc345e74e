// Damage and pushes around a point (explosions, splash, jump pads) and the telefrag of what
// stands where an actor materializes. Only the clip world of the causing entity is searched, so
// other instances are never touched.
#include "baselib/containers/Dict.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/text/Str.h"
#include "collision/CollisionModel.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/UnknownDamageDef.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/physics/Clip.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Size of the gather array in all three searches and the limit handed to each. As pointers of 8
// bytes that is 32 KB, taken from the heap for the length of one call.
constexpr int MAX_GATHERED_CLIP_MODELS = 4096;
// Multiplayer aims damage at the chest rather than the feet; every game lifts it a little.
constexpr float MP_DAMAGE_AIM_HEIGHT = 31.875f;
// Added to z before normalizing, so it tilts the direction more the closer the target is: 24 units
// away on the level gives 45 degrees upward, 240 units away about 6.
constexpr float DAMAGE_DIRECTION_LIFT = 24.0f;

// Sort key for RadiusDamage. A clip model without an entity shares number 0 with entity 0, but the
// loop skips it before it can disturb the once-per-entity check.
int OwnerNumber(const hxClipModel* clipModel) {
    return clipModel->entity != nullptr ? clipModel->entity->entityNumber : 0;
}

// Null stays null. The loops drop entities that forward elsewhere, so the parameters they compare
// against must be forwarded too or they would never match.
hxEntity* Forwarded(hxEntity* entity) { return entity != nullptr ? entity->DamageForwardTarget() : nullptr; }

// Without a render world nothing blocks.
bool WorldBlocks(const hxVec3& start, const hxVec3& end) {
    return gameLocal.renderWorld != nullptr && gameLocal.renderWorld->TraceWorldAreas(start, end);
}

// The clip model of the entity's physics that stands for it, or the one the query found.
// A physics that counts a model may still have none set (a character before its first spawn):
// the model the search found stands in then.
const hxClipModel* OwnClipModel(const hxEntity* entity, const hxClipModel* found) {
    const hxClipModel* own = entity->physics->ClipModelCount() > 0 ? entity->physics->ClipModelAt(0) : nullptr;
    return own != nullptr ? own : found;
}

}  // namespace

// The clip model must have an entity; both callers check that first. The direction runs to the
// centre of the bounds, while the impulse acts at the model's origin.
void hxGameLocal::RadiusPushClipModel(hxEntity* inflictor, const hxVec3& origin, float push,
                                      const hxClipModel* clipModel) {
    hxVec3 direction = clipModel->absoluteBounds.GetCenter() - origin;
    // Unit length, so the push is equally strong at the edge of the radius and beside the origin.
    direction.Normalize();
    clipModel->entity->ApplyImpulseAt(inflictor, clipModel->clipId, clipModel->origin, direction * push);
}

void hxGameLocal::RadiusDamage(const hxVec3& origin, hxEntity* inflictor, hxEntity* attacker, hxEntity* ignoreDamage,
                               hxEntity*, const char* damageDefName, float damagePower, int* hitCount) {
    // A null name is handled like an unknown one: a warning, and neither damage nor push.
    const hxDict* def = damageDefName != nullptr ? FindEntityDefDict(damageDefName, false) : nullptr;
    if (def == nullptr) {
        WarnUnknownDamageDef(damageDefName);
        return;
    }
    // Used here only for the default push; the victim gets the definition's name and a scale
    // instead.
    const int damage = def->GetInt("damage", "20");
    // At least 1, since the falloff divides by it.
    const int radius = std::max(1, def->GetInt("radius", "50"));
    // GetInt takes its default as text: damage 20 without a push key gives "2000".
    char defaultPush[16];
    std::snprintf(defaultPush, sizeof(defaultPush), "%d", damage * 100);
    const float push = static_cast<float>(def->GetInt("push", defaultPush));
    const float attackerDamageScale = def->GetFloat("attackerDamageScale", "0.5");

    hxClip* clip = GetEntityClipWorld(inflictor);
    if (clip == nullptr) return;
    const hxVec3 reach(static_cast<float>(radius), static_cast<float>(radius), static_cast<float>(radius));
    std::unique_ptr<hxClipModel*[]> gathered(new hxClipModel*[MAX_GATHERED_CLIP_MODELS]);
    // The box reaches past the radius at its corners, about 173 units for a radius of 100; the
    // distance test in the loop cuts those off.
    const int count = clip->ClipModelsTouchingBounds(hxBounds(origin - reach, origin + reach), -1, gathered.get(),
                                                     MAX_GATHERED_CLIP_MODELS);
    // Brings the clip models of one entity together, which comparing with only the last entity
    // relies on: owners 7, 3, 7 become 3, 7, 7. Being stable, it keeps the search's order within
    // an entity.
    std::stable_sort(gathered.get(), gathered.get() + count, [](const hxClipModel* a, const hxClipModel* b) {
        return OwnerNumber(a) < OwnerNumber(b);
    });

    inflictor = Forwarded(inflictor);
    attacker = Forwarded(attacker);
    ignoreDamage = Forwarded(ignoreDamage);

    const hxEntity* last = nullptr;
    for (int i = 0; i < count; i++) {
        const hxClipModel* clipModel = gathered[i];
        hxEntity* entity = clipModel->entity;
        // An entity that forwards its damage is skipped; its target is hit only through clip
        // models of its own.
        if (entity == nullptr || entity->DamageForwardTarget() != entity) continue;
        // These two get neither damage nor push. The attacker is not skipped, only scaled down
        // below.
        if (entity == inflictor || entity == ignoreDamage) continue;

        const hxBounds& bounds = clipModel->absoluteBounds;
        const float dist = bounds.ShortestDistance(origin);
        if (dist >= static_cast<float>(radius)) continue;
        // Tested per clip model and before the entity is remembered, so one hidden model does not
        // shield an entity whose next model is in the open.
        if (WorldBlocks(origin, bounds.GetCenter())) continue;

        // Every clip model in reach is pushed, even several of one entity; damage comes once.
        RadiusPushClipModel(inflictor, origin, push, clipModel);
        if (entity == last) continue;

        hxVec3 damagePoint;
        if (entity->ReachableForDamage(origin, damagePoint, ignoreDamage)) {
            hxVec3 target = entity->physics->OriginOf(0);
            if (isMultiplayer) target.z += MP_DAMAGE_AIM_HEIGHT;
            hxVec3 direction = target - origin;
            direction.z += DAMAGE_DIRECTION_LIFT;
            direction.Normalize();
            // Linear falloff: power 1, radius 100 and distance 25 give 0.75, and the attacker at
            // the default 0.5 takes 0.375.
            float scale = damagePower * (1.0f - dist / static_cast<float>(radius));
            if (entity == attacker) scale *= attackerDamageScale;
            const hxClipModel* first = OwnClipModel(entity, clipModel);
            // A negative clip id holds the location complemented: -1 is location 0, -4 is location
            // 3. Zero and above give -1, no location.
            const int location = first->clipId < 0 ? ~first->clipId : -1;
            entity->ReceiveDamage(inflictor, attacker, direction, damageDefName, scale, location);

            if (hitCount != nullptr && attacker != nullptr && attacker->IsType(hxPlayer::Type) &&
                inflictor != nullptr && inflictor->IsType(hxProjectile::Type) && entity->IsType(hxPlayer::Type)) {
                // The last argument is true only for the first hit counted, so the increment has
                // to follow the call. The count is not reset here and carries over from the
                // caller.
                multiplayerGame.WeaponHit(attacker, entity, static_cast<const hxProjectile*>(inflictor)->statWeaponIndex,
                                          *hitCount == 0);
                (*hitCount)++;
            }
        }
        // Also set when the entity was not reachable, so it is not asked again for its other
        // models.
        last = entity;
    }
}

// Has no distance test or falloff: whatever the box touches gets the full push unless the world
// blocks it. Pushing upward includes players, pushing outward leaves them out.
void hxGameLocal::RadiusPush(const hxVec3& origin, float radius, float push, hxEntity* inflictor, hxEntity* ignore,
                             float inflictorPushScale, bool upward) {
    hxVec3 up = -GetCurrentGravity(inflictor);
    up.Normalize();

    hxClip* clip = GetEntityClipWorld(inflictor);
    if (clip == nullptr) return;
    const hxVec3 reach(radius, radius, radius);
    std::unique_ptr<hxClipModel*[]> gathered(new hxClipModel*[MAX_GATHERED_CLIP_MODELS]);
    const int count = clip->ClipModelsTouchingBounds(hxBounds(origin - reach, origin + reach), -1, gathered.get(),
                                                     MAX_GATHERED_CLIP_MODELS);
    inflictor = Forwarded(inflictor);
    ignore = Forwarded(ignore);

    for (int i = 0; i < count; i++) {
        const hxClipModel* clipModel = gathered[i];
        hxEntity* entity = clipModel->entity;
        if (clipModel->renderModelHandle != -1 || entity == nullptr) continue;
        if (entity->DamageForwardTarget() != entity || entity->IsType(hxProjectile::Type)) continue;
        if ((!upward && entity->IsType(hxPlayer::Type)) || entity == ignore) continue;
        if (WorldBlocks(origin, clipModel->origin)) continue;

        // Unlike in RadiusDamage the inflictor is pushed too, with its own factor; 0 leaves it
        // without impulse.
        const float scaledPush = entity == inflictor ? push * inflictorPushScale : push;
        if (!upward) {
            RadiusPushClipModel(inflictor, origin, scaledPush, clipModel);
        } else {
            entity->ApplyImpulseAt(world, clipModel->clipId, clipModel->origin, up * scaledPush);
        }
    }
}

void hxGameLocal::Telefrag(hxEntity* actor, bool noDamage) {
    if (actor == nullptr || actor->physics->ClipModelCount() == 0) return;
    hxClip* clip = GetEntityClipWorld(actor);
    if (clip == nullptr) return;
    const hxBounds reach = actor->physics->WorldBoundsOf(-1);
    std::unique_ptr<hxClipModel*[]> gathered(new hxClipModel*[MAX_GATHERED_CLIP_MODELS]);
    const int count = clip->ClipModelsTouchingBounds(reach, actor->physics->ClipMaskOf(-1), gathered.get(),
                                                     MAX_GATHERED_CLIP_MODELS);

    for (int i = 0; i < count; i++) {
        const hxClipModel* clipModel = gathered[i];
        hxEntity* victim = clipModel->entity;
        if (clipModel->renderModelHandle != -1 || victim == nullptr || victim == actor) continue;
        // Bounds that overlap are not enough: the shapes themselves must touch.
        if (!victim->AcceptsDamage() || actor->physics->ContentsTouching(clipModel) == 0) continue;

        // Checked before noDamage, so a player in a teleporter is marked even when the call deals
        // no damage.
        if (victim->IsType(hxPlayer::Type) && static_cast<hxPlayer*>(victim)->teleportEntity.GetEntity() != nullptr) {
            // It takes the damage itself when it leaves its teleporter.
            static_cast<hxPlayer*>(victim)->SetTelefragger(actor->entityNumber);
        } else if (!noDamage) {
            victim->ReceiveDamage(actor, actor, hxVec3(0.0f, 0.0f, 0.0f), "damage_telefrag", 1.0f, -1);
        }
        if (!isMultiplayer) Warning("'%s' telefragged '%s'", actor->NameText(), victim->NameText());
    }
}
