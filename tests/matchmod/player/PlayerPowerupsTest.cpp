// Powerups: the multiplier each kind gives each kind of caller, the scoreboard tag, the end
// times, the definition of a kind, and the move speed a player reaches with them; granting and
// removing with event 8, and the upkeep each frame: expiry, the wear-off tick, regeneration,
// decay and ammunition regeneration.
#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/PlayerRules.h"
#include "sound/SoundShader.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/RecordingSoundEmitter.h"

#include <array>
#include <vector>

namespace {

// The shift is done unsigned so that the top bit does not overflow a signed int; kind has to lie
// in 0 to 31.
constexpr int32_t Bit(int kind) { return int32_t(1u << kind); }

// One mask and the multiplier expected for each modifier type, where the index into byType is the
// type handed to PowerupModifierOf.
struct ModifierCase {
    const char* what;
    int32_t mask;
    float byType[6];   // types 0-5
};

// Every held kind multiplies the running product, so a type that no held kind affects stays 1. For
// example quad and doubler give 3 * 2 = 6, haste and scout give 1.3 * 1.5 = 1.95, and with the
// damage boost as well as quad and doubler it is 6 * 1.75 = 10.5. The mask -1 has all bits set.
TEST(PlayerPowerupRules, ModifiersMultiplyInOrder) {
    const ModifierCase cases[] = {
        {"none", 0, {1, 1, 1, 1, 1, 1}},
        {"quad", Bit(POWERUP_KIND_QUAD), {1, 3, 3, 1, 2, 1}},
        {"haste", Bit(POWERUP_KIND_HASTE), {1.3f, 1, 1, 1, 1, 0.7f}},
        {"quad and doubler", Bit(POWERUP_KIND_QUAD) | Bit(POWERUP_KIND_DOUBLER), {1, 6, 6, 1, 2, 1}},
        {"haste and ammo regeneration", Bit(POWERUP_KIND_HASTE) | Bit(POWERUP_KIND_AMMO_REGEN),
         {1.3f, 1, 1, 1, 1, 0.49f}},
        {"haste and scout", Bit(POWERUP_KIND_HASTE) | Bit(POWERUP_KIND_SCOUT), {1.95f, 1, 1, 1, 1, 0.7f * 0.6666667f}},
        {"damage boost", Bit(POWERUP_KIND_DAMAGE_BOOST), {1, 1.75f, 1.75f, 1, 1, 0.8f}},
        {"every kind", -1, {1.95f, 10.5f, 10.5f, 1, 2, 0.7f * 0.7f * 0.8f * 0.6666667f}},
        {"kinds without a multiplier", Bit(2) | Bit(3) | Bit(4) | Bit(5) | Bit(6) | Bit(8) | Bit(11) | Bit(12),
         {1, 1, 1, 1, 1, 1}},
    };
    for (const ModifierCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (int type = 0; type < 6; type++) EXPECT_FLOAT_EQ(PowerupModifierOf(c.mask, type), c.byType[type]) << type;
    }
}

// The tag depends on rank, not on the number of bits: scout beats guard, guard beats doubler, and
// doubler beats ammunition regeneration. Quad and haste have no tag of their own and leave the
// default.
TEST(PlayerPowerupRules, TheTagShowsTheStrongest) {
    const struct {
        int32_t mask;
        const char* tag;
    } cases[] = {
        {0, "^ixxx"},
        {Bit(POWERUP_KIND_QUAD) | Bit(POWERUP_KIND_HASTE), "^ixxx"},
        {Bit(POWERUP_KIND_AMMO_REGEN), "^irgn"},
        {Bit(POWERUP_KIND_AMMO_REGEN) | Bit(POWERUP_KIND_DOUBLER), "^idbl"},
        {Bit(POWERUP_KIND_DOUBLER) | Bit(POWERUP_KIND_GUARD), "^igrd"},
        {Bit(POWERUP_KIND_SCOUT) | Bit(POWERUP_KIND_GUARD), "^isct"},
    };
    for (const auto& c : cases) EXPECT_STREQ(PowerupTagOf(c.mask), c.tag) << c.mask;
}

// For the tests that need a player but no recorded network traffic. The demo viewer test at the
// end uses it too, from outside the unnamed namespace.
class PlayerPowerupsTest : public PlayerFixture {};

TEST_F(PlayerPowerupsTest, GivenPowerupsEndOnTimeOrNever) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 0.25f));
    hxInventory& inventory = player->inventory;
    gameLocal.gameTime = 5000;
    inventory.GivePowerup(POWERUP_KIND_QUAD, -1);
    inventory.GivePowerup(POWERUP_KIND_SCOUT, 30000);
    // Kinds 16 and -1 must be turned away before they become a shift count or an array index. The
    // mask check below shows that they leave no bit behind.
    inventory.GivePowerup(16, 1000);   // no such kind
    inventory.GivePowerup(-1, 1000);
    EXPECT_EQ(inventory.powerups, Bit(POWERUP_KIND_QUAD) | Bit(POWERUP_KIND_SCOUT));
    EXPECT_EQ(inventory.powerupEndTime[POWERUP_KIND_QUAD], -1);
    // The inventory stores an absolute end: 5000 + 30000 = 35000. The -1 of the quad is stored as
    // it is and not added to the clock.
    EXPECT_EQ(inventory.powerupEndTime[POWERUP_KIND_SCOUT], 35000);
    EXPECT_TRUE(player->PowerupActive(POWERUP_KIND_SCOUT));
    EXPECT_FALSE(player->PowerupActive(POWERUP_KIND_HASTE));
    // Asking about a kind out of range answers false as well, so callers need not check first.
    EXPECT_FALSE(player->PowerupActive(16));
    EXPECT_FLOAT_EQ(player->PowerupModifier(POWERUP_MODIFIER_DAMAGE), 3.0f);
    // Quad is held too but has no tag, so the scout's shows.
    EXPECT_STREQ(player->PowerupTag(), "^isct");
    // Late in a long map an endless-looking duration stays in range.
    gameLocal.gameTime = 2000000000;
    // 2000000000 + 2000000000 exceeds INT32_MAX, so the end is cut to that. A wrapped sum would be
    // negative, and the powerup would look long over.
    inventory.GivePowerup(POWERUP_KIND_HASTE, 2000000000);
    EXPECT_EQ(inventory.powerupEndTime[POWERUP_KIND_HASTE], INT32_MAX);

    inventory.ClearPowerups();
    EXPECT_EQ(inventory.powerups, 0);
    // Clearing resets the end times along with the bits, including the -1 of the endless quad.
    for (const int32_t end : inventory.powerupEndTime) EXPECT_EQ(end, 0);
}

