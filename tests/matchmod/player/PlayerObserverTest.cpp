// Moving between play and the spectators: the hidden form on the server (event 9, powerups,
// weapon object and weapon entities gone, the developer line), a client that keeps the weapon
// entities for its snapshots, the return to play with the slot-0 weapon only, the forced and
// unforced repeats, a player of another arena on a client, and a spectator's follow controls.
#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "matchmod/anim/DeclModelDef.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/matchmod/weapon/TestWeapon.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <string>
#include <vector>

namespace {

constexpr int BUTTON_ATTACK = 0x01;
constexpr const char* CURSOR = "guis/cursor.gui";

// The fixture's definitions with the one player model a player comes back to play with.
class OneModelDecls final : public hxNullDeclManager {
public:
    // Puts one player model in front of another manager. Player model lookups by name are answered
    // here, while entity definitions, materials and sounds come from the manager behind, which
    // must outlive this object.
    explicit OneModelDecls(hxDeclManager* behind) : fallback(behind) {
        model.model = "models/marine";
        model.team = "marine";
    }
    hxDecl* FindType(int type, const char* name, bool makeDefault, bool noCaching) override {
        // A different model name gives null even when makeDefault is set, so a player asking for
        // any model but marine finds none.
        if (type == DECL_PLAYERMODEL) return hxStr::Compare(name, "marine") == 0 ? &model : nullptr;
        return fallback->FindType(type, name, makeDefault, noCaching);
    }
    int GetNumDecls(int type) override { return type == DECL_PLAYERMODEL ? 1 : fallback->GetNumDecls(type); }
    hxDecl* DeclByIndex(int type, int index, bool parse) override { return fallback->DeclByIndex(type, index, parse); }
    const hxMaterial* FindMaterial(const char* name, bool makeDefault) override {
        return fallback->FindMaterial(name, makeDefault);
    }
    const hxSoundShader* FindSound(const char* name, bool makeDefault) override {
        return fallback->FindSound(name, makeDefault);
    }

private:
    // Borrowed from the caller and not deleted here.
    hxDeclManager* fallback;
    wzDeclPlayerModel model;
};

// Runs the player against a recording network, its own user commands and the single-model
// declarations. SetUp points several globals at members of this fixture, and TearDown has to take
// each of them back before those members are destroyed.
class PlayerSpectateTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        savedNet = networkSystem;
        networkSystem = &net;
        gameLocal.isMultiplayer = true;
        gameLocal.gameType = 1;
        gameLocal.frameNum = 77;
        // FrameUpdate gets its input from this array, which Step fills under the player's entity
        // number.
        gameLocal.frameUserCmds = cmds;
        savedClients = gameLocal.numClients;
        // Four slots, 0 to 3, matching the highest slot the tests put a player in.
        gameLocal.numClients = 4;
        decls.DefineEntity("weapon_blaster", {});
        decls.DefineEntity("weapon_rocket", {{"weaponclass", "wzTestWeapon"}});
        gameLocal.spawnArgs.Set("def_weapon0", "weapon_blaster");
        gameLocal.spawnArgs.Set("def_weapon1", "weapon_rocket");
        gameLocal.spawnArgs.Set("def_default_model", "marine");
        declManager = &models;
        // Empties the console record so that a search for text finds just what the test itself
        // printed.
        TestCommon().Clear();
    }
    void TearDown() override {
        // Must happen before the fixture is destroyed, since models is one of its members.
        declManager = &playerDecls;
        developer.SetInteger(0);
        gameLocal.frameUserCmds = nullptr;
        gameLocal.numClients = savedClients;
        gameLocal.world = nullptr;
        gameLocal.gameType = 0;
        gameLocal.localClientNum = 0;
        for (hxDict& info : gameLocal.userInfo) info.Clear();
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        // The entities are deleted before this line, so anything sent while they are destroyed
        // still goes to the recorder. The deleting loop asks for the first entity anew each round,
        // because every deletion takes one off the list.
        networkSystem = savedNet;
        PlayerFixture::TearDown();
    }
    // A playing player of the slot holding both weapons, armed with the rocket in hand, a quad
    // and haste, and the two weapon entities.
    hxPlayer* Playing(int slot, bool armed = false) {
        // Slots stand 100 units apart so that several players do not start inside each other. A
        // null result is returned as it is, for the caller to assert on.
        hxPlayer* player = SpawnPlayer(hxVec3(float(slot) * 100.0f, 0.0f, 1.0f), slot);
        if (player == nullptr) return nullptr;
        player->spawnArgs.Set("def_weapon0", "weapon_blaster");
        player->spawnArgs.Set("cursor", CURSOR);
        player->spawnArgs.Set("def_default_model", "marine");
        // The playing state is set by hand and not through Spectate, so no spectate event is on
        // record before the test begins.
        player->spectating = false;
        player->Reveal();
        // Weapon bits 0 and 1 are set. The powerups on the next line are bits 0 and 3, which
        // together read 0x9.
        player->inventory.weapons = 0x3;
        player->inventory.powerups = (1 << 0) | (1 << 3);
        player->currentWeapon = 1;
        // Without armed the player has a current weapon number but no weapon object from here.
        if (armed) player->CreateWeaponObject(1);
        player->weaponViewModel.Set(Spawn<hxEntity>({}));
        player->weaponWorldModel.Set(Spawn<hxEntity>({}));
        return player;
    }
    // The events 9 sent, each as its one payload bit.
    std::vector<int> SpectateEvents() {
        // Reads each recorded message back in the order of its fields: 8 bits of message type, 32
        // skipped, 8 of event number, 32 skipped, 8 that must be 1, then the single payload bit.
        // Messages of another kind are passed over. A change in how entity events are written has
        // to be followed here.
        std::vector<int> bits;
        for (const auto& sent : net.sent) {
            hxBitMsg msg;
            // The reader works on a copy, which leaves the recorded message as it was sent.
            std::vector<uint8_t> bytes = sent.bytes;
            msg.Init(bytes.data(), int(bytes.size()));
            msg.curSize = int(bytes.size());
            msg.BeginReading();
            if (msg.ReadBits(8) != GAMEMSG_ENTITY_EVENT) continue;
            msg.ReadBits(32);
            if (msg.ReadBits(8) != hxPlayer::PLAYER_EVENT_SPECTATE) continue;
            msg.ReadBits(32);
            if (msg.ReadBits(8) != 1) continue;
            bits.push_back(msg.ReadBits(1));
        }
        return bits;
    }
    // The cursor's named events in order.
    std::vector<std::string> CursorEvents() {
        // The GUI may not have been loaded yet, which gives an empty list. Callers therefore check
        // for empty before they use back().
        hxStateGui* gui = guis.Gui(CURSOR);
        return gui != nullptr ? gui->namedEvents : std::vector<std::string>{};
    }
    // One frame of play for one player: its command, the clock moved on by FRAME_MSEC, and then
    // the update. The buttons stay in cmds until the next Step for that player.
    void Step(hxPlayer* player, int buttons, int up = 0) {
        cmds[player->entityNumber].buttons = uint16_t(buttons);
        cmds[player->entityNumber].upmove = int8_t(up);
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MSEC;
        gameLocal.frameNum++;
        player->FrameUpdate();
    }

    OneModelDecls models{&playerDecls};
    hxRecordingNetworkSystem net;
    hxNetworkSystem* savedNet = nullptr;
    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
    int savedClients = 0;
};

}  // namespace

