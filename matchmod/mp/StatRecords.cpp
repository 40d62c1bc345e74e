// The records' construction and registration: the per-client counters and the in-game award
// rules, which look back at earlier records of the manager's queue.
#include "matchmod/mp/StatRecords.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/StatManager.h"

#include <algorithm>

namespace {

// Turns hits, kills, deaths, damage and flag captures into counter updates and in-game awards at
// the moment their records are constructed. Each of these constructors fills the record and then
// runs its own RegisterInGame on the manager's playerStats, so statManager must be set first. Hits
// and kills also advance the shared per-slot sequences railHitCount, lastRailHitShot and
// comboState, while kills and captures search the manager's queue for earlier records. The outcome
// therefore depends on events being recorded in the order they happen.
constexpr float DEFENSE_RANGE_SQR = 500.0f * 500.0f;
constexpr float HOLY_SHIT_RANGE_SQR = 200.0f * 200.0f;
constexpr int KILL_LOOKBACK_MS = 5000;
constexpr int EXCELLENT_MS = 2000;
constexpr int COMBO_LOOKBACK_MS = 3000;
constexpr int FLAG_LOOKBACK_MS = 10000;

bool InSlot(int slot) { return slot >= 0 && slot < STAT_CLIENTS; }

// Null for a slot out of range, an empty slot or an entity that is no player; the type check is
// what makes the downcast valid.
hxPlayer* PlayerAt(int slot) {
    if (!InSlot(slot)) return nullptr;
    hxEntity* entity = gameLocal.entities[slot];
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

bool Names(int slot, int weapon, const char* className) {
    return wzStatManager::WeaponNames(PlayerAt(slot), weapon, className);
}

bool InTeamGame() { return gameLocal.isMultiplayer && hxMultiplayerGame::IsTeamGame(gameLocal.gameType); }

// The flags as the CTF state holds them now, so that a flag taken earlier in this frame counts;
// the match's copy of them is only brought up to date after the frame's thinks. Without a CTF
// state there is no flag to speak of.
constexpr int NO_FLAG_INFO = -1;

// Masking with 1 keeps the index inside the two flag entries whatever team number comes in.
int FlagStatus(int team) {
    const wzCTFGameState* ctf = gameLocal.multiplayerGame.CTFState();
    return ctf != nullptr ? ctf->flagStatus[team & 1].state : NO_FLAG_INFO;
}

int FlagCarrier(int team) {
    const wzCTFGameState* ctf = gameLocal.multiplayerGame.CTFState();
    return ctf != nullptr ? ctf->flagStatus[team & 1].clientNum : -1;
}

// Squared, to be compared with the squared ranges without a root: 500 units is 250000 here. Both
// pointers must be non-null, which the callers check first.
float DistanceSqr(const hxEntity* a, const hxEntity* b) {
    return (a->physics->OriginOf() - b->physics->OriginOf()).LengthSqr();
}

void Give(int award, int slot) { statManager->GiveInGameAward(award, slot); }

}  // namespace

// A plain cast would wrap 40000 to -25536 and lower the damage totals; the clamp stores 32767.
int16_t StatDamageAmount(int amount) { return static_cast<int16_t>(std::clamp(amount, -32768, 32767)); }

// The slot is narrowed to 8 bits, so -1 is stored as 255, which equals STAT_NO_PLAYER and fails
// the InSlot checks.
wzStat::wzStat(int time, int player, int type) : playerNum(uint8_t(player)), type(type), time(time) {}

wzStatHit::wzStatHit(int time, int player, int victim, int weapon, bool hit)
    : wzStat(time, player, TYPE), weapon(uint8_t(weapon)), victimNum(uint8_t(victim)), hit(hit) {
    wzStatHit::RegisterInGame(statManager->playerStats);
}

wzStatKill::wzStatKill(int time, int player, int victim, bool gibbed, int method)
    : wzStat(time, player, TYPE), weapon(uint8_t(method)), victimNum(uint8_t(victim)), gibbed(gibbed) {
    wzStatKill::RegisterInGame(statManager->playerStats);
}

wzStatDeath::wzStatDeath(int time, int player) : wzStat(time, player, TYPE) {
    wzStatDeath::RegisterInGame(statManager->playerStats);
}

wzStatDamageDealt::wzStatDamageDealt(int time, int player, int weapon, int damage)
    : wzStat(time, player, TYPE), weapon(uint8_t(weapon)), damage(StatDamageAmount(damage)) {
    wzStatDamageDealt::RegisterInGame(statManager->playerStats);
}

wzStatDamageTaken::wzStatDamageTaken(int time, int player, int weapon, int damage)
    : wzStat(time, player, TYPE), weapon(uint8_t(weapon)), damage(StatDamageAmount(damage)) {
    wzStatDamageTaken::RegisterInGame(statManager->playerStats);
}

wzStatFlagCapture::wzStatFlagCapture(int time, int player, int team, int flagTeam)
    : wzStatTeam(time, player, team, TYPE), flagTeam(uint8_t(flagTeam)) {
    wzStatFlagCapture::RegisterInGame(statManager->playerStats);
}

void wzStatDeath::RegisterInGame(wzPlayerStats* stats) {
    if (InSlot(playerNum)) stats[playerNum].deaths++;
}

void wzStatDamageDealt::RegisterInGame(wzPlayerStats* stats) {
    if (InSlot(playerNum)) stats[playerNum].damageDealt += damage;
}

void wzStatDamageTaken::RegisterInGame(wzPlayerStats* stats) {
    if (InSlot(playerNum)) stats[playerNum].damageTaken += damage;
}

void wzStatHit::RegisterInGame(wzPlayerStats* stats) {
    const int p = playerNum;
    if (!InSlot(p)) return;
    if (weapon < STAT_WEAPONS && hit) stats[p].weaponHits[weapon]++;
    if (!Names(p, weapon, "weapon_railgun")) {
        if (Names(p, weapon, "weapon_rocketlauncher") && comboState[p] == 1) comboState[p] = 2;
        return;
    }
    // The combo runs 1, then 2 on a rocket hit, then 4 on a railgun hit; a hit that finds another
    // value leaves it alone.
    if (comboState[p] == 2) comboState[p] = 4;
    // The weapon reports its shot after the shot's hits: n shots so far, this one not counted.
    const int n = stats[p].weaponShots[weapon];
    // A gap since the remembered hit starts a new sequence. With 3 remembered, a hit at n = 6
    // gives 3 < 5, so 6 is stored and nothing is awarded; a hit at n = 7 gives 6 < 6, which is
    // false, and goes on to the award.
    if (lastRailHitShot[p] < n - 1) {
        lastRailHitShot[p] = n;
        return;
    }
    // The award falls on even counts only, so a count of 0 earns it and a count of 1 just moves on
    // to 2.
    if (railHitCount[p] % 2 == 0) Give(IGA_IMPRESSIVE, p);
    railHitCount[p]++;
}

void wzStatKill::RegisterInGame(wzPlayerStats* stats) {
    const int p = playerNum;
    const int v = victimNum;
    if (!InSlot(p) || !InSlot(v)) return;
    // A suicide counts for nothing else here and returns before the combo state is reset.
    if (p == v) {
        stats[v].suicides++;
        return;
    }
    const hxPlayer* attacker = PlayerAt(p);
    const hxPlayer* victim = PlayerAt(v);
    const bool sameTeam = attacker != nullptr && victim != nullptr && attacker->team == victim->team;
    const bool teamKill = InTeamGame() && sameTeam;
    if (!teamKill) {
        stats[p].kills++;
        if (weapon < STAT_WEAPONS) stats[p].weaponKills[weapon]++;
        if (Names(p, weapon, "weapon_gauntlet")) Give(IGA_HUMILIATION, p);
    }

    // Record appends to the queue only after construction, so this kill is not found yet: kills[0]
    // is the previous kill and kills[1] the one before it.
    wzStat* kills[2] = {nullptr, nullptr};
    statManager->FindRecentStats(p, STAT_KILL, time - KILL_LOOKBACK_MS, 2, kills);
    const wzStatKill* k0 = static_cast<const wzStatKill*>(kills[0]);
    const wzStatKill* k1 = static_cast<const wzStatKill*>(kills[1]);
    if (!teamKill) {
        // Suicides are kill records too, hence the victim test. At time 10000 a previous kill at
        // 8000 still qualifies and one at 7999 does not.
        if (k0 != nullptr && k0->time >= time - EXCELLENT_MS && k0->victimNum != p) Give(IGA_EXCELLENT, p);
        // Three gibs in a row are needed: this kill and both earlier ones, all inside the 5000 ms
        // lookback.
        if (gibbed && k0 != nullptr && k1 != nullptr && k0->gibbed && k1->gibbed && k0->victimNum != p &&
            k1->victimNum != p) {
            Give(IGA_RAMPAGE, p);
        }
    }

    if (Names(p, weapon, "weapon_railgun")) {
        wzStat* hits[2] = {nullptr, nullptr};
        statManager->FindRecentStats(p, STAT_HIT, time - COMBO_LOOKBACK_MS, 2, hits);
        // The newest hit is expected to be the railgun hit behind this kill, so the rocket hit is
        // looked for one place further back.
        const wzStatHit* h1 = static_cast<const wzStatHit*>(hits[1]);
        if (h1 != nullptr && h1->victimNum != p && Names(p, h1->weapon, "weapon_rocketlauncher") && comboState[p] == 4) {
            Give(IGA_COMBO_KILL, p);
        }
    }
    // A kill of another player ends the combo whether or not it was awarded.
    comboState[p] = 0;

    if (!gameLocal.isMultiplayer || !hxMultiplayerGame::IsFlagGame(gameLocal.gameType)) return;
    if (attacker == nullptr || victim == nullptr || sameTeam || attacker == victim) return;
    hxMultiplayerGame& match = gameLocal.multiplayerGame;
    const int ownTeam = attacker->team;
    const int otherTeam = ownTeam == 0 ? 1 : 0;
    if (ownTeam == 0 || ownTeam == 1) {
        // Guarding the own flag counts while it stands at base or lies dropped, and either the
        // attacker or the victim may be the one near it.
        const int status = FlagStatus(ownTeam);
        const bool lying = status == wzCTFGameState::FLAGSTATE_AT_BASE || status == wzCTFGameState::FLAGSTATE_DROPPED;
        const hxEntity* flag = match.GetFlagEntity(ownTeam);
        if (lying && flag != nullptr &&
            (DistanceSqr(attacker, flag) < DEFENSE_RANGE_SQR || DistanceSqr(victim, flag) < DEFENSE_RANGE_SQR)) {
            Give(IGA_DEFENSE, p);
        }
    }
    // Independent of the check above, so one kill can earn the defense award twice: once at the
    // own flag and once near the carrier of the other team's flag.
    if (FlagStatus(otherTeam) == wzCTFGameState::FLAGSTATE_TAKEN) {
        const hxPlayer* carrier = PlayerAt(FlagCarrier(otherTeam));
        if (carrier != nullptr &&
            (DistanceSqr(attacker, carrier) < DEFENSE_RANGE_SQR || DistanceSqr(victim, carrier) < DEFENSE_RANGE_SQR)) {
            Give(IGA_DEFENSE, p);
        }
    }

    // The victim must hold the attacker's flag while its own flag is at base, and die within 200
    // units of that flag.
    const int heldFlag = ownTeam == 0 ? POWERUP_KIND_MARINE_FLAG : POWERUP_KIND_VORNAK_FLAG;
    if (victim->PowerupActive(heldFlag) && (victim->team == 0 || victim->team == 1) &&
        FlagStatus(victim->team) == wzCTFGameState::FLAGSTATE_AT_BASE) {
        const hxEntity* base = match.GetFlagEntity(victim->team);
        if (base != nullptr && DistanceSqr(victim, base) < HOLY_SHIT_RANGE_SQR) Give(IGA_HOLY_SHIT, p);
    }
}

void wzStatFlagCapture::RegisterInGame(wzPlayerStats*) {
    const int p = playerNum;
    Give(IGA_CAPTURE, p);
    const wzStatTeam* drop = statManager->FindRecentTeamStat(team, STAT_FLAG_DROP, time - FLAG_LOOKBACK_MS);
    // The assist for the drop is withheld when flagTeam has a return record within the same 10
    // seconds.
    if (drop != nullptr && statManager->FindRecentTeamStat(flagTeam, STAT_FLAG_RETURN, time - FLAG_LOOKBACK_MS) == nullptr) {
        Give(IGA_ASSIST, drop->playerNum);
    }
    // Checked separately from the drop, so one capture can hand out two assists.
    const wzStatTeam* returned = statManager->FindRecentTeamStat(team, STAT_FLAG_RETURN, time - FLAG_LOOKBACK_MS);
    if (returned != nullptr) Give(IGA_ASSIST, returned->playerNum);
}
