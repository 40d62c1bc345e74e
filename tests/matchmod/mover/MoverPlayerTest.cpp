// Players and the movers' triggers: a locked door's sound plays once per 10 s for a player
// touching its locked-sound trigger and its touch trigger does nothing, a spectator is put
// half-way into the trigger on the far side once a second (one door or teleporter a second), and
// only a living player starts a platform.
#include "matchmod/player/Player.h"
#include "matchmod/mover/Door.h"
#include "matchmod/mover/Plat.h"
#include "matchmod/mapents/PlayerStart.h"
#include "matchmod/mapents/Trigger.h"
#include "matchmod/physics/ClipModel.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/matchmod/physics/SnapshotPipe.h"

#include <cmath>

namespace {

// Hands touches to doors, platforms and teleport triggers and checks how they answer a player or
// spectator. Most tests build the trace themselves and send the touch event directly, so the clip
// id, the place and the time are exact; one test goes through the player's own trigger pass.
// Service moves the clock and runs due events, but it does not update entities, so a test that
// needs a mover to advance has to step its physics.
class MoverPlayerTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
    }
    void Service(int frames) {
        for (int i = 0; i < frames; i++) {
            gameLocal.previousTime = gameLocal.gameTime;
            gameLocal.gameTime += FRAME_MSEC;
            hxEvent::ServiceEvents();
        }
    }
    // The clip id tells the mover which of its triggers was touched, and the end position tells it
    // from which side. The remaining fields stay zero.
    static hxTrace TouchOf(int clipId, const hxVec3& at) {
        hxTrace trace{};
        trace.fraction = 0.5f;
        trace.endPosition = at;
        trace.contact.clipId = clipId;
        return trace;
    }
    // The default keys go into the shared spawn arguments first, and Spawn adds the extra ones.
    // The box is 8 deep in y against 64 in x and 96 in z, which makes y the thin axis that
    // spectators pass along.
    hxDoor* Door(std::initializer_list<std::pair<const char*, const char*>> extra) {
        for (const auto& [key, value] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"origin", "0 0 48"}, {"mins", "-32 -4 -48"}, {"maxs", "32 4 48"}}) {
            gameLocal.spawnArgs.Set(key, value);
        }
        return Spawn<hxDoor>(extra);
    }
};

TEST_F(MoverPlayerTest, ALockedDoorSoundsOncePerTenSecondsAndDoesNotOpen) {
    hxDoor* door = Door({{"locked", "1"}, {"snd_locked", "door_locked"}});
    ASSERT_NE(door, nullptr);
    // The triggers are not there straight after spawning; they are made by events that need a few
    // frames.
    Service(3);
    ASSERT_NE(door->touchTrigger, nullptr);
    ASSERT_NE(door->lockedSoundTrigger, nullptr);
    hxPlayer* player = SpawnPlayer(hxVec3(0, -60, 0));
    ASSERT_NE(player, nullptr);

    // The first trace is for the trigger that would open an unlocked door, the second for the one
    // that plays the locked sound.
    const hxTrace big = TouchOf(DOOR_TRIGGER_ID, hxVec3(0, -60, 0));
    const hxTrace sound = TouchOf(DOOR_SOUND_TRIGGER_ID, hxVec3(0, -40, 0));
    door->ProcessEvent(&EV_Touch, static_cast<hxEntity*>(player), &big);
    Service(1);
    EXPECT_FALSE(door->openPending);
    EXPECT_EQ(door->moverState, BINARY_AT_FIRST);
    // Sounds are counted from here, so the table holds totals since the first touch.
    const int before = SoundsNamed("door_locked");
    const struct {
        int afterMs;
        int heard;
    } touches[] = {{0, 1}, {5000, 1}, {9990, 1}, {10100, 2}, {15000, 2}, {20200, 3}};
    const int start = gameLocal.gameTime;
    for (const auto& t : touches) {
        // The clock is set directly and no events are serviced, so nothing but the touch itself
        // can add a sound.
        gameLocal.gameTime = start + t.afterMs;
        door->ProcessEvent(&EV_Touch, static_cast<hxEntity*>(player), &sound);
        EXPECT_EQ(SoundsNamed("door_locked") - before, t.heard) << t.afterMs;
    }
}