TEST_F(PlayerSpectateTest, TheServerHidesANewSpectatorAndRemovesItsWeaponsAndPowerups) {
    gameLocal.isServer = true;
    developer.SetInteger(1);
    gameLocal.userInfo[2].Set("ui_name", "Vex");
    hxPlayer* player = Playing(2, true);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->weapon, nullptr);
    // Noted before the entity is deleted, to look at its slot afterwards.
    const int viewNumber = player->weaponViewModel.GetEntity()->entityNumber;
    // A value that must not survive: becoming a spectator sets the followed client back to the
    // player's own slot, 2.
    player->followedClient = 5;

    player->Spectate(true);
    EXPECT_TRUE(player->spectating);
    EXPECT_TRUE(player->IsConcealed());
    EXPECT_EQ(player->followedClient, 2);
    // The frame number that SetUp gave the game, so the move into spectating is marked as a
    // teleport in this frame.
    EXPECT_EQ(player->teleportFrame, 77);
    EXPECT_EQ(player->inventory.powerups, 0);
    EXPECT_EQ(player->weapon, nullptr);
    EXPECT_TRUE(player->weaponsDisabled);
    EXPECT_FALSE(player->weaponEnabled);
    EXPECT_EQ(player->weaponViewModel.GetEntity(), nullptr);
    EXPECT_EQ(player->weaponWorldModel.GetEntity(), nullptr);
    EXPECT_EQ(gameLocal.entities[viewNumber], nullptr);
    ASSERT_FALSE(CursorEvents().empty());
    EXPECT_EQ(CursorEvents().back(), "crossHide");
    // The line needs developer to be on, and the name in quotes comes from the slot's user info.
    EXPECT_NE(TestCommon().printed.find(
                  "hxPlayer::Spectate() - Disabling clip for 2 'Vex' - spectate: 1 force: 0\n"),
              std::string::npos);
    // Every client hears of it: event 9 with the one bit set.
    EXPECT_EQ(SpectateEvents(), std::vector<int>{1});
}

