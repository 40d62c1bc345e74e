// The client's prediction of the player against the server's frames: a server game runs a
// player walking, running, jumping, crouching and turning for 10 s and keeps every frame's
// record; then the same game as a client reads those records late, as a lagging connection
// hands them over, and replays its commands from each. Then the side effects of a replay
// (impulses, powerup sounds), the lag rule, the reduced prediction of other players and the
// fading of a correction.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int BUTTON_RUN = 0x02;
constexpr int IMPULSE_NEXT_WEAPON = 14;
constexpr int POWERUP_REGENERATION = 2;
// 10 s of 16 ms frames.
constexpr int FRAMES = 625;
constexpr int START_TIME = 1000;

int TimeOf(int frame) { return START_TIME + frame * 16; }

// What the player did in each frame: a circle walked, then run, strafed backwards, a crouch
// standing still and a last run, with jumps every second and the view turning and nodding.
hxUserCmd ScriptedCommand(int frame) {
    hxUserCmd cmd{};
    cmd.gameFrame = frame;
    cmd.gameTime = TimeOf(frame);
    int8_t forward = 0, right = 0, up = 0;
    uint16_t buttons = 0;
    if (frame < 150) {
        forward = 127;
    } else if (frame < 350) {
        forward = 127;
        right = (frame / 40) % 2 == 0 ? 64 : -64;
        buttons = BUTTON_RUN;
    } else if (frame < 450) {
        forward = -127;
        right = 127;
        buttons = BUTTON_RUN;
    } else if (frame < 500) {
        up = frame < 480 ? -127 : 0;
    } else {
        forward = 127;
        buttons = BUTTON_RUN;
    }
    if (frame >= 100 && frame % 60 < 5) up = 127;
    cmd.forwardmove = forward;
    cmd.rightmove = right;
    cmd.upmove = up;
    cmd.buttons = buttons;
    // About a degree of yaw a frame, faster in the second half; the pitch nods by 11 degrees.
    const int yawSteps = frame * 182 + (frame > 300 ? (frame - 300) * 120 : 0);
    cmd.angles[1] = int16_t(uint16_t(uint32_t(yawSteps)));
    cmd.angles[0] = int16_t(std::lround(2000.0 * std::sin(frame * 0.05)));
    return cmd;
}

// One record written whole (no base), kept as bytes, read back as the client's game reads it.
class KeptRecord {
public:
    void Write(const hxPlayer& player) {
        uint8_t deltaBytes[2048];
        uint8_t baseBytes[2048];
        hxBitMsg delta, newBase;
        delta.Init(deltaBytes, sizeof(deltaBytes));
        newBase.Init(baseBytes, sizeof(baseBytes));
        delta.BeginWriting();
        newBase.BeginWriting();
        hxDeltaBitMsg msg;
        msg.Init(nullptr, &newBase, &delta, nullptr);
        player.PackSnapshot(msg);
        player.PackPrivateSnapshot(0, msg);
        bytes.assign(deltaBytes, deltaBytes + delta.curSize);
    }
    void Read(hxPlayer& player) const {
        std::vector<uint8_t> copy = bytes;
        std::vector<uint8_t> baseBytes(2048);
        hxBitMsg delta, readBase;
        delta.Init(copy.data(), int(copy.size()));
        delta.curSize = int(copy.size());
        delta.BeginReading();
        readBase.Init(baseBytes.data(), int(baseBytes.size()));
        readBase.BeginWriting();
        hxDeltaBitMsg msg;
        msg.Init(nullptr, &readBase, nullptr, &delta);
        player.UnpackSnapshot(msg);
        player.UnpackPrivateSnapshot(msg);
    }

private:
    std::vector<uint8_t> bytes;
};

struct Pose {
    hxVec3 origin;
    hxAngles angles;
};

float AngleGap(const hxAngles& a, const hxAngles& b) {
    const hxAngles d = (a - b).WrapTo180();
    return std::max({std::fabs(d.pitch), std::fabs(d.yaw), std::fabs(d.roll)});
}

class PlayerPredictTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        savedNet = networkSystem;
        networkSystem = &net;
        gameLocal.isMultiplayer = true;
        savedLocal = gameLocal.localClientNum;
        decls.DefineEntity("weapon_test", {});
        // The record's field widths (the definition index) come from the network state.
        gameLocal.ResetNetworkState();
    }
    void TearDown() override {
        gameLocal.frameUserCmds = nullptr;
        gameLocal.clientUserCmds = nullptr;
        gameLocal.localClientNum = savedLocal;
        gameLocal.lastPredictFrame = false;
        net_clientMaxPrediction.SetInteger(1000);
        net_predictionErrorDecay.SetInteger(112);
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        gameLocal.FreeNetworkState();
        networkSystem = savedNet;
        PlayerFixture::TearDown();
    }

    // A living player in play at the slot, with four weapons that cycle and need no ammunition.
    // A client's local player (slot 0) and another (slot 1) 200 units away, both in the snapshot.
    std::pair<hxPlayer*, hxPlayer*> TwoSnapshotPlayers() {
        hxPlayer* local = Player(0, hxVec3(0, 0, 0.25f));
        hxPlayer* other = Player(1, hxVec3(200, 0, 0.25f));
        for (hxPlayer* player : {local, other}) {
            if (player != nullptr) player->snapshotNode.AddToEnd(gameLocal.snapshotEntities);
        }
        return {local, other};
    }
    hxPlayer* Player(int slot, const hxVec3& origin) {
        const std::string number = std::to_string(slot);
        hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", number.c_str()},
                                            {"snd_powerup_regen", "powerup_regen"},
                                            {"snd_land_soft", "land_soft"},
                                            {"def_weapon0", "weapon_test"},
                                            {"def_weapon1", "weapon_test"},
                                            {"def_weapon2", "weapon_test"},
                                            {"def_weapon3", "weapon_test"},
                                            {"weapon0_cycle", "1"},
                                            {"weapon1_cycle", "1"},
                                            {"weapon2_cycle", "1"},
                                            {"weapon3_cycle", "1"}});
        if (player == nullptr) return nullptr;
        player->physicsObj.PlaceOrigin(origin);
        player->spectating = false;
        player->health = 100;
        player->Reveal();
        return player;
    }

    // The server game: every frame of the script, its pose and its record kept.
    void RunServer() {
        gameLocal.isServer = true;
        gameLocal.isClient = false;
        hxPlayer* player = Player(0, hxVec3(0, 0, 0.25f));
        ASSERT_NE(player, nullptr);
        hxUserCmd cmds[MAX_CLIENTS + 1] = {};
        gameLocal.frameUserCmds = cmds;
        for (int f = 1; f <= FRAMES; f++) {
            gameLocal.frameNum = f;
            gameLocal.previousTime = TimeOf(f - 1);
            gameLocal.gameTime = TimeOf(f);
            cmds[0] = ScriptedCommand(f);
            player->FrameUpdate();
            served[f] = {player->physicsObj.OriginOf(0), player->viewAngles};
            records[f].Write(*player);
        }
        gameLocal.frameUserCmds = nullptr;
        delete player;
    }

    // The client game, `lead` frames ahead of the records it reads (the round trip), a record
    // every `every` frames. Each record is checked against the prediction the client made of its
    // frame; then the client replays its commands up to its own frame.
    void RunClient(int lead, int every) {
        gameLocal.isServer = false;
        gameLocal.isClient = true;
        gameLocal.localClientNum = 0;
        gameLocal.realClientTime = 0;
        client = Player(0, hxVec3(500, 500, 0.25f));
        ASSERT_NE(client, nullptr);
        client->snapshotNode.AddToEnd(gameLocal.snapshotEntities);
        for (int c = lead + every; c <= FRAMES; c++) {
            const int s = c - lead;
            if (s % every == 0) {
                gameLocal.frameNum = s;
                gameLocal.previousTime = TimeOf(s - 1);
                gameLocal.gameTime = TimeOf(s);
                records[s].Read(*client);
                if (predicted.count(s) != 0) {
                    checked++;
                    maxOriginGap = std::max(maxOriginGap, (predicted[s].origin - served[s].origin).Length());
                    maxAngleGap = std::max(maxAngleGap, AngleGap(predicted[s].angles, served[s].angles));
                }
                for (int f = s + 1; f <= c; f++) ClientFrame(f, f == c);
            } else {
                ClientFrame(c, true);
            }
            predicted[c] = {client->physicsObj.OriginOf(0), client->viewAngles};
            maxCorrection = std::max(maxCorrection, (client->smoothedOrigin - client->physicsObj.OriginOf(0)).Length());
        }
    }
    void ClientFrame(int frame, bool last) {
        hxUserCmd cmds[MAX_CLIENTS + 1] = {};
        cmds[0] = ScriptedCommand(frame);
        gameLocal.ClientRunFrame(0, cmds, last, 0);
    }

    hxRecordingNetworkSystem net;
    hxNetworkSystem* savedNet = nullptr;
    int savedLocal = -1;
    std::map<int, Pose> served;
    std::map<int, KeptRecord> records;
    std::map<int, Pose> predicted;
    hxPlayer* client = nullptr;
    int checked = 0;
    float maxOriginGap = 0.0f;
    float maxAngleGap = 0.0f;
    float maxCorrection = 0.0f;
};

