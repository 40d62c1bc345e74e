// The players across a map restart: the clearing takes their weapon entities, so each player
// gives up its weapon first and comes back into play with new entities and a weapon that holds
// them; a player of an instance that is not restarted keeps everything.
#include "matchmod/entity/ClientEntity.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/weapon/ViewWeapon.h"
#include "matchmod/weapon/Weapon.h"
#include "tests/matchmod/mp/MatchFixture.h"
#include "tests/matchmod/weapon/TestWeapon.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class GameMapRestartPlayersTest : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        decls.DefineEntity("weapon_free", {{"weaponclass", "wzTestWeapon"}});
        SetGameType("DM");
    }
    // Two players in play holding the weapon of slot 0.
    void ArmedPlayers() {
        for (int i = 0; i < 2; i++) {
            hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", std::to_string(i).c_str()},
                                                {"def_weapon0", "weapon_free"},
                                                {"weapon", "weapon_free"}});
            ASSERT_NE(player, nullptr);
            players[i] = player;
            Match().EnterGame(i);
            player->SwitchSpectating(false);
            player->inventory.weapons = 1;
            player->idealWeapon = 0;
            Handle(player);
            ASSERT_TRUE(Armed(player)) << i;
        }
        gameLocal.numClients = 2;
    }
    // One frame of the weapon handling with nothing pressed.
    void Handle(hxPlayer* player) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += 16;
        player->UpdateWeapon();
    }
    // The player holds a weapon object whose view model is its live view entity.
    static bool Armed(hxPlayer* player) {
        return player->weapon != nullptr && player->weapon->ViewModel() != nullptr &&
               player->weapon->ViewModel() == player->weaponViewModel.GetEntity();
    }
};


// A listen server clearing another instance keeps the client-side entities on live owners in
// its own player's instance; clearing that instance, or a dedicated server, takes them all.
TEST_F(GameMapRestartPlayersTest, ClearingAnotherInstanceKeepsTheLocalPlayersClientEntities) {
    ArmedPlayers();
    gameLocal.AddInstance(1, false);
    players[1]->SetInstance(1);
    gameLocal.isServer = true;
    gameLocal.localClientNum = 0;
    struct Case {
        bool listen;
        int cleared;
        bool onLocalKept;
    } cases[] = {{true, 1, true}, {true, 0, false}, {false, 1, false}};
    for (const Case& c : cases) {
        gameLocal.isListenServer = c.listen;
        wzClientEntity* onLocal = new wzClientEntity;
        gameLocal.RegisterClientEntity(onLocal);
        onLocal->Bind(players[0], -1, false);
        wzClientEntity* onOther = new wzClientEntity;
        gameLocal.RegisterClientEntity(onOther);
        onOther->Bind(players[1], -1, false);
        wzClientEntity* loose = new wzClientEntity;
        gameLocal.RegisterClientEntity(loose);
        const int localNumber = onLocal->entityNumber;
        const int otherNumber = onOther->entityNumber;
        const int looseNumber = loose->entityNumber;

        gameLocal.MapClear(false, c.cleared);
        EXPECT_EQ(gameLocal.clientEntities[localNumber] == onLocal, c.onLocalKept) << c.listen << c.cleared;
        EXPECT_EQ(gameLocal.clientEntities[otherNumber], nullptr) << c.listen << c.cleared;
        EXPECT_EQ(gameLocal.clientEntities[looseNumber], nullptr) << c.listen << c.cleared;
        if (c.onLocalKept) delete onLocal;
    }
}

}  // namespace

TEST_F(GameMapRestartPlayersTest, GameOnRestartsTheMapAndTheWeaponsHoldLiveViewModels) {
    ArmedPlayers();
    hxEntityHandle oldViews[2];
    for (int i = 0; i < 2; i++) oldViews[i].Set(players[i]->weaponViewModel.GetEntity());

    State()->NewState(GAMESTATE_GAMEON);

    ASSERT_TRUE(Printed("----------- Game Map Restart (all instances)"));
    for (int i = 0; i < 2; i++) {
        hxPlayer* player = players[i];
        // The old entities went with the map; the player is back in play with new ones.
        EXPECT_EQ(oldViews[i].GetEntity(), nullptr) << i;
        EXPECT_FALSE(player->spectating) << i;
        hxEntity* view = player->weaponViewModel.GetEntity();
        ASSERT_NE(view, nullptr) << i;
        EXPECT_TRUE(view->IsType(wzViewWeapon::Type));
        EXPECT_NE(player->weaponWorldModel.GetEntity(), nullptr) << i;
        // Its weapon is made again for the new view entity, never left on the deleted one.
        EXPECT_TRUE(player->weapon == nullptr || Armed(player)) << i;
        for (int frame = 0; frame < 3 && !Armed(player); frame++) Handle(player);
        EXPECT_TRUE(Armed(player)) << i;
    }
    EXPECT_FALSE(Printed("NULL viewmodel"));
}

TEST_F(GameMapRestartPlayersTest, ARestartedPlayerSetsUpItsBodyAgainFromItsKeys) {
    ArmedPlayers();
    hxPlayer* player = players[0];
    player->chestOffset.Zero();
    player->spawnArgs.Set("chest_height", "40");
    State()->NewState(GAMESTATE_GAMEON);
    ASSERT_TRUE(Printed("----------- Game Map Restart (all instances)"));
    EXPECT_FLOAT_EQ(player->chestOffset.z, 40.0f);
}

TEST_F(GameMapRestartPlayersTest, OnlyThePlayersOfTheRestartedInstanceLetGo) {
    ArmedPlayers();
    gameLocal.AddInstance(1, false);
    players[1]->SetInstance(1);
    players[1]->weaponViewModel.GetEntity()->SetInstance(1);
    players[1]->weaponWorldModel.GetEntity()->SetInstance(1);
    hxEntity* keptView = players[0]->weaponViewModel.GetEntity();

    gameLocal.MapRestart(1);

    // Instance 0 is untouched: alpha plays on with the same weapon and entities.
    EXPECT_FALSE(players[0]->spectating);
    EXPECT_EQ(players[0]->weaponViewModel.GetEntity(), keptView);
    EXPECT_TRUE(Armed(players[0]));
    // Bravo's instance was restarted: it let go of its weapon before its entities went, and
    // waits to be put back into play.
    EXPECT_TRUE(players[1]->spectating);
    EXPECT_TRUE(players[1]->respawnPending);
    EXPECT_EQ(players[1]->weapon, nullptr);
    EXPECT_EQ(players[1]->weaponViewModel.GetEntity(), nullptr);
}

// Clearing every instance leaves the players, walked in number order whatever order they came in.
TEST_F(GameMapRestartPlayersTest, ClearingEveryInstanceWalksTheSurvivorsInNumberOrder) {
    for (const char* number : {"1", "0"}) ASSERT_NE(Spawn<hxPlayer>({{"spawn_entnum", number}}), nullptr);
    auto order = [] {
        std::vector<int> numbers;
        for (hxLinkNode<hxEntity>* node = gameLocal.spawnedEntities.Next(); node != &gameLocal.spawnedEntities;
             node = node->Next())
            numbers.push_back(node->Owner()->entityNumber);
        return numbers;
    };
    const std::vector<int> before = order();
    ASSERT_LT(std::find(before.begin(), before.end(), 1), std::find(before.begin(), before.end(), 0));
    gameLocal.MapClear(false, -1);
    EXPECT_EQ(order(), (std::vector<int>{0, 1}));
}
