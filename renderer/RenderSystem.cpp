// The render system object: frames, crops, worlds and the per-frame command chain, with the
// hand-over of each list to the back end on this thread or on the back-end thread.
#include "renderer/RenderSystemLocal.h"
#include "renderer/BSEManagerLocal.h"
#include "renderer/model/ModelMD5W.h"
#include "renderer/model/ModelManager.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/DemoFile.h"
#include "renderer/RenderDefs.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ViewDef.h"
#include "renderer/world/VertexCache.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GuiSurface.h"
#include "renderer/backend/PostProcess.h"
#include "renderer/backend/RenderCVars.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "sys/GLWindow.h"
#include "sys/Platform.h"

#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <cstring>

// Drives one rendered frame from the game's side. StartFrame queues the buffer choice as a pending
// command, views and uploads are linked into the current frame record's command chain, and
// FinishFrame joins the pending list, ends the chain with a buffer swap, issues it and turns to
// the other frame record. With smpState 0 the chain runs inside the issuing call; otherwise the
// back-end thread is woken to run it. Code that needs the GL context on the calling thread must go
// through R_SyncRenderThread first, which drains the back end and takes the context over.
hxRenderSystemLocal tr;
hxRenderSystem* renderSystem = &tr;

bool smpAvailable = false;
// Zero runs each chain on the calling thread, 2 wakes the back-end thread and waits for it
// straight away, and other values let both threads overlap. It follows r_useSMP only in
// StartFrame, apart from R_SuspendSMP, which sets it to zero at once.
int smpState = 0;
// The r_useSMP value to put back after a suspension; zero means nothing is saved.
int savedSMP = 0;
// Of the waits made in R_WaitForBackEnd, this counts those that found the back end still busy, and
// backEndIdles those that found it already done.
std::atomic<int> backEndStalls{0};
std::atomic<int> backEndIdles{0};

namespace {

hxCommon* Common() { return hxLib::commonService; }


}  // namespace

// ---- construction --------------------------------------------------------------------------

hxRenderSystemLocal::hxRenderSystemLocal() {
    worlds.SetGranularity(16);
    Clear();
}

hxRenderSystemLocal::~hxRenderSystemLocal() { worlds.Clear(); }

void hxRenderSystemLocal::Clear() {
    frameCount = 0;
    frameShaderTime = 0.0f;
    frameSeconds = 0.0f;
    smpFrame = 0;
    forcedWidth = forcedHeight = 0;
    backEndRenderer = 5;
    backEndRendererHasVertexPrograms = false;
    backEndRendererMaxLight = 1.0f;
    worlds.Clear();
    primaryWorld = nullptr;
    currentView = nullptr;
    frontEndMsec = 0;
    for (hxRenderCrop& crop : renderCrops) crop = hxRenderCrop{};
    currentRenderCrop = 0;
    // -1 means no light exists; UpdateForcedAmbientLight creates one only in that state.
    forcedAmbientHandle = -1;
    effectBits = 0;
    keptViewCommand = hxDrawViewCommand{};
    std::memset(debugGraph, 0, sizeof(debugGraph));
}

// ---- frame memory and the command chain ----------------------------------------------------

hxFrameData& R_CurrentFrameData() { return *R_CurrentFrameDataRecord(); }

namespace {

hxRenderCommand* NewCommand(size_t bytes) {
    // The size is that of the whole command struct, whose first member is the header seen here as
    // hxRenderCommand. The block comes from frame memory, so it is not freed singly and must not
    // be kept past the frame record's reuse.
    auto* cmd = static_cast<hxRenderCommand*>(R_FrameAllocZeroed(static_cast<int>(bytes)));
    cmd->next = nullptr;
    return cmd;
}

// A block that never had a chain gets its head without losing what is pending.
void EnsureChain(hxFrameData& frame) {
    if (frame.cmdHead != nullptr) return;
    // The chain starts with a do-nothing command so that cmdTail is never null and appending needs
    // no case for an empty list.
    hxRenderCommand* head = NewCommand(sizeof(hxEmptyCommand));
    head->commandId = RCMD_NOP;
    frame.cmdHead = frame.cmdTail = head;
}

}  // namespace

