// The damagable object: its breaks (rate-limited by "wait", re-armed "count" times) and its
// damage stages, entered when health, time, the ground or an activation ends the current one.
#include "matchmod/mapents/Damagable.h"

#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/entity/ClientMoveable.h"
#include "renderer/ModelManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Two mechanisms share one health value here: breaking, which EnterBrokenState runs on a kill or
// an activation, and the stage chain, which AdvanceStages walks after a hit or an activation.
// ReceiveDamage filters a hit, hands it to the base class and then lets AdvanceStages test the
// result. AdvanceStages reads the limits of the next definition and calls EnterStage to apply its
// effects, look and velocity. Breaking has its own clock, rearmTime, which also times the return
// of a hidden object through RestoreHealth. Spawn must run first, since it sets the values that
// both mechanisms start from.
HX_CLASS_DECLARATION_EVENTS(hxEntity, hxDamagable)
HX_EVENT(EV_Activate, hxDamagable::Event_Activate)
HX_EVENT(EV_RestoreDamagable, hxDamagable::Event_RestoreDamagable)
HX_END_CLASS

namespace {

constexpr int VISUAL_TIME_PARM = 4;
constexpr int VISUAL_STATE_PARM = 7;

// Rounds to the nearest millisecond, so 0.1 gives 100. NaN and infinity become 0, and the clamp
// bound is the largest float below 2^31, because casting a float outside the int range is
// undefined.
int MsFromSeconds(float seconds) {
    const float ms = std::nearbyint(seconds * 1000.0f);
    if (!std::isfinite(ms)) return 0;
    return static_cast<int>(std::clamp(ms, -2147483520.0f, 2147483520.0f));
}

}  // namespace

// Stage 0 is the untouched state and has no definition, so its limits are set here. With health 5
// the floor is 4: 5 > 4 holds the stage, and one point of damage ends it. With "activateOnTrigger"
// the pending flag makes the next AdvanceStages call leave stage 0 whatever the health is.
void hxDamagable::Spawn() {
    stage = 0;
    nextStage = 1;
    stageDefinition = nullptr;
    stageDeadline = 0;
    stageSpare = 0;
    stageEndsOnGround = false;
    health = spawnArgs.GetInt("health", "5");
    stageHealthFloor = health - 1;
    stageAdvancePending = spawnArgs.GetInt("activateOnTrigger", "0") != 0;
    count = spawnArgs.GetInt("count", "1");
    invincibleUntil = gameLocal.gameTime + MsFromSeconds(spawnArgs.GetFloat("invincibleTime", "0"));
    rearmTime = 0;
    const char* broken = spawnArgs.GetString("broken", "");
    // A dedicated server loads no meshes: without a model manager there is nothing to test. The
    // moveable and the barrels test their broken model by their own rule.
    const bool ownRule = GetClassType() != &hxDamagable::Type;
    if (!ownRule && broken[0] != '\0' && renderModelManager != nullptr &&
        renderModelManager->LookupModelNoDefault(broken) == nullptr) {
        gameLocal.Error("hxDamagable '%s' at (%s): cannot load broken model '%s'", NameText(),
                        physics->OriginOf(0).ToString(0), broken);
    }
    // An object spawned with health 0 or less takes no damage, which leaves an activation to break
    // it.
    SetFlag(EF_TAKEDAMAGE, health > 0);
    if (spawnArgs.GetInt("KeepContents", "0") == 0) physics->AssignContents(1, -1);
}

// The order and types must match Restore exactly, since the values carry no names. The definition
// pointer is not written; Restore finds it again from the stage number.
void hxDamagable::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(invincibleUntil);
    savefile->WriteInt(stage);
    savefile->WriteInt(nextStage);
    savefile->WriteInt(stageDeadline);
    savefile->WriteInt(stageHealthFloor);
    savefile->WriteInt(stageSpare);
    savefile->WriteBool(stageEndsOnGround);
    savefile->WriteBool(stageAdvancePending);
    savefile->WriteInt(count);
    savefile->WriteInt(rearmTime);
}

