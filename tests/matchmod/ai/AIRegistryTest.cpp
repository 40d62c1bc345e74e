// The AI registry beyond its team lists: the think queue's rotation, taken destinations and avoid
// spheres, shots reaching only the other side, blocked reachabilities released one a frame, the
// save record, and AI characters removed while they sit in its lists.
#include "framework/aas/AASFileLocal.h"
#include "framework/files/File.h"
#include "matchmod/DebugHud.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/AASMaps.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/TestServices.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives a registry owned by the fixture through its public calls and checks lists, answers and
// drawings after each step. Body spawns an actor, gives it a box and links it into a team list,
// and that is how the registry comes to know it. Time stands still unless a test moves it:
// gameLocal.gameTime is set by hand and registry.RunFrame stands for one frame, turning the think
// queue and looking through the blocked links. The navigation tests add a loaded area file on top
// of the same fixture. Console variables, the render world and the multiplayer flag are shared
// with other tests, so tests that change them put them back.
const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

class AIRegistryTest : public EntityFixture {
protected:
    // Spawns an actor, gives it the box, puts it in its place and joins it to a team. The result
    // is null when the spawn fails, which is why the callers assert on it before they go on.
    template <typename T = hxAI>
    T* Body(const char* origin, int team = 0, const char* name = "body") {
        T* actor = Spawn<T>({{"name", name}, {"origin", origin}});
        if (actor == nullptr) return nullptr;
        actor->physics->AssignClipBox(BOX, 1.0f);
        // A new clip model starts at the world origin: the body goes back to its spot.
        hxVec3 spot;
        // The spot is read back from the spawn arguments, so the origin string is the one source
        // for both the spawn and the later placing.
        actor->spawnArgs.GetVector("origin", "0 0 0", spot);
        actor->physics->PlaceOrigin(spot);
        // The team is set before AddToTeam, which picks the list by the actor's team field.
        actor->team = team;
        registry.AddToTeam(actor);
        return actor;
    }
    // Separate from the game's own aiRegistry and empty at the start of each test, so lists and
    // counts hold just what the test put there.
    wzAIRegistry registry;
};

// Asking IsSimpleThink queues an AI that is not queued yet, and the head of the queue is the one
// that thinks fully. RunFrame takes the head off, and its next question puts it at the end.
// Traced: frame 0 queues a, b, c with a at the head; frame 1 drops a, so b leads and a rejoins
// behind c; frame 3 is a's turn again.
TEST_F(AIRegistryTest, SimpleThinkRotatesOneFullThinkAFrameAmongTheQueuedAIs) {
    hxAI* a = Body("0 0 0", 0, "a");
    hxAI* b = Body("0 100 0", 0, "b");
    hxAI* c = Body("0 200 0", 1, "c");
    ASSERT_TRUE(a && b && c);
    std::vector<hxAI*> fullThinkers;
    for (int frame = 0; frame < 6; frame++) {
        // The frame step comes before the questions, as it takes off the head of the frame before;
        // on the first pass the queue is still empty.
        registry.RunFrame();
        int full = 0;
        for (hxAI* ai : {a, b, c}) {
            if (!registry.IsSimpleThink(ai)) {
                full++;
                fullThinkers.push_back(ai);
            }
        }
        EXPECT_EQ(full, 1) << frame;
    }
    EXPECT_EQ(fullThinkers, (std::vector<hxAI*>{a, b, c, a, b, c}));
    // Alone in the queue an AI always thinks fully.
    delete b;
    delete c;
    // RunFrame empties the queue and the question puts a straight back at its head, so it never
    // waits behind another.
    for (int frame = 0; frame < 3; frame++) {
        registry.RunFrame();
        EXPECT_FALSE(registry.IsSimpleThink(a));
    }
    ai_disableSimpleThink.SetBool(true);
    EXPECT_FALSE(registry.IsSimpleThink(a));
    ai_disableSimpleThink.SetBool(false);
}

