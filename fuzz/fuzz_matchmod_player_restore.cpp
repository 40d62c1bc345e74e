// The player's level of a saved game restored from arbitrary bytes, after a trace-model cache
// read from the front of the input: the flag bytes hold only their named bits, the navigation
// locations fit the input that held them, and a record too short or out of step ends in a game
// error with nothing left behind.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

constexpr uint8_t NAMED_MOVEMENT_BITS = PLAYER_MOVEMENT_DIRECTIONS | PLAYER_MOVEMENT_WEAPON_FIRED |
                                        PLAYER_MOVEMENT_JUMPED | PLAYER_MOVEMENT_CROUCHED;
constexpr uint8_t NAMED_STATE_BITS = PLAYER_STATE_ON_GROUND | PLAYER_STATE_ON_LADDER | PLAYER_STATE_DEAD |
                                     PLAYER_STATE_RUN | PLAYER_STATE_HARD_LANDING | PLAYER_STATE_SOFT_LANDING;
constexpr uint8_t NAMED_THIRD_BITS = PLAYER_THIRD_TELEPORTED | PLAYER_THIRD_LEGS_TURNED_RIGHT |
                                     PLAYER_THIRD_LEGS_TURNED_LEFT | PLAYER_THIRD_OBJECTIVE_FAILED |
                                     PLAYER_THIRD_NO_FALL_DAMAGE;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size > 1 << 16) return 0;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    {
        auto player = std::make_unique<hxPlayer>();
        hxRestoreGame restore(&file);
        FuzzStep([&] {
            hxClipModel::RestoreTraceModelCache(&restore);
            if (!restore.Failed()) player->Restore(&restore);
        });
        if ((player->movementFlags & ~NAMED_MOVEMENT_BITS) != 0) std::abort();
        if ((player->stateFlags & ~NAMED_STATE_BITS) != 0) std::abort();
        if ((player->thirdFlags & ~NAMED_THIRD_BITS) != 0) std::abort();
        // Each location took 16 bytes of the input.
        if (static_cast<size_t>(player->navigationLocations.Num()) * 16 > size) std::abort();
        hxEvent::CancelEvents(player.get());
        hxEvent::CancelEvents(&player->physicsObj);
    }
    hxClipModel::ReleaseScratchTraceModel();
    hxClipModel::ClearTraceModelCache();
    return 0;
}