// Links the new command before the caller has filled it in. The block is zeroed, so the caller
// must set commandId and whatever fields should not be zero before the chain is issued.
void* R_GetCommandBuffer(size_t bytes) {
    hxFrameData& frame = R_CurrentFrameData();
    EnsureChain(frame);
    hxRenderCommand* cmd = NewCommand(bytes);
    frame.cmdTail->next = cmd;
    frame.cmdTail = cmd;
    return cmd;
}

// The pending list has no placeholder head, hence the separate case for its first command. Its
// commands do not run until R_FlushPendingCommands moves them to the chain.
void* R_GetPendingCommandBuffer(size_t bytes) {
    hxFrameData& frame = R_CurrentFrameData();
    hxRenderCommand* cmd = NewCommand(bytes);
    if (frame.pendingHead == nullptr) frame.pendingHead = cmd;
    else frame.pendingTail->next = cmd;
    frame.pendingTail = cmd;
    return cmd;
}

void R_FlushPendingCommands() {
    hxFrameData& frame = R_CurrentFrameData();
    // Without this return an empty list would set cmdTail to null and break the next append.
    if (frame.pendingHead == nullptr) return;
    EnsureChain(frame);
    // Splices the whole list behind the current tail in one step, so pending commands keep their
    // own order and run after everything already on the chain.
    frame.cmdTail->next = frame.pendingHead;
    frame.cmdTail = frame.pendingTail;
    frame.pendingHead = frame.pendingTail = nullptr;
}

// Only the list pointers are reset: the old commands stay in frame memory, so a back end already
// given the old head can go on walking it. Commands still pending are dropped, so flush them first
// if they are to run.
void R_ClearCommandChain() {
    hxFrameData& frame = R_CurrentFrameData();
    frame.cmdHead = nullptr;
    EnsureChain(frame);
    frame.pendingHead = frame.pendingTail = nullptr;
}

void R_AddDrawViewCmd(hxViewDef* view, bool pending) {
    if (view != nullptr) R_ResolveViewDebugTools(*view);
    const bool toPending = pending || (view != nullptr && (view->flags & 0x20) != 0);
    // A view going straight to the chain first pulls in what is pending, so earlier queued
    // commands, such as StartFrame's buffer choice, run before it. A pending view just joins the
    // end of that list.
    if (!toPending) R_FlushPendingCommands();
    // Both commands of a view go through this one choice of list, which keeps the effect command
    // directly in front of its draw command.
    const auto buffer = [toPending](size_t bytes) {
        return toPending ? R_GetPendingCommandBuffer(bytes) : R_GetCommandBuffer(bytes);
    };
    // A 3D view's effect fills come first, so the view's steps read targets drawn from it.
    if (view != nullptr && view->numViewEntitys > 0 && tr.effectBits != 0 && R_PostProcessEffectsExist()) {
        auto* post = static_cast<hxPostProcessCommand*>(buffer(sizeof(hxPostProcessCommand)));
        post->header.commandId = RCMD_POST_PROCESS;
        post->viewDef = view;
    }
    auto* cmd = static_cast<hxDrawViewCommand*>(buffer(sizeof(hxDrawViewCommand)));
    cmd->header.commandId = RCMD_DRAW_VIEW;
    cmd->viewDef = view;
    // At this point cmd is the tail of its list, so the copy's next is null and it can stand
    // alone. It copies the view pointer, not the view.
    if (view != nullptr && view->keepDrawCommand != 0) tr.keptViewCommand = *cmd;
    tr.pc.c_numViews++;
    if (r_showSurfaces.BoolValue() && view != nullptr) {
        Common()->Printf("view:%p surfs:%i\n", static_cast<const void*>(view), view->numDrawSurfs);
    }
}