TEST_F(MoverPlayerTest, ASpectatorPassesHalfWayIntoTheFarSideOnceASecond) {
    hxDoor* door = Door({});
    ASSERT_NE(door, nullptr);
    Service(2);
    ASSERT_NE(door->touchTrigger, nullptr);
    EXPECT_EQ(door->thinAxis, 1);
    hxPlayer* player = SpawnPlayer(hxVec3(0, 100, 0));
    ASSERT_NE(player, nullptr);
    // This refers to the trigger's own bounds, which are larger than the door, so the expected
    // places are worked out from the trigger and not from the door's box.
    const hxBounds& b = door->touchTrigger->absoluteBounds;
    const hxVec3 centre = b.GetCenter();

    // From the +y side: half-way from the centre to the minimum face.
    hxTrace from = TouchOf(DOOR_TRIGGER_ID, hxVec3(0, 100, 0));
    door->ProcessEvent(&EV_SpectatorTouch, static_cast<hxEntity*>(player), &from);
    const hxVec3 placed = player->physics->OriginOf(0);
    // The spectator came from +y, so it goes to the -y side. If the centre were at 0 and the
    // minimum face at -60, it would be put at -30: still inside the trigger, but past the door.
    EXPECT_FLOAT_EQ(placed.y, centre.y + (b[0].y - centre.y) * 0.5f);
    EXPECT_FLOAT_EQ(placed.x, centre.x);

    // Again within the second: not moved.
    player->PlaceAt(hxVec3(0, -100, 0));
    gameLocal.gameTime += 500;
    hxTrace back = TouchOf(DOOR_TRIGGER_ID, hxVec3(0, -100, 0));
    door->ProcessEvent(&EV_SpectatorTouch, static_cast<hxEntity*>(player), &back);
    EXPECT_EQ(player->physics->OriginOf(0), hxVec3(0, -100, 0));
    // After it: from the -y side to the maximum face.
    gameLocal.gameTime += 600;
    door->ProcessEvent(&EV_SpectatorTouch, static_cast<hxEntity*>(player), &back);
    EXPECT_FLOAT_EQ(player->physics->OriginOf(0).y, centre.y + (b[1].y - centre.y) * 0.5f);
}

