// The game object's local player, its cheat gate, its print wrappers and the operations of the
// interface that answer nothing yet.
#include "matchmod/game/GameCvars.h"
#include "matchmod/player/Player.h"
#include "matchmod/edit/DebugHud.h"
#include "tests/matchmod/game/GameFixture.h"

#include <regex>
#include <string>

namespace {

// Exercises small entry points of the one global gameLocal, whose answers depend on state kept
// elsewhere: the local client number, the cvars and a player's health. That state outlives a test,
// so the tests that turn developer on set it back to 0, and those that spawn entities delete them
// again. Output is read back through TestCommon(), which is cleared where an earlier call has left
// text that would spoil an exact comparison.
class GameLocalTest : public GameFixture {};

}  // namespace

TEST_F(GameLocalTest, TheLocalPlayerIsAPlayerOrNothing) {
    hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "3"}});
    // An occupied slot that holds no player: client 5 has to give null because of the entity's
    // type, where client 7 gives it because the slot is empty.
    hxEntity* other = Spawn<hxEntity>({{"spawn_entnum", "5"}});
    hxEntity* viewerSlot = Spawn<hxEntity>({{"spawn_entnum", "4095"}});
    ASSERT_NE(player, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(viewerSlot, nullptr);
    // Clients -1 and 33 lie outside the accepted numbers. Client 32 stands for slot 4095, which
    // holds a plain entity at this point, so it also gives null.
    const struct {
        int client;
        hxPlayer* expected;
    } cases[] = {{3, player}, {5, nullptr}, {7, nullptr}, {-1, nullptr}, {33, nullptr}, {32, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        gameLocal.SetLocalClientNum(c.client);
        EXPECT_EQ(gameLocal.GetLocalPlayer(), c.expected);
    }
    // A relay keeps its own viewer player in slot 4095.
    delete viewerSlot;
    // The slot had to be freed first, since spawning on a spawn_entnum that is already taken
    // raises an error.
    hxPlayer* viewer = Spawn<hxPlayer>({{"spawn_entnum", "4095"}});
    gameLocal.SetLocalClientNum(32);
    EXPECT_EQ(gameLocal.GetLocalPlayer(), viewer);
    delete viewer;
    delete other;
    delete player;
}

TEST_F(GameLocalTest, CheatsAreGatedByMultiplayerDeveloperAndALivePlayer) {
    hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "0"}});
    ASSERT_NE(player, nullptr);
    gameLocal.SetLocalClientNum(0);
    // The rows also fix the order of the gates. In the third, developer is 0 and the multiplayer
    // text is still printed, so that gate comes before the silent developer one. Health 0 and -5
    // count as dead and 1 as alive, but health matters only when requirePlayer is set: the sixth
    // row passes with 0.
    const struct {
        bool multiplayer;
        bool allowCheats;
        int developer;
        bool requirePlayer;
        int health;
        bool allowed;
        const char* printed;
    } cases[] = {
        {false, false, 0, false, 100, false, ""},
        {true, false, 1, false, 100, false, "Not allowed in multiplayer.\n"},
        {true, false, 0, true, 100, false, "Not allowed in multiplayer.\n"},
        {true, true, 1, true, 0, false, "You must be alive to use this command.\n"},
        {false, false, 1, true, -5, false, "You must be alive to use this command.\n"},
        {false, false, 1, false, 0, true, ""},
        {true, true, 1, true, 1, true, ""},
        // Cheats allowed but no developer: refused without a word.
        {true, true, 0, true, 100, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.multiplayer << c.allowCheats << c.developer << c.requirePlayer << c.health);
        gameLocal.isMultiplayer = c.multiplayer;
        cvarSystem->SetCVarBool("net_allowCheats", c.allowCheats);
        cvarSystem->SetCVarInteger("developer", c.developer);
        // Written straight into the player, so no damage or death handling runs between the rows.
        player->health = c.health;
        TestCommon().Clear();
        EXPECT_EQ(gameLocal.CheatsAllowed(c.requirePlayer), c.allowed);
        EXPECT_EQ(TestCommon().printed, c.printed);
    }
    // Without a local player.
    gameLocal.isMultiplayer = false;
    // The last row left developer at 0, which would refuse without printing and hide the answer
    // wanted here.
    cvarSystem->SetCVarInteger("developer", 1);
    gameLocal.SetLocalClientNum(-1);
    TestCommon().Clear();
    EXPECT_FALSE(gameLocal.CheatsAllowed(true));
    EXPECT_EQ(TestCommon().printed, "You must be alive to use this command.\n");
    cvarSystem->SetCVarInteger("developer", 0);
    delete player;
}

