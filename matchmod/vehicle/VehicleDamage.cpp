// How a vehicle takes damage: its shield, stalls, god-mode and undying occupants, crash sounds
// and crash damage, death, regeneration, the warnings and the HUD states.
#include "matchmod/vehicle/VehicleDamage.h"

#include "baselib/math/Math.h"
#include "baselib/containers/Dict.h"
#include "collision/CollisionModel.h"
#include "gui/UserInterface.h"
#include "framework/Common.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/UnknownDamageDef.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AI.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/mapents/Moveable.h"
#include "baselib/geometry/TraceModel.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/vehicle/Vehicle.h"
#include "renderer/RenderWorld.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// The library root: the number times its approximate inverse square root; 0 for 0.
float LibrarySqrt(float x) { return x > 0.0f ? x * hxMath::InvSqrt(x) : 0.0f; }
}  // namespace

// Gives 0 up to the medium speed, 1 above the large one and a square-root curve between, which
// rises fastest just past medium. With medium 100 and large 500, a speed of 200 gives sqrt(100) /
// sqrt(400) = 0.5, where a straight line would give 0.25.
float VehicleCrashDamageScale(float speed, float velocityMedium, float velocityLarge) {
    if (speed > velocityLarge) return 1.0f;
    // Taking the root of (speed - medium) below the medium speed gave negative scales (a reversed
    // push) and, with equal medium and large speeds, minus infinity or NaN: no damage there.
    if (!(speed > velocityMedium) || !(velocityLarge > velocityMedium)) return 0.0f;
    const float scale = LibrarySqrt(speed - velocityMedium) / LibrarySqrt(velocityLarge - velocityMedium);
    // The roots are approximate, so at a speed near the large one the quotient can land slightly
    // above 1; the clamp keeps callers within 0 to 1.
    return std::isfinite(scale) ? std::clamp(scale, 0.0f, 1.0f) : 0.0f;
}

// Turns a stored spawn id back into a running effect. 0 stands for no effect, and an id whose
// entity is gone or is of another type gives null, so callers keep the id rather than a pointer
// that could dangle.
wzClientEffect* VehicleClientEffect(int handle) {
    if (handle == 0) return nullptr;
    hxEntityHandle ref;
    ref.SetSpawnId(handle);
    wzClientEntity* entity = gameLocal.ClientEntityFromHandle(ref);
    return entity != nullptr && entity->IsType(wzClientEffect::Type) ? static_cast<wzClientEffect*>(entity) : nullptr;
}

// ---- The vehicle's damage, shield, crash and warning rules ---------------------------------

extern const hxEventDef EV_HUDShockWarningOff;
extern const hxEventDef EV_StalledRestart;

namespace {
constexpr int HAZARD_CLEAR_MS = 5000;
constexpr int LOCKED_WARNING_MS = 5000;
// The shield warning and the recharge sound share this channel, so each is preceded by a halt of
// the channel and the two never overlap.
constexpr int SHIELD_CHANNEL = 4;
constexpr int VOICE_CHANNEL = 1;
constexpr int MISSILE_CHANNEL = 5;

void NamedEvent(hxUserInterface* gui, const char* eventName) {
    if (gui != nullptr) gui->ForwardNamedEvent(eventName);
}

// Clamps while still in double, which holds both int32 limits exactly; casting an out-of-range
// floating value straight to an integer is undefined behaviour.
int32_t ClampedInt(double value) { return static_cast<int32_t>(std::clamp(value, double(INT32_MIN), double(INT32_MAX))); }
}  // namespace

// The shield is a value interpolated over game time, not a stored count, so it has to be read
// through the current time; during a recharge two frames can give different answers.
int wzVehicle::CurrentShield() { return shield.ValueAt(static_cast<float>(gameLocal.gameTime)); }

// A run of zero length with equal ends holds the value steady. It also replaces a recharge in
// progress, which is how a hit interrupts one.
void wzVehicle::SetShield(int value) {
    shield.Init(static_cast<float>(gameLocal.gameTime), 0.0f, value, value);
}

void wzVehicle::CockpitEvent(const char* eventName, bool both) {
    NamedEvent(renderEntity.guis[0], eventName);
    if (both) NamedEvent(renderEntity.guis[1], eventName);
}