// A multiplayer server never runs the registry's frame step that turns the queue: there no AI is
// left to simple thinks, or only the first queued would ever look for an enemy.
TEST_F(AIRegistryTest, OnAMultiplayerServerEveryQueuedAIThinksFullyEveryFrame) {
    // RunFrame is left out on purpose of the whole test: the answers must hold with a queue that
    // nobody turns.
    hxAI* a = Body("0 0 0", 1, "a");
    hxAI* b = Body("0 100 0", 1, "b");
    hxAI* c = Body("0 200 0", 1, "c");
    ASSERT_TRUE(a && b && c);
    const bool wasMultiplayer = gameLocal.isMultiplayer;
    gameLocal.isMultiplayer = true;
    for (int frame = 0; frame < 3; frame++) {
        for (hxAI* ai : {a, b, c}) EXPECT_FALSE(registry.IsSimpleThink(ai)) << frame;
    }
    gameLocal.isMultiplayer = false;
    // Back in single player the queue decides again: a was asked first and is at the head, b
    // stands behind it and gets the simple think.
    EXPECT_FALSE(registry.IsSimpleThink(a));
    EXPECT_TRUE(registry.IsSimpleThink(b));
    gameLocal.isMultiplayer = wasMultiplayer;
}

TEST_F(AIRegistryTest, DestinationsTakenByBodiesDestinationsAndAvoidSpheres) {
    hxAI* self = Body("0 0 0", 0, "self");
    hxAI* other = Body("100 0 0", 0, "other");
    hxAI* enemy = Body("0 -500 0", 1, "enemy");
    ASSERT_TRUE(self && other && enemy);
    // The last argument is the team a sphere holds for. The -1 sphere counts for self on team 0,
    // while the team 1 sphere is passed over for self and counts for enemy.
    registry.AddAvoid(hxVec3(0, 200, 0), 50.0f, -1);
    // Worked with the fixture's box: the other body's near face is at about 100 - 16 = 84 and the
    // grown box reaches 16 + 16 = 32 ahead, so touch is about 52. The bounds are read from the
    // physics so that the edge cases sit on the values the registry itself compares.
    registry.AddAvoid(hxVec3(0, -200, 0), 50.0f, 1);
    // Where the grown box of the actor, moved to x, first touches the other's bounds.
    const float touch = other->physics->WorldBoundsOf(-1)[0].x - (self->physics->LocalBoundsOf(-1)[1].x + 16.0f);
    // Bodies are tested with the grown box, where touching already counts as taken; spheres are
    // tested with the bare point, where the surface is still free (distance 50 against radius 50)
    // and 49 is not. For the last row the enemy's box starts at y = -484 and the grown box at -460
    // reaches down to -492, an overlap of 8.
    const struct {
        hxVec3 point;
        bool includeSelf;
        bool free;
    } cases[] = {
        {{touch, 0, 0}, false, false},   // the grown box just touches the other's
        {{touch - 0.1f, 0, 0}, false, true},
        {{0, 0, 0}, false, true},       // its own spot
        {{0, 0, 0}, true, false},
        {{0, 250, 0}, false, true},     // on the sphere's surface
        {{0, 249, 0}, false, false},
        {{0, -200, 0}, false, true},    // a team-1 sphere
        {{0, -460, 0}, false, false},   // near the other team's body
    };
    for (const auto& c : cases) {
        EXPECT_EQ(registry.CheckDestinationFree(self, c.point, c.includeSelf, nullptr), c.free)
            << c.point.x << " " << c.point.y << " " << c.includeSelf;
    }
    // The same point was free for self: the enemy is on the sphere's team, and its own body, 300
    // away, plays no part.
    EXPECT_FALSE(registry.CheckDestinationFree(enemy, hxVec3(0, -200, 0), false, nullptr));
    // The last argument names an actor whose body is left out of the test, so the touching spot
    // becomes free.
    EXPECT_TRUE(registry.CheckDestinationFree(self, hxVec3(touch, 0, 0), false, other));
    // A moving AI takes its destination instead of its spot.
    other->move.command = MOVE_TO_ENEMY;
    // A moving AI gives up the spot it stands on and holds moveDest, so the two answers swap.
    other->move.moveDest = hxVec3(300, 0, 0);
    EXPECT_TRUE(registry.CheckDestinationFree(self, hxVec3(touch, 0, 0), false, nullptr));
    EXPECT_FALSE(registry.CheckDestinationFree(self, hxVec3(300, 0, 0), false, nullptr));
    // Facing an entity is a command without travel: the body's own spot counts again, although
    // moveDest still holds the old point.
    other->move.command = MOVE_FACE_ENTITY;
    EXPECT_FALSE(registry.CheckDestinationFree(self, hxVec3(touch, 0, 0), false, nullptr));
    // A concealed actor takes no room, whatever its move command says.
    other->Conceal();
    EXPECT_TRUE(registry.CheckDestinationFree(self, hxVec3(touch, 0, 0), false, nullptr));
}

