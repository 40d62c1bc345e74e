// hxProjectile at the end of its flight: the collision response (triggers, owner, damage, bounce
// or explosion), the explosion with its splash, residual and delayed removal, the fizzle, the
// impact effect, child projectiles spawned on impact and the damage events.
#include "framework/console/CVarSystem.h"
#include "framework/decl/DeclMatType.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/Mover.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/ai/AI.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/SlideHelpers.h"
#include "renderer/Material.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

const hxVec4 WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const hxVec3 NO_END(0.0f, 0.0f, 0.0f);

hxVec3 Direction(const hxVec3& v) {
    hxVec3 d = v;
    if (d.x != 0.0f || d.y != 0.0f || d.z != 0.0f) d.Normalize();
    return d;
}

// A contact without a material counts as having no flags, so it can be damaged and is not treated
// as a bounce surface.
int SurfaceFlagsOf(const hxTrace& trace) {
    return trace.contact.material != nullptr ? trace.contact.material->GetSurfaceFlags() : 0;
}

// The milliseconds a removal must wait at least for a predicted projectile: clients must see the
// last snapshot that still holds it.
int PredictedRemovalMs() {
    // The sum is built in 64 bits so that a huge console value cannot overflow it. With a 16 ms
    // frame and a delay of 50 the result is 66 ms.
    const int delay = cvarSystem != nullptr ? cvarSystem->GetCVarInteger("net_serverSnapshotDelay") : 0;
    return static_cast<int>(std::clamp<int64_t>(int64_t(gameLocal.frameMsec) + delay, INT32_MIN, INT32_MAX));
}

// The integer part of a millisecond figure, clamped to what an int holds first.
int TruncatedMs(double ms) {
    // NaN needs its own test because clamp would pass it through, and converting it to int is
    // undefined. Other values are cut toward zero, so 11.25 becomes 11; SpawnImpactEntities uses
    // this for an angle as well.
    if (std::isnan(ms)) return 0;
    return static_cast<int>(std::clamp(ms, -2147483648.0, 2147483647.0));
}

// A draw in [min, max] from the game's generator.
int GameRandomIntRange(int min, int max) {
    // Scales a 15-bit draw to the size of the range, where the + 1 makes max reachable. For 10 to
    // 20, a draw of 16384 gives 16384 * 11 >> 15 = 5, so 15, and the highest draw, 32767, gives
    // 20.
    const int64_t scaled = (int64_t(gameLocal.random.RandomInt()) * (int64_t(max) - min + 1)) >> 15;
    return static_cast<int>(std::clamp<int64_t>(int64_t(min) + scaled, INT32_MIN, INT32_MAX));
}

// The damage definition for a surface: the material type's own key first.
hxStr DamageDefName(const hxDict& def, const hxTrace& trace) {
    if (trace.contact.materialType != nullptr) {
        const char* typed = def.GetString(FormatTemp("def_damage_%s", trace.contact.materialType->GetName()), "");
        if (typed[0] != '\0') return typed;
    }
    return def.GetString("def_damage", "");
}

// A negative clip id holds a location as its bitwise complement: -1 becomes 0 and -6 becomes 5.
// Ids of zero and above have no location and give -1.
int LocationOf(const hxTrace& trace) { return trace.contact.clipId < 0 ? ~trace.contact.clipId : -1; }

}  // namespace

// ExplodedPredicted counts as ended only while the projectile is client predicted. HandleImpactEx
// and Explode both ask this first, so an ended projectile does not explode twice.
bool hxProjectile::HasEnded() const {
    return flightState == Fizzled || flightState == Exploded || (flightState == ExplodedPredicted && clientPredicted);
}

void hxProjectile::StopFlyEffects() { StopEffectByKey("fx_fly", false); }

bool hxProjectile::HandleImpact(const hxTrace& trace, const hxVec3& velocity) {
    bool touched = false;
    return HandleImpactEx(trace, velocity, touched);
}

