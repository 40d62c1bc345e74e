// The HUD statistics and drawing: health and armour deltas once per change, the floor of the
// health shown, powerup slots and the flag marker, the crosshair steps, and what the debug HUD
// leaves out.
#include "matchmod/game/GameCvars.h"
#include "renderer/RenderSystem.h"
#include "tests/matchmod/player/PlayerFixture.h"

#include <string>
#include <vector>

namespace {

// Fixture that puts a player on a floor with three powerup types and lends it guis that record
// their state, named events and draw times. The tests change the player or the game's globals,
// call UpdateHudStats or DrawHud, and read the result back from those records. The HUD is a member
// of the test and the player holds a plain pointer to it, so TearDown takes that pointer away
// first.
class PlayerHudDrawTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        // The number beside each name is both the bit in inventory.powerups and the index into
        // powerupEndTime: the flag is bit 4 and its end time is entry 4.
        decls.DefineEntity("powerup_types", {{"powerup_quad", "0"}, {"powerup_haste", "1"}, {"powerup_flag", "4"}});
        decls.DefineEntity("powerup_quad", {{"inv_icon", "gfx/quad"}});
        decls.DefineEntity("powerup_haste", {{"inv_icon", "gfx/haste"}});
        decls.DefineEntity("powerup_flag", {{"inv_icon", "gfx/flag"}});
        player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.25f));
        ASSERT_NE(player, nullptr);
        player->inventory.maxHealth = 100;
        player->inventory.maxArmor = 100;
        player->health = 100;
        player->hud = &hud;
        // The gui's name has to be in the spawn arguments before CursorGui is first asked, so that
        // the player and the lookup below end at the same recording gui.
        player->spawnArgs.Set("cursor", "guis/cursor.gui");
        ASSERT_NE(player->CursorGui(), nullptr);
        cursor = guis.Gui("guis/cursor.gui");
        ASSERT_NE(cursor, nullptr);
    }
    void TearDown() override {
        player->hud = nullptr;
        // These settings are global and outlive the test. The size needs restoring because DrawHud
        // itself writes the rounded value back.
        g_showDebugHud.SetInteger(0);
        g_crosshairSize.SetInteger(32);
        PlayerFixture::TearDown();
    }
    // Counts since the HUD was created, as nothing here empties the list; expected counts in the
    // tests are therefore running totals.
    int Events(const char* name) const {
        return int(std::count(hud.namedEvents.begin(), hud.namedEvents.end(), std::string(name)));
    }
    hxStateGui hud;
    hxStateGui* cursor = nullptr;
    hxPlayer* player = nullptr;
};

}  // namespace

TEST_F(PlayerHudDrawTest, HealthChangesShowTheirDeltaOnceAndStopAtMinusOneHundred) {
    struct Step {
        int health;
        // Held at -100 from below but not at the maximum from above: 150 of 100 is shown as 150.
        int shown;
        int delta;    // against the value the HUD shows, not the health behind it
        int events;   // "updateHealth" so far
    };
    // The delta is the value shown before minus the new health, taken before the floor is applied:
    // 80 - (-250) = 330, then -100 - 150 = -250. Damage is positive and healing negative. The
    // first update has nothing to compare with, so it sends its event with a delta of 0.
    const Step steps[] = {{100, 100, 0, 1}, {100, 100, 0, 1}, {80, 80, 20, 2}, {-250, -100, 330, 3}, {150, 150, -250, 4}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.health);
        player->health = s.health;
        player->UpdateHudStats(&hud);
        EXPECT_EQ(hud.state.GetInt("player_health"), s.shown);
        EXPECT_EQ(hud.state.GetInt("player_healthDelta"), s.delta);
        EXPECT_EQ(Events("updateHealth"), s.events);
        // 150 of 100 and -250 of 100 would leave the range of a bar, so the fraction is held
        // between 0 and 1 even where the number shown is not.
        EXPECT_LE(hud.state.GetFloat("player_healthpct"), 1.0f);
        EXPECT_GE(hud.state.GetFloat("player_healthpct"), 0.0f);
    }
}

