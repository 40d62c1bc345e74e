// The render system's lifetime: Init (which a dedicated server runs in full without ever
// starting OpenGL), Shutdown, and starting and stopping OpenGL with the back-end thread.
#include "renderer/RenderSystemLocal.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "renderer/backend/ARBProgramIndex.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GLSLShader.h"
#include "renderer/backend/ImageGL.h"
#include "renderer/backend/PostProcess.h"
#include "renderer/backend/RenderCVars.h"
#include "renderer/image/Cinematic.h"
#include "renderer/RenderWorld.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/Material.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/VertexCache.h"
#include "framework/console/CmdSystem.h"
#include "sys/GLWindow.h"
#include "sys/QGL.h"

#include <cstdio>

namespace {

// Brings the renderer up and down in two layers. Init builds the parts that need no window and
// starts the back-end thread, while StartOpenGL and StopOpenGL add and remove the context and what
// lives in it. Two flags keep the layers apart: initialized for the first and
// glConfig.isInitialized for the second. Shutdown undoes both, and the back-end thread is
// synchronized or suspended before anything it may be using is taken away.
hxCommon* Common() { return hxLib::commonService; }

}  // namespace

// Clears the shared state before the thread exists, so the new thread cannot find stale values.
void R_InitSMP() {
    smpState = 0;
    smpAvailable = false;
    savedSMP = 0;
    Common()->Printf("Spawning back end thread...\n");
    if (GLimp_SpawnRenderThread(RB_BackEndThreadLoop)) {
        Common()->Printf("...ok\n");
        smpAvailable = true;
        // The variable is overwritten with the outcome, so it tells whether the thread really runs
        // and not what was asked for.
        r_allowSMP.SetInteger(1);
    } else {
        Common()->Printf("...SMP not available\n");
        r_allowSMP.SetInteger(0);
    }
}

// The thread is stopped before its state is cleared, so it cannot see the change while it works.
void R_ShutdownSMP() {
    GLimp_StopRenderThread();
    smpAvailable = false;
    smpState = 0;
}

void hxRenderSystemLocal::Init() {
    Common()->Printf("-------- Initializing renderSystem ----------\n");
    ambientLightVector = hxVec4(0.5f, 0.115f, 0.8925f, 1.0f);
    // Copies x, y and z only; the fourth component is not part of the colour.
    for (int i = 0; i < 3; i++) r_ambientLightColor[i] = ambientLightVector[i];
    backEnd = hxBackEndState{};
    R_RegisterRenderCommands();
    if (imageManager != nullptr) imageManager->Init();
    hxCinematic::StartUpSystem();
    R_SetColorMappings();
    R_InitMaterials();
    R_InitFrameData();
    R_InitSurfacePools();
    if (cmdSystem != nullptr) {
        cmdSystem->AddCommand("showTriSurfMemory", [](const hxCmdArgs&) { R_ShowTriSurfMemory(); }, CMDFLAG_RENDERER,
                              "shows memory used by triangle surfaces");
        cmdSystem->AddCommand("showInteractionMemory", [](const hxCmdArgs&) { R_ShowInteractionMemory(); },
                              CMDFLAG_RENDERER, "shows memory used by interactions");
    }
    if (renderModelManager != nullptr) renderModelManager->Init();
    R_InitSMP();
    for (float& scale : statScale) scale = 1.0f;
    SetbackEndRenderer();
    // Set last, because Shutdown uses this flag to decide which subsystems were brought up and
    // need closing.
    initialized = true;
    Common()->Printf("renderSystem initialized.\n");
    Common()->Printf("---------------------------------------------\n");
}

void hxRenderSystemLocal::Shutdown() {
    Common()->Printf("hxRenderSystem::Shutdown()\n");
    // Waits for the back end first, since the steps below free images and frame data it may still
    // be reading.
    R_SyncRenderThread();
    // Images are released while the context still exists, which deleting their textures needs.
    if (glConfig.isInitialized && imageManager != nullptr) imageManager->ReleaseAllImages();
    R_ShutdownSMP();
    // The test cinematic's decoder and the test image go before the tables and images they use.
    R_ClearTestImage();
    if (initialized) hxCinematic::ShutDownSystem();
    if (initialized && imageManager != nullptr) imageManager->Shutdown();
    if (initialized && renderModelManager != nullptr) renderModelManager->Shutdown();
    R_ShutdownFrameData();
    if (initialized) R_ShutdownSurfacePools();
    // The worlds still in the list belong to the render system and are deleted before Clear resets
    // it.
    for (int i = 0; i < worlds.Num(); i++) delete worlds[i];
    Clear();
    // Comes after the thread has been stopped and the images released, as both steps come before
    // the context is lost.
    if (glConfig.isInitialized) StopOpenGL();
    text = "";
    initialized = false;
}