// Queues a buffer upload on the chain. In flags, bit 1 marks an index buffer, bit 2 asks for a
// copy of source and bit 4 marks a stream; flags 6, for example, gives indexBuffer 0, stream 4 and
// copied data. When source is null, data is used instead.
void R_AddBufferCommand(hxVertexCacheBlock* block, void* destination, const void* data, int size, const void* source,
                        int32_t commandId, int flags) {
    auto* cmd = static_cast<hxUploadBufferCommand*>(R_GetCommandBuffer(sizeof(hxUploadBufferCommand)));
    cmd->header.commandId = commandId;
    cmd->block = block;
    cmd->reserved = 0;
    cmd->destination = destination;
    cmd->size = size;
    cmd->indexBuffer = (flags & 1) != 0 ? 1 : 0;
    cmd->stream = (flags & 4) != 0 ? 4 : 0;
    if ((flags & 2) != 0 && source != nullptr && size > 0) {
        // With the copy in frame memory the caller may reuse source as soon as this returns. In
        // the other branch only the pointer is stored, so that memory must stay valid and
        // unchanged until the back end has run the command.
        void* copy = R_FrameAlloc(size);
        std::memcpy(copy, source, static_cast<size_t>(size));
        cmd->data = copy;
    } else {
        cmd->data = source != nullptr ? source : data;
    }
}

void R_IssueRenderCommands() {
    hxFrameData& frame = R_CurrentFrameData();
    const hxRenderCommand* head = frame.cmdHead;
    // A chain holding just its placeholder has no work, so neither the context nor the back-end
    // thread is touched.
    if (head == nullptr || (head->commandId == RCMD_NOP && head->next == nullptr)) return;
    // Undoes the activation in R_SyncRenderThread: while the flag is clear the calling thread
    // holds the context, and it has to let go before the back end can use it.
    if (!backEndOwnsContext.load()) GLimp_DeactivateContext();
    if (!r_skipBackEnd.BoolValue()) {
        if (smpState == 0) {
            RB_ExecuteBackEndCommands(head);
        } else {
            GLimp_WakeBackEnd(const_cast<hxRenderCommand*>(head));
            if (smpState == 2) R_WaitForBackEnd();
        }
    }
    // Runs even when r_skipBackEnd is set, so skipped commands are discarded rather than piling up
    // for the next issue.
    R_ClearCommandChain();
}

// Waits for the back-end thread; with smpState 0 there is nothing to wait for, since the commands
// ran inside the issuing call. The busy flag only decides which counter and trace text are used,
// and the sleep is called either way.
void R_WaitForBackEnd() {
    if (smpState == 0) return;
    if (backEndBusy.load()) {
        backEndStalls++;
        if (r_showSmp.BoolValue()) {
            // An end time earlier than the start time means the current run has not finished, so
            // the elapsed milliseconds are shown instead of a plain mark.
            if (backEnd.endTime >= backEnd.startTime) Common()->Printf("R*");
            else Common()->Printf("R(%i)", Sys_ElapsedMs() - backEnd.startTime);
        }
    } else {
        backEndIdles++;
        if (r_showSmp.BoolValue()) Common()->Printf(".");
    }
    GLimp_FrontEndSleep();
}

void R_SyncRenderThread() {
    if (!glConfig.isInitialized || !backEndOwnsContext.load()) return;
    // The sync command also keeps the chain from being empty; otherwise R_IssueRenderCommands
    // could return early without handing anything over.
    R_GetCommand<hxEmptyCommand>(RCMD_SYNC);
    R_IssueRenderCommands();
    R_WaitForBackEnd();
    // The context is taken only after the wait, when the back end has finished the issued
    // commands. Clearing the flag afterwards makes further calls return at once until the back end
    // owns the context again.
    GLimp_ActivateContext();
    backEndOwnsContext.store(false);
    // The error is raised here, on the thread that called the sync, and only once the context is
    // back. The exchange clears the flag, so one bad command is reported once.
    if (backEndBadCommand.exchange(false)) Common()->Error("RB_ExecuteBackEndCommands: bad commandId");
}