// The calls of one kind ("circle", "line", "arrow") a recording world was given.
std::vector<std::string> CallsOf(const hxRecordingRenderWorld& world, const std::string& kind) {
    std::vector<std::string> found;
    for (const std::string& call : world.calls) {
        if (call.compare(0, kind.size() + 1, kind + " ") == 0) found.push_back(call);
    }
    return found;
}

// With the move or tactical drawing on, a sphere that decides the answer is drawn for a frame; one
// behind a body that already took the spot is never reached, so it is not; the helpers' drawing
// shows every sphere.
TEST_F(AIRegistryTest, AvoidSpheresAreDrawnWhenTheyDecideAndWhenHelpersAreShown) {
    hxAI* self = Body("0 0 0", 0, "self");
    hxAI* other = Body("400 0 0", 0, "other");
    ASSERT_TRUE(self && other);
    registry.AddAvoid(hxVec3(0, 200, 0), 50.0f, -1);
    // This sphere lies around the other body, so a point there is refused by both and the drawing
    // tells which of them answered.
    registry.AddAvoid(hxVec3(400, 0, 0), 60.0f, 0);
    hxRecordingRenderWorld world;
    // The registry draws into gameLocal.renderWorld, so the recorder takes its place; it is a
    // local, and the saved pointer must be back before it goes out of scope.
    hxRenderWorld* const savedWorld = gameLocal.renderWorld;
    gameLocal.renderWorld = &world;
    const struct {
        hxCVar* cvar;
        hxVec3 point;
        bool free;
        int circles;
    } cases[] = {
        {nullptr, {0, 249, 0}, false, 0},            // drawing off
        {&ai_debugMove, {0, 249, 0}, false, 1},
        {&ai_debugTactical, {0, 249, 0}, false, 1},
        {&ai_debugMove, {0, 251, 0}, true, 0},       // outside every sphere
        {&ai_debugMove, {400, 0, 0}, false, 0},      // the other's body answers first
    };
    for (const auto& c : cases) {
        world.calls.clear();
        if (c.cvar != nullptr) c.cvar->SetBool(true);
        EXPECT_EQ(registry.CheckDestinationFree(self, c.point, false, nullptr), c.free) << c.point.y;
        // Switched off before the assertion below, which can leave the test early and would
        // otherwise leave the drawing on for later tests.
        if (c.cvar != nullptr) c.cvar->SetBool(false);
        const std::vector<std::string> circles = CallsOf(world, "circle");
        ASSERT_EQ(circles.size(), static_cast<size_t>(c.circles)) << c.point.x << " " << c.point.y;
        if (!circles.empty()) {
            // Centre 0 200 0 and radius 50 identify the first sphere. The number after the radius
            // is 25 for a sphere that decided and 10 in the helpers' drawing, which keeps the two
            // kinds of circle apart.
            EXPECT_NE(circles[0].find("| 0 200 0 | 0 0 1 | 50 25 0"), std::string::npos) << circles[0];
        }
    }
    world.calls.clear();
    ai_debugHelpers.SetBool(true);
    // No destination is asked here: the frame step itself draws the spheres, in the order they
    // were added and whatever their team.
    registry.RunFrame();
    ai_debugHelpers.SetBool(false);
    const std::vector<std::string> circles = CallsOf(world, "circle");
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_NE(circles[0].find("| 0 200 0 | 0 0 1 | 50 10 0"), std::string::npos) << circles[0];
    EXPECT_NE(circles[1].find("| 400 0 0 | 0 0 1 | 60 10 0"), std::string::npos) << circles[1];
    gameLocal.renderWorld = savedWorld;
}