// Decides what one contact does. False means the flight goes on, as after a bounce, in water or
// when this machine must not decide; true means the contact stops it. The order matters: triggers
// first, then contacts that are ignored, then push and child projectiles, and only then the choice
// between bounce and explosion.
bool hxProjectile::HandleImpactEx(const hxTrace& trace, const hxVec3& velocity, bool& touched) {
    touched = false;
    if (HasEnded()) return true;
    // A predicted projectile that is already hidden, for instance after touching a trigger below,
    // must not react to further contacts.
    if (IsConcealed() && clientPredicted) return false;

    if ((trace.contact.contents & CONTENTS_TRIGGER) != 0) {
        hxEntity* trigger = EntityAtNumber(trace.contact.entityNumber);
        if (trigger != nullptr && (trigger->RespondsTo(EV_Touch) || trigger->HasSignalThreads(SIG_TOUCH))) {
            touched = true;
            hxTrace touch{};
            touch.fraction = 0.0f;
            touch.endPosition = flightPhysics.OriginOf(0);
            touch.endOrientation = flightPhysics.AxisOf(0);
            touch.contact.contents = trace.contact.contents;
            touch.contact.entityNumber = trace.contact.entityNumber;
            // A trigger without physics or without a clip model is reported with clip id 0.
            const hxClipModel* first = trigger->physics != nullptr ? trigger->physics->ClipModelAt(0) : nullptr;
            touch.contact.clipId = first != nullptr ? first->clipId : 0;
            const bool predicting = gameLocal.isClient && clientPredicted;
            const bool oldNewFrame = gameLocal.newFrame;
            // The flag is forced on only around the touch of a predicting client. The old value is
            // put back afterwards, since the whole game shares it.
            if (predicting) gameLocal.newFrame = true;
            const hxEntityHandle handle(trigger);
            trigger->RaiseSignal(SIG_TOUCH);
            // The signal can run code that removes the trigger, so the entity is looked up again
            // through its handle before the event is sent.
            if (hxEntity* still = handle.GetEntity()) still->ProcessEvent(&EV_Touch, static_cast<hxEntity*>(this), &touch);
            if (predicting) {
                Conceal();
                gameLocal.newFrame = oldNewFrame;
            }
        }
        if (!gameLocal.isClient) {
            const hxVec3& n = trace.contact.normal;
            const hxVec3 t(n.y, -n.x, 0.0f);
            const hxVec3 v = flightPhysics.LinearVelocityOf(0);
            // Expresses the horizontal velocity relative to the contact normal and keeps z. With
            // normal (1, 0, 0) and velocity (-500, 100, 20) the result is (500, -100, 20).
            flightPhysics.AssignLinearVelocity(hxVec3(-(n * v), t * v, v.z));
            // Time, direction and origin of the launch are rewritten along with the new velocity,
            // so that together they describe the new leg of the flight and not the old one.
            launchTime = gameLocal.gameTime;
            launchDir = Direction(flightPhysics.LinearVelocityOf(0));
            flightPhysics.PlaceOrigin(flightPhysics.OriginOf(0) + hxVec3(0.0f, 0.0f, 32.0f));
            flightPhysics.PlaceAxis(launchDir.ToMat3());
            launchOrigin = flightPhysics.OriginOf(0);
        }
        // Flight continues if a touch was delivered or the contact is not solid. Only a solid
        // contact whose trigger took no touch goes on to the normal impact handling.
        if ((trace.contact.contents & CONTENTS_SOLID) == 0 || touched) return false;
    }

    // Clients leave the impact to the server when physics is synchronized. A projectile that is
    // not client predicted also does so when its definition sets no_impact_prediction.
    if (gameLocal.isClient) {
        if (clientPredicted && syncPhysics) return false;
        if (!clientPredicted && (spawnArgs.GetInt("no_impact_prediction", "0") != 0 || syncPhysics)) return false;
    }

    if ((SurfaceFlagsOf(trace) & hxMaterial::SURF_NOIMPACT) != 0) {
        PostEventAfterMs(&EV_Remove, 0);
        StopFlyEffects();
        return true;
    }

    hxEntity* struck = EntityAtNumber(trace.contact.entityNumber);
    hxEntity* ownerEntity = OwnerEntity();
    // Hitting the owner does no damage and causes no explosion. The null test is needed because a
    // missing entity would otherwise equal a missing owner.
    if (struck != nullptr && struck == ownerEntity) return true;
    if (struck != nullptr && struck->IsType(hxPlayer::Type) && static_cast<hxPlayer*>(struck)->noclip) {
        PostEventAfterMs(&EV_Remove, 0);
        gameLocal.DeveloperPrintf("Projectile collision no impact\n");
        return true;
    }

    hxEntity* target = struck;
    hxEntity* part = nullptr;
    // When the struck entity belongs to a team led by an actor, such as an attached head, the
    // actor becomes the target. The struck piece is remembered as part for the bounce damage
    // further down.
    if (struck != nullptr && struck->TeamMaster() != nullptr && struck->TeamMaster()->IsType(hxActor::Type)) {
        target = struck->TeamMaster();
        part = struck;
    }
    // Pushing, spawning children, activating doors and dealing damage can all remove entities.
    // After such calls the pointers are fetched again from these handles and may then be null.
    const hxEntityHandle targetHandle(target);
    const hxEntityHandle partHandle(part);

    const bool canDamage = target != nullptr && target->HasFlag(EF_TAKEDAMAGE) &&
                           (SurfaceFlagsOf(trace) & hxMaterial::SURF_NODAMAGE) == 0;
    const hxVec3 dir = Direction(velocity);

    const hxStr damageDef = DamageDefName(spawnArgs, trace);
    if (target != nullptr && damageDef.Length() > 0) {
        if (const hxDict* def = gameLocal.FindEntityDefDict(damageDef.Text(), false)) {
            // The push comes before the choice between bounce and explosion, so a projectile that
            // only bounces off still shoves what it hit.
            target->ApplyDamagePush(this, trace.contact.clipId, trace.endPosition, dir, *def);
        }
    }

    // Also runs before that choice, so impact entities appear on bounces too and not just on the
    // final explosion.
    SpawnImpactEntities(trace, velocity);

    target = targetHandle.GetEntity();
    part = partHandle.GetEntity();
    // In multiplayer a projectile opens a closed door it hits, unless the door sets no_touch.
    if (gameLocal.isMultiplayer && target != nullptr && target->IsType(hxDoor::Type) &&
        !static_cast<hxDoor*>(target)->IsOpen() && target->spawnArgs.GetInt("no_touch", "0") == 0) {
        target->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(this));
        target = targetHandle.GetEntity();
    }

    if (target != nullptr && target->physics != nullptr && (target->physics->ContentsOf(-1) & CONTENTS_WATER) != 0) {
        // The fly effect stops only on entering the water; once the projectile is in liquid there
        // is nothing more to stop. Either way it flies on.
        if (!flightPhysics.IsInLiquid()) StopFlyEffects();
        return false;
    }

    bool explode;
    if (canDamage && target != nullptr && target->IsType(hxActor::Type)) {
        // A damageable actor does not set off a projectile without detonate_on_actor. It flies on
        // without a ricochet sound or a used bounce.
        if ((behaviourFlags & DETONATE_ON_ACTOR) == 0) return false;
        explode = true;
    } else if (canDamage) {
        // Anything else that can take damage sets the projectile off, whatever its flags or
        // remaining bounces.
        explode = true;
    } else if (flightPhysics.IsInLiquid() || (behaviourFlags & DETONATE_ON_WORLD) != 0) {
        // From here on the target takes no damage. In liquid or with detonate_on_world the
        // projectile explodes at once; otherwise bouncesLeft decides. With bounce_count 2, the
        // first two contacts bounce and the third explodes.
        explode = true;
    } else if (bouncesLeft == -1) {
        explode = false;
    } else if (bouncesLeft <= 0) {
        explode = true;
    } else {
        bouncesLeft--;
        explode = false;
    }
    // A bounce surface overrules the explosion, even one on a damageable target, unless the
    // definition asks to detonate on bounce.
    if (explode && (SurfaceFlagsOf(trace) & hxMaterial::SURF_BOUNCE) != 0 && (behaviourFlags & DETONATE_ON_BOUNCE) == 0) {
        explode = false;
        // Without a floor: 0 becomes -1, unlimited from then on.
        if (bouncesLeft != -1) bouncesLeft--;
    }

    if (!explode) {
        StartSoundByKey("snd_ricochet", CHANNEL_RICOCHET, 0, true, nullptr);
        const hxVec3& n = trace.contact.normal;
        // Fast bounces play an effect. At 200 or less the projectile is instead turned to lie on
        // the surface, at the same speed limit below which UpdateVisualAxis stops adding spin.
        if (velocity.Length() > 200.0f) {
            const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_bounce", trace.contact.materialType);
            if (target != nullptr && target->IsType(hxMover::Type)) {
                target->PlayEffectAt(effect, trace.contact.point, n.ToMat3(), false, NO_END, true, false, 0, WHITE);
            } else if (effect != nullptr) {
                gameLocal.PlayEffect(effect, trace.contact.point, n.ToMat3(), false, NO_END, true, false, 0, WHITE);
            }
        } else {
            const float now = static_cast<float>(gameLocal.gameTime);
            const hxQuat from = visualOrientation.ValueAt(now);
            const hxMat3 m = from.ToMat3();
            // Removes the part of the forward axis that points into the surface. With normal (0,
            // 0, 1), a forward axis of (0.6, 0, -0.8) becomes (0.6, 0, 0) and then (1, 0, 0), so
            // the model ends up flat with its up axis on the normal.
            hxVec3 f = m[0] - n * (n * m[0]);
            if (f.x != 0.0f || f.y != 0.0f || f.z != 0.0f) f.Normalize();
            hxVec3 side = n.Cross(f);
            if (side.x != 0.0f || side.y != 0.0f || side.z != 0.0f) side.Normalize();
            const hxMat3 settled(f, side, n);
            const int settleMs = SecondsToMs(spawnArgs.GetFloat("settle_duration", "0"));
            visualOrientation.Init(now, static_cast<float>(settleMs), from, settled.ToQuat());
        }
        // A bounce normally deals no damage; an attached piece that sets takeBounceDamage is the
        // exception, and it takes the hit itself instead of its actor.
        if (part != nullptr && part != target && part->spawnArgs.GetInt("takeBounceDamage", "0") != 0 &&
            damageDef.Length() > 0) {
            part->ReceiveDamage(this, OwnerEntity(), dir, damageDef.Text(), damageScale, LocationOf(trace));
        }
        return false;
    }

    PlaceAt(trace.endPosition);
    flightPhysics.UnlinkClipModels();

    ownerEntity = OwnerEntity();
    // Turned off only when a player's projectile hits an AI of the same team. It controls the
    // impact effect alone; whether damage counts is left to ReceiveDamage.
    bool hostile = true;
    if (ownerEntity != nullptr && ownerEntity->IsType(hxPlayer::Type) && target != nullptr &&
        target->IsType(hxAI::Type)) {
        static_cast<hxPlayer*>(ownerEntity)->AddProjectileHits(1);
        hostile = static_cast<hxActor*>(ownerEntity)->team != static_cast<hxActor*>(target)->team;
    }

    if (canDamage && target != nullptr && damageDef.Length() > 0) {
        int location = LocationOf(trace);
        if (target->IsType(hxActor::Type) && struck != nullptr) {
            // A hit on a separate head entity carries a clip id of the head's own model, which
            // means nothing on the body. The location is therefore replaced by the body's joint
            // named head, or -1 without an animator.
            const hxEntityHandle head = static_cast<hxActor*>(target)->head;
            hxEntity* headEntity = head.GetEntity();
            if (headEntity != nullptr && headEntity == struck && headEntity->IsType(hxAFAttachment::Type)) {
                const hxAnimator* animator = target->AnimatorOf();
                location = animator != nullptr ? animator->FindJoint("head") : -1;
            }
        }
        // Read before the damage is dealt, because the target may no longer exist afterwards. The
        // owner is looked up again after the call for the same reason.
        const bool actorTarget = target->IsType(hxActor::Type);
        target->ReceiveDamage(this, ownerEntity, dir, damageDef.Text(), damageScale, location);
        ownerEntity = OwnerEntity();
        if (ownerEntity != nullptr && ownerEntity->IsType(hxPlayer::Type) && actorTarget) {
            // The last argument is true only for the first actor hit since launch. Splash damage
            // receives the same counter through RadiusDamageOf, so direct and splash hits share
            // it.
            gameLocal.multiplayerGame.WeaponHit(ownerEntity, targetHandle.GetEntity(), statWeaponIndex,
                                                actorHits == 0);
            actorHits++;
        }
        target = targetHandle.GetEntity();
    }

    const bool friendlyImpact = spawnArgs.GetInt("friendly_impact", "0") != 0;
    const bool showsLocally = gameLocal.isClient || gameLocal.isListenServer;
    if (clientPredicted) {
        // The same prediction can run into this impact more than once. impactEffectShown keeps the
        // impact effect to one showing, and it is set only when that effect was really played.
        if (showsLocally && !impactEffectShown && target != nullptr) {
            target->ShowDamageEffect(trace, velocity, damageDef.Text(), OwnerEntity());
        }
        const bool oldNewFrame = gameLocal.newFrame;
        if (gameLocal.isClient) gameLocal.newFrame = true;
        if (showsLocally && !impactEffectShown && (hostile || friendlyImpact)) {
            PlayImpactEffect(trace, velocity);
            impactEffectShown = true;
        }
        // Passes false for showDetonation, which makes Explode end in ExplodedPredicted. The
        // target is ignored by the splash because it has already taken the direct damage.
        Explode(&trace, false, targetHandle.GetEntity(), "snd_explode");
        gameLocal.newFrame = oldNewFrame;
    } else {
        if (target != nullptr) target->ShowDamageEffect(trace, velocity, damageDef.Text(), OwnerEntity());
        if (hostile || friendlyImpact) PlayImpactEffect(trace, velocity);
        // A client that does not predict this projectile shows the effects but leaves its state
        // alone; the explosion itself is the server's to decide.
        if (!gameLocal.isClient) Explode(&trace, false, targetHandle.GetEntity(), "snd_explode");
    }
    return true;
}