void R_SyncRenderThreadForUpload() {
    // On the back-end thread a sync would make that thread wait for itself.
    if (smpState == 0 || RB_OnBackEndThread()) return;
    R_SyncRenderThread();
}

// Turns threading off and returns the value the caller should pass to R_SetSavedSMPState. If a
// value is already saved it is returned unchanged: with r_useSMP at 1, a second suspension still
// answers 1 and not the 0 written by the first.
int R_SuspendSMP() {
    if (savedSMP != 0) return savedSMP;
    const int remembered = r_useSMP.IntegerValue();
    // Must come before smpState becomes zero, because R_WaitForBackEnd returns without waiting in
    // that state.
    R_SyncRenderThread();
    r_useSMP.SetInteger(0);
    smpState = 0;
    return remembered;
}

void R_SetSavedSMPState(int state) { savedSMP = state; }

void R_RestoreSavedSMPState() {
    if (savedSMP == 0) return;
    // Only the cvar is restored here; threading itself resumes when StartFrame sees that it
    // differs from smpState.
    r_useSMP.SetInteger(savedSMP);
    savedSMP = 0;
}

// ---- frames --------------------------------------------------------------------------------

void hxRenderSystemLocal::StartFrameWithView(const hxRenderViewParms* view, int width, int height) {
    // A copy: the caller's record need not outlive the call.
    if (view != nullptr) frameView = *view;
    // Null leaves the frame without a view of its own, and ProjectionView then falls back to the
    // stored or last drawn one. StartFrame called directly leaves this pointer as it was.
    currentView = view != nullptr ? &frameView : nullptr;
    StartFrame(width, height);
}

void hxRenderSystemLocal::StartFrame(int width, int height) {
    if (!glConfig.isInitialized) return;
    UpdateForcedAmbientLight();
    bseManagerLocal.StartRenderFrame(StoredRenderView());
    SetbackEndRenderer();
    // A nonzero forced width replaces both dimensions, so forcedHeight has to be set along with
    // it.
    if (forcedWidth != 0) {
        width = forcedWidth;
        height = forcedHeight;
    }
    windowWidth = width;
    windowHeight = height;
    // Entry 0 is the whole window. It is reset before the screen fraction is applied, so that crop
    // starts from the full size.
    renderCrops[0] = hxRenderCrop{0, 0, width, height};
    currentRenderCrop = 0;
    guiModel.Clear();
    R_ResetGuiSurfaces();

    // A fraction outside 1..100 counts as the whole screen: 0 would make every crop fail.
    int fraction = r_screenFraction.IntegerValue();
    if (fraction < 1 || fraction > 100) fraction = 100;
    if (fraction != 100) {
        // A fraction of 50 asks for a crop of 320 by 240.
        CropRenderSize(static_cast<int>(640.0f * fraction * 0.01f), static_cast<int>(480.0f * fraction * 0.01f), false,
                       false);
    }

    frameCount++;
    const float now = static_cast<float>(Sys_ElapsedMs()) * 0.001f;
    // The first frame has no predecessor, and frameShaderTime is still 0, so the difference would
    // be the whole uptime. The lower bound keeps the step from going negative if the clock does.
    frameSeconds = frameCount > 1 ? std::max(now - frameShaderTime, 0.0f) : 0.0f;
    frameShaderTime = now;

    // Being pending, it reaches the chain with the first view that is not pending, or in
    // FinishFrame if there is none.
    auto* setBuffer = static_cast<hxSetBufferCommand*>(R_GetPendingCommandBuffer(sizeof(hxSetBufferCommand)));
    setBuffer->header.commandId = RCMD_SET_BUFFER;
    setBuffer->frameCount = frameCount;
    setBuffer->buffer = r_frontBuffer.BoolValue() ? 0x404 : 0x405;   // GL_FRONT, GL_BACK

    if (r_useSMP.IntegerValue() != smpState) {
        if (!smpAvailable) {
            Common()->Printf("SMP not available\n");
            r_useSMP.SetInteger(0);
            smpState = 0;
            return;
        }
        if (!GLimp_RenderThreadExists()) {
            Common()->Printf("renderer thread has disappeared - cannot activate SMP\n");
            r_useSMP.SetInteger(0);
            smpState = 0;
            return;
        }
        // The sync has to run under the old smpState, since issuing and waiting both choose their
        // path by it. Only then may the state change.
        R_SyncRenderThread();
        if (r_useSMP.IntegerValue() != 0) {
            smpState = r_useSMP.IntegerValue();
            Common()->Printf("Enabling SMP\n");
        } else {
            smpState = 0;
            Common()->Printf("Disabling SMP\n");
        }
    }
}