// The shot runs along y = 0. Near1's box spans y 14 to 46, so the line misses it and it still
// reacts; far1's begins at 284, too far off. Near0 stands right on the line and reacts just to a
// shooter of team 1.
TEST_F(AIRegistryTest, AShotReachesOnlyTheOtherSidesAIsNearItsLine) {
    hxAI* near0 = Body("500 0 0", 0, "near0");
    hxAI* near1 = Body("500 30 0", 1, "near1");
    hxAI* far1 = Body("500 300 0", 1, "far1");
    hxAI* shooter = Body("0 0 0", 0, "shooter");
    ASSERT_TRUE(near0 && near1 && far1 && shooter);
    const struct {
        int team;
        bool near0Reacts, near1Reacts;
    } cases[] = {{2, false, false}, {-1, false, false}, {0, false, true}, {1, true, false}};
    int now = 1000;
    for (const auto& c : cases) {
        // Changing the field is enough to switch sides for ReactToShot; the shooter is not moved
        // to another team list. Teams 2 and -1 have no opposing list, so nobody reacts.
        shooter->team = c.team;
        // Each case has a time of its own, 1100 to 1400, so a stamp left by an earlier case cannot
        // pass for a reaction to this shot.
        gameLocal.gameTime = now += 100;
        registry.ReactToShot(shooter, hxVec3(0, 0, 32), hxVec3(1, 0, 0));
        EXPECT_EQ(near0->combat.shotAtTime == static_cast<float>(now), c.near0Reacts) << c.team;
        EXPECT_EQ(near1->combat.shotAtTime == static_cast<float>(now), c.near1Reacts) << c.team;
        EXPECT_EQ(far1->combat.shotAtTime, 0.0f);
    }
    // Near1 stands left of the line (+y): the shot passed on its right.
    EXPECT_FLOAT_EQ(near1->combat.shotAtAngle, AI_NormalizeYaw180(-90.0f - near1->move.yaw_current));
    // The enemy was taken in the team 0 case and stays, although the shooter's team has changed
    // since.
    EXPECT_EQ(near1->enemy.ent.GetEntity(), shooter);
}

// Deletes b while it is linked in several ways: in the team 1 list, in the think queue, as an
// enemy given to others, and as the owner of a list that a's node sits in. Its destruction has to
// undo both the nodes it owns and the nodes others keep in its list.
TEST_F(AIRegistryTest, AnAIRemovedWhileListedLeavesNoListPointingAtIt) {
    hxAI* a = Body("0 0 0", 0, "a");
    hxAI* b = Body("0 100 0", 1, "b");
    hxAI* c = Body("0 200 0", 1, "c");
    ASSERT_TRUE(a && b && c);
    a->AddEnemy(b);
    b->AddEnemy(a);
    c->AddEnemy(b);
    // The answer does not matter here; the question is what puts the three into the think queue.
    for (hxAI* ai : {a, b, c}) registry.IsSimpleThink(ai);
    delete b;
    EXPECT_EQ(registry.FirstOfTeam(1), c);
    EXPECT_EQ(c->teamNode.NextOwner(), nullptr);
    EXPECT_EQ(a->enemyList.Num(), 0);
    EXPECT_EQ(c->enemyList.Num(), 0);
    EXPECT_FALSE(a->enemyNode.InList());
    EXPECT_EQ(registry.thinkQueue.Num(), 2);
    // Two entries are left and a frame step drops one. Nobody asks IsSimpleThink in between, so
    // the queue is not refilled and runs empty.
    registry.RunFrame();
    registry.RunFrame();
    EXPECT_EQ(registry.thinkQueue.Num(), 0);
}

