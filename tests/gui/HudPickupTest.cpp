// The default HUDs answer what the game tells them of pickups and powerups: each pickup's pulse
// flashes the box that counts it, the pickup's icon shows with its name, and the match HUD lists
// the powerups held, a row each, cleared and filled again on every update. The HUD shows the
// share of projectiles that hit when asked to, and flashes the side a hit came from. A save's
// notice fades in and out, a tip's window stays up between its two events, a boss's bar follows
// its health and the match HUD of a flag game tells where each flag is.
#include "tests/gui/GuiFixture.h"

#include <string>

namespace {

class HudPickupTest : public GuiTest {
protected:
    // One key as the game writes it each frame, then the frame drawn.
    void SetAndDraw(hxUserInterfaceLocal* hud, const char* key, int value) {
        hud->SetStateInteger(key, value);
        hud->NotifyStateChanged(now);
        hud->DrawFrame(now += 16);
    }
    int now = 0;
};

TEST_F(HudPickupTest, EachPulseFlashesTheBoxThatCountsThePickup) {
    hxUserInterfaceLocal* hud = Load("guis/hud.gui", ReadDataGui("guis/hud.gui"));
    ASSERT_NE(hud, nullptr);
    hud->SetStateInteger("player_armor", 50);
    hud->SetStateInteger("player_totalammo", 20);
    hud->NotifyStateChanged(now);
    const struct {
        const char* event;
        const char* box;
    } cases[] = {{"ammoPulse", "ammoBox"}, {"weaponPulse", "ammoBox"}, {"armorPulse", "armorBox"},
                 {"healthPulse", "healthBox"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        hxWindow* box = Child(hud, c.box);
        ASSERT_NE(box, nullptr);
        // The flash is white: its colour channels add up to more than the box's own.
        const auto brightness = [box] {
            const auto colour = box->borderColor.Value();
            return colour.x + colour.y + colour.z;
        };
        hud->DrawFrame(now += 1000);
        const float resting = brightness();
        EXPECT_LT(resting, 2.5f);
        hud->ForwardNamedEvent(c.event);
        hud->DrawFrame(now += 16);
        EXPECT_GT(brightness(), resting + 0.5f);
        hud->DrawFrame(now += 1000);
        EXPECT_FLOAT_EQ(brightness(), resting);
    }
}

TEST_F(HudPickupTest, ThePickupsIconShowsWithItsNameAndFades) {
    hxUserInterfaceLocal* hud = Load("guis/hud.gui", ReadDataGui("guis/hud.gui"));
    ASSERT_NE(hud, nullptr);
    hxSimpleWindow* icon = Simple(hud, "itemIcon");
    ASSERT_NE(icon, nullptr);
    hud->SetStateText("itemtext", "Quad Damage");
    hud->SetStateText("itemicon", "gfx/guis/hud/icons/quad");
    hud->NotifyStateChanged(now);
    hud->ForwardNamedEvent("itemPickup");
    hud->DrawFrame(now += 16);
    EXPECT_STREQ(icon->backGroundName.Text(), "gfx/guis/hud/icons/quad");
    EXPECT_GT(icon->matColor.Value().w, 0.9f);
    hud->DrawFrame(now += 4000);
    EXPECT_FLOAT_EQ(icon->matColor.Value().w, 0.0f);
}

// "g_showProjectilePct" as the player's frame copies it into the HUD, with the text it writes.
TEST_F(HudPickupTest, TheProjectileHitShareShowsOnlyWhenAskedFor) {
    hxUserInterfaceLocal* hud = Load("guis/hud.gui", ReadDataGui("guis/hud.gui"));
    ASSERT_NE(hud, nullptr);
    hxWindow* share = Child(hud, "projectilePct");
    ASSERT_NE(share, nullptr);
    hud->SetStateText("projectilepct", "Hit % 62.5");
    for (const int shown : {1, 0, 2}) {
        SCOPED_TRACE(shown);
        hud->SetStateInteger("g_showProjectilePct", shown);
        hud->NotifyStateChanged(now);
        hud->DrawFrame(now += 16);
        EXPECT_EQ(share->visible.Value(), shown != 0);
        EXPECT_STREQ(share->text.Text(), "Hit % 62.5");
    }
}

// "hitdir" as a hit's feedback writes it: 180 plus the yaw (0 to 360), in the victim's view, of
// the way the blow travelled, so 360 is a hit from ahead, 450 one from the left, 180 one from
// behind and 270 one from the right.
TEST_F(HudPickupTest, AHitFlashesTheMarkOnTheSideItCameFrom) {
    hxUserInterfaceLocal* hud = Load("guis/hud.gui", ReadDataGui("guis/hud.gui"));
    ASSERT_NE(hud, nullptr);
    const char* const marks[] = {"hitFront", "hitLeft", "hitBack", "hitRight"};
    const struct {
        float hitdir;
        int mark;
    } cases[] = {{360.0f, 0}, {400.0f, 0}, {450.0f, 1}, {494.0f, 1},
                 {180.0f, 2}, {539.0f, 2}, {270.0f, 3}, {314.0f, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hitdir);
        hud->SetStateReal("hitdir", c.hitdir);
        hud->NotifyStateChanged(now);
        hud->ForwardNamedEvent("playerHit");
        hud->DrawFrame(now += 16);
        for (int i = 0; i < 4; i++) {
            hxWindow* mark = Child(hud, marks[i]);
            ASSERT_NE(mark, nullptr) << marks[i];
            EXPECT_EQ(mark->visible.Value(), i == c.mark) << marks[i];
        }
        hxWindow* shown = Child(hud, marks[c.mark]);
        EXPECT_GT(shown->backColor.Value().w, 0.8f);
        hud->DrawFrame(now += 1000);
        EXPECT_FLOAT_EQ(shown->backColor.Value().w, 0.0f);
    }
}

// The ammunition keys of a clip weapon outside a match, of the same weapon in a match and of a
// weapon without a clip.
TEST_F(HudPickupTest, AClipWeaponShowsItsClipBesideTheRest) {
    hxUserInterfaceLocal* hud = Load("guis/hud.gui", ReadDataGui("guis/hud.gui"));
    ASSERT_NE(hud, nullptr);
    hxWindow* clip = Child(hud, "ammoClip");
    hxSimpleWindow* rest = Simple(hud, "ammo");
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(rest, nullptr);
    const struct {
        int ammo;
        int total;
        bool clipShown;
    } cases[] = {{7, 43, true}, {0, 43, true}, {-1, 50, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ammo);
        hud->SetStateInteger("player_ammo", c.ammo);
        SetAndDraw(hud, "player_totalammo", c.total);
        EXPECT_EQ(clip->visible.Value(), c.clipShown);
        if (c.clipShown) EXPECT_EQ(std::string(clip->text.Text()), std::to_string(c.ammo));
        EXPECT_EQ(std::string(rest->text.Text()), std::to_string(c.total));
    }
}

// What the player writes after a save ("message" and "Message") and for a tip target ("tip",
// "tiptitle", "tipWindowUp", later "tipWindowDown").
TEST_F(HudPickupTest, TheSaveNoticeFadesAndATipStaysUpUntilTakenDown) {
    hxUserInterfaceLocal* hud = Load("guis/hud.gui", ReadDataGui("guis/hud.gui"));
    ASSERT_NE(hud, nullptr);
    hxWindow* saved = Child(hud, "savedMessage");
    hxWindow* tip = Child(hud, "tipWindow");
    hxSimpleWindow* tipText = Simple(hud, "tipText");
    hxSimpleWindow* tipTitle = Simple(hud, "tipTitle");
    ASSERT_NE(saved, nullptr);
    ASSERT_NE(tip, nullptr);
    ASSERT_NE(tipText, nullptr);
    ASSERT_NE(tipTitle, nullptr);

    hud->SetStateText("message", "Game saved.");
    hud->NotifyStateChanged(now);
    hud->DrawFrame(now += 16);
    EXPECT_FLOAT_EQ(saved->foreColor.Value().w, 0.0f);
    hud->ForwardNamedEvent("Message");
    hud->DrawFrame(now += 16);
    EXPECT_STREQ(saved->text.Text(), "Game saved.");
    EXPECT_GT(saved->foreColor.Value().w, 0.9f);
    hud->DrawFrame(now += 4000);
    EXPECT_FLOAT_EQ(saved->foreColor.Value().w, 0.0f);

    EXPECT_FALSE(tip->visible.Value());
    hud->SetStateText("tiptitle", "Doors");
    hud->SetStateText("tip", "Walk up to a door to open it.");
    hud->ForwardNamedEvent("tipWindowUp");
    hud->DrawFrame(now += 16);
    EXPECT_TRUE(tip->visible.Value());
    EXPECT_STREQ(tipTitle->text.Text(), "Doors");
    EXPECT_STREQ(tipText->text.Text(), "Walk up to a door to open it.");
    // Up for as long as the tip lasts, not faded by time.
    hud->DrawFrame(now += 10000);
    EXPECT_TRUE(tip->visible.Value());
    hud->ForwardNamedEvent("tipWindowDown");
    hud->DrawFrame(now += 16);
    EXPECT_FALSE(tip->visible.Value());
}

// The boss bar as the boss target and the player's HUD update write it.
TEST_F(HudPickupTest, TheBossBarShortensWithTheBossHealth) {
    hxUserInterfaceLocal* hud = Load("guis/hud.gui", ReadDataGui("guis/hud.gui"));
    ASSERT_NE(hud, nullptr);
    hxWindow* bar = Child(hud, "bossBar");
    hxWindow* health = Child(hud, "bossHealth");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(health, nullptr);
    SetAndDraw(hud, "boss_health", -1);
    EXPECT_FALSE(bar->visible.Value());
    hud->SetStateInteger("boss_maxhealth", 400);
    hud->ForwardNamedEvent("showBossBar");
    const struct {
        int health;
        float width;
    } cases[] = {{400, 196.0f}, {200, 98.0f}, {100, 49.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.health);
        SetAndDraw(hud, "boss_health", c.health);
        EXPECT_TRUE(bar->visible.Value());
        EXPECT_NEAR(health->rect.Value().w, c.width, 0.1f);
    }
    SetAndDraw(hud, "boss_health", -1);
    EXPECT_FALSE(bar->visible.Value());
}

// What the flag games' state changes and the HUD's start write: "team" (whose flag) and the event.
TEST_F(HudPickupTest, TheMatchHudTellsWhereEachFlagIs) {
    hxUserInterfaceLocal* hud = Load("guis/mphud.gui", ReadDataGui("guis/mphud.gui"));
    ASSERT_NE(hud, nullptr);
    hxWindow* flags = Child(hud, "flagStates");
    hxSimpleWindow* marine = Simple(hud, "marineFlag");
    hxSimpleWindow* vornak = Simple(hud, "vornakFlag");
    ASSERT_NE(flags, nullptr);
    ASSERT_NE(marine, nullptr);
    ASSERT_NE(vornak, nullptr);
    SetAndDraw(hud, "gametype", 1);
    EXPECT_FALSE(flags->visible.Value());
    SetAndDraw(hud, "gametype", 4);
    EXPECT_TRUE(flags->visible.Value());
    const struct {
        int team;
        const char* event;
        const char* marineText;
        const char* vornakText;
    } cases[] = {
        {1, "flagTaken", "MARINE FLAG: BASE", "VORNAK FLAG: TAKEN"},
        {1, "flagDrop", "MARINE FLAG: BASE", "VORNAK FLAG: DROPPED"},
        {0, "flagTaken", "MARINE FLAG: TAKEN", "VORNAK FLAG: DROPPED"},
        {1, "flagReturn", "MARINE FLAG: TAKEN", "VORNAK FLAG: BASE"},
        {0, "flagReturn", "MARINE FLAG: BASE", "VORNAK FLAG: BASE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        hud->SetStateInteger("team", c.team);
        hud->NotifyStateChanged(now);
        hud->ForwardNamedEvent(c.event);
        hud->DrawFrame(now += 16);
        EXPECT_STREQ(marine->text.Text(), c.marineText);
        EXPECT_STREQ(vornak->text.Text(), c.vornakText);
    }
}

TEST_F(HudPickupTest, TheMatchHudListsThePowerupsHeld) {
    hxUserInterfaceLocal* hud = Load("guis/mphud.gui", ReadDataGui("guis/mphud.gui"));
    ASSERT_NE(hud, nullptr);
    const auto row = [&](int slot) { return Child(hud, ("powerup" + std::to_string(slot)).c_str()); };
    const auto time = [&](int slot) { return Simple(hud, ("powerup" + std::to_string(slot) + "Time").c_str()); };
    hxWindow* flag = Child(hud, "powerupFlag");
    ASSERT_NE(flag, nullptr);
    for (int slot = 0; slot < 6; slot++) {
        ASSERT_NE(row(slot), nullptr) << slot;
        ASSERT_NE(time(slot), nullptr) << slot;
    }
    // What the game writes for two powerups and a carried flag, then for one powerup alone.
    hud->ForwardNamedEvent("clearPowerups");
    hud->SetStateText("powerup0_time", "12");
    hud->SetStateInteger("powerup0_visible", 1);
    hud->SetStateText("powerup1_time", "");
    hud->SetStateInteger("powerup1_visible", 1);
    hud->SetStateInteger("powerup_flag_visible", 1);
    hud->NotifyStateChanged(now);
    hud->DrawFrame(now += 16);
    EXPECT_TRUE(row(0)->visible.Value());
    EXPECT_STREQ(time(0)->text.Text(), "12");
    EXPECT_TRUE(row(1)->visible.Value());
    EXPECT_FALSE(row(2)->visible.Value());
    EXPECT_TRUE(flag->visible.Value());

    hud->ForwardNamedEvent("clearPowerups");
    hud->SetStateText("powerup0_time", "11");
    hud->SetStateInteger("powerup0_visible", 1);
    hud->NotifyStateChanged(now);
    hud->DrawFrame(now += 16);
    EXPECT_TRUE(row(0)->visible.Value());
    EXPECT_STREQ(time(0)->text.Text(), "11");
    EXPECT_FALSE(row(1)->visible.Value());
    EXPECT_FALSE(flag->visible.Value());
}

}  // namespace