TEST_F(PlayerSpectateTest, AClientKeepsTheWeaponEntitiesThatItsSnapshotsBring) {
    gameLocal.isClient = true;
    // Slot 4 has no player, so the spectator in slot 1 is somebody else's player as seen by this
    // client.
    gameLocal.localClientNum = 4;
    hxPlayer* player = Playing(1, true);
    ASSERT_NE(player, nullptr);
    hxEntity* view = player->weaponViewModel.GetEntity();
    player->Spectate(true);
    EXPECT_TRUE(player->IsConcealed());
    EXPECT_EQ(player->weapon, nullptr);
    // The very same entity, not a new one in its place. The weapon object is gone here as it is on
    // the server.
    EXPECT_EQ(player->weaponViewModel.GetEntity(), view);
    EXPECT_NE(player->weaponWorldModel.GetEntity(), nullptr);
    // Only the server tells the others.
    EXPECT_TRUE(SpectateEvents().empty());
}

TEST_F(PlayerSpectateTest, ASpectatorReturnsWithExactlyItsFirstWeaponAndNoPowerups) {
    gameLocal.isServer = true;
    hxPlayer* player = Playing(0, true);
    ASSERT_NE(player, nullptr);
    player->Spectate(true);
    // What a spectator picks up meanwhile does not come back with it.
    player->inventory.weapons = 0;
    // The world starts with weapons turned off; coming back to play must write "0" over it.
    hxEntity* world = Spawn<hxEntity>({{"no_Weapons", "1"}});
    ASSERT_NE(world, nullptr);
    gameLocal.world = world;

    player->Spectate(false);
    EXPECT_FALSE(player->spectating);
    EXPECT_FALSE(player->IsConcealed());
    // The player had both weapons before spectating and none just before the return, yet it comes
    // back with bit 0 alone: the set is made anew and not restored.
    EXPECT_EQ(player->inventory.weapons, 0x1);
    EXPECT_EQ(player->inventory.powerups, 0);
    // It holds a weapon in the inventory but has not selected one yet.
    EXPECT_EQ(player->currentWeapon, -1);
    EXPECT_FALSE(player->weaponsDisabled);
    EXPECT_TRUE(player->weaponEnabled);
    EXPECT_STREQ(world->spawnArgs.GetString("no_Weapons"), "0");
    // The world is an ordinary spawned entity that the teardown deletes, so the global must not go
    // on pointing at it.
    gameLocal.world = nullptr;
    ASSERT_FALSE(CursorEvents().empty());
    EXPECT_EQ(CursorEvents().back(), "showCrossCombat");
    // One event for each direction, in the order of the calls.
    EXPECT_EQ(SpectateEvents(), (std::vector<int>{1, 0}));
}