TEST_F(MoverPlayerTest, ASpectatorPassStampHoldsOnlyForItsPlayerAndItsClock) {
    hxDoor* door = Door({});
    ASSERT_NE(door, nullptr);
    Service(2);
    ASSERT_NE(door->touchTrigger, nullptr);
    const hxTrace from = TouchOf(DOOR_TRIGGER_ID, hxVec3(0, 100, 0));
    const struct {
        const char* what;
        bool samePlayer;
        int laterMs;   // the game time of the second touch after the first
        bool passes;
    } cases[] = {
        {"the same player within the second", true, 500, false},
        {"a new player in the slot", false, 500, true},
        {"the clock gone back (a new map)", true, -60000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same time, so the step back in the last one is measured from a
        // known stamp.
        gameLocal.gameTime = 100000;
        hxPlayer* player = SpawnPlayer(hxVec3(0, 100, 0));
        ASSERT_NE(player, nullptr);
        door->ProcessEvent(&EV_SpectatorTouch, static_cast<hxEntity*>(player), &from);
        // The first touch must have moved the player and left a stamp, otherwise the second touch
        // would prove nothing.
        ASSERT_NE(player->physics->OriginOf(0), hxVec3(0, 100, 0));
        if (!c.samePlayer) {
            // The old player is deleted before the new one is spawned, so that the new one can
            // take over its slot.
            delete player;
            player = SpawnPlayer(hxVec3(0, 100, 0));
            ASSERT_NE(player, nullptr);
        }
        // Both cases start the second touch from the same place, so any change of origin means
        // that the player was let through.
        player->PlaceAt(hxVec3(0, 100, 0));
        gameLocal.gameTime += c.laterMs;
        door->ProcessEvent(&EV_SpectatorTouch, static_cast<hxEntity*>(player), &from);
        EXPECT_EQ(player->physics->OriginOf(0) != hxVec3(0, 100, 0), c.passes);
        delete player;
    }
}

// One stamp for doors and teleport triggers alike: a spectator passes one of them a second.
TEST_F(MoverPlayerTest, ASpectatorPassesOneDoorOrTeleporterASecond) {
    hxDoor* door = Door({});
    ASSERT_NE(door, nullptr);
    Service(2);
    ASSERT_NE(door->touchTrigger, nullptr);
    ASSERT_NE(Spawn<hxPlayerStart>({{"name", "dest"}, {"origin", "512 0 1"}}), nullptr);
    auto* teleporter = Spawn<hxTrigger_Multi>({{"name", "tele"}, {"target", "dest"}, {"origin", "0 300 32"},
                                               {"mins", "-32 -32 -32"}, {"maxs", "32 32 32"}});
    ASSERT_NE(teleporter, nullptr);
    // The target name is resolved here by hand, so that the teleporter knows its destination
    // before the first touch.
    teleporter->ProcessEvent(&EV_FindTargets);
    ASSERT_TRUE(teleporter->allowSpectators);
    hxPlayer* player = SpawnPlayer(hxVec3(0, 100, 0));
    ASSERT_NE(player, nullptr);
    player->spectating = true;
    const hxTrace atDoor = TouchOf(DOOR_TRIGGER_ID, hxVec3(0, 100, 0));
    const hxTrace atTele = TouchOf(0, hxVec3(0, 300, 0));
    // The destination is at x 512, far from the door and the teleporter, both at x 0, so x alone
    // tells whether the player was teleported.
    const auto teleported = [&] { return std::fabs(player->physics->OriginOf(0).x - 512.0f) < 1.0f; };

    // Through the door, then at the teleporter within the second: it waits.
    door->ProcessEvent(&EV_SpectatorTouch, static_cast<hxEntity*>(player), &atDoor);
    ASSERT_NE(player->physics->OriginOf(0), hxVec3(0, 100, 0));
    gameLocal.gameTime += 500;
    teleporter->ProcessEvent(&EV_SpectatorTouch, static_cast<hxEntity*>(player), &atTele);
    EXPECT_FALSE(teleported());
    // This makes 1100 ms since the door, so the wait is over and the same touch is now accepted.
    gameLocal.gameTime += 600;
    teleporter->ProcessEvent(&EV_SpectatorTouch, static_cast<hxEntity*>(player), &atTele);
    // One frame lets the events queued by the touch run before the position is looked at.
    Service(1);
    EXPECT_TRUE(teleported());

    // Teleported, then at the door within the second: not let through.
    player->PlaceAt(hxVec3(0, 100, 0));
    // The wait now counts from the teleport, which shows that the stamp works in both directions.
    gameLocal.gameTime += 500;
    door->ProcessEvent(&EV_SpectatorTouch, static_cast<hxEntity*>(player), &atDoor);
    EXPECT_EQ(player->physics->OriginOf(0), hxVec3(0, 100, 0));
}

TEST_F(MoverPlayerTest, OnlyALivingPlayerOnItsTriggerStartsAPlatform) {
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, const char*>>{
             {"origin", "0 0 128"}, {"mins", "-64 -64 -64"}, {"maxs", "64 64 64"}}) {
        gameLocal.spawnArgs.Set(key, value);
    }
    hxPlat* plat = Spawn<hxPlat>({});
    ASSERT_NE(plat, nullptr);
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 72));
    ASSERT_NE(player, nullptr);
    // The two traces differ in nothing but the clip id, so the refusal of the second one can come
    // from the id alone.
    const hxTrace top = TouchOf(255, hxVec3(0, 0, 72));
    const hxTrace elsewhere = TouchOf(254, hxVec3(0, 0, 72));

    // The two refusals are tried before the touch that works, because openPending would already be
    // set after it.
    player->health = 0;
    plat->ProcessEvent(&EV_Touch, static_cast<hxEntity*>(player), &top);
    EXPECT_FALSE(plat->openPending);
    player->health = 100;
    plat->ProcessEvent(&EV_Touch, static_cast<hxEntity*>(player), &elsewhere);
    EXPECT_FALSE(plat->openPending);
    plat->ProcessEvent(&EV_Touch, static_cast<hxEntity*>(player), &top);
    EXPECT_TRUE(plat->openPending);
    EXPECT_EQ(plat->ActivatorEntity(), player);
}

