// In-game awards (counting, cash, message 24 and the notice on the clients), the end-game
// awards and the statistics log "StatisticsLog.txt".
#include "matchmod/mp/StatManager.h"

#include "baselib/msg/BitMsg.h"
#include "baselib/text/Str.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/async/NetworkSystem.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/IconManager.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/BuyingConstants.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "sound/SoundEmitter.h"

#include <ctime>

namespace {

// An in-game award is counted and paid on the server and sent as a message; the receiving side
// either shows it at once or queues it, and a later queue check shows it when enough time has
// passed. Both display paths share the time of the last notice, the queue and the local counts, so
// a change in one has to fit the other. The end-game part is separate: one pass over the player
// slots works out the per-player awards, writes the log as it goes and remembers the leaders,
// whose awards are given after the loop.
constexpr int DEMO_PLAYING = 2;
constexpr int NOTICE_LIMIT = 10;

// The type check has to come before the cast, and an empty or out-of-range slot gives null, so
// callers test just the result.
hxPlayer* PlayerAt(int slot) {
    if (slot < 0 || slot >= STAT_CLIENTS) return nullptr;
    hxEntity* entity = gameLocal.entities[slot];
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

bool ValidAward(int award) { return award > IGA_NONE && award < IGA_COUNT; }

// In a tourney the arenas have their own warmup, so a player can still be in one while the match
// state says the game is on.
bool AwardInWarmup(const hxPlayer* player) {
    if (gameLocal.multiplayerGame.CurrentMatchState() == GAMESTATE_WARMUP) return true;
    return gameLocal.gameType == hxMultiplayerGame::GAME_TOURNEY && gameLocal.multiplayerGame.InArenaWarmup(player);
}

void PlayAwardSound(hxPlayer* player, int award) {
    char key[64];
    hxStr::snPrintf(key, sizeof(key), "snd_award_%s", InGameAwardName(award));
    player->StartSoundByKey(key, SND_CHANNEL_ANY, 0, false, nullptr);
}

// A null on either side gives false, so a missing local player or target counts as being
// elsewhere.
bool SameInstance(const hxEntity* a, const hxEntity* b) {
    return a != nullptr && b != nullptr && a->CurrentInstance() == b->CurrentInstance();
}

// A name from user info goes into a text file: a line break in it would forge lines.
hxStr OneLine(const char* text) {
    hxStr line(text != nullptr ? text : "");
    line.ReplaceChar('\r', ' ');
    line.ReplaceChar('\n', ' ');
    return line;
}

// Indexes without a range check: the slot must already be known to be valid.
const char* ClientName(int slot) { return gameLocal.userInfo[slot].GetString("ui_name", ""); }

// The weapon definition of the player's index, null when it has none (no error: the log skips it).
const hxDict* WeaponDefDict(const hxPlayer* player, int weapon) {
    char key[32];
    hxStr::snPrintf(key, sizeof(key), "def_weapon%d", weapon);
    const char* name = player->spawnArgs.GetString(key, "");
    if (name[0] == '\0') return nullptr;
    return gameLocal.FindEntityDefDict(name, false);
}

// An empty name skips the language lookup, and a null result becomes empty text, so the log always
// gets a printable string.
hxStr WeaponDisplayName(const hxDict* def) {
    const char* name = def->GetString("inv_name", "");
    const char* localized = common != nullptr && name[0] != '\0' ? common->GetLocalizedString(name) : name;
    return OneLine(localized != nullptr ? localized : "");
}

}  // namespace

// =============================================================================================
// In-game awards
// =============================================================================================

void wzStatManager::GiveInGameAward(int award, int clientNum) {
    if (!gameLocal.isMultiplayer) return;
    if (!ValidAward(award) || clientNum < 0 || clientNum >= STAT_CLIENTS) return;
    hxPlayer* player = PlayerAt(clientNum);
    // An award in warmup is still announced, but neither counted nor paid. A slot without a player
    // entity passes as counted; the cash step below tests for null itself.
    const bool counted = !(player != nullptr && AwardInWarmup(player));
    if (counted) playerStats[clientNum].inGameAwards[award]++;

    const int state = gameLocal.multiplayerGame.CurrentMatchState();
    if (counted && player != nullptr && gameLocal.multiplayerGame.IsBuyingEnabled() &&
        (state == GAMESTATE_GAMEON || state == GAMESTATE_SUDDENDEATH)) {
        // Indexed by award kind, so the order must follow the IGA_ values. The null at IGA_NONE is
        // out of reach because ValidAward has already turned that kind away.
        static const char* const cashKeys[IGA_COUNT] = {
            nullptr,
            "playerCashAward_mpAward_capture",
            "playerCashAward_mpAward_humiliation",
            "playerCashAward_mpAward_impressive",
            "playerCashAward_mpAward_excellent",
            "playerCashAward_mpAward_assist",
            "playerCashAward_mpAward_defense",
            "playerCashAward_mpAward_combo_kill",
            "playerCashAward_mpAward_rampage",
            "playerCashAward_mpAward_holy_shit",
        };
        player->GiveCash(float(wzBuyingConstants::Get(cashKeys[award], 0)));
    }

    // The field order, kind of message, award, client, must stay in step with ReceiveInGameAward,
    // which starts reading at the award.
    uint8_t buffer[AWARD_BUFFER];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    out.WriteBits(GAMEMSG_AWARD, 8);
    out.WriteBits(award, 8);
    out.WriteBits(clientNum, 8);
    if (networkSystem != nullptr) networkSystem->ServerSendReliableMessage(-1, out, false);

    // The host of a listen server sees the notice as its clients do.
    if (gameLocal.isListenServer) {
        // Reads back the bytes just written through a second message over the same buffer. The
        // size must be copied, as the new message knows nothing of what was written, and the 8
        // bits of message type are skipped because the receiver expects them to be gone.
        hxBitMsg back;
        back.Init(buffer, sizeof(buffer));
        back.curSize = out.curSize;
        back.BeginReading();
        back.ReadBits(8);
        ReceiveInGameAward(back);
    }
}

// Up to 9 awards show as that many images: a count of 3 sets ig_awards to 3, empties the number
// and lights ig_awards_1 to ig_awards_3. From 10 on, one image stands beside a number: a count of
// 12 ends with ig_awards at 1 and ig_award_num at 12. The caller still has to send "giveIGA" and
// notify the hud.
void wzStatManager::WriteAwardNotice(hxUserInterface* hud, int award, int count, int lit) {
    char path[64];
    hxStr::snPrintf(path, sizeof(path), "gfx/mp/awards/%s", InGameAwardName(award));
    // Comes first so that the clearing can't undo the values set below.
    hud->ForwardNamedEvent("clearIGA");
    hud->SetStateInteger("ig_awards", count < 0 ? 0 : (count > NOTICE_LIMIT ? NOTICE_LIMIT : count));
    hud->SetStateText("ig_award", path);
    if (count > 9) {
        hud->SetStateInteger("ig_award_num", count);
        hud->SetStateInteger("ig_awards", 1);
    } else {
        hud->SetStateText("ig_award_num", "");
    }
    char key[32];
    for (int i = 1; i <= lit; i++) {
        hxStr::snPrintf(key, sizeof(key), "ig_awards_%d", i);
        hud->SetStateInteger(key, 1);
    }
}

void wzStatManager::ReceiveInGameAward(hxBitMsg& msg) {
    const int award = msg.ReadBits(8);
    const int clientNum = msg.ReadBits(8);
    // Award kinds name sounds, images and counters: anything else is left alone.
    if (!ValidAward(award) || clientNum < 0 || clientNum >= STAT_CLIENTS) return;
    hxPlayer* local = gameLocal.GetLocalPlayer();
    hxPlayer* target = PlayerAt(clientNum);
    // Tells the local player's award from someone else's; just the own ones raise the local counts
    // and reach the hud.
    const bool own = clientNum == gameLocal.localClientNum;
    const bool watching = (gameLocal.demoState == DEMO_PLAYING && gameLocal.serverDemo) || gameLocal.isRepeaterClient;
    // Someone watching a server demo or a repeater is concerned by the client being followed,
    // others by whoever shares their instance.
    const bool concerns = (watching && clientNum == gameLocal.followedClient) || SameInstance(local, target);
    const int now = gameLocal.gameTime;

    // A notice too close to the last one waits, and so does one that finds others already waiting.
    // The subtraction is done in 64 bits so that it can't overflow. Awards that don't concern this
    // viewer go past the queue.
    if ((int64_t(now) - lastAwardTime < AWARD_SPACING_MS || awardQueue.Num() > 0) && concerns) {
        // Nothing is counted yet: CheckAwardQueue raises the count when it shows the entry, so
        // counting here too would count it twice.
        awardQueue.Append({award, !own});
        return;
    }
    if (own) {
        int count = 1;
        // In warmup the notice shows a count of 1 and the stored count stays as it is, in line
        // with the server, which doesn't count these either.
        if (local == nullptr || !AwardInWarmup(local)) count = ++localAwardCounts[award];
        if (local != nullptr) {
            if (local->hud != nullptr) {
                WriteAwardNotice(local->hud, award, count, count > 9 ? 1 : count);
                local->hud->ForwardNamedEvent("giveIGA");
                local->hud->NotifyStateChanged(now);
            }
            PlayAwardSound(local, award);
        }
    } else if (SameInstance(local, target) &&
               (award == IGA_CAPTURE || award == IGA_HUMILIATION || award == IGA_HOLY_SHIT)) {
        // Another player's award is heard for these three kinds alone, and just within the same
        // instance.
        PlayAwardSound(local, award);
    }
    lastAwardTime = now;
    // The icon over the player is for own and foreign awards alike, provided both players share an
    // instance.
    if (SameInstance(local, target)) {
        char key[64];
        hxStr::snPrintf(key, sizeof(key), "mtr_award_%s", InGameAwardName(award));
        iconManagerLocal.AddIcon(clientNum, key);
    }
}

void wzStatManager::CheckAwardQueue() {
    const int now = gameLocal.gameTime;
    // Handles at most one entry a call, so it has to be called repeatedly for the queue to drain.
    if (int64_t(now) - lastAwardTime < AWARD_SPACING_MS || awardQueue.Num() == 0) return;
    // Newest first.
    const AwardEntry entry = awardQueue[awardQueue.Num() - 1];
    // Taken out before the checks below, so an entry that can't be shown is dropped instead of
    // blocking the queue.
    awardQueue.RemoveIndex(awardQueue.Num() - 1);
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local == nullptr || !ValidAward(entry.award)) return;
    if (!entry.other || entry.award == IGA_HOLY_SHIT || entry.award == IGA_CAPTURE) PlayAwardSound(local, entry.award);
    // Leaves before lastAwardTime is set, so another player's entry doesn't make the next one
    // wait.
    if (entry.other || local->hud == nullptr) return;
    const int count = ++localAwardCounts[entry.award];
    WriteAwardNotice(local->hud, entry.award, count, count < 0 ? 0 : (count > NOTICE_LIMIT ? NOTICE_LIMIT : count));
    lastAwardTime = now;
    local->hud->ForwardNamedEvent("giveIGA");
    local->hud->NotifyStateChanged(now);
}