TEST_F(PlayerSpectateTest, OnlyAForcedRepeatRunsTheStepsAgain) {
    // ran says whether the steps are expected to run. A call that asks for the state the player is
    // already in does nothing unless force is set.
    struct Case {
        const char* what;
        bool startSpectating;
        bool spectate;
        bool force;
        bool ran;
    };
    const Case cases[] = {
        {"playing, stay playing", false, false, false, false},
        {"playing, forced to play", false, false, true, true},
        {"spectating, stay spectating", true, true, false, false},
        {"spectating, forced to spectate", true, true, true, true},
    };
    gameLocal.isServer = true;
    developer.SetInteger(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        net.Clear();
        TestCommon().Clear();
        hxPlayer* player = Playing(3);
        ASSERT_NE(player, nullptr);
        // Set directly, to reach the starting state without running the steps under test.
        player->spectating = c.startSpectating;
        // Markers for the steps: an inventory of 0 and current weapon 1 remain if nothing ran, and
        // become 0x1 and -1 if the playing steps did.
        player->inventory.weapons = 0;
        player->currentWeapon = 1;
        player->Spectate(c.spectate, c.force);
        EXPECT_EQ(player->spectating, c.spectate);
        EXPECT_EQ(SpectateEvents().size(), c.ran ? 1u : 0u);
        if (!c.spectate) {
            // The visible form gives the slot-0 weapon again.
            EXPECT_EQ(player->inventory.weapons, c.ran ? 0x1 : 0x0);
            EXPECT_EQ(player->currentWeapon, c.ran ? -1 : 1);
        } else {
            // The name is empty because no user info is set for slot 3.
            const bool printed =
                TestCommon().printed.find("Disabling clip for 3 '' - spectate: 1 force: 1") != std::string::npos;
            EXPECT_EQ(printed, c.ran);
            // Playing gave powerup bits 0 and 3, so 0x9 means they were not touched.
            EXPECT_EQ(player->inventory.powerups, c.ran ? 0 : 0x9);
        }
        // Frees slot 3 for the next row.
        delete player;
    }
}

TEST_F(PlayerSpectateTest, APlayerInAnotherArenaIsHiddenAndPassedThroughOnAClient) {
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    hxPlayer* other = Playing(1, true);
    hxPlayer* local = Playing(0);
    ASSERT_NE(local, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->weapon, nullptr);
    // The local player stays in instance 0, so the two no longer share one.
    other->SetInstance(1);
    // Playing, but not where the local player looks.
    other->Spectate(false, true);
    // The call was forced because spectating was already false; without force it would have
    // changed nothing. Being hidden and being a spectator are thus separate: this player is
    // concealed while it still counts as playing.
    EXPECT_FALSE(other->spectating);
    EXPECT_TRUE(other->IsConcealed());
    EXPECT_EQ(other->weapon, nullptr);
    // With no contents nothing collides with it, and it moves as a spectator does although it is
    // not one.
    EXPECT_EQ(other->physicsObj.ContentsOf(), 0);
    EXPECT_EQ(other->physicsObj.State().moveType, PLAYER_MOVE_SPECTATOR);
    EXPECT_EQ(other->physicsObj.ClipMaskOf(), 9);
    // In the same arena the same call shows it.
    other->SetInstance(0);
    other->Spectate(false, true);
    EXPECT_FALSE(other->IsConcealed());
    EXPECT_EQ(other->inventory.weapons & 1, 1);
}

TEST_F(PlayerSpectateTest, AttackCyclesFollowedPlayersAndJumpReturnsToTheFreeView) {
    gameLocal.isServer = true;
    hxPlayer* spectator = Playing(0);
    hxPlayer* first = Playing(1);
    hxPlayer* watcher = Playing(2);
    hxPlayer* second = Playing(3);
    ASSERT_NE(second, nullptr);
    spectator->Spectate(true);
    watcher->Spectate(true);
    // Following one's own slot is the free view.
    ASSERT_EQ(spectator->followedClient, 0);

    Step(spectator, BUTTON_ATTACK);
    // The search starts after the player's own slot, so slot 1 comes first.
    EXPECT_EQ(spectator->followedClient, 1);
    // Not again before the switch time; then the next one, past the other spectator.
    Step(spectator, BUTTON_ATTACK);
    EXPECT_EQ(spectator->followedClient, 1);
    // Brings the clock to the switch time, and Step then adds a frame on top. The search goes on
    // from 1, passes over slot 2, whose player is spectating, and stops at 3.
    gameLocal.gameTime = spectator->nextFollowTime;
    Step(spectator, BUTTON_ATTACK);
    EXPECT_EQ(spectator->followedClient, 3);

    // Jump leaves the followed player once its switch time is over.
    Step(spectator, 0, 127);
    // Jump is held back by the same switch time as attack, here the one set when slot 3 was
    // chosen.
    EXPECT_EQ(spectator->followedClient, 3);
    gameLocal.gameTime = spectator->nextFollowTime;
    Step(spectator, 0, 127);
    // Back to the spectator's own slot, which is the free view.
    EXPECT_EQ(spectator->followedClient, 0);
    (void)first;
}

