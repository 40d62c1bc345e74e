// Arbitrary bytes into breakable glass: the first byte picks a restore of its save record, or a
// run of client events on a pane of four shards (each an event number and six raw floats). A
// record the rest cannot hold is refused, points that are not finite are dropped, and the glass
// runs its frames and goes again without a crash.
#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/BrittleFracture.h"
#include "matchmod/physics/ClipModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int EVENT_BYTES = 1 + 6 * 4;

void AddShards(hxBrittleFracture* glass) {
    for (int i = 0; i < 4; i++) {
        hxFixedWinding w;
        w.SetNumPoints(4);
        const float corners[4][2] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
        for (int k = 0; k < 4; k++) {
            w[k].x = 0.0f;
            w[k].y = corners[k][0];
            w[k].z = corners[k][1];
            w[k].s = w[k].t = 0.0f;
        }
        hxClipModel* clip = new hxClipModel(hxBounds(hxVec3(-1, -5, -5), hxVec3(1, 5, 5)), 1);
        glass->intactPhysics.SetClipModel(clip, 1.0f, i, true);
        glass->intactPhysics.PlaceOrigin(hxVec3(0.0f, 10.0f * float(i), 0.0f), i);
        glass->AppendShard(clip, w);
    }
    glass->LinkNeighbourShards();
    glass->holeSize = 8.0f;
    glass->shatterRadiusMax = 12.0f;
    glass->shatterRadiusMin = 2.0f;
}

void RunFrames(hxBrittleFracture* glass) {
    for (int frame = 0; frame < 3; frame++) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += 2000;
        glass->thinkFlags |= TH_THINK | TH_PHYSICS | TH_UPDATEVISUALS;
        FuzzStep([&] { glass->FrameUpdate(); });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size < 1 || size > 1 << 16) return 0;
    TestCommon().Clear();
    gameLocal.gameTime = 10000;
    gameLocal.previousTime = 9984;
    auto* glass = new hxBrittleFracture;
    if ((data[0] & 1) == 0) {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
        hxRestoreGame restore(&file);
        FuzzStep([&] { glass->Restore(&restore); });
        // Each shard took bytes of its own.
        if (glass->shardList.Num() > static_cast<int>(size)) std::abort();
        for (int i = 0; i < glass->shardList.Num(); i++) {
            hxGlassShard* shard = glass->shardList[i];
            for (int k = 0; k < shard->neighbourShards.Num(); k++) {
                if (glass->shardList.FindIndex(shard->neighbourShards[k]) < 0) std::abort();
            }
        }
    } else {
        AddShards(glass);
        for (size_t at = 1; at + EVENT_BYTES <= size; at += EVENT_BYTES) {
            uint8_t payload[EVENT_BYTES - 1];
            hxBitMsg msg;
            msg.Init(payload, sizeof(payload));
            msg.WriteData(data + at + 1, sizeof(payload));
            msg.BeginReading();
            const int event = data[at] % 8;
            FuzzStep([&] { glass->HandleClientEvent(event, gameLocal.gameTime - data[at] * 100, msg); });
        }
    }
    RunFrames(glass);
    delete glass;
    return 0;
}
