// Reliable game messages: a client's messages on the server (chat, numbers that must name a live
// client, entity events and their queue, admin requests), the relay prefix, and the server's
// messages on a client.
#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/game/GameReliable.h"
#include "matchmod/game/GameSnapshot.h"
#include "matchmod/player/Player.h"
#include "renderer/world/RenderWorld.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <functional>
#include <string>
#include <vector>

// Records the server events it is handed.
class ServerEventEntity : public hxEntity {
    HX_CLASS_PROTOTYPE(ServerEventEntity)

public:
    bool HandleServerEvent(int event, int time, const hxBitMsg&) override {
        handled.push_back({event, time});
        return true;
    }
    struct Event {
        int event, time;
    };
    std::vector<Event> handled;
};
HX_CLASS_DECLARATION(hxEntity, ServerEventEntity)

class ServerEventPlayer : public hxPlayer {
    HX_CLASS_PROTOTYPE(ServerEventPlayer)

public:
    bool HandleServerEvent(int event, int time, const hxBitMsg&) override {
        handled.push_back({event, time});
        return true;
    }
    std::vector<ServerEventEntity::Event> handled;
};
HX_CLASS_DECLARATION(hxPlayer, ServerEventPlayer)

namespace {

// A render world with a number of portals that records the states it is given.
class PortalWorld : public hxRenderWorld {
public:
    explicit PortalWorld(int count) : states(size_t(count) + 1, -1) {}
    int NumPortals() const override { return int(states.size()) - 1; }
    void SetPortalState(int portal, int state) override { states.at(size_t(portal)) = state; }
    int GetPortalState(int portal) const override { return portal; }
    std::vector<int> states;
};

class ReliableTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        networkSystem = &net;
        gameLocal.ResetNetworkState();
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        developer.SetInteger(1);
    }
    void TearDown() override {
        developer.SetInteger(0);
        gameLocal.FreeNetworkState();
        GameFixture::TearDown();
    }
    void Players(int count) {
        for (int i = 0; i < count; i++) {
            players[i] = Spawn<ServerEventPlayer>({{"spawn_entnum", std::to_string(i).c_str()}});
            // A match's player starts among the spectators; these are in play.
            players[i]->spectating = false;
        }
        gameLocal.numClients = count;
    }
    // A message of fields (value, bits); a bits of 0 writes the value's text as a string.
    struct Field {
        int32_t value;
        int bits;
        const char* text = nullptr;
    };
    const hxBitMsg& Message(std::initializer_list<Field> fields) {
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        for (const Field& f : fields) {
            if (f.text != nullptr) msg.WriteString(f.text);
            else msg.WriteBits(f.value, f.bits);
        }
        msg.BeginReading();
        return msg;
    }
    void FromClient(int client, std::initializer_list<Field> fields) {
        gameLocal.ServerProcessClientReliableMessage(client, &Message(fields));
    }
    void Event(int client, int32_t spawnId, int event, int time) {
        FromClient(client, {{GAMEMSG_ENTITY_EVENT, 8}, {spawnId, 32}, {event, 8}, {time, 32}, {0, 8}});
    }
    std::vector<int> QueuedEvents() const {
        std::vector<int> out;
        for (const hxEntityNetEvent* e = gameLocal.eventQueue.start; e != nullptr; e = e->next) out.push_back(e->event);
        return out;
    }
    bool Printed(const std::string& text) const { return TestCommon().printed.find(text) != std::string::npos; }
    bool Warned(const std::string& text) const {
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }

    hxRecordingNetworkSystem net;
    ServerEventPlayer* players[MAX_CLIENTS] = {};
    uint8_t buffer[2048];
    hxBitMsg msg;
};

TEST_F(ReliableTest, ChatFromOneClientReachesEveryClientAsChatMessage) {
    Players(3);
    gameLocal.userInfo[1].Set("ui_name", "bob");
    gameLocal.userInfo[2].Set("ui_name", "amy");
    FromClient(1, {{GAMEMSG_CHAT_LINE, 8}, {0, 0, "mallory"}, {0, 0, "hello"}, {0, 0, " (forged)"}});
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].kind, "server");
    EXPECT_EQ(net.sent[0].target, -1);
    // Message 2 with the sender's own name and its text and an empty suffix: the name and the
    // suffix the client wrote are dropped.
    const std::string expected("\x02" "^0bob^0\0hello\0\0", 16);
    EXPECT_EQ(std::string(net.sent[0].bytes.begin(), net.sent[0].bytes.end()), expected);

    // A team line goes to each player of the sender's team, all three here, as message 3 with
    // the team in its name part and colour before its text; the colour and the text fill the
    // 127 characters a receiver reads.
    net.Clear();
    const std::string fullText(122, 'x');
    FromClient(2, {{GAMEMSG_TEAM_CHAT_LINE, 8}, {0, 0, "amy"}, {0, 0, fullText.c_str()}, {0, 0, ""}});
    ASSERT_EQ(net.sent.size(), 3u);
    const std::string namePart = "^0amy^0 (^c683Marine^0)";
    for (const auto& sent : net.sent) {
        EXPECT_EQ(sent.bytes[0], GAMEMSG_TEAM_CHAT_LINE);
        EXPECT_EQ(sent.bytes.size(), 1u + namePart.size() + 1 + 5 + 122 + 1 + 1);
    }
    // A longer text, read as its first 127 characters, would reach them cut behind the colour:
    // the sender alone hears that it went nowhere.
    net.Clear();
    const std::string longText(300, 'x');
    FromClient(2, {{GAMEMSG_TEAM_CHAT_LINE, 8}, {0, 0, "amy"}, {0, 0, longText.c_str()}, {0, 0, ""}});
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].target, 2);
    const std::string notice(net.sent[0].bytes.begin(), net.sent[0].bytes.end());
    EXPECT_NE(notice.find(hxMultiplayerGame::CHAT_TOO_LONG_NOTICE), std::string::npos);
}

