// Statistics on a server match: three named players with weapon slots for the gauntlet (0),
// machinegun (1), rocket launcher (7) and railgun (8), the manager started afresh, shots, hits
// and kills reported as the weapon and damage code reports them, and a clock the test moves.
#pragma once

#include "matchmod/mp/GameState.h"
#include "matchmod/mp/StatManager.h"
#include "tests/matchmod/mp/MatchPlayersFixture.h"

#include <string>
#include <vector>

class StatsFixture : public MatchPlayersFixture {
protected:
    static constexpr int GAUNTLET = 0;
    static constexpr int MACHINEGUN = 1;
    static constexpr int ROCKET = 7;
    static constexpr int RAILGUN = 8;

    void SetUp() override {
        MatchPlayersFixture::SetUp();
        gameLocal.isListenServer = false;
        Players({"alpha", "bravo", "charlie"}, {0, 1, 1});
        for (hxPlayer* player : players) Arm(player);
        stats().Init();
        stats().BeginGame();
        net.sent.clear();
    }
    void TearDown() override {
        stats().Shutdown();
        MatchPlayersFixture::TearDown();
    }
    static wzStatManager& stats() { return statManagerLocal; }
    static void Arm(hxPlayer* player) {
        player->spawnArgs.Set("def_weapon0", "weapon_gauntlet");
        player->spawnArgs.Set("def_weapon1", "weapon_machinegun");
        player->spawnArgs.Set("def_weapon7", "weapon_rocketlauncher");
        player->spawnArgs.Set("def_weapon8", "weapon_railgun");
    }
    void Advance(int ms) { gameLocal.gameTime += ms; }
    static void SetTeamGame() { gameLocal.gameType = 3; }
    // A CTF match, through the match, so that its CTF state holds the flags.
    static void SetFlagGame() {
        gameLocal.serverInfo.Set("si_gameType", "CTF");
        match().SetGameType();
    }
    static wzCTFGameState& ctf() { return *match().CTFState(); }
    void Place(int who, const hxVec3& origin) { players[who]->physicsObj.PlaceOrigin(origin); }
    void Fire(int who, int weapon, int shots = 1) { stats().WeaponFired(players[who], weapon, shots); }
    void Hit(int who, int victim, int weapon, bool first = true) {
        stats().WeaponHit(players[who], players[victim], weapon, first);
    }
    void KillWith(int who, int victim, int weapon, bool gibbed = false) {
        players[victim]->gibDeath = gibbed;
        stats().Kill(players[victim], who >= 0 ? players[who] : nullptr, weapon);
    }
    int Awards(int slot, int kind) const { return statManagerLocal.playerStats[slot].inGameAwards[kind]; }
    // The award messages (24) sent so far, as {kind, client}.
    std::vector<std::pair<int, int>> AwardMessages() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& sent : net.sent) {
            if (sent.bytes.size() >= 3 && sent.bytes[0] == GAMEMSG_AWARD) out.push_back({sent.bytes[1], sent.bytes[2]});
        }
        return out;
    }
    // A message's bytes after its number, ready to read.
    struct Received {
        std::vector<uint8_t> bytes;
        hxBitMsg msg;
        explicit Received(std::vector<uint8_t> data) : bytes(std::move(data)) {
            msg.Init(bytes.data(), int32_t(bytes.size()));
            msg.curSize = int32_t(bytes.size());
            msg.BeginReading();
        }
    };
    static std::vector<uint8_t> Bytes(const hxBitMsg& msg) { return {msg.writeData, msg.writeData + msg.curSize}; }
};