struct Connection {
    const char* what;
    int lead;    // frames the client is ahead of the record it reads
    int every;   // frames between records
};

}  // namespace

TEST_F(PlayerPredictTest, TheClientsPredictionOfEachRecordedFrameIsTheServers) {
    try {
        RunServer();
    } catch (...) {
        FAIL() << TestCommon().LastErrorText();
    }
    // The script moved the player about: it ran, jumped and turned.
    float highest = 0.0f, farthest = 0.0f, fastest = 0.0f;
    for (int f = 2; f <= FRAMES; f++) {
        highest = std::max(highest, served[f].origin.z);
        farthest = std::max(farthest, hxVec3(served[f].origin.x, served[f].origin.y, 0).Length());
        fastest = std::max(fastest, (served[f].origin - served[f - 1].origin).Length() / 0.016f);
    }
    EXPECT_GT(highest, 20.0f);
    EXPECT_GT(farthest, 100.0f);
    EXPECT_GT(fastest, 200.0f);
    EXPECT_GT(AngleGap(served[FRAMES].angles, served[1].angles), 10.0f);

    const Connection connections[] = {
        {"next frame, every frame", 1, 1},
        {"100 ms each way, every frame", 13, 1},
        {"100 ms each way, every third frame", 13, 3},
        {"50 ms, every other frame", 7, 2},
    };
    for (const Connection& c : connections) {
        SCOPED_TRACE(c.what);
        predicted.clear();
        checked = 0;
        maxOriginGap = maxAngleGap = maxCorrection = 0.0f;
        ASSERT_NO_FATAL_FAILURE(RunClient(c.lead, c.every));
        // Every record from the first one the client had predicted on.
        EXPECT_GE(checked, (FRAMES - 2 * c.lead - c.every) / c.every - 1);
        EXPECT_LE(maxOriginGap, 0.01f);
        EXPECT_LE(maxAngleGap, 0.01f);
        EXPECT_LT(maxCorrection, 1.0f);
        // The newest replayed frame is the server's too.
        EXPECT_LE((predicted[FRAMES].origin - served[FRAMES].origin).Length(), 0.01f);
        delete client;
        client = nullptr;
    }
}

TEST_F(PlayerPredictTest, AReplayPerformsAnImpulseAndStartsAPowerupSoundOnlyOnTheNewFrame) {
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    hxPlayer* player = Player(0, hxVec3(0, 0, 0.25f));
    ASSERT_NE(player, nullptr);
    player->snapshotNode.AddToEnd(gameLocal.snapshotEntities);
    player->inventory.weapons = 0xF;
    player->idealWeapon = player->currentWeapon = 0;
    player->inventory.powerups |= 1 << POWERUP_REGENERATION;
    player->inventory.powerupEndTime[POWERUP_REGENERATION] = -1;
    player->health = 50;
    player->inventory.maxHealth = 100;
    player->nextHealthPulse = 0;

    // "Next weapon" at frames 3 and 5: the sequence bit flips twice.
    auto command = [](int frame) {
        hxUserCmd cmd{};
        cmd.flags = uint8_t((frame >= 3 ? 1 : 0) ^ (frame >= 5 ? 1 : 0));
        cmd.impulse = IMPULSE_NEXT_WEAPON;
        return cmd;
    };
    auto run = [&](int frame, bool last) {
        hxUserCmd cmds[MAX_CLIENTS + 1] = {};
        cmds[0] = command(frame);
        gameLocal.ClientRunFrame(0, cmds, last, 0);
    };
    gameLocal.frameNum = 0;
    gameLocal.gameTime = TimeOf(0);
    gameLocal.realClientTime = TimeOf(0);
    for (int f = 1; f <= 5; f++) run(f, true);
    EXPECT_EQ(player->idealWeapon, 2);
    const size_t sent = net.sent.size();
    EXPECT_EQ(sent, 2u);

    // A record of frame 2 comes: frames 3 to 5 are replayed, frame 6 is new.
    playerDecls.sounds.clear();
    player->nextHealthPulse = 0;
    gameLocal.frameNum = 2;
    gameLocal.gameTime = TimeOf(2);
    for (int f = 3; f <= 5; f++) run(f, false);
    EXPECT_EQ(player->idealWeapon, 2) << "an impulse replayed";
    EXPECT_EQ(net.sent.size(), sent);
    EXPECT_EQ(SoundsNamed("powerup_regen"), 0);
    run(6, true);
    EXPECT_EQ(player->idealWeapon, 2);
    EXPECT_EQ(SoundsNamed("powerup_regen"), 1);
    // The same frames once more after the next record: no second sound.
    gameLocal.frameNum = 3;
    gameLocal.gameTime = TimeOf(3);
    for (int f = 4; f <= 6; f++) run(f, f == 6);
    EXPECT_EQ(SoundsNamed("powerup_regen"), 1);
}