namespace {

struct ChatLine {
    int target;
    std::string name, text;
};

std::vector<ChatLine> ChatLines(const hxRecordingNetworkSystem& net) {
    std::vector<ChatLine> lines;
    for (const auto& sent : net.sent) {
        hxBitMsg msg;
        msg.Init(const_cast<uint8_t*>(sent.bytes.data()), int(sent.bytes.size()));
        msg.curSize = int(sent.bytes.size());
        msg.BeginReading();
        if (msg.ReadBits(8) != GAMEMSG_CHAT_LINE) continue;
        char name[512], text[512];
        msg.ReadString(name, sizeof(name));
        msg.ReadString(text, sizeof(text));
        lines.push_back({sent.target, name, text});
    }
    return lines;
}

}  // namespace

// The server names the speaker, and a line of 240 characters or more (its name part and its
// text together) goes to nobody but a notice to its sender; the boundary is met with a long
// name, as texts stop at 127.
TEST_F(ReliableTest, ChatIsNamedByTheServerAndLongLinesAreDropped) {
    Players(2);
    const std::string longName(120, 'n');   // a name part of 124 characters
    struct Case {
        const char* what;
        const char* uiName;   // nullptr: no user info
        std::string sentName, text;
        const char* shown;    // nullptr: dropped
    };
    const Case cases[] = {
        {"a spoofed name", "ann", "SPOOFED-NAME", "hi", "^0ann^0"},
        {"a name field of 127 characters", "ann", std::string(127, 'N'), "hi", "^0ann^0"},
        {"no user info", nullptr, "ann", "hi", "^0player^0"},
        {"239 characters", longName.c_str(), "x", std::string(115, 't'), "long"},
        {"240 characters", longName.c_str(), "x", std::string(116, 't'), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        net.Clear();
        TestCommon().Clear();
        gameLocal.multiplayerGame.chatBudgets[1].Reset();
        gameLocal.userInfo[1].Clear();
        if (c.uiName != nullptr) gameLocal.userInfo[1].Set("ui_name", c.uiName);
        FromClient(1, {{GAMEMSG_CHAT_LINE, 8}, {0, 0, c.sentName.c_str()}, {0, 0, c.text.c_str()}, {0, 0, ""}});
        const std::vector<ChatLine> lines = ChatLines(net);
        if (c.shown == nullptr) {
            // Only the sender hears of it, from the server.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].target, 1);
            EXPECT_EQ(lines[0].name, "server");
            EXPECT_EQ(lines[0].text, hxMultiplayerGame::CHAT_TOO_LONG_NOTICE);
            EXPECT_TRUE(Warned("hxMultiplayerGame::ProcessChatMessage() - Chat line too long"));
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].target, -1);
        EXPECT_EQ(lines[0].name, std::string(c.shown) == "long" ? "^0" + longName + "^0" : c.shown);
        EXPECT_EQ(lines[0].text, c.text);
    }
    // A sender without a player says nothing.
    net.Clear();
    FromClient(5, {{GAMEMSG_CHAT_LINE, 8}, {0, 0, "ghost"}, {0, 0, "boo"}, {0, 0, ""}});
    EXPECT_TRUE(net.sent.empty());
}

// One client's flood: five lines pass, one more each second; the sender alone is told, once;
// another client's lines still pass.
TEST_F(ReliableTest, ChatFloodPassesOnlyTheSendersBudget) {
    Players(3);
    gameLocal.gameTime = 5000;
    auto say = [&](int client) { FromClient(client, {{GAMEMSG_CHAT_LINE, 8}, {0, 0, "x"}, {0, 0, "line"}, {0, 0, ""}}); };
    auto count = [&](int target, const char* name) {
        int n = 0;
        for (const ChatLine& line : ChatLines(net)) n += line.target == target && line.name == name;
        return n;
    };
    for (int i = 0; i < 40; i++) say(1);
    EXPECT_EQ(count(-1, "^0player^0"), hxChatBudget::LINES);
    EXPECT_EQ(count(1, "server"), 1);
    for (const ChatLine& line : ChatLines(net)) {
        if (line.target == 1) {
            EXPECT_EQ(line.text, hxMultiplayerGame::CHAT_LIMIT_NOTICE);
        }
    }
    net.Clear();
    say(2);
    EXPECT_EQ(count(-1, "^0player^0"), 1);

    net.Clear();
    gameLocal.gameTime += hxChatBudget::REFILL_MS;
    for (int i = 0; i < 40; i++) say(1);
    EXPECT_EQ(count(-1, "^0player^0"), 1);
    EXPECT_EQ(count(1, "server"), 0);   // the same flood

    // A client that connects in the slot starts with a full budget.
    net.Clear();
    gameLocal.multiplayerGame.ServerClientConnect(1);
    for (int i = 0; i < 40; i++) say(1);
    EXPECT_EQ(count(-1, "^0player^0"), hxChatBudget::LINES);
}