TEST_F(PlayerPowerupsTest, AKindsDefinitionIsFoundThroughTheTypesAndKept) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 0.25f));
    // The types declaration does not exist yet, so the lookup has to raise an error. ADD_FAILURE
    // is reached only if nothing is thrown.
    try {
        player->PowerupDef(0);
        ADD_FAILURE() << "no error";
    } catch (const hxException&) {
    }
    // The exception is swallowed above, so the message is read from the common system's last
    // error.
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("Could not find entity definition for 'powerup_types'"),
              std::string::npos);

    // The lookup goes from the number to the key that carries it, so the order of the keys does
    // not matter. "powerup_lost" is listed under 7 but has no definition, which gives the second
    // kind of failure below.
    decls.DefineEntity("powerup_types", {{"powerup_haste", "1"}, {"powerup_quad", "0"}, {"powerup_lost", "7"}});
    decls.DefineEntity("powerup_quad", {{"inv_name", "Quad"}});
    decls.DefineEntity("powerup_haste", {{"inv_name", "Haste"}});
    const hxDecl* quad = player->PowerupDef(POWERUP_KIND_QUAD);
    ASSERT_NE(quad, nullptr);
    EXPECT_STREQ(quad->GetName(), "powerup_quad");
    EXPECT_STREQ(player->PowerupDef(POWERUP_KIND_HASTE)->GetName(), "powerup_haste");
    // Kept: a definition made later under the name is not looked up again.
    decls.DefineEntity("powerup_quad", {{"inv_name", "Other"}});
    // The pointer itself is compared, since a second lookup could return another declaration of
    // the same name.
    EXPECT_EQ(player->PowerupDef(POWERUP_KIND_QUAD), quad);

    // The message names what the lookup had got to: the definition's name if the types list the
    // kind, as with 7, or the bare number if they don't, as with 10 and 99.
    const struct {
        int kind;
        const char* error;
    } missing[] = {
        {POWERUP_KIND_AMMO_REGEN, "Could not find powerup definition 'powerup_lost'"},
        {POWERUP_KIND_SCOUT, "Could not find powerup definition '10'"},
        {99, "Could not find powerup definition '99'"},
    };
    for (const auto& m : missing) {
        SCOPED_TRACE(m.error);
        try {
            player->PowerupDef(m.kind);
            ADD_FAILURE() << "no error";
        } catch (const hxException&) {
        }
        EXPECT_NE(std::string(TestCommon().LastErrorText()).find(m.error), std::string::npos) << TestCommon().LastErrorText();
    }
}

// A powerup mask, an influence level and the held buttons, with the two speeds they lead to.
// Button 0x02 is the run button in these cases.
struct SpeedCase {
    const char* what;
    int32_t powerups;
    int influence;
    int buttons;
    float speed;
    float settled;   // the speed reached on the floor, forward held for a second
};

