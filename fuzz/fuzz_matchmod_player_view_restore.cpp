// The player view's save record over arbitrary bytes: blob materials by name, the kick as three
// floats, the fades and flashes. A damaged record ends in an error; whatever came back answers
// its kick (never beyond 70 degrees a component), shakes, saves again and is cleared.
#include "baselib/Exception.h"
#include "baselib/geometry/Bounds.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/PlayerView.h"
#include "matchmod/game/SaveGame.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size < 4) return 0;
    // The game time the record is read at.
    gameLocal.gameTime = int(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16);
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data + 3), static_cast<int>(size - 3));
    hxPlayerView view;
    bool restored = false;
    {
        hxRestoreGame restore(&file);
        try {
            view.Restore(&restore);
            restored = !restore.Failed();
        } catch (const hxException&) {
        }
    }
    const hxAngles kick = view.KickAngles();
    for (int i = 0; i < 3; i++) {
        if (std::isfinite(kick[i]) && std::fabs(kick[i]) > hxPlayerView::MAX_KICK_DEGREES) std::abort();
    }
    hxVec3 shakeOffset(0.0f, 0.0f, 0.0f);
    hxAngles shakeAngles(0.0f, 0.0f, 0.0f);
    view.ShakeView(shakeOffset, shakeAngles, hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 72)));
    if (restored) {
        hxFile_Memory out;
        hxSaveGame save(&out);
        view.Save(&save);
    }
    view.ClearEffects();
    gameLocal.gameTime = 0;
    return 0;
}