// Ends the flight once: effects first, then hiding and stopping the projectile, then, on the
// server only, alert, damage and removal. The entity stays alive for a while because delayed
// damage events still need it.
void hxProjectile::Explode(const hxTrace* collision, bool showDetonation, hxEntity* ignore, const char* soundKey) {
    if (HasEnded()) return;
    CancelEvents(&EV_Emitdmg);

    // The direction in which the projectile is moved off the surface: the contact normal, straight
    // up without a collision, or detonation_axis where the definition has one.
    hxVec3 offsetDir = collision != nullptr ? collision->contact.normal : hxVec3(0.0f, 0.0f, 1.0f);
    if (spawnArgs.FindKey("detonation_axis") != nullptr) {
        spawnArgs.GetVector("detonation_axis", "0 0 1", offsetDir);
        flightPhysics.PlaceAxis(offsetDir.ToMat3());
    }
    // Copied before the origin is shifted below, so the detonation effect appears at the point of
    // impact and not at the moved origin.
    const hxVec3 at = collision != nullptr ? collision->endPosition : flightPhysics.OriginOf(0);

    HaltSoundChannel(CHANNEL_FLY, false);
    StartSoundByKey(soundKey, CHANNEL_FLY, 0, false, nullptr);

    const hxVec3& gravityDir = flightPhysics.GravityDirection();
    const bool noGravity = gravityDir.x == 0.0f && gravityDir.y == 0.0f && gravityDir.z == 0.0f;
    // Effects point against gravity. Without gravity they point back along the flight path, which
    // must be read here, before SettleToRest ends the motion.
    const hxVec3 effectDir = noGravity ? -Direction(flightPhysics.LinearVelocityOf(0)) : -gravityDir;
    const bool showsLocally = gameLocal.isClient || gameLocal.isListenServer;
    // For a predicted projectile the caller's wish is not asked: the effect plays only on a
    // machine with a local view and only if no impact effect was shown. Otherwise showDetonation
    // decides.
    if (clientPredicted ? showsLocally && !impactEffectShown : showDetonation) {
        PlayDetonateEffect(at, effectDir.ToMat3(), false);
    }

    StopFlyEffects();
    StopAllClientEffects(false);
    Conceal();
    DropLightDef();

    // Moves the origin 8 units along that direction. Splash and later damage are measured from
    // here, so they do not start on the surface that was hit.
    flightPhysics.PlaceOrigin(flightPhysics.OriginOf(0) + offsetDir * 8.0f);
    SetFlag(EF_TAKEDAMAGE, false);
    flightPhysics.AssignContents(0);
    flightPhysics.SettleToRest();

    flightState = clientPredicted && !showDetonation ? ExplodedPredicted : Exploded;
    // Clients stop here. Alerting the AI, binding, damage and scheduling the removal belong to the
    // server.
    if (gameLocal.isClient) return;

    gameLocal.AlertAI(OwnerEntity());
    // Needs a collision to know what to attach to, so explosions from a fuse, a touch or death do
    // not bind.
    if (collision != nullptr && spawnArgs.GetInt("bindOnImpact", "0") != 0) {
        if (hxEntity* struck = EntityAtNumber(collision->contact.entityNumber)) AttachTo(struck, true);
    }

    int removeMs = 0;
    if (clientPredicted) removeMs = std::max(spawnArgs.GetInt("detonate_remove_time", "0"), PredictedRemovalMs());

    const float splashDelay = spawnArgs.GetFloat("delay_splash", "0");
    if (splashDelay != 0.0f) {
        // The entity must outlive its own splash event. With delay_splash 0.5 and no longer wait
        // set so far, removal moves to about 600 ms, a tenth of a second after the splash.
        if (double(splashDelay) * 1000.0 > double(removeMs)) {
            removeMs = TruncatedMs((double(splashDelay) + 0.1) * 1000.0);
        }
        PostEventAfterSec(&EV_Radiusdmg, splashDelay, static_cast<const hxEntity*>(ignore));
    } else {
        RadiusDamageOf("def_splash_damage", ignore);
    }

    const int residualMs = SecondsToMs(spawnArgs.GetFloat("delay_residual", "0"));
    if (residualMs > 0) {
        PostEventAfterMs(&EV_Residualdmg, residualMs, static_cast<const hxEntity*>(ignore));
        // Each residual event schedules the next, so residual_time limits how long they go on.
        // With delay_residual 0.5 and residual_time 2, damage falls at 500, 1000 and 1500 ms
        // before the removal at 2000.
        removeMs = std::max(removeMs, SecondsToMs(spawnArgs.GetFloat("residual_time", "0")));
    }

    // Drops a detonation still waiting from the fuse. A waiting fizzle can stay, because Fizzle
    // returns early once the projectile has exploded.
    CancelEvents(&EV_Explode);
    PostEventAfterMs(&EV_Remove, removeMs);
}