TEST_F(ReliableTest, NumbersThatNameNoLiveClientOrListedLineAreDropped) {
    Players(2);
    decls.DefineEntity("player_marine", {{"snd_voc_a", "voc_a"}, {"txt_voc_a", "A"}, {"snd_voc_b", "voc_b"}});
    struct Case {
        const char* what;
        int other;
        bool honoured;
    } cases[] = {{"live", 1, true}, {"empty slot", 5, false}, {"beyond the slots", 40, false},
                 {"the relay number", 32, false}, {"none", 255, false}};
    for (const Case& c : cases) {
        players[0]->mutedClients = 0;
        FromClient(0, {{GAMEMSG_VOICE_MUTE, 8}, {c.other, 8}, {1, 8}});
        EXPECT_EQ(players[0]->mutedClients != 0, c.honoured) << c.what;
        TestCommon().Clear();
        FromClient(0, {{GAMEMSG_PLAYER_STATS, 8}, {c.other, 8}});
        EXPECT_EQ(Printed("who is not playing"), !c.honoured) << c.what;
    }
    for (int index : {-1, 2, 1 << 30}) {
        TestCommon().Clear();
        FromClient(0, {{GAMEMSG_VOICE_CHAT, 8}, {index, 32}, {0, 1}});
        EXPECT_TRUE(Printed("ProcessVoiceChat: unknown chat index")) << index;
    }
    TestCommon().Clear();
    FromClient(0, {{GAMEMSG_VOICE_CHAT, 8}, {1, 32}, {0, 1}});
    EXPECT_FALSE(Printed("unknown chat index"));
    // Unmuting a live client clears its bit.
    players[0]->mutedClients = 2;
    FromClient(0, {{GAMEMSG_VOICE_MUTE, 8}, {1, 8}, {0, 8}});
    EXPECT_EQ(players[0]->mutedClients, 0u);
}