bool hxRenderSystemLocal::IsGLStarted() const { return glConfig.isInitialized; }

// A second call while OpenGL runs skips the whole start and only synchronizes with the render
// thread.
void hxRenderSystemLocal::StartOpenGL() {
    if (!glConfig.isInitialized) {
        R_InitOpenGL();
        // Follows R_InitOpenGL because textures can only be uploaded once a context exists.
        if (imageManager != nullptr) imageManager->ReloadAllImages();
        R_ReparseQuickLoadMaterials();
        if (qgl.qglGetError != nullptr) {
            // An error left over from the start is printed in hex and does not stop it.
            if (const GLenum error = qgl.qglGetError(); error != GL_NO_ERROR) Common()->Printf("glGetError() = 0x%x\n", error);
        }
    }
    R_SyncRenderThread();
}

void hxRenderSystemLocal::StopOpenGL() {
    // The back end must be idle before the context is taken from it and its data freed.
    R_SuspendSMP();
    // The context returns to this thread before the window goes.
    if (backEndOwnsContext.load()) {
        GLimp_ActivateContext();
        backEndOwnsContext.store(false);
    }
    // Nothing the back end was handed survives the context: the command lists and the frame's
    // surfaces go with it, and the next start makes the frame data anew.
    R_ShutdownFrameData();
    R_FreePostProcessEffects();
    R_FreeAllShaderPrograms();
    glConfig.GLSLAvailable = false;
    RB_InstallImageUploads(false);
    // Texture names mean nothing once their context is gone, so they are dropped before a new
    // context can give the same numbers to other textures.
    RB_ForgetImageTextures();
    R_RestoreBuiltInARBIdents();
    vertexCache.Stop();
    GLimp_Shutdown();
    // Cleared last; from here on the next StartOpenGL does the full start again.
    glConfig.isInitialized = false;
}

bool hxRenderSystemLocal::FullScreenFlag() const { return glConfig.isFullscreen; }
int hxRenderSystemLocal::ScreenWidth() const { return glConfig.vidWidth; }
int hxRenderSystemLocal::ScreenHeight() const { return glConfig.vidHeight; }

// Values 0 to 3 set the first flag and values 1 and 2 also set the second: 2 sets both, 3 only the
// first, 4 neither. The return value repeats the first flag.
bool hxRenderSystemLocal::QueryBackEndFlags(bool& usesFixedPath, bool& isNVPath) {
    usesFixedPath = backEndRenderer >= 0 && backEndRenderer <= 3;
    isNVPath = backEndRenderer == 1 || backEndRenderer == 2;
    return usesFixedPath;
}

// Fills three pairs of lists separated by semicolons. Names and values are always appended
// together, so the nth name belongs to the nth value.
void hxRenderSystemLocal::BuildVideoModeChoices(hxStr& names43, hxStr& values43, hxStr& names169, hxStr& values169,
                                                hxStr& names1610, hxStr& values1610) {
    hxStr* pairs[3][2] = {{&names43, &values43}, {&names169, &values169}, {&names1610, &values1610}};
    for (auto& pair : pairs) {
        *pair[0] = "";
        *pair[1] = "";
    }
    for (int mode = 0; mode < NUM_VIDEO_MODES; mode++) {
        const hxVidMode& vid = r_vidModes[mode];
        // Skips modes marked with bit 0x10 and those the display does not offer.
        if ((vid.kind & 0x10) != 0 || !GLimp_HasDisplayMode(vid.width, vid.height)) continue;
        // The lowest of the three bits wins, so a kind of 3 goes to the first pair only; a mode
        // with none of them is left out.
        const int pair = (vid.kind & 1) != 0 ? 0 : (vid.kind & 2) != 0 ? 1 : (vid.kind & 4) != 0 ? 2 : -1;
        if (pair < 0) continue;
        hxStr& names = *pairs[pair][0];
        hxStr& values = *pairs[pair][1];
        // The separator goes before every entry but the first, so a list never starts or ends with
        // one.
        if (names.Length() > 0) {
            names.AppendChar(';');
            values.AppendChar(';');
        }
        // The longest text, two 11-character numbers with quotes, the x and the terminator, takes
        // 26 bytes.
        char entry[32];
        std::snprintf(entry, sizeof(entry), "'%dx%d'", vid.width, vid.height);
        names.AppendText(entry);
        // The value is the mode's index in r_vidModes, not its place in the list, so skipped modes
        // leave gaps in the numbers.
        std::snprintf(entry, sizeof(entry), "%d", mode);
        values.AppendText(entry);
    }
}