// Picks the effect by where the projectile is: on the ground it uses fx_impact, which can vary
// with the surface, and in the air fx_detonate. Returns null if the definition names no such
// effect.
wzClientEffect* hxProjectile::PlayDetonateEffect(const hxVec3& origin, const hxMat3& axis, bool groundTest) {
    const wzDeclEffect* effect;
    if (flightPhysics.TouchesGround() || (groundTest && clientPredicted)) {
        const wzDeclMatType* surface = nullptr;
        if (spawnArgs.GetInt("detonateTestGroundMaterial", "0") != 0) {
            hxTrace ground{};
            const hxVec3 start = flightPhysics.OriginOf(0);
            // Looks 8 units along gravity for the surface below. A fraction of 1 means nothing was
            // hit, and the effect is then chosen without a surface type.
            gameLocal.Translation(this, ground, start, start + flightPhysics.GravityDirection() * 8.0f,
                                  flightPhysics.ClipModelAt(0), flightPhysics.AxisOf(0), flightPhysics.ClipMaskOf(-1),
                                  this);
            if (ground.fraction < 1.0f) surface = ground.contact.materialType;
        }
        effect = gameLocal.GetEffect(spawnArgs, "fx_impact", surface);
    } else {
        effect = gameLocal.GetEffect(spawnArgs, "fx_detonate", nullptr);
    }
    if (effect == nullptr) return nullptr;
    return gameLocal.PlayEffect(effect, origin, axis, false, NO_END, true, false, 0, WHITE);
}