TEST_F(PlayerHudDrawTest, AHealthBelowTheFloorIsOneChangeNotOneAFrame) {
    // The first update sends an event of its own and sets 100 as the value shown, which makes the
    // fall below the second event, with 100 - (-250) = 350.
    player->UpdateHudStats(&hud);
    player->health = -250;
    player->UpdateHudStats(&hud);
    ASSERT_EQ(Events("updateHealth"), 2);
    ASSERT_EQ(hud.state.GetInt("player_healthDelta"), 350);
    // The HUD still shows -100: nothing changed for it, so no flash of damage taken again.
    player->UpdateHudStats(&hud);
    // A different health with the same value on the HUD. Comparing raw health with the shown -100
    // would find a change on every update and send the event again each time.
    player->health = -300;
    player->UpdateHudStats(&hud);
    EXPECT_EQ(Events("updateHealth"), 2);
    EXPECT_EQ(hud.state.GetInt("player_health"), -100);
    EXPECT_EQ(hud.state.GetInt("player_healthDelta"), 350);
    // Healing counts from the -100 shown, not from the -300 behind it: -100 - 50 = -150.
    player->health = 50;
    player->UpdateHudStats(&hud);
    EXPECT_EQ(Events("updateHealth"), 3);
    EXPECT_EQ(hud.state.GetInt("player_healthDelta"), -150);
}

TEST_F(PlayerHudDrawTest, PowerupsTakeSlotsAndTheFlagOnlyItsMarker) {
    const int now = gameLocal.gameTime;
    player->inventory.powerups = (1 << 0) | (1 << 1) | (1 << 4) | (1 << 2);
    player->inventory.powerupEndTime[0] = now + 200;   // 0.2 s left shows "1"
    // An end time of -1 means the powerup does not run out; it keeps its slot with an empty time
    // text.
    player->inventory.powerupEndTime[1] = -1;
    player->inventory.powerupEndTime[4] = -1;
    player->inventory.powerupEndTime[2] = now;          // ended
    player->UpdateHudStats(&hud);
    EXPECT_EQ(Events("clearPowerups"), 1);
    EXPECT_STREQ(hud.state.GetString("powerup0_icon"), "gfx/quad");
    EXPECT_STREQ(hud.state.GetString("powerup0_time"), "1");
    EXPECT_EQ(hud.state.GetInt("powerup0_visible"), 1);
    EXPECT_STREQ(hud.state.GetString("powerup1_icon"), "gfx/haste");
    EXPECT_STREQ(hud.state.GetString("powerup1_time"), "");
    EXPECT_EQ(hud.state.GetInt("powerup1_visible"), 1);
    // A missing key, not a 0: neither the flag nor the powerup whose end time has come was given a
    // third slot.
    EXPECT_EQ(hud.state.FindKey("powerup2_visible"), nullptr);
    EXPECT_EQ(hud.state.GetInt("powerup_flag_visible"), 1);
}

TEST_F(PlayerHudDrawTest, TheCrosshairComesInStepsOfEightWrittenBack) {
    struct Case {
        int size;
        int drawn;
    };
    // Sizes round down to a multiple of eight, so 47 becomes 40 and not 48, while 48 and 16 stay
    // as they are.
    for (const Case& c : {Case{21, 16}, Case{47, 40}, Case{48, 48}, Case{16, 16}}) {
        SCOPED_TRACE(c.size);
        g_crosshairSize.SetInteger(c.size);
        player->DrawHud(&hud);
        EXPECT_EQ(cursor->state.GetInt("g_crosshairSize"), c.drawn);
        // The setting itself changes, so whoever reads it after a draw gets the rounded size.
        EXPECT_EQ(g_crosshairSize.IntegerValue(), c.drawn);
    }
    EXPECT_EQ(cursor->drawTimes.size(), 4u);
    EXPECT_EQ(hud.drawTimes.size(), 4u);
}

