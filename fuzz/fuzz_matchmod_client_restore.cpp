// Restores of client-side objects over arbitrary bytes: the first byte picks a client effect, a
// crawl effect, client debris or a raw trace model, the rest is its save record. A damaged record
// ends in a game error; whatever comes back is usable: debris runs a frame, a crawl effect walks
// its joint list, a trace model's polygons walk their edges.
#include "baselib/Exception.h"
#include "baselib/geometry/TraceModel.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/entity/ClientMoveable.h"
#include "matchmod/entity/ClientEffect.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>

namespace {

enum Kind : uint8_t { EFFECT = 0, CRAWL = 1, DEBRIS = 2, SHAPE = 3, KINDS = 4 };

void RestoreOne(uint8_t kind, hxRestoreGame& restore) {
    switch (kind % KINDS) {
        case EFFECT: {
            wzClientEffect effect;
            effect.Restore(&restore);
            if (!restore.Failed()) (void)effect.EffectName();
            break;
        }
        case CRAWL: {
            wzClientCrawlEffect crawl;
            crawl.wzClientEffect::Restore(&restore);
            if (!restore.Failed()) crawl.Restore(&restore);
            if (!restore.Failed() && crawl.crawlJoints.Num() > 0) {
                (void)crawl.crawlJoints[crawl.currentJoint];
                (void)crawl.crawlJoints[crawl.nextJoint];
            }
            break;
        }
        case DEBRIS: {
            wzClientMoveable debris;
            debris.Restore(&restore);
            if (!restore.Failed()) debris.FrameUpdate();
            break;
        }
        default: {
            hxTraceModel trm;
            restore.ReadTraceModel(trm);
            if (!restore.Failed()) {
                (void)trm.GenerateEdgeNormals();
                (void)trm.IsClosedSurface();
            }
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static bool started = false;
    if (!started) {
        // The game's errors reach the engine through its common object: here they throw.
        common = &TestCommon();
        collisionModelManager = nullptr;
        hxEvent::Init();
        hxClass::Init();
        started = true;
    }
    if (size < 1) return 0;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    hxRestoreGame restore(&file);
    try {
        RestoreOne(data[0], restore);
    } catch (const hxException&) {
    }
    return 0;
}