void hxDamagable::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(invincibleUntil);
    savefile->ReadInt(stage);
    savefile->ReadInt(nextStage);
    savefile->ReadInt(stageDeadline);
    savefile->ReadInt(stageHealthFloor);
    savefile->ReadInt(stageSpare);
    savefile->ReadBool(stageEndsOnGround);
    savefile->ReadBool(stageAdvancePending);
    savefile->ReadInt(count);
    savefile->ReadInt(rearmTime);
    // The pointer is looked up from the restored stage and the spawn arguments, which must be in
    // place by now. It stays null when the stage has no key, and StageInt and EnterStage both
    // accept that. EnterStage is not called, so a loaded game does not repeat the stage's effects
    // or its kick.
    stageDefinition = nullptr;
    const hxKeyValue* key = spawnArgs.FindKey(FormatTemp("def_stage%d", stage));
    if (key != nullptr) stageDefinition = gameLocal.FindEntityDefDict(key->Value().Text(), false);
}

// =============================================================================================
// Damage and stages
// =============================================================================================

void hxDamagable::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                                const char* damageDefName, float damageScale, int location) {
    // The comparison is strict: a hit at exactly invincibleUntil already counts.
    if (gameLocal.gameTime < invincibleUntil) return;
    const char* filter = spawnArgs.GetString("damage_filter", "");
    const bool nosplash = spawnArgs.GetInt("nosplash", "0") != 0;
    // The damage definition is looked up just when one of the two keys needs it, so an object
    // without them accepts a hit whose definition name is unknown here.
    if (filter[0] != '\0' || nosplash) {
        const hxDict* def = damageDefName != nullptr ? gameLocal.FindEntityDefDict(damageDefName, false) : nullptr;
        if (def == nullptr) {
            gameLocal.Error("Unknown damageDef '%s'\n", damageDefName != nullptr ? damageDefName : "");
            // An editor session turns the error into a warning: the missing definition is not read.
            return;
        }
        // With "damage_filter" set to "fire", a hit passes if its definition has a nonzero
        // "filter_fire".
        if (filter[0] != '\0' && def->GetInt(FormatTemp("filter_%s", filter), "0") == 0) return;
        // A nonzero "radius" marks the damage as splash, even for the entity struck directly.
        if (nosplash && def->GetFloat("radius", "0") != 0.0f) return;
    }
    // The base class goes first, so that AdvanceStages compares the health left after this hit
    // with the floor.
    hxEntity::ReceiveDamage(inflictor, attacker, direction, damageDefName, damageScale, location);
    AdvanceStages();
}

// Without a definition an empty dictionary is asked, so the caller's default text is parsed the
// same way as a real value. If "_min" is given without "_max", high equals low: a lone minimum of
// 10 gives 10 whatever is drawn.
int hxDamagable::StageInt(const char* key, const char* defaultText) const {
    if (stageDefinition == nullptr) return hxDict().GetInt(key, defaultText);
    const hxStr minKey = FormatTemp("%s_min", key);
    if (stageDefinition->FindKey(minKey.Text()) != nullptr) {
        const int low = stageDefinition->GetInt(minKey.Text(), "0");
        const int high = stageDefinition->GetInt(FormatTemp("%s_max", key), FormatTemp("%d", low));
        return static_cast<int>(static_cast<float>(low) +
                                static_cast<float>(high - low) * gameLocal.random.RandomFloatSigned());
    }
    return stageDefinition->GetInt(key, defaultText);
}