void hxRenderSystemLocal::FinishFrame(int* frontEnd, int* backEndMsec, int* out3, int* out4) {
    if (!glConfig.isInitialized) return;
    // The overlay reads the back end's counters, which its thread writes until it is idle.
    R_WaitForBackEnd();
    R_DrawBudgetOverlay();
    overlayGuiModel.EmitFullScreen();
    overlayGuiModel.Clear();
    if (r_showSafeArea.BoolValue()) DrawSafeArea();
    guiModel.EmitFullScreen();
    guiModel.Clear();
    // These figures are read before this frame's closing chain is issued below, so the back-end
    // times describe earlier work. Each output pointer may be null.
    if (frontEnd != nullptr) *frontEnd = frontEndMsec;
    if (backEndMsec != nullptr) *backEndMsec = backEnd.pc.msec;
    if (out3 != nullptr) *out3 = backEnd.endTime - backEnd.startTime;
    if (out4 != nullptr) *out4 = 0;
    R_CheckCvars();
    R_PerformanceCounters();
    if (hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("developer")) GL_CheckErrors();
    // Joining the pending list here puts the buffer swap last, and lets a frame whose commands are
    // all pending still be drawn.
    R_FlushPendingCommands();
    R_GetCommand<hxEmptyCommand>(RCMD_SWAP_BUFFERS);
    R_IssueRenderCommands();
    // Frees what was freed two frames ago and lets the next frame take arena space again.
    if (vertexCache.IsRunning()) vertexCache.AdvanceFrame();
    // Comes after the issue, so the back end reads the record just filled while the next frame is
    // built in the other. The wait at the top of this method ensures the other record's commands
    // are finished before it is written again.
    SwapFrameData();
    if (writeDemo != nullptr) {
        writeDemo->WriteChar(1);
        writeDemo->WriteChar(17);   // DC_END_FRAME
        if (r_showDemo.BoolValue()) Common()->Printf("DC_END_FRAME\n\n");
    }
}

void hxRenderSystemLocal::DrawSafeArea() {
    // The borders a television may cut off: wider on a 4:3 screen.
    const float f = r_aspectRatio.IntegerValue() == 0 ? 0.075f : 0.05f;
    // With r_aspectRatio 0 the borders are 36 units high and 48 wide, otherwise 24 and 32. The
    // side strips span only the height between the top and bottom ones, 408 units in the first
    // case, so no corner is drawn twice.
    const float v = 480.0f * f;
    const float h = 640.0f * f;
    const hxMaterial* white = declManager != nullptr ? declManager->FindMaterial("_white") : nullptr;
    SetDrawColor(1.0f, 0.75f, 0.0f, 0.75f);
    DrawImageRect(0.0f, 0.0f, 640.0f, v, 0.0f, 0.0f, 1.0f, 1.0f, white);
    DrawImageRect(0.0f, 480.0f - v, 640.0f, v, 0.0f, 0.0f, 1.0f, 1.0f, white);
    DrawImageRect(0.0f, v, h, 480.0f - 2.0f * v, 0.0f, 0.0f, 1.0f, 1.0f, white);
    DrawImageRect(640.0f - h, v, h, 480.0f - 2.0f * v, 0.0f, 0.0f, 1.0f, 1.0f, white);
}

