// hxAI's pain reaction and its death: whom it turns on, what it learns of an unseen attacker,
// the rush once its pain threshold is passed, the fixed shutdown order, the presentation of the
// body and the items it drops.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Objective.h"
#include "matchmod/mapents/Spawner.h"
#include "matchmod/ai/AASTacticalSensor.h"
#include "matchmod/ai/AI.h"
#include "matchmod/anim/Animator.h"

#include <cstdio>

namespace {

constexpr int COVER_BITS = 0x3E0;   // kinds 5 to 9

}  // namespace

// The base class reaction runs first and sets the initial aifl.pain. Crossing the tactical pain
// threshold returns true even when the base showed no pain; the other route returns aifl.pain as
// it stands at the end, not the saved local.
bool hxAI::ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction, int location) {
    const bool shown = hxActor::ReactToPain(inflictor, attacker, damage, direction, location);
    aifl.pain = shown;
    aifl.damage = true;
    blinkTime = 0;
    // Self-inflicted damage skips retaliation, the pain totals and the damage script. A null
    // attacker passes this test, so its damage still counts, but there is nobody to retaliate
    // against.
    if (attacker != this) {
        hxEntity* source = attacker;
        if (source != nullptr && source->IsType(hxActor::Type)) {
            hxActor* actor = static_cast<hxActor*>(source);
            // A concealed occupant is swapped for the vehicle it sits in, so Retaliate gets the
            // vehicle as its target.
            if (actor->vehicleSeat.Vehicle() != nullptr && actor->IsConcealed()) source = actor->vehicleSeat.Vehicle();
        }
        if (source != nullptr) Retaliate(source);
        pain.taken += static_cast<float>(damage);
        pain.lastTakenTime = gameLocal.gameTime;
        // The sum is made in 64 bits and then clamped, since a 32-bit addition could overflow:
        // 2147483000 plus 1000 is stored as 2147483647.
        const int64_t taken = static_cast<int64_t>(combat.tacticalPainTaken) + damage;
        combat.tacticalPainTaken = static_cast<int32_t>(std::clamp<int64_t>(taken, INT32_MIN, INT32_MAX));
        // A threshold of zero turns this off, and the comparison is strict: with a threshold of
        // 50, a total of 50 does nothing and 51 triggers. The total is not reset here.
        if (combat.tacticalPainThreshold != 0 && combat.tacticalPainThreshold < combat.tacticalPainTaken) {
            if (team == 1 && (combat.tacticalMaskAvailable & COVER_BITS) != 0 && IsRushCapable() &&
                ai_allowTacticalRush.BoolValue() && spawnArgs.GetBool("rushOnPain", "1")) {
                // The rush drops the tether and every cover kind, then adds the ranged kind. Other
                // bits survive: a mask of 0x3E1 keeps bit 0 and gains the ranged bit.
                tether = hxEntityHandle();
                combat.attackRange = hxVec2(0.0f, 100.0f);
                combat.tacticalMaskAvailable = (combat.tacticalMaskAvailable & ~COVER_BITS) | (1 << AITACTICAL_RANGED);
            }
            // This applies with or without the rush. The pending goal search is dropped because it
            // may have begun under the old mask or tether. The early return also skips the pain
            // loop check, the damage script and the update of the enemy's position.
            combat.tacticalUpdateTime = 0;
            combat.tacticalMaskUpdate = 0;
            pendingGoalSearch.reset();
            return true;
        }
        // A running pain loop ends when the new hit is of another kind; the same kind, ignoring
        // case, lets it run on.
        if (pain.loopEndTime != 0 && pain.loopType.CompareNoCase(painKind.Text()) != 0) {
            pain.loopEndTime = 0;
            pain.loopType = painKind;
        }
        ExecScriptFunc(AISCRIPT_DAMAGE);
    }

    hxEntity* enemyEntity = enemy.ent.GetEntity();
    const bool fromEnemy = enemyEntity != nullptr ? attacker == enemyEntity : attacker == nullptr;
    // Being hit by a living enemy that is out of sight gives its place away. A locked origin keeps
    // the remembered enemy positions, though this AI's own eye point is still recorded.
    if (fromEnemy && !enemy.fl.visible && enemyEntity != nullptr && enemyEntity->health > 0) {
        enemy.lastOwnEyePosition = EyePoint();
        if (!enemy.fl.lockedOrigin) {
            enemy.lastKnownPosition = enemyEntity->physics->OriginOf(0);
            const bool isActor = enemyEntity->IsType(hxActor::Type);
            enemy.lastEyePosition = isActor ? enemyEntity->EyePoint() : enemyEntity->physics->OriginOf(0);
            enemy.lastChestPosition =
                isActor ? static_cast<hxActor*>(enemyEntity)->ChestPosition() : enemyEntity->physics->OriginOf(0);
        }
    }
    return aifl.pain;
}

void hxAI::SpeakDeathLine() {
    // The mere presence of a lipsync key rules out the plain death sound, even if the value picked
    // is empty.
    if (spawnArgs.MatchPrefix("lipsync_death") != nullptr) {
        const char* line = spawnArgs.RandomPrefixValue("lipsync_death", gameLocal.random, "");
        if (line != nullptr && line[0] != '\0') SpeakLine(line);
        return;
    }
    StartSoundByKey("snd_death", AI_SND_CHANNEL_VOICE, 0, false, nullptr);
}