// Saves the registry to memory and restores it into a second one, once without avoid spheres and
// once with two.
TEST_F(AIRegistryTest, TheRecordKeepsTeamsChatterAndAvoids) {
    hxAI* a = Body("0 0 0", 0, "a");
    hxAI* b = Body("0 100 0", 1, "b");
    ASSERT_TRUE(a && b);
    const struct {
        int avoids;
    } cases[] = {{0}, {2}};
    for (const auto& c : cases) {
        registry.Clear();
        // The values differ by index, so a mixed-up order or a swapped field shows: origins x = 0
        // and 1, radii 40 and 41, teams -1 and 0.
        for (int i = 0; i < c.avoids; i++) registry.AddAvoid(hxVec3(float(i), 2, 3), 40.0f + float(i), i - 1);
        registry.chatterTimes[1][11] = 4321;
        // The think queue's turns, b before a.
        b->registryNode.AddToEnd(registry.thinkQueue);
        a->registryNode.AddToEnd(registry.thinkQueue);
        hxFile_Memory out;
        std::vector<uint8_t> bytes;
        {
            hxSaveGame save(&out);
            save.AddObject(a);
            save.AddObject(b);
            registry.Save(&save);
            const auto* data = reinterpret_cast<const uint8_t*>(out.GetDataPtr());
            bytes.assign(data, data + out.Length());
        }
        wzAIRegistry restored;
        // Taken out of the fixture's team lists first, so that what is found in the restored lists
        // can come from the record alone.
        a->teamNode.Remove();
        b->teamNode.Remove();
        hxFile_Memory in("save");
        in.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&in);
        // The actors are registered in the same order as for saving, so the references in the
        // record lead back to the same two.
        restore.AddObject(a);
        restore.AddObject(b);
        restored.Restore(&restore);
        EXPECT_EQ(restored.FirstOfTeam(0), a);
        EXPECT_EQ(restored.FirstOfTeam(1), b);
        EXPECT_EQ(restored.chatterTimes[1][11], 4321);
        ASSERT_EQ(restored.thinkQueue.Num(), 2);
        EXPECT_EQ(restored.thinkQueue.First(), b);
        EXPECT_EQ(b->registryNode.NextOwner(), a);
        // The restored registry ends with this pass while a and b live on, so their nodes are
        // unlinked from its queue here and from its team lists further down.
        a->registryNode.Remove();
        b->registryNode.Remove();
        ASSERT_EQ(restored.avoids.Num(), c.avoids);
        if (c.avoids == 0) {
            // An empty record must not make the list allocate, not merely leave it with no
            // elements.
            EXPECT_EQ(restored.avoids.NumAllocated(), 0);
        }
        for (int i = 0; i < c.avoids; i++) {
            EXPECT_EQ(restored.avoids[i].origin, hxVec3(float(i), 2, 3));
            EXPECT_EQ(restored.avoids[i].team, i - 1);
        }
        a->teamNode.Remove();
        b->teamNode.Remove();
        // Back into the fixture's registry, so the next pass has both teams to save again.
        registry.AddToTeam(a);
        registry.AddToTeam(b);
    }
}

// ---- Blocked reachabilities over a loaded navigation file ------------------------------------------