bool wzVehicle::PlayerAboard() const {
    for (const wzVehiclePosition& position : positions) {
        hxEntity* occupant = position.Driver();
        if (occupant != nullptr && occupant->IsType(hxPlayer::Type)) return true;
    }
    return false;
}

// A hit passes through fixed stages: the definition's opt-out, HUD and stall effects, shield, god
// mode, damage over time, health, and then pain or death. Each stage sees only what the earlier
// ones left of the damage, so moving one changes the result.
void wzVehicle::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                              const char* damageDefName, float damageScale, int location) {
    if (!AcceptsDamage()) return;
    const hxDict* def = gameLocal.FindEntityDefDict(damageDefName, false);
    if (def == nullptr) {
        WarnUnknownDamageDef(damageDefName);
        return;
    }
    if (def->GetInt("ignore_vehicles", "0") != 0) return;
    // The product is cut toward zero, not rounded: 25 damage at scale 0.5 gives 12.
    int damage = ClampedInt(static_cast<double>(def->GetInt("damage", "20")) * static_cast<double>(damageScale));
    // An empty vehicle counts as having no shield, so the hit goes straight to health even when
    // the shield still holds charge. The value is taken before absorption because the stall
    // restart needs the shield as it was at the hit.
    const int shieldAtHit = drivers < 1 ? 0 : CurrentShield();
    const bool electrical = hxStr::CompareNoCase(def->GetString("filter", ""), "electrical") == 0;
    // Only player occupants get the hit events, and the stall lies behind the same test: an
    // electrical hit on a vehicle without a player aboard does damage but never stalls it.
    for (const wzVehiclePosition& position : positions) {
        hxEntity* occupant = position.Driver();
        if (occupant == nullptr || !occupant->IsType(hxPlayer::Type)) continue;
        hxUserInterface* seen = hud != nullptr ? hud : static_cast<hxPlayer*>(occupant)->hud;
        NamedEvent(seen, "vehicleHit");
        if (!electrical) continue;
        if (seen != nullptr) {
            seen->ForwardNamedEvent("electricWarningOn");
            PostEventAfterMs(&EV_HUDShockWarningOff, spawnArgs.GetInt("hud_shock_warning_time", "2500"));
        }
        // Compared before the shield absorbs anything, so a strong enough electrical hit stalls
        // the vehicle even if the shield then takes all of its damage.
        if (damage >= spawnArgs.GetInt("electric_stall_damage", "20")) {
            if (const wzDeclEffect* crawl = gameLocal.GetEffect(spawnArgs, "fx_electrical_stall", nullptr)) {
                const double ms = std::round(spawnArgs.GetFloat("hud_shock_warning_time", "2.5") * 1000.0);
                auto* effect = new wzClientCrawlEffect(crawl, this, ClampedInt(ms), nullptr);
                effect->Play(gameLocal.gameTime, false, hxVec3(0.0f, 0.0f, 0.0f));
            }
            CockpitEvent("shock_stall", true);
            statusFlags |= VT_STALLED;
            // The restart event carries the shield and damage of this hit, because both locals are
            // gone and the shield may have changed by the time it runs.
            PostEventAfterMs(&EV_StalledRestart, spawnArgs.GetInt("electric_stall_delay", "3500"), shieldAtHit, damage);
        }
    }
    // Noted before the shield and god mode reduce the damage, so even a fully absorbed hit
    // restarts the waiting time of both shield and health regeneration.
    lastDamageTime = gameLocal.gameTime;
    // The shield takes what it can and the rest goes on: with 30 shield and 50 damage, absorbed is
    // 30, the shield drops to 0 and 20 damage is left. A definition with noShields skips this and
    // leaves the shield as it is.
    if (def->GetInt("noShields", "0") == 0 && shieldAtHit > 0) {
        const int absorbed = std::min(shieldAtHit, damage);
        damage -= absorbed;
        const int left = CurrentShield() - absorbed;
        SetShield(left);
        HaltSoundChannel(SHIELD_CHANNEL, false);
        // While stalled the warning is held back; Event_StalledRestart has its own test for
        // sounding it once the vehicle is running again.
        if (left <= 0 && (statusFlags & VT_STALLED) == 0) {
            StartSoundByKey("snd_shieldWarning", SHIELD_CHANNEL, 0, false, nullptr);
        }
    }
    // In god mode the amount that got past the shield is only added up, and the zero left over
    // then ends the function below, before any effect on health.
    if ((stateFlags & VS_GOD_MODE_ABOARD) != 0 && def->GetInt("noGod", "0") == 0) {
        godDamageTotal += damage;
        damage = 0;
    }
    // A hit that was absorbed whole stops here, so it starts no damage over time and causes no
    // pain reaction.
    if (damage == 0) return;
    if (renderEntity.guis[0] != nullptr && gameLocal.random.RandomFloat() < damageStaticChance) {
        renderEntity.guis[0]->ForwardNamedEvent("shot_static");
    }
    // Sounds only on the hit that crosses the threshold: with lowHealth 100, going from 110 to 90
    // speaks, and the next hit from 90 does not.
    if (health >= lowHealth && health - damage < lowHealth) {
        StartSoundByKey("snd_voiceLowHealth", VOICE_CHANNEL, 0, false, nullptr);
    }
    // With damageOverTimeTick set no new series starts; otherwise each tick that came through here
    // with the same definition would start another one.
    if (!damageOverTimeTick) StartDamageOverTime(*def, inflictor, attacker, direction, damageDefName, damageScale, location);
    // The subtraction is done in double so that extreme damage cannot overflow the integer before
    // it is clamped.
    health = ClampedInt(static_cast<double>(health) - damage);
    if (health < 1 && def->GetInt("nonLethal", "0") != 0) health = 1;
    if (health > 0) {
        ReactToPain(inflictor, attacker, damage, direction, 0);
        return;
    }
    // Forced undying applies only with a player aboard: the vehicle is held at 1 health and reacts
    // with pain, while one carrying only other occupants still dies.
    if (g_forceUndying.BoolValue() && drivers > 0 && PlayerAboard()) {
        health = 1;
        ReactToPain(inflictor, attacker, damage, direction, 0);
        return;
    }
    health = std::max(health, -999);
    OnKilled(inflictor, attacker, damage, direction, location);
}

