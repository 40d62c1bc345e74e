// The game frame through the game interface: the clock against the engine's frame counter, the
// session command, gravity, the clients' PVSs and the active entities' thinks.
#include "baselib/containers/CmdArgs.h"
#include "framework/BSEManager.h"
#include "framework/aas/AASFileLocal.h"
#include "matchmod/physics/Physics_Parametric.h"
#include "matchmod/physics/Physics_Player.h"
#include "renderer/RenderSystemLocal.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameReliable.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AI.h"
#include "tests/support/EngineRecorders.h"
#include "tests/matchmod/LoadedMapFixture.h"
#include "tests/matchmod/TestMaps.h"
#include "tests/support/AASMaps.h"
#include "tests/support/TestFileSystem.h"

#include <memory>

#include <cstring>
#include <string>

namespace {

// Thinks until it has thought `thinkLimit` times, noting what the frame had built by then.
class FrameProbe : public hxEntity {
    HX_CLASS_PROTOTYPE(FrameProbe)

public:
    void Spawn() {
        EnableThinking(1);
        cinematic = spawnArgs.GetBool("cinematic");
        thinkLimit = spawnArgs.GetInt("thinkLimit", "-1");
    }
    void FrameUpdate() override {
        hxEntity::FrameUpdate();
        thinks++;
        playerPVS = gameLocal.playerPVS;
        freePlayerPVS = gameLocal.freePlayerPVS;
        for (int i = 0; i < 3; i++) clientPVS[i] = gameLocal.clientPVS[i];
        seenByClient0 = AreasOf(gameLocal.clientPVS[0]);
        connected = AreasOf(gameLocal.playerConnectedAreas);
        thinking = gameLocal.currentThinkingEntity;
        eventsWaiting = gameLocal.eventQueue.Num();
        if (thinks == thinkLimit) DisableThinking(1);
    }

    // Bit n for area n of a handle's PVS, of the first 32 areas.
    static uint32_t AreasOf(hxPVSHandle handle) {
        uint32_t bits = 0;
        if (handle.index < 0) return bits;
        for (int a = 0; a < gameLocal.gamePVS.AreaCount() && a < 32; a++) {
            if (gameLocal.gamePVS.InCurrentPVS(handle, a)) bits |= 1u << a;
        }
        return bits;
    }

    int thinks = 0;
    int thinkLimit = -1;
    uint32_t seenByClient0 = 0;
    uint32_t connected = 0;
    hxPVSHandle playerPVS;
    bool freePlayerPVS = false;
    hxPVSHandle clientPVS[3];
    hxEntity* thinking = nullptr;
    int eventsWaiting = -1;
};

HX_CLASS_DECLARATION(hxEntity, FrameProbe)

// Notes its name in a shared log as it thinks, and in the frame the test names changes the
// active list: starts another thinking, deletes another, or stops its own thinking.
class OrderProbe : public hxEntity {
    HX_CLASS_PROTOTYPE(OrderProbe)

public:
    void Spawn() {
        if (!spawnArgs.GetBool("idle")) EnableThinking(1);
    }
    void FrameUpdate() override {
        hxEntity::FrameUpdate();
        log += NameText();
        log += " ";
        if (frame == startAt) other->EnableThinking(1);
        if (frame == deleteAt) delete other;
        if (frame == stopAt) DisableThinking(1);
    }

    static inline std::string log;
    static inline int frame = 0;
    hxEntity* other = nullptr;
    int startAt = -1;
    int deleteAt = -1;
    int stopAt = -1;
};

HX_CLASS_DECLARATION(hxEntity, OrderProbe)

class GameFrameTest : public LoadedMapFixture {
protected:
    void SetUp() override {
        LoadedMapFixture::SetUp();
        decls.DefineEntity("probe", {{"spawnclass", "FrameProbe"}});
    }
    // A map of the world and the probes, each with its extra pairs.
    void LoadProbes(const std::vector<MapPairs>& probes) {
        std::vector<MapPairs> ents{{{"classname", "worldspawn"}}};
        for (size_t i = 0; i < probes.size(); i++) {
            MapPairs pairs{{"classname", "probe"}, {"name", "probe" + std::to_string(i)}};
            pairs.insert(pairs.end(), probes[i].begin(), probes[i].end());
            ents.push_back(pairs);
        }
        PutMap("probes", ents);
        ASSERT_EQ(Load("maps/probes"), "");
    }
    FrameProbe* Probe(int i) const {
        return static_cast<FrameProbe*>(gameLocal.FindEntity(("probe" + std::to_string(i)).c_str()));
    }
    // One frame with the game's own frame counter as the engine's.
    hxGameReturn Frame() { return game->RunFrame(cmds, 0, true, gameLocal.frameNum); }

