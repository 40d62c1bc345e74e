// The save records of the monster, particle and static-multi physics over arbitrary bytes, after
// a trace-model cache read from the front of the input. The first byte picks the record; counts
// are checked against what remains, and a refused record leaves nothing behind.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics_Monster.h"
#include "matchmod/physics/Physics_Particle.h"
#include "matchmod/physics/Physics_StaticMulti.h"
#include "matchmod/script/Event.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static bool started = false;
    if (!started) {
        common = &TestCommon();
        collisionModelManager = nullptr;
        hxEvent::Init();
        hxClass::Init();
        started = true;
    }
    if (size < 1) return 0;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    {
        hxRestoreGame restore(&file);
        try {
            hxClipModel::RestoreTraceModelCache(&restore);
            switch (data[0] % 3) {
                case 0: {
                    hxPhysics_Monster monster;
                    monster.Restore(&restore);
                    break;
                }
                case 1: {
                    wzPhysics_Particle particle;
                    particle.Restore(&restore);
                    break;
                }
                default: {
                    hxPhysics_StaticMulti glass;
                    glass.Restore(&restore);
                    // Every body has its pose and its clip-model entry.
                    if (glass.NumBodies() != glass.ClipModelCount()) std::abort();
                    break;
                }
            }
        } catch (const hxException&) {
        }
    }
    hxClipModel::ReleaseScratchTraceModel();
    hxClipModel::ClearTraceModelCache();
    return 0;
}