TEST_F(PlayerPredictTest, ALaggedClientTurnsButDoesNotMove) {
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    hxPlayer* player = Player(0, hxVec3(0, 0, 0.25f));
    ASSERT_NE(player, nullptr);
    player->snapshotNode.AddToEnd(gameLocal.snapshotEntities);
    gameLocal.frameNum = 0;
    gameLocal.gameTime = TimeOf(0);
    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
    cmds[0].forwardmove = 127;
    // Silence counts as lag from 0 ms of it on.
    net_clientMaxPrediction.SetInteger(0);
    const hxVec3 start = player->physicsObj.OriginOf(0);
    for (int f = 1; f <= 20; f++) {
        cmds[0].angles[1] = int16_t(f * 500);
        gameLocal.ClientRunFrame(0, cmds, true, 0);
    }
    EXPECT_TRUE(player->lagged);
    EXPECT_EQ(player->physicsObj.OriginOf(0), start);
    EXPECT_NEAR(player->viewAngles.yaw, 20 * 500 * 360.0f / 65536.0f, 0.01f);

    // Heard from again: it walks.
    net_clientMaxPrediction.SetInteger(1000);
    for (int f = 21; f <= 40; f++) gameLocal.ClientRunFrame(0, cmds, true, 0);
    EXPECT_FALSE(player->lagged);
    EXPECT_GT((player->physicsObj.OriginOf(0) - start).Length(), 20.0f);
}

