// Unreliable game messages: who gets them queued, the demo slot's headed copies, the client's
// reading of one message, the hitscan record, voice forwarding, and the least connection side.
#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/game/GameNetwork.h"
#include "matchmod/game/GameSnapshot.h"
#include "matchmod/player/Player.h"
#include "framework/UsercmdGen.h"
#include "tests/matchmod/game/GameFixture.h"
#include "matchmod/entity/ClientEffect.h"
#include "tests/support/ClassLimitBSE.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/PortalWorld.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <vector>

// Records the client events it is handed.
class EventTestEntity : public hxEntity {
    HX_CLASS_PROTOTYPE(EventTestEntity)

public:
    bool HandleClientEvent(int event, int time, const hxBitMsg& msg) override {
        handled.push_back({event, time, const_cast<hxBitMsg&>(msg).ReadBits(8)});
        return true;
    }
    struct Event {
        int event, time, parameter;
    };
    std::vector<Event> handled;
};
HX_CLASS_DECLARATION(hxEntity, EventTestEntity)

namespace {

class GameNetworkTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        gameLocal.ResetNetworkState();
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        gameLocal.isListenServer = true;
        // Areas without portals; every view stands in area 0.
        world.boxAreas = {0};
        gameLocal.gamePVS.Init(&world);
    }
    void TearDown() override {
        gameLocal.gamePVS.Release();
        gameLocal.FreeNetworkState();
        GameFixture::TearDown();
    }

    // Players 0..count-1 in game, each with a current PVS, and the local client 0.
    void Players(int count) {
        for (int i = 0; i < count; i++) {
            players[i] = Spawn<hxPlayer>({{"spawn_entnum", std::to_string(i).c_str()}});
            // A match's player starts among the spectators; these are in play.
            players[i]->spectating = false;
            // Every area in sight.
            gameLocal.clientPVS[i] = gameLocal.gamePVS.AllocCurrentPVS(0, PVS_IGNORE_PORTAL_STATE);
        }
        gameLocal.numClients = count;
        gameLocal.localClientNum = 0;
    }
    hxPortalWorld world{8};
    int Queued(int slot) { return gameSnapshots.Slot(slot).unreliableMessages.GetTotalSize(); }
    // The records of a slot's queue, as bytes.
    std::vector<std::string> Records(int slot) {
        std::vector<std::string> out;
        uint8_t data[MAX_UNRELIABLE_MESSAGE];
        int32_t length = 0;
        while (gameSnapshots.Slot(slot).unreliableMessages.Get(data, sizeof(data), length, false))
            out.emplace_back(reinterpret_cast<const char*>(data), size_t(length));
        return out;
    }
    hxBitMsg Message(std::initializer_list<std::pair<int32_t, int>> fields) {
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        for (const auto& [value, bits] : fields) msg.WriteBits(value, bits);
        msg.BeginReading();
        return msg;
    }

    hxPlayer* players[MAX_CLIENTS] = {};
    uint8_t buffer[1024];
    hxBitMsg msg;
};

TEST_F(GameNetworkTest, MessageWithoutAreasReachesEveryClientButTheLocalOneAndThoseNotYetInTheGame) {
    Players(4);
    gameLocal.clientPVS[3] = hxPVSHandle{};   // not yet in the game
    gameLocal.SendUnreliableMessagePVS(Message({{2, 8}, {77, 8}}), nullptr, -1, -1);
    EXPECT_EQ(Queued(0), 0);
    EXPECT_EQ(Records(1), std::vector<std::string>{std::string("\x02\x4d", 2)});
    EXPECT_GT(Queued(2), 0);
    EXPECT_EQ(Queued(3), 0);
    EXPECT_EQ(Queued(SNAPSHOT_SLOT_REPEATER), 0);   // no demo is recorded
}

TEST_F(GameNetworkTest, OnADedicatedServerClientZeroIsNotTheLocalClient) {
    Players(2);
    gameLocal.isListenServer = false;
    gameLocal.SendUnreliableMessagePVS(Message({{2, 8}}), nullptr, -1, -1);
    gameLocal.ServerSendUnreliableMessageToClient(Message({{2, 8}}), 0);
    EXPECT_EQ(Records(0).size(), 2u);
    EXPECT_EQ(Records(1).size(), 1u);
}

