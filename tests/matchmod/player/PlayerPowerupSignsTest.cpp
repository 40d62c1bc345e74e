// What a player's powerups show besides the upkeep's numbers: the crawl over the body while quad
// damage or regeneration runs, and the powerup list of a HUD; and what a map restart takes from
// a player before the map spawns again.
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/entity/ClientEffect.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/StateGui.h"

#include <string>

namespace {

// Each test drives one player by hand at a fixed clock. Powerups are written straight into the
// inventory, so what the fixture observes comes from the call under test: effects from the Played
// record, HUD output from the gui's state.
class PlayerPowerupSignsTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        gameLocal.newFrame = true;
        gameLocal.gameTime = 5000;
        // 5000 - 4984 makes a frame of 16 msec.
        gameLocal.previousTime = 4984;
        // The record of played effects outlives a test, so it is emptied here and again in
        // TearDown. Otherwise Crawls would count effects of an earlier test.
        wzClientEffect::Played().Clear();
        savedNet = networkSystem;
        networkSystem = &net;
        // The types declaration maps a definition's name to its kind, which is the bit index in
        // the powerup mask. The HUD test uses 4 and 7 directly as kinds.
        decls.DefineEntity("powerup_types", {{"powerup_quad", "0"},
                                             {"powerup_haste", "1"},
                                             {"powerup_marine_flag", "4"},
                                             {"powerup_ammoregen", "7"}});
        decls.DefineEntity("powerup_quad", {{"inv_icon", "gfx/quad"}});
        decls.DefineEntity("powerup_haste", {{"inv_icon", "gfx/haste"}});
        decls.DefineEntity("powerup_marine_flag", {{"inv_icon", "gfx/flag"}});
        decls.DefineEntity("powerup_ammoregen", {{"inv_icon", "gfx/ammoregen"}});
    }
    void TearDown() override {
        gameLocal.isServer = gameLocal.isClient = gameLocal.isMultiplayer = false;
        wzClientEffect::Played().Clear();
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        // The recorder is a member of this fixture, so the global pointer must go back before the
        // fixture is destroyed. It goes back after the entities are deleted, so they still see the
        // recorder while they go away.
        networkSystem = savedNet;
        EntityFixture::TearDown();
    }
    // Returns null if the spawn failed; the null check here merely avoids a crash, and each test
    // asserts on the result.
    hxPlayer* Player() {
        hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "3"},
                                            {"fx_quaddamage_crawl", "fx/quadcrawl"},
                                            {"fx_regeneration", "fx/regen"}});
        if (player != nullptr) {
            player->spectating = false;
            player->health = 100;
        }
        return player;
    }
    // Sets the bit and end time without a grant, so no effect starts by itself. An end of -1 means
    // endless; other values are absolute game times, not durations. Bits add up over several
    // calls.
    static void Hold(hxPlayer* player, int kind, int end) {
        player->inventory.powerups |= 1 << kind;
        player->inventory.powerupEndTime[kind] = end;
    }
    static int Crawls(const char* name) {
        int n = 0;
        // The comparison yields 0 or 1, so the sum is the number of matching records.
        for (int i = 0; i < wzClientEffect::Played().Num(); i++) n += wzClientEffect::Played()[i].name == name;
        return n;
    }

    hxRecordingNetworkSystem net;
    hxNetworkSystem* savedNet = nullptr;
};

}  // namespace

TEST_F(PlayerPowerupSignsTest, QuadDamageCrawlsOverTheBodyEvery400MsWhileItRuns) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    Hold(player, POWERUP_KIND_QUAD, -1);
    player->StartPowerupEffects(POWERUP_KIND_QUAD);
    const struct {
        int time;
        int crawls;
    } frames[] = {{5000, 1}, {5100, 1}, {5399, 1}, {5400, 2}, {5416, 2}, {5800, 3}};
    // The first update plays at 5000 and the next crawl is due at 5400, inclusive: 5399 still
    // counts 1 and 5400 counts 2. The frame at 5416 adds none, and 5800 brings the third.
    for (const auto& f : frames) {
        SCOPED_TRACE(f.time);
        gameLocal.gameTime = f.time;
        player->UpdatePowerups();
        EXPECT_EQ(Crawls("fx/quadcrawl"), f.crawls);
    }
    // The last crawl was at 5800, and 5800 + 400 = 6200.
    EXPECT_EQ(player->crawlEffectTime, 6200);
    const wzClientEffect::Record& last = wzClientEffect::Played()[wzClientEffect::Played().Num() - 1];
    EXPECT_FALSE(last.loop);
    // Each crawl is hidden from the player's own view (a body without joints has none to crawl).
    int crawling = 0;
    for (wzClientEntity* entity : gameLocal.clientEntities) {
        if (entity == nullptr || !entity->IsType(wzClientCrawlEffect::Type)) continue;
        const auto* crawl = static_cast<const wzClientCrawlEffect*>(entity);
        crawling++;
        EXPECT_EQ(crawl->renderEffect.hideInViewId, player->entityNumber + 1);
    }
    // Without this the loop above would pass even if it had met no crawl at all.
    EXPECT_GT(crawling, 0);

    // Without the powerup's bit, or without a declaration, nothing crawls.
    player->inventory.powerups = 0;
    gameLocal.gameTime = 7000;
    player->UpdatePowerups();
    EXPECT_EQ(Crawls("fx/quadcrawl"), 3);
    Hold(player, POWERUP_KIND_QUAD, -1);
    // The bit is set again and the crawl is still overdue, so here the missing declaration is what
    // stops it.
    player->crawlEffect = nullptr;
    player->UpdatePowerups();
    EXPECT_EQ(Crawls("fx/quadcrawl"), 3);
}

