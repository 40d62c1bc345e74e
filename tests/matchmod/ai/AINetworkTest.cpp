// The AI in snapshots: a client's copy stands, faces, poses and dies as the server's does from
// its record alone, its figure falling from the pose it died in; a monster that does nothing costs its snapshot nothing; what a record names
// that the client's model lacks leaves the client's channel as it was.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "collision/CollisionModel.h"
#include "matchmod/ai/AI.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/af/AF.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/support/AFFigures.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace {

const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

bool Near(const hxVec3& a, const hxVec3& b, float eps) { return (a - b).Length() < eps; }

// One record written against a base (none at first) and read by a client against the same base.
class RecordLink {
public:
    RecordLink() : deltaBytes(2048), writeBase(2048), readBase(2048), nextWrite(2048), nextRead(2048) {}
    // Writes the server's record; true when anything differs from the last one written.
    bool Write(const hxAI& server) {
        delta.Init(deltaBytes.data(), int(deltaBytes.size()));
        delta.BeginWriting();
        hxBitMsg base, next;
        base.Init(writeBase.data(), int(writeBase.size()));
        base.curSize = writeSize;
        base.BeginReading();
        next.Init(nextWrite.data(), int(nextWrite.size()));
        next.BeginWriting();
        hxDeltaBitMsg msg;
        msg.Init(writeSize > 0 ? &base : nullptr, &next, &delta, nullptr);
        server.PackSnapshot(msg);
        writeBase = nextWrite;
        writeSize = next.curSize;
        return msg.HasChanged();
    }
    void Read(hxAI& client) {
        delta.BeginReading();
        hxBitMsg base, next;
        base.Init(readBase.data(), int(readBase.size()));
        base.curSize = readSize;
        base.BeginReading();
        next.Init(nextRead.data(), int(nextRead.size()));
        next.BeginWriting();
        hxDeltaBitMsg msg;
        msg.Init(readSize > 0 ? &base : nullptr, &next, nullptr, &delta);
        client.UnpackSnapshot(msg);
        readBase = nextRead;
        readSize = next.curSize;
    }
    int Bits() const { return delta.GetNumBitsWritten(); }

private:
    std::vector<uint8_t> deltaBytes, writeBase, readBase, nextWrite, nextRead;
    int writeSize = 0;
    int readSize = 0;
    hxBitMsg delta;
};

// One channel's fields as the record has them, written without a base.
void WriteChannel(hxBitMsg& raw, int anim, bool loop, int32_t start, int blend) {
    raw.WriteBits(anim | (loop ? 1 : 0) << hxActor::SNAPSHOT_ANIM_BITS | blend << (hxActor::SNAPSHOT_ANIM_BITS + 1),
                  hxActor::SNAPSHOT_PLAY_BITS);
    raw.WriteBits(start, 32);
}

class AINetworkTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        gameLocal.frameMsec = 16;
        gameLocal.gameTime = 5000;
        gameLocal.previousTime = 5000 - 16;
    }
    hxAI* Monster(const char* name) {
        gameLocal.spawnArgs.Set("name", name);
        gameLocal.spawnArgs.Set("model", "testactor");
        hxAI* ai = Spawn<hxAI>();
        if (ai == nullptr) return nullptr;
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->physics->PlaceOrigin(hxVec3(0, 0, 0));
        return ai;
    }
    static int Anim(const hxAI* ai, const char* name) { return ai->AnimatorConst()->FindAnim(name); }
    static const hxAnimBlend* Playing(hxAI* ai, int channel) { return ai->AnimatorOf()->CurrentAnim(channel); }
};

