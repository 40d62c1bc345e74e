// The player's HUD keys and events: ammo, hit percentage, notices, tips, objectives, the saved-game
// message, the tourney text, the multiplayer HUD's flag events, the show-input overlay and the
// interactive cursor.
#include "tests/matchmod/player/PlayerFixture.h"

#include "matchmod/mapents/Misc.h"
#include "renderer/RenderSystem.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// The whole text is one number: nothing like an address ("0x...") or a pointer's digits with
// letters behind them.
bool IsNumber(const char* text) {
    // An empty text must be refused here: strtod would consume nothing and leave the end at the
    // terminator, which the test below takes for a complete number.
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    std::strtod(text, &end);
    // "43" is consumed to its end and passes, "43ab" stops at the "a" and fails. strtod also reads
    // hexadecimal, so "0x1f" would be consumed whole; the search for an "x" is what turns it down.
    return *end == '\0' && std::string(text).find('x') == std::string::npos;
}

}  // namespace

// Fixture with one player as the local client and a HUD from the fake gui manager. The tests call
// a HUD method of the player directly and compare the state keys and the order of named events the
// gui recorded. Several methods do nothing for a player who is not the local client, which is why
// SetUp fixes the client number at 0.
class PlayerHudTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        player = SpawnPlayer(hxVec3(0, 0, 0.25f));
        ASSERT_NE(player, nullptr);
        gameLocal.localClientNum = 0;
        player->hud = guis.LookupGui("guis/hud.gui", true, false, false);
        hud = guis.Gui("guis/hud.gui");
    }
    void TearDown() override {
        // Tests may lend the player a weapon that lives on their own stack, so the pointer is
        // dropped before the base class takes the world down.
        player->weapon = nullptr;
        gameLocal.gameType = 0;
        PlayerFixture::TearDown();
    }

    hxPlayer* player = nullptr;
    // The same gui as player->hud, seen as the recording type. It stays readable when a test sets
    // player->hud to null.
    hxStateGui* hud = nullptr;
};