TEST_F(GameNetworkTest, AnEntitysMessageStaysInItsInstanceAndTheDemoCopyCarriesTheAreas) {
    Players(3);
    players[2]->instance = 1;
    hxEntity* source = Spawn<hxEntity>();
    gameLocal.demoState = 1;
    gameLocal.serverDemo = true;
    gameLocal.SendUnreliableMessagePVS(Message({{9, 8}}), source, 5, -1);
    EXPECT_GT(Queued(1), 0);
    EXPECT_EQ(Queued(2), 0);
    const std::vector<std::string> demo = Records(SNAPSHOT_SLOT_REPEATER);
    ASSERT_EQ(demo.size(), 1u);
    // Header type 1 with both areas (-1 for none), then the message.
    EXPECT_EQ(demo[0], std::string("\x01\x05\x00\x00\x00\xff\xff\xff\xff\x09", 10));

    // An entity of another instance gives the demo nothing.
    source->instance = 1;
    gameLocal.SendUnreliableMessagePVS(Message({{9, 8}}), source, -1, -1);
    EXPECT_EQ(Queued(SNAPSHOT_SLOT_REPEATER), 0);
    EXPECT_GT(Queued(2), 0);
}

TEST_F(GameNetworkTest, MessageToOneClientReachesItAndItsSpectatorsAndTheDemoWithTheClientHeader) {
    Players(4);
    players[2]->spectating = true;
    players[2]->followedClient = 1;
    players[3]->followedClient = 1;   // following without spectating does not count
    gameLocal.demoState = 1;
    gameLocal.serverDemo = true;
    gameLocal.ServerSendUnreliableMessageToClient(Message({{3, 8}}), 1);
    EXPECT_GT(Queued(1), 0);
    EXPECT_GT(Queued(2), 0);
    EXPECT_EQ(Queued(3), 0);
    EXPECT_EQ(Records(SNAPSHOT_SLOT_REPEATER), std::vector<std::string>{std::string("\x00\x01\x03", 3)});
}

// A relay's viewers: the relay frame puts a following viewer at its player's eyes in that
// player's area; messages reach the viewers whose view they concern, each behind its header.
class RelayViewerForwardingTest : public GameNetworkTest {
protected:
    void SetUp() override {
        GameNetworkTest::SetUp();
        networkSystem = &net;
        world.pointArea = 0;
        cvarSystem->SetCVarInteger("ri_maxViewers", 3);
        gameLocal.isRepeater = true;
        Players(3);
        for (int v = 0; v < 3; v++) gameLocal.RepeaterViewerConnect(v);
        gameLocal.RepeaterViewerEnter(0);
        gameLocal.RepeaterViewerEnter(1);   // viewer 2 is still loading
        players[1]->PlaceAt(hxVec3(64.0f, 0.0f, 0.0f));
        const hxPlayerViewPoint views[3] = {
            {hxVec3(900.0f, 900.0f, 900.0f), 1}, {hxVec3(8.0f, 8.0f, 8.0f), -1}, {hxVec3(0.0f, 0.0f, 0.0f), 1}};
        gameLocal.RepeaterRunFrame(views, true, gameLocal.frameNum);
        net.Clear();   // the relay's settings that each connect sent
    }
    void TearDown() override {
        gameLocal.isRepeater = false;
        for (int v = 0; v < 3; v++) gameLocal.RepeaterViewerDrop(v);
        cvarSystem->SetCVarInteger("ri_maxViewers", 0);
        gameLocal.ResizeViewerTable(0);
        networkSystem = savedNet;
        GameNetworkTest::TearDown();
    }
    std::vector<std::string> ViewerRecords(int viewer) {
        std::vector<std::string> out;
        uint8_t data[MAX_UNRELIABLE_MESSAGE];
        int32_t length = 0;
        while (gameSnapshots.Viewer(viewer)->unreliableMessages.Get(data, sizeof(data), length, false))
            out.emplace_back(reinterpret_cast<const char*>(data), size_t(length));
        return out;
    }
    hxRecordingNetworkSystem net;
    hxNetworkSystem* savedNet = networkSystem;
};