class AIRegistryReachTest : public AIRegistryTest {
protected:
    void SetUp() override {
        AIRegistryTest::SetUp();
        savedManager = AASFileManager;
        AASFileManager = AASFileManagerService();
        // The navigation file is compiled from the arena's cells and stored under the name that
        // Init loads; both calls are given the same number, 4242.
        TestFileSystem().Put("maps/mp/arena.aas48", AASCompileText(AASArenaCells(), 4242));
        aas = std::make_unique<hxAASLocal>();
        ASSERT_TRUE(aas->Init("maps/mp/arena.aas48", 4242));
    }
    void TearDown() override {
        // The blocked entries were made for links inside aas, so they are dropped while it still
        // exists; the file manager is put back after aas is gone.
        registry.Clear();
        aas.reset();
        AASFileManager = savedManager;
        AIRegistryTest::TearDown();
    }
    // The reachabilities of the file, in area order.
    std::vector<hxAASReachability*> Reaches() {
        std::vector<hxAASReachability*> all;
        hxAASFile* file = aas->AreaFile();
        for (int area = 1; area < file->AreaCount(); area++) {
            for (const hxAASReachability* r = file->AreaAt(area).reach; r != nullptr; r = r->next) {
                all.push_back(const_cast<hxAASReachability*>(r));
            }
        }
        return all;
    }
    std::unique_ptr<hxAASLocal> aas;
    hxAASFileManager* savedManager = nullptr;
};

TEST_F(AIRegistryReachTest, ABlockedLinkIsReleasedAfterFiveSecondsOneEntryAFrame) {
    std::vector<hxAASReachability*> reaches = Reaches();
    ASSERT_GE(reaches.size(), 2u);
    hxAI* blocker = Body("0 0 0", 0, "blocker");
    ASSERT_NE(blocker, nullptr);
    gameLocal.gameTime = 1000;
    // No body to hold it: the link stays on.
    registry.MarkReachBlocked(aas.get(), reaches[0], {nullptr});
    EXPECT_TRUE(registry.blockedReaches.empty());
    EXPECT_EQ(reaches[0]->travelType & TFL_DISABLED, 0u);
    registry.MarkReachBlocked(aas.get(), reaches[0], {blocker});
    // The null among the blockers is dropped and the entry keeps the one real body; a list with
    // nothing but null made no entry at all.
    registry.MarkReachBlocked(aas.get(), reaches[1], {blocker, nullptr});
    ASSERT_EQ(registry.blockedReaches.size(), 2u);
    EXPECT_EQ(registry.blockedReaches[1].blockers.size(), 1u);
    // Blocked at 1000 and held for 5000 ms.
    EXPECT_EQ(registry.blockedReaches[0].expireTime, 6000);
    // Already off: nothing more.
    registry.MarkReachBlocked(aas.get(), reaches[0], {blocker});
    EXPECT_EQ(registry.blockedReaches.size(), 2u);
    EXPECT_NE(reaches[0]->travelType & TFL_DISABLED, 0u);

    // The expiry time itself is still inside the hold: release needs a later time, so both entries
    // stay at 6000 and the first goes at 6016.
    gameLocal.gameTime = 6000;
    registry.RunFrame();
    EXPECT_EQ(registry.blockedReaches.size(), 2u);
    gameLocal.gameTime = 6016;
    registry.RunFrame();
    EXPECT_EQ(registry.blockedReaches.size(), 1u);
    EXPECT_EQ(reaches[0]->travelType & TFL_DISABLED, 0u);
    // This entry has expired as well, but a frame step ends its look at the list with the first
    // release, so the link stays off until the next frame.
    EXPECT_NE(reaches[1]->travelType & TFL_DISABLED, 0u);
    gameLocal.gameTime = 6032;
    registry.RunFrame();
    EXPECT_TRUE(registry.blockedReaches.empty());
    EXPECT_EQ(reaches[1]->travelType & TFL_DISABLED, 0u);
}