void hxDamagable::AdvanceStages() {
    if (stage == nextStage) return;
    // One call can pass through several stages: a new stage whose end condition is already met is
    // left on the next round, after its EnterStage has run. The loop ends when a stage holds or
    // the next number has no usable definition.
    for (;;) {
        const int now = gameLocal.gameTime;
        // Health at the floor ends the stage: the floor of stage 0 is health - 1, and its first
        // point of damage is what ends it.
        const bool holds = health > stageHealthFloor && (stageDeadline == 0 || stageDeadline >= now) &&
                           (!stageEndsOnGround || !physics->TouchesGround()) && !stageAdvancePending;
        if (holds) return;
        // The flag is cleared with the change, so one trigger ends one stage; left set, it would
        // run the loop through the whole chain.
        stage = nextStage;
        stageAdvancePending = false;
        const hxKeyValue* key = spawnArgs.FindKey(FormatTemp("def_stage%d", stage));
        // The chain ends here. With stages 1 and 2 defined, the end of stage 2 looks for
        // "def_stage3", finds nothing and sets stage to 0, while nextStage stays 3.
        if (key == nullptr) {
            stage = 0;
            return;
        }
        stageDefinition = gameLocal.FindEntityDefDict(key->Value().Text(), false);
        if (stageDefinition == nullptr) {
            gameLocal.Warning("could not find stage '%s' for moveable '%s'", key->Value().Text(), NameText());
            stage = 0;
            return;
        }
        // The low default means that health practically never ends a stage that gives no
        // "end_health".
        stageHealthFloor = stageDefinition->GetInt("end_health", "-9999");
        stageEndsOnGround = stageDefinition->GetInt("end_onGround", "0") != 0;
        float seconds = 0.0f;
        if (stageDefinition->FindKey("end_time_min") != nullptr) {
            const float low = stageDefinition->GetFloat("end_time_min", "0");
            const float high = stageDefinition->GetFloat("end_time_max", FormatTemp("%g", static_cast<double>(low)));
            seconds = low + (high - low) * gameLocal.random.RandomFloatSigned();
        } else {
            seconds = stageDefinition->GetFloat("end_time", "0");
        }
        // The duration becomes an absolute time if it is positive: 1.5 s entered at 20000 gives
        // 21500, and the stage still holds at 21500 but not at 21501. Zero stays zero and means no
        // time limit.
        stageDeadline = MsFromSeconds(seconds);
        if (stageDeadline > 0) stageDeadline += now;
        // EnterStage runs last because it fires targets, which may come back to this object; by
        // then the limits and the next number already belong to the new stage.
        nextStage = stage + 1;
        EnterStage();
    }
}

// The stage's own keys: removal, its targets, the model and skin, and the velocity.
namespace {

// Debris fade out this long after the stage change, over the same time.
constexpr int DEBRIS_FADE_MS = 2500;
// The stage key "radiusPush" sets the strength of the push, while its reach is fixed here.
constexpr float STAGE_PUSH_RADIUS = 128.0f;
// Longer keys are cut, and then name nothing.
constexpr int STAGE_KEY_CHARS = 256;

// A stage vector: min + (max - min) * r with one draw shared by the components when "<key>_min"
// is given (max defaults to min), otherwise the plain key.
hxVec3 StageVector(const hxDict& def, const char* key, const char* defaultText) {
    char minKey[STAGE_KEY_CHARS];
    std::snprintf(minKey, sizeof(minKey), "%s_min", key);
    if (def.FindKey(minKey) == nullptr) {
        hxVec3 plain(0.0f, 0.0f, 0.0f);
        def.GetVector(key, defaultText, plain);
        return plain;
    }
    hxVec3 low(0.0f, 0.0f, 0.0f);
    def.GetVector(minKey, defaultText, low);
    char maxKey[STAGE_KEY_CHARS];
    std::snprintf(maxKey, sizeof(maxKey), "%s_max", key);
    char lowText[128];
    // The minimum is written out as text because GetVector takes its default as text; two decimals
    // are kept.
    std::snprintf(lowText, sizeof(lowText), "%.2f %.2f %.2f", low.x, low.y, low.z);
    hxVec3 high = low;
    def.GetVector(maxKey, lowText, high);
    // One draw keeps the result on the line between the two ends: (0 0 0) to (10 20 0) with r =
    // 0.5 gives (5 10 0).
    const float r = gameLocal.random.RandomFloat();
    return low + (high - low) * r;
}

// Builds the name of a companion key: "offset_" and "fx_smoke" give "offset_fx_smoke", for which
// StageVector also tries "offset_fx_smoke_min".
hxVec3 PrefixedVector(const char* prefix, const char* key, const hxDict& def, const char* defaultText) {
    char name[STAGE_KEY_CHARS];
    std::snprintf(name, sizeof(name), "%s%s", prefix, key);
    return StageVector(def, name, defaultText);
}

// Turns a vector from the object's own axes to world axes by weighting the three axis vectors with
// its components; the identity axis returns it unchanged.
hxVec3 IntoAxis(const hxVec3& v, const hxMat3& axis) { return axis[0] * v.x + axis[1] * v.y + axis[2] * v.z; }

}  // namespace