TEST_F(AINetworkTest, TheClientStandsFacesAndPosesAsTheServer) {
    hxAI* server = Monster("grunt_server");
    hxAI* client = Monster("grunt_client");
    ASSERT_NE(server, nullptr);
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(server->HasFlag(EF_NETWORK_SYNC));
    EXPECT_TRUE(server->HasFlag(EF_EVENTS_TO_CLIENTS));

    server->physics->PlaceOrigin(hxVec3(120.0f, -40.0f, 8.0f));
    server->viewAxis = hxAngles(0.0f, 90.0f, 0.0f).ToMat3();
    server->health = 42;
    const int run = Anim(server, "run");
    const int gesture = Anim(server, "gesture");
    ASSERT_NE(run, 0);
    ASSERT_NE(gesture, 0);
    server->AnimatorOf()->CycleAnim(ANIMCHANNEL_LEGS, run, 4800, 200);
    server->AnimatorOf()->PlayAnim(ANIMCHANNEL_TORSO, gesture, 4900, 100);

    RecordLink link;
    ASSERT_TRUE(link.Write(*server));
    link.Read(*client);

    EXPECT_TRUE(Near(client->physics->OriginOf(0), hxVec3(120.0f, -40.0f, 8.0f), 0.001f));
    EXPECT_NEAR(client->viewAxis.ToAngles().yaw, 90.0f, 0.01f);
    EXPECT_EQ(client->health, 42);
    for (const int channel : {int(ANIMCHANNEL_LEGS), int(ANIMCHANNEL_TORSO)}) {
        const hxAnimBlend* shown = Playing(client, channel);
        const hxAnimBlend* sent = Playing(server, channel);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->AnimIndex(), sent->AnimIndex()) << channel;
        EXPECT_EQ(shown->BeginTime(), sent->BeginTime()) << channel;
        EXPECT_EQ(shown->Cycles(), sent->Cycles()) << channel;
        EXPECT_EQ(shown->BlendDuration(), sent->BlendDuration()) << channel;
        // The same frame at the same time on both.
        EXPECT_EQ(shown->FrameNumberAt(5300), sent->FrameNumberAt(5300)) << channel;
    }

    // The same record again restarts nothing: the client's channel keeps the blend it began.
    gameLocal.gameTime = 5400;
    client->AnimatorOf()->CurrentAnim(ANIMCHANNEL_LEGS)->FadeTo(5400, 0.5f, 0);
    link.Write(*server);
    link.Read(*client);
    EXPECT_EQ(Playing(client, ANIMCHANNEL_LEGS)->TargetWeight(), 0.5f);
}

TEST_F(AINetworkTest, AMonsterThatDoesNothingSendsNothing) {
    hxAI* server = Monster("sleeper");
    ASSERT_NE(server, nullptr);
    server->AnimatorOf()->CycleAnim(ANIMCHANNEL_LEGS, Anim(server, "idle"), 4000, 0);
    RecordLink link;
    EXPECT_TRUE(link.Write(*server));
    const int first = link.Bits();
    EXPECT_GT(first, 0);
    // Frames later, standing where it stood with its idle still looping.
    gameLocal.gameTime += 2000;
    EXPECT_FALSE(link.Write(*server));
    // A turn is one field: far less than the whole record.
    server->viewAxis = hxAngles(0.0f, 45.0f, 0.0f).ToMat3();
    EXPECT_TRUE(link.Write(*server));
    EXPECT_LT(link.Bits(), first / 4);
}

TEST_F(AINetworkTest, AnAnimTheClientLacksLeavesItsChannelAlone) {
    hxAI* client = Monster("listener");
    ASSERT_NE(client, nullptr);
    const int idle = Anim(client, "idle");
    client->AnimatorOf()->CycleAnim(ANIMCHANNEL_LEGS, idle, 4000, 0);
    const int count = client->AnimatorConst()->AnimSlotCount();
    ASSERT_GT(count, 0);
    // The channels' fields as a server whose model has more anims writes them: the legs loop
    // one past the client's last.
    for (const int sent : {count + 1, (1 << hxActor::SNAPSHOT_ANIM_BITS) - 1}) {
        std::vector<uint8_t> record(512);
        hxBitMsg raw;
        raw.Init(record.data(), int(record.size()));
        raw.BeginWriting();
        for (int channel = 0; channel < ANIM_NUM_ANIM_CHANNELS; channel++) {
            const bool legs = channel == ANIMCHANNEL_LEGS;
            WriteChannel(raw, legs ? sent : 0, legs, legs ? 4800 : 0, 0);
        }
        raw.BeginReading();
        hxDeltaBitMsg reader;
        reader.Init(nullptr, nullptr, nullptr, &raw);
        client->UnpackAnimChannels(reader);
        EXPECT_EQ(Playing(client, ANIMCHANNEL_LEGS)->AnimIndex(), idle) << sent;
        EXPECT_EQ(Playing(client, ANIMCHANNEL_LEGS)->BeginTime(), 4000) << sent;
    }
}

