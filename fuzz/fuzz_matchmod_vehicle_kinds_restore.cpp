// Arbitrary bytes into the save levels of the vehicle kinds and their parts: the first byte
// picks the walker, the animated vehicle, the turret, the hoverpad, the user-animated part, the
// vehicle AI, the monster-driven vehicle, the spline vehicle or the convoy, the rest is the
// record. Part indexes that name no part, angle maps past the three angles and broken pad boxes
// are refused; what was read then runs a step without a crash.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/vehicle/VehicleAnimated.h"
#include "matchmod/vehicle/VehicleAI.h"
#include "matchmod/vehicle/VehicleConvoy.h"
#include "matchmod/vehicle/VehicleHoverpad.h"
#include "matchmod/vehicle/VehicleMonster.h"
#include "matchmod/vehicle/VehicleSpline.h"
#include "matchmod/vehicle/VehicleTurret.h"
#include "matchmod/vehicle/VehicleUserAnimated.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size < 1 || size > 1 << 16) return 0;
    TestCommon().Clear();
    gameLocal.frameMsec = 16;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    hxRestoreGame restore(&file);
    switch (data[0] % 9) {
        case 0: {
            auto* walker = new wzVehicleWalker;
            FuzzStep([&] { walker->wzVehicleWalker::Restore(&restore); });
            delete walker;
            break;
        }
        case 1: {
            auto* animated = new wzVehicleAnimated;
            if (FuzzStep([&] { animated->wzVehicleAnimated::Restore(&restore); })) {
                if (animated->physics != &animated->physicsObj) std::abort();
            }
            delete animated;
            break;
        }
        case 2: {
            wzVehicleTurret turret;
            if (FuzzStep([&] { turret.wzVehicleTurret::Restore(&restore); })) {
                for (int32_t map : turret.angleMap) {
                    if (map < -1 || map > 2) std::abort();
                }
                if (turret.soundIndex != -1) std::abort();   // no seat: no sound part to name
                turret.Activate(true);
                FuzzStep([&] { turret.PostThink(); });
            }
            break;
        }
        case 3: {
            wzVehicleHoverpad pad;
            if (FuzzStep([&] { pad.wzVehicleHoverpad::Restore(&restore); })) {
                if (pad.padModel == nullptr || pad.soundIndex != -1) std::abort();
                FuzzStep([&] { (void)pad.CurrentForce(); });
                FuzzStep([&] { pad.ApplyForces(); });
            }
            break;
        }
        case 5: {
            auto* ai = new wzVehicleAI;
            FuzzStep([&] { ai->wzVehicleAI::Restore(&restore); });
            FuzzStep([&] { ai->MoveCustom(); });
            delete ai;
            break;
        }
        case 6: {
            auto* convoy = new wzVehicleMonster;
            FuzzStep([&] { convoy->wzVehicleMonster::Restore(&restore); });
            (void)convoy->EnemyOffset();
            (void)convoy->GoalOffset();
            delete convoy;
            break;
        }
        case 7: {
            auto* rail = new wzVehicleSpline;
            if (FuzzStep([&] { rail->wzVehicleSpline::Restore(&restore); })) {
                if (rail->physics != &rail->splinePhysics) std::abort();
                FuzzStep([&] { (void)rail->DriveDirection(); });
            }
            delete rail;
            break;
        }
        case 8: {
            auto* convoy = new wzVehicleConvoy;
            if (FuzzStep([&] { convoy->wzVehicleConvoy::Restore(&restore); })) {
                if (convoy->physics != &convoy->physicsObj) std::abort();
                FuzzStep([&] { convoy->PostPhysicsUpdate(); });
            }
            delete convoy;
            break;
        }
        default: {
            wzVehicleUserAnimated arm;
            FuzzStep([&] { arm.wzVehicleUserAnimated::Restore(&restore); });
            for (int i = 0; i < wzVehicleUserAnimated::NUM_INPUTS; i++) FuzzStep([&] { arm.HandleInput(data[0], i); });
            break;
        }
    }
    return 0;
}