TEST_F(PlayerPredictTest, OtherPlayersMoveOnlyOnTheNewFrameAndAFollowedOneFully) {
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    hxPlayer* own = Player(0, hxVec3(0, 0, 0.25f));
    hxPlayer* other = Player(5, hxVec3(0, 300, 0.25f));
    ASSERT_NE(own, nullptr);
    ASSERT_NE(other, nullptr);
    own->snapshotNode.AddToEnd(gameLocal.snapshotEntities);
    other->snapshotNode.AddToEnd(gameLocal.snapshotEntities);
    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
    cmds[0].forwardmove = 127;
    cmds[5].forwardmove = 127;

    struct Case {
        const char* what;
        bool followFive;
        float otherSteps;   // frames of the other player's walk among the three run
    } cases[] = {{"playing: the other is reduced", false, 1.0f}, {"following 5: it is predicted fully", true, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        own->spectating = c.followFive;
        own->followedClient = c.followFive ? 5 : 0;
        // Walking speed reached; then frames N-1 and N replayed and N+1 new.
        gameLocal.frameNum = 0;
        gameLocal.gameTime = TimeOf(0);
        gameLocal.realClientTime = 0;
        for (int f = 1; f <= 60; f++) gameLocal.ClientRunFrame(0, cmds, true, 0);
        const hxVec3 before = other->physicsObj.OriginOf(0);
        gameLocal.ClientRunFrame(0, cmds, true, 0);
        const float oneFrame = (other->physicsObj.OriginOf(0) - before).Length();
        ASSERT_GT(oneFrame, 1.0f);
        const hxVec3 start = other->physicsObj.OriginOf(0);
        gameLocal.frameNum -= 2;
        gameLocal.gameTime -= 32;
        for (int i = 0; i < 3; i++) gameLocal.ClientRunFrame(0, cmds, i == 2, 0);
        EXPECT_NEAR((other->physicsObj.OriginOf(0) - start).Length(), c.otherSteps * oneFrame, 0.05f * oneFrame);
    }
}

// Another player drops 100 units twice on the server; a client reads the server's records of it
// as its connection hands them over. Each move the client predicts from a record is a frame on
// from it, so a record that comes late puts the body back in the air after the client had already
// landed it, and the landing is predicted a second time; one that comes early skips the moves in
// which it landed. Each landing is heard once all the same.
TEST_F(PlayerPredictTest, AnotherPlayersLandingIsHeardOnceWhateverTheRecordsPace) {
    constexpr int FALL_FRAMES = 120;
    constexpr int SECOND_DROP = 60;
    std::vector<int> landings;
    {
        gameLocal.isServer = true;
        gameLocal.isClient = false;
        hxPlayer* server = Player(5, hxVec3(0, 0, 100.25f));
        ASSERT_NE(server, nullptr);
        hxUserCmd cmds[MAX_CLIENTS + 1] = {};
        gameLocal.frameUserCmds = cmds;
        for (int f = 1; f <= FALL_FRAMES; f++) {
            gameLocal.frameNum = f;
            gameLocal.previousTime = TimeOf(f - 1);
            gameLocal.gameTime = TimeOf(f);
            if (f == SECOND_DROP) server->physicsObj.PlaceOrigin(hxVec3(0, 0, 100.25f));
            server->FrameUpdate();
            if ((server->stateFlags & PLAYER_STATE_SOFT_LANDING) != 0) landings.push_back(f);
            records[f].Write(*server);
        }
        gameLocal.frameUserCmds = nullptr;
        delete server;
    }
    ASSERT_EQ(landings.size(), 2u);
    const int landed = landings[0];

    struct Pace {
        const char* what;
        // The record the client reads at its frame, or 0 for none.
        int (*record)(int clientFrame, int landed);
        // A record read just before it, with no frame between, or 0 for none.
        int (*before)(int clientFrame, int landed);
    } paces[] = {
        {"a record each frame, two frames behind", [](int c, int) { return c - 2; }, nullptr},
        {"the records about the landing come late, the last first",
         [](int c, int l) { return c >= l - 1 && c <= l + 1 ? 0 : c == l + 2 ? l - 1 : c - 2; }, nullptr},
        {"the records catch up over the landing", [](int c, int l) { return c <= l + 1 ? c - 3 : c - 1; }, nullptr},
        {"two records together catch up over the landing", [](int c, int l) { return c <= l + 1 ? c - 3 : c - 1; },
         [](int c, int l) { return c == l + 2 ? l : 0; }},
    };
    for (const Pace& pace : paces) {
        SCOPED_TRACE(pace.what);
        gameLocal.isServer = false;
        gameLocal.isClient = true;
        gameLocal.localClientNum = 0;
        hxPlayer* own = Player(0, hxVec3(500, 500, 0.25f));
        hxPlayer* other = Player(5, hxVec3(0, 0, 100.25f));
        ASSERT_NE(own, nullptr);
        ASSERT_NE(other, nullptr);
        own->snapshotNode.AddToEnd(gameLocal.snapshotEntities);
        other->snapshotNode.AddToEnd(gameLocal.snapshotEntities);
        gameLocal.frameNum = 1;
        gameLocal.gameTime = TimeOf(1);
        gameLocal.realClientTime = TimeOf(1);
        records[1].Read(*other);
        playerDecls.sounds.clear();
        hxUserCmd cmds[MAX_CLIENTS + 1] = {};
        for (int c = 3; c <= FALL_FRAMES; c++) {
            const int s = pace.record(c, landed);
            if (const int early = pace.before != nullptr ? pace.before(c, landed) : 0; early > 0) {
                gameLocal.frameNum = early;
                gameLocal.gameTime = TimeOf(early);
                records[early].Read(*other);
            }
            if (s > 0) {
                gameLocal.frameNum = s;
                gameLocal.gameTime = TimeOf(s);
                records[s].Read(*other);
                for (int f = s + 1; f <= c; f++) gameLocal.ClientRunFrame(0, cmds, f == c, 0);
            } else {
                gameLocal.ClientRunFrame(0, cmds, true, 0);
            }
        }
        EXPECT_TRUE(other->physicsObj.IsWalking());
        EXPECT_EQ(SoundsNamed("land_soft"), 2);
        delete other;
        delete own;
    }
}

TEST_F(PlayerPredictTest, ACorrectionOfAReplayedFrameIsDrawnFadingOut) {
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    hxPlayer* player = Player(0, hxVec3(0, 0, 0.25f));
    ASSERT_NE(player, nullptr);
    player->snapshotNode.AddToEnd(gameLocal.snapshotEntities);
    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
    cmds[0].forwardmove = 127;
    gameLocal.frameNum = 0;
    gameLocal.gameTime = TimeOf(0);
    gameLocal.realClientTime = 0;
    KeptRecord at28;
    for (int f = 1; f <= 30; f++) {
        gameLocal.ClientRunFrame(0, cmds, true, 0);
        if (f == 28) at28.Write(*player);
    }
    EXPECT_LT((player->smoothedOrigin - player->physicsObj.OriginOf(0)).Length(), 1e-4f);

    // The record of frame 28 puts the player 8 units further along x than predicted; frames 29
    // and 30 are replayed and 31 is new.
    gameLocal.frameNum = 28;
    gameLocal.gameTime = TimeOf(28);
    at28.Read(*player);
    player->physicsObj.PlaceOrigin(player->physicsObj.OriginOf(0) + hxVec3(8, 0, 0));
    for (int f = 29; f <= 31; f++) gameLocal.ClientRunFrame(0, cmds, f == 31, 0);
    // Frame 30 was drawn 8 units short: frame 31 draws that error 16 ms into its 112 ms fade.
    const float drawn = (player->smoothedOrigin - player->physicsObj.OriginOf(0)).x;
    EXPECT_NEAR(drawn, -8.0f * 96.0f / 112.0f, 0.01f);
    // The eye starts from the drawn body.
    EXPECT_NEAR(player->EyePoint().x, player->smoothedOrigin.x, 1e-4f);
    struct Later {
        int frames;
        float shown;
    } later[] = {{3, -8.0f * 48.0f / 112.0f}, {3, 0.0f}, {5, 0.0f}};
    for (const Later& l : later) {
        for (int i = 0; i < l.frames; i++) gameLocal.ClientRunFrame(0, cmds, true, 0);
        EXPECT_NEAR((player->smoothedOrigin - player->physicsObj.OriginOf(0)).x, l.shown, 0.01f);
    }
}

TEST_F(PlayerPredictTest, AttackIsDroppedWhileAWeaponSwitchIsPending) {
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    hxPlayer* player = Player(0, hxVec3(0, 0, 0.25f));
    ASSERT_NE(player, nullptr);
    player->snapshotNode.AddToEnd(gameLocal.snapshotEntities);
    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
    cmds[0].buttons = 0x01;
    const struct {
        int current, ideal, attack;
    } cases[] = {{0, 0, 1}, {0, 2, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        player->currentWeapon = c.current;
        player->idealWeapon = c.ideal;
        gameLocal.ClientRunFrame(0, cmds, true, 0);
        EXPECT_EQ(player->usercmd.buttons & 0x01, c.attack) << c.current << " " << c.ideal;
    }
}

// A predicted body is where shots traced on the client meet it: its combat model is linked again
// after each prediction, the local player's and another's alike.
TEST_F(PlayerPredictTest, PredictionLinksTheCombatModelAfterTheVisuals) {
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    hxPlayer* local = Player(0, hxVec3(0, 0, 0.25f));
    hxPlayer* other = Player(1, hxVec3(200, 0, 0.25f));
    ASSERT_TRUE(local && other);
    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
    for (hxPlayer* player : {local, other}) {
        // A body of its own rather than the bounds, so that linking shows.
        player->useCombatBounds = false;
        player->disableCombatModel = false;
        if (player->combatModel == nullptr) player->SetupCombatModel();
        ASSERT_NE(player->combatModel, nullptr);
        player->snapshotNode.AddToEnd(gameLocal.snapshotEntities);
        player->UnlinkCombatModel();
    }
    gameLocal.ClientRunFrame(0, cmds, true, 0);
    EXPECT_TRUE(local->combatModel->IsLinked());
    EXPECT_TRUE(other->combatModel->IsLinked());
}

// A client's prediction draws every body it predicts as its own view: the local player's and
// another's alike, on a replayed frame and on the new one.
TEST_F(PlayerPredictTest, EitherPredictionMarksTheBodyAsTheLocalView) {
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    auto [local, other] = TwoSnapshotPlayers();
    ASSERT_TRUE(local && other);
    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last);
        for (hxPlayer* player : {local, other}) player->renderEntity.localView = false;
        gameLocal.ClientRunFrame(0, cmds, last, 0);
        EXPECT_TRUE(local->renderEntity.localView);
        EXPECT_TRUE(other->renderEntity.localView);
    }
}

