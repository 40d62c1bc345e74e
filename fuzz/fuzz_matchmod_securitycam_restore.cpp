// A security camera restored from arbitrary bytes: whatever the record holds, the view axis row
// is one of the three, the alert state one of the four, and the debris shape's counts fit its
// arrays; a record too short ends in a game error with nothing left behind.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/SecurityCamera.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size > 1 << 16) return 0;
    static hxSecurityCamera* camera = nullptr;
    if (camera == nullptr) camera = new hxSecurityCamera;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    {
        hxRestoreGame restore(&file);
        FuzzStep([&] { camera->Restore(&restore); });
    }
    if (camera->modelAxis < 0 || camera->modelAxis > 2) std::abort();
    if (camera->alertState < 0 || camera->alertState > 3) std::abort();
    const hxTraceModel& shape = camera->debrisShape;
    if (shape.numVerts < 0 || shape.numVerts > TRACE_MAX_VERTICES || shape.numEdges < 0 ||
        shape.numEdges > TRACE_MAX_EDGES || shape.numPolys < 0 || shape.numPolys > TRACE_MAX_POLYGONS) {
        std::abort();
    }
    (void)camera->ViewDirection();
    return 0;
}
