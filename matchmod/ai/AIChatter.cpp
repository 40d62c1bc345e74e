// Buddy chatter: the call-outs AI characters make in a fight (rushes, enemy positions, friendly
// fire, kills, men down, grenades), each gated by the speaker's chance and the registry's clocks.
// A line's key and the names in it reach the speech call as data, never as a format.
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/ai/AI.h"
#include "matchmod/physics/Physics.h"

#include <cmath>

wzAIChatterClocks aiChatterClocks;

namespace {

// The team number indexes aiRegistry.chatterTimes, so it must pass this test before a clock is
// taken from that array.
bool OnTeam(int team) { return team == 0 || team == 1; }

// Reads through both the entity and its physics, so neither may be null here.
const hxVec3& OriginOf(const hxEntity* entity) { return entity->physics->OriginOf(0); }

// Dropping the height and normalizing makes the dot product of two results the cosine of the angle
// between their headings.
hxVec3 Flat(hxVec3 v) {
    v.z = 0.0f;
    v.Normalize();
    return v;
}

hxAI* AsAI(hxEntity* entity) {
    return entity != nullptr && entity->IsType(hxAI::Type) ? static_cast<hxAI*>(entity) : nullptr;
}

}  // namespace

// The speaker's state is tested before the draw, so a character who cannot talk uses up no random
// number. The comparison is strict: a draw equal to the chance fails.
bool hxAI::RollChance(float chance) {
    if (aifl.dead || speakTime > gameLocal.gameTime || IsActiveAF() || combat.fl.noCombatChatter) return false;
    return chance > gameLocal.random.RandomFloat();
}

void hxAI::AnnounceRush(int tactical) {
    if (!move.fl.moving || !RollChance(announceRate) || !OnTeam(team)) return;
    int32_t& clock = aiRegistry.chatterTimes[team][AI_CHATTER_RUSH];
    if (gameLocal.gameTime < clock || tactical != AITACTICAL_MELEE) return;
    // This second draw comes on top of announceRate: with a rate of 0.5, about one eligible call
    // in ten gets as far as Speak. Spoken at 10000, the line closes the topic for the team until
    // 12000.
    if (gameLocal.random.RandomFloat() < 0.2f && Speak("lipsync_rush", true)) clock = gameLocal.gameTime + 2000;
}

void hxAI::AnnounceEnemyPosition() {
    if (!RollChance(announceRate) || !OnTeam(team) || physics == nullptr) return;
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || !enemyEntity->IsActor() || enemyEntity->physics == nullptr) return;
    int32_t& clock = aiRegistry.chatterTimes[team][AI_CHATTER_ENEMY_POSITION];
    if (gameLocal.gameTime < clock) return;
    const hxActor* foe = static_cast<const hxActor*>(enemyEntity);
    const hxVec3 foeOrigin = OriginOf(foe);
    bool spoken = false;
    // This search is centred on the foe, not on the speaker, to find a teammate who may have the
    // foe at his back. If that line is refused, the choices below still get their turn.
    const hxActor* behind = aiRegistry.NearestTeammate(this, foeOrigin, false, 200.0f, false, false);
    if (behind != nullptr && aiRegistry.IsBehind(foe, behind)) spoken = Speak("lipsync_enemy_back", true);
    if (!spoken) {
        const hxActor* buddy = aiRegistry.NearestTeammate(this, OriginOf(this), false, 300.0f, false, false);
        // With no teammate near the speaker there is nobody to tell, and the clock stays as it
        // was.
        if (buddy == nullptr) return;
        if (foeOrigin.z - OriginOf(this).z >= 250.0f) spoken = Speak("lipsync_enemy_high", true);
        if (!spoken && buddy->IsType(hxPlayer::Type)) {
            const hxVec3 forward = Flat(buddy->viewAxis[0]);
            const hxVec3 toFoe = Flat(foeOrigin - OriginOf(buddy));
            // Below 0.4 the foe stands more than about 66 degrees off the player's line of view,
            // ahead or behind; otherwise the default line is used.
            if (std::fabs(forward * toFoe) < 0.4f) {
                // The side is the listening player's, not the speaker's. If he faces +x with
                // viewAxis[1] along +y, a foe offset by (10, 100) gives about 0.1 forward and 0.99
                // sideways, so the line is "left".
                spoken = Speak(Flat(buddy->viewAxis[1]) * toFoe > 0.0f ? "lipsync_enemy_left" : "lipsync_enemy_right", true);
            }
        }
        if (!spoken) spoken = Speak("lipsync_enemy_default", true);
        if (!spoken) return;
    }
    clock = gameLocal.gameTime + 2000;
}

void hxAI::AnnounceCheckFire(hxEntity* attacker) {
    if (!RollChance(announceRate) || health <= 0 || attacker == this || attacker == nullptr) return;
    if (!attacker->IsType(hxPlayer::Type) || !OnTeam(team)) return;
    int32_t& clock = aiRegistry.chatterTimes[team][AI_CHATTER_CHECKFIRE];
    // The cast relies on the player type test above. A player of another team draws no call.
    if (gameLocal.gameTime < clock || static_cast<hxActor*>(attacker)->team != team) return;
    if (attacker->physics == nullptr || physics == nullptr || (OriginOf(attacker) - OriginOf(this)).Length() > 300.0f) return;
    if (Speak("lipsync_checkfire", true)) clock = gameLocal.gameTime + 1000;
}

