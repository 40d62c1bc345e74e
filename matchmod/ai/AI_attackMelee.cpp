// hxAI's melee blow: the reach test, the easy skills' mercy toward the player, the damage scale
// with the melee superhero, and direct damage of any entity.
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AI.h"
#include "matchmod/entity/ClientEffect.h"
#include "renderer/world/RenderWorld.h"

namespace {

void PlayMeleeSound(hxAI* ai, const hxDict& def, const char* key) {
    const char* name = def.GetString(key, "");
    // A definition without this sound stays silent.
    if (name[0] == '\0' || declManager == nullptr) return;
    if (const hxSoundShader* shader = declManager->FindSound(name, false)) {
        ai->StartSoundShaderOnChannel(shader, AI_SND_CHANNEL_MELEE, 0, false, nullptr);
    }
}

}  // namespace

hxVec3 hxAI::KickDirection(const hxDict& def) const {
    hxVec3 kick;
    def.GetVector("kickDir", "0 0 0", kick);
    // kickDir is written relative to the AI, so it is turned by the view axis and then by the
    // gravity axes.
    return kick * (viewAxis * physicsObj.GravityAxis());
}

float hxAI::MeleeDamageScale(const hxEntity* target) const {
    // The attacker's and the target's factors multiply, each 1 by default. The target must not be
    // null.
    float scale = spawnArgs.GetFloat("damageScale", "1") * target->spawnArgs.GetFloat("selfMeleeDamageScale", "1");
    // A superhero deals at least sixfold damage: a scale of 0.5 becomes 6, and 2 becomes 12.
    if (aifl.meleeSuperhero) scale = scale >= 1.0f ? scale * 6.0f : 6.0f;
    // This comes last and replaces the result, so a superhero AI as target takes 0.5 even from
    // another superhero.
    if (target->IsType(hxAI::Type) && static_cast<const hxAI*>(target)->aifl.meleeSuperhero) scale = 0.5f;
    return scale;
}

bool hxAI::TestMelee() const {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    // A meleeRange of 0 means the AI has no melee reach at all.
    if (enemyEntity == nullptr || enemyEntity->physics == nullptr || combat.meleeRange == 0.0f) return false;
    const hxVec3 o = physicsObj.OriginOf(0);
    const hxBounds& local = physicsObj.LocalBoundsOf(-1);
    const float r = combat.meleeRange;
    // The range widens the box only sideways. Up and down it covers the AI's own height plus 4
    // units, so an enemy on a ledge is out of reach however near it stands.
    const hxBounds box(hxVec3(o.x - r, o.y - r, o.z + local[0].z - 4.0f), hxVec3(o.x + r, o.y + r, o.z + local[1].z + 4.0f));
    if (DebugFilter(ai_debugMove) && gameLocal.renderWorld != nullptr) {
        gameLocal.renderWorld->DrawDebugBounds(yellowColor, box, hxVec3(0.0f, 0.0f, 0.0f), 0, false);
    }
    const hxVec3 eo = enemyEntity->physics->OriginOf(0);
    const hxBounds& el = enemyEntity->physics->LocalBoundsOf(-1);
    if (!box.IntersectsBounds(hxBounds(el[0] + eo, el[1] + eo))) return false;
    hxTrace trace;
    gameLocal.TracePoint(this, trace, EyePoint(), enemyEntity->EyePoint(), 257, this);
    // A clear line between the eyes counts, and so does one stopped by the enemy itself; anything
    // else in between blocks the blow.
    return trace.fraction >= 1.0f || gameLocal.GetTraceEntity(trace) == enemyEntity;
}

bool hxAI::MeleeAttackHit(const char*, const hxDict* def) {
    if (def == nullptr) return false;
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    bool lands = enemyEntity != nullptr && enemyEntity->health > 0;
    if (lands && enemyEntity->IsType(hxPlayer::Type) && g_skill.IntegerValue() <= 1) {
        hxPlayer* player = static_cast<hxPlayer*>(enemyEntity);
        int healthDamage = 0;
        int armorSave = 0;
        // The damage is worked out beforehand, because only a blow that would kill the player can
        // be turned into a miss.
        player->ComputeDamageAndArmor(this, this, *def, 1.0f, -1, healthDamage, armorSave);
        if (healthDamage >= player->health) {
            int32_t& mercyTime = player->lastMeleeMercyTime;
            // Widened to 64 bits before subtracting, so a far-off start value can't overflow.
            const int64_t elapsed = static_cast<int64_t>(gameLocal.gameTime) - mercyTime;
            // The time is kept on the player, so all attackers share it. After mercy at 10000,
            // killing blows miss until 10999, land from 11000 to 15000, and at 15001 mercy starts
            // again.
            if (elapsed > 5000) {
                mercyTime = gameLocal.gameTime;
                lands = false;
            } else if (elapsed <= 999) {
                lands = false;
            }
        }
    }
    // The reach test with its trace runs only for a blow not already ruled out.
    if (lands && !TestMelee()) lands = false;
    if (!lands) {
        PlayMeleeSound(this, *def, "snd_miss");
        return false;
    }
    PlayMeleeSound(this, *def, "snd_hit");
    const int location = enemyEntity->IsType(hxAI::Type) ? static_cast<hxAI*>(enemyEntity)->chestOffsetJoint : -1;
    enemyEntity->ReceiveDamage(this, this, KickDirection(*def), def->GetString("classname", ""), MeleeDamageScale(enemyEntity),
                               location);
    // The local player sees the blow land just in front of its eyes, toward the attacker.
    if (def->FindKey("fx_impact") != nullptr && enemyEntity == gameLocal.GetLocalPlayer()) {
        const hxPlayer* player = static_cast<const hxPlayer*>(enemyEntity);
        // This points from the attacker's eyes to the player's, so subtracting it puts the effect
        // 8 to 16 units in front of the player, on the attacker's side.
        hxVec3 toward = player->firstPersonViewOrigin - EyePoint();
        toward.Normalize();
        const float r = gameLocal.random.RandomFloat();
        const hxVec3 origin = player->firstPersonViewOrigin - toward * (8.0f + 8.0f * r);
        const hxAngles view = player->firstPersonViewAxis.ToAngles();
        const hxMat3 axis = hxAngles(-view.pitch, -view.yaw, -view.roll).ToMat3();
        if (const wzDeclEffect* effect = gameLocal.GetEffect(*def, "fx_impact", nullptr)) {
            gameLocal.PlayEffect(effect, origin, axis, false, origin, false, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
        }
    }
    // Only a blow that landed counts as the last attack; a miss returns before this.
    lastAttackTime = gameLocal.gameTime;
    return true;
}

void hxAI::DirectDamage(const char* damageDefName, hxEntity* target) {
    const hxDict* def = gameLocal.FindEntityDefDict(damageDefName != nullptr ? damageDefName : "", false);
    if (def == nullptr) {
        gameLocal.Error("Unknown damage def '%s' on '%s'", damageDefName != nullptr ? damageDefName : "", NameText());
        return;
    }
    // There is no reach test here. A null target, or one that refuses damage, only gets the miss
    // sound.
    if (target != nullptr && target->AcceptsDamage()) {
        PlayMeleeSound(this, *def, "snd_hit");
        // Only the attacker's own damageScale applies, without the target's factor or the
        // superhero rules of MeleeDamageScale.
        target->ReceiveDamage(this, this, KickDirection(*def), damageDefName, spawnArgs.GetFloat("damageScale", "1"), 0);
    } else {
        PlayMeleeSound(this, *def, "snd_miss");
    }
}