// Posts the first tick and hands it the end time and interval it needs to carry on. At time 10000,
// a duration of 2 and an interval of 0.5 seconds give an end of 12000 and a first tick 500 ms from
// now. A duration of 0 means none, and -1 means no end, passed on as an end time of -1.
void wzVehicle::StartDamageOverTime(const hxDict& def, hxEntity* inflictor, hxEntity* attacker,
                                    const hxVec3& direction, const char* damageDefName, float damageScale,
                                    int location) {
    const float duration = def.GetFloat("dot_duration", "0");
    if (duration == 0.0f) return;
    const int now = gameLocal.gameTime;
    const int endTime = duration == -1.0f ? -1 : ClampedInt(now + std::round(static_cast<double>(duration) * 1000.0));
    const int interval = ClampedInt(std::round(static_cast<double>(def.GetFloat("dot_interval", "0")) * 1000.0));
    // A first tick that would fall after the end is not posted, as with a 1 second duration and a
    // 2 second interval. The sum is taken in 64 bits because now plus a clamped interval can
    // exceed an int.
    if (endTime == -1 || static_cast<int64_t>(endTime) >= static_cast<int64_t>(now) + interval) {
        if (const hxEventDef* tick = hxEventDef::FindEvent("damageOverTime")) {
            PostEventAfterMs(tick, interval, endTime, interval, inflictor, attacker, direction, damageDefName,
                             damageScale, location);
        }
    }
    // The effect and start sound depend only on their keys, so they also play when the interval
    // was too long for a tick to be posted.
    if (def.FindKey("fx_dot") != nullptr) Event_damageOverTimeEffect(endTime, interval, damageDefName);
    if (def.FindKey("snd_dot_start") != nullptr) StartSoundByKey("snd_dot_start", 0, 0, false, nullptr);
}