// The HUD is drawn at the newest time the game reached, the crosshair and the match overlay at
// the frame's: a client re-running an older frame shows its HUD no earlier than before.
TEST_F(PlayerHudDrawTest, TheHudIsDrawnAtTheLatestTimeReached) {
    gameLocal.isMultiplayer = true;
    hxStateGui match;
    player->mpHud = &match;
    // The HUD takes the later of the two times: 2048 over 2000, but 2000 when the latest time is
    // still 0.
    const struct {
        int gameTime;
        int latest;
        int hudTime;
    } cases[] = {{2000, 2048, 2048}, {2000, 2000, 2000}, {2000, 0, 2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latest);
        gameLocal.gameTime = c.gameTime;
        gameLocal.realClientTime = c.latest;
        // With the records emptied, each comparison below also proves that one DrawHud call draws
        // each gui exactly once.
        hud.drawTimes.clear();
        cursor->drawTimes.clear();
        match.drawTimes.clear();
        player->DrawHud(&hud);
        EXPECT_EQ(hud.drawTimes, std::vector<int>{c.hudTime});
        EXPECT_EQ(cursor->drawTimes, std::vector<int>{c.gameTime});
        EXPECT_EQ(match.drawTimes, std::vector<int>{c.gameTime});
    }
    // The overlay is a local of this test, so the player must let go of it before it ends.
    player->mpHud = nullptr;
    gameLocal.realClientTime = 0;
}

TEST_F(PlayerHudDrawTest, TheDebugHudLeavesOutCrosshairStatisticsAndHud) {
    g_showDebugHud.SetInteger(2);
    player->DrawHud(&hud);
    EXPECT_TRUE(hud.drawTimes.empty());
    EXPECT_TRUE(cursor->drawTimes.empty());
    // The key was never written, so DrawHud skipped the statistics update as well as the drawing.
    // The same call with the setting at 0 then writes it.
    EXPECT_EQ(hud.state.FindKey("player_health"), nullptr);
    g_showDebugHud.SetInteger(0);
    player->DrawHud(&hud);
    EXPECT_EQ(hud.drawTimes.size(), 1u);
    EXPECT_EQ(hud.state.GetInt("player_health"), 100);
}

TEST_F(PlayerHudDrawTest, TheInputOverlayDrawsWithTheStatsOnlyWhileAskedFor) {
    hxRecordingRenderSystem recorder;
    hxRenderSystem* saved = renderSystem;
    // The recorder is a local standing in for the global renderer; the global is put back before
    // the function ends.
    renderSystem = &recorder;
    player->UpdateHudStats(&hud);
    EXPECT_TRUE(recorder.calls.empty());
    hud_showInput.SetInteger(1);
    player->UpdateHudStats(&hud);
    hud_showInput.SetInteger(0);
    renderSystem = saved;
    // Seven pictures, each after its colour.
    EXPECT_EQ(recorder.calls.size(), 14u);
}

TEST_F(PlayerHudDrawTest, ASpectatorFollowingThePlayerAimsWithItsOwnCrosshair) {
    const int savedLocal = gameLocal.localClientNum;
    gameLocal.localClientNum = 1;
    hxPlayer* watcher = SpawnPlayer(hxVec3(300.0f, 0.0f, 0.25f), 1);
    ASSERT_NE(watcher, nullptr);
    watcher->spawnArgs.Set("cursor", "guis/watcher_cursor.gui");
    watcher->spectating = true;
    // DrawHud is called on the followed player, yet the crosshair comes from the local client's
    // player when that one is spectating and its followedClient is the entity number of the player
    // drawn.
    watcher->followedClient = player->entityNumber;
    player->DrawHud(&hud);
    // Looked up after the draw, since it is the draw that makes the watcher's crosshair gui come
    // into use.
    hxStateGui* own = guis.Gui("guis/watcher_cursor.gui");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->drawTimes.size(), 1u);
    EXPECT_EQ(std::count(own->namedEvents.begin(), own->namedEvents.end(), std::string("showCrossCombat")), 1);
    EXPECT_TRUE(cursor->drawTimes.empty());
    // Following somebody else, the player's own crosshair is drawn.
    watcher->followedClient = 5;
    player->DrawHud(&hud);
    EXPECT_EQ(own->drawTimes.size(), 1u);
    EXPECT_EQ(cursor->drawTimes.size(), 1u);
    gameLocal.localClientNum = savedLocal;
    delete watcher;
}