void hxRenderSystemLocal::SwapFrameData() {
    // While surfaces are locked the same record stays current.
    if (r_lockSurfaces.BoolValue()) return;
    smpFrame ^= 1;
    R_SwapFrameDataRecords();
    // Has to follow the swap, because it works on the current record and would otherwise reset the
    // chain just left.
    R_ClearCommandChain();
}

// The window's size, whatever crop is pushed: callers scale their own crops from it.
void hxRenderSystemLocal::GetRenderSize(int& width, int& height) {
    // StartFrame returns before storing a window size when GL is not initialized, so the
    // configured video size is the answer until then.
    width = glConfig.isInitialized ? windowWidth : glConfig.vidWidth;
    height = glConfig.isInitialized ? windowHeight : glConfig.vidHeight;
}

// ---- worlds and level loads ----------------------------------------------------------------

hxRenderWorld* hxRenderSystemLocal::CreateRenderWorld() {
    auto* world = new hxRenderWorldLocal;
    worlds.Append(world);
    return world;
}

void hxRenderSystemLocal::DestroyRenderWorld(hxRenderWorld* world) {
    if (world == nullptr) return;
    // UpdateForcedAmbientLight and SetPostProcessEffect use this pointer later, so it must not
    // outlive the world.
    if (primaryWorld == world) primaryWorld = nullptr;
    worlds.Remove(world);
    delete world;
}

void hxRenderSystemLocal::ForgetModelInAllWorlds(hxRenderModel* model) {
    for (int i = 0; i < worlds.Num(); i++) {
        if (worlds[i] != nullptr) worlds[i]->ForgetLocalModel(model);
    }
}

// Builds a temporary light from the parameters, lets it derive its planes and copies them out. The
// output must have room for six planes; a null output does nothing.
void hxRenderSystemLocal::ComputeLightProjection(const hxRenderLightParms& light, hxPlane* lightProject) {
    if (lightProject == nullptr) return;
    hxRenderLightLocal def;
    def.parms = light;
    def.DeriveData();
    for (int i = 0; i < 6; i++) lightProject[i] = def.frustum[i];
    def.FreeDerivedData(false);
}

void hxRenderSystemLocal::StartLevelLoad() {
    // The game's view of the level before says nothing about this one.
    primaryRenderView = hxRenderViewParms{};
    if (renderModelManager != nullptr) renderModelManager->StartLevelLoad();
    if (imageManager != nullptr) imageManager->StartImageLevelLoad();
}

void hxRenderSystemLocal::FinishLevelLoad() {
    // Pending GL work is finished and the context is on this thread before the managers end their
    // load and the images are bound.
    R_SyncRenderThread();
    if (renderModelManager != nullptr) renderModelManager->EndLevelLoad();
    if (imageManager != nullptr) imageManager->EndLevelLoad();
    // Binding every image once now keeps the first frames from stalling on uploads.
    if (r_forceLoadImages.BoolValue() && glConfig.isInitialized) RB_ShowAllImages();
}

bool hxRenderSystemLocal::ExportWorldsAsMD5W(const char* compress) {
    // Null, "0" and text that does not start with a number all mean uncompressed.
    const bool compressed = compress != nullptr && std::atoi(compress) != 0;
    bool result = wzRenderModelMD5W::ExportConvertedModels(compressed);
    for (int i = 0; i < worlds.Num(); i++) {
        if (auto* world = dynamic_cast<hxRenderWorldLocal*>(worlds[i])) result = world->WriteMD5WProcFile(compressed);
    }
    return result;
}

void hxRenderSystemLocal::TransformMD5WMesh(const hxRenderModel* model, const hxJointMat* joints, int numJoints,
                                            void* output) {
    const auto* md5w = dynamic_cast<const wzRenderModelMD5W*>(model);
    if (md5w != nullptr) md5w->SkinMeshVertices(joints, numJoints, static_cast<hxDrawVert*>(output));
}

// The frame's own view, else the one the game stored last, else the last world view drawn.
const hxRenderViewParms* hxRenderSystemLocal::ProjectionView() const {
    if (currentView != nullptr) return currentView;
    if (const hxRenderViewParms* stored = StoredRenderView()) return stored;
    return tr_primaryView != nullptr ? &tr_primaryView->renderView : nullptr;
}