// Ends the flight without splash damage. Only the server or a client predicting this projectile
// may do so; other clients return without changing anything.
void hxProjectile::Fizzle() {
    if (flightState == Fizzled || flightState == Exploded) return;
    if (clientPredicted && flightState == ExplodedPredicted) return;
    if (!clientPredicted && gameLocal.isClient) return;

    HaltSoundChannel(CHANNEL_FLY, false);
    StartSoundByKey("snd_fizzle", CHANNEL_FLY, 0, false, nullptr);
    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_fuse", nullptr)) {
        // Played before the projectile is settled and hidden, while its origin and axis are still
        // those of the flight.
        gameLocal.PlayEffect(effect, flightPhysics.OriginOf(0), flightPhysics.AxisOf(0), false, NO_END, false, false,
                             0, WHITE);
    }

    SetFlag(EF_TAKEDAMAGE, false);
    flightPhysics.AssignContents(0);
    flightPhysics.UnlinkClipModels();
    flightPhysics.SettleToRest();
    StopFlyEffects();
    Conceal();
    DropLightDef();

    flightState = Fizzled;
    int removeMs = spawnArgs.GetInt("remove_time", "1500");
    // A predicted projectile stays at least as long as PredictedRemovalMs asks, even if
    // remove_time is shorter.
    if (clientPredicted) removeMs = std::max(removeMs, PredictedRemovalMs());
    CancelEvents(&EV_Fizzle);
    PostEventAfterMs(&EV_Remove, removeMs);
}