// A start time at either end of the clock is held well inside it: the blends subtract from it and
// add to it.
TEST_F(AINetworkTest, AStartAtTheEndOfTheClockIsHeldInsideIt) {
    hxAI* client = Monster("clock");
    ASSERT_NE(client, nullptr);
    const int run = Anim(client, "run");
    for (const int32_t start : {INT32_MIN, INT32_MAX}) {
        std::vector<uint8_t> record(512);
        hxBitMsg raw;
        raw.Init(record.data(), int(record.size()));
        raw.BeginWriting();
        for (int channel = 0; channel < ANIM_NUM_ANIM_CHANNELS; channel++) {
            const bool legs = channel == ANIMCHANNEL_LEGS;
            WriteChannel(raw, legs ? run : 0, false, legs ? start : 0, legs ? 500 : 0);
        }
        raw.BeginReading();
        hxDeltaBitMsg reader;
        reader.Init(nullptr, nullptr, nullptr, &raw);
        client->UnpackAnimChannels(reader);
        const hxAnimBlend* legs = Playing(client, ANIMCHANNEL_LEGS);
        EXPECT_EQ(legs->AnimIndex(), run) << start;
        EXPECT_EQ(legs->BeginTime(), start < 0 ? -0x40000000 : 0x40000000) << start;
    }
}

TEST_F(AINetworkTest, ADeathInTheRecordStopsTheClientsBodyBlockingShots) {
    hxAI* server = Monster("victim_server");
    hxAI* client = Monster("victim_client");
    ASSERT_NE(server, nullptr);
    ASSERT_NE(client, nullptr);
    client->physics->AssignContents(CONTENTS_BODY);
    server->aifl.dead = true;
    server->health = -5;
    RecordLink link;
    link.Write(*server);
    link.Read(*client);
    EXPECT_TRUE(client->aifl.dead);
    EXPECT_EQ(client->health, -5);
    EXPECT_EQ(client->physics->ContentsOf(-1), 0);
}

TEST_F(AINetworkTest, TheClientsFigureFallsFromThePoseTheMonsterDiedIn) {
    hxAI* server = Monster("faller_server");
    hxAI* client = Monster("faller_client");
    ASSERT_NE(server, nullptr);
    ASSERT_NE(client, nullptr);
    for (hxAI* ai : {server, client}) {
        ai->GetAF()->AddBodyOnJoint(BoxBody("spine"), 2);
        ASSERT_TRUE(ai->GetAF()->LoadAssembled(ai, "ragdoll"));
    }
    // Half way through the cycle: the spine turned well away from the bind pose.
    const int run = Anim(server, "run");
    ASSERT_NE(run, 0);
    server->AnimatorOf()->CycleAnim(ANIMCHANNEL_ALL, run, 4500, 0);
    RecordLink link;
    link.Write(*server);
    link.Read(*client);

    // A frame later, the server's death: the figure takes over from the pose, then every anim
    // ends.
    gameLocal.previousTime = gameLocal.gameTime;
    gameLocal.gameTime += 16;
    ASSERT_TRUE(server->StartRagdollPhysics());
    server->aifl.dead = true;
    server->AnimatorOf()->ClearAllChannels(gameLocal.gameTime, 0);
    link.Write(*server);
    link.Read(*client);
    ASSERT_TRUE(client->IsActiveAF());
    const hxMat3& fell = client->GetAF()->GetPhysics()->GetBody(0)->current->worldAxis;
    const hxMat3& died = server->GetAF()->GetPhysics()->GetBody(0)->current->worldAxis;
    auto apart = [](const hxMat3& a, const hxMat3& b) {
        float most = 0.0f;
        for (int r = 0; r < 3; r++) most = std::max(most, (a[r] - b[r]).Length());
        return most;
    };
    EXPECT_LT(apart(fell, died), 1e-3f);
    EXPECT_GT(apart(fell, hxMat3::IDENTITY), 0.1f);
}

}  // namespace
