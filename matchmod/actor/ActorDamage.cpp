// The actor's damage: per-joint zones and scales, the damage entry with team scaling, damage over
// time, death with gibbing and the death push, the pain reaction and its anim, the ragdoll figure.
#include "matchmod/actor/Actor.h"
#include "framework/Common.h"
#include "gui/UserInterface.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AI.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/script/Event.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>


// ---- Damage effects ----------------------------------------------------------------------------------

void hxActor::ShowDamageEffect(const hxTrace& collision, const hxVec3& direction, const char* damageDefName,
                               hxEntity* source) {
    // In single player a hit from a teammate leaves no mark; in multiplayer the team is not looked
    // at and the effect is shown for every source.
    if (!gameLocal.isMultiplayer && source != nullptr && source->IsActor() &&
        static_cast<hxActor*>(source)->team == team) {
        return;
    }
    hxAnimatedEntity::ShowDamageEffect(collision, direction, damageDefName, source);
}

// The decal goes on the actor's own model first and then on the parts attached to it, so a wound
// near a joined piece carries over to that piece.
void hxActor::ProjectDecalOnModel(const hxVec3& point, const hxVec3& direction, float size, const char* material) {
    hxAFEntity_Gibbable::ProjectDecalOnModel(point, direction, size, material);
    for (hxEntity* ent = NextTeamMember(); ent != nullptr; ent = ent->NextTeamMember()) {
        // The team chain can also hold entities attached to something other than this actor. Those
        // are passed over, as are parts that take no damage or don't have "bleed" set.
        if (ent->AttachMaster() != this || !ent->HasFlag(EF_TAKEDAMAGE)) continue;
        if (ent->spawnArgs.GetInt("bleed", "0") == 0) continue;
        ent->ProjectDecalOnModel(point, direction, size, material);
    }
}

// ---- Damage zones -----------------------------------------------------------------------------------

namespace {

// The key with every leading and trailing repetition of the prefix taken off.
hxStr StripRepeated(const char* key, const char* prefix) {
    std::string text = key;
    const std::string p = prefix;
    while (!p.empty() && text.compare(0, p.size(), p) == 0) text.erase(0, p.size());
    // The size test comes first because the sizes are unsigned: with a text shorter than the
    // prefix the subtraction would wrap to a huge position and compare would throw. An empty
    // prefix matches everywhere, so without the empty test the loop would never end.
    while (!p.empty() && text.size() >= p.size() && text.compare(text.size() - p.size(), p.size(), p) == 0) {
        text.erase(text.size() - p.size());
    }
    return hxStr(text.c_str());
}

}  // namespace

// Fills two arrays with one entry per joint, which DamageZoneName and ScaleByDamageZone then index
// by hit location. The zones must be complete before the scales are read, because a scale finds
// its joints by zone name. Without an animator both arrays end up empty, and the look-ups fall
// back to no zone and unscaled damage.
void hxActor::BuildDamageZones() {
    const hxAnimator* animator = AnimatorOf();
    const size_t joints = animator != nullptr ? static_cast<size_t>(std::max(animator->JointCount(), 0)) : 0;
    damageGroups.assign(joints, hxStr());
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("damage_zone "); kv != nullptr;
         kv = spawnArgs.MatchPrefix("damage_zone ", kv)) {
        const hxStr zone = StripRepeated(kv->Key().Text(), "damage_zone ");
        std::vector<int> list;
        if (animator != nullptr) animator->GetJointList(kv->Value().Text(), list);
        for (int joint : list) {
            // A joint listed by several zones keeps the last one read, and a joint listed by none
            // keeps the empty name.
            if (joint >= 0 && static_cast<size_t>(joint) < joints) damageGroups[static_cast<size_t>(joint)] = zone;
        }
    }
    damageScales.assign(joints, 1.0f);
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("damage_scale "); kv != nullptr;
         kv = spawnArgs.MatchPrefix("damage_scale ", kv)) {
        // Text that is not a number reads as 0, which makes the zone's hits come out as 0 damage.
        const float scale = static_cast<float>(std::atof(kv->Value().Text()));
        const hxStr zone = StripRepeated(kv->Key().Text(), "damage_scale ");
        for (size_t j = 0; j < joints; j++) {
            if (damageGroups[j] == zone) damageScales[j] = scale;
        }
    }
}

