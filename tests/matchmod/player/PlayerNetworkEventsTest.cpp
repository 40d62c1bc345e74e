// The client's side of a player: what reading the public record does with health drops, deaths
// after a gap, a new followed client, a predicted weapon switch and a missing weapon state; the
// player events 5-11 on both sides, with the payloads a peer could send wrong.
#include "tests/matchmod/player/PlayerFixture.h"

#include "baselib/msg/BitMsg.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/weapon/Weapon.h"
#include "tests/matchmod/physics/SnapshotPipe.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <cstdint>
#include <string>
#include <vector>

// Runs both ends of the player's traffic in one process: two players in the same game, one
// standing for the server's copy and one for the client's. Snapshot tests change the server
// player, call Send() and look at what the client player made of it. Event tests skip the queue
// and hand a payload built by Payload() straight to a player's event handler. Both roles share the
// global gameLocal, so a test picks a side by setting its flags and local client number. Outgoing
// messages land in a recording network system, which SetUp installs and TearDown takes out again
// before the fixture that holds it goes away.
class PlayerNetworkEventsTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        decls.DefineEntity("damage_test", {{"damage", "10"}});
        gameLocal.ResetNetworkState();
        gameLocal.frameNum = 300;
        savedNet = networkSystem;
        networkSystem = &net;
        server = SpawnPlayer(hxVec3(0, 0, 0.25f), 2);
        client = SpawnPlayer(hxVec3(0, 0, 0.25f), 2 + 1);
        ASSERT_NE(server, nullptr);
        ASSERT_NE(client, nullptr);
        for (hxPlayer* p : {server, client}) {
            p->health = 100;
            p->spawnArgs.Set("snd_death", "death");
            p->lastDamageDef = DamageDefIndex();
        }
        // Sequence 9 read and 10 arriving are consecutive, so a record sent from this state counts
        // as having no gap. Cases that want a gap lower lastSnapshotSequenceRead.
        client->lastSnapshotSequenceRead = 9;
        client->snapshotSequence = 10;
        developer.SetInteger(1);
    }
    void TearDown() override {
        developer.SetInteger(0);
        networkSystem = savedNet;
        gameLocal.FreeNetworkState();
        PlayerFixture::TearDown();
    }
    // The lookup result is used without a null check, so "damage_test" must be defined first;
    // SetUp does that before its player loop calls this.
    static int DamageDefIndex() { return gameLocal.FindEntityDef("damage_test", false)->Index(); }
    // The server's record read by the client; the bits left unread.
    int Send() {
        SnapshotPipe pipe;
        server->PackSnapshot(pipe.Writer());
        const int bits = pipe.BitsWritten();
        hxDeltaBitMsg& reader = pipe.Reader();
        client->UnpackSnapshot(reader);
        return bits - reader.readDelta->GetNumBitsRead();
    }
    // Compares whole strings, so the expected text must include the trailing newline where the
    // warning has one.
    static bool Warned(const std::string& text) {
        for (const std::string& w : TestCommon().warnings) {
            if (w == text) return true;
        }
        return false;
    }
    // An event payload as the queue hands it over.
    static hxBitMsg Payload(uint8_t* bytes, int size, const std::vector<std::pair<int, int>>& fields) {
        hxBitMsg msg;
        msg.Init(bytes, size);
        msg.BeginWriting();
        for (const auto& [value, bits] : fields) msg.WriteBits(value, bits);
        msg.BeginReading();
        return msg;
    }

    hxRecordingNetworkSystem net;
    hxNetworkSystem* savedNet = nullptr;
    hxPlayer* server = nullptr;
    hxPlayer* client = nullptr;
};