bool hxRenderSystemLocal::WorldPointToScreen(const hxVec3& point, hxVec3& out) {
    const hxRenderViewParms* view = ProjectionView();
    return view != nullptr && R_ViewPointToDeviceCoords(*view, point, out);
}

void hxRenderSystemLocal::ReportMemoryUse(hxMemInfo& info) {
    if (imageManager != nullptr) imageManager->WriteImageMemoryReport(&info);
    if (renderModelManager != nullptr) renderModelManager->WriteModelMemoryReport(&info);
}

bool hxRenderSystemLocal::ReplaceImageData(const char* imageName, const uint8_t* pixels, int width, int height) {
    if (imageManager == nullptr || imageName == nullptr) return false;
    hxImage* image = imageManager->LookupImage(imageName);
    if (image == nullptr) return false;
    // The upload below runs on the calling thread, so that thread must first get the context from
    // the back end.
    if (smpState != 0) R_SyncRenderThread();
    if (pixels != nullptr && width > 0 && height > 0) {
        image->UploadPixels(pixels, width, height, image->filter, image->allowDownsizing, image->repeat, image->depth, 0);
    }
    // True means the image was found. Null pixels or a size of zero or less skip the upload and
    // still answer true.
    return true;
}

// ---- effects, tracking, the debug graph ----------------------------------------------------

// The argument is the effect's bit value (1 depth blur, 2 light sprites); other values only set
// their bits. The effects' targets are made here, on the thread that holds the context.
void hxRenderSystemLocal::SetPostProcessEffect(int effect, bool enabled) {
    const uint32_t bit = static_cast<uint32_t>(effect);
    if (!enabled) {
        // Switching off only clears the bit and keeps the effect's targets, so switching it on
        // again need not create them anew.
        effectBits &= ~bit;
        return;
    }
    effectBits |= bit;
    // The whole value is compared, not tested for a bit, so 3 sets both bits but creates neither
    // effect.
    const bool blur = bit == EFFECT_DEPTH_BLUR && depthBlurEffect == nullptr;
    const bool sprites = bit == EFFECT_LIGHT_SPRITES && lightSpriteEffect == nullptr;
    if ((!blur && !sprites) || !glConfig.allowARB2Path || !glConfig.isInitialized) return;
    R_SyncRenderThread();
    if (blur) R_CreateDepthBlurEffect();
    if (sprites) R_CreateLightSpriteEffect(primaryWorld);
}

void hxRenderSystemLocal::SetPostProcessParm(int effect, int parameter, float value) {
    // This check guards both parameter arrays. A value for an effect that has not been created yet
    // is dropped without notice, so enable the effect before setting its parameters.
    if (parameter < 0 || parameter >= POST_PROCESS_PARMS) return;
    if (effect == static_cast<int>(EFFECT_DEPTH_BLUR) && depthBlurEffect != nullptr) {
        depthBlurEffect->parms[parameter] = value;
    } else if (effect == static_cast<int>(EFFECT_LIGHT_SPRITES) && lightSpriteEffect != nullptr) {
        lightSpriteEffect->parms[parameter] = value;
    }
}

void hxRenderSystemLocal::ClearPostProcessEffects() { R_FreePostProcessEffects(); }