// Stopped time holds the movement only: a prediction still presents the local player's body and
// another's.
TEST_F(PlayerPredictTest, PredictionPresentsTheVisualsEvenWithTimeStopped) {
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    auto [local, other] = TwoSnapshotPlayers();
    ASSERT_TRUE(local && other);
    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped);
        g_stopTime.SetBool(stopped);
        for (hxPlayer* player : {local, other}) player->thinkFlags |= TH_UPDATEVISUALS;
        gameLocal.ClientRunFrame(0, cmds, true, 0);
        EXPECT_EQ(local->thinkFlags & TH_UPDATEVISUALS, 0u);
        EXPECT_EQ(other->thinkFlags & TH_UPDATEVISUALS, 0u);
    }
    g_stopTime.SetBool(false);
}

// The viewer's own spectator is no snapshot entity: the client frame moves it, and the client it
// follows becomes the one the game shows and tells the relay of (-1 for its free view).
TEST_F(PlayerPredictTest, TheRelayViewersFollowedClientBecomesTheGames) {
    gameLocal.isClient = true;
    gameLocal.localClientNum = MAX_CLIENTS;
    ASSERT_NE(Player(0, hxVec3(0, 0, 0.25f)), nullptr);
    const int savedClients = gameLocal.numClients;
    gameLocal.numClients = 1;
    gameLocal.gameType = 1;
    hxPlayer* viewer = Player(NO_ENTITY_NUM, hxVec3(0, -200, 100));
    ASSERT_NE(viewer, nullptr);
    viewer->spectating = true;
    viewer->followedClient = NO_ENTITY_NUM;
    viewer->nextFollowTime = 0;
    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
    gameLocal.ClientRunFrame(MAX_CLIENTS, cmds, true, 0);
    EXPECT_EQ(gameLocal.followedClient, -1);
    cmds[MAX_CLIENTS].buttons = 0x01;
    gameLocal.ClientRunFrame(MAX_CLIENTS, cmds, true, 0);
    EXPECT_EQ(viewer->followedClient, 0);
    EXPECT_EQ(gameLocal.followedClient, 0);
    gameLocal.gameType = 0;
    gameLocal.numClients = savedClients;
    gameLocal.followedClient = -1;
}

