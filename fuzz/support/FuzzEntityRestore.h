// One entity restored from arbitrary bytes, for the entity restore fuzz targets: the save's head
// names one object of the class the first byte picks, and everything its class chain reads comes
// from the rest of the input. A damaged record ends in a game error; nothing is left behind.
#pragma once
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Event.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

inline void FuzzPutSaveInt(std::vector<uint8_t>& out, int32_t value) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

inline void FuzzRestoreOneEntity(const char* const* classes, size_t numClasses, const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size < 1 || numClasses == 0) return;
    TestCommon().Clear();
    if (gameLocal.clipWorlds.Num() == 0) {
        gameLocal.AddClipWorld(0);
        std::atexit([] { gameLocal.RemoveAllClipWorlds(); });
    }

    // Build number, one object and its class name; then the sound world, the trace-model cache
    // and the object's levels, all from the input.
    std::vector<uint8_t> bytes;
    FuzzPutSaveInt(bytes, SAVE_BUILD_NUMBER);
    FuzzPutSaveInt(bytes, 1);
    const char* name = classes[data[0] % numClasses];
    FuzzPutSaveInt(bytes, static_cast<int32_t>(std::strlen(name)));
    bytes.insert(bytes.end(), name, name + std::strlen(name));
    bytes.insert(bytes.end(), data + 1, data + size);

    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxClass* restored = nullptr;
    {
        hxRestoreGame restore(&file);
        try {
            restore.ReadBuildNumber();
            restore.CreateObjects();
            restore.RestoreObjects();
            if (!restore.Failed() && restore.NumObjects() > 1) restored = restore.ObjectAt(1);
        } catch (const hxException&) {
        }
    }
    if (restored != nullptr) FuzzStep([&] { delete restored; });
    hxEvent::ClearEventList();
}