// With the move drawing on, each entry looked at and kept shows a post 40 up from where its link
// starts and an arrow from each blocker; the entry released that frame is not drawn.
TEST_F(AIRegistryReachTest, KeptBlockedLinksAreDrawnWithMoveDebugging) {
    std::vector<hxAASReachability*> reaches = Reaches();
    ASSERT_GE(reaches.size(), 3u);
    hxAI* blocker = Body("0 0 0", 0, "blocker");
    hxAI* other = Body("0 300 0", 0, "other");
    ASSERT_TRUE(blocker && other);
    gameLocal.gameTime = 1000;
    // One blocker that has moved is enough to release an entry: other leaves its spot while
    // blocker stays where it was.
    registry.MarkReachBlocked(aas.get(), reaches[0], {blocker, other});
    registry.MarkReachBlocked(aas.get(), reaches[1], {other});
    registry.MarkReachBlocked(aas.get(), reaches[2], {blocker});
    other->physics->PlaceOrigin(hxVec3(0, 320, 0));   // the first two entries go, one a frame
    hxRecordingRenderWorld world;
    hxRenderWorld* const savedWorld = gameLocal.renderWorld;
    gameLocal.renderWorld = &world;
    ai_debugMove.SetBool(true);
    registry.RunFrame();
    EXPECT_TRUE(world.calls.empty());   // the first entry looked at is released
    // Back on its recorded spot before the second entry has been looked at. A move counts only at
    // the moment the entry is examined, so this one is kept and drawn.
    other->physics->PlaceOrigin(hxVec3(0, 300, 0));
    registry.RunFrame();
    ai_debugMove.SetBool(false);
    const std::vector<std::string> lines = CallsOf(world, "line");
    const std::vector<std::string> arrows = CallsOf(world, "arrow");
    // One post for each of the two kept links, and one arrow for each because both have a single
    // blocker.
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(arrows.size(), 2u);
    const hxVec3 start = reaches[1]->start;
    EXPECT_NE(lines[0].find("| " + recorders::V(start) + " | " + recorders::V(start + hxVec3(0, 0, 40)) + " | 0"),
              std::string::npos) << lines[0];
    // The arrow runs from the blocker's origin to the start of the link it holds.
    EXPECT_NE(arrows[0].find("| 0 300 0 | " + recorders::V(start) + " | 8 0"), std::string::npos) << arrows[0];
    EXPECT_NE(arrows[1].find("| 0 0 0 | " + recorders::V(reaches[2]->start) + " | 8 0"), std::string::npos) << arrows[1];
    world.calls.clear();
    registry.RunFrame();
    EXPECT_TRUE(world.calls.empty());   // drawing off
    gameLocal.renderWorld = savedWorld;
}

// The clock stays at 1000, far short of the expiry at 6000, so the releases here can come only
// from the blockers: a shift of 11 units for one and deletion for the other.
TEST_F(AIRegistryReachTest, ABlockerThatMovesOrGoesReleasesItsEntry) {
    std::vector<hxAASReachability*> reaches = Reaches();
    hxAI* blocker = Body("0 0 0", 0, "blocker");
    hxAI* other = Body("0 300 0", 0, "other");
    ASSERT_TRUE(blocker && other);
    gameLocal.gameTime = 1000;
    registry.MarkReachBlocked(aas.get(), reaches[0], {blocker});
    registry.MarkReachBlocked(aas.get(), reaches[1], {other});
    blocker->physics->PlaceOrigin(hxVec3(11, 0, 0));
    registry.RunFrame();
    EXPECT_EQ(registry.blockedReaches.size(), 1u);
    delete other;
    registry.RunFrame();
    EXPECT_TRUE(registry.blockedReaches.empty());
    // RunFrame also passes the think count to the debug display, and no AI has thought in this
    // test.
    EXPECT_EQ(debugHud.GetStateInt("ai_thinkCount"), 0);
}

}  // namespace