void hxAI::AnnounceKillPraise(hxAI* victim, hxEntity* killer, hxEntity* inflictor) {
    if (victim == nullptr || killer == nullptr || !killer->IsActor()) return;
    if (static_cast<hxActor*>(killer)->team == victim->team) return;
    // An AI killer praises his own kill, and the return below applies even if he stays silent, so
    // no buddy speaks for him.
    if (hxAI* killerAI = AsAI(killer)) {
        if (killerAI->RollChance(killerAI->announceRate) && killerAI->team != victim->team) {
            killerAI->Speak("lipsync_victory", true);
        }
        return;
    }
    if (!killer->IsType(hxPlayer::Type) || killer->physics == nullptr) return;
    const hxActor* player = static_cast<const hxActor*>(killer);
    // AsAI turns a missing or non-AI teammate into null, which ends the call.
    hxAI* buddy = AsAI(aiRegistry.NearestTeammate(player, OriginOf(player), true, 500.0f, true, false));
    if (buddy == nullptr || !buddy->RollChance(buddy->announceRate)) return;
    const bool thrown = inflictor != nullptr && inflictor->IsType(hxProjectile::Type) &&
                        inflictor->spawnArgs.GetBool("thrown", "0");
    buddy->Speak(thrown ? "lipsync_nicetoss" : "lipsync_niceshot", true);
}

void hxAI::AnnounceManDown(hxAI* victim, hxEntity* killer) {
    if (victim == nullptr || victim->physics == nullptr) return;
    if (killer != nullptr && killer->IsType(hxPlayer::Type) && killer->physics != nullptr &&
        static_cast<hxActor*>(killer)->team == victim->team) {
        const hxActor* traitor = static_cast<const hxActor*>(killer);
        hxAI* buddy = AsAI(aiRegistry.NearestTeammate(traitor, OriginOf(traitor), true, 500.0f, false, false));
        // A failed roll falls through to the ordinary man-down search, where the buddy found there
        // rolls anew. A passed roll ends the call whether or not Speak succeeds.
        if (buddy != nullptr && buddy->RollChance(buddy->announceRate)) {
            buddy->Speak("lipsync_traitor", true);
            return;
        }
    }
    hxAI* buddy = AsAI(aiRegistry.NearestTeammate(victim, OriginOf(victim), true, 1000.0f, false, false));
    if (killer == nullptr || buddy == nullptr || !buddy->RollChance(buddy->announceRate)) return;
    const char* shortName = victim->spawnArgs.GetString("npc_shortname", "");
    if (shortName[0] != '\0') {
        // A short name of "bob" gives "lipsync_bob_killed"; if Speak refuses that key, the general
        // line below is tried.
        const hxStr key = hxStr("lipsync_") + shortName + "_killed";
        if (buddy->Speak(key.Text(), true)) return;
    }
    buddy->Speak("lipsync_mandown", true);
}

void hxAI::AnnounceVictory(hxEntity* killed) {
    if (!RollChance(announceRate) || killed == nullptr || !killed->IsActor()) return;
    if (static_cast<hxActor*>(killed)->team != team) Speak("lipsync_victory", true);
}

void hxAI::AnnounceNeedHelp() {
    // The full chance leaves announceRate out, but RollChance still silences the dead and those
    // already speaking.
    if (RollChance(1.0f)) Speak("lipsync_needhelp", true);
}

void hxAI::AnnounceGrenade() {
    if (!RollChance(1.0f)) return;
    // Widening to 64 bits keeps the subtraction from overflowing when the two times lie far apart.
    // A gap of 5000 ms is the first to pass.
    if (static_cast<int64_t>(gameLocal.gameTime) - aiChatterClocks.lastGrenadeTime <= 4999) return;
    // Stamped before Speak, so even a refused warning holds back the next one.
    aiChatterClocks.lastGrenadeTime = gameLocal.gameTime;
    Speak("lipsync_grenade", true);
}

void hxAI::AnnounceThrowGrenade() {
    if (!RollChance(announceRate)) return;
    if (static_cast<int64_t>(gameLocal.gameTime) - aiChatterClocks.lastThrowGrenadeTime < 1000) return;
    if (Speak("lipsync_throw_grenade", true)) aiChatterClocks.lastThrowGrenadeTime = gameLocal.gameTime;
}

void hxAI::AnnounceCloseCall(hxEntity* attacker) {
    if (!RollChance(announceRate)) return;
    // A teammate's near miss gets the check-fire line or silence, never the close-call line. A
    // null attacker goes to the close-call part.
    if (attacker != nullptr && attacker->IsActor() && static_cast<hxActor*>(attacker)->team == team) {
        if (gameLocal.random.RandomFloat() >= 0.2f || !attacker->IsType(hxPlayer::Type)) return;
        if (!OnTeam(team) || health <= 0 || attacker == this) return;
        // The same clock as in AnnounceCheckFire, so the two methods cannot repeat the line within
        // a second of each other.
        int32_t& clock = aiRegistry.chatterTimes[team][AI_CHATTER_CHECKFIRE];
        if (gameLocal.gameTime < clock || attacker->physics == nullptr || physics == nullptr) return;
        if ((OriginOf(attacker) - OriginOf(this)).Length() > 300.0f) return;
        if (Speak("lipsync_checkfire", true)) clock = gameLocal.gameTime + 1000;
        return;
    }
    // Draws below 0.4 stop here, the reverse of the test above, so about 60 percent go on.
    if (gameLocal.random.RandomFloat() < 0.4f) return;
    if (static_cast<int64_t>(gameLocal.gameTime) - aiChatterClocks.lastCloseCallTime <= 4999) return;
    if (Speak("lipsync_closeone", true)) aiChatterClocks.lastCloseCallTime = gameLocal.gameTime;
}