void wzVehicle::ShowDamageEffect(const hxTrace& collision, const hxVec3&, const char*, hxEntity*) {
    // A vehicle shows no blood or wounds: only the shield's hit effect, while it holds.
    if (drivers < 1 || CurrentShield() < 1) return;
    const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_shield", nullptr);
    if (effect == nullptr) return;
    const hxVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    const hxVec3 zero(0.0f, 0.0f, 0.0f);
    hxAnimator* animator = AnimatorOf();
    const char* jointName = spawnArgs.GetString("fx_shield_joint", "");
    // A missing animator, an unset key and an unknown joint all end as -1, which falls through to
    // playing the effect at the point of impact.
    const int joint = animator != nullptr && jointName[0] != '\0' ? animator->FindJoint(jointName) : -1;
    if (joint >= 0) {
        PlayEffectOnJoint(effect, joint, zero, hxMat3::IDENTITY, false, zero, false, false, 0, white);
        return;
    }
    const hxVec3 centre = physics != nullptr ? physics->CenterOfMassWorld() : renderEntity.origin;
    // Points from the centre of mass out through the hit, so the effect faces away from the
    // vehicle whatever direction the shot came from.
    hxVec3 dir = collision.contact.point - centre;
    dir.Normalize();
    PlayEffectAt(effect, collision.contact.point, dir.ToMat3(), false, zero, false, false, 0, white);
}

void wzVehicle::Event_HUDShockWarningOff() { NamedEvent(hud, "electricWarningOff"); }

// Ends a stall with the shield and damage recorded at the hit. The shield may have changed since,
// so the warning goes by whether it was already empty when the hit landed, not by its present
// value.
void wzVehicle::Event_StalledRestart(int shieldAtHit, int damage) {
    statusFlags &= static_cast<uint8_t>(~VT_STALLED);
    CockpitEvent("shock_stall_restart", true);
    if (shieldAtHit <= 0) {
        HaltSoundChannel(SHIELD_CHANNEL, false);
        StartSoundByKey("snd_shieldWarning", SHIELD_CHANNEL, 0, false, nullptr);
    }
    if (health >= lowHealth && health - damage < lowHealth) {
        StartSoundByKey("snd_voiceLowHealth", VOICE_CHANNEL, 0, false, nullptr);
    }
}

// Clears the warnings and the lock, marks the vehicle as dying, then kills everyone aboard before
// the vehicle's own destruction steps. The dying flag outlives this call, and HandleImpact reads
// it later.
void wzVehicle::OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction, int location) {
    lockedWarningTime = 0;
    hazardTime = 0;
    Unlock();
    controlFlags |= VC_DYING;
    aiRegistry.Remove(this);
    const hxEventDef* exitEvent = hxEventDef::FindEvent("exitVehicle");
    for (wzVehiclePosition& position : positions) {
        hxEntity* occupant = position.Driver();
        if (occupant == nullptr) continue;
        // Health goes to zero first, so that the exit event already finds a dead occupant; the
        // occupant's own OnKilled follows once that event has been handled.
        occupant->health = 0;
        if (exitEvent != nullptr) occupant->ProcessEvent(exitEvent, 1);
        occupant->OnKilled(inflictor, attacker, damage, direction, location);
    }
    OnDestroyed();
    ReportObjectiveOutcome();
    // With remove_on_death off the wreck stays in the world. Its VC_DYING flag then makes the next
    // impact play the death effects and remove it, through HandleImpact.
    if (!spawnArgs.GetBool("remove_on_death", "1")) return;
    PlayDeathEffects();
}