TEST_F(PlayerPredictTest, TheRelayViewerCyclesFollowedClientsWithAttackExceptInTourney) {
    gameLocal.isClient = true;
    gameLocal.localClientNum = MAX_CLIENTS;
    ASSERT_NE(Player(0, hxVec3(0, 0, 0.25f)), nullptr);
    ASSERT_NE(Player(1, hxVec3(0, 200, 0.25f)), nullptr);
    const int savedClients = gameLocal.numClients;
    gameLocal.numClients = 2;
    hxPlayer* viewer = Player(NO_ENTITY_NUM, hxVec3(0, -200, 100));
    ASSERT_NE(viewer, nullptr);
    viewer->snapshotNode.AddToEnd(gameLocal.snapshotEntities);
    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
    cmds[MAX_CLIENTS].buttons = 0x01;
    const struct {
        int gameType;
        int followed;
    } cases[] = {{1, 0}, {2, NO_ENTITY_NUM}};
    for (const auto& c : cases) {
        gameLocal.gameType = c.gameType;
        viewer->spectating = true;
        viewer->followedClient = NO_ENTITY_NUM;
        viewer->nextFollowTime = 0;
        gameLocal.ClientRunFrame(MAX_CLIENTS, cmds, true, 0);
        EXPECT_EQ(viewer->followedClient, c.followed) << c.gameType;
    }
    gameLocal.gameType = 0;
    gameLocal.numClients = savedClients;
}