// =============================================================================================
// End-game awards and the statistics log
// =============================================================================================

void wzStatManager::CalculateEndGameStats() {
    // Stays null when logging is off or the file can't be opened; the awards are worked out all
    // the same, so every log line below depends on this pointer.
    hxFile* log = nullptr;
    if (cvarSystem != nullptr && fileSystem != nullptr && cvarSystem->GetCVarBool("com_logMPStats")) {
        // The log is the server's own record: it goes under the save path, where the server may
        // write, not into the install folder (the base path), which may be read-only and is
        // shared by every user of the machine.
        log = fileSystem->OpenFileAppend("StatisticsLog.txt", false, "fs_savepath");
        if (log != nullptr) {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            // asctime_r ends its text with a line break, so the fallback is a bare line break to
            // keep the same layout. It needs 26 bytes, well within the 64.
            char date[64] = "\n";
            if (localtime_r(&now, &local) != nullptr) asctime_r(&local, date);
            log->Printf("Match on map %s played on %s\n", gameLocal.mapFileName.Text(), date);
        }
    }

    // Starting at the lowest value lets the first player found take the lead even with 0. The
    // comparisons below are strict, so on a tie the lower slot keeps it.
    int bestKills = -1, mostKills = INT32_MIN;
    int bestSuicides = -1, mostSuicides = INT32_MIN;
    int bestGauntlet = -1, mostGauntlet = INT32_MIN;
    int bestDamage = -1;
    // Starts at 0, unlike the others: a player without damage can't take the lead, and bestDamage
    // may stay -1.
    float mostDamage = 0.0f;

    for (int c = 0; c < STAT_CLIENTS; c++) {
        const hxPlayer* player = PlayerAt(c);
        if (player == nullptr) continue;
        wzPlayerStats& stats = playerStats[c];
        // Looked up per player because the weapon order comes from the player's own spawnArgs.
        const int railgun = WeaponIndexOf(player, "weapon_railgun");
        const int rocket = WeaponIndexOf(player, "weapon_rocketlauncher");
        const int gauntlet = WeaponIndexOf(player, "weapon_gauntlet");
        const hxStr name = OneLine(ClientName(c));
        if (log != nullptr) {
            log->Printf("Statistics for %s\n", name.Text());
            log->Printf("Kills: %i Deaths: %i Suicides: %i\n", stats.kills, stats.deaths, stats.suicides);
        }
        gameLocal.Printf("Calculating stats for client %d (%s)\n", c, name.Text());

        float accuracySum = 0.0f;
        int used = 0;
        for (int w = 0; w < STAT_WEAPONS; w++) {
            const hxDict* def = log != nullptr ? WeaponDefDict(player, w) : nullptr;
            // Also keeps the division below from dividing by zero, and leaves unused weapons out
            // of the average.
            if (stats.weaponShots[w] <= 0) {
                if (def != nullptr) log->Printf("%s not used\n", WeaponDisplayName(def).Text());
                continue;
            }
            const float accuracy = float(stats.weaponHits[w]) / float(stats.weaponShots[w]);
            if (def != nullptr) log->Printf("%s: %i%%\n", WeaponDisplayName(def).Text(), int(accuracy * 100.0f));
            // 9 hits in 10 shots is the smallest case that earns this: 0.9 is reached and 10 is
            // more than 9.
            if (w == railgun && accuracy >= 0.9f && stats.weaponShots[w] > 9) stats.endGameAwards.Append(EGA_RAILGUN_ACCURACY);
            accuracySum += accuracy;
            used++;
        }
        // Averages the weapons' accuracies, whatever the number of shots: 1 of 1 and 10 of 100
        // give (1.0 + 0.1) / 2 = 0.55 and earn the award with 11 hits in 101 shots.
        if (used > 0 && accuracySum / float(used) >= 0.5f) stats.endGameAwards.Append(EGA_ACCURACY);
        // The shares below divide by kills, so zero has to be dealt with first.
        if (stats.kills == 0) {
            stats.endGameAwards.Append(EGA_NO_KILLS);
        } else {
            if (float(stats.weaponKills[railgun]) / float(stats.kills) >= 0.8f) stats.endGameAwards.Append(EGA_RAILGUN_KILLS);
            if (float(stats.weaponKills[rocket]) / float(stats.kills) >= 0.8f) stats.endGameAwards.Append(EGA_ROCKET_KILLS);
            if (stats.kills > 99) stats.endGameAwards.Append(EGA_HUNDRED_KILLS);
        }
        if (stats.kills > mostKills) {
            mostKills = stats.kills;
            bestKills = c;
        }
        if (stats.suicides > mostSuicides) {
            mostSuicides = stats.suicides;
            bestSuicides = c;
        }
        if (stats.weaponKills[gauntlet] > mostGauntlet) {
            mostGauntlet = stats.weaponKills[gauntlet];
            bestGauntlet = c;
        }
        // The division is between integers: 1000 damage over 3 kills gives 333. Without a kill the
        // whole damage counts as if for one.
        stats.damagePerKill = stats.kills < 1 ? float(stats.damageDealt) : float(stats.damageDealt / stats.kills);
        if (stats.damagePerKill > mostDamage) {
            mostDamage = stats.damagePerKill;
            bestDamage = c;
        }
        if (log != nullptr) log->Printf("\n");
    }

    // The leader must also be without a death, and in a team game on the winning team. Scores of 3
    // and 5 make team 1 the winner; a draw gives no one the award.
    if (bestKills >= 0 && playerStats[bestKills].deaths == 0) {
        bool give = true;
        if (gameLocal.isMultiplayer && hxMultiplayerGame::IsTeamGame(gameLocal.gameType)) {
            const int* scores = gameLocal.multiplayerGame.teamScore;
            const int winner = scores[0] == scores[1] ? -1 : (scores[0] < scores[1] ? 1 : 0);
            const hxPlayer* best = PlayerAt(bestKills);
            give = winner != -1 && best != nullptr && best->team == winner;
        }
        if (give) playerStats[bestKills].endGameAwards.Append(EGA_MOST_KILLS_NO_DEATHS);
    }
    // The least that earns these awards is 5 suicides, 3 gauntlet kills, or a damage per kill
    // above 500.
    if (bestSuicides >= 0 && mostSuicides > 4) playerStats[bestSuicides].endGameAwards.Append(EGA_MOST_SUICIDES);
    if (bestGauntlet >= 0 && mostGauntlet > 2) playerStats[bestGauntlet].endGameAwards.Append(EGA_MOST_GAUNTLET_KILLS);
    if (bestDamage >= 0 && mostDamage > 500.0f) playerStats[bestDamage].endGameAwards.Append(EGA_DAMAGE_PER_KILL);

    if (log != nullptr) {
        log->Printf("\n");
        log->Flush();
        fileSystem->CloseFile(log);
    }
}
