// The damagable object: its breaks (rate-limited by "wait", re-armed "count" times) and its
// damage stages, entered when health, time, the ground or an activation ends the current one.
#include "matchmod/mapents/Damagable.h"

#include "matchmod/GameLocal.h"
#include "matchmod/SaveGame.h"
#include "renderer/ModelManager.h"

#include <algorithm>
#include <cmath>

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxDamagable)
HX_EVENT(EV_Activate, hxDamagable::Event_Activate)
HX_EVENT(EV_RestoreDamagable, hxDamagable::Event_RestoreDamagable)
HX_END_CLASS

namespace {

constexpr int VISUAL_TIME_PARM = 4;
constexpr int VISUAL_STATE_PARM = 7;

int MsFromSeconds(float seconds) {
    const float ms = std::nearbyint(seconds * 1000.0f);
    if (!std::isfinite(ms)) return 0;
    return static_cast<int>(std::clamp(ms, -2147483520.0f, 2147483520.0f));
}

}  // namespace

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
    SetFlag(EF_TAKEDAMAGE, health > 0);
    if (spawnArgs.GetInt("KeepContents", "0") == 0) physics->AssignContents(1, -1);
}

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
    stageDefinition = nullptr;
    const hxKeyValue* key = spawnArgs.FindKey(FormatTemp("def_stage%d", stage));
    if (key != nullptr) stageDefinition = gameLocal.FindEntityDefDict(key->Value().Text(), false);
}

// =============================================================================================
// Damage and stages
// =============================================================================================

void hxDamagable::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                                const char* damageDefName, float damageScale, int location) {
    if (gameLocal.gameTime < invincibleUntil) return;
    const char* filter = spawnArgs.GetString("damage_filter", "");
    const bool nosplash = spawnArgs.GetInt("nosplash", "0") != 0;
    if (filter[0] != '\0' || nosplash) {
        const hxDict* def = damageDefName != nullptr ? gameLocal.FindEntityDefDict(damageDefName, false) : nullptr;
        if (def == nullptr) {
            gameLocal.Error("Unknown damageDef '%s'\n", damageDefName != nullptr ? damageDefName : "");
            // An editor session turns the error into a warning: the missing definition is not read.
            return;
        }
        if (filter[0] != '\0' && def->GetInt(FormatTemp("filter_%s", filter), "0") == 0) return;
        if (nosplash && def->GetFloat("radius", "0") != 0.0f) return;
    }
    hxEntity::ReceiveDamage(inflictor, attacker, direction, damageDefName, damageScale, location);
    AdvanceStages();
}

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
    for (;;) {
        const int now = gameLocal.gameTime;
        // Health at the floor ends the stage: the floor of stage 0 is health - 1, and its first
        // point of damage is what ends it.
        const bool holds = health > stageHealthFloor && (stageDeadline == 0 || stageDeadline >= now) &&
                           (!stageEndsOnGround || !physics->TouchesGround()) && !stageAdvancePending;
        if (holds) return;
        stage = nextStage;
        stageAdvancePending = false;
        const hxKeyValue* key = spawnArgs.FindKey(FormatTemp("def_stage%d", stage));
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
        stageDeadline = MsFromSeconds(seconds);
        if (stageDeadline > 0) stageDeadline += now;
        nextStage = stage + 1;
        ApplyStage();
    }
}

// The stage's own keys: removal, its targets, the model and skin, and the velocity.
void hxDamagable::ApplyStage() {
    if (stageDefinition == nullptr) return;
    const hxDict& def = *stageDefinition;
    if (def.GetInt("triggerTargets", "0") != 0) FireTargets(this);
    if (def.GetInt("unbindTargets", "0") != 0) UnbindTargets();
    if (def.GetInt("remove", "0") != 0) {
        Conceal();
        PostEventAfterMs(&EV_Remove, 0);
        return;
    }
    const char* model = def.GetString("model", "");
    if (model[0] != '\0') AssignModel(model);
    hxVec3 world;
    hxVec3 local;
    def.GetVector("vel_world", "0 0 0", world);
    def.GetVector("vel_local", "0 0 0", local);
    const hxMat3& axis = physics->AxisOf(0);
    const hxVec3 turned = axis[0] * local.x + axis[1] * local.y + axis[2] * local.z;
    physics->AssignLinearVelocity(world + turned + physics->LinearVelocityOf(0), 0);
    EnableThinking(TH_THINK);
}

// =============================================================================================
// Breaking
// =============================================================================================

void hxDamagable::EnterBrokenState(hxEntity* activator) {
    const int now = gameLocal.gameTime;
    if (now < rearmTime) return;
    rearmTime = now + MsFromSeconds(spawnArgs.GetFloat("wait", "0.1"));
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
    const float timeOffset = -static_cast<float>(now) / 1000.0f;
    AssignShaderParm(VISUAL_TIME_PARM, timeOffset);
    const int states = spawnArgs.GetInt("numstates", "1");
    float state = renderEntity.shaderParms[VISUAL_STATE_PARM];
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
    FireTargets(activator);
    if (spawnArgs.GetInt("hideWhenBroken", "0") != 0) {
        Conceal();
        PostEventAfterMs(&EV_RestoreDamagable, rearmTime - now);
        EnableThinking(TH_THINK);
    }
}

void hxDamagable::OnKilled(hxEntity*, hxEntity* attacker, int damage, const hxVec3&, int) {
    if (gameLocal.gameTime < rearmTime) {
        health += damage;
        return;
    }
    EnterBrokenState(attacker);
}

void hxDamagable::Event_Activate(hxEntity* activator) {
    EnterBrokenState(activator);
    AdvanceStages();
}

void hxDamagable::RestoreHealth() {
    health = spawnArgs.GetInt("health", "5");
    Reveal();
}