TEST_F(ReliableTest, EntityEventsOnlyForTheSendersOwnPlayerAndWhatIsBoundToIt) {
    Players(2);
    ServerEventEntity* gun = Spawn<ServerEventEntity>();
    gun->AttachTo(players[1], true);
    ServerEventEntity* crate = Spawn<ServerEventEntity>();
    gameLocal.gameTime = 5000;

    Event(1, gameLocal.GetSpawnId(players[1]), 1, 5000);
    Event(1, gameLocal.GetSpawnId(gun), 2, 5000);
    Event(1, gameLocal.GetSpawnId(players[0]), 3, 5000);   // another client's player
    Event(1, gameLocal.GetSpawnId(crate), 4, 5000);        // bound to nobody
    Event(1, 0x7FFFF000 | 7, 5, 5000);                     // nothing there
    EXPECT_EQ(QueuedEvents(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(Printed("which is not its own"));

    // Times far ahead wait one second at most.
    Event(1, gameLocal.GetSpawnId(players[1]), 6, 2000000000);
    EXPECT_EQ(gameLocal.eventQueue.end->time, 6000);

    gameLocal.ServerProcessEntityNetworkEventQueue();
    ASSERT_EQ(players[1]->handled.size(), 1u);
    EXPECT_EQ(gun->handled.size(), 1u);
    gameLocal.gameTime = 6000;
    gameLocal.ServerProcessEntityNetworkEventQueue();
    EXPECT_EQ(players[1]->handled.size(), 2u);
    EXPECT_EQ(gameLocal.eventQueue.Num(), 0);
    EXPECT_EQ(gameLocal.queuedEvents[1], 0);
}

// Another client's player, bound to the sender's, and what hangs from it stay that client's:
// neither is taken for the sender, while each client's own events still go through.
TEST_F(ReliableTest, AnotherClientsPlayerBoundToTheSendersIsNotTheSenders) {
    Players(2);
    players[0]->AttachTo(players[1], true);
    ServerEventEntity* gun = Spawn<ServerEventEntity>();
    gun->AttachTo(players[0], true);
    gameLocal.gameTime = 5000;

    Event(1, gameLocal.GetSpawnId(players[0]), 1, 5000);
    Event(1, gameLocal.GetSpawnId(gun), 2, 5000);
    EXPECT_EQ(gameLocal.eventQueue.Num(), 0);
    EXPECT_TRUE(Printed("client 1 sent event 1 for entity 0, which is not its own"));

    Event(0, gameLocal.GetSpawnId(players[0]), 3, 5000);
    Event(0, gameLocal.GetSpawnId(gun), 4, 5000);
    Event(1, gameLocal.GetSpawnId(players[1]), 5, 5000);
    gameLocal.ServerProcessEntityNetworkEventQueue();
    ASSERT_EQ(players[0]->handled.size(), 1u);
    EXPECT_EQ(players[0]->handled[0].event, 3);
    ASSERT_EQ(gun->handled.size(), 1u);
    EXPECT_EQ(gun->handled[0].event, 4);
    ASSERT_EQ(players[1]->handled.size(), 1u);
    EXPECT_EQ(players[1]->handled[0].event, 5);
}

// An event waits for its time; when what it names has passed to another client by then, it is
// dropped with a warning, and the sender's events for its own player still run.
TEST_F(ReliableTest, AnEventForWhatIsNoLongerTheSendersWhenItsTimeComesIsDropped) {
    Players(2);
    ServerEventEntity* gun = Spawn<ServerEventEntity>();
    gun->AttachTo(players[1], true);
    gameLocal.gameTime = 5000;
    Event(1, gameLocal.GetSpawnId(gun), 7, 5500);
    Event(1, gameLocal.GetSpawnId(players[1]), 8, 5500);
    ASSERT_EQ(QueuedEvents(), (std::vector<int>{7, 8}));

    gun->Detach();
    gun->AttachTo(players[0], true);
    gameLocal.gameTime = 5500;
    gameLocal.ServerProcessEntityNetworkEventQueue();
    EXPECT_TRUE(gun->handled.empty());
    EXPECT_TRUE(Warned("event 7 for entity "));
    EXPECT_TRUE(Warned("client 1 may not address this entity"));
    ASSERT_EQ(players[1]->handled.size(), 1u);
    EXPECT_EQ(players[1]->handled[0].event, 8);
    EXPECT_EQ(gameLocal.eventQueue.Num(), 0);
    EXPECT_EQ(gameLocal.queuedEvents[1], 0);
}

TEST_F(ReliableTest, AClientQueuesAtMost64EventsAndEarlierOnesRemoveOnlyItsOwn) {
    Players(2);
    gameLocal.gameTime = 0;
    for (int i = 0; i < 70; i++) Event(0, gameLocal.GetSpawnId(players[0]), i, 900);
    EXPECT_EQ(gameLocal.eventQueue.Num(), MAX_QUEUED_EVENTS_PER_CLIENT);
    EXPECT_TRUE(Printed("events queued"));
    // The other client's share is its own.
    Event(1, gameLocal.GetSpawnId(players[1]), 200, 950);
    EXPECT_EQ(gameLocal.eventQueue.Num(), MAX_QUEUED_EVENTS_PER_CLIENT + 1);

    // An earlier event of client 1 removes nothing of client 0, only its own later event, and
    // takes its place in time order.
    TestCommon().Clear();
    Event(1, gameLocal.GetSpawnId(players[1]), 201, 100);
    EXPECT_EQ(gameLocal.eventQueue.Num(), MAX_QUEUED_EVENTS_PER_CLIENT + 1);
    EXPECT_EQ(gameLocal.eventQueue.start->event, 201);
    EXPECT_TRUE(Warned("new event with id 201 (time 100) caused removal of event with id 200 (time 950)"));
    EXPECT_EQ(gameLocal.queuedEvents[0], MAX_QUEUED_EVENTS_PER_CLIENT);
    EXPECT_EQ(gameLocal.queuedEvents[1], 1);

    // Client 0's earlier event removes its own 64.
    Event(0, gameLocal.GetSpawnId(players[0]), 99, 50);
    EXPECT_EQ(QueuedEvents(), (std::vector<int>{99, 201}));
}

TEST_F(ReliableTest, AnEventForARecycledSlotIsDroppedWithTheWarning) {
    Players(1);
    gameLocal.gameTime = 100;
    const int32_t old = gameLocal.GetSpawnId(players[0]);
    Event(0, old, 9, 200);
    delete players[0];
    players[0] = Spawn<ServerEventPlayer>({{"spawn_entnum", "0"}});
    ASSERT_NE(gameLocal.GetSpawnId(players[0]), old);
    gameLocal.gameTime = 200;
    gameLocal.ServerProcessEntityNetworkEventQueue();
    EXPECT_TRUE(players[0]->handled.empty());
    EXPECT_TRUE(Warned("Entity does not exist any longer, or has not been spawned yet."));
    EXPECT_TRUE(Warned("event 9 for entity 0 "));
    EXPECT_EQ(gameLocal.eventQueue.Num(), 0);
}

TEST_F(ReliableTest, AParameterSizeAbove128IsReportedAndReadsNothing) {
    Players(1);
    FromClient(0, {{GAMEMSG_ENTITY_EVENT, 8}, {gameLocal.GetSpawnId(players[0]), 32}, {1, 8}, {0, 32}, {200, 8}});
    EXPECT_TRUE(Warned("invalid param size"));
    EXPECT_EQ(gameLocal.eventQueue.Num(), 1);
}

TEST_F(ReliableTest, AdminCommandsAndBanListsOnlyForAClientThatPassedTheRemoteConsoleCheck) {
    Players(3);
    gameLocal.banList.Append({hxStr("cheat"), hxStr("ABCDEF")});
    players[2]->team = 0;

    FromClient(1, {{GAMEMSG_ADMIN_COMMAND, 8}, {3, 8}, {2, 8}});
    FromClient(1, {{GAMEMSG_ADMIN_COMMAND, 8}, {2, 8}, {0, 8}});
    FromClient(1, {{GAMEMSG_BAN_LIST, 8}});
    EXPECT_EQ(players[2]->team, 0);
    EXPECT_EQ(gameLocal.banList.Num(), 1);
    EXPECT_TRUE(net.sent.empty());
    EXPECT_TRUE(Printed("admin command 3 from client 1 ignored"));
    EXPECT_TRUE(Printed("ban list request from client 1 ignored"));

    net.rconPassed[1] = true;
    FromClient(1, {{GAMEMSG_BAN_LIST, 8}});
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].target, 1);   // the ban list never goes to anybody else
    EXPECT_EQ(std::string(net.sent[0].bytes.begin(), net.sent[0].bytes.end()),
              std::string("\x1E" "cheat\0ABCDEF\0", 14));
    // The switch runs "forceTeamChange", which asks for the other team in the client's user info.
    cmdSystem->AddCommand("forceTeamChange", hxMultiplayerGame::ForceTeamChange_f, 0, "test");
    gameLocal.gameType = 3;
    FromClient(1, {{GAMEMSG_ADMIN_COMMAND, 8}, {3, 8}, {2, 8}});
    EXPECT_STREQ(gameLocal.userInfo[2].GetString("ui_team"), "Vornak");
    cmdSystem->RemoveCommand("forceTeamChange");
    FromClient(1, {{GAMEMSG_ADMIN_COMMAND, 8}, {2, 8}, {0, 8}});
    EXPECT_EQ(gameLocal.banList.Num(), 0);
    FromClient(1, {{GAMEMSG_ADMIN_COMMAND, 8}, {7, 8}, {0, 8}});
    EXPECT_TRUE(Warned("Server admin packet with bad type 7"));
}