TEST_F(GameLocalTest, InterfaceOperationsOfLaterPartsAnswerNothing) {
    // The calls go through the interface type, so they reach the game object by the operations the
    // interface declares.
    hxGame* game = &gameLocal;
    EXPECT_EQ(game->GetLoadingGuiName("mp/boxroom"), nullptr);
    EXPECT_THROW(game->RequestBotInput(0, nullptr), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "Bot input requested\n");
    // Written values wait for the page; the engine reads back what the game published.
    game->DebugHudSetInt("snap_ents", 12);
    game->DebugHudSetString("name", "x");
    EXPECT_STREQ(debugHud.PendingState().GetString("snap_ents"), "12");
    EXPECT_STREQ(debugHud.PendingState().GetString("name"), "x");
    // The value 12 written above sits in the pending state as text, while this getter reads the
    // published values, so it still finds 0.
    EXPECT_EQ(game->DebugHudGetInt("snap_ents"), 0);
    debugHud.SetScratchInt("ai_thinkCount", 7);
    EXPECT_EQ(game->DebugHudGetInt("ai_thinkCount"), 7);
    EXPECT_STREQ(game->DebugHudGetString("never"), "");
    debugHud.ClearMapState();
    EXPECT_FALSE(game->IsDebugHudOn());
    cvarSystem->SetCVarInteger("g_showDebugHud", 3);
    EXPECT_TRUE(game->IsDebugHudOn());
    cvarSystem->SetCVarInteger("g_showDebugHud", 0);
    EXPECT_EQ(game->GetFollowedClient(), -1);
}

TEST_F(GameLocalTest, PrintWrappersCutAt1023CharactersAndHonourDeveloper) {
    const std::string longText(1500, 'x');
    // The long text goes in as an argument, so the limit applies to the formatted result: 1023
    // characters stay and the other 477 are dropped.
    gameLocal.Printf("%s", longText.c_str());
    EXPECT_EQ(TestCommon().printed, std::string(1023, 'x'));
    TestCommon().Clear();
    gameLocal.DeveloperPrintf("hidden\n");
    EXPECT_EQ(TestCommon().printed, "");
    cvarSystem->SetCVarInteger("developer", 1);
    gameLocal.DeveloperPrintf("shown\n");
    EXPECT_EQ(TestCommon().printed, "shown\n");
    cvarSystem->SetCVarInteger("developer", 0);
    // The message is formatted before the throw, so the recorded error already holds the 7 in
    // place of %d.
    EXPECT_THROW(gameError("map broken %d", 7), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "map broken 7");
}

TEST_F(GameLocalTest, TheVersionVariablesHoldTheFormedTexts) {
    // The module names the platform it runs on and its release's date, whatever day it was built.
    const std::string date = cvarSystem->GetCVarString("gamedate");
    // The day is two characters wide and may start with a space, so a one-digit day such as "Jun
    // 9 2007" would match as well.
    ASSERT_TRUE(std::regex_match(date, std::regex("[A-Z][a-z]{2} [ 123][0-9] [0-9]{4}"))) << date;
    EXPECT_EQ(date, "Jun 19 2007");
    EXPECT_EQ(std::string(cvarSystem->GetCVarString("g_version")), "Orvan  V1.4.2 linux-x86_64 " + date);
    EXPECT_STREQ(cvarSystem->GetCVarString("gamename"), "RUVU 1.4.2");
    // The modified bit depends on writes made at run time, so it is masked out and the remaining
    // flags must match exactly.
    EXPECT_EQ(g_version.GetFlags() & ~CVF_MODIFIED, 0x11080);
    EXPECT_EQ(si_name.GetFlags() & ~CVF_MODIFIED, 0x621480);
    EXPECT_EQ(ui_name.GetFlags() & ~CVF_MODIFIED, 0x621280);
    // A value below what the variable accepts does not stay as written: 10 reads back as 30.
    cvarSystem->SetCVarString("si_fps", "10");
    EXPECT_STREQ(cvarSystem->GetCVarString("si_fps"), "30");
}