void hxRenderSystemLocal::PlotDebugGraphValue(float value, float minimum, float maximum, const hxVec4& colour) {
    // Scrolls each row one pixel to the left, dropping the oldest column and freeing the last one
    // for the new value. The ranges overlap, which is why this is memmove.
    for (auto& row : debugGraph) std::memmove(row[0], row[1], sizeof(row[0]) * (GRAPH_WIDTH - 1));
    // The fraction measures down from the top of the graph. A value of 75 between 0 and 100 gives
    // 0.25, so the upper quarter of the column is cleared and the rest coloured. Equal limits give
    // 0, which fills the whole column.
    float f = maximum != minimum ? (maximum - value) / (maximum - minimum) : 0.0f;
    if (!(f >= 0.0f)) f = 0.0f;   // NaN counts as the top
    f = std::min(f, 1.0f);
    const int n = static_cast<int>(std::lround(f * GRAPH_HEIGHT));
    const auto channel = [](float c) {
        // Rounds and clamps to a byte: 0.5 becomes 128 and anything above 1 becomes 255.
        return static_cast<uint8_t>(std::clamp(std::lround(c * 255.0f), 0L, 255L));
    };
    const uint8_t rgba[4] = {channel(colour.x), channel(colour.y), channel(colour.z), channel(colour.w)};
    for (int row = 0; row < GRAPH_HEIGHT; row++) {
        uint8_t* pixel = debugGraph[row][GRAPH_WIDTH - 1];
        if (row < n) std::memset(pixel, 0, 4);
        else std::memcpy(pixel, rgba, 4);
    }
}

void hxRenderSystemLocal::DrawDebugGraphImage() {
    if (!r_showDebugGraph.BoolValue()) return;
    // The plotted history lives in debugGraph whether or not it is shown, and is uploaded again on
    // each draw.
    ReplaceImageData("textures/common/debuggraph.tga", &debugGraph[0][0][0], GRAPH_WIDTH, GRAPH_HEIGHT);
    SetDrawColor(1.0f, 1.0f, 1.0f, 1.0f);
    DrawImageRect(10.0f, 380.0f, static_cast<float>(GRAPH_WIDTH), static_cast<float>(GRAPH_HEIGHT), 0.0f, 0.0f, 1.0f,
                  1.0f, debugGraphMaterial);
}

void hxRenderSystemLocal::UpdateForcedAmbientLight() {
    // Only the first world, and only while it is the primary world, gets the light.
    if (worlds.Num() == 0 || primaryWorld == nullptr || worlds[0] != primaryWorld) return;
    const float force = r_forceAmbient.FloatValue();
    // Written as a negation so that a NaN also counts as off and removes the light.
    if (!(force > 0.0f)) {
        if (forcedAmbientHandle != -1) primaryWorld->FreeLightDef(forcedAmbientHandle);
        forcedAmbientHandle = -1;
        r_forceAmbient.ClearModified();
        return;
    }
    // Brightness is capped at 1: 0.4 lights at 0.4, while 3 lights at 1.
    const float v = std::min(force, 1.0f);
    if (forcedAmbientHandle == -1) {
        forcedAmbientLight = hxRenderLightParms{};
        forcedAmbientLight.origin = hxVec3(0.0f, 0.0f, 0.0f);
        forcedAmbientLight.detailLevel = 10.0f;
        forcedAmbientLight.noShadows = true;
        forcedAmbientLight.noSpecular = true;
        forcedAmbientLight.noDynamicShadows = true;
        forcedAmbientLight.pointLight = true;
        forcedAmbientLight.lightRadius = hxVec3(50000.0f, 50000.0f, 50000.0f);
        forcedAmbientLight.material =
            declManager != nullptr ? declManager->FindMaterial("lights/ambientLight_nofall") : nullptr;
        forcedAmbientLight.shaderParms[0] = v;
        forcedAmbientLight.shaderParms[1] = v;
        forcedAmbientLight.shaderParms[2] = v;
        forcedAmbientLight.shaderParms[3] = 1.0f;
        forcedAmbientHandle = primaryWorld->CreateLightDef(forcedAmbientLight);
    } else if (r_forceAmbient.IsModified()) {
        // The record is a member, so the other settings survive from creation and only the colour
        // needs changing. This happens only when the cvar was modified, which spares an update
        // each frame.
        forcedAmbientLight.shaderParms[0] = v;
        forcedAmbientLight.shaderParms[1] = v;
        forcedAmbientLight.shaderParms[2] = v;
        primaryWorld->UpdateLightDef(forcedAmbientHandle, forcedAmbientLight);
    }
    r_forceAmbient.ClearModified();
}
