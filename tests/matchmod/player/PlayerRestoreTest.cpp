// What a restored player rebuilds instead of reading it (command angles and flags, the restore
// health of the skill), and the persistent info that Init reads through the spawn arguments.
#include "framework/files/File.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/player/PlayerFixture.h"

#include <memory>
#include <vector>

namespace {

// Shares the save and restore round trip between the tests. A spawned player is written to bytes,
// and a fresh one reads them back after being handed what those bytes don't hold: its spawn
// arguments and its health. The tests then check what the load derived from these. The last test
// uses no save and runs Init on persistent info instead.
class PlayerRestoreTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
    }
    // The skill and the persistent info are globals that outlive a test, so a value left here
    // would change the next one's health or items.
    void TearDown() override {
        g_skill.SetInteger(1);
        for (hxDict& info : gameLocal.persistentInfo) info.Clear();
        PlayerFixture::TearDown();
    }
    // The bytes are copied while the writer is still open, so they hold the player's own level and
    // nothing the writer adds when it closes.
    static std::vector<char> SaveLevel(const hxPlayer& player) {
        hxFile_Memory out;
        hxSaveGame save(&out);
        save.AddObject(&player);
        save.AddObject(nullptr);
        player.Save(&save);
        return std::vector<char>(out.GetDataPtr(), out.GetDataPtr() + out.Length());
    }
    // Health belongs to the levels below the player's: it stands as they read it.
    static std::unique_ptr<hxPlayer> RestoreLevel(const std::vector<char>& bytes, const hxDict& spawnArgs,
                                                  int health = 100) {
        auto player = std::make_unique<hxPlayer>();
        // Spawn arguments and health have to be in place before Restore, which works out the
        // restore health from them.
        player->spawnArgs = spawnArgs;
        player->health = health;
        hxFile_Memory in("save");
        in.SetData(bytes.data(), int(bytes.size()));
        hxRestoreGame restore(&in);
        // Listed first, as in SaveLevel, so that object numbers in the bytes lead to the same
        // player.
        restore.AddObject(player.get());
        player->Restore(&restore);
        EXPECT_FALSE(restore.Failed());
        return player;
    }
};

}  // namespace

TEST_F(PlayerRestoreTest, CommandAnglesAndFlagsAreDroppedButTheViewKeepsItsDirection) {
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    player->usercmd.angles[0] = 1200;
    player->usercmd.angles[1] = -9000;
    player->usercmd.flags = 1;
    player->oldCmdFlags = 1;
    player->UpdateViewAngles();
    player->ForceViewAngles(hxAngles(10.0f, 45.0f, 0.0f));
    const hxVec3 forward = player->viewAngles.ToForward();

    std::unique_ptr<hxPlayer> restored = RestoreLevel(SaveLevel(*player), player->spawnArgs);
    for (int16_t angle : restored->usercmd.angles) EXPECT_EQ(angle, 0);
    EXPECT_EQ(restored->usercmd.flags, 0);
    EXPECT_EQ(restored->oldCmdFlags, 0);
    // With the command angles at zero, the delta has to carry the whole view by itself: 10, 45, 0.
    EXPECT_EQ(restored->deltaViewAngles, hxAngles(10.0f, 45.0f, 0.0f));
    // The first command after the load (zero angles) looks the same way.
    restored->UpdateViewAngles();
    EXPECT_LT((restored->viewAngles.ToForward() - forward).Length(), 1e-4f);
    // And the restored player saves to the same bytes again.
    const std::vector<char> once = SaveLevel(*restored);
    std::unique_ptr<hxPlayer> twice = RestoreLevel(once, player->spawnArgs);
    EXPECT_EQ(SaveLevel(*twice), once);
}

TEST_F(PlayerRestoreTest, TheSkillsRestoreHealthIsAFloor) {
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    hxDict spawnArgs = player->spawnArgs;
    spawnArgs.Set("minRestoreHealth2", "50");
    struct Case {
        int skill;
        int saved;
        int restored;
    };
    // Only skill 2 is given a minimum here: 20 rises to 50, while 80 is above it and stays. At
    // skill 1 the 20 stands, and at skill 3 a health of -5 still comes up to 0.
    for (const Case& c : {Case{2, 20, 50}, Case{2, 80, 80}, Case{1, 20, 20}, Case{3, -5, 0}}) {
        SCOPED_TRACE(std::to_string(c.skill) + " " + std::to_string(c.saved));
        g_skill.SetInteger(c.skill);
        EXPECT_EQ(RestoreLevel(SaveLevel(*player), spawnArgs, c.saved)->health, c.restored);
    }
}

TEST_F(PlayerRestoreTest, PersistentItemsFollowTheirCountAndAMatchStartsFromTheDefinition) {
    struct Case {
        const char* count;
        bool multiplayer;
        int items;
    };
    for (const Case& c : {Case{"2", false, 2}, Case{"0", false, 0}, Case{"1", false, 1}, Case{"2", true, 0}}) {
        SCOPED_TRACE(std::string(c.count) + (c.multiplayer ? " match" : ""));
        gameLocal.isMultiplayer = c.multiplayer;
        hxDict& info = gameLocal.persistentInfo[0];
        info.Clear();
        // Filled before the spawn, as the info reaches Init by way of the spawn arguments. A count
        // of 1 takes the Key and leaves the Card; item_7 is past every count used.
        info.Set("items", c.count);
        info.Set("item_0 inv_name", "Key");
        info.Set("item_1 inv_name", "Card");
        info.Set("item_7 inv_name", "Beyond the count");
        info.Set("health", "42");
        hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f), 0);
        ASSERT_NE(player, nullptr);
        player->Init();
        // Fatal on a mismatch, since the loop below indexes the list up to the expected count.
        ASSERT_EQ(player->inventory.items.Num(), c.items);
        for (int i = 0; i < c.items; i++) EXPECT_STREQ(player->inventory.items[i]->GetString("inv_name"), i == 0 ? "Key" : "Card");
        EXPECT_EQ(player->health, c.multiplayer ? 100 : 42);
        // A match also empties the client's stored info, so neither the items nor the health of 42
        // can come back at a later spawn.
        if (c.multiplayer) {
            EXPECT_EQ(gameLocal.persistentInfo[0].Count(), 0);
        }
        // The next case spawns client 0 again.
        delete player;
    }
}
