// The projectile's save record over arbitrary bytes, after a trace-model cache read from the front
// of the input: the owner handle, the state and the embedded flight physics come from outside, so
// a restored projectile must resolve its owner to a live entity or none, hold a known life state,
// and save again.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    {
        hxRestoreGame restore(&file);
        hxProjectile projectile;
        bool restored = false;
        try {
            hxClipModel::RestoreTraceModelCache(&restore);
            projectile.Restore(&restore);
            restored = !restore.Failed();
        } catch (const hxException&) {
        }
        if (projectile.physics != &projectile.flightPhysics && restored) std::abort();
        if (projectile.flightState < hxProjectile::Spawned || projectile.flightState > hxProjectile::ExplodedPredicted) {
            std::abort();
        }
        // No entity lives in this process: every handle resolves to none.
        if (projectile.OwnerEntity() != nullptr) std::abort();
        if (restored) {
            hxFile_Memory out;
            hxSaveGame save(&out);
            projectile.Save(&save);
        }
        projectile.lightHandle = -1;
    }
    hxClipModel::ReleaseScratchTraceModel();
    hxClipModel::ClearTraceModelCache();
    return 0;
}