// The same touches as a walking player makes them: the mover's trigger box is a clip model of
// its own beside its physics, and the walk's trigger pass must reach it.
TEST_F(MoverPlayerTest, APlayerWalkingIntoTheTriggerBoxOpensTheDoorAndStartsThePlatform) {
    const struct {
        const char* what;
        bool door;
        hxVec3 playerAt;
    } cases[] = {
        {"in front of the door", true, hxVec3(0, -40, 0)},
        {"on the platform", false, hxVec3(400, 0, 72)},
    };
    // The player of the first case stays in the game, so the second one needs a slot of its own.
    int slot = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hxMover_Binary* mover = nullptr;
        if (c.door) {
            mover = Door({{"name", "walked_door"}});
        } else {
            for (const auto& [key, value] : std::initializer_list<std::pair<const char*, const char*>>{
                     {"origin", "400 0 128"}, {"mins", "-64 -64 -64"}, {"maxs", "64 64 64"}}) {
                gameLocal.spawnArgs.Set(key, value);
            }
            // The platform stands at x 400, clear of the door left over from the first case.
            mover = Spawn<hxPlat>({});
        }
        ASSERT_NE(mover, nullptr);
        Service(3);
        hxPlayer* player = SpawnPlayer(c.playerAt, slot);
        ASSERT_NE(player, nullptr);
        // Nothing may be pending before the walk, or the result below could come from spawning the
        // player.
        EXPECT_FALSE(mover->openPending);
        EXPECT_TRUE(player->FireTouchedTriggers());
        EXPECT_TRUE(mover->openPending);
        EXPECT_EQ(mover->ActivatorEntity(), player);
        slot++;
    }
}

}  // namespace

namespace {

// A binary mover's snapshot read on a client: the leader of a team that starts to open plays its
// "snd_open", a follower plays nothing, and both take the server's position.
TEST_F(MoverPlayerTest, ASnapshotStartsTheOpeningSoundOnTheLeaderOnly) {
    // Doors with the same "team" key move together, and the first one spawned leads, so the order
    // of the calls below matters.
    auto spawnDoor = [&](const char* origin, const char* team, const char* angle) {
        for (const auto& [key, value] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"origin", origin}, {"mins", "-32 -4 -48"}, {"maxs", "32 4 48"}, {"team", team},
                 {"angle", angle}, {"snd_open", "door_open"}}) {
            gameLocal.spawnArgs.Set(key, value);
        }
        return Spawn<hxDoor>({});
    };
    hxDoor* leader = spawnDoor("32 0 48", "gate", "0");
    hxDoor* follower = spawnDoor("-32 0 48", "gate", "180");
    // The copies stand for the client's doors. They have a team name of their own, so that they do
    // not join the first pair, and stand 300 units away in y.
    hxDoor* clientLeader = spawnDoor("32 300 48", "gate_copy", "0");
    hxDoor* clientFollower = spawnDoor("-32 300 48", "gate_copy", "180");
    ASSERT_NE(clientFollower, nullptr);
    ASSERT_EQ(clientFollower->moveLeader, clientLeader);
    Service(2);
    leader->MoveToSecond();
    Service(3);
    // Service does not update entities, so the leader's physics is stepped by hand to move the
    // doors off their starting places before they are packed.
    leader->RunPhysicsStep();
    ASSERT_EQ(leader->moverState, BINARY_TO_SECOND);

    // Counted after the leader has started, so that its own opening sound is not taken for one
    // made by reading a snapshot.
    const int before = SoundsNamed("door_open");
    const struct {
        hxDoor* from;
        hxDoor* to;
        int heard;
    } reads[] = {{leader, clientLeader, 1}, {follower, clientFollower, 0}};
    for (const auto& r : reads) {
        // A new pipe for each door keeps one door's data from being read as the other's.
        SnapshotPipe pipe;
        r.from->PackSnapshot(pipe.Writer());
        const int heardBefore = SoundsNamed("door_open");
        r.to->UnpackSnapshot(pipe.Reader());
        EXPECT_EQ(SoundsNamed("door_open") - heardBefore, r.heard);
        EXPECT_EQ(r.to->moverState, BINARY_TO_SECOND);
        // The copies were spawned 300 units away, so equal origins can only come from the
        // snapshot.
        EXPECT_EQ(r.to->physicsObj.OriginOf(0), r.from->physicsObj.OriginOf(0));
    }
    EXPECT_EQ(SoundsNamed("door_open") - before, 1);
}

}  // namespace