// A hostile client packs as many bad messages into its packets as they hold: each kind of
// warning they set off shows in a burst per window, and the next one shown counts the rest.
TEST_F(ReliableTest, WarningsAClientsMessagesSetOffComeInBursts) {
    struct Case {
        const char* warning;
        std::function<void()> send;
    };
    const Case cases[] = {
        {"Unknown client->server reliable message: 17", [this] { FromClient(0, {{17, 8}}); }},
        {"invalid param size",
         [this] {
             FromClient(0, {{GAMEMSG_ENTITY_EVENT, 8}, {gameLocal.GetSpawnId(players[0]), 32}, {1, 8}, {0, 32}, {200, 8}});
         }},
    };
    auto count = [](const std::string& text) {
        int n = 0;
        for (const std::string& w : TestCommon().warnings) n += w.find(text) != std::string::npos;
        return n;
    };
    Players(1);
    constexpr int sent = 20;
    static_assert(sent > hxGameLocal::CLIENT_WARNING_BURST, "the flood must pass the burst");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        gameLocal.gameTime += hxGameLocal::CLIENT_WARNING_WINDOW_MS;
        TestCommon().warnings.clear();
        for (int i = 0; i < sent; i++) c.send();
        EXPECT_EQ(count(c.warning), hxGameLocal::CLIENT_WARNING_BURST);
        gameLocal.gameTime += hxGameLocal::CLIENT_WARNING_WINDOW_MS;
        c.send();
        EXPECT_EQ(count(c.warning), hxGameLocal::CLIENT_WARNING_BURST + 1);
        EXPECT_EQ(count(std::to_string(sent - hxGameLocal::CLIENT_WARNING_BURST) +
                        " more warnings about clients' messages not shown"),
                  1);
        gameLocal.ClearEventQueue();
    }
}

TEST_F(ReliableTest, UnknownMessagesWarnOnTheServerAndEndTheMapOnAClient) {
    Players(1);
    decls.DefineEntity("damage_suicide", {{"damage", "1000"}, {"noArmor", "1"}});
    FromClient(0, {{17, 8}});
    EXPECT_TRUE(Warned("Unknown client->server reliable message: 17"));
    gameLocal.ServerProcessClientReliableMessage(40, &Message({{GAMEMSG_KILL_SELF, 8}}));
    EXPECT_EQ(players[0]->health, 100);
    FromClient(0, {{GAMEMSG_KILL_SELF, 8}});
    EXPECT_LE(players[0]->health, 0);

    EXPECT_THROW(gameLocal.ClientHandleReliableMessage(0, &Message({{17, 8}})), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("Unknown server->client reliable message: 17"),
              std::string::npos);
}