// The empty string stands both for a location outside the joints, such as -1, and for a joint in
// no zone. ReactToPain tests the first character to skip its zone anims in either case.
const char* hxActor::DamageZoneName(int location) const {
    if (location < 0 || static_cast<size_t>(location) >= damageGroups.size()) return "";
    return damageGroups[static_cast<size_t>(location)].Text();
}

// Rounds up, so a positive scale never turns a real hit into nothing: 10 at 0.25 gives 2.5 and
// then 3, and 1 at 0.1 still gives 1. The clamp comes before the cast because converting a double
// outside the int range is undefined.
int hxActor::ScaleByDamageZone(int damage, int location) const {
    if (location < 0 || static_cast<size_t>(location) >= damageScales.size()) return damage;
    const double scaled = std::ceil(static_cast<double>(damage) * damageScales[static_cast<size_t>(location)]);
    return static_cast<int>(std::clamp(scaled, double(INT32_MIN), double(INT32_MAX)));
}

// ---- Receiving damage -------------------------------------------------------------------------------

namespace {

// Drops the fraction toward zero. Infinity and NaN give 0, so a broken scale deals no damage
// instead of reaching the cast.
int TruncToInt(double value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

// The look-up tries the multiplayer variant first.
const hxDict* DamageDef(const char* name) { return name != nullptr ? gameLocal.FindEntityDefDict(name, false) : nullptr; }

// The events are posted as the registered definitions of their names, which the queue's look-ups
// compare.
const hxEventDef* Registered(const char* eventName) { return hxEventDef::FindEvent(eventName); }

// Seconds to whole milliseconds, held within 32 bits: 0.25 becomes 250.
int32_t RoundMs(float seconds) {
    const double ms = std::round(static_cast<double>(seconds) * 1000.0);
    return static_cast<int32_t>(std::clamp(ms, double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

// The amount passes through fixed steps: definition times damageScale, zone scale, team scale,
// guard override. Each step rounds on its own, so the order matters: 15 at 0.5 is cut to 7, a zone
// scale of 1.5 makes 10.5 and rounds up to 11, and a teamScale of 0.5 makes 5.5 and rounds down to
// 5. Only then are health, pain and death dealt with.
void hxActor::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                            const char* damageDefName, float damageScale, int location) {
    if (!HasFlag(EF_TAKEDAMAGE)) return;
    // The world stands in for a missing inflictor or attacker, so later code has an entity to
    // name.
    if (inflictor == nullptr) inflictor = gameLocal.world;
    if (attacker == nullptr) attacker = gameLocal.world;
    const hxDict* def = DamageDef(damageDefName);
    if (def == nullptr) {
        gameLocal.Error("Unknown damageDef '%s'", damageDefName != nullptr ? damageDefName : "");
        return;
    }
    int damage = TruncToInt(static_cast<double>(def->GetInt("damage", "0")) * damageScale);
    damage = ScaleByDamageZone(damage, location);

    bool friendly = false;
    if (attacker != nullptr && attacker->IsActor() && static_cast<hxActor*>(attacker)->team == team) {
        OnFriendlyDamage(attacker);
        // The local player can't hurt teammates: the damage drops to 0 and the hit is not reported
        // through NoteDamageDealt. The cower reaction has to run before the zeroing, since
        // ReactToPain picks its sound by the amount. Other teammates' hits go on to the teamScale
        // line below.
        if (attacker == static_cast<hxEntity*>(gameLocal.GetLocalPlayer())) {
            if (def->GetInt("cower", "0") != 0) ReactToPain(inflictor, attacker, damage, direction, location);
            damage = 0;
            friendly = true;
        }
        damage = TruncToInt(std::floor(static_cast<double>(damage) * def->GetFloat("teamScale", "0.5")));
    }
    // A guard with this key deals a flat 100 to anything but a player, whatever the zone and team
    // scaling had made of the hit.
    if (!IsType(hxPlayer::Type) && attacker != nullptr && attacker->IsType(hxAI::Type) &&
        attacker->spawnArgs.GetInt("killer_guard", "0") != 0) {
        damage = 100;
    }
    // Reported before the check for damage below 1, so the attacker also hears of hits that did
    // nothing.
    if (!friendly && attacker != nullptr) attacker->NoteDamageDealt(this, inflictor, damage);

    // DamageOverTimeEvent sets this flag around its own call to this method. Without the test each
    // tick would start a further chain of ticks. The block stands ahead of the damage check, so a
    // definition with no direct damage can still start its chain.
    if (!damageOverTimeTick) {
        const float duration = def->GetFloat("dot_duration", "0");
        if (duration != 0.0f) {
            // An end time of -1 means the chain has no end. Otherwise it is an absolute game time:
            // 3 seconds from a hit at 10000 ends at 13000.
            const int endTime = duration == -1.0f ? -1 : gameLocal.gameTime + RoundMs(duration);
            const int interval = RoundMs(def->GetFloat("dot_interval", "0"));
            // The first tick comes one interval after the hit, and only if it falls within the
            // duration. With an interval of 500 and an end at 13000, a hit at 10000 ticks from
            // 10500 to 13000, six times. The sum is made in 64 bits so it can't overflow.
            if (endTime == -1 || int64_t(endTime) >= int64_t(gameLocal.gameTime) + interval) {
                PostEventAfterMs(Registered("damageOverTime"), interval, endTime, interval, inflictor, attacker,
                                 direction, damageDefName, damageScale, location);
            }
            // Called directly and not posted, so the effect starts with the hit; it posts its own
            // repeats.
            if (def->FindKey("fx_dot") != nullptr) Event_damageOverTimeEffect(endTime, interval, damageDefName);
            if (def->FindKey("snd_dot_start") != nullptr) StartSoundByKey("snd_dot_start", 0, 0, false, nullptr);
        }
    }
    if (damage < 1) return;

    // Kept to tell the killing blow from later hits on a body that is already dead.
    const int oldHealth = health;
    SubtractHealth(damage);
    if (health >= 1) {
        // Has to be set before the reaction, which builds the anim names from it.
        painKind = def->GetString("pain", "");
        ReactToPain(inflictor, attacker, damage, direction, location);
        return;
    }
    if (def->GetFloat("quickburn", "0") != 0.0f && spawnArgs.GetFloat("no_quickburn", "0") == 0.0f) {
        SetFlag(EF_QUICK_BURN_DEATH, true);
    }
    // Keeps repeated hits on a corpse from driving health down without limit.
    health = std::max(health, -999);
    bool gibs = false;
    // Gibbing needs health below -20: 10 health and 40 damage leave -30, which qualifies, while
    // exactly -20 does not. An actor with "gib" set accepts damage marked "gib" or "DMG_gib"; one
    // with only "DMG_gib" accepts only the latter.
    if (health < -20) {
        const bool actorGib = spawnArgs.GetInt("gib", "0") != 0;
        const bool actorDmgGib = spawnArgs.GetInt("DMG_gib", "0") != 0;
        gibs = (actorGib && def->GetInt("gib", "0") != 0) ||
               ((actorGib || actorDmgGib) && def->GetInt("DMG_gib", "0") != 0);
    }
    const bool wasGibbed = gibbed;
    // Raised for the length of OnKilled, so that code run from it can see that the body will
    // burst; StartRagdollPhysics reads it to fling the dropped items.
    if (gibs) gibbed = true;
    OnKilled(inflictor, attacker, damage, direction, location);
    // Must be put back before GibEffects, which returns at once when the flag is already set.
    gibbed = wasGibbed;
    if (gibs) GibEffects(direction, damageDefName);
    // Only the blow that took health from above 0 pushes the body, and only if the body is still
    // whole and not burning away. In multiplayer GibEffects does nothing, so a body marked for
    // gibbing can still be pushed.
    if (oldHealth <= 0 || gibbed || HasFlag(EF_QUICK_BURN_DEATH)) return;
    float pushScale = 1.0f;
    if (inflictor != nullptr && inflictor->IsType(hxPlayer::Type)) {
        pushScale = static_cast<hxPlayer*>(inflictor)->PowerupModifier(4);
    }
    SetupDeathPush(direction, location, def, pushScale);
}

// ---- Pain ------------------------------------------------------------------------------------------

bool hxActor::ReactToPain(hxEntity*, hxEntity*, int damage, const hxVec3&, int location) {
    // A hit settles the figure and wakes the body's physics, so the blow is felt at once.
    if (hxAF* figure = GetAF(); figure != nullptr && figure->IsLoaded() && figure->GetOwner() != nullptr) {
        figure->PutToRest();
        EnableThinking(TH_PHYSICS);
    }
    // Limits both the sound and the anim to one per painDelay. The return value tells whether a
    // pain anim was chosen, not whether the actor was hurt.
    if (gameLocal.gameTime < painDebounceTime) return false;
    painDebounceTime = gameLocal.gameTime + painDelay;

    // Measured against the spawn health, not what is left. With 100 health a hit of 60 gives 0.6
    // and the large sound, and one of exactly 50 still gets the medium. The lower bound of 1
    // avoids dividing by zero.
    const float ratio = static_cast<float>(damage) / std::max(1.0f, spawnArgs.GetFloat("health", "1"));
    const char* soundKey = ratio > 0.75f   ? "snd_pain_huge"
                           : ratio > 0.5f  ? "snd_pain_large"
                           : ratio > 0.25f ? "snd_pain_medium"
                                           : "snd_pain_small";
    if (gameLocal.isMultiplayer && IsType(hxPlayer::Type)) {
        const auto* player = static_cast<const hxPlayer*>(this);
        if (health < player->inventory.maxHealth / 4) soundKey = "snd_pain_low_health";
    }
    if (spawnArgs.FindKey(soundKey) != nullptr) StartSoundByKey(soundKey, 1, 0, false, nullptr);

    // Checked after the sound, so an actor whose pain is held off still cries out but gets no new
    // anim.
    if (painDisabled || gameLocal.gameTime < painTime) return false;

    const char* group = DamageZoneName(location);
    const hxAnimator* animator = AnimatorOf();
    auto has = [animator](const hxStr& anim) { return animator != nullptr && animator->HasAnimNamed(anim.Text()); };
    hxStr candidate;
    // Tries the most specific name first and stops at the first the animator has. For kind "burn"
    // and zone "head" the order is "pain_burn_head", "pain_burn", "pain_head" and at last "pain",
    // which is taken without a check. Each test also assigns candidate, so it holds the name that
    // matched.
    painAnim = "pain";
    if (painKind.Length() > 0 && group[0] != '\0' &&
        has(candidate = hxStr(("pain_" + std::string(painKind.Text()) + "_" + group).c_str()))) {
        painAnim = candidate;
    } else if (painKind.Length() > 0 && has(candidate = hxStr(("pain_" + std::string(painKind.Text())).c_str()))) {
        painAnim = candidate;
    } else if (group[0] != '\0' && has(candidate = hxStr(("pain_" + std::string(group)).c_str()))) {
        painAnim = candidate;
    }
    if (g_debugDamage.BoolValue()) {
        gameLocal.Printf("Damage: joint: '%s', zone '%s', anim '%s'\n",
                         animator != nullptr ? animator->JointNameOf(location) : "", group, painAnim.Text());
    }
    return true;
}

// Sets the time anew and does not extend it, so a shorter call made later cuts an earlier one
// short.
void hxActor::Event_PreventPain(float seconds) { painTime = gameLocal.gameTime + RoundMs(seconds); }

// ---- Ragdoll, death push and gibs --------------------------------------------------------------------

bool hxActor::LoadRagdollFigure(const char* key, bool purge) {
    const char* figure = spawnArgs.GetString(key != nullptr && key[0] != '\0' ? key : "ragdoll", "");
    if (figure[0] == '\0') return false;
    GetAF()->SetAnimator(GetAnimator());
    return GetAF()->Load(this, figure, purge);
}

bool hxActor::StartRagdollPhysics() {
    hxAF* figure = GetAF();
    if (!figure->IsLoaded() || figure->GetOwner() != this) return false;
    // An active figure counts as success, and leaving here keeps a second call from dropping the
    // items again.
    if (figure->IsActive()) return true;

    // Lifted off the floor so the bodies don't start in it; the walking box steps aside.
    if (physics != nullptr) {
        physics->PlaceOrigin(physics->OriginOf(0) - 5.0f * physics->GravityDirection());
        SyncRenderTransform();
        physics->ClipOff();
    }
    figure->StartFromAnimPose(spawnArgs.GetInt("velocityTime", "0"));

    // The ragdoll's times are absolute seconds, while the spawn keys are offsets from this moment.
    // The default slow-motion start of -1.6 therefore lies in the past, and the ramp is already
    // under way when the figure starts.
    const float now = static_cast<float>(gameLocal.gameTime) * 0.001f;
    hxPhysics_AF* ragdoll = figure->GetPhysics();
    ragdoll->AssignTimeScaleRamp(now + spawnArgs.GetFloat("ragdoll_slomoStart", "-1.6"),
                                 now + spawnArgs.GetFloat("ragdoll_slomoEnd", "0.8"));
    ragdoll->AssignJointFrictionDent(spawnArgs.GetFloat("ragdoll_jointFrictionDent", "0.1"),
                                     now + spawnArgs.GetFloat("ragdoll_jointFrictionStart", "0.2"),
                                     now + spawnArgs.GetFloat("ragdoll_jointFrictionEnd", "1.2"));
    ragdoll->AssignContactFrictionDent(spawnArgs.GetFloat("ragdoll_contactFrictionDent", "0.1"),
                                       now + spawnArgs.GetFloat("ragdoll_contactFrictionStart", "1.0"),
                                       now + spawnArgs.GetFloat("ragdoll_contactFrictionEnd", "2.0"));

    hxList<hxEntity*> items;
    hxMoveableItem::SpawnDroppedItems(this, "death", &items);
    for (int i = 0; i < items.Num(); i++) {
        hxPhysics* itemPhysics = items[i]->physics;
        if (itemPhysics == nullptr) continue;
        // The draw order is fixed so a seeded death scatters its drops the same way every time.
        auto sign = []() { return 2.0f * (gameLocal.random.RandomFloat() - 0.5f) > 0.0f ? 1.0f : -1.0f; };
        const float sx = sign();
        const float sy = sign();
        const float sz = sign();
        float r[6];
        // All six values are drawn even when the linear ones go unused, so gibbed and whole deaths
        // consume the same number of draws. They are drawn in a loop because the evaluation order
        // of constructor arguments is not fixed.
        for (float& value : r) value = gameLocal.random.RandomFloat();
        itemPhysics->AssignAngularVelocity(
            hxVec3(sx * (6.0f * r[5] + 2.0f), sy * (6.0f * r[4] + 2.0f), sz * (10.0f * r[3] + 3.0f)));
        // Spin alone is enough for a plain death. A gibbed one also throws the item sideways at 50
        // to 250 on each axis and upward at 100 to 400, with the sideways signs matching those of
        // the spin.
        if (gibbed) {
            itemPhysics->AssignLinearVelocity(
                hxVec3(sx * (200.0f * r[2] + 50.0f), sy * (200.0f * r[1] + 50.0f), 300.0f * r[0] + 100.0f));
        }
    }
    hxAFEntity_Base::DropAFs(this, "death", nullptr);
    RemoveFlaggedAttachments();
    RunPhysicsStep();
    return true;
}

void hxActor::StopRagdoll() {
    if (IsActiveAF()) GetAF()->Deactivate();
}

// Only records the push; ApplyTimedPush delivers it until deathPushTime has passed. It needs the
// ragdoll to be active already, and a push still running is not replaced.
void hxActor::SetupDeathPush(const hxVec3& direction, int location, const hxDict* damageDef, float pushScale) {
    if (damageDef == nullptr || !IsActiveAF() || deathPushTime > gameLocal.gameTime) return;
    // Holds the length in milliseconds here and becomes an end time further down: 200 at game time
    // 5000 ends at 5200. A zero or negative value left by the early return reads as no push.
    deathPushTime = damageDef->GetInt("deathPush", "0");
    if (deathPushTime <= 0) return;
    hxVec2 low(0.0f, 0.0f);
    hxVec2 high(0.0f, 0.0f);
    damageDef->GetVec2("deathPushMin", "0 0", low);
    damageDef->GetVec2("deathPushMax", "0 0", high);
    low *= pushScale;
    high *= pushScale;
    hxVec3 along = direction;
    along.Normalize();
    // In the ranges, x is the strength along the hit and y the strength against gravity. Up is
    // drawn before forward, and swapping them would change the result of a seeded death.
    const float up = RandomFloatRange(low.y, high.y);
    const float forward = RandomFloatRange(low.x, high.x);
    const hxVec3 gravityDir = physics != nullptr ? physics->GravityDirection() : hxVec3(0.0f, 0.0f, -1.0f);
    deathPushForce = gravityDir * -up + along * forward;
    deathPushTime += gameLocal.gameTime;
    deathPushJoint = location;
}

// Meant to run once per frame: each call takes off one frame's share of gravity and then applies
// the whole recorded force, which is not scaled by the frame time.
void hxActor::ApplyTimedPush() {
    if (gameLocal.gameTime >= deathPushTime || physics == nullptr) return;
    const hxVec3 centre = physics->WorldBoundsOf(-1).GetCenter();
    // Cancels half of the gravity this frame would add, so the body stays lighter while the push
    // lasts.
    physics->ApplyImpulseAt(0, centre,
                            physics->GravityVector() * (physics->MassOf(-1) * -0.5f *
                                                        (static_cast<float>(gameLocal.frameMsec) * 0.001f)));
    hxVec3 at = centre;
    // With a joint known, the force acts there and can turn the body; with -1 it acts at the
    // centre of the bounds.
    if (deathPushJoint != -1) {
        hxMat3 axis;
        JointWorldTransform(deathPushJoint, gameLocal.gameTime, at, axis);
    }
    physics->ApplyImpulseAt(0, at, deathPushForce);
}

void hxActor::GibEffects(const hxVec3& direction, const char* damageDefName) {
    if (gameLocal.isMultiplayer || gibbed) return;
    // The figure's own steps: the pieces, the gibbed flag, the body out of the clip world and its
    // removal in time.
    hxAFEntity_Gibbable::GibEffects(direction, damageDefName);
    // The head is an entity of its own, so hiding it takes a separate step.
    if (hxEntity* headEntity = head.GetEntity()) headEntity->Conceal();
    HaltSoundChannel(1, false);
    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_gib", nullptr)) {
        if (physics != nullptr) {
            PlayEffectAt(effect, physics->OriginOf(0), physics->AxisOf(0), false, physics->OriginOf(0), false, false,
                         0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
        }
    }
}

void hxActor::SpawnGibs(const hxVec3& direction, const char* damageDefName) {
    hxAFEntity_Gibbable::SpawnGibs(direction, damageDefName);
    RemoveFlaggedAttachments();
}

// ---- Objectives --------------------------------------------------------------------------------------

void hxActor::ReportObjectiveOutcome() {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || player->wristcommGui == nullptr) return;
    // Falls back to the raw text of the key when there is no translation, so the GUI is never
    // handed a null.
    const auto localized = [this](const char* key) {
        const char* text = spawnArgs.GetString(key, "");
        const char* found = common != nullptr ? common->GetLocalizedString(text) : nullptr;
        return found != nullptr ? found : text;
    };
    if (spawnArgs.FindKey("objectivetitle_failed") != nullptr) {
        player->wristcommGui->SetStateText("objective", "2");
        player->wristcommGui->SetStateText("objectivetext", localized("objectivetext_failed"));
        player->wristcommGui->SetStateText("objectivetitle", localized("objectivetitle_failed"));
        player->FailObjective(spawnArgs.GetString("objectivetitle_failed"));
    }
    // Tested on its own, not as an else: an entity with both titles reports both outcomes, and the
    // completed texts are the ones left on the GUI. The player's objective calls take the raw
    // title, not the translated one.
    if (spawnArgs.FindKey("objectivetitle_completed") != nullptr) {
        player->wristcommGui->SetStateText("objective", "2");
        player->wristcommGui->SetStateText("objectivetext", localized("objectivetext_completed"));
        player->wristcommGui->SetStateText("objectivetitle", localized("objectivetitle_completed"));
        player->CompleteObjective(spawnArgs.GetString("objectivetitle_completed"));
    }
}

// ---- The crawl effect over the joints ----------------------------------------------------------------

void hxActor::Event_JointCrawlEffect(const char* effectKey, float seconds) {
    if (effectKey != nullptr) {
        if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, effectKey, nullptr)) {
            auto* crawl = new wzClientCrawlEffect(effect, this, 100, nullptr);
            crawl->Play(gameLocal.gameTime, false, hxVec3(0.0f, 0.0f, 0.0f));
        }
    }
    // Each run uses up the 100 ms until the next. With 0.35 seconds, 0.25 and then 0.15 are posted
    // on and 0.05 ends it, making three effects in all.
    seconds -= 0.1f;
    if (seconds >= 0.1f) PostEventAfterMs(Registered("jointCrawlEffect"), 100, effectKey != nullptr ? effectKey : "", seconds);
}

// ---- The player's death push -----------------------------------------------------------------------

void hxActor::ApplyDeathPush(const hxVec3& direction, int, const hxDict* damageDef, float scale) {
    // Unlike SetupDeathPush this acts at once, by a single change of velocity, and needs no
    // ragdoll. Here "deathPush" serves only as a switch and its length is not used.
    if (damageDef == nullptr || physics == nullptr) return;
    if (damageDef->GetInt("deathPush", "0") <= 0) return;
    const float low = damageDef->GetFloat("deathPushMin", "0");
    const float high = damageDef->GetFloat("deathPushMax", "0");
    // A range of 100 to 300 with a draw of 0.5 gives 200, which a scale of 1.5 makes 300. The
    // direction is normalised, so its length adds nothing.
    const float strength = low + (high - low) * gameLocal.random.RandomFloat();
    hxVec3 along = direction;
    along.Normalize();
    const hxVec3 velocity = physics->LinearVelocityOf(0) + along * (strength * scale);
    // A definition's absurd strength must not hand the physics a velocity it cannot move by.
    if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y) || !std::isfinite(velocity.z)) return;
    physics->AssignLinearVelocity(velocity, 0);
}

