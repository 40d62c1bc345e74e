// Who starts OpenGL: the common object, for a client only, at start-up or at the first frame
// after "connect" turned a dedicated process into a client. Sound output starts with it.
#include "framework/CommonLocal.h"

#include "baselib/Lib.h"
#include "framework/console/CVarSystem.h"
#include "renderer/RenderSystem.h"
#include "sound/SoundSystemLocal.h"

void Com_StartGraphicsIfClient() {
    if (renderSystem == nullptr || renderSystem->IsGLStarted()) return;
    if (hxLib::cvarService == nullptr || hxLib::cvarService->GetCVarInteger("net_serverDedicated") != 0) return;
    // "s_noSound" is the dedicated server's, read-only and on: a client hears sound unless its
    // own command line turns it off.
    hxLib::cvarService->SetCVarString("s_noSound", "0", 0);
    CommonLocal().ApplyCommandLineSets("s_noSound", false);
    renderSystem->StartOpenGL();
    // A system started as a dedicated server's restarts as a client's before its output opens.
    if (renderSystem->IsGLStarted()) soundSystemLocal.StartForClient();
    CommonLocal().DrawSplashLine();
}