    // Physics installed on probes; they outlive the map's entities.
    template <typename P>
    P* Install(hxEntity* entity) {
        bodies.push_back(std::make_unique<P>());
        P* physics = static_cast<P*>(bodies.back().get());
        physics->SetOwnerEntity(entity);
        entity->InstallPhysics(physics);
        return physics;
    }
    // The probes among the active entities, in list order.
    std::string ActiveOrder() const {
        std::string order;
        for (hxEntity* e = gameLocal.activeEntities.First(); e != nullptr; e = e->activeNode.NextOwner()) {
            if (std::string(e->NameText()).rfind("probe", 0) != 0) continue;
            order += e->NameText();
            order += " ";
        }
        return order;
    }

    hxUserCmd* cmds = nullptr;
    std::vector<std::unique_ptr<hxPhysics>> bodies;
};

// Notes the frame calls the game makes on the engine's effects manager.
class RecordingBSE : public wzBSEManager {
public:
    void StartFrame() override { calls += "start "; }
    void EndFrame() override { calls += "end "; }
    std::string calls;
};

TEST_F(GameFrameTest, ClockFollowsTheEnginesFrameCounter) {
    const struct {
        int engineAhead;   // the engine's counter minus the game's
        int frames;        // frames the game's counter moves
        int msec;          // game time the call adds
        int warnings;
        bool thinks;
    } cases[] = {
        {0, 1, 16, 0, true},
        {3, 4, 64, 1, true},   // catches up 3 frames and runs 1
        {-1, 0, 0, 1, false},  // behind: an empty record, no frame
    };
    for (const auto& c : cases) {
        LoadProbes({{}});
        // Frames already run, so that the engine's counter can be behind.
        for (int i = 0; i < 2; i++) Frame();
        gameLocal.sessionCommand = "pending";
        const int frameNum = gameLocal.frameNum;
        const int gameTime = gameLocal.gameTime;
        const int thinks = Probe(0)->thinks;
        TestCommon().Clear();

        const hxGameReturn ret = game->RunFrame(cmds, 0, true, frameNum + c.engineAhead);
        EXPECT_EQ(gameLocal.frameNum - frameNum, c.frames) << c.engineAhead;
        EXPECT_EQ(gameLocal.gameTime - gameTime, c.msec) << c.engineAhead;
        EXPECT_EQ(gameLocal.previousTime, c.thinks ? gameLocal.gameTime - 16 : gameTime - 16) << c.engineAhead;
        EXPECT_EQ(Probe(0)->thinks - thinks, c.thinks ? 1 : 0) << c.engineAhead;
        ASSERT_EQ(static_cast<int>(TestCommon().warnings.size()), c.warnings) << c.engineAhead;
        if (c.warnings > 0) {
            const std::string expected = "core and game frame counters are out of sync: " +
                                         std::to_string(frameNum + c.engineAhead) + "/" + std::to_string(frameNum);
            EXPECT_NE(TestCommon().warnings[0].find(expected), std::string::npos) << TestCommon().warnings[0];
        }
        if (c.thinks) {
            EXPECT_STREQ(ret.sessionCommand, "pending");
        } else {
            const hxGameReturn empty{};
            EXPECT_EQ(std::memcmp(&ret, &empty, sizeof(ret)), 0);
            EXPECT_EQ(gameLocal.sessionCommand, "pending");
        }
        gameLocal.ShutdownMap();
    }
    // An engine that keeps no count (-1: a map's settling frames, a game tic without a network
    // role) runs the frame and warns of nothing.
    LoadProbes({{}});
    for (int i = 0; i < 2; i++) Frame();
    const int frameNum = gameLocal.frameNum;
    const int thinks = Probe(0)->thinks;
    TestCommon().Clear();
    (void)game->RunFrame(cmds, 0, true, -1);
    EXPECT_EQ(gameLocal.frameNum, frameNum + 1);
    EXPECT_EQ(Probe(0)->thinks, thinks + 1);
    EXPECT_TRUE(TestCommon().warnings.empty());
    gameLocal.ShutdownMap();
}

// The entity network events that fell due reach their entities before the entities think.
TEST_F(GameFrameTest, DueEntityNetworkEventsAreDeliveredBeforeTheThinks) {
    LoadProbes({{}});
    FrameProbe* probe = Probe(0);
    ASSERT_NE(probe, nullptr);
    hxEntityNetEvent* event = gameLocal.eventQueue.Alloc();
    event->spawnId = gameLocal.GetSpawnId(probe);
    event->time = gameLocal.gameTime;
    gameLocal.eventQueue.Append(event);
    Frame();
    EXPECT_EQ(probe->thinks, 1);
    EXPECT_EQ(probe->eventsWaiting, 0);
    EXPECT_EQ(gameLocal.eventQueue.Num(), 0);
}

TEST_F(GameFrameTest, SessionCommandReachesTheEngineCutTo1023) {
    ASSERT_EQ(LoadSmallMap(), "");
    gameLocal.sessionCommand = std::string(1500, 'c').c_str();
    hxGameReturn ret = Frame();
    EXPECT_EQ(std::strlen(ret.sessionCommand), 1023u);
    EXPECT_EQ(std::string(ret.sessionCommand), std::string(1023, 'c'));
    EXPECT_EQ(ret.consistencyHash, 0);
    EXPECT_EQ(gameLocal.sessionCommand, "");
    ret = Frame();
    EXPECT_STREQ(ret.sessionCommand, "");
}

TEST_F(GameFrameTest, GravityVariableOfZeroBecomesOne) {
    const struct {
        hxCVar* variable;
        bool multiplayer;
        float value;
        float kept;
    } cases[] = {
        {&g_mp_gravity, true, 0.0f, 1.0f},
        {&g_mp_gravity, true, 400.0f, 400.0f},
        {&g_gravity, false, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(LoadSmallMap(), "");
        gameLocal.isMultiplayer = c.multiplayer;
        c.variable->SetFloat(c.value);
        Frame();
        EXPECT_EQ(c.variable->FloatValue(), c.kept) << c.variable->GetName();
        EXPECT_EQ(gameLocal.gravity.x, 0.0f);
        EXPECT_EQ(gameLocal.gravity.y, 0.0f);
        EXPECT_EQ(gameLocal.gravity.z, -c.kept) << c.variable->GetName();
        EXPECT_FALSE(c.variable->IsModified());
        gameLocal.isMultiplayer = true;
        c.variable->SetString(c.variable == &g_gravity ? "1066" : "800");
        c.variable->ClearModified();
        gameLocal.ShutdownMap();
    }
}

TEST_F(GameFrameTest, ClientsWithAGapMergeTheirPVSsAndTheFrameFreesThem) {
    LoadProbes({{}});
    game->SpawnPlayer(0);
    game->SpawnPlayer(2);
    ASSERT_EQ(gameLocal.numClients, 3);
    Frame();
    const FrameProbe* probe = Probe(0);
    EXPECT_GE(probe->clientPVS[0].index, 0);
    EXPECT_EQ(probe->clientPVS[1].index, -1);
    EXPECT_GE(probe->clientPVS[2].index, 0);
    EXPECT_TRUE(probe->freePlayerPVS);
    EXPECT_GE(probe->playerPVS.index, 0);
    EXPECT_NE(probe->playerPVS.index, probe->clientPVS[0].index);
    EXPECT_NE(probe->playerPVS.index, probe->clientPVS[2].index);
    EXPECT_EQ(probe->thinking, probe);
    EXPECT_EQ(gameLocal.currentThinkingEntity, nullptr);
    EXPECT_EQ(gameLocal.playerPVS.index, -1);
    EXPECT_EQ(gameLocal.playerConnectedAreas.index, -1);
    for (const hxPVSHandle& handle : gameLocal.clientPVS) EXPECT_EQ(handle.index, -1);
    // Every slot a frame takes is given back: more frames than slots run without an error.
    TestCommon().Clear();
    for (int i = 0; i < 2 * hxPVS::MAX_CURRENT_PVS; i++) Frame();
    EXPECT_TRUE(TestCommon().errors.empty());

    // One client: its own PVS is the players' PVS.
    delete gameLocal.entities[2];
    Frame();
    EXPECT_FALSE(probe->freePlayerPVS);
    EXPECT_EQ(probe->playerPVS.index, probe->clientPVS[0].index);
    EXPECT_EQ(probe->clientPVS[2].index, -1);
}

TEST_F(GameFrameTest, AClientsPVSIsThatOfTheAreasOfItsView) {
    // Maps of the generator with a probe and a spot in place of their own entities; the players
    // stand at the origin, in the first room.
    const struct {
        const char* map;
        int closedPortal;
        uint32_t seen;
        uint32_t connected;
    } cases[] = {
        {"apart", 0, 0x1, 0x1},
        {"joined", 0, 0x3, 0x3},
        // A sees B and C around the corner; D, beyond C, only walking.
        {"ring", 0, 0x7, 0xF},
        {"ring", 2, 0x3, 0x3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " " + std::to_string(c.closedPortal));
        PutTestMap(c.map, false);
        PutMap(std::string("pvs/") + c.map, {{{"classname", "worldspawn"}}, {{"classname", "probe"}, {"name", "probe0"}}});
        ASSERT_EQ(Load((std::string("maps/pvs/") + c.map).c_str()), "");
        if (c.closedPortal != 0) renderWorld.SetPortalState(c.closedPortal, PS_BLOCK_VIEW);
        game->SpawnPlayer(0);
        Frame();
        EXPECT_EQ(Probe(0)->seenByClient0, c.seen);
        EXPECT_EQ(Probe(0)->connected, c.connected);
        gameLocal.ShutdownMap();
    }
}

TEST_F(GameFrameTest, ASpectatorSeesFromTheClientItFollows) {
    ASSERT_EQ(LoadSmallMap(), "");
    for (int i = 0; i < 3; i++) game->SpawnPlayer(i);
    delete gameLocal.entities[2];
    hxPlayer* player = static_cast<hxPlayer*>(gameLocal.entities[0]);
    const struct {
        bool spectating;
        int followed;
        int view;
    } cases[] = {
        {true, 1, 1}, {false, 1, 0}, {true, 0, 0}, {true, 2, 0}, {true, -1, 0}, {true, 32, 0},
    };
    for (const auto& c : cases) {
        player->spectating = c.spectating;
        player->followedClient = c.followed;
        EXPECT_EQ(gameLocal.FollowedView(player), gameLocal.entities[c.view]) << c.spectating << " " << c.followed;
    }
    EXPECT_EQ(gameLocal.FollowedView(nullptr), nullptr);
}

TEST_F(GameFrameTest, ThinkersLeaveTheListAndACinematicFreezesOthers) {
    LoadProbes({{{"thinkLimit", "2"}}, {}, {{"cinematic", "1"}}});
    // Every entity comes out of its spawn waiting for its first visual update.
    EXPECT_EQ(gameLocal.activeEntities.Num(), gameLocal.spawnedEntities.Num());
    for (int i = 0; i < 3; i++) Frame();
    EXPECT_EQ(Probe(0)->thinks, 2);
    EXPECT_EQ(Probe(1)->thinks, 3);
    EXPECT_EQ(gameLocal.activeEntities.Num(), 2);
    EXPECT_EQ(gameLocal.numEntitiesToDeactivate, 0);

    g_cinematic.SetBool(true);
    gameLocal.inCinematic = true;
    Frame();
    EXPECT_EQ(Probe(1)->thinks, 3);
    EXPECT_EQ(Probe(2)->thinks, 4);
    g_cinematic.SetBool(false);
    gameLocal.inCinematic = false;
    Frame();
    EXPECT_EQ(Probe(1)->thinks, 4);
}

// The player keeps reading its commands while a cinematic freezes the rest: its think skips
// the cinematic and drives the view.
TEST_F(GameFrameTest, APlayerThinksThroughACinematic) {
    LoadProbes({{}});
    game->SpawnPlayer(0);
    hxPlayer* player = static_cast<hxPlayer*>(gameLocal.entities[0]);
    ASSERT_NE(player, nullptr);
    // The view angles of the command: the cinematic takes the moves away, not the look.
    hxUserCmd commands[MAX_CLIENTS + 1] = {};
    g_cinematic.SetBool(true);
    gameLocal.inCinematic = true;
    const int probeThinks = Probe(0)->thinks;
    for (const int16_t yaw : {int16_t(4096), int16_t(-2048)}) {
        commands[0].angles[1] = yaw;
        (void)game->RunFrame(commands, 0, true, gameLocal.frameNum);
        EXPECT_EQ(player->usercmd.angles[1], yaw);
    }
    EXPECT_EQ(Probe(0)->thinks, probeThinks);
    g_cinematic.SetBool(false);
    gameLocal.inCinematic = false;
}

TEST_F(GameFrameTest, ThinksFollowTheActiveListAsTheThinksChangeIt) {
    decls.DefineEntity("order_probe", {{"spawnclass", "OrderProbe"}});
    std::vector<MapPairs> ents{{{"classname", "worldspawn"}}};
    for (int i = 0; i < 6; i++) {
        ents.push_back({{"classname", "order_probe"}, {"name", "p" + std::to_string(i)}, {"idle", i == 5 ? "1" : "0"}});
    }
    PutMap("order", ents);
    ASSERT_EQ(Load("maps/order"), "");
    const auto probe = [](int i) {
        return static_cast<OrderProbe*>(gameLocal.FindEntity(("p" + std::to_string(i)).c_str()));
    };
    // p1 starts p5 (it joins the end and thinks in the same frame), p2 deletes p4 further on,
    // p0 stops and leaves the list after its think, p3 starts p0 again behind p5.
    probe(1)->startAt = 2;
    probe(1)->other = probe(5);
    probe(2)->deleteAt = 3;
    probe(2)->other = probe(4);
    probe(0)->stopAt = 4;
    probe(3)->startAt = 5;
    probe(3)->other = probe(0);
    const char* const expected[] = {
        "p0 p1 p2 p3 p4 p5 ",      // every spawn waits for its first visual update
        "p0 p1 p2 p3 p4 ",         // p5 was swept out
        "p0 p1 p2 p3 p4 p5 ",
        "p0 p1 p2 p3 p5 ",
        "p0 p1 p2 p3 p5 ",
        "p1 p2 p3 p5 p0 ",
        "p1 p2 p3 p5 p0 ",
    };
    for (int f = 0; f < int(std::size(expected)); f++) {
        OrderProbe::frame = f;
        OrderProbe::log.clear();
        Frame();
        EXPECT_EQ(OrderProbe::log, expected[f]) << "frame " << f;
    }
    OrderProbe::log.clear();
}

TEST_F(GameFrameTest, TimedThinksAtTheLimitArePrintedAndFastOnesNot) {
    LoadProbes({{{"origin", "8 16 4"}}});
    g_timeEntities.SetFloat(1000.0f);
    Frame();
    EXPECT_FALSE(Printed(": entity 'probe0'"));
    g_timeEntities.SetFloat(0.000001f);
    Frame();
    // Where it is: its physics origin.
    EXPECT_TRUE(Printed(std::to_string(gameLocal.gameTime) + ": entity 'probe0' [8.00 16.00 4.00]: ")) << TestCommon().printed;
    g_timeEntities.SetFloat(0.0f);
}

TEST_F(GameFrameTest, MastersThinkBeforeWhatIsBoundToThem) {
    LoadProbes({{}, {}, {}});
    // 0 is bound to 1, 1 to 2: the top master thinks first.
    Probe(0)->AttachTo(Probe(1), true);
    Probe(1)->AttachTo(Probe(2), true);
    gameLocal.sortBindTeams = true;
    Frame();
    std::string order;
    for (hxEntity* e = gameLocal.activeEntities.First(); e != nullptr; e = e->activeNode.NextOwner()) {
        order += e->NameText();
        order += " ";
    }
    EXPECT_EQ(order, "probe2 probe1 probe0 ");
    EXPECT_FALSE(gameLocal.sortBindTeams);
}

TEST_F(GameFrameTest, SkippedCinematicRunsFramesUntilItsStopTime) {
    ASSERT_EQ(LoadSmallMap(), "");
    Frame();
    const int frameNum = gameLocal.frameNum;
    gameLocal.skipCinematic = true;
    gameLocal.cinematicMaxSkipTime = gameLocal.gameTime + 10000;
    gameLocal.cinematicStopTime = gameLocal.gameTime + 3 * 16;
    TestCommon().Clear();
    hxRecordingSoundSystem sounds;
    hxSoundSystem* const savedSound = soundSystem;
    soundSystem = &sounds;
    hxGameReturn ret = Frame();
    soundSystem = savedSound;
    EXPECT_EQ(gameLocal.frameNum - frameNum, 3);
    EXPECT_TRUE(ret.syncNextGameFrame);
    EXPECT_FALSE(gameLocal.skipCinematic);
    // The skipped scene's sounds stop and the sound comes back on.
    EXPECT_EQ(sounds.emitterStops, 1);
    ASSERT_FALSE(sounds.mutes.empty());
    EXPECT_FALSE(sounds.mutes.back());
    EXPECT_TRUE(TestCommon().warnings.empty());

    // A cinematic that never ends stops at its longest skip.
    gameLocal.skipCinematic = true;
    gameLocal.inCinematic = true;
    gameLocal.cinematicMaxSkipTime = gameLocal.gameTime + 5 * 16;
    ret = Frame();
    EXPECT_FALSE(ret.syncNextGameFrame);
    EXPECT_EQ(WarningsWith("Exceeded maximum cinematic skip length.  Cinematic may be looping infinitely."), 1);
    gameLocal.inCinematic = false;
}

}  // namespace

namespace {

// A server runs no registry frame step, yet a link its monsters blocked comes back once the
// blocker moves or five seconds pass: before, it stayed off for the rest of the map, and every
// route through it failed.
TEST_F(GameFrameTest, AServersFrameSwitchesABlockedLinkOnWhenItsBlockEnds) {
    hxAASFileManager* savedManager = AASFileManager;
    AASFileManager = AASFileManagerService();
    TestFileSystem().Put("maps/mp/arena.aas48", AASCompileText(AASArenaCells(), 4242));
    auto aas = std::make_unique<hxAASLocal>();
    ASSERT_TRUE(aas->Init("maps/mp/arena.aas48", 4242));
    hxAASFile* file = aas->AreaFile();
    std::vector<hxAASReachability*> reaches;
    for (int area = 1; area < file->AreaCount(); area++) {
        for (const hxAASReachability* r = file->AreaAt(area).reach; r != nullptr; r = r->next) {
            reaches.push_back(const_cast<hxAASReachability*>(r));
        }
    }
    ASSERT_GE(reaches.size(), 2u);

    LoadProbes({{}, {}});
    gameLocal.isMultiplayer = true;
    Frame();
    // One blocker stays, the other moves off; then the first's five seconds run out.
    aiRegistry.MarkReachBlocked(aas.get(), reaches[0], {Probe(0)});
    aiRegistry.MarkReachBlocked(aas.get(), reaches[1], {Probe(1)});
    ASSERT_EQ(aiRegistry.blockedReaches.size(), 2u);
    const int expire = aiRegistry.blockedReaches[0].expireTime;
    Frame();
    EXPECT_EQ(aiRegistry.blockedReaches.size(), 2u);
    EXPECT_NE(reaches[0]->travelType & TFL_DISABLED, 0u);
    Probe(1)->physics->PlaceOrigin(hxVec3(0, 20, 0));
    Frame();
    ASSERT_EQ(aiRegistry.blockedReaches.size(), 1u);
    EXPECT_EQ(reaches[1]->travelType & TFL_DISABLED, 0u);
    EXPECT_NE(reaches[0]->travelType & TFL_DISABLED, 0u);
    while (gameLocal.gameTime <= expire) Frame();
    Frame();
    EXPECT_TRUE(aiRegistry.blockedReaches.empty());
    EXPECT_EQ(reaches[0]->travelType & TFL_DISABLED, 0u);

    aiRegistry.Clear();
    aas.reset();
    AASFileManager = savedManager;
}

// Pushers go first, movers before actors, each team by its master; what pushes nothing stays.
TEST_F(GameFrameTest, PushersMoveToTheFrontMoversFirst) {
    LoadProbes({{}, {}, {}, {}, {}});
    Install<hxPhysics_Parametric>(Probe(1));
    Install<hxPhysics_Player>(Probe(3));
    // A team whose bound member is the mover: the master moves, not the member.
    Probe(4)->AttachTo(Probe(2), true);
    Install<hxPhysics_Parametric>(Probe(4));
    gameLocal.sortBindTeams = false;
    ASSERT_EQ(ActiveOrder(), "probe0 probe1 probe2 probe3 probe4 ");
    gameLocal.sortPushers = true;
    gameLocal.SortActiveEntities();
    EXPECT_EQ(ActiveOrder(), "probe2 probe1 probe3 probe0 probe4 ");
    EXPECT_FALSE(gameLocal.sortPushers);
    // The physics go while their owners are still there.
    for (int i : {1, 3, 4}) Probe(i)->InstallPhysics(nullptr);
    bodies.clear();
}

// The render world keeps the local player's view as it stood before the frame's thinks, and
// the effects manager's frame wraps only the last frame of an engine pass.
TEST_F(GameFrameTest, TheLocalViewReachesTheRenderWorldAndEffectsFrameTheLastFrame) {
    ASSERT_EQ(LoadSmallMap(), "");
    game->SpawnPlayer(0);
    gameLocal.localClientNum = 0;
    hxPlayer* player = static_cast<hxPlayer*>(gameLocal.entities[0]);
    player->BuildRenderView();
    player->renderView->viewOrigin = hxVec3(1, 2, 3);
    tr.primaryRenderView = hxRenderViewParms{};
    RecordingBSE recorder;
    wzBSEManager* savedBse = bse;
    bse = &recorder;
    Frame();
    EXPECT_EQ(tr.primaryRenderView.viewOrigin, hxVec3(1, 2, 3));
    EXPECT_EQ(recorder.calls, "start end ");
    game->RunFrame(cmds, 0, false, gameLocal.frameNum);
    EXPECT_EQ(recorder.calls, "start end ");
    bse = savedBse;
    tr.primaryRenderView = hxRenderViewParms{};
}

// A player's own camera decides what its client sees, before anything it follows.
TEST_F(GameFrameTest, APlayersCameraGivesItsClientsPVS) {
    PutTestMap("apart", false);
    PutMap("pvs/apart", {{{"classname", "worldspawn"}}, {{"classname", "probe"}, {"name", "probe0"}},
                         {{"classname", "probe"}, {"name", "probe1"}}});
    ASSERT_EQ(Load("maps/pvs/apart"), "");
    hxVec3 inB(0, 0, 0);
    for (float x = 0.0f; x < 8192.0f && renderWorld.PointInArea(inB) != 1; x += 32.0f) inB.Set(x, 64.0f, 64.0f);
    ASSERT_EQ(renderWorld.PointInArea(inB), 1);
    Probe(1)->physics->PlaceOrigin(inB);
    game->SpawnPlayer(0);
    Frame();
    EXPECT_EQ(Probe(0)->seenByClient0, 0x1u);
    static_cast<hxPlayer*>(gameLocal.entities[0])->cameraViewEntity.Set(Probe(1));
    Frame();
    EXPECT_EQ(Probe(0)->seenByClient0, 0x2u);
}

// A slow think's colour: beyond green at the limit, red from three times it.
TEST_F(GameFrameTest, ASlowThinkIsColouredByItsTime) {
    const struct {
        double ms;
        float green;
    } cases[] = {{10.0, 2.0f}, {20.0, 1.0f}, {25.0, 0.5f}, {29.0, 0.1f}, {30.0, 0.0f}, {100.0, 0.0f}};
    for (const auto& c : cases) {
        const hxVec4 color = SlowThinkColor(c.ms, 10.0f);
        EXPECT_FLOAT_EQ(color.x, 1.0f) << c.ms;
        EXPECT_NEAR(color.y, c.green, 1e-5f) << c.ms;
        EXPECT_EQ(color.z, 0.0f) << c.ms;
        EXPECT_EQ(color.w, 1.0f) << c.ms;
    }
    LoadProbes({{}});
    g_timeEntities.SetFloat(0.000001f);
    Frame();
    g_timeEntities.SetFloat(0.0f);
    EXPECT_EQ(Probe(0)->debugThinkUntil, gameLocal.gameTime + 2000);
}

}  // namespace