// A spectator following a player reads the match's clock and team scores on its own overlay, as
// it does in free view.
TEST_F(PlayerHudDrawTest, ASpectatorFollowingThePlayerKeepsTheMatchOverlay) {
    const int savedLocal = gameLocal.localClientNum;
    gameLocal.localClientNum = 1;
    gameLocal.isMultiplayer = true;
    hxPlayer* watcher = SpawnPlayer(hxVec3(300.0f, 0.0f, 0.25f), 1);
    ASSERT_NE(watcher, nullptr);
    hxStateGui watcherMatch;
    watcher->mpHud = &watcherMatch;
    watcher->spectating = true;
    watcher->followedClient = player->entityNumber;
    // Two different scores, so that swapped teams would show: entry 0 is read as marine, entry 1
    // as vornak.
    gameLocal.multiplayerGame.teamScore[0] = 3;
    gameLocal.multiplayerGame.teamScore[1] = 5;
    player->DrawHud(&hud);
    EXPECT_EQ(watcherMatch.drawTimes.size(), 1u);
    EXPECT_EQ(watcherMatch.state.GetInt("marine_score"), 3);
    EXPECT_EQ(watcherMatch.state.GetInt("vornak_score"), 5);
    EXPECT_NE(watcherMatch.state.FindKey("timeleft"), nullptr);
    watcher->mpHud = nullptr;
    gameLocal.multiplayerGame.teamScore[0] = gameLocal.multiplayerGame.teamScore[1] = 0;
    gameLocal.isMultiplayer = false;
    gameLocal.localClientNum = savedLocal;
    delete watcher;
}

TEST_F(PlayerHudDrawTest, AnObjectiveNoticeLeavesTheHudDrawnTheObjectivesScreenCoversIt) {
    player->objectiveShown = true;
    player->DrawHud(&hud);
    EXPECT_EQ(hud.drawTimes.size(), 1u);
    player->objectiveShown = false;
    player->wristcommOpen = true;
    player->DrawHud(&hud);
    // The count stays at 1 from the draw before: an open wristcomm stops the HUD, a shown
    // objective did not.
    EXPECT_EQ(hud.drawTimes.size(), 1u);
    player->wristcommOpen = false;
}

// The HUD takes the colours of the team of the player drawn, once per change of that team.
TEST_F(PlayerHudDrawTest, TheHudTakesTheDrawnPlayersTeamColoursOncePerChange) {
    const int savedLocal = gameLocal.localClientNum;
    gameLocal.localClientNum = player->entityNumber;
    const struct {
        int team;
        int marine;
        int vornak;
    } steps[] = {{0, 1, 0}, {0, 1, 0}, {1, 1, 1}, {2, 1, 2}, {0, 2, 2}};
    for (const auto& s : steps) {
        player->team = s.team;
        player->DrawHud(&hud);
        EXPECT_EQ(Events("setTeam_marine"), s.marine) << s.team;
        EXPECT_EQ(Events("setTeam_vornak"), s.vornak) << s.team;
    }
    gameLocal.localClientNum = savedLocal;
}

// A followed player is drawn on the watching local player's overlay, not its own.
TEST_F(PlayerHudDrawTest, AFollowedPlayerIsDrawnOnTheLocalPlayersOverlay) {
    const int savedLocal = gameLocal.localClientNum;
    gameLocal.isMultiplayer = true;
    gameLocal.localClientNum = 1;
    hxPlayer* watcher = SpawnPlayer(hxVec3(300.0f, 0.0f, 0.25f), 1);
    ASSERT_NE(watcher, nullptr);
    hxStateGui own;
    hxStateGui watchers;
    // Both players get an overlay, so a draw on the wrong one is recorded and not merely absent.
    player->mpHud = &own;
    watcher->mpHud = &watchers;
    watcher->spectating = true;
    watcher->followedClient = player->entityNumber;
    player->DrawHud(&hud);
    EXPECT_EQ(watchers.drawTimes.size(), 1u);
    EXPECT_TRUE(own.drawTimes.empty());
    player->mpHud = nullptr;
    watcher->mpHud = nullptr;
    gameLocal.localClientNum = savedLocal;
    delete watcher;
}