TEST_F(PlayerNetworkEventsTest, WhatAClientMakesOfTheRecord) {
    // The case functions are lambdas without captures, as plain function pointers require, so a
    // case can reach only its arguments and globals such as gameLocal.
    struct Case {
        const char* name;
        void (*before)(hxPlayer& server, hxPlayer& client);
        void (*check)(const hxPlayer& client, int deathSounds);   // death sounds started by the read
    };
    const Case cases[] = {
        {"a drop of 2 is a scratch: no pain",
         [](hxPlayer& s, hxPlayer&) { s.health = 98; },
         [](const hxPlayer& c, int) {
             EXPECT_FALSE(c.HasStateBit(PLAYER_STATEBIT_PAIN));
             EXPECT_EQ(c.lastDamageTime, 0);
         }},
        {"a drop of 3 is a hit",
         [](hxPlayer& s, hxPlayer&) { s.health = 97; },
         [](const hxPlayer& c, int) {
             EXPECT_TRUE(c.HasStateBit(PLAYER_STATEBIT_PAIN));
             EXPECT_EQ(c.lastDamageTime, gameLocal.gameTime);
         }},
        {"a hit after a gap only notes the time",
         [](hxPlayer& s, hxPlayer& c) {
             s.health = 50;
             // Last read 3 against an arriving 10 makes the gap. The drop of 50 is far over the
             // threshold, so only the gap can be what holds the pain bit back.
             c.lastSnapshotSequenceRead = 3;
         },
         [](const hxPlayer& c, int) {
             EXPECT_FALSE(c.HasStateBit(PLAYER_STATEBIT_PAIN));
             EXPECT_EQ(c.lastDamageTime, gameLocal.gameTime);
         }},
        {"entering dead after a gap shows the corpse without the death sound",
         [](hxPlayer& s, hxPlayer& c) {
             s.health = -5;
             c.lastSnapshotSequenceRead = 0;
             gameLocal.isMultiplayer = true;   // a match fades a death in at once
         },
         [](const hxPlayer& c, int deathSounds) {
             EXPECT_TRUE(c.HasStateBit(PLAYER_STATEBIT_DEAD));
             EXPECT_EQ(deathSounds, 0);
             EXPECT_EQ(c.deathFadeTime, gameLocal.gameTime + 1000);
         }},
        {"dying in view sounds the death",
         [](hxPlayer& s, hxPlayer&) { s.health = -5; },
         [](const hxPlayer& c, int deathSounds) {
             EXPECT_TRUE(c.HasStateBit(PLAYER_STATEBIT_DEAD));
             EXPECT_EQ(deathSounds, 1);
         }},
        {"a spectator's new followed client resets the prediction",
         [](hxPlayer& s, hxPlayer& c) {
             s.followedClient = 2;
             c.spectating = true;
             c.followedClient = 3;
         },
         [](const hxPlayer& c, int) {
             EXPECT_EQ(c.followedClient, 2);
             // 300 is the frameNum given in SetUp: the reset stamps the current frame. The next
             // case makes the same change from 3 to 2 without spectating and keeps the stamp at 0.
             EXPECT_EQ(c.teleportFrame, 300);
         }},
        {"a player in play changes its followed client without a reset",
         [](hxPlayer& s, hxPlayer& c) {
             s.followedClient = 2;
             c.followedClient = 3;
         },
         [](const hxPlayer& c, int) {
             EXPECT_EQ(c.followedClient, 2);
             EXPECT_EQ(c.teleportFrame, 0);
         }},
        {"a predicted switch stands until the server acknowledged its frame",
         [](hxPlayer& s, hxPlayer& c) {
             s.idealWeapon = 1;
             c.idealWeapon = 4;
             c.switchAckFrame = 290;
             // One short of the awaited 290, so the client's choice of 4 outlives the server's 1.
             // Despite its name the value is compared with a frame number.
             gameLocal.lastAckedEventSequence = 289;
         },
         [](const hxPlayer& c, int) {
             EXPECT_EQ(c.idealWeapon, 4);
             EXPECT_EQ(c.switchAckFrame, 290);
         }},
        {"once acknowledged, the server's ideal weapon is taken",
         [](hxPlayer& s, hxPlayer& c) {
             s.idealWeapon = 1;
             c.idealWeapon = 4;
             c.switchAckFrame = 290;
             c.usercmd.buttons = 0x03;
             // Reaching 290 exactly is enough. The client then takes weapon 1, sets switchAckFrame
             // back to -1 so that it waits for nothing, and drops the lowest button bit, turning
             // 0x03 into 0x02.
             gameLocal.lastAckedEventSequence = 290;
         },
         [](const hxPlayer& c, int) {
             EXPECT_EQ(c.idealWeapon, 1);
             EXPECT_EQ(c.switchAckFrame, -1);
             EXPECT_EQ(c.usercmd.buttons, 0x02);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same two players, back to one state.
        for (hxPlayer* p : {server, client}) {
            p->health = 100;
            p->SetStateBits(0);
            p->lastDamageTime = 0;
            p->deathFadeTime = 0;
            p->spectating = false;
            p->followedClient = -1;
            p->teleportFrame = 0;
            p->idealWeapon = -1;
            p->switchAckFrame = -1;
            p->usercmd.buttons = 0;
        }
        // A baseline read with both players reset, so that the second Send() shows only what the
        // case's own change causes. Without it, health or a dead state left by the previous case
        // would look like a change.
        Send();
        // The baseline read moved this up to 10. It has to go back to 9 before the case runs, or
        // the next record would no longer follow on from the last one read.
        client->lastSnapshotSequenceRead = 9;
        client->snapshotSequence = 10;
        gameLocal.lastAckedEventSequence = 0;
        gameLocal.isMultiplayer = false;
        // Sounds add up over the cases, so the count is taken after the baseline read and only the
        // difference is passed to the check.
        const int deathSoundsBefore = SoundsNamed("death");
        c.before(*server, *client);
        EXPECT_EQ(Send(), 0);
        c.check(*client, SoundsNamed("death") - deathSoundsBefore);
        EXPECT_EQ(client->lastSnapshotSequenceRead, 10);
    }
}

TEST_F(PlayerNetworkEventsTest, AHitWithAnUnknownDamageDefinitionWarnsAndPlaysNothing) {
    server->health = 90;
    // Valid indices end at the count minus one, so this is the smallest index that has no
    // definition. The drop of 10 would otherwise be a plain hit.
    server->lastDamageDef = decls.GetNumDecls(DECL_ENTITYDEF);   // one past the table
    TestCommon().Clear();
    EXPECT_EQ(Send(), 0);
    const std::string expected =
        "NET: no damage def for damage feedback '" + std::to_string(decls.GetNumDecls(DECL_ENTITYDEF)) + "'\n";
    EXPECT_TRUE(Warned(expected)) << (TestCommon().warnings.empty() ? "" : TestCommon().warnings[0]);
    EXPECT_FALSE(client->HasStateBit(PLAYER_STATEBIT_PAIN));
    EXPECT_EQ(client->lastDamageTime, 0);
    // The failed lookup costs only the feedback; the health itself is still taken from the record.
    EXPECT_EQ(client->health, 90);
}

TEST_F(PlayerNetworkEventsTest, WithoutAWeaponStateTheClientsWeaponKeepsItsClip) {
    wzWeapon weapon;
    weapon.ammoClip = 5;
    client->weapon = &weapon;
    // Must stay a non-fatal check: an ASSERT would leave the test before the pointer is cleared,
    // with the player still holding a weapon from this stack frame.
    EXPECT_EQ(Send(), 0);
    EXPECT_EQ(weapon.ammoClip, 5);
    // The player owns its weapon; this one was only lent.
    client->weapon = nullptr;
}

TEST_F(PlayerNetworkEventsTest, EventFiveOnAClientIsTheDamageEffectUnlessSpectating) {
    uint8_t bytes[8];
    client->spectating = true;
    TestCommon().Clear();
    hxBitMsg payload = Payload(bytes, sizeof(bytes), {{1, 8}});
    EXPECT_TRUE(client->HandleClientEvent(hxPlayer::PLAYER_EVENT_IMPULSE, 0, payload));
    // The event counts as handled although its payload was never read, which tells ignoring it
    // apart from trying the damage effect and failing.
    EXPECT_EQ(payload.GetNumBitsRead(), 0);
    EXPECT_TRUE(TestCommon().warnings.empty());
    // In play the entity's damage effect takes it, and finds the payload too short.
    client->spectating = false;
    payload = Payload(bytes, sizeof(bytes), {{1, 8}});
    EXPECT_TRUE(client->HandleClientEvent(hxPlayer::PLAYER_EVENT_IMPULSE, 0, payload));
    // The list was empty after the first half, so a warning found here can only come from the call
    // made in play.
    EXPECT_FALSE(TestCommon().warnings.empty());
}

TEST_F(PlayerNetworkEventsTest, TheServerRelaysOnlyTheEmoteByteAndOnlyEmotesOneToFive) {
    gameLocal.isServer = true;
    gameLocal.numClients = 4;
    gameLocal.localClientNum = 0;
    const struct {
        int emote;
        bool relayed;
    } cases[] = {{0, false}, {1, true}, {5, true}, {6, false}, {255, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.emote);
        net.Clear();
        server->emote = 0;
        // A client's payload of the emote and 40 bytes of its own.
        uint8_t bytes[64];
        std::vector<std::pair<int, int>> fields{{c.emote, 8}};
        // With the emote this makes 41 bytes. Relaying the payload as received would carry the
        // 0xAB bytes along, and the size checks below would catch it.
        for (int i = 0; i < 40; i++) fields.emplace_back(0xAB, 8);
        hxBitMsg payload = Payload(bytes, sizeof(bytes), fields);
        EXPECT_TRUE(server->HandleServerEvent(hxPlayer::PLAYER_EVENT_EMOTE, 0, payload));
        EXPECT_EQ(server->emote, c.relayed ? c.emote : 0);
        if (!c.relayed) {
            EXPECT_TRUE(net.sent.empty());
            continue;
        }
        // Fatal on purpose: with nothing recorded, the loop below would check nothing and pass.
        ASSERT_FALSE(net.sent.empty());
        for (const auto& sent : net.sent) {
            // The relay's record names the excluded client; every direct send skips it.
            if (sent.kind == "server") {
                EXPECT_NE(sent.target, server->entityNumber);
            }
            // Message, handle, event, time, a one-byte payload with the emote; nothing more.
            hxBitMsg msg;
            msg.Init(const_cast<uint8_t*>(sent.bytes.data()), int(sent.bytes.size()));
            // Init only hands over the buffer; the reader takes the message's length from curSize,
            // and the final remaining-bits check depends on it.
            msg.curSize = int(sent.bytes.size());
            msg.BeginReading();
            msg.ReadBits(8);
            msg.ReadBits(32);
            EXPECT_EQ(msg.ReadBits(8), hxPlayer::PLAYER_EVENT_EMOTE);
            msg.ReadBits(32);
            EXPECT_EQ(msg.ReadBits(8), 1);
            EXPECT_EQ(msg.ReadBits(8), c.emote);
            // The fields come to 8 + 32 + 8 + 32 + 8 + 8 = 96 bits, so the whole message is 12
            // bytes, however long the client's own payload was.
            EXPECT_EQ(msg.GetRemainingReadBits(), 0);
        }
    }
}

TEST_F(PlayerNetworkEventsTest, ClientEventsSixToElevenAndWhatTheyRefuse) {
    uint8_t bytes[8];
    // 8: granted and cleared; a kind outside 0-15 is warned about and changes nothing.
    hxBitMsg grant = Payload(bytes, sizeof(bytes), {{3, -16}, {1, 1}, {0, 1}});
    EXPECT_TRUE(client->HandleClientEvent(hxPlayer::PLAYER_EVENT_POWERUP, 0, grant));
    EXPECT_EQ(client->inventory.powerups, 1 << 3);
    // Clearing is one bit shorter than granting: 16 bits of kind and the flag, with no team-boost
    // bit after it.
    hxBitMsg clear = Payload(bytes, sizeof(bytes), {{3, -16}, {0, 1}});
    EXPECT_TRUE(client->HandleClientEvent(hxPlayer::PLAYER_EVENT_POWERUP, 0, clear));
    EXPECT_EQ(client->inventory.powerups, 0);
    // -1 and 16 are the nearest values outside the range on either side. The signed 16-bit field
    // carries all three unchanged, so the handler sees the bad kind itself and not a wrapped one.
    for (int kind : {-1, 16, 300}) {
        SCOPED_TRACE(kind);
        TestCommon().Clear();
        hxBitMsg bad = Payload(bytes, sizeof(bytes), {{kind, -16}, {1, 1}, {0, 1}});
        EXPECT_TRUE(client->HandleClientEvent(hxPlayer::PLAYER_EVENT_POWERUP, 0, bad));
        EXPECT_EQ(client->inventory.powerups, 0);
        EXPECT_FALSE(TestCommon().warnings.empty());
    }
    // A payload shorter than its fields is dropped.
    hxBitMsg shortPayload = Payload(bytes, sizeof(bytes), {});
    EXPECT_TRUE(client->HandleClientEvent(hxPlayer::PLAYER_EVENT_POWERUP, 0, shortPayload));
    EXPECT_TRUE(client->HandleClientEvent(hxPlayer::PLAYER_EVENT_SPECTATE, 0, shortPayload));
    EXPECT_FALSE(client->spectating);

    // 9: the spectate bit.
    hxBitMsg spectate = Payload(bytes, sizeof(bytes), {{1, 1}});
    EXPECT_TRUE(client->HandleClientEvent(hxPlayer::PLAYER_EVENT_SPECTATE, 0, spectate));
    // The next step relies on this: event 7 leaves the player concealed because it is still
    // spectating.
    EXPECT_TRUE(client->spectating);
    // 7: no camera; a spectator stays hidden.
    client->cameraViewEntity.Set(server);
    EXPECT_TRUE(client->HandleClientEvent(hxPlayer::PLAYER_EVENT_STOP_FOLLOW, 0, shortPayload));
    EXPECT_EQ(client->cameraViewEntity.GetEntity(), nullptr);
    EXPECT_TRUE(client->IsConcealed());

    // 11: the jump sound for other players only.
    gameLocal.localClientNum = client->entityNumber;
    const int jumps = SoundsNamed("jump");
    EXPECT_TRUE(client->HandleClientEvent(hxPlayer::PLAYER_EVENT_JUMP_SOUND, 0, shortPayload));
    EXPECT_EQ(SoundsNamed("jump"), jumps);
    EXPECT_TRUE(server->HandleClientEvent(hxPlayer::PLAYER_EVENT_JUMP_SOUND, 0, shortPayload));
    EXPECT_EQ(SoundsNamed("jump"), jumps + 1);

    // 10: another player's emote is taken as it comes.
    hxBitMsg emote = Payload(bytes, sizeof(bytes), {{4, 8}});
    EXPECT_TRUE(server->HandleClientEvent(hxPlayer::PLAYER_EVENT_EMOTE, 0, emote));
    EXPECT_EQ(server->emote, 4);
    // Nothing was recorded during the whole test: a client that handles these events sends none of
    // them on.
    EXPECT_TRUE(net.sent.empty());
}

// A grant carries its team-boost bit: the local player hears the boost's own announcement only for
// a boost.
TEST_F(PlayerNetworkEventsTest, AGrantedPowerupReadsItsTeamBoostBit) {
    const int savedLocal = gameLocal.localClientNum;
    gameLocal.localClientNum = client->entityNumber;
    uint8_t bytes[8];
    const struct {
        int boost;
        int announced;
    } cases[] = {{0, 0}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boost);
        // The queue is emptied and the powerup bit dropped before each case, so that Num() counts
        // the announcements of a single, fresh grant: 0 without the boost bit, 1 with it.
        gameLocal.multiplayerGame.announcerQueue.Clear();
        client->inventory.powerups = 0;
        hxBitMsg grant = Payload(bytes, sizeof(bytes), {{POWERUP_KIND_AMMO_REGEN, -16}, {1, 1}, {c.boost, 1}});
        EXPECT_TRUE(client->HandleClientEvent(hxPlayer::PLAYER_EVENT_POWERUP, 0, grant));
        EXPECT_EQ(client->inventory.powerups, 1 << POWERUP_KIND_AMMO_REGEN);
        EXPECT_EQ(gameLocal.multiplayerGame.announcerQueue.Num(), c.announced);
    }
    // The queue and the local client number live in the global game and outlast this fixture's
    // players, so both are put back for later tests.
    gameLocal.multiplayerGame.announcerQueue.Clear();
    gameLocal.localClientNum = savedLocal;
}