// The speed a move gets, and what the player reaches with it (slow moves lose to friction).
TEST_F(PlayerPowerupsTest, MoveSpeedsWithPowerupsAndInfluence) {
    Floor();
    // The factors multiply the base speed: 160 * 1.3 * 1.5 = 312 with haste and scout, and 80 *
    // 0.33 = 26.4 at influence level 3.
    const SpeedCase cases[] = {
        {"walking", 0, 0, 0, 80.0f, 80.0f},
        {"running", 0, 0, 0x02, 160.0f, 160.0f},
        {"running with haste and scout", Bit(POWERUP_KIND_HASTE) | Bit(POWERUP_KIND_SCOUT), 0, 0x02, 312.0f, 312.0f},
        {"walking at influence level 3", 0, 3, 0, 26.4f, 4.224f},
    };
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting at x = -900 leaves room ahead on the floor, as the fastest case covers about
        // 312 units in its second.
        hxPlayer* player = SpawnPlayer(hxVec3(-900, 0, 0.25f));
        player->inventory.powerups = c.powerups;
        player->influenceLevel = c.influence;
        // 127 is the full forward move; the player needs many frames to speed up from rest before
        // the velocity can be compared.
        for (int i = 0; i < 60; i++) Frame(player, 127, 0, 0, c.buttons);
        EXPECT_NEAR(player->physicsObj.WalkSpeedOf(), c.speed, 1e-3f);
        // The tolerance is wider than for the walk speed, because this value is the result of
        // simulated acceleration and friction.
        EXPECT_NEAR(player->physicsObj.LinearVelocityOf().Length(), c.settled, 0.05f);
        EXPECT_EQ(player->runFraction, c.buttons != 0 ? 1.0f : 0.0f);
        // The next case spawns its own player on the same spot, so this one has to be gone and no
        // speed carries over.
        delete player;
    }
}

// A server's player in play with the powerup sounds named after their keys; the network records
// what is sent.
class PlayerPowerupUpkeepTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        savedNet = networkSystem;
        networkSystem = &net;
        // Powerup events are sent by a server, so both flags are set before the player spawns.
        // Tests that need a client flip isServer and isClient together.
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        Floor();
        player = Spawn<hxPlayer>({{"spawn_entnum", "0"},
                                  {"snd_powerup_wearoff", "wearoff"},
                                  {"snd_powerup_regen", "regen"}});
        player->physicsObj.PlaceOrigin(hxVec3(0, 0, 0.25f));
        // Known limits of 100 give the healing and decay tests round numbers to count from.
        player->health = 100;
        player->inventory.maxHealth = 100;
        player->inventory.maxArmor = 100;
    }
    void TearDown() override {
        // The recorder dies with this fixture, so the global pointer must not keep pointing at it.
        networkSystem = savedNet;
        PlayerFixture::TearDown();
    }
    // The upkeep of the next frame.
    void Upkeep(int frames = 1) {
        for (int i = 0; i < frames; i++) {
            // The old time has to be saved before the clock moves, since the wear-off tick
            // compares both to see whether a whole second was crossed. Just the powerup upkeep
            // runs here, not the player's whole frame.
            gameLocal.previousTime = gameLocal.gameTime;
            gameLocal.gameTime += FRAME_MSEC;
            player->UpdatePowerups();
        }
    }
    // The powerup events sent so far, as {kind, given, team boost (-1 for a removal)}.
    std::vector<std::array<int, 3>> PowerupEvents() const {
        // Decodes each recorded message by the wire layout and skips messages of other types, such
        // as those sent while spawning. Fields of no interest must still be read, because each
        // read moves the position on to the next field.
        std::vector<std::array<int, 3>> events;
        for (const auto& sent : net.sent) {
            // The bytes are copied so that the message reads from a buffer of its own and the
            // record stays untouched.
            std::vector<uint8_t> bytes = sent.bytes;
            hxBitMsg msg;
            msg.Init(bytes.data(), int(bytes.size()));
            // Init only hands over the storage; curSize says how many of its bytes hold a message
            // to read.
            msg.curSize = int(bytes.size());
            msg.BeginReading();
            if (msg.ReadBits(8) != GAMEMSG_ENTITY_EVENT) continue;
            msg.ReadBits(32);   // spawn id
            if (msg.ReadBits(8) != hxPlayer::PLAYER_EVENT_POWERUP) continue;
            msg.ReadBits(32);   // time
            msg.ReadBits(8);    // payload bytes
            // A negative bit count reads a signed value, here 16 bits.
            const int kind = msg.ReadBits(-16);
            const int given = msg.ReadBits(1);
            // The team boost bit follows only when the powerup was given. A removal ends after the
            // given bit, so reading on would take something that was never written.
            events.push_back({kind, given, given == 1 ? msg.ReadBits(1) : -1});
        }
        return events;
    }

    hxRecordingNetworkSystem net;
    hxNetworkSystem* savedNet = nullptr;
    hxPlayer* player = nullptr;
};