TEST_F(RelayViewerForwardingTest, AFollowingViewerLooksFromItsPlayersEyes) {
    const hxGameLocal::hxViewerRecord* following = gameLocal.ViewerRecord(0);
    ASSERT_NE(following, nullptr);
    hxVec3 eye;
    hxMat3 axis;
    players[1]->EyePositionAndAxis(eye, axis);
    EXPECT_EQ(following->followedClient, 1);
    EXPECT_LT((following->viewOrigin - eye).Length(), 0.01f);
    EXPECT_EQ(following->viewArea, 0);
    EXPECT_LT((gameLocal.ViewerRecord(1)->viewOrigin - hxVec3(8.0f, 8.0f, 8.0f)).Length(), 0.01f);
    // A viewer still loading keeps no view.
    EXPECT_EQ(gameLocal.ViewerRecord(2)->viewArea, -1);
}

TEST_F(RelayViewerForwardingTest, MessagesReachTheViewersTheyConcernBehindTheirHeaders) {
    gameLocal.ServerSendUnreliableMessageToClient(Message({{7, 8}}), 1);
    EXPECT_EQ(ViewerRecords(0), std::vector<std::string>{std::string("\x00\x01\x07", 3)});
    EXPECT_TRUE(ViewerRecords(1).empty());
    EXPECT_TRUE(ViewerRecords(2).empty());
    gameLocal.ServerSendUnreliableMessageToClient(Message({{7, 8}}), -1);
    EXPECT_EQ(ViewerRecords(1), std::vector<std::string>{std::string("\x00\xff\x07", 3)});
    ViewerRecords(0);

    // A hitscan seen from area 0 reaches both views there; one in area 5 alone, neither.
    gameLocal.SendUnreliableMessagePVS(Message({{UNRELIABLE_HITSCAN, 8}}), nullptr, 5, 0);
    const std::string seen("\x01\x05\x00\x00\x00\x00\x00\x00\x00\x02", 10);
    EXPECT_EQ(ViewerRecords(0), std::vector<std::string>{seen});
    EXPECT_EQ(ViewerRecords(1), std::vector<std::string>{seen});
    EXPECT_TRUE(ViewerRecords(2).empty());
    gameLocal.SendUnreliableMessagePVS(Message({{UNRELIABLE_HITSCAN, 8}}), nullptr, 5, -1);
    EXPECT_TRUE(ViewerRecords(0).empty());
    EXPECT_TRUE(net.sent.empty());

    // "g_repeaterReliableOnly" 2: every viewer gets it as reliable message 37 instead.
    cvarSystem->SetCVarInteger("g_repeaterReliableOnly", 2);
    gameLocal.ServerSendUnreliableMessageToClient(Message({{7, 8}}), 1);
    cvarSystem->SetCVarInteger("g_repeaterReliableOnly", 1);
    EXPECT_TRUE(ViewerRecords(0).empty());
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].kind, "repeater");
    EXPECT_EQ(net.sent[0].target, 0);
    EXPECT_EQ(net.sent[0].bytes, (std::vector<uint8_t>{GAMEMSG_EMBEDDED_UNRELIABLE, 0, 1, 7}));
}

TEST_F(RelayViewerForwardingTest, ADroppedViewerLeavesNothingQueuedAndTheOthersKeepTheirs) {
    gameLocal.ServerSendUnreliableMessageToClient(Message({{7, 8}}), -1);
    ASSERT_GT(gameSnapshots.Viewer(1)->unreliableMessages.GetTotalSize(), 0);
    gameLocal.RepeaterViewerDrop(1);
    EXPECT_EQ(gameSnapshots.Viewer(1)->unreliableMessages.GetTotalSize(), 0);
    EXPECT_EQ(ViewerRecords(0), std::vector<std::string>{std::string("\x00\xff\x07", 3)});
}