TEST_F(PlayerHudTest, AmmoKeysByWeaponKind) {
    const struct {
        const char* what;
        bool multiplayer;
        int ready, available, clipSize, maxAmmo;
        const char* ammo;
        const char* total;
        float percent;
        const char* clipKey;   // null: the key is not written
        // "1" when there is nothing left at all; an empty clip alone is not enough, as the weapon
        // without a clip has 0 ready, 30 available and "0" here.
        const char* empty;
    } cases[] = {
        {"a clip weapon", false, 7, 50, 10, 100, "7", "43", 0.7f, "10", "0"},
        {"the same in a match", true, 7, 50, 10, 100, "-1", "50", 0.5f, nullptr, "0"},
        {"no clip", false, 0, 30, 0, 120, "-1", "30", 0.25f, nullptr, "0"},
        {"a one-shot clip counts all it has", false, 1, 5, 1, 10, "1", "5", 1.0f, "1", "0"},
        {"unlimited", false, 3, -1, 10, 100, "-1", "-1", 1.0f, nullptr, "0"},
        {"nothing left", false, 0, 0, 10, 100, "0", "0", 0.0f, "10", "1"},
        {"no maximum shows a full bar", true, 0, 4, 0, 0, "-1", "4", 1.0f, nullptr, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Keys left by the case before would hide one that is not written this time; the "unset"
        // check below depends on it.
        hud->state.Clear();
        gameLocal.isMultiplayer = c.multiplayer;
        wzWeapon weapon;
        weapon.ammoClip = c.ready;
        // What it may still use is its owner's ammunition of its type, one a shot (-1 unlimited).
        weapon.owner = player;
        weapon.ammoType = 1;
        weapon.ammoRequired = 1;
        // The available count is not a field of the weapon: it is read through the owner at the
        // index given by ammoType, with ammoRequired as the cost of a shot.
        player->inventory.ammo[1] = c.available;
        weapon.clipSize = c.clipSize;
        weapon.maxAmmo = c.maxAmmo;
        player->weapon = &weapon;
        player->UpdateHudAmmo(player->hud);
        // The weapon ends with this turn of the loop, so the links in both directions are cut
        // before its destructor runs.
        player->weapon = nullptr;
        weapon.owner = nullptr;
        EXPECT_STREQ(hud->state.GetString("player_ammo"), c.ammo);
        EXPECT_STREQ(hud->state.GetString("player_totalammo"), c.total);
        EXPECT_FLOAT_EQ(hud->state.GetFloat("player_ammopct"), c.percent);
        // The default tells a key that was not written from one written empty.
        EXPECT_STREQ(hud->state.GetString("player_clip_size", "unset"), c.clipKey != nullptr ? c.clipKey : "unset");
        EXPECT_STREQ(hud->state.GetString("player_ammo_empty"), c.empty);
        // Every value is a number written as text, never a pointer.
        for (int i = 0; i < hud->state.Count(); i++) {
            const hxKeyValue* kv = hud->state.PairAt(i);
            EXPECT_TRUE(IsNumber(kv->Value().Text())) << kv->Key().Text() << " = " << kv->Value().Text();
        }
    }
}

TEST_F(PlayerHudTest, HitPercentageAndLagOnlyForTheLocalPlayer) {
    const struct {
        int fired, hits;
        const char* text;
    } cases[] = {{0, 0, "Hit % 0.0"}, {8, 3, "Hit % 37.5"}, {3, 3, "Hit % 100.0"}, {3, 1, "Hit % 33.3"}};
    g_showProjectilePct.SetInteger(1);
    for (const auto& c : cases) {
        player->projectileShots = c.fired;
        player->projectileHits = c.hits;
        player->UpdateHudHitPercentage();
        EXPECT_STREQ(hud->state.GetString("projectilepct"), c.text) << c.fired << " " << c.hits;
    }
    EXPECT_STREQ(hud->state.GetString("g_showProjectilePct"), "1");
    EXPECT_STREQ(hud->state.GetString("hudLag"), "0");
    player->lagged = true;
    player->UpdateHudHitPercentage();
    EXPECT_STREQ(hud->state.GetString("hudLag"), "0");   // lag shows only in a match
    gameLocal.isMultiplayer = true;
    player->UpdateHudHitPercentage();
    EXPECT_STREQ(hud->state.GetString("hudLag"), "1");
    g_showProjectilePct.SetInteger(0);

    // Another client's player leaves its HUD alone.
    hud->state.Clear();
    // The player is client 0, so with 3 as the local client the call must return before it writes
    // its first key; the cleared state makes a count of 0 proof of that.
    gameLocal.localClientNum = 3;
    player->UpdateHudHitPercentage();
    EXPECT_EQ(hud->state.Count(), 0);
}

TEST_F(PlayerHudTest, TourneyStatusTexts) {
    // The words are the test's own. The string ids do not run in the order of the statuses: 0 uses
    // 107739 and 3 uses 107728.
    TestCommon().languageStrings["#str_107739"] = "waiting";
    TestCommon().languageStrings["#str_107740"] = "playing";
    TestCommon().languageStrings["#str_107729"] = "won";
    TestCommon().languageStrings["#str_107728"] = "lost";
    const struct {
        int status;
        const char* text;
    } cases[] = {{0, "waiting"}, {1, "playing"}, {2, "won"}, {3, "lost"}, {7, "UNKNOWN TOURNEY STATUS"},
                 {-1, "UNKNOWN TOURNEY STATUS"}, {4, "UNKNOWN TOURNEY STATUS"}};
    for (const auto& c : cases) {
        player->tourneyStatus = c.status;
        EXPECT_STREQ(player->TourneyStatusText(), c.text) << c.status;
    }
}

TEST_F(PlayerHudTest, ASecondTipWaitsForTheFirstToGo) {
    player->ShowTip("first title", "first", false);
    // Refused while tipShown is set: neither text nor event changes. The tip is not queued either,
    // so it has to be shown again after the first has gone.
    player->ShowTip("second title", "second", false);
    EXPECT_STREQ(hud->state.GetString("tip"), "first");
    EXPECT_STREQ(hud->state.GetString("tiptitle"), "first title");
    EXPECT_EQ(hud->namedEvents, (Events{"tipWindowUp"}));
    // The script event takes it down as HideTip does.
    ASSERT_TRUE(player->ProcessEvent(&EV_HideTip));
    EXPECT_FALSE(player->tipShown);
    player->ShowTip("second title", "second", true);
    EXPECT_STREQ(hud->state.GetString("tip"), "second");
    // The full list proves that the refused tip sent no event, as one would stand between the
    // first up and the down.
    EXPECT_EQ(hud->namedEvents, (Events{"tipWindowUp", "tipWindowDown", "tipWindowUp"}));
    EXPECT_TRUE(player->tipShown);
}

TEST_F(PlayerHudTest, ObjectivesAreNumberedNewestFirst) {
    player->wristcommGui = guis.LookupGui("guis/objectives.gui", true, false, false);
    hxStateGui* objectives = guis.Gui("guis/objectives.gui");
    // With no objectives the first entry is written as an empty text, which is different from
    // leaving the key alone.
    player->UpdateObjectiveInfo();
    EXPECT_STREQ(objectives->state.GetString("noObjective"), "1");
    EXPECT_STREQ(objectives->state.GetString("objective1", "unset"), "");

    const char* titles[] = {"oldest", "middle", "newest"};
    // Appended oldest first, while the keys count from the newest: index 0 of three becomes number
    // 3 and index 2 becomes number 1. The length of 10 given to the oldest therefore turns up as
    // objectiveLength3.
    for (int i = 0; i < 3; i++) {
        hxObjectiveInfo objective;
        objective.title = titles[i];
        objective.text = hxStr("text of ") + titles[i];
        objective.screenshot = hxStr("shot_") + titles[i];
        objective.length = 10 + i;
        player->inventory.objectives.Append(objective);
    }
    gameLocal.gameTime = 4321;
    player->UpdateObjectiveInfo();
    EXPECT_STREQ(objectives->state.GetString("objectivetitle3"), "oldest");
    EXPECT_STREQ(objectives->state.GetString("objectivetitle1"), "newest");
    EXPECT_STREQ(objectives->state.GetString("objectivetext2"), "text of middle");
    EXPECT_STREQ(objectives->state.GetString("objectiveshot1"), "shot_newest");
    EXPECT_STREQ(objectives->state.GetString("objectiveLength3"), "10");
    EXPECT_STREQ(objectives->state.GetString("objective1"), "1");
    EXPECT_STREQ(objectives->state.GetString("noObjective"), "0");
    EXPECT_EQ(objectives->stateTime, 4321);

    // The argument is itself the name of the event sent to the objectives gui.
    player->ShowObjective("newObjective");
    EXPECT_TRUE(player->objectiveShown);
    // Failing takes the shown notice down first, so closeObjective comes before objectiveFailed.
    // The title goes into the session command as given, without a lookup in the language table.
    player->FailObjective("#str_failed_title");
    EXPECT_FALSE(player->objectiveShown);
    EXPECT_STREQ(gameLocal.sessionCommand.Text(), "objectiveFailed #str_failed_title");
    EXPECT_EQ(objectives->namedEvents, (Events{"newObjective", "closeObjective", "objectiveFailed"}));
    EXPECT_NE(player->thirdFlags & PLAYER_THIRD_OBJECTIVE_FAILED, 0);
    // Respawning is bounded from 3 to 13 seconds after the failure, 7321 to 17321 in game time,
    // while the view's fade is set on the real client clock, 12 seconds ahead.
    EXPECT_EQ(player->minRespawnTime, 4321 + 3000);
    EXPECT_EQ(player->maxRespawnTime, 4321 + 13000);
    EXPECT_EQ(player->playerView.fadeTime, gameLocal.realClientTime + 12000);
}

TEST_F(PlayerHudTest, TheSavedGameNoticeAndOtherHudEvents) {
    TestCommon().languageStrings["#str_102916"] = "Game saved";
    player->ShowSavedGameNotice();
    EXPECT_STREQ(hud->state.GetString("message"), "Game saved");
    player->ShowSaveMessage();
    player->CloseDatabaseEntry();
    player->RadioChatterUp();
    player->RadioChatterDown();
    hxPlayer* boss = SpawnPlayer(hxVec3(200, 0, 0.25f), 1);
    ASSERT_NE(boss, nullptr);
    boss->health = 850;
    // The bar's maximum is the health the entity has when the bar is shown, here 850.
    player->ShowBossBar(boss);
    EXPECT_EQ(player->bossEntity.GetEntity(), boss);
    EXPECT_STREQ(hud->state.GetString("boss_maxhealth"), "850");
    EXPECT_EQ(hud->namedEvents, (Events{"Message", "saveMessage", "closeDatabaseEntry", "radioChatterUp",
                                        "radioChatterDown", "showBossBar"}));

    // Without a HUD nothing is shown and nothing fails.
    player->hud = nullptr;
    player->ShowSavedGameNotice();
    // The entity is stored before or apart from any HUD work, so a null still clears bossEntity
    // when there is no HUD. The event count of 6 is the one reached above.
    player->ShowBossBar(nullptr);
    EXPECT_EQ(player->bossEntity.GetEntity(), nullptr);
    EXPECT_EQ(hud->namedEvents.size(), 6u);
}

TEST_F(PlayerHudTest, NoticesGoToTheMatchHudOnly) {
    player->mpHud = guis.LookupGui("guis/mpHud.gui", true, false, false);
    hxStateGui* mpHud = guis.Gui("guis/mpHud.gui");
    // Outside a match the notice is dropped and not kept for later: the event list at the end
    // holds just the two sent after isMultiplayer was set.
    player->SetMainNotice("outside a match", true);
    EXPECT_TRUE(mpHud->namedEvents.empty());
    gameLocal.isMultiplayer = true;
    gameLocal.gameTime = 777;
    player->SetMainNotice("fight", true);
    player->SetFragNotice("you fragged", false);
    EXPECT_STREQ(mpHud->state.GetString("main_notice_text"), "fight");
    EXPECT_STREQ(mpHud->state.GetString("main_notice_persist"), "1");
    EXPECT_STREQ(mpHud->state.GetString("frag_notice_text"), "you fragged");
    EXPECT_STREQ(mpHud->state.GetString("frag_notice_persist"), "0");
    EXPECT_EQ(mpHud->namedEvents, (Events{"main_notice", "frag_notice"}));
    EXPECT_EQ(mpHud->stateTime, 777);
}

TEST_F(PlayerHudTest, TheMatchHudStartsWithTheFlagsWhereTheyAre) {
    player->mpHud = guis.LookupGui("guis/mpHud.gui", true, false, false);
    hxStateGui* mpHud = guis.Gui("guis/mpHud.gui");
    gameLocal.isMultiplayer = true;
    gameLocal.gameType = 4;
    const struct {
        int state[2];
        int carrier[2];
        Events flagEvents;
        const char* lastTeam;
    } cases[] = {
        {{1, 2}, {-1, 5}, {"flagDrop", "flagTaken"}, "1"},
        {{4, 3}, {-1, -1}, {"flagTaken", "flagTaken"}, "1"},
        {{3, 0}, {-1, -1}, {"flagTaken", "flagReturn"}, "1"},
        {{0, 0}, {-1, 2}, {"flagReturn"}, "0"},
    };
    for (const auto& c : cases) {
        mpHud->namedEvents.clear();
        for (int team = 0; team < 2; team++) {
            gameLocal.multiplayerGame.flagState[team] = c.state[team];
            gameLocal.multiplayerGame.flagCarrier[team] = c.carrier[team];
        }
        gameLocal.multiplayerGame.assaultPointCount = 2;
        player->InitMultiplayerHud();
        Events expected{"InitHud", "TeamChange"};
        expected.insert(expected.end(), c.flagEvents.begin(), c.flagEvents.end());
        // One event for each of the two assault points, in index order after the flags, which
        // leaves apindex at 1, the last index.
        expected.push_back("APCaptured");
        expected.push_back("APCaptured");
        EXPECT_EQ(mpHud->namedEvents, expected) << c.state[0] << " " << c.state[1];
        EXPECT_STREQ(mpHud->state.GetString("team"), c.lastTeam);
        EXPECT_STREQ(mpHud->state.GetString("gametype"), "4");
        EXPECT_FLOAT_EQ(mpHud->state.GetFloat("apindex"), 1.0f);
        EXPECT_STREQ(hud->state.GetString("gametype"), "4");
    }
    // A game without flags has no flag events; another client's player does nothing.
    gameLocal.gameType = 1;
    mpHud->namedEvents.clear();
    player->InitMultiplayerHud();
    EXPECT_EQ(mpHud->namedEvents, (Events{"InitHud", "TeamChange"}));
    gameLocal.localClientNum = 5;
    mpHud->namedEvents.clear();
    player->InitMultiplayerHud();
    EXPECT_TRUE(mpHud->namedEvents.empty());
    // The match state is global and would otherwise carry flags and assault points into later
    // tests.
    gameLocal.multiplayerGame.Reset();
}

TEST_F(PlayerHudTest, TheShowInputOverlayLightsThePressedMoves) {
    hxRecordingRenderSystem recorder;
    hxRenderSystem* saved = renderSystem;
    renderSystem = &recorder;
    // The first number is the left edge and the second the top of the whole overlay; the colour is
    // for pressed moves, the others stay white.
    hud_inputPosition.SetString("100 50");
    hud_inputColor.SetString("0 1 0");
    // The sign picks the picture: positive forwardmove lights forward, negative rightmove lights
    // moveleft. The up and down pictures stay inactive because upward movement is left untouched.
    player->usercmd.forwardmove = 127;
    player->usercmd.rightmove = -127;
    player->DrawShowInput();
    renderSystem = saved;
    hud_inputPosition.SetString("580 90");
    hud_inputColor.SetString("1 0 0");
    ASSERT_EQ(recorder.calls.size(), 14u);
    // 0.8 held as a float and printed with nine digits, so the text has to match exactly.
    const std::string inactive = "color 1 1 1 0.800000012";
    const std::string active = "color 0 1 0 0.800000012";
    // The order of drawing counts too. The moves form a cross in steps of 10 from the position,
    // with the centre at 100 + 10 and 50 + 10; the larger up and down pictures stand 36 to the
    // right of the position, 17 apart.
    const std::vector<std::string> expected = {
        inactive, "image 110 60 10 10 0 0 1 1 gfx/guis/showinput/hud_showinput_center",
        active,   "image 110 50 10 10 0 0 1 1 gfx/guis/showinput/hud_showinput_forward",
        inactive, "image 110 70 10 10 0 0 1 1 gfx/guis/showinput/hud_showinput_back",
        active,   "image 100 60 10 10 0 0 1 1 gfx/guis/showinput/hud_showinput_moveleft",
        inactive, "image 120 60 10 10 0 0 1 1 gfx/guis/showinput/hud_showinput_moveright",
        inactive, "image 136 50 14 14 0 0 1 1 gfx/guis/showinput/hud_showinput_moveup",
        inactive, "image 136 67 14 14 0 0 1 1 gfx/guis/showinput/hud_showinput_movedown",
    };
    EXPECT_EQ(recorder.calls, expected);
}

TEST_F(PlayerHudTest, TheCursorMovesByTheCommandsMouseDifferences) {
    hxUserInterface* gui = guis.LookupGui("guis/console.gui", true, false, false);
    hxStateGui* console = guis.Gui("guis/console.gui");
    gameLocal.gameTime = 2000;
    player->usercmd.mx = 10;
    player->usercmd.my = -4;
    // The command carries running mouse positions, and the gui is sent the difference from
    // lastGuiMouseX and lastGuiMouseY. The first call goes from 0 to 10 and -4, the second finds
    // no difference, and the third sends 13 - 10 = 3 and 0.
    player->FeedGuiCursor(gui);
    player->FeedGuiCursor(gui);   // no change, no event
    player->usercmd.mx = 13;
    gameLocal.gameTime = 2016;
    player->FeedGuiCursor(gui);
    EXPECT_EQ(console->inputEvents, (Events{"3 10 -4 at 2000", "3 3 0 at 2016"}));
    EXPECT_EQ(player->lastGuiMouseX, 13);
    EXPECT_EQ(player->lastGuiMouseY, -4);

    player->SetTemporaryGui(gui, 1500);
    EXPECT_EQ(player->temporaryGui, gui);
    // The duration is added to the present game time, giving 3516.
    EXPECT_EQ(player->temporaryGuiEndTime, 2016 + 1500);
}

TEST_F(PlayerHudTest, TheLocationIsTheEyesAreasName) {
    // With no location entities set up, the HUD gets a fixed name and not an empty one.
    player->UpdateLocation();
    EXPECT_STREQ(hud->state.GetString("location"), "Unidentified");
    hxRenderWorld world;   // one area holding everything
    hxLocationEntity* hangar = Spawn<hxLocationEntity>({{"location", "Hangar"}});
    ASSERT_NE(hangar, nullptr);
    // The table is indexed by area number and lives on this test's stack, so the global pointers
    // to it and to the world are cleared before the checks.
    hxLocationEntity* areas[1] = {hangar};
    gameLocal.renderWorld = &world;
    gameLocal.locationEntities = areas;
    gameLocal.numLocationAreas = 1;
    player->UpdateLocation();
    gameLocal.locationEntities = nullptr;
    gameLocal.numLocationAreas = 0;
    gameLocal.renderWorld = nullptr;
    EXPECT_STREQ(hud->state.GetString("location"), "Hangar");
}

TEST_F(PlayerHudTest, AnAutoHiddenTipGoesFiveSecondsLater) {
    gameLocal.gameTime = 1000;
    // The last argument asks for the hiding, which is a posted event: it needs ServiceEvents to
    // run and is due at 1000 + 5000 = 6000. At 5999 it must still wait, and at exactly 6000 it
    // goes.
    player->ShowTip("title", "text", true);
    gameLocal.gameTime = 5999;
    hxEvent::ServiceEvents();
    EXPECT_TRUE(player->tipShown);
    gameLocal.gameTime = 6000;
    hxEvent::ServiceEvents();
    EXPECT_FALSE(player->tipShown);
    EXPECT_EQ(hud->namedEvents, (Events{"tipWindowUp", "tipWindowDown"}));
}

// The tip and objective flags the HUD sets are the ones a new life clears and a failed objective
// takes down: a tip up at death must not hold back every later tip, and the notice of a new
// objective must not outlive its failure.
TEST_F(PlayerHudTest, ANewLifeAndAFailureTakeTheNoticesDown) {
    player->ShowTip("title", "before death", false);
    ASSERT_TRUE(player->tipShown);
    player->Init();
    EXPECT_FALSE(player->tipShown);
    // The HUD is set again after Init so that the next tip has a gui to go to, whatever Init left
    // in the pointer.
    player->hud = guis.LookupGui("guis/hud.gui", true, false, false);
    // Had tipShown survived Init, this call would be refused and the text would still read "before
    // death".
    player->ShowTip("title", "after respawn", false);
    EXPECT_STREQ(hud->state.GetString("tip"), "after respawn");

    player->wristcommGui = guis.LookupGui("guis/wristcomm.gui", true, false, false);
    player->newObjectivesAllowed = true;
    player->GiveObjective("reach the gate", "go", "");
    EXPECT_TRUE(player->objectiveShown);
    // Nothing closes the notice in between, so it is the failure that clears the flag
    // GiveObjective set.
    player->FailObjective("reach the gate");
    EXPECT_FALSE(player->objectiveShown);
}
