// The trace-model cache and clip-model records of a save game over arbitrary bytes: the entry
// count against what remains, every image's counts and vertex and edge numbers, and each clip
// model's cache index; a damaged input ends in a game error with nothing left behind.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Clip.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>

namespace {
constexpr int MAX_CLIP_MODELS = 8;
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
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    hxClipModel* restored[MAX_CLIP_MODELS] = {};
    {
        hxRestoreGame restore(&file);
        try {
            hxClipModel::RestoreTraceModelCache(&restore);
            for (int i = 0; i < MAX_CLIP_MODELS && !restore.Failed() && restore.Remaining() > 0; i++) {
                restore.ReadClipModel(restored[i]);
            }
            // What came back is usable: the shapes answer their queries.
            for (hxClipModel* model : restored) {
                if (model == nullptr) continue;
                if (const hxTraceModel* trm = model->GetTraceModel()) {
                    float mass = 0.0f;
                    hxVec3 centre;
                    hxMat3 inertia;
                    model->GetMassProperties(1.0f, mass, centre, inertia);
                    (void)trm->bounds.GetRadius();
                }
            }
        } catch (const hxException&) {
        }
    }
    for (hxClipModel*& model : restored) {
        delete model;
        model = nullptr;
    }
    hxClipModel::ReleaseScratchTraceModel();
    hxClipModel::ClearTraceModelCache();
    return 0;
}