TEST_F(RelayViewerForwardingTest, ARelayReadingItsSourcePassesMessagesOnWithTheirHeaders) {
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    gameLocal.localClientNum = MAX_CLIENTS;
    // For client 1's view: viewer 0 follows it; the relay's own view does not, so it is not run
    // here (an unknown number would raise an error).
    gameLocal.ProcessUnreliableMessage(Message({{UNRELIABLE_HEADER_CLIENT, 8}, {1, -8}, {200, 8}}));
    EXPECT_TRUE(TestCommon().errors.empty());
    EXPECT_EQ(ViewerRecords(0), std::vector<std::string>{std::string("\x00\x01\xc8", 3)});
    EXPECT_TRUE(ViewerRecords(1).empty());
}

TEST_F(GameNetworkTest, ClientReadsEventsAndRefusesUnknownMessages) {
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    gameLocal.gameTime = 480;
    EventTestEntity* ent = Spawn<EventTestEntity>();
    const int32_t handle = hxEntityHandle(ent).GetSpawnId();

    gameLocal.ProcessUnreliableMessage(Message({{UNRELIABLE_EVENT, 8}, {handle, 32}, {6, 8}, {42, 8}}));
    ASSERT_EQ(ent->handled.size(), 1u);
    EXPECT_EQ(ent->handled[0].event, 6);
    EXPECT_EQ(ent->handled[0].time, 480);
    EXPECT_EQ(ent->handled[0].parameter, 42);

    // A handle whose spawn identifier no longer matches warns with the entity number.
    gameLocal.ProcessUnreliableMessage(Message({{UNRELIABLE_EVENT, 8}, {handle + (1 << 12), 32}, {6, 8}}));
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "no local entity 0x%x for event 6", ent->entityNumber);
    EXPECT_NE(TestCommon().warnings[0].find(expected), std::string::npos)
        << TestCommon().warnings[0];

    gameLocal.ProcessUnreliableMessage(Message({{UNRELIABLE_VOICE, 8}, {1, 8}, {0x55, 8}}));
    // An effect whose declaration is missing ends the map.
    hxBitMsg effect = Message({{UNRELIABLE_EFFECT, 8}, {3, 32}});
    for (int i = 0; i < 9; i++) effect.WriteBits(0, 32);
    effect.WriteBits(0, 10);
    effect.BeginReading();
    EXPECT_THROW(gameLocal.ProcessUnreliableMessage(effect), hxException);
    EXPECT_NE(TestCommon().errors.back().find("decl at index 3"), std::string::npos) << TestCommon().errors.back();
    EXPECT_THROW(gameLocal.ProcessUnreliableMessage(Message({{4, 8}})), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxGameLocal::ProcessUnreliableMessage() - Unknown unreliable message '4'\n");
}