TEST_F(PlayerSpectateTest, ATourneySpectatorDoesNotCycleWithAttack) {
    gameLocal.isServer = true;
    // SetUp uses game type 1, in which attack does cycle; the type is the difference under test.
    gameLocal.gameType = 2;
    hxPlayer* spectator = Playing(0);
    ASSERT_NE(Playing(1), nullptr);
    spectator->Spectate(true);
    // Moves the clock on by a second, so that waiting for a switch time is not what keeps the view
    // at 0.
    gameLocal.gameTime += 1000;
    Step(spectator, BUTTON_ATTACK);
    EXPECT_EQ(spectator->followedClient, 0);
}

namespace {

// Looks for the text anywhere inside a warning, so a test can leave out what stands around it.
bool Warned(const char* text) {
    for (const std::string& warning : TestCommon().warnings) {
        if (warning.find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

TEST_F(PlayerSpectateTest, PlayersTheServerMovesBetweenInstancesAreShownOnlyWhereTheLocalPlayerIs) {
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    developer.SetInteger(1);
    gameLocal.userInfo[1].Set("ui_name", "Vex");
    hxPlayer* local = Playing(0);
    hxPlayer* other = Playing(1);
    ASSERT_NE(other, nullptr);
    hxMultiplayerGame& match = gameLocal.multiplayerGame;

    // The local player remains in instance 0, so the other one drops out of its sight.
    match.ClientMovePlayerToInstance(other, 1);
    EXPECT_EQ(other->CurrentInstance(), 1);
    EXPECT_TRUE(other->IsConcealed());
    EXPECT_NE(TestCommon().printed.find("hxPlayer::ClientInstanceLeave() - client 1 ('Vex') is being hidden\n"),
              std::string::npos);
    // The local player following it there shows it and hides the one left behind.
    hxPlayer* third = Playing(2);
    ASSERT_NE(third, nullptr);
    // Moving the local player judges the others afresh: the player already in instance 1 appears,
    // and the one left in instance 0 is hidden.
    match.ClientMovePlayerToInstance(local, 1);
    EXPECT_FALSE(other->IsConcealed());
    EXPECT_TRUE(third->IsConcealed());
    EXPECT_NE(TestCommon().printed.find("hxPlayer::ClientInstanceJoin() - client 1 ('Vex') is being shown\n"),
              std::string::npos);
    EXPECT_NE(TestCommon().printed.find("hxPlayer::ClientInstanceLeave() - client 2 ('') is being hidden\n"),
              std::string::npos);
    // A move to where it already is changes nothing.
    TestCommon().Clear();
    // Both are in instance 1 by now, so neither the join nor the leave line may be printed.
    match.ClientMovePlayerToInstance(other, 1);
    EXPECT_EQ(TestCommon().printed.find("ClientInstance"), std::string::npos);
}

TEST_F(PlayerSpectateTest, JoiningTheCurrentInstanceSendsNothingAndANegativeOneIsRefused) {
    gameLocal.isServer = true;
    hxPlayer* player = Playing(3);
    ASSERT_NE(player, nullptr);
    // The player is in instance 0 already, so there is no change to tell the clients about.
    player->JoinInstance(0);
    EXPECT_TRUE(net.sent.empty());
    player->JoinInstance(-1);
    // The refused number leaves the player where it was, and a warning takes the place of a
    // message.
    EXPECT_EQ(player->CurrentInstance(), 0);
    EXPECT_TRUE(Warned("hxPlayer::JoinInstance() - Invalid instance -1 specified"));
    EXPECT_TRUE(net.sent.empty());
}

TEST_F(PlayerSpectateTest, AnInstanceMessageWithoutALocalPlayerIsRefused) {
    gameLocal.isClient = true;
    // No player was spawned in slot 5, so the client has no local player to move.
    gameLocal.localClientNum = 5;
    uint8_t bytes[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    hxBitMsg msg;
    msg.Init(bytes, sizeof(bytes));
    // The message is built by hand, so its length has to be set before reading can begin.
    msg.curSize = sizeof(bytes);
    msg.BeginReading();
    gameLocal.multiplayerGame.ClientSetInstance(msg);
    EXPECT_TRUE(Warned("hxMultiplayerGame::ClientSetInstance - NULL local player"));
}