TEST_F(PlayerPowerupSignsTest, RegenerationCrawlsOnlyWhileItsOwnBitIsSet) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    // Quad is running while the crawl belongs to regeneration. The update must test the bit of
    // crawlEffectKind, not whether some powerup runs, so nothing plays until regeneration's bit is
    // set too.
    Hold(player, POWERUP_KIND_QUAD, -1);
    player->StartPowerupEffects(POWERUP_KIND_REGENERATION);
    ASSERT_EQ(player->crawlEffectKind, POWERUP_KIND_REGENERATION);
    player->UpdatePowerups();
    EXPECT_EQ(Crawls("fx/regen"), 0);
    Hold(player, POWERUP_KIND_REGENERATION, 9000);
    player->UpdatePowerups();
    EXPECT_EQ(Crawls("fx/regen"), 1);
}

TEST_F(PlayerPowerupSignsTest, TheHudListsRunningPowerupsInSlotsAndFlagsAsOneLight) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    Hold(player, POWERUP_KIND_QUAD, 5200);    // 0.2 s left shows 1
    Hold(player, POWERUP_KIND_HASTE, -1);     // endless: no time
    Hold(player, 4, -1);                      // a flag
    Hold(player, 7, 5000);                    // ends now: not listed
    hxStateGui gui;
    // A third listed powerup would set this to 1, so the check below shows that neither the flag
    // nor the ended kind took a slot.
    gui.state.SetInt("powerup2_visible", 0);
    player->UpdatePowerupHud(&gui);
    ASSERT_FALSE(gui.namedEvents.empty());
    // The clearing event has to come before the slots are filled, or it would wipe the new
    // entries.
    EXPECT_EQ(gui.namedEvents.front(), "clearPowerups");
    EXPECT_STREQ(gui.state.GetString("powerup0_icon"), "gfx/quad");
    EXPECT_STREQ(gui.state.GetString("powerup0_time"), "1");
    EXPECT_EQ(gui.state.GetInt("powerup0_visible"), 1);
    EXPECT_STREQ(gui.state.GetString("powerup1_icon"), "gfx/haste");
    // The default "unset" tells an empty time that was written from a key that was never written.
    EXPECT_STREQ(gui.state.GetString("powerup1_time", "unset"), "");
    EXPECT_EQ(gui.state.GetInt("powerup1_visible"), 1);
    EXPECT_EQ(gui.state.GetInt("powerup_flag_visible"), 1);
    EXPECT_EQ(gui.state.GetInt("powerup2_visible"), 0);

    // 12.5 s left shows 13; 12 s exactly shows 13 as well (the running second counts).
    const struct {
        int end;
        const char* shown;
    } times[] = {{17500, "13"}, {17000, "13"}, {17001, "13"}, {16999, "12"}};
    player->inventory.powerups = 0;
    for (const auto& t : times) {
        Hold(player, POWERUP_KIND_QUAD, t.end);
        player->UpdatePowerupHud(&gui);
        EXPECT_STREQ(gui.state.GetString("powerup0_time"), t.shown) << t.end;
    }
    // A player without a HUD passes null, which must simply return.
    player->UpdatePowerupHud(nullptr);
}

TEST_F(PlayerPowerupSignsTest, ARestartTakesPowerupsAndPlayAndAsksForARespawn) {
    gameLocal.isServer = true;
    gameLocal.isMultiplayer = true;
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    Hold(player, POWERUP_KIND_QUAD, -1);
    // The flags start out opposite to what the restart leaves, so each expectation below proves a
    // change.
    player->respawnPending = false;
    player->inGame = false;
    player->ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 0);
    // The legs must have a state first, or the empty-thread check after the restart would prove
    // nothing.
    ASSERT_GT(player->animChannels.State(ANIMCHANNEL_LEGS).thread.NumStates(), 0);
    player->PrepareForRestart();
    EXPECT_TRUE(player->spectating);
    EXPECT_TRUE(player->respawnPending);
    EXPECT_TRUE(player->inGame);
    EXPECT_EQ(player->inventory.powerups, 0);
    for (int channel : {ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS, ANIMCHANNEL_HEAD}) {
        EXPECT_EQ(player->animChannels.State(channel).thread.NumStates(), 0) << channel;
    }
}