TEST_F(PlayerPowerupUpkeepTest, GrantingSetsTheEndTimeAndTheKindsOwnChanges) {
    const int now = gameLocal.gameTime;
    // The time is a duration in msec, while end is the absolute time stored. For a negative time,
    // now - 5000 lies below zero here and 0 is stored instead, so it cannot be mistaken for the -1
    // of an endless powerup.
    struct Case {
        const char* what;
        int kind;
        int time;
        int32_t end;
    } cases[] = {
        {"endless", POWERUP_KIND_QUAD, -1, -1},
        {"timed", POWERUP_KIND_HASTE, 30000, now + 30000},
        {"beyond the int range", POWERUP_KIND_DOUBLER, INT32_MAX, INT32_MAX},
        {"a negative time has ended already", POWERUP_KIND_INVISIBILITY, -5000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(player->GrantPowerup(c.kind, c.time));
        // The bit is set even for the grant that has already ended, because a grant does not check
        // expiry; the next upkeep does.
        EXPECT_TRUE(player->PowerupActive(c.kind));
        EXPECT_EQ(player->inventory.powerupEndTime[c.kind], c.end);
    }
    EXPECT_FALSE(player->GrantPowerup(16, 1000));
    EXPECT_FALSE(player->GrantPowerup(-1, 1000));

    // The endless one stays; the one that ended before it began goes at once.
    Upkeep(200);
    EXPECT_TRUE(player->PowerupActive(POWERUP_KIND_QUAD));
    EXPECT_FALSE(player->PowerupActive(POWERUP_KIND_INVISIBILITY));

    // Guard sets both limits to 200, higher ones too, and schedules a health tick.
    player->inventory.maxHealth = 250;
    // Both limits start above 200 to show that guard assigns them and does not merely raise lower
    // ones.
    player->inventory.maxArmor = 300;
    player->GrantPowerup(POWERUP_KIND_GUARD, 10000);
    EXPECT_EQ(player->inventory.maxHealth, 200);
    EXPECT_EQ(player->inventory.maxArmor, 200);
    // The first healing tick comes a second after the grant, not in the same frame.
    EXPECT_EQ(player->nextHealthPulse, gameLocal.gameTime + 1000);
    // Scout takes every point of armour at once.
    player->inventory.armor = 175;
    player->GrantPowerup(POWERUP_KIND_SCOUT, 10000);
    EXPECT_EQ(player->inventory.armor, 0);
}

TEST_F(PlayerPowerupUpkeepTest, EventEightCarriesTheKindTheGrantAndTheTeamBoost) {
    player->GrantPowerup(POWERUP_KIND_QUAD, 1000);
    player->GrantPowerup(POWERUP_KIND_AMMO_REGEN, 1000, true);
    player->ClearPowerup(POWERUP_KIND_AMMO_REGEN);
    // The ammunition regeneration is gone already, so this sends a single removal: one event for
    // each kind still held.
    player->ClearPowerups();   // the quad
    // The third number is the team boost flag, with -1 for a removal, which carries none.
    const std::vector<std::array<int, 3>> expected = {
        {POWERUP_KIND_QUAD, 1, 0}, {POWERUP_KIND_AMMO_REGEN, 1, 1}, {POWERUP_KIND_AMMO_REGEN, 0, -1},
        {POWERUP_KIND_QUAD, 0, -1}};
    EXPECT_EQ(PowerupEvents(), expected);
    EXPECT_EQ(player->inventory.powerups, 0);

    // A client mirrors without sending.
    net.Clear();
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    player->GrantPowerup(POWERUP_KIND_HASTE, 0);
    player->ClearPowerup(POWERUP_KIND_HASTE);
    EXPECT_TRUE(PowerupEvents().empty());
}

TEST_F(PlayerPowerupUpkeepTest, ClearingHasteUnderQuadKeepsTheQuadsOverlay) {
    const hxMaterial* quadOverlay = declManager->FindMaterial(NO_DAMAGE, false);
    ASSERT_NE(quadOverlay, nullptr);
    // Entry 0 is the overlay that a quad grant lays over the player, as the last part of this test
    // shows.
    player->overlayMaterials[0] = quadOverlay;
    player->GrantPowerup(POWERUP_KIND_QUAD, 20000);
    player->GrantPowerup(POWERUP_KIND_HASTE, 20000);
    // The haste grant put its own overlay, which is null, on top of the quad's. Setting it by hand
    // gives the removal something to keep.
    player->powerupOverlay = quadOverlay;   // haste's own overlay is none here
    player->ClearPowerup(POWERUP_KIND_HASTE);
    EXPECT_EQ(player->powerupOverlay, quadOverlay);
    EXPECT_TRUE(player->PowerupActive(POWERUP_KIND_QUAD));
    EXPECT_EQ(player->inventory.powerupEndTime[POWERUP_KIND_HASTE], 0);
    // powerupOverlay is only the choice; the upkeep carries it over to the render entity, so a
    // frame has to run before customShader is checked.
    Upkeep();
    EXPECT_EQ(player->renderEntity.customShader, quadOverlay);
    // Without quad, haste, regeneration and invisibility nothing is laid over the player.
    player->GrantPowerup(POWERUP_KIND_GUARD, 20000);
    player->ClearPowerup(POWERUP_KIND_QUAD);
    EXPECT_EQ(player->powerupOverlay, nullptr);
    Upkeep();
    EXPECT_EQ(player->renderEntity.customShader, nullptr);

    // A dead player keeps its bits but nothing is laid over it.
    player->GrantPowerup(POWERUP_KIND_QUAD, 20000);
    EXPECT_EQ(player->powerupOverlay, quadOverlay);
    // Zero health counts as dead. The upkeep then drops the overlay, while the bit stays in the
    // inventory.
    player->health = 0;
    Upkeep();
    EXPECT_TRUE(player->PowerupActive(POWERUP_KIND_QUAD));
    EXPECT_EQ(player->powerupOverlay, nullptr);
    EXPECT_EQ(player->renderEntity.customShader, nullptr);
}

TEST_F(PlayerPowerupUpkeepTest, AStalePlayerIsHiddenAndKeepsItsPowerups) {
    player->GrantPowerup(POWERUP_KIND_QUAD, 20000);
    player->GrantPowerup(POWERUP_KIND_SCOUT, -1);
    // Going stale hides the player but does not take its inventory: a removal here would lose
    // timers that are still running, and the endless -1 with them.
    EXPECT_FALSE(player->OnSnapshotStale());
    EXPECT_TRUE(player->IsConcealed());
    EXPECT_EQ(player->inventory.powerups, (1 << POWERUP_KIND_QUAD) | (1 << POWERUP_KIND_SCOUT));
    EXPECT_EQ(player->inventory.powerupEndTime[POWERUP_KIND_SCOUT], -1);
}

TEST_F(PlayerPowerupUpkeepTest, AStaleQuadHolderStopsHumming) {
    hxRecordingSoundSystem sound;
    hxSoundSystem* saved = soundSystem;
    // The recording system lives on this test's stack, so the global must be put back before the
    // test returns.
    soundSystem = &sound;
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    // The player gets an emitter by hand, so that the stale handling has channels to stop.
    player->refSound.emitterHandle = sound.AllocSoundEmitter(1);
    hxRecordingSoundEmitter* emitter = sound.Emitter(1, player->refSound.emitterHandle);
    ASSERT_NE(emitter, nullptr);
    // The quad as its effects leave it: the bit set and its hum on channel 14, beside a wear-off
    // tick on 13.
    const hxSoundShader hum;
    const hxSoundShader tick;
    // The inventory call sets the bit and the end time but starts no sound, which is why both
    // sounds are started by hand below.
    player->inventory.GivePowerup(POWERUP_KIND_QUAD, 20000);
    emitter->StartSound(&hum, 14, 0.0f, 0);
    emitter->StartSound(&tick, 13, 0.0f, 0);
    player->OnSnapshotStale();
    EXPECT_TRUE(player->PowerupActive(POWERUP_KIND_QUAD));
    // Just the quad's own channel is stopped. Stopping the whole emitter would cut the tick on 13
    // as well.
    EXPECT_FALSE(emitter->IsChannelPlaying(14));
    EXPECT_TRUE(emitter->IsChannelPlaying(13));
    soundSystem = saved;
}

TEST_F(PlayerPowerupUpkeepTest, APowerupExpiresAtItsEndTimeOnTheServerOnly) {
    // The end time itself already counts as over. After two frames haste is exactly at its end and
    // goes, while the quad, one msec longer, still runs.
    player->GrantPowerup(POWERUP_KIND_HASTE, 2 * FRAME_MSEC);
    player->GrantPowerup(POWERUP_KIND_QUAD, 2 * FRAME_MSEC + 1);
    Upkeep(2);   // now is haste's end
    EXPECT_FALSE(player->PowerupActive(POWERUP_KIND_HASTE));
    // Expiry goes the same way as a removal: it resets the end time and sends the event checked
    // below.
    EXPECT_EQ(player->inventory.powerupEndTime[POWERUP_KIND_HASTE], 0);
    EXPECT_TRUE(player->PowerupActive(POWERUP_KIND_QUAD));
    EXPECT_EQ(PowerupEvents().back(), (std::array<int, 3>{POWERUP_KIND_HASTE, 0, -1}));
    // A client keeps the bit until the server's event says otherwise.
    gameLocal.isServer = false;
    // Five more frames carry the clock well past the quad's end, so its bit is still set because a
    // client does not expire powerups.
    gameLocal.isClient = true;
    Upkeep(5);
    EXPECT_TRUE(player->PowerupActive(POWERUP_KIND_QUAD));
}

TEST_F(PlayerPowerupUpkeepTest, TheWearOffSoundsOncePerSecondOfTheLastFive) {
    // Eight seconds leave three silent ones before the first tick is due.
    player->GrantPowerup(POWERUP_KIND_QUAD, 8000);
    // The tick follows the powerup that ends soonest. Taken as a plain number, -1 would be the
    // smallest end and hide the quad, so endless kinds have to be left out.
    player->GrantPowerup(POWERUP_KIND_HASTE, -1);   // never chosen
    // Ends later: the quad ticks; after it the scout has 1.75 to 1.25 s left and crosses no second.
    player->GrantPowerup(POWERUP_KIND_SCOUT, 9750);
    const int end = player->inventory.powerupEndTime[POWERUP_KIND_QUAD];
    std::vector<int> ticks;
    // Running half a second past the quad's end would expose a sixth tick at the moment it
    // expires.
    while (gameLocal.gameTime < end + 500) {
        const int before = SoundsNamed("wearoff");
        Upkeep();
        // Sounds are counted before and after one frame, so a difference means that this very
        // frame ticked. The value kept is the time the quad had left.
        if (SoundsNamed("wearoff") != before) ticks.push_back(end - gameLocal.gameTime);
    }
    EXPECT_FALSE(player->PowerupActive(POWERUP_KIND_QUAD));
    ASSERT_EQ(ticks.size(), 5u);
    // Tick i belongs to the mark at 5 - i seconds. The first must have less than 5000 msec left,
    // but by no more than one frame.
    for (size_t i = 0; i < ticks.size(); i++) {
        // The first frame below 5, 4, 3, 2 and 1 seconds left.
        EXPECT_LT(ticks[i], int(5 - i) * 1000) << i;
        EXPECT_GE(ticks[i], int(5 - i) * 1000 - FRAME_MSEC) << i;
    }
    // A re-run frame does not sound again.
    const int sounded = SoundsNamed("wearoff");
    gameLocal.newFrame = false;
    // The scout has about 1250 msec left now, and had about 2250 at the faked previous time, so
    // the two-second mark seems crossed. That leaves the cleared newFrame as the one thing that
    // keeps it silent.
    gameLocal.previousTime = gameLocal.gameTime - 1000;
    player->UpdatePowerups();
    EXPECT_EQ(SoundsNamed("wearoff"), sounded);
}

TEST_F(PlayerPowerupUpkeepTest, RegenerationAndGuardHealInTicksTowardTheirLimits) {
    // Regeneration adds 15 below the limit, cut at 1.1 times the limit: 98 + 15 = 113 becomes 110.
    // From the limit up it adds 5, cut at twice the limit: 198 + 5 = 203 becomes 200. Guard alone
    // adds 15 as well, 80 to 95, and with regeneration it is 30 below the limit and 10 from there
    // up.
    struct Case {
        const char* what;
        bool regen;
        bool guard;
        int health;
        int after;   // one tick later
        bool sounds;
    } cases[] = {
        {"regeneration below the limit", true, false, 95, 110, true},
        {"cut to 1.1 times the limit", true, false, 98, 110, true},
        {"a third above the limit", true, false, 100, 105, true},
        {"never past twice the limit", true, false, 198, 200, true},
        {"at twice the limit nothing", true, false, 200, 200, false},
        {"guard alone with limit 100", false, true, 80, 95, true},
        {"guard and regeneration below", true, true, 60, 90, true},
        {"guard and regeneration above", true, true, 100, 110, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->ClearPowerups();
        // An earlier guard case has set the limit to 200, and clearing powerups does not bring it
        // back here, so each case starts from 100 again.
        player->inventory.maxHealth = 100;
        if (c.guard) player->GrantPowerup(POWERUP_KIND_GUARD, -1);   // limit 200 / 2
        if (c.regen) player->GrantPowerup(POWERUP_KIND_REGENERATION, -1);
        player->health = c.health;
        // The recorder keeps counting over all cases, so each one compares with its own starting
        // number.
        const int sounds = SoundsNamed("regen");
        // Nothing until the tick scheduled by the grant has passed.
        while (gameLocal.gameTime + FRAME_MSEC <= player->nextHealthPulse) {
            Upkeep();
            ASSERT_EQ(player->health, c.health);
        }
        Upkeep();
        EXPECT_EQ(player->health, c.after);
        EXPECT_EQ(SoundsNamed("regen") - sounds, c.sounds ? 1 : 0);
        if (c.sounds) {
            // The next tick is counted from the frame that healed, not from the time it was due,
            // so a late frame does not shorten the wait.
            EXPECT_EQ(player->nextHealthPulse, gameLocal.gameTime + 1000);
        }
    }
}

TEST_F(PlayerPowerupUpkeepTest, BonusHealthAndSurplusArmourDecay) {
    player->health = 150;
    // A pulse time of 0 is in the past, so the first upkeep takes a point right away.
    player->nextHealthPulse = 0;
    Upkeep();
    EXPECT_EQ(player->health, 149);
    Upkeep(1000 / FRAME_MSEC - 1);   // within the second
    EXPECT_EQ(player->health, 149);
    // At a point a second, sixty seconds are more than the 49 points left need, so ending on 100
    // shows that the decay stops at the limit.
    Upkeep(60 * 1000 / FRAME_MSEC);
    EXPECT_EQ(player->health, 100);

    // A schedule far behind now drops a point a frame until it passes now; then one a second.
    player->inventory.armor = 150;
    // Armour moves its schedule on by 1000 for each point, whatever the clock says. Being 4000
    // msec behind therefore costs several points in consecutive frames.
    player->nextArmorPulse = gameLocal.gameTime - 4000;
    const int before = gameLocal.gameTime;
    int frames = 0;
    // Runs until the next point lies more than a frame ahead, so each pass of the loop takes
    // exactly one point and frames counts them.
    while (player->nextArmorPulse <= gameLocal.gameTime + FRAME_MSEC) {
        Upkeep();
        frames++;
    }
    EXPECT_EQ(player->inventory.armor, 150 - frames);
    EXPECT_GE(frames, 4);
    // With five frames, for example, the schedule ends at before - 4000 + 5000 = before + 1000.
    // Rescheduling from the current time would give another value.
    EXPECT_EQ(player->nextArmorPulse, before - 4000 + frames * 1000);
    // 200 seconds are far more than the remaining surplus needs, so the armour must come to rest
    // at its limit of 100.
    Upkeep(200 * 1000 / FRAME_MSEC);
    EXPECT_EQ(player->inventory.armor, 100);

    // A client leaves both to the server.
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    // Both values are above their limits for three seconds, long enough for a server to have taken
    // points.
    player->health = 150;
    player->inventory.armor = 150;
    Upkeep(3000 / FRAME_MSEC);
    EXPECT_EQ(player->health, 150);
    EXPECT_EQ(player->inventory.armor, 150);
}

TEST_F(PlayerPowerupUpkeepTest, AmmoRegeneratesToTheStartingAmmoPerType) {
    // The numbers are the indexes into the inventory's ammunition: shells are ammo[2] and rockets
    // ammo[3].
    decls.DefineEntity("ammo_types", {{"ammo_shells", "2"}, {"ammo_rockets", "3"}});
    // This weapon and the next share the shells but differ in step, time and starting amount, so
    // the result shows which of them set the pace.
    decls.DefineEntity("weapon_fast", {{"ammoType", "ammo_shells"}, {"inv_start_ammo_shells", "9"},
                                       {"ammoRegenStep", "3"}, {"ammoRegenTime", "500"}});
    decls.DefineEntity("weapon_slow", {{"ammoType", "ammo_shells"}, {"inv_start_ammo_shells", "8"},
                                       {"ammoRegenStep", "1"}, {"ammoRegenTime", "2000"}});
    decls.DefineEntity("weapon_rockets", {{"ammoType", "ammo_rockets"}, {"inv_start_ammo_rockets", "5"},
                                          {"ammoRegenStep", "1"}, {"ammoRegenTime", "100"}});
    // Bit n of the weapon mask stands for def_weaponN of this definition, so the mask 0b111 below
    // holds all three.
    decls.DefineEntity("player_marine", {{"def_weapon0", "weapon_fast"}, {"def_weapon1", "weapon_slow"},
                                         {"def_weapon2", "weapon_rockets"}});
    hxInventory& inv = player->inventory;
    inv.weapons = 0b111;
    inv.ammo[2] = 4;
    inv.ammo[3] = 7;   // above its start already
    player->GrantPowerup(POWERUP_KIND_AMMO_REGEN, -1);
    // Nothing is scheduled yet, so the first upkeep already adds a step: 4 + 3 = 7 shells. Rockets
    // stand at 7, above their start of 5, and are neither raised nor cut back.
    Upkeep();
    // The first weapon of a type sets the type's time; the second finds it set and adds nothing.
    EXPECT_EQ(inv.ammo[2], 7);
    EXPECT_EQ(player->nextAmmoRegenTime[2], gameLocal.gameTime + 500);
    EXPECT_EQ(inv.ammo[3], 7);
    // The extra frame carries the clock past the 500 msec, which the rounded-down division alone
    // might not reach.
    Upkeep(500 / FRAME_MSEC + 1);
    // 7 + 3 is cut to the weapon's start of 9; the other weapon's start of 8 is passed already.
    EXPECT_EQ(inv.ammo[2], 9);
    // Many more periods pass without a change, so the starting amount is a ceiling and not just a
    // cut on one step.
    Upkeep(5000 / FRAME_MSEC);
    EXPECT_EQ(inv.ammo[2], 9);
    EXPECT_EQ(inv.ammo[3], 7);
    // Without the powerup nothing regenerates.
    player->ClearPowerups();
    // One shell is far below the start, so regeneration would show at once if it did not depend on
    // the powerup.
    inv.ammo[2] = 1;
    Upkeep(5000 / FRAME_MSEC);
    EXPECT_EQ(inv.ammo[2], 1);
}

TEST_F(PlayerPowerupUpkeepTest, TeamBoostsReachTheTeamsMembers) {
    hxPlayer* mate = Spawn<hxPlayer>({{"spawn_entnum", "1"}});
    hxPlayer* rival = Spawn<hxPlayer>({{"spawn_entnum", "2"}});
    ASSERT_NE(mate, nullptr);
    ASSERT_NE(rival, nullptr);
    const int savedClients = gameLocal.numClients;
    // Team grants go over the client slots, so the count must cover the numbers 0 to 2 that the
    // three players use.
    gameLocal.numClients = 3;
    player->team = mate->team = 0;
    rival->team = 1;

    // The name is compared with its case, and "quad" is a powerup but not a team boost; both
    // return false and grant nothing.
    EXPECT_FALSE(player->GiveTeamPowerup("Ammo_Regen"));   // exact names only
    EXPECT_FALSE(player->GiveTeamPowerup("quad"));
    EXPECT_TRUE(player->GiveTeamPowerup("damage_boost"));
    // A team boost lasts 30 seconds from the moment it is given, the same end for each member.
    const int end = gameLocal.gameTime + 30000;
    for (hxPlayer* p : {player, mate}) {
        EXPECT_TRUE(p->PowerupActive(POWERUP_KIND_DAMAGE_BOOST));
        EXPECT_EQ(p->inventory.powerupEndTime[POWERUP_KIND_DAMAGE_BOOST], end);
    }
    EXPECT_FALSE(rival->PowerupActive(POWERUP_KIND_DAMAGE_BOOST));

    // Pending again later: without all, holders keep their timers; with all they restart.
    Upkeep(100);
    auto& boosts = gameLocal.multiplayerGame.teamPowerups[0];
    // Marks each used entry as waiting to be granted again; an entry whose powerup is 0 is empty
    // and stays out. Applying works on these marks, so the test renews them before each call.
    const auto renew = [&] {
        for (auto& entry : boosts) entry.grantPending = entry.powerup != 0;
    };
    renew();
    // The mate loses the boost while the player keeps it, so one call shows both outcomes: a
    // missing boost is granted and a held one keeps its timer.
    mate->ClearPowerups();
    player->ApplyPendingTeamPowerups(false);
    EXPECT_EQ(player->inventory.powerupEndTime[POWERUP_KIND_DAMAGE_BOOST], end);
    EXPECT_TRUE(mate->PowerupActive(POWERUP_KIND_DAMAGE_BOOST));
    renew();
    player->ApplyPendingTeamPowerups(true);
    // The 100 frames above moved the clock, so a restarted timer differs from the first end and
    // cannot be confused with a kept one.
    EXPECT_EQ(player->inventory.powerupEndTime[POWERUP_KIND_DAMAGE_BOOST], gameLocal.gameTime + 30000);
    // Granted as team boosts.
    EXPECT_EQ(PowerupEvents().back(), (std::array<int, 3>{POWERUP_KIND_DAMAGE_BOOST, 1, 1}));
    gameLocal.numClients = savedClients;
    // The table belongs to the global game state, so entries left in it would grant boosts to
    // players of later tests.
    for (auto& team : gameLocal.multiplayerGame.teamPowerups) {
        for (auto& entry : team) entry = {};
    }
}

}  // namespace

// Without a player of its own, a server demo's viewer and a repeater's client see the players of
// instance 0; anyone else sees the players of the local player's instance.
TEST_F(PlayerPowerupsTest, DemoAndRepeaterViewersSeeInstanceZero) {
    hxPlayer* seen = SpawnPlayer(hxVec3(0, 0, 0), 3);
    ASSERT_NE(seen, nullptr);
    const int savedLocal = gameLocal.localClientNum;
    // Without a local player there is no instance to compare with, so the answer rests on the demo
    // and repeater flags alone.
    gameLocal.localClientNum = -1;
    // A viewer needs both demo state 2 and the server demo flag; state 2 alone sees nothing. A
    // repeater's client needs just its own flag. Either way a player in instance 1 stays out of
    // view.
    const struct {
        int demoState;
        bool serverDemo;
        bool repeaterClient;
        int instance;
        bool inView;
    } cases[] = {{0, false, false, 0, false}, {2, true, false, 0, true},  {2, false, false, 0, false},
                 {0, false, true, 0, true},   {2, true, false, 1, false}, {0, false, true, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.demoState << c.serverDemo << c.repeaterClient << c.instance);
        gameLocal.demoState = c.demoState;
        gameLocal.serverDemo = c.serverDemo;
        gameLocal.isRepeaterClient = c.repeaterClient;
        // The same player is moved between instances, so nothing but the row's values changes from
        // case to case.
        seen->SetInstance(c.instance);
        EXPECT_EQ(seen->PowerupInView(), c.inView);
    }
    // These are globals that other tests read, so they go back to their neutral values, and the
    // saved client number with them.
    gameLocal.demoState = 0;
    gameLocal.serverDemo = false;
    gameLocal.isRepeaterClient = false;
    gameLocal.localClientNum = savedLocal;
    delete seen;
}