// A server's effect message plays on the client where it says, unless the effects manager
// refuses its class or the client has already played a predicted one itself.
TEST_F(GameNetworkTest, ClientPlaysTheServersEffects) {
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    gameLocal.gameTime = 900;
    const wzDeclEffect* blast = decls.FindEffect("effects/test/blast", true);
    hxClassLimitBSE limits;
    limits.refused = {5};
    wzBSEManager* savedBse = bse;
    bse = &limits;
    const auto message = [&](int category, bool predicted) {
        hxBitMsg msg = Message({{UNRELIABLE_EFFECT, 8}, {blast->Index(), 32}});
        for (float v : {10.0f, 20.0f, 30.0f, 0.0f, 0.0f, 0.0f, 40.0f, 50.0f, 60.0f}) msg.WriteBits(std::bit_cast<int32_t>(v), 32);
        msg.WriteBits(category, 8);
        msg.WriteBits(1, 1);
        msg.WriteBits(predicted ? 1 : 0, 1);
        msg.BeginReading();
        return msg;
    };
    const struct {
        int category;
        bool predicted;
        bool predictedProjectiles;
        bool played;
    } cases[] = {
        {0, false, true, true},    // an ordinary effect
        {5, false, true, false},   // its class is at its limit
        {0, true, true, false},    // the client played it when it fired
        {0, true, false, true},    // without prediction the client never did
    };
    for (const auto& c : cases) {
        wzClientEffect::Played().Clear();
        cvarSystem->SetCVarBool("g_predictedProjectiles", c.predictedProjectiles);
        gameLocal.ProcessUnreliableMessage(message(c.category, c.predicted));
        ASSERT_EQ(wzClientEffect::Played().Num(), c.played ? 1 : 0) << c.category << " " << c.predicted;
        if (!c.played) continue;
        const wzClientEffect::Record& record = wzClientEffect::Played()[0];
        EXPECT_EQ(record.name, hxStr("effects/test/blast"));
        EXPECT_EQ(record.origin, hxVec3(10, 20, 30));
        EXPECT_EQ(record.endOrigin, hxVec3(40, 50, 60));
        for (int r = 0; r < 3; r++) {
            for (int k = 0; k < 3; k++) EXPECT_NEAR(record.axis[r][k], r == k ? 1.0f : 0.0f, 1e-5f);
        }
        EXPECT_TRUE(record.loop);
        EXPECT_EQ(record.time, 900);
    }
    EXPECT_EQ(limits.asked, (std::vector<int>{0, 5, 0, 0}));
    cvarSystem->SetCVarBool("g_predictedProjectiles", false);
    wzClientEffect::Played().Clear();
    bse = savedBse;
}

TEST_F(GameNetworkTest, RelaySourceReadsTheHeaderAndSkipsMessagesForOtherViews) {
    gameLocal.localClientNum = MAX_CLIENTS;
    gameLocal.followedClient = 2;
    // For client 5's view: skipped, so even an unknown number raises nothing.
    gameLocal.ProcessUnreliableMessage(Message({{UNRELIABLE_HEADER_CLIENT, 8}, {5, -8}, {200, 8}}));
    EXPECT_TRUE(TestCommon().errors.empty());
    // For everybody (-1) and for the followed client: processed.
    EXPECT_THROW(gameLocal.ProcessUnreliableMessage(Message({{UNRELIABLE_HEADER_CLIENT, 8}, {-1, -8}, {200, 8}})),
                 hxException);
    EXPECT_THROW(gameLocal.ProcessUnreliableMessage(Message({{UNRELIABLE_HEADER_CLIENT, 8}, {2, -8}, {200, 8}})),
                 hxException);
    EXPECT_THROW(gameLocal.ProcessUnreliableMessage(
                     Message({{UNRELIABLE_HEADER_AREAS, 8}, {0, 32}, {-1, 32}, {200, 8}})),
                 hxException);
    // For areas the view's PVS does not hold: skipped.
    gameLocal.ProcessUnreliableMessage(Message({{UNRELIABLE_HEADER_AREAS, 8}, {3, 32}, {-1, 32}, {200, 8}}));
    gameLocal.ProcessUnreliableMessage(Message({{UNRELIABLE_HEADER_AREAS, 8}, {-1, 32}, {9, 32}, {200, 8}}));
}