// Uses none of the damage details. With detonate_on_death the projectile explodes with its
// detonation effect; otherwise it fizzles.
void hxProjectile::OnKilled(hxEntity*, hxEntity*, int, const hxVec3&, int) {
    if (spawnArgs.GetInt("detonate_on_death", "0") != 0) {
        Explode(nullptr, true, nullptr, "snd_explode");
        flightPhysics.DropContacts();
        flightPhysics.SettleToRest();
    } else {
        Fizzle();
    }
}

void hxProjectile::PlayImpactEffect(const hxTrace& trace, const hxVec3& velocity) {
    hxEntity* struck = EntityAtNumber(trace.contact.entityNumber);
    const hxEntity* ownerEntity = OwnerEntity();
    // Hides the effect when the owner may not damage what was hit. Projectiles with splash damage
    // are exempt, since they visibly explode anyway, unless bloodyImpactEffect is set.
    if ((spawnArgs.GetString("def_splash_damage", "")[0] == '\0' || spawnArgs.GetInt("bloodyImpactEffect", "0") != 0) &&
        ownerEntity != nullptr && struck != nullptr && !struck->DamageAllowedBetween(ownerEntity, struck)) {
        return;
    }
    const hxVec3& n = trace.contact.normal;
    if (struck != nullptr && (struck->IsType(hxActor::Type) || struck->IsType(hxAFAttachment::Type))) {
        // Points the effect halfway between the normal and the way back along the flight: normal
        // (1, 0, 0) and flight direction (0, 0, -1) give (0.5, 0, 0.5).
        const hxMat3 axis = ((n - Direction(velocity)) * 0.5f).ToMat3();
        if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_impact_actor", trace.contact.materialType)) {
            gameLocal.PlayEffect(effect, trace.contact.point, axis, false, NO_END, true, false, 0, WHITE);
            return;
        }
    }
    // Also reached for actors whose definition has no fx_impact_actor, so they fall back to the
    // general impact effect.
    const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_impact", trace.contact.materialType);
    if (effect == nullptr) return;
    // Clients that predict impacts show their own.
    const bool broadcast = spawnArgs.GetInt("no_impact_prediction", "0") != 0;
    // On a mover the effect is played through the entity itself instead of the world, as
    // HandleImpactEx does for bounces.
    if (struck != nullptr && struck->IsType(hxMover::Type)) {
        struck->PlayEffectAt(effect, trace.contact.point, n.ToMat3(), false, NO_END, broadcast, false, 0, WHITE);
    } else {
        gameLocal.PlayEffect(effect, trace.contact.point, n.ToMat3(), false, NO_END, broadcast, false, 0, WHITE);
    }
}

