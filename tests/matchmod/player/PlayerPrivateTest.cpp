// When a hit gives its attacker feedback (once a frame, never a team mate's in a team game, never
// a corpse or a thing), and the owner's private block: the hit it carries, the ammunition hold
// and the weapon display refreshed for a weapon newly owned.
#include "matchmod/mover/TramCar.h"
#include "tests/matchmod/player/PlayerFixture.h"

#include "matchmod/mapents/Misc.h"
#include "sound/SoundSystem.h"
#include "tests/matchmod/physics/SnapshotPipe.h"

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

}  // namespace

class PlayerPrivateTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        savedSound = soundSystem;
        soundSystem = &sound;
        gameLocal.localClientNum = 0;
        gameLocal.frameNum = 10;
        gameLocal.isMultiplayer = true;
        attacker = SpawnPlayer(hxVec3(0, 0, 0.25f), 0);
        victim = SpawnPlayer(hxVec3(100, 0, 0.25f), 1);
        other = SpawnPlayer(hxVec3(-100, 0, 0.25f), 2);
        ASSERT_NE(attacker, nullptr);
        ASSERT_NE(victim, nullptr);
        ASSERT_NE(other, nullptr);
        attacker->spawnArgs.Set("cursor", "guis/cursor.gui");
        attacker->spawnArgs.Set("snd_weaponHit", "hit");
        attacker->spawnArgs.Set("snd_armorHit", "armor");
        attacker->CursorGui();
        cursor = guis.Gui("guis/cursor.gui");
        ASSERT_NE(cursor, nullptr);
        for (hxPlayer* p : {attacker, victim, other}) p->health = 100;
        // The spawns' own reset of the sound fade is not the hits'.
        sound.calls.clear();
    }
    void TearDown() override {
        soundSystem = savedSound;
        gameLocal.gameType = 0;
        PlayerFixture::TearDown();
    }
    void Hit(hxEntity* target) {
        int damage = 10;
        attacker->NoteDamageDealt(target, nullptr, damage);
    }

    hxRecordingSoundSystem sound;
    hxPlayer* attacker = nullptr;
    hxPlayer* victim = nullptr;
    hxPlayer* other = nullptr;
    hxStateGui* cursor = nullptr;

private:
    hxSoundSystem* savedSound = nullptr;
};

TEST_F(PlayerPrivateTest, TwoHitsInOneFrameGiveOneMarkerAndOneSound) {
    victim->inventory.armor = 5;
    other->inventory.armor = 0;   // a life starts with 50
    Hit(victim);
    Hit(other);
    EXPECT_EQ(cursor->namedEvents, (Lines{"weaponHit"}));
    EXPECT_EQ(sound.calls, (Lines{"restart 1 'armor' -1"}));
    EXPECT_TRUE(attacker->lastHitWasArmor);
    gameLocal.frameNum++;
    Hit(other);
    EXPECT_EQ(cursor->namedEvents, (Lines{"weaponHit", "weaponHit"}));
    EXPECT_EQ(sound.calls, (Lines{"restart 1 'armor' -1", "restart 1 'hit' -1"}));
}

TEST_F(PlayerPrivateTest, WhichVictimsGiveFeedback) {
    hxStaticEntity* crate = Spawn<hxStaticEntity>({});
    ASSERT_NE(crate, nullptr);
    const struct {
        const char* what;
        int gameType;
        int victimTeam;
        int victimHealth;
        bool self;
        bool thing;
        bool feedback;
    } cases[] = {
        {"an opponent in deathmatch", 0, 0, 100, false, false, true},
        {"the same team number in deathmatch", 1, 0, 100, false, false, true},
        {"a team mate in team deathmatch", 3, 0, 100, false, false, false},
        {"a team mate in game type 8", 8, 0, 100, false, false, false},
        {"an opponent in team deathmatch", 3, 1, 100, false, false, true},
        {"a team mate in game type 7 (no team game)", 7, 0, 100, false, false, true},
        {"a corpse", 0, 1, 0, false, false, false},
        {"itself", 0, 0, 100, true, false, false},
        {"a static thing", 0, 0, 100, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.frameNum++;
        cursor->namedEvents.clear();
        gameLocal.gameType = c.gameType;
        attacker->team = 0;
        victim->team = c.victimTeam;
        victim->health = c.victimHealth;
        hxEntity* target = c.self ? static_cast<hxEntity*>(attacker) : victim;
        if (c.thing) target = crate;
        if (target == nullptr) continue;
        Hit(target);
        EXPECT_EQ(cursor->namedEvents.size(), c.feedback ? 1u : 0u);
    }
}

TEST_F(PlayerPrivateTest, TheBlocksHitPlaysOnTheOwnerAndAmmoWaitsOutTheHold) {
    hxPlayer* serverSide = other;
    serverSide->lastHitFeedbackFrame = 20;
    serverSide->lastHitWasArmor = false;
    for (int i = 0; i < MAX_AMMO; i++) serverSide->inventory.ammo[i] = 7;
    serverSide->inventory.weapons = 0x3;
    serverSide->inventory.powerupEndTime[2] = 9000;
    attacker->inventory.ammo[4] = 50;
    attacker->lastKnownWeaponMask = 0x1;
    // The client spent a round of its own 100 ms after the time of the block that comes next.
    gameLocal.gameTime += 100;
    ASSERT_TRUE(attacker->inventory.UseAmmo(4, 1));
    gameLocal.gameTime -= 100;
    gameLocal.frameNum = 21;

    SnapshotPipe pipe;
    serverSide->PackPrivateSnapshot(19, pipe.Writer());
    const int bits = pipe.BitsWritten();
    hxDeltaBitMsg& reader = pipe.Reader();
    attacker->ReadPrivateState(reader);
    EXPECT_EQ(reader.readDelta->GetNumBitsRead(), bits);
    EXPECT_EQ(cursor->namedEvents, (Lines{"weaponHit"}));
    EXPECT_EQ(sound.calls, (Lines{"restart 1 'hit' -1"}));
    // Held: the client's own count stands; the rest of the block was taken.
    EXPECT_EQ(attacker->inventory.ammo[4], 49);
    EXPECT_EQ(attacker->inventory.weapons, 0x3);
    EXPECT_EQ(attacker->inventory.powerupEndTime[2], 9000);
    EXPECT_EQ(attacker->lastKnownWeaponMask, 0x3);

    gameLocal.gameTime += 100;
    SnapshotPipe again;
    serverSide->PackPrivateSnapshot(20, again.Writer());
    attacker->ReadPrivateState(again.Reader());
    EXPECT_EQ(attacker->inventory.ammo[4], 7);
    EXPECT_EQ(cursor->namedEvents.size(), 1u);   // no hit after frame 20
}

// A living tram car gives the hit marker as an actor does; a wrecked one does not.
TEST_F(PlayerPrivateTest, ATramCarHitGivesFeedback) {
    wzTramCar tram;
    const struct {
        int health;
        bool feedback;
    } cases[] = {{100, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.health);
        gameLocal.frameNum++;
        cursor->namedEvents.clear();
        tram.health = c.health;
        int damage = 10;
        attacker->NoteDamageDealt(&tram, nullptr, damage);
        EXPECT_EQ(cursor->namedEvents == (Lines{"weaponHit"}), c.feedback);
    }
}
