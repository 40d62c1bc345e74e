// The game-local queries: AI alerts and how long they count, the buying and weapon-stay rules,
// which clients play, the skill clamp, and relay viewer names made unique.
#include "framework/CVarSystem.h"
#include "matchmod/Actor.h"
#include "matchmod/GameCvars.h"
#include "matchmod/Player.h"
#include "tests/matchmod/GameFixture.h"

#include <string>

namespace {

class GameQueriesTest : public GameFixture {};

// An alert given at 1000 with 16 ms frames still counts at 1000 + 16 = 1016 and is gone at 1017.
// Actors and other entities are remembered separately, so both alerts hold at once.
TEST_F(GameQueriesTest, AlertsCountThroughTheirFrameAndTheNext) {
    hxActor* actor = Spawn<hxActor>();
    hxEntity* noise = Spawn<hxEntity>();
    gameLocal.gameTime = 1000;
    gameLocal.frameMsec = 16;
    gameLocal.AlertAI(actor);
    gameLocal.AlertAI(noise);
    for (const int time : {1000, 1016}) {
        gameLocal.gameTime = time;
        EXPECT_EQ(gameLocal.GetAlertActor(), actor) << time;
        EXPECT_EQ(gameLocal.GetAlertEntity(), noise) << time;
    }
    gameLocal.gameTime = 1017;
    EXPECT_EQ(gameLocal.GetAlertActor(), nullptr);
    EXPECT_EQ(gameLocal.GetAlertEntity(), nullptr);

    // The clock goes back to the time of the alert, so the null after the delete comes from the
    // lost actor and not from the alert's age.
    gameLocal.gameTime = 1000;
    gameLocal.AlertAI(actor);
    delete actor;
    EXPECT_EQ(gameLocal.GetAlertActor(), nullptr);
    gameLocal.AlertAI(noise);
    // A null alert clears the remembered entity and sets its time to 0, although the alert before
    // it was still fresh.
    gameLocal.AlertAI(nullptr);
    EXPECT_EQ(gameLocal.GetAlertEntity(), nullptr);
    EXPECT_EQ(gameLocal.lastAIAlertEntityTime, 0);
}

// A player must land in the actor's place and leave the entity's place empty, so one alert is
// never reported by both queries.
TEST_F(GameQueriesTest, PlayersAlertAsActors) {
    hxPlayer* player = Spawn<hxPlayer>();
    gameLocal.AlertAI(player);
    EXPECT_EQ(gameLocal.GetAlertActor(), player);
    EXPECT_EQ(gameLocal.GetAlertEntity(), nullptr);
}

// Both conditions must hold. Game types 3, 4 and 8 buy when the setting is on, 6 and 1 do not even
// then, and an empty setting counts as off.
TEST_F(GameQueriesTest, BuyingOnlyInTeamGamesThatBuy) {
    struct Case {
        const char* enabled;
        int gameType;
        bool buying;
    } cases[] = {{"1", 3, true}, {"1", 4, true}, {"1", 8, true}, {"1", 6, false},
                 {"1", 1, false}, {"0", 4, false}, {"", 4, false}};
    for (const Case& c : cases) {
        gameLocal.serverInfo.Set("si_isBuyingEnabled", c.enabled);
        gameLocal.gameType = c.gameType;
        EXPECT_EQ(gameLocal.IsBuyingEnabled(), c.buying) << c.enabled << " " << c.gameType;
    }
}

// Each step adds to the state left by the one before, so the order matters: buyingEnabled alone
// changes nothing until isMultiplayer is set too.
TEST_F(GameQueriesTest, WeaponsStayUnlessTheMatchBuys) {
    EXPECT_FALSE(gameLocal.IsWeaponsStayOn());
    gameLocal.serverInfo.Set("si_weaponStay", "1");
    EXPECT_TRUE(gameLocal.IsWeaponsStayOn());
    gameLocal.buyingEnabled = true;
    EXPECT_TRUE(gameLocal.IsWeaponsStayOn());   // buying rules only in multiplayer
    gameLocal.isMultiplayer = true;
    EXPECT_FALSE(gameLocal.IsWeaponsStayOn());
}

TEST_F(GameQueriesTest, PlayingClientsAreAliveAndNotSpectating) {
    // Puts the player in slot 3. Slot 2 stays empty, and the numbers 32 and -1 must simply answer
    // false.
    gameLocal.spawnArgs.Set("spawn_entnum", "3");
    hxPlayer* player = Spawn<hxPlayer>();
    EXPECT_TRUE(gameLocal.IsClientPlaying(3));
    EXPECT_FALSE(gameLocal.IsClientPlaying(2));
    EXPECT_FALSE(gameLocal.IsClientPlaying(32));
    EXPECT_FALSE(gameLocal.IsClientPlaying(-1));
    player->spectating = true;
    EXPECT_FALSE(gameLocal.IsClientPlaying(3));
    // Cleared again so that zero health is the only reason left for the last answer.
    player->spectating = false;
    player->health = 0;
    EXPECT_FALSE(gameLocal.IsClientPlaying(3));
}

TEST_F(GameQueriesTest, SkillIsClamped) {
    for (const auto& [value, expected] : {std::pair{-4, 0}, {2, 2}, {9, 3}}) {
        gameLocal.SetSkill(value);
        EXPECT_EQ(g_skill.IntegerValue(), expected) << value;
    }
}

// Names are compared without regard to case, and underscores are added until the name is free:
// "WATCHER" clashes with "Watcher", then "WATCHER_" with "watcher_", which leaves "WATCHER__". A
// name that is just a number gets one even without a clash.
TEST_F(GameQueriesTest, ViewerNamesAreMadeUnique) {
    // With four viewers, 0 to 3 are valid and 4 is the first number past the end.
    cvarSystem->SetCVarInteger("ri_maxViewers", 4);
    const auto setName = [](int viewer, const char* name) -> std::string {
        hxDict info;
        info.Set("ui_name", name);
        info.Set("ui_clan", "keep");
        const hxDict* corrected = gameLocal.SetViewerUserInfo(viewer, &info);
        if (corrected == nullptr) return "<unchanged>";
        EXPECT_STREQ(corrected->GetString("ui_clan"), "keep");
        return corrected->GetString("ui_name");
    };
    EXPECT_EQ(setName(0, "Watcher"), "<unchanged>");
    EXPECT_EQ(setName(1, "watcher"), "watcher_");
    EXPECT_EQ(setName(2, "WATCHER"), "WATCHER__");
    EXPECT_EQ(setName(3, "42"), "42_");
    // A viewer keeps its own name when it sends it again.
    EXPECT_EQ(setName(0, "Watcher"), "<unchanged>");
    // Past the viewer count nothing is recorded.
    EXPECT_EQ(setName(4, "Watcher"), "<unchanged>");
}

}  // namespace