TEST_F(ReliableTest, InstanceMessagesGoOnlyToTheClientsInTheEntitysInstance) {
    Players(3);
    players[2]->SetInstance(1);
    hxEntity* crate = Spawn<hxEntity>();
    const hxBitMsg& m = Message({{GAMEMSG_PRINT_TEXT, 8}, {0, 0, "x"}});
    auto targets = [&](const char* kind) {
        std::vector<int> out;
        for (const auto& sent : net.sent) {
            if (sent.kind == kind) out.push_back(sent.target);
        }
        return out;
    };
    gameLocal.ServerSendInstanceReliableMessage(crate, -1, m);
    // Clients 0 and 1 of instance 0, the demo slot, and the viewers of a relay.
    EXPECT_EQ(targets("server"), (std::vector<int>{0, 1, MAX_CLIENTS}));
    EXPECT_EQ(targets("repeater"), std::vector<int>{-1});
    net.Clear();
    gameLocal.ServerSendInstanceReliableMessage(crate, 2, m);
    EXPECT_TRUE(targets("server").empty());
    net.Clear();
    gameLocal.ServerSendInstanceReliableMessageExcluding(crate, 1, m);
    EXPECT_EQ(targets("server"), (std::vector<int>{0, MAX_CLIENTS}));
    EXPECT_EQ(targets("relay"), std::vector<int>{1});
    net.Clear();
    // Without an entity, everybody.
    gameLocal.ServerSendInstanceReliableMessage(nullptr, -1, m);
    EXPECT_EQ(targets("server"), std::vector<int>{-1});
}

// A relay's viewers: a message for one client goes to the viewers in the game that follow that
// client and to the relays behind this one, tagged with the client; none leaves another instance.
TEST_F(ReliableTest, AMessageForOneClientReachesItsFollowersAndRelaysOnly) {
    Players(3);
    players[2]->SetInstance(1);
    hxEntity* crate = Spawn<hxEntity>();
    hxEntity* elsewhere = Spawn<hxEntity>();
    elsewhere->SetInstance(1);
    const hxBitMsg& m = Message({{GAMEMSG_PRINT_TEXT, 8}, {0, 0, "x"}});
    const int maxViewers = cvarSystem->GetCVarInteger("ri_maxViewers");
    cvarSystem->SetCVarInteger("ri_maxViewers", 5);
    gameLocal.ResizeViewerTable(5);
    auto& viewers = gameLocal.viewerRecords;
    // 0 follows client 1, 1 follows client 0, 2 is a relay, 3 follows client 1 but is still
    // loading, 4 follows nobody.
    for (int v = 0; v < 5; v++) {
        viewers[size_t(v)].connected = true;
        viewers[size_t(v)].inGame = v != 3;
    }
    viewers[0].followedClient = 1;
    viewers[1].followedClient = 0;
    viewers[2].isRepeater = true;
    viewers[3].followedClient = 1;
    auto toViewers = [&] {
        std::vector<std::pair<int, int>> out;   // viewer, tagged client
        for (const auto& sent : net.sent) {
            if (sent.kind == "repeater") out.emplace_back(sent.target, sent.client);
        }
        return out;
    };
    net.Clear();
    gameLocal.ServerSendInstanceReliableMessage(crate, 1, m);
    EXPECT_EQ(toViewers(), (std::vector<std::pair<int, int>>{{0, 1}, {2, 1}}));
    net.Clear();
    gameLocal.ServerSendInstanceReliableMessage(crate, 0, m);
    EXPECT_EQ(toViewers(), (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}}));
    net.Clear();
    gameLocal.ServerSendInstanceReliableMessage(elsewhere, 1, m);
    EXPECT_TRUE(toViewers().empty());
    EXPECT_TRUE(net.sent.empty()) << "client 1 is not in that instance either";

    for (auto& record : viewers) record = {};
    gameLocal.ResizeViewerTable(0);
    cvarSystem->SetCVarInteger("ri_maxViewers", maxViewers);
}

TEST(RelayPrefix, DecidesWhatAReaderDoesWithAMessage) {
    struct Case {
        int mode, client, followed;
        bool relay;
        hxPrefixAction action;
        int tagged;
        bool excluded;
    } cases[] = {
        {0, -1, -1, false, hxPrefixAction::PROCESS, -1, false},      // to everybody
        {0, 40, 3, false, hxPrefixAction::PROCESS, -1, false},       // outside 0..31: everybody
        {0, 3, 3, false, hxPrefixAction::PROCESS, 3, false},         // to the followed client
        {0, 4, 3, false, hxPrefixAction::DROP, 4, false},            // to another client
        {0, 4, 3, true, hxPrefixAction::FORWARD_ONLY, 4, false},     // a relay passes it on
        {0, 0, -1, false, hxPrefixAction::DROP, 0, false},           // the viewer itself follows nobody
        {1, 3, 3, false, hxPrefixAction::DROP, 3, true},             // kept from the followed client
        {1, 3, 3, true, hxPrefixAction::FORWARD_ONLY, 3, true},
        {1, 4, 3, false, hxPrefixAction::PROCESS, 4, true},          // to everybody but another
        {2, 4, 3, false, hxPrefixAction::PROCESS, -1, false},        // other modes: everybody
        {255, 4, 3, true, hxPrefixAction::PROCESS, -1, false},
    };
    for (const Case& c : cases) {
        const hxPrefixDecision d = DecideRelayPrefix(c.mode, c.client, c.followed, c.relay);
        EXPECT_EQ(d.action, c.action) << c.mode << " " << c.client << " " << c.followed << " " << c.relay;
        EXPECT_EQ(d.client, c.tagged) << c.mode << " " << c.client;
        EXPECT_EQ(d.excluded, c.excluded) << c.mode << " " << c.client;
    }
}