void hxAI::OnKilled(hxEntity* inflictor, hxEntity* attacker, int, const hxVec3&, int location) {
    if (g_debugDamage.BoolValue()) {
        const char* joint = animator.JointNameOf(location);
        gameLocal.Printf("Damage: joint: '%s', zone '%s'\n", joint != nullptr ? joint : "", DamageZoneName(location));
    }
    // A body that is killed again only gets its flags raised, so targets, announcements, objective
    // reports and item drops are not repeated.
    if (aifl.dead) {
        aifl.damage = true;
        aifl.pain = true;
        return;
    }
    aifl.dead = true;
    SetFlashlight(false);
    if (hxEntity* spawnerEntity = spawner.GetEntity(); spawnerEntity != nullptr && spawnerEntity->IsType(wzSpawner::Type)) {
        // The spawner must be told while the handle still points to it; the handle is cleared just
        // after.
        static_cast<wzSpawner*>(spawnerEntity)->RemoveActiveEntity(this);
    }
    spawner = hxEntityHandle();
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("deathhidesurface"); kv != nullptr;
         kv = spawnArgs.MatchPrefix("deathhidesurface", kv)) {
        HideSurfaceNamed(kv->Value().Text());
    }
    StopSpeaking(true);
    ChangeMoveType(MOVETYPE_DEAD);
    move.fl.allowPushMovables = false;
    move.noGravity = false;
    aifl.scripted = false;
    physicsObj.AssignFlying(false);
    physicsObj.AssignForceDeltaMove(false);
    HaltSoundChannel(AI_SND_CHANNEL_AMBIENT, false);
    if (attacker != nullptr && attacker->IsType(hxActor::Type)) gameLocal.AlertAI(attacker);
    if (attacker != nullptr && attacker->IsType(hxActor::Type)) {
        AnnounceKillPraise(this, attacker, inflictor);
        AnnounceManDown(this, attacker);
    }
    FireTargets(this);
    RemoveFlaggedAttachments();
    DiscardHeldProjectile();
    HaltMove(MOVE_STATUS_DONE);
    OnDeathCleanup();
    ReportObjectiveOutcome();
    ClearEnemy(false);
    physics->AssignContents(0);
    physics->UnlinkClipModels();
    Detach();

    // Used where no ragdoll should move the body: it removes the speed, brings the physics to rest
    // and shuts out later impulses.
    auto stopBody = [this]() {
        physicsObj.AssignLinearVelocity(hxVec3(0.0f, 0.0f, 0.0f));
        physicsObj.SettleToRest();
        physicsObj.IgnoreImpulses();
    };
    // A quick-burn death burns the body away where it stands: no ragdoll.
    if (g_perfTest_aiNoRagdoll.BoolValue() || HasFlag(EF_QUICK_BURN_DEATH)) {
        SpeakDeathLine();
        stopBody();
    } else {
        if (StartRagdollPhysics()) SpeakDeathLine();
        const char* deathModel = spawnArgs.GetString("model_death", "");
        if (deathModel[0] != '\0') {
            SpeakDeathLine();
            // The negated game time, scaled by 0.001, is stored before the model is swapped: a
            // time of 12500 gives -12.5.
            renderEntity.shaderParms[4] = -(static_cast<float>(gameLocal.gameTime) * 0.001f);
            AssignModel(deathModel);
            stopBody();
        }
    }
    ChangeState("State_Killed");
    DropItems(inflictor);
}

// The failure title counts by its presence alone. Otherwise both an inv_objective key and a live
// target of the failed-objective type are needed; targets that no longer resolve are passed over.
bool hxAI::IsObjectiveCritical() const {
    if (spawnArgs.FindKey("objectivetitle_failed") != nullptr) return true;
    if (spawnArgs.FindKey("inv_objective") == nullptr) return false;
    for (int i = 0; i < targets.Num(); i++) {
        const hxEntity* target = targets[i].GetEntity();
        if (target != nullptr && target->IsType(wzObjectiveFailed::Type)) return true;
    }
    return false;
}

// Returns how many items were spawned. An empty value or a failed spawn skips that entry and the
// loop goes on; an item without physics is counted but gets no spin.
int hxAI::DropItems(hxEntity*) {
    int dropped = 0;
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("def_drops"); kv != nullptr;
         kv = spawnArgs.MatchPrefix("def_drops", kv)) {
        if (kv->Value().Length() == 0) continue;
        const hxBounds& bounds = physics->WorldBoundsOf(-1);
        // Items appear at the middle of the body's bounds rather than at its origin: heights 0 and
        // 72 give 36.
        const hxVec3 centre = (bounds[0] + bounds[1]) * 0.5f;
        char origin[96];
        std::snprintf(origin, sizeof(origin), "%.2f %.2f %.2f", centre.x, centre.y, centre.z);
        hxDict args;
        args.Set("classname", kv->Value().Text());
        args.Set("origin", origin);
        args.Set("dropped", "1");
        hxEntity* item = nullptr;
        if (!gameLocal.SpawnEntityDef(args, &item) || item == nullptr) continue;
        dropped++;
        if (item->physics == nullptr) continue;
        // Separate statements fix the order of the draws, because C++ leaves the evaluation order
        // of function arguments open. The first draw feeds the z axis and the last the x axis; a
        // draw of 0.5 gives a spin of 25.
        const float r1 = gameLocal.random.RandomFloat();
        const float r2 = gameLocal.random.RandomFloat();
        const float r3 = gameLocal.random.RandomFloat();
        item->physics->AssignAngularVelocity(hxVec3(20.0f + 10.0f * r3, 20.0f + 10.0f * r2, 20.0f + 10.0f * r1));
    }
    return dropped;
}
