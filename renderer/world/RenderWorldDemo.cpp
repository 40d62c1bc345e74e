// The render world's share of render demos on this build: the load-map record, written when a
// recording starts and read back to load the same map. Frames and definitions come with the
// renderer's front end.
#include "renderer/world/RenderWorldLocal.h"

#include "baselib/Lib.h"
#include "framework/DemoTokens.h"
#include "framework/files/DemoFile.h"
#include "framework/files/PathValidator.h"

void hxRenderWorldLocal::WriteWorldToDemo(hxDemoFile* demo) {
    if (demo == nullptr) return;
    demo->WriteChar(char(RDEMO_TOKEN_RENDER));
    demo->WriteInt(RDEMO_CMD_LOADMAP);
    demo->WriteIndexedString(mapName.c_str());
}

bool hxRenderWorldLocal::PlayDemoCommand(hxDemoFile* demo, hxRenderViewParms*, hxRenderViewParms*, int*) {
    int32_t command = -1;
    if (demo == nullptr || demo->ReadInt(command) != 4) return false;
    if (command != RDEMO_CMD_LOADMAP) {
        hxLib::Error("hxRenderWorld::PlayDemoCommand: unknown command %i", int(command));
        return false;
    }
    const char* name = demo->ReadIndexedString();
    // The name comes from a file: it stays below the search path.
    if (name != nullptr && hxIsSafeRelativePath(name)) InitFromMap(name);
    return false;
}