class ClientReliableTest : public ReliableTest {
protected:
    void SetUp() override {
        ReliableTest::SetUp();
        gameLocal.isServer = false;
        gameLocal.isClient = true;
        decls.DefineEntity("player_marine_mp", {{"spawnclass", "hxPlayer"}});
    }
};

TEST_F(ClientReliableTest, ClientSlotSpawnsThePlayerWithTheServersSpawnIdentifier) {
    for (int client : {32, 40, 255}) {
        gameLocal.ClientHandleReliableMessage(0, &Message({{GAMEMSG_CLIENT_SLOT, 8}, {client, 8}, {77, 32}}));
    }
    EXPECT_EQ(gameLocal.spawnedEntities.Num(), 0);
    gameLocal.ClientHandleReliableMessage(0, &Message({{GAMEMSG_CLIENT_SLOT, 8}, {0, 8}, {77, 32}}));
    ASSERT_NE(gameLocal.entities[0], nullptr);
    EXPECT_TRUE(gameLocal.entities[0]->IsType(hxPlayer::Type));
    EXPECT_EQ(gameLocal.spawnIds[0], 77);
    EXPECT_EQ(gameLocal.GetSpawnId(gameLocal.entities[0]), (77 << GENTITYNUM_BITS) | 0);

    // The server removes it by its handle.
    gameLocal.ClientHandleReliableMessage(0, &Message({{GAMEMSG_REMOVE_ENTITY, 8}, {(76 << 12) | 0, 32}}));
    EXPECT_NE(gameLocal.entities[0], nullptr);
    gameLocal.ClientHandleReliableMessage(0, &Message({{GAMEMSG_REMOVE_ENTITY, 8}, {(77 << 12) | 0, 32}}));
    EXPECT_EQ(gameLocal.entities[0], nullptr);
}

TEST_F(ClientReliableTest, KillLinesNameClientSlotsMonstersOrNobody) {
    TestCommon().Clear();
    gameLocal.ClientHandleReliableMessage(
        0, &Message({{GAMEMSG_KILL_LINE, 8}, {255, 8}, {3, 8}, {5, -11}, {1, 8}, {0, 1}}));
    EXPECT_TRUE(TestCommon().warnings.empty());
    // A killer above the client slots is a monster and carries no score.
    gameLocal.ClientHandleReliableMessage(0, &Message({{GAMEMSG_KILL_LINE, 8}, {40, 8}, {3, 8}, {5, -11}, {1, 8}, {0, 1}}));
    EXPECT_TRUE(TestCommon().warnings.empty());
    // The victim is always a client.
    gameLocal.ClientHandleReliableMessage(0, &Message({{GAMEMSG_KILL_LINE, 8}, {255, 8}, {40, 8}, {1, 8}, {0, 1}}));
    EXPECT_TRUE(Warned("kill line with killer 255 and victim 40 ignored"));
}

TEST_F(ClientReliableTest, PortalStatesGoNoFurtherThanTheRenderWorldsPortals) {
    PortalWorld world(3);
    gameLocal.renderWorld = &world;
    Message({{GAMEMSG_ALL_PORTALS, 8}, {1000000, 32}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}});
    gameLocal.ClientHandleReliableMessage(0, &msg);
    EXPECT_EQ(world.states, (std::vector<int>{-1, 1, 2, 3}));
    EXPECT_TRUE(Warned("portal states for 1000000 portals; the map has 3"));

    gameLocal.ClientHandleReliableMessage(0, &Message({{GAMEMSG_PORTAL, 8}, {4, 32}, {9, 4}}));
    gameLocal.ClientHandleReliableMessage(0, &Message({{GAMEMSG_PORTAL, 8}, {2, 32}, {9, 4}}));
    EXPECT_EQ(world.states, (std::vector<int>{-1, 1, 9, 3}));
    gameLocal.renderWorld = nullptr;
}

TEST_F(ClientReliableTest, ChatLinesGoToTheMatchsChat) {
    gameLocal.ClientHandleReliableMessage(
        0, &Message({{GAMEMSG_CHAT_LINE, 8}, {0, 0, "bob"}, {0, 0, "hello"}, {0, 0, "!"}}));
    EXPECT_STREQ(gameLocal.multiplayerGame.chatHistory.Text(), "bob^0: hello!\n");
}

// A hostile server's chat reaches the player's console and terminal without control characters:
// no escape sequence, no carriage return, no line of its own; colour escapes stay.
TEST_F(ClientReliableTest, AServersChatLosesItsControlCharacters) {
    gameLocal.ClientHandleReliableMessage(
        0, &Message({{GAMEMSG_CHAT_LINE, 8}, {0, 0, "b\x1b[31mob"}, {0, 0, "he\rllo\nserver: ^2fake"}, {0, 0, "\x07!"}}));
    EXPECT_STREQ(gameLocal.multiplayerGame.chatHistory.Text(), "b[31mob^0: helloserver: ^2fake!\n");
}

