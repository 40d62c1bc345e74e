// The guided, drifting, spawner and multiple-warhead projectiles' save records over arbitrary
// bytes, restored through the class chain after a trace-model cache read: the first byte picks
// the class. A restored projectile resolves its target and owner to a live entity or none and
// saves again; a restored spawner projectile neither registers nor unregisters anywhere.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/weapon/DriftingProjectile.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/weapon/GuidedProjectile.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace {

template <typename T>
void RestoreAndSave(const uint8_t* data, size_t size) {
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    hxRestoreGame restore(&file);
    T projectile;
    bool restored = false;
    try {
        hxClipModel::RestoreTraceModelCache(&restore);
        // The projectile's level, then the class's own, as the class chain runs them.
        projectile.hxProjectile::Restore(&restore);
        const hxClassType* type = projectile.GetClassType();
        if (!restore.Failed() && type->restore != hxProjectile::Type.restore) (projectile.*(type->restore))(&restore);
        restored = !restore.Failed();
    } catch (const hxException&) {
    }
    // No entity lives in this process: every handle resolves to none.
    if (projectile.OwnerEntity() != nullptr) std::abort();
    if constexpr (std::is_same_v<T, hxGuidedProjectile>) {
        if (projectile.guideEntity.GetEntity() != nullptr) std::abort();
    }
    if constexpr (std::is_same_v<T, wzSpawnerProjectile>) {
        if (projectile.registeredWithSpawner || projectile.spawnerEntity.GetEntity() != nullptr) std::abort();
    }
    if (restored) {
        hxFile_Memory out;
        hxSaveGame save(&out);
        projectile.hxProjectile::Save(&save);
        const hxClassType* type = projectile.GetClassType();
        if (type->save != hxProjectile::Type.save) (projectile.*(type->save))(&save);
    }
    projectile.lightHandle = -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size == 0) return 0;
    switch (data[0] % 4) {
        case 0:
            RestoreAndSave<hxGuidedProjectile>(data + 1, size - 1);
            break;
        case 1:
            RestoreAndSave<wzDriftingProjectile>(data + 1, size - 1);
            break;
        case 2:
            RestoreAndSave<wzSpawnerProjectile>(data + 1, size - 1);
            break;
        default:
            RestoreAndSave<wzMIRVProjectile>(data + 1, size - 1);
            break;
    }
    hxClipModel::ReleaseScratchTraceModel();
    hxClipModel::ClearTraceModelCache();
    hxEvent::ClearEventList();
    return 0;
}
