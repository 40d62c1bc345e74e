// Who starts OpenGL: the common object, for a client only, at start-up or at the first frame
// after "connect" turned a dedicated process into a client.
#include "framework/CommonLocal.h"

#include "baselib/Lib.h"
#include "framework/CVarSystem.h"
#include "renderer/RenderSystem.h"

void Com_StartGraphicsIfClient() {
    if (renderSystem == nullptr || renderSystem->IsGLStarted()) return;
    if (hxLib::cvarService == nullptr || hxLib::cvarService->GetCVarInteger("net_serverDedicated") != 0) return;
    renderSystem->StartOpenGL();
}