TEST_F(GameNetworkTest, HitScanOwnerAboveThirtyOneIsNoOwner) {
    decls.DefineEntity("hitscan_a", {{"hitscans", "2"}});
    const int hitscanIndex = decls.IndexOf("hitscan_a");
    Players(8);
    const struct {
        int owner;
        hxEntity* expected;
    } cases[] = {{5, players[5]}, {7, players[7]}, {32, nullptr}, {63, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner);
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        msg.WriteBits(hitscanIndex, 32);
        msg.WriteBits(c.owner, 6);
        for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) msg.WriteBits(std::bit_cast<int32_t>(v), 32);
        msg.WriteBits(hxBitMsg::PackDirection(hxVec3(1.0f, 0.0f, 0.0f), 24), 24);
        msg.WriteBits(hxBitMsg::PackDirection(hxVec3(0.0f, 0.0f, -1.0f), 24), 24);
        msg.BeginReading();
        hxHitScanRecord record;
        ASSERT_TRUE(ReadClientHitScan(msg, record));
        EXPECT_EQ(record.owner, c.expected);
        EXPECT_EQ(record.origin, hxVec3(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(record.effectOrigin, hxVec3(4.0f, 5.0f, 6.0f));
        ASSERT_EQ(record.directions.Num(), 2);
        EXPECT_NEAR(record.directions[1].z, -1.0f, 1e-2f);
        EXPECT_LT(msg.GetRemainingReadBits(), 8);   // only the last byte's padding
    }

    // A missing definition warns and reads no further.
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(7, 32);
    msg.WriteBits(1, 6);
    for (int i = 0; i < 6; i++) msg.WriteBits(0, 32);
    msg.WriteBits(0, 24);
    msg.BeginReading();
    hxHitScanRecord record;
    EXPECT_FALSE(ReadClientHitScan(msg, record));
    EXPECT_EQ(msg.GetRemainingReadBits() / 8, 3);
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_NE(TestCommon().warnings.back().find("entity def index 7 not found"), std::string::npos);
}

class VoiceTest : public GameNetworkTest {
protected:
    void SetUp() override {
        GameNetworkTest::SetUp();
        Players(6);
        gameLocal.localClientNum = 5;
        for (int i = 0; i < 6; i++) gameLocal.userInfo[i].Set("s_voiceChatReceive", "1");
        gameLocal.serverInfo.Set("si_voiceChat", "1");
    }
    // Sender 1's voice bytes on a channel; the clients whose queue got message 3.
    std::vector<int> Forward(int channel, int sender = 1) {
        for (int i = 0; i < 6; i++) gameSnapshots.Slot(i).unreliableMessages.Init(0);
        gameLocal.ForwardVoiceData(sender, Message({{0xAB, 8}, {0xCD, 8}}), channel);
        std::vector<int> got;
        for (int i = 0; i < 6; i++)
            if (Queued(i) > 0) got.push_back(i);
        return got;
    }
};

TEST_F(VoiceTest, VoiceReachesListenersThatMayHearIt) {
    EXPECT_EQ(Forward(0), (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(Records(0), std::vector<std::string>{std::string("\x03\x01\xab\xcd", 4)});
    // Echo adds the sender; channel bit 1 leaves only the sender.
    gameLocal.gameTime += 1000;
    EXPECT_EQ(Forward(1), (std::vector<int>{0, 1, 2, 3, 4}));
    gameLocal.gameTime += 1000;
    EXPECT_EQ(Forward(3), (std::vector<int>{1}));
    EXPECT_TRUE(Forward(2).empty());

    gameLocal.gameTime += 1000;
    players[0]->mutedClients = 1u << 1;
    players[2]->spectating = true;
    players[3]->instance = 2;
    gameLocal.userInfo[4].Set("s_voiceChatReceive", "0");
    EXPECT_TRUE(Forward(0).empty());
}

TEST_F(VoiceTest, TeamGamesKeepVoiceInTheTeamAndVoiceChatOffSendsNothing) {
    gameLocal.gameType = 3;
    players[1]->team = 1;
    players[2]->team = 1;
    EXPECT_EQ(Forward(0), (std::vector<int>{2}));
    gameLocal.gameType = 1;
    gameLocal.gameTime += 1000;
    EXPECT_EQ(Forward(0), (std::vector<int>{0, 2, 3, 4}));
    gameLocal.serverInfo.Set("si_voiceChat", "0");
    EXPECT_TRUE(Forward(0).empty());
    gameLocal.serverInfo.Set("si_voiceChat", "1");
    EXPECT_TRUE(Forward(0, 7).empty());   // a sender without an entity
}

TEST_F(VoiceTest, AClientSendsWhatItRecordsAndPlaysWhatIsForwardedToIt) {
    hxRecordingSoundSystem sound;
    hxRecordingNetworkSystem net;
    hxSoundSystem* savedSound = soundSystem;
    hxNetworkSystem* savedNet = networkSystem;
    soundSystem = &sound;
    networkSystem = &net;
    gameLocal.isServer = false;
    gameLocal.isClient = true;

    hxUserCmd cmd{};
    cmd.buttons = 0x40;   // the talk button
    sound.voiceReady = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ClientSendVoiceData(cmd);
    // Nothing recorded sends nothing; releasing the button tells the sound system.
    ClientSendVoiceData(cmd);
    cmd.buttons = 0;
    ClientSendVoiceData(cmd);
    // "s_voiceChatTest" talks without the button, and the echo bit asks for one's own voice back.
    cvarSystem->SetCVarBool("s_voiceChatTest", true);
    cvarSystem->SetCVarBool("s_voiceChatEcho", true);
    sound.voiceReady.assign(500, 0x7e);
    ClientSendVoiceData(cmd);
    cvarSystem->SetCVarBool("s_voiceChatTest", false);
    cvarSystem->SetCVarBool("s_voiceChatEcho", false);
    EXPECT_EQ(sound.voiceTalk, (std::vector<bool>{true, true, false, true}));
    ASSERT_EQ(net.sent.size(), 2u);
    EXPECT_EQ(net.sent[0].kind, "client");
    EXPECT_EQ(net.sent[0].bytes, (std::vector<uint8_t>{32, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // At most what the server forwards behind its two header bytes.
    ASSERT_EQ(net.sent[1].bytes.size(), 383u);
    EXPECT_EQ(net.sent[1].bytes[0], 33);

    gameLocal.ProcessUnreliableMessage(Message({{UNRELIABLE_VOICE, 8}, {4, 8}, {0xAB, 8}, {0xCD, 8}}));
    gameLocal.ProcessUnreliableMessage(Message({{UNRELIABLE_VOICE, 8}, {4, 8}}));
    soundSystem = savedSound;
    networkSystem = savedNet;
    EXPECT_EQ(sound.voicePlayed, (std::vector<std::string>{"4 abcd"}));
}

TEST_F(VoiceTest, AListenerHearingThreeTalkersRefusesAFourthWithin200Ms) {
    gameLocal.gameTime = 1000;
    for (int talker : {1, 2, 3}) EXPECT_NE(Forward(0, talker), std::vector<int>{}) << talker;
    // Listener 0 now hears 1, 2 and 3; talker 4 is refused, others still hear it.
    const std::vector<int> fourth = Forward(0, 4);
    EXPECT_EQ(std::count(fourth.begin(), fourth.end(), 0), 0);
    // After 200 ms a slot is free again.
    gameLocal.gameTime = 1201;
    const std::vector<int> later = Forward(0, 4);
    EXPECT_EQ(std::count(later.begin(), later.end(), 0), 1);
}

TEST_F(GameNetworkTest, ConnectingClearsTheSlot) {

    Spawn<hxPlayer>({{"spawn_entnum", "4"}});
    gameLocal.userInfo[4].Set("ui_name", "old");
    const uint8_t bytes[2] = {1, 2};
    gameSnapshots.Slot(4).unreliableMessages.Add(bytes, 2, false);
    // A client reconnecting from its address into its own slot brings no bases: what the last
    // connection acknowledged must not be the base of the new one's first records.
    hxClientSnapshotState& slot = gameSnapshots.Slot(4);
    slot.entityStates[4] = gameSnapshots.AllocEntityState(4);
    slot.snapshots = gameSnapshots.AllocSnapshot(7);
    slot.pvs[0] = 1u << 4;
    gameLocal.ServerClientConnect(4, "guid");
    EXPECT_EQ(slot.entityStates[4], nullptr);
    EXPECT_EQ(slot.snapshots, nullptr);
    EXPECT_EQ(slot.pvs[0], 0u);
    EXPECT_EQ(gameLocal.entities[4], nullptr);
    EXPECT_EQ(gameLocal.userInfo[4].Count(), 0);
    EXPECT_EQ(Queued(4), 0);
    EXPECT_NE(TestCommon().printed.find("client 4 connected.\n"), std::string::npos);

    // Numbers outside the slots are ignored.
    gameLocal.ServerClientConnect(40, "guid");
    gameLocal.ServerClientDrop(-1);
    gameLocal.ServerClientDrop(33);
}

}  // namespace
