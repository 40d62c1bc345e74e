// Hit feedback: once a game frame, on the attacker's cursor or a following spectator's, the hit
// sound only where somebody sees it, the aim pulse only with a client under the crosshair; the
// cursor GUI made on first use; the focus text of a character.
#include "tests/matchmod/player/PlayerFixture.h"

#include "matchmod/ai/AIMedic.h"
#include "sound/SoundSystem.h"

namespace {

using Lines = std::vector<std::string>;

}  // namespace

class PlayerFeedbackTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        savedSound = soundSystem;
        soundSystem = &sound;
        gameLocal.localClientNum = 0;
        gameLocal.frameNum = 10;
        attacker = SpawnPlayer(hxVec3(0, 0, 0.25f), 0);
        ASSERT_NE(attacker, nullptr);
        // The spawn's own GUIs (the wrist computer of a single-machine game) are not the cursor's.
        guis.lookups.clear();
        guis.privateCopies.clear();
        attacker->spawnArgs.Set("cursor", "guis/cursor.gui");
        attacker->spawnArgs.Set("snd_weaponHit", "hit");
    }
    void TearDown() override {
        soundSystem = savedSound;
        PlayerFixture::TearDown();
    }

    hxRecordingSoundSystem sound;
    hxPlayer* attacker = nullptr;

private:
    hxSoundSystem* savedSound = nullptr;
};

TEST_F(PlayerFeedbackTest, TheCursorIsMadeOnFirstUseAndPrivateInAMatch) {
    attacker->spawnArgs.Delete("cursor");
    EXPECT_EQ(attacker->CursorGui(), nullptr);
    EXPECT_TRUE(guis.lookups.empty());
    attacker->spawnArgs.Set("cursor", "guis/cursor.gui");
    gameLocal.isMultiplayer = true;
    hxUserInterface* cursor = attacker->CursorGui();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(attacker->CursorGui(), cursor);
    EXPECT_EQ(guis.lookups, (Lines{"guis/cursor.gui"}));
    EXPECT_EQ(guis.privateCopies, (std::vector<bool>{true}));
    // A copy of its own, never the shared one another player's marks would reach.
    ASSERT_FALSE(guis.forcedShares.empty());
    EXPECT_FALSE(guis.forcedShares.back());
}

TEST_F(PlayerFeedbackTest, OneFeedbackAFrameWithItsSoundAndAimPulse) {
    attacker->CursorGui();
    hxStateGui* cursor = guis.Gui("guis/cursor.gui");
    attacker->mpHud = guis.LookupGui("guis/mpHud.gui", true, false, false);
    hxStateGui* mpHud = guis.Gui("guis/mpHud.gui");

    attacker->ShowHitFeedback(false);
    attacker->ShowHitFeedback(true);   // same frame: nothing, the armour flag stays
    EXPECT_EQ(attacker->lastHitFeedbackFrame, 10);
    EXPECT_FALSE(attacker->lastHitWasArmor);
    EXPECT_EQ(cursor->namedEvents, (Lines{"weaponHit"}));
    EXPECT_EQ(sound.calls, (Lines{"restart 1 'hit' -1"}));
    EXPECT_TRUE(mpHud->namedEvents.empty());   // nobody under the crosshair

    gameLocal.frameNum = 11;
    attacker->aimedClient = 3;
    attacker->ShowHitFeedback(true);
    EXPECT_TRUE(attacker->lastHitWasArmor);
    EXPECT_EQ(cursor->namedEvents, (Lines{"weaponHit", "weaponHit"}));
    EXPECT_EQ(mpHud->namedEvents, (Lines{"aim_hit"}));
}

TEST_F(PlayerFeedbackTest, ArmourHitSounds) {
    const struct {
        const char* what;
        const char* armorKey;   // null: the key is missing
        Lines sounds;
    } cases[] = {
        {"no armour sound plays nothing", nullptr, {}},
        {"an empty one falls back to the hit sound", "", {"restart 1 'hit' -1"}},
        {"its own sound", "armor", {"restart 1 'armor' -1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sound.calls.clear();
        if (c.armorKey != nullptr) attacker->spawnArgs.Set("snd_armorHit", c.armorKey);
        else attacker->spawnArgs.Delete("snd_armorHit");
        gameLocal.frameNum++;
        attacker->ShowHitFeedback(true);
        EXPECT_EQ(sound.calls, c.sounds);
    }
}

TEST_F(PlayerFeedbackTest, ASpectatorFollowingTheAttackerSeesAndHearsIt) {
    hxPlayer* shooter = SpawnPlayer(hxVec3(100, 0, 0.25f), 1);
    ASSERT_NE(shooter, nullptr);
    shooter->spawnArgs.Set("snd_weaponHit", "remote_hit");
    attacker->spectating = true;   // the local player, slot 0, follows slot 1
    attacker->followedClient = 1;
    shooter->ShowHitFeedback(false);
    hxStateGui* cursor = guis.Gui("guis/cursor.gui");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->namedEvents, (Lines{"weaponHit"}));
    EXPECT_EQ(sound.calls, (Lines{"restart 1 'remote_hit' -1"}));

    // Not followed: the remote attacker's own feedback has no sound here.
    attacker->followedClient = -1;
    gameLocal.frameNum++;
    shooter->ShowHitFeedback(false);
    EXPECT_EQ(sound.calls.size(), 1u);
    EXPECT_EQ(cursor->namedEvents.size(), 1u);
}

TEST_F(PlayerFeedbackTest, ADedicatedServerOnlyRecordsTheHit) {
    gameLocal.localClientNum = -1;
    attacker->ShowHitFeedback(true);
    EXPECT_EQ(attacker->lastHitFeedbackFrame, 10);
    EXPECT_TRUE(attacker->lastHitWasArmor);
    EXPECT_TRUE(sound.calls.empty());
    EXPECT_TRUE(guis.lookups.empty());   // no cursor is made for it
}

TEST_F(PlayerFeedbackTest, TheFocusTextNamesTheCharacter) {
    attacker->ShowFocusCharacter(attacker);   // no cursor yet: nothing
    EXPECT_TRUE(guis.lookups.empty());
    attacker->CursorGui();
    hxStateGui* cursor = guis.Gui("guis/cursor.gui");
    TestCommon().languageStrings["#str_medic"] = "Anderson";
    const struct {
        const char* what;
        bool medic;
        std::vector<std::pair<const char*, const char*>> keys;
        const char* name;
        const char* description;
        const char* medicTech;
    } cases[] = {
        {"a plain character without a name", false, {}, "Kane", "", "0"},
        {"a medic", true, {{"npc_name", "#str_medic"}, {"npc_description", "heals"}}, "Anderson", "heals", "1"},
        {"a tech", true, {{"npc_name", "Cortez"}, {"tech", "1"}}, "Cortez", "", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hxEntity* character = nullptr;
        if (c.medic) {
            for (const auto& [key, value] : c.keys) gameLocal.spawnArgs.Set(key, value);
            character = Spawn<wzAIMedic>();
        } else {
            character = Spawn<hxEntity>();
        }
        ASSERT_NE(character, nullptr);
        attacker->ShowFocusCharacter(character);
        EXPECT_STREQ(cursor->state.GetString("npc"), c.name);
        EXPECT_STREQ(cursor->state.GetString("npcdesc", "unset"), c.description);
        EXPECT_STREQ(cursor->state.GetString("npc_medictech"), c.medicTech);
        delete character;
    }
}
