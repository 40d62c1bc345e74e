// The save records of the spline physics, the spline mover, the tram cars, the tram gate and the healing station
// over arbitrary bytes, and the spline physics' snapshot reader over arbitrary bits. The first
// byte picks the reader; a refused record leaves the object as it was, and a read snapshot packs
// again.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzPhysicsSnapshot.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mover/SplineMover.h"
#include "matchmod/mover/TramCarMarine.h"
#include "matchmod/mover/TramCarVornak.h"
#include "matchmod/mover/TramGate.h"
#include "matchmod/mapents/HealingStation.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics_Spline.h"
#include "matchmod/script/Event.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int MAX_SNAPSHOT_BYTES = 1 << 12;

void Snapshot(const uint8_t* data, size_t size) {
    if (size == 0 || size > MAX_SNAPSHOT_BYTES) return;
    std::vector<uint8_t> bits(data, data + size);
    wzPhysics_Spline physics;
    FuzzUnpackPhysics(physics, bits);
    FuzzRepackPhysics(physics);
}

}  // namespace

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
    if (data[0] % 8 == 7) {
        Snapshot(data + 1, size - 1);
        return 0;
    }
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    {
        hxRestoreGame restore(&file);
        try {
            switch (data[0] % 8) {
                case 0: {
                    wzPhysics_Spline physics;
                    physics.Restore(&restore);
                    // The curve comes back only through its path, which no handle resolves to here.
                    physics.ProcessEvent(&EV_PostRestore);
                    if (physics.GetSpline() != nullptr) std::abort();
                    break;
                }
                case 1: {
                    wzSplineMover mover;
                    mover.Restore(&restore);
                    break;
                }
                case 2: {
                    wzTramGate gate;
                    gate.Restore(&restore);
                    for (int i = 0; i < gate.doorList.Num(); i++) {
                        if (gate.doorList[i].GetEntity() != nullptr) std::abort();
                    }
                    break;
                }
                case 3: {
                    wzTramCar tram;
                    tram.Restore(&restore);
                    break;
                }
                case 4: {
                    wzTramCar_Marine marine;
                    marine.Restore(&restore);
                    break;
                }
                case 5: {
                    wzTramCar_Vornak vornak;
                    vornak.Restore(&restore);
                    break;
                }
                default: {
                    wzHealingStation station;
                    station.Restore(&restore);
                    break;
                }
            }
        } catch (const hxException&) {
        }
    }
    hxEvent::ClearEventList();
    hxClipModel::ReleaseScratchTraceModel();
    hxClipModel::ClearTraceModelCache();
    return 0;
}