// Launches a ring of child projectiles from the point of impact. Yaw spreads them around the
// surface normal and pitch lifts them off the surface; each child goes through Launch like any
// other projectile.
void hxProjectile::SpawnImpactEntities(const hxTrace& trace, const hxVec3& velocity) {
    // The test for a zero count also protects the division that computes the step below.
    if (impactEntityDef.Length() == 0 || impactEntityCount == 0) return;
    const hxDict* def = gameLocal.FindEntityDefDict(impactEntityDef.Text(), true);
    if (def == nullptr) return;

    const hxVec3& n = trace.contact.normal;
    hxVec3 r = velocity.Cross(n);
    if (r.x != 0.0f || r.y != 0.0f || r.z != 0.0f) r.Normalize();
    // Together with the normal this spans the surface: u points along the part of the flight that
    // runs across it, r sideways. Velocity (1, 0, -1) on a floor gives r = (0, -1, 0) and u = (1,
    // 0, 0), so yaw 0 means onward.
    hxVec3 u = n.Cross(r);
    if (u.x != 0.0f || u.y != 0.0f || u.z != 0.0f) u.Normalize();

    // Whole degrees, rounded down: 8 children are 45 apart, 7 are 51 apart with a slightly wider
    // gap at the end. The random base turns the whole ring.
    const int step = 360 / impactEntityCount;
    int base = GameRandomIntRange(0, 360);
    const hxVec3 start = trace.endPosition + n * 10.0f;
    const hxVec3 push = n * 0.01f;
    // No more children than the entity table can hold: a definition's count is not to be trusted.
    const int count = std::min(impactEntityCount, MAX_GENTITIES);
    const hxEntityHandle ownerHandle = owner;
    // The base angle advances even when a spawn fails, which leaves a gap instead of shifting the
    // remaining children.
    for (int i = 0; i < count; i++, base += step) {
        hxEntity* spawned = nullptr;
        gameLocal.SpawnEntityDef(*def, &spawned);
        if (spawned == nullptr) continue;
        const int pitch = GameRandomIntRange(impactPitchMin, impactPitchMax);
        // Half the width of the slice a child may stray in. A step of 45 with ieSlicePercentage
        // 0.5 gives 11.25, cut to 11, so yaw lies within 11 degrees of the base.
        const int half = TruncatedMs(double(step) * double(impactSliceFraction) * 0.5);
        int yaw = GameRandomIntRange(static_cast<int>(std::clamp<int64_t>(int64_t(base) - half, INT32_MIN, INT32_MAX)),
                                 static_cast<int>(std::clamp<int64_t>(int64_t(base) + half, INT32_MIN, INT32_MAX)));
        yaw %= 360;
        auto* child = spawned->IsType(hxProjectile::Type) ? static_cast<hxProjectile*>(spawned) : nullptr;
        if (child == nullptr) continue;
        // PrepareToLaunch is not called for children, so the owner has to be set here, before
        // Launch reads it.
        child->owner = ownerHandle;
        const float yr = static_cast<float>(yaw) * hxMath::DEG_TO_RAD;
        const float pr = static_cast<float>(pitch) * hxMath::DEG_TO_RAD;
        const hxVec3 dir = u * (std::cos(yr) * std::cos(pr)) + r * (std::sin(yr) * std::cos(pr)) + n * std::sin(pr);
        // Starts 10 units off the surface so that the child does not begin inside it. The power of
        // 1 means the parent's damage scale is not passed on.
        child->Launch(start, dir, push, 0.0f, 1.0f);
    }
}