TEST_F(ClientReliableTest, AClientEarlierEventOnlyWarnsAndStaysQueued) {
    Event(-1, 0, 1, 500);
    gameLocal.ClientHandleReliableMessage(
        0, &Message({{GAMEMSG_ENTITY_EVENT, 8}, {5, 32}, {1, 8}, {500, 32}, {0, 8}}));
    gameLocal.ClientHandleReliableMessage(
        0, &Message({{GAMEMSG_ENTITY_EVENT, 8}, {5, 32}, {2, 8}, {100, 32}, {0, 8}}));
    EXPECT_EQ(gameLocal.eventQueue.Num(), 2);
    EXPECT_TRUE(Warned("is earlier than head event with id 1 (time 500)"));
    // An empty slot on a client is reported; nothing is run for it.
    gameLocal.gameTime = 1000;
    gameLocal.ClientProcessEntityNetworkEventQueue();
    EXPECT_EQ(gameLocal.eventQueue.Num(), 0);
}

TEST_F(ClientReliableTest, TheMapStartAndTheMapShutdownEmptyTheEventQueue) {
    // The events of the map before name entities by spawn ids that the next map hands out again.
    for (void (hxGameLocal::*reset)() : {&hxGameLocal::ResetNetworkState, &hxGameLocal::FreeNetworkState}) {
        gameLocal.ClientHandleReliableMessage(
            0, &Message({{GAMEMSG_ENTITY_EVENT, 8}, {5, 32}, {1, 8}, {5000, 32}, {0, 8}}));
        ASSERT_EQ(gameLocal.eventQueue.Num(), 1);
        (gameLocal.*reset)();
        EXPECT_EQ(gameLocal.eventQueue.Num(), 0);
        TestCommon().Clear();
        gameLocal.ClientHandleReliableMessage(
            0, &Message({{GAMEMSG_ENTITY_EVENT, 8}, {5, 32}, {1, 8}, {300, 32}, {0, 8}}));
        EXPECT_FALSE(Warned("is earlier than head event"));
        gameLocal.ClearEventQueue();
    }
}

}  // namespace

// A viewer's line reaches every viewer's console: it goes without its control characters, as a
// player's does.
TEST_F(ReliableTest, ViewerChatLosesItsControlCharacters) {
    const int maxViewers = cvarSystem->GetCVarInteger("ri_maxViewers");
    cvarSystem->SetCVarInteger("ri_maxViewers", 1);
    gameLocal.ResizeViewerTable(1);
    gameLocal.gameTime = 500000;
    gameLocal.RepeaterProcessViewerReliableMessage(
        0, &Message({{GAMEMSG_CHAT_LINE, 8}, {0, 0, "x"}, {0, 0, "hi\x1b]0;owned\x07\nthere"}, {0, 0, ""}}));
    const std::vector<ChatLine> lines = ChatLines(net);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "^c777hi]0;ownedthere");
    gameLocal.ResizeViewerTable(0);
    cvarSystem->SetCVarInteger("ri_maxViewers", maxViewers);
}

// A viewer of the relay is named by its user info and has a chat budget of its own: its flood
// reaches the other viewers within the budget, and it alone is told, once.
TEST_F(ReliableTest, ViewerChatIsNamedAndWithinTheViewersBudget) {
    const int maxViewers = cvarSystem->GetCVarInteger("ri_maxViewers");
    cvarSystem->SetCVarInteger("ri_maxViewers", 2);
    gameLocal.ResizeViewerTable(2);
    hxDict info;
    info.Set("ui_name", "Watcher");
    gameLocal.SetViewerUserInfo(0, &info);
    gameLocal.gameTime = 1000;
    auto say = [&](int viewer) {
        gameLocal.RepeaterProcessViewerReliableMessage(
            viewer, &Message({{GAMEMSG_CHAT_LINE, 8}, {0, 0, "SPOOFED-NAME"}, {0, 0, "hi"}, {0, 0, ""}}));
    };
    for (int i = 0; i < 40; i++) say(0);
    say(1);
    int passed = 0;
    int notices = 0;
    int others = 0;
    for (const ChatLine& line : ChatLines(net)) {
        passed += line.target == -1 && line.name == "^0Watcher^c777 (viewer)" && line.text == "^c777hi";
        notices += line.target == 0 && line.name == "server" && line.text == hxMultiplayerGame::CHAT_LIMIT_NOTICE;
        others += line.target == -1 && line.name == "^0viewer^c777 (viewer)";
    }
    EXPECT_EQ(passed, hxChatBudget::LINES);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(others, 1);
    for (const auto& sent : net.sent) EXPECT_EQ(sent.kind, "repeater");
    gameLocal.ResizeViewerTable(0);
    cvarSystem->SetCVarInteger("ri_maxViewers", maxViewers);
}
