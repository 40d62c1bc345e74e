// Arbitrary bytes into the movers' own save levels: the first byte picks the mover, the binary
// mover, the elevator or the spline path, the rest is the record. Counts the rest cannot hold
// are refused, the team pointers stay the object's own or null, and the restored object goes
// again without a crash.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mover/Elevator.h"
#include "matchmod/mover/MoverBinary.h"
#include "matchmod/mover/SplinePath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size < 1 || size > 1 << 16) return 0;
    TestCommon().Clear();
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    hxRestoreGame restore(&file);
    switch (data[0] % 4) {
        case 0: {
            auto* mover = new hxMover;
            FuzzStep([&] { mover->hxMover::Restore(&restore); });
            if (mover->guiTargets.Num() < 0) std::abort();
            FuzzStep([] { hxEvent::ServiceEvents(); });
            delete mover;
            break;
        }
        case 1: {
            auto* binary = new hxMover_Binary;
            restore.AddObject(binary);
            FuzzStep([&] { binary->hxMover_Binary::Restore(&restore); });
            if (binary->moveLeader != binary && binary->moveLeader != nullptr) std::abort();
            if (binary->nextInTeam != binary && binary->nextInTeam != nullptr) std::abort();
            // Its own chain only: the team it leads is itself.
            binary->moveLeader = binary;
            binary->nextInTeam = nullptr;
            delete binary;
            break;
        }
        case 2: {
            auto* elevator = new hxElevator;
            FuzzStep([&] { elevator->hxElevator::Restore(&restore); });
            if (elevator->floorStops.Num() < 0) std::abort();
            (void)elevator->FindStop(elevator->targetFloor);
            delete elevator;
            break;
        }
        default: {
            auto* path = new hxSplinePath;
            FuzzStep([&] { path->hxSplinePath::Restore(&restore); });
            if (path->TimeForDistance(10.0f) != -1.0f) std::abort();
            delete path;
            break;
        }
    }
    return 0;
}