namespace {

TEST_F(AIRegistryTest, AlliesOfferTheirEnemiesAndTheNearestLiveTeammateAnswers) {
    hxAI* asker = Body("0 0 0", 0, "asker");
    hxAI* nearAlly = Body("100 0 0", 0, "near_ally");
    hxActor* farAlly = Body<hxActor>("300 0 0", 0, "far_ally");
    hxActor* target = Body<hxActor>("900 0 0", 1, "target");
    hxActor* other = Body<hxActor>("900 300 0", 1, "other");
    ASSERT_TRUE(asker && nearAlly && farAlly && target && other);
    // The same health for all, so that everyone counts as alive; other is then raised to 80 to be
    // the healthiest choice.
    for (hxEntity* e : std::initializer_list<hxEntity*>{asker, nearAlly, farAlly, target, other}) e->health = 50;
    other->health = 80;
    // The two allies offer enemies from different places: the near one its own current enemy, the
    // far one, a plain actor, those listed as holding it as their enemy.
    nearAlly->enemy.ent.Set(target);
    farAlly->AddEnemy(target);
    farAlly->AddEnemy(other);
    hxActor* ally = nullptr;
    EXPECT_EQ(registry.FindAllyEnemy(asker, 1000, false, false, ally), target);
    EXPECT_EQ(ally, nearAlly);
    // The near ally's enemy cleared: the far ally offers its healthiest one.
    nearAlly->enemy.fl.dead = true;
    EXPECT_EQ(registry.FindAllyEnemy(asker, 1000, false, false, ally), other);
    EXPECT_EQ(ally, farAlly);
    // Out of range nobody answers.
    EXPECT_EQ(registry.FindAllyEnemy(asker, 300, false, false, ally), nullptr);
    // The ally of the previous call must be cleared when nobody answers, so a caller does not pair
    // an old ally with no enemy.
    EXPECT_EQ(ally, nullptr);

    // Distance is measured from the given point, not from the asker: the far ally is 50 from it
    // and the near one 150. That is why a range of 40 finds nobody below.
    EXPECT_EQ(registry.NearestTeammate(asker, hxVec3(250, 0, 0), false, 1000, false, false), farAlly);
    EXPECT_EQ(registry.NearestTeammate(asker, hxVec3(250, 0, 0), false, 40, false, false), nullptr);
    farAlly->health = 0;
    EXPECT_EQ(registry.NearestTeammate(asker, hxVec3(250, 0, 0), false, 1000, false, false), nearAlly);

    // The team's enemies near: the far ally is dead, the asker's own enemy list is empty.
    EXPECT_FALSE(registry.TeamEngagedNear(asker, 1000, 0, false));
    farAlly->health = 50;
    EXPECT_TRUE(registry.TeamEngagedNear(asker, 1000, 0, false));
    // The far ally, the one with enemies listed, is 300 from the asker and outside this range.
    EXPECT_FALSE(registry.TeamEngagedNear(asker, 200, 0, false));
    EXPECT_FALSE(registry.TeamEngagedNear(asker, 1000, 500, false));
}

TEST_F(AIRegistryTest, TheSpeedLinePrintsWhenAIsThoughtAndTheCountReachesTheDebugHud) {
    ai_speeds.SetBool(true);
    // Clears what was printed before, so a match or its absence speaks for the calls that follow.
    // With a think count of zero nothing is printed even though the variable is on.
    TestCommon().Clear();
    registry.RunFrame();
    EXPECT_EQ(TestCommon().printed.find("ai:"), std::string::npos);
    registry.thinkCount = 3;
    gameLocal.frameNum = 42;
    registry.RunFrame();
    EXPECT_NE(TestCommon().printed.find("ai:    42  n: 3 s: 0 all: 0.00 t: 0.00 e: 0.00 m:    0\n"), std::string::npos)
        << TestCommon().printed;
    // The count covers one frame: RunFrame reports it and sets it back to zero.
    EXPECT_EQ(registry.thinkCount, 0);
    ai_speeds.SetBool(false);
    // With the printing off the count still reaches the debug display.
    registry.thinkCount = 5;
    registry.RunFrame();
    EXPECT_EQ(debugHud.GetStateInt("ai_thinkCount"), 5);
}

}  // namespace
