// The medic tests' common ground: a clear AI registry, 16 ms frames well into the game, and the
// local player a medic treats, client 0 of one on team 0.
#pragma once

#include "matchmod/player/Player.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/actor/ActorFixture.h"

class MedicFixture : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        aiRegistry.Clear();
        gameLocal.frameMsec = 16;
        gameLocal.gameTime = 100000;
    }
    void TearDown() override {
        gameLocal.localClientNum = -1;
        gameLocal.numClients = 0;
        ActorFixture::TearDown();
    }
    hxPlayer* Patient(int health, const hxVec3& at) {
        gameLocal.spawnArgs.Set("spawn_entnum", "0");
        gameLocal.spawnArgs.Set("name", "player1");
        hxPlayer* player = Spawn<hxPlayer>();
        if (player == nullptr) return nullptr;
        gameLocal.numClients = 1;
        gameLocal.localClientNum = 0;
        player->team = 0;
        player->health = health;
        player->inventory.maxHealth = 100;
        player->inventory.maxArmor = 125;
        player->physics->PlaceOrigin(at);
        return player;
    }
};