// ---- Damage over time ---------------------------------------------------------------------------

namespace {

// Whether a chain of ticks or effects goes on after one at now: for ever with the end time -1,
// else while the next one would not come after the end.
bool RepeatsAgain(int endTime, int interval) {
    // A chain without a positive interval would post itself again with no time passing, so it ends
    // after its first run.
    if (interval <= 0) return false;
    return endTime == -1 || int64_t(endTime) >= int64_t(gameLocal.gameTime) + interval;
}


}  // namespace

void hxActor::DamageOverTimeEvent(int endTime, int interval, hxEntity* inflictor, hxEntity* attacker,
                                  const hxVec3* direction, const char* damageDefName, float damageScale,
                                  int location) {
    // A definition that went away since the hit does nothing, as no definition would.
    if (damageDefName == nullptr || gameLocal.FindEntityDefDict(damageDefName, false) == nullptr) return;
    const hxVec3 along = direction != nullptr ? *direction : hxVec3(0.0f, 0.0f, 0.0f);
    const char* defName = damageDefName != nullptr ? damageDefName : "";
    // Marks the hit as a tick, so that ReceiveDamage applies it without starting the chain anew.
    // It is cleared straight after, so the next ordinary hit can start its own.
    damageOverTimeTick = true;
    ReceiveDamage(inflictor, attacker, along, defName, damageScale, location);
    damageOverTimeTick = false;
    if (!RepeatsAgain(endTime, interval)) return;
    // The end time is absolute and passes along unchanged, so the chain needs no count of the
    // ticks left.
    PostEventAfterMs(Registered("damageOverTime"), interval, endTime, interval, inflictor, attacker, along, defName,
                     damageScale, location);
}

void hxActor::Event_damageOverTimeEffect(int endTime, int interval, const char* damageDefName) {
    const hxDict* def = damageDefName != nullptr ? gameLocal.FindEntityDefDict(damageDefName, false) : nullptr;
    if (def == nullptr) return;
    if (const wzDeclEffect* effect = gameLocal.GetEffect(*def, "fx_dot", nullptr)) {
        // The effect is given the same interval after which the next one is posted, as
        // Event_JointCrawlEffect does with its 100.
        auto* crawl = new wzClientCrawlEffect(effect, this, interval, nullptr);
        crawl->Play(gameLocal.gameTime, false, hxVec3(0.0f, 0.0f, 0.0f));
    }
    // Reached even when no effect was found. Since the first effect plays on the hit itself, a
    // chain from 10000 to 13000 at 500 shows seven effects against six damage ticks.
    if (!RepeatsAgain(endTime, interval)) return;
    PostEventAfterMs(Registered("damageOverTimeEffect"), interval, endTime, interval, damageDefName);
}