// Shared by splash, residual and emitted damage, which differ only in the key. An empty definition
// name means no damage of that kind. The centre is the current physics origin, which Explode has
// already moved off the surface.
void hxProjectile::RadiusDamageOf(const char* defKey, hxEntity* ignore) {
    const char* name = spawnArgs.GetString(defKey, "");
    if (name[0] == '\0') return;
    gameLocal.RadiusDamage(flightPhysics.OriginOf(0), this, OwnerEntity(), ignore, this, name, damageScale, &actorHits);
}

void hxProjectile::Event_Explode() {
    hxEntity* previous = gameLocal.currentThinkingEntity;
    // Marks the projectile as the thinking entity while the event runs. The previous one is
    // restored afterwards because events can be nested.
    gameLocal.currentThinkingEntity = this;
    Explode(nullptr, true, nullptr, "snd_explode");
    gameLocal.currentThinkingEntity = previous;
}

void hxProjectile::Event_Fizzle() {
    hxEntity* previous = gameLocal.currentThinkingEntity;
    gameLocal.currentThinkingEntity = this;
    Fizzle();
    gameLocal.currentThinkingEntity = previous;
}

void hxProjectile::Event_Touch(hxEntity* other, const hxTrace*) {
    if (IsConcealed()) return;
    // A vanished owner equals a missing other entity.
    if (other == OwnerEntity()) return;
    hxEntity* previous = gameLocal.currentThinkingEntity;
    gameLocal.currentThinkingEntity = this;
    // A touch event has no usable collision, so one is made up at the projectile's own origin with
    // the normal pointing up.
    hxTrace touch{};
    touch.fraction = 0.0f;
    touch.endPosition = flightPhysics.OriginOf(0);
    touch.endOrientation = flightPhysics.AxisOf(0);
    touch.contact.point = flightPhysics.OriginOf(0);
    touch.contact.normal = hxVec3(0.0f, 0.0f, 1.0f);
    touch.contact.entityNumber = other != nullptr ? other->entityNumber : NO_ENTITY_NUM;
    if (!(clientPredicted && impactEffectShown)) {
        PlayImpactEffect(touch, hxVec3(0.0f, 0.0f, 1.0f));
        // Set before Explode runs, so a predicted projectile does not add a detonation effect to
        // the impact effect just shown.
        impactEffectShown = true;
    }
    // No collision is passed, so nothing is bound and the projectile moves straight up unless
    // detonation_axis is set. The touched entity is not ignored either: it took no direct hit and
    // can be hurt by the splash.
    Explode(nullptr, !clientPredicted, nullptr, "snd_explode");
    gameLocal.currentThinkingEntity = previous;
}

void hxProjectile::Event_RadiusDamage(hxEntity* ignore) { RadiusDamageOf("def_splash_damage", ignore); }

void hxProjectile::Event_ResidualDamage(hxEntity* ignore) {
    RadiusDamageOf("def_residual_damage", ignore);
    // A zero interval would repeat within the same service of the queue.
    const int interval = SecondsToMs(spawnArgs.GetFloat("delay_residual", "0"));
    if (interval > 0) PostEventAfterMs(&EV_Residualdmg, interval, static_cast<const hxEntity*>(ignore));
}

void hxProjectile::Event_EmitDamage(hxEntity* ignore) {
    RadiusDamageOf("def_emit_damage", ignore);
    // Emitted damage repeats in the same way, starting in Launch, until Explode cancels the event
    // or the entity is removed.
    const int interval = SecondsToMs(spawnArgs.GetFloat("delay_emit_damage", "0"));
    if (interval > 0) PostEventAfterMs(&EV_Emitdmg, interval, static_cast<const hxEntity*>(ignore));
}