void hxDamagable::EnterStage() {
    if (stageDefinition == nullptr) return;
    const hxDict& def = *stageDefinition;
    const bool remove = def.GetInt("remove", "0") != 0;
    if (def.GetInt("triggerTargets", "0") != 0) FireTargets(this);
    if (def.GetInt("unbindTargets", "0") != 0) UnbindTargets();
    // Effects of the previous stage are stopped before new ones start, otherwise the loops would
    // pile up from stage to stage.
    StopAllClientEffects(false);

    const hxVec3 origin = physics->OriginOf(0);
    const hxMat3 axis = physics->AxisOf(0);
    for (const hxKeyValue* kv = def.MatchPrefix("fx_"); kv != nullptr; kv = def.MatchPrefix("fx_", kv)) {
        const char* key = kv->Key().Text();
        const bool looping = hxStr::CompareNoCaseLimited(key, "fx_loop", 7) == 0;
        // A looping effect belongs to the object, so it is not started on one that this stage
        // removes.
        if (looping && remove) continue;
        const wzDeclEffect* effect = gameLocal.GetEffect(def, key, nullptr);
        const hxVec3 direction = PrefixedVector("dir_", key, def, "1 0 0");
        const hxVec3 offset = PrefixedVector("offset_", key, def, "0 0 0");
        // The test comes after the two vectors are read, so a ranged key uses up its random draw
        // whether or not the effect exists.
        if (effect == nullptr) continue;
        if (!looping) {
            gameLocal.PlayEffect(effect, origin + IntoAxis(offset, axis), direction.ToMat3(), false,
                                 origin + IntoAxis(offset, axis), false, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
        } else {
            const hxVec3 where = renderEntity.origin + offset;
            PlayEffectAt(effect, where, direction.ToMat3() * renderEntity.axis, true, where, false, false, 0,
                         hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
        }
    }

    for (const hxKeyValue* kv = def.MatchPrefix("def_debris"); kv != nullptr; kv = def.MatchPrefix("def_debris", kv)) {
        const char* key = kv->Key().Text();
        const hxDict* debrisDef = gameLocal.FindEntityDefDict(kv->Value().Text(), false);
        if (debrisDef == nullptr) continue;
        wzClientMoveable* debris = gameLocal.SpawnClientMoveable(*debrisDef);
        if (debris == nullptr) continue;
        debris->PlaceOrigin(origin + IntoAxis(PrefixedVector("offset_", key, def, "0 0 0"), axis));
        debris->PlaceAxis(axis);
        // The debris velocity is given in the object's axes and added to the object's current
        // velocity, so pieces of a moving object fly on with it. The stage's own kick is applied
        // further down and is not included.
        debris->rigidBody.AssignLinearVelocity(IntoAxis(PrefixedVector("vel_", key, def, "0 0 0"), axis) +
                                               physics->LinearVelocityOf(0));
        debris->PostEventAfterMs(&EV_FadeOut, DEBRIS_FADE_MS, DEBRIS_FADE_MS);
    }

    const float push = def.GetFloat("radiusPush", "0");
    if (push > 0.0f) gameLocal.RadiusPush(origin, STAGE_PUSH_RADIUS, push, this, this, 1.0f, true);

    // The object is hidden at once but removed by an event, because AdvanceStages still reads its
    // members after this returns.
    if (remove) {
        Conceal();
        PostEventAfterMs(&EV_Remove, 0);
        return;
    }
    const char* model = def.GetString("model", "");
    if (model[0] != '\0') AssignModel(model);
    const char* skinName = def.GetString("skin", "");
    if (skinName[0] != '\0' && declManager != nullptr) renderEntity.customSkin = declManager->FindSkin(skinName, false);
    const hxVec3 world = StageVector(def, "vel_world", "0 0 0");
    const hxVec3 local = StageVector(def, "vel_local", "0 0 0");
    // The kick adds to the present velocity: moving at (100 0 0) with "vel_world" of (0 0 50) and
    // no local part gives (100 0 50).
    physics->AssignLinearVelocity(world + IntoAxis(local, axis) + physics->LinearVelocityOf(0), 0);
    EnableThinking(TH_THINK);
}

// =============================================================================================
// Breaking
// =============================================================================================

void hxDamagable::EnterBrokenState(hxEntity* activator) {
    // Breaks are spaced by "wait": a break at 5000 with the default 0.1 s sets rearmTime to 5100,
    // and a call at 5100 is accepted again.
    const int now = gameLocal.gameTime;
    if (now < rearmTime) return;
    rearmTime = now + MsFromSeconds(spawnArgs.GetFloat("wait", "0.1"));
    // With count 3 the first two breaks refill health and the third switches damage off, leaving
    // 0. At 0 or below this block is skipped, but an activation still runs everything after it.
    if (count > 0) {
        if (count == 1) {
            SetFlag(EF_TAKEDAMAGE, false);
        } else {
            health = spawnArgs.GetInt("health", "5");
        }
        count--;
    }
    const hxStr broken = spawnArgs.GetString("broken", "");
    if (broken.Length() != 0) AssignModel(broken.Text());
    // The negated time in seconds lets a material that adds it to the clock start from zero at the
    // break: 5000 ms gives -5.
    const float timeOffset = -static_cast<float>(now) / 1000.0f;
    AssignShaderParm(VISUAL_TIME_PARM, timeOffset);
    const int states = spawnArgs.GetInt("numstates", "1");
    float state = renderEntity.shaderParms[VISUAL_STATE_PARM];
    // With "cycle" and two states the value runs 0, 1, 2, 0. Otherwise a nonzero "forcestate"
    // wins, and failing that a state from 1 to "numstates" is drawn. The test for 0 states
    // prevents a division by zero.
    if (spawnArgs.GetInt("cycle", "0") != 0) {
        state += 1.0f;
        if (state > static_cast<float>(states)) state = 0.0f;
    } else if (const float forced = spawnArgs.GetFloat("forcestate", "0"); forced != 0.0f) {
        state = forced;
    } else {
        const int r = gameLocal.random.RandomInt();
        state = states != 0 ? static_cast<float>(1 + r % states) : 1.0f;
    }
    AssignShaderParm(VISUAL_STATE_PARM, state);
    AssignShaderParm(VISUAL_TIME_PARM, timeOffset);
    // Targets fire after rearmTime is set, so with a positive "wait" a target that activates this
    // object in turn is stopped at the top instead of recursing.
    FireTargets(activator);
    if (spawnArgs.GetInt("hideWhenBroken", "0") != 0) {
        Conceal();
        // The delay equals "wait" in ms, so the object reappears just when it can break again.
        PostEventAfterMs(&EV_RestoreDamagable, rearmTime - now);
        EnableThinking(TH_THINK);
    }
}

void hxDamagable::OnKilled(hxEntity*, hxEntity* attacker, int damage, const hxVec3&, int) {
    // A kill during the wait is undone by giving the damage back: health 2 hit for 5 falls to -3
    // and returns to 2.
    if (gameLocal.gameTime < rearmTime) {
        health += damage;
        return;
    }
    EnterBrokenState(attacker);
}

void hxDamagable::Event_Activate(hxEntity* activator) {
    // The break comes first and may refill health, so AdvanceStages tests the refilled value.
    // Stages are tested even when the break was refused for being too early.
    EnterBrokenState(activator);
    AdvanceStages();
}

// Leaves count, the broken model and the damage flag alone, so after the last counted break the
// object comes back visible but still takes no damage.
void hxDamagable::RestoreHealth() {
    health = spawnArgs.GetInt("health", "5");
    Reveal();
}