// Plays the final sound and effect, hides the vehicle and queues its removal. The effect is
// started in the world at the centre of the bounds instead of on the vehicle, which is about to
// go.
void wzVehicle::PlayDeathEffects() {
    StartSoundByKey("snd_death", 0, 0, false, nullptr);
    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_death", nullptr); effect != nullptr) {
        const hxVec3 centre = physics != nullptr ? physics->WorldBoundsOf(-1).GetCenter() : renderEntity.origin;
        const hxMat3 axis = spawnArgs.GetBool("orient_death_fx", "0") && physics != nullptr
                                ? physics->AxisOf(0)
                                : hxVec3(0.0f, 0.0f, 1.0f).ToMat3();
        gameLocal.PlayEffect(effect, centre, axis, false, hxVec3(0.0f, 0.0f, 0.0f), false, false, 0,
                             hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    Conceal();
    // Removal is posted even with no delay, since callers still use the object after this returns:
    // HandleImpact goes on to read its physics and spawn arguments.
    PostEventAfterMs(&EV_Remove, 0);
}

// Works with two speeds: that of the passed velocity picks sounds, effect strength and self
// damage, while the physics body's own speed decides what the struck entity suffers. It returns
// false on every path.
bool wzVehicle::HandleImpact(const hxTrace& trace, const hxVec3& velocity) {
    const float speed = velocity.Length();
    const hxVec3 dir = speed > 0.0f ? velocity * (1.0f / speed) : hxVec3(0.0f, 0.0f, 0.0f);
    if ((controlFlags & VC_DYING) != 0) PlayDeathEffects();
    if (!alwaysImpactDamage && speed < crashSpeedSmall) return false;
    if (trace.contact.entityNumber == WORLD_ENTITY_NUM) KeepCrashEffect(trace, speed);
    const char* selfDamage = "damage_zur_collision_self";
    float selfScale = 0.0f;
    const int now = gameLocal.gameTime;
    // Only a hit within 60 degrees of head-on counts, since the cosine must be below -0.5; a
    // scrape along a wall gives about 0. The self damage scales are set under the same test, so
    // the 500 ms pause after a crash sound limits them too.
    if (now > nextCrashSoundTime && dir * trace.contact.normal < -0.5f) {
        const char* sound = nullptr;
        if (speed > crashSpeedLarge) {
            sound = "snd_crash_large";
            selfScale = 50.0f;
        } else if (speed > crashSpeedMedium) {
            sound = "snd_crash_medium";
            selfScale = 25.0f;
        } else if (speed > crashSpeedSmall) {
            sound = "snd_crash_small";
        }
        if (sound != nullptr) {
            StartSoundByKey(sound, 0, 0, false, nullptr);
            nextCrashSoundTime = now + 500;
        }
    }
    // Stamped on every impact that gets this far; StopStaleCrashEffect compares it with the
    // current time to tell whether contact is still going on.
    crashEffectTime = now;
    const float vehicleSpeed = physics != nullptr ? physics->LinearVelocityOf(0).Length() : 0.0f;
    hxEntity* hit = trace.contact.entityNumber >= 0 && trace.contact.entityNumber < MAX_GENTITIES
                        ? gameLocal.entities[trace.contact.entityNumber]
                        : nullptr;
    if (vehicleSpeed > crashVelocitySmall && crashDamageDef.Length() > 0 && hit != nullptr) {
        const float scale = VehicleCrashDamageScale(vehicleSpeed, crashVelocityMedium, crashVelocityLarge);
        const bool hitPlayer = hit->IsType(hxPlayer::Type);
        // Without a local player (a dedicated server) the team test is against the hit player.
        const hxPlayer* local = gameLocal.GetLocalPlayer();
        const int otherTeam = local != nullptr ? local->team : (hitPlayer ? static_cast<hxPlayer*>(hit)->team : team);
        if (!(hitPlayer && team != otherTeam)) {
            hxEntity* driver = positions.empty() ? nullptr : positions[0].Driver();
            // A player is hurt only above a speed of 100, while anything else that accepts damage
            // is hurt from crashVelocitySmall on.
            if (hit->AcceptsDamage() && hit->health >= 0 && hit->spawnArgs.GetInt("ignore_vehicle_damage", "0") == 0 &&
                (vehicleSpeed > 100.0f || !hitPlayer)) {
                hit->ReceiveDamage(this, driver, dir, crashDamageDef.Text(),
                                   hit->spawnArgs.GetFloat("vehicle_damage_scale", "1") * scale, -1);
                if (vehicleSpeed > 100.0f) {
                    // Replaces the 25 or 50 chosen above with the struck entity's own value. Its
                    // default of 0 means that ramming an entity without this key at speed costs
                    // the vehicle nothing.
                    selfScale = hit->spawnArgs.GetFloat("vehicle_impact_damage", "0");
                    selfDamage = "damage_zur_collision";
                }
            }
            const hxDict* crashDef = gameLocal.FindEntityDefDict(crashDamageDef.Text(), false);
            if (driver != nullptr && crashDef != nullptr && hit->spawnArgs.GetInt("ignore_vehicle_push", "0") == 0 &&
                hit->IsType(hxMoveable::Type)) {
                // Without a large crash speed every crash is a full one, as for the crash effect.
                const float ratio = crashSpeedLarge > 0.0f ? std::clamp(speed / crashSpeedLarge, 0.01f, 1.0f) : 1.0f;
                // Between 1% and 100% of crashSpeedLarge, speed / ratio is simply crashSpeedLarge,
                // so only scale varies the push there. With push 2 and a large speed of 500, a
                // speed of 250 gives 2 * 250 / 0.5 = 1000 times scale; at 750 the ratio stays 1
                // and it is 1500 times scale.
                const float k = crashDef->GetFloat("push", "0") * speed / ratio * scale;
                const hxVec3& n = trace.contact.normal;
                // Sideways the push goes against the contact normal, but the upward part is always
                // 0.75 of k, so the object is lifted even when the normal is level.
                const hxVec3 impulse(-k * n.x, -k * n.y, 0.75f * k);
                hit->ApplyImpulseAt(driver, trace.contact.modelPart, trace.contact.point, impulse);
                if (g_debugVehicle.IntegerValue() != 0 && gameLocal.renderWorld != nullptr) {
                    gameLocal.renderWorld->DrawDebugArrow(hxVec4(1.0f, 1.0f, 1.0f, 1.0f), trace.contact.point,
                                                          trace.contact.point + impulse, 3, 10000);
                }
            }
        }
    }
    // Self damage goes through ReceiveDamage like any other, so the shield, god mode and the
    // undying rule apply to crashes as well. It comes last because it may kill the vehicle.
    if (selfScale != 0.0f) {
        const hxVec3 back = physics != nullptr ? -physics->LinearVelocityOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
        ReceiveDamage(this, this, back, selfDamage, selfScale, 0);
    }
    return false;
}

// Keeps a single crash effect alive during contact, moving it to each new contact point instead of
// starting another. If the stored one has ended, a new one is started and its spawn id kept.
void wzVehicle::KeepCrashEffect(const hxTrace& trace, float speed) {
    const hxMat3 axis = trace.contact.normal.ToMat3();
    wzClientEffect* running = VehicleClientEffect(crashEffect);
    if (running == nullptr) {
        crashEffect = 0;
        if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_crash", nullptr)) {
            running = gameLocal.PlayEffect(effect, trace.contact.point, axis, true, hxVec3(0.0f, 0.0f, 0.0f), false,
                                           false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
            if (running != nullptr) crashEffect = gameLocal.ClientEntityHandle(running).GetSpawnId();
        }
    }
    if (running == nullptr) return;
    running->PlaceOrigin(trace.contact.point);
    running->PlaceAxis(axis);
    const float ratio = crashSpeedLarge > 0.0f ? speed / crashSpeedLarge : 1.0f;
    // Strength follows speed: 250 with a large crash speed of 500 gives 0.5. The floor of 0.01
    // keeps the slowest contact from reaching zero.
    running->AssignIntensity(std::clamp(ratio, 0.01f, 1.0f));
}

// Stops the effect once a frame passes without an impact. It has to run after the frame's impacts:
// before them, crashEffectTime would still hold an earlier time and a continuing scrape would lose
// its effect and start a new one.
void wzVehicle::StopStaleCrashEffect() {
    wzClientEffect* running = VehicleClientEffect(crashEffect);
    if (running == nullptr) {
        crashEffect = 0;
        return;
    }
    if (crashEffectTime == gameLocal.gameTime) return;
    running->Stop(false);
    crashEffect = 0;
}

// New threats go to the front and UpdateGuidedThreats walks from the back, so of two equally near
// projectiles the one noted earlier is kept as the nearest.
void wzVehicle::NoteGuidedThreat(hxEntity* projectile) {
    if (projectile == nullptr) return;
    guidedThreats.insert(guidedThreats.begin(), hxEntityHandle(projectile));
}

void wzVehicle::UpdateGuidedThreats() {
    hxEntity* nearest = nullptr;
    float best = 0.0f;
    const hxVec3 here = physics != nullptr ? physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
    // Counting down lets a vanished projectile be erased in place: only entries already visited
    // shift, and the remaining indices stay valid.
    for (size_t i = guidedThreats.size(); i-- > 0;) {
        hxEntity* threat = guidedThreats[i].GetEntity();
        if (threat == nullptr) {
            guidedThreats.erase(guidedThreats.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const hxVec3 origin = threat->physics != nullptr ? threat->physics->OriginOf(0) : here;
        const float d = (origin - here).LengthSqr();
        if (nearest == nullptr || d < best) {
            nearest = threat;
            best = d;
        }
    }
    if (nearest != nullptr) {
        if (hud != nullptr && !positions.empty()) {
            const hxVec3 origin = nearest->physics != nullptr ? nearest->physics->OriginOf(0) : here;
            const hxVec3 offset = origin - VehicleOrigin();
            const hxMat3& eye = positions[0].eyeAxis;
            // Projecting the offset on the three axes of seat 0's eye turns it into that seat's
            // view space, so the yaw is relative to where the driver looks: a missile along eye[0]
            // gives 0 whatever the vehicle's heading.
            hud->SetStateReal("missiledir", hxVec3(offset * eye[0], offset * eye[1], offset * eye[2]).ToAngles().yaw);
        }
        // The flag makes the event and sound fire once as the first threat appears, not every
        // frame; the branch below undoes both once when the last one is gone.
        if ((controlFlags & VC_MISSILE_THREAT) == 0) {
            NamedEvent(hud, "missileThreatUp");
            StartSoundByKey("snd_incomingProjectile", MISSILE_CHANNEL, 0, false, nullptr);
            controlFlags |= VC_MISSILE_THREAT;
        }
    } else if ((controlFlags & VC_MISSILE_THREAT) != 0) {
        NamedEvent(hud, "missileThreatDown");
        HaltSoundChannel(MISSILE_CHANNEL, false);
        controlFlags &= static_cast<uint8_t>(~VC_MISSILE_THREAT);
    }
}

// Starts one recharge run and then leaves it alone; CurrentShield reads the rising value from it,
// so nothing has to be added each frame.
void wzVehicle::RechargeShield() {
    if (shieldHealth == 0.0f) return;
    const int now = gameLocal.gameTime;
    const int current = CurrentShield();
    if (!(static_cast<float>(current) < shieldHealth)) return;
    if (now <= lastDamageTime + shieldRegenDelay) return;
    // A run still under way is left to finish. Without this test it would restart, with its sound,
    // on every call. After a hit SetShield leaves a zero length, so only the delay holds a new run
    // back.
    if (static_cast<float>(now) < shield.startTime + shield.duration) return;
    HaltSoundChannel(SHIELD_CHANNEL, false);
    StartSoundByKey("snd_shieldRecharge", SHIELD_CHANNEL, 0, false, nullptr);
    // The time is in proportion to what is missing, which keeps the rate constant: a shield of 200
    // at 50 with a regeneration time of 4000 needs 0.75 * 4000 = 3000 ms.
    const float length = (1.0f - static_cast<float>(current) / shieldHealth) * shieldRegenTime;
    shield.Init(static_cast<float>(now), length, current, static_cast<int>(shieldHealth));
}

void wzVehicle::RegenerateHealth() {
    const int now = gameLocal.gameTime;
    if (health >= maxHealth || healthRegenRate == 0 || now < lastDamageTime + healthRegenDelay) return;
    if (static_cast<float>(now) >= healthRegen.startTime + healthRegen.duration) {
        // A run that ended undisturbed ends at its value: frames short of its last millisecond
        // truncated 99.9 to 99, and each new run from there was as short and stuck the same way.
        if (healthRegen.duration > 0.0f && static_cast<float>(lastDamageTime) < healthRegen.startTime) {
            health = std::max(health, healthRegen.endValue);
            if (health >= maxHealth) return;
        }
        // The rate is in points per second: 100 missing at a rate of 20 gives a run of 5000 ms.
        const double ms = std::round(static_cast<double>(maxHealth - health) / healthRegenRate * 1000.0);
        healthRegen.Init(static_cast<float>(now), static_cast<float>(ClampedInt(ms)), health, maxHealth);
    } else {
        health = healthRegen.ValueAt(static_cast<float>(now));
    }
}

// A hazardTime of 0 means no hazard, so only the first call speaks. Later calls just move the time
// on, which keeps ClearHazard waiting until 5 seconds have passed without one.
void wzVehicle::WarnHazard() {
    if (hazardTime == 0) {
        StartSoundByKey("snd_voiceHazard", VOICE_CHANNEL, 0, false, nullptr);
        CockpitEvent("warning_hazard", false);
    }
    hazardTime = gameLocal.gameTime;
}

void wzVehicle::ClearHazard() {
    if (hazardTime == 0 || gameLocal.gameTime <= hazardTime + HAZARD_CLEAR_MS) return;
    hazardTime = 0;
    StartSoundByKey("snd_voiceSafe", VOICE_CHANNEL, 0, false, nullptr);
    CockpitEvent("info_safe", false);
}

// Can be called on every refused attempt; after a warning, further ones stay silent for 5 seconds.
void wzVehicle::WarnLocked() {
    if (gameLocal.gameTime <= lockedWarningTime + LOCKED_WARNING_MS) return;
    StartSoundByKey("snd_voiceNoExit", VOICE_CHANNEL, 0, false, nullptr);
    CockpitEvent("warning_locked", false);
    lockedWarningTime = gameLocal.gameTime;
}

void wzVehicle::UpdateHud(int position, hxUserInterface* gui) {
    if (gui == nullptr) return;
    // Health is shown as a share of the health spawn key, not of maxHealth, so the bar can differ
    // from what regeneration treats as full. A key of 0 shows an empty bar.
    const float full = spawnArgs.GetFloat("health", "1");
    gui->SetStateReal("vehicle_health", full != 0.0f ? static_cast<float>(health) / full : 0.0f);
    gui->SetStateInteger("vehicle_armor", 0);
    gui->SetStateInteger("vehicle_position", position);
    // No shield reads as an empty one rather than dividing by zero.
    gui->SetStateReal("vehicle_shield", shieldHealth != 0.0f ? static_cast<float>(CurrentShield()) / shieldHealth : 0.0f);
    gui->SetStateInteger("vehicle_haz", hazardTime != 0 ? 1 : 0);
    gui->SetStateInteger("vehicle_locked", RefusesExit() ? 1 : 0);
    if (position >= 0 && position < NumPositions()) positions[static_cast<size_t>(position)].UpdateHud(gui);
}

void wzVehicle::DrawHud(int position) {
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    // An objective notice or the objectives screen covers the vehicle's HUD.
    if (hud == nullptr || local == nullptr || local->objectiveShown || local->wristcommOpen) return;
    UpdateHud(position, hud);
    hud->NotifyStateChanged(gameLocal.gameTime);
    hud->DrawFrame(gameLocal.gameTime);
}

// Builds the shield's clip model afresh and can be called again. With shieldHealth 0 the pointer
// stays null, which LinkCombatModel takes as having no shield.
void wzVehicle::InitShield() {
    SetupCombatModel();
    if (shieldModel != nullptr) {
        // Unlinked before deletion, so that the collision sectors are not left holding a pointer
        // to freed memory.
        shieldModel->UnlinkFromSectors();
        delete shieldModel;
        shieldModel = nullptr;
    }
    if (shieldHealth == 0.0f) return;
    hxBounds bounds;
    bounds.Clear();
    hxVec3 corner;
    spawnArgs.GetVector("shieldMins", "0 0 0", corner);
    bounds.AddPoint(corner);
    spawnArgs.GetVector("shieldMaxs", "0 0 0", corner);
    bounds.AddPoint(corner);
    hxTraceModel trm;
    // The dodecahedron is sized from the physics bounds and ignores shieldMins and shieldMaxs;
    // those shape only the cylinder, which is also the fallback when there is no physics.
    if (hxStr::CompareNoCase(spawnArgs.GetString("shieldModel", ""), "dodecahedron") == 0 && physics != nullptr) {
        trm.SetupDodecahedron(physics->LocalBoundsOf(-1));
    } else {
        trm.SetupCylinder(bounds, spawnArgs.GetInt("shieldSides", "6"), false);
    }
    shieldModel = new hxClipModel(trm);
    // Owned by the vehicle: traces that pass the vehicle pass its shield too.
    shieldModel->owner = this;
    shieldModel->SetContents(CONTENTS_SOLID);
}

// Links either the shield or the body, never both, so that while the shield holds traces meet it
// and not the hull. The choice is made anew at each call, so a shield that runs out or a last
// driver leaving shows only at the next one.
void wzVehicle::LinkCombatModel() {
    if (IsConcealed()) return;
    if (g_debugVehicle.IntegerValue() == 1 && shieldModel != nullptr && collisionModelManager != nullptr) {
        collisionModelManager->DrawModel(shieldModel->collisionModel, renderEntity.origin, renderEntity.axis,
                                         hxVec3(0.0f, 0.0f, 0.0f), hxMat3::IDENTITY, 0.0f);
    }
    if (shieldModel != nullptr && drivers > 0 && CurrentShield() > 0) {
        shieldModel->LinkIntoSectors(this, 0, renderEntity.origin, renderEntity.axis);
        UnlinkCombatModel();
        return;
    }
    if (shieldModel != nullptr) shieldModel->UnlinkFromSectors();
    hxActor::LinkCombatModel();
}
