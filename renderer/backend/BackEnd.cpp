// The back end: walks one command list in order and does the frame's GL work, on the main
// thread or on the back-end thread, which sleeps until a list is handed over.
#include "renderer/backend/BackEnd.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "framework/Tools.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/PostProcess.h"
#include "renderer/backend/RenderCVars.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "sys/GLWindow.h"
#include "sys/Platform.h"
#include "sys/QGL.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// Runs linked command records against GL through one walker, RB_ExecuteBackEndCommands, which
// switches on the id in each header and casts the record to its full type. The main thread may
// call the walker directly, while RB_BackEndThreadLoop calls it for the lists that
// GLimp_BackEndSleep returns. The handlers read and write the global backEnd without a lock, so
// only one list may run at a time. Order within a list matters too: the buffer is set and cleared
// before the views that draw into it, and the swap comes after them.
hxBackEndState backEnd;
std::atomic<bool> backEndBusy{false};
std::atomic<bool> backEndOwnsContext{false};
std::atomic<bool> backEndBadCommand{false};

namespace {

// The back-end thread cannot unwind through the common error: it marks the fault instead.
std::thread::id mainThread = std::this_thread::get_id();

// The id compared against was taken during static initialisation, so the thread that ran it counts
// as the main one. There the error is raised at once. Elsewhere only the flag is set and the
// function returns normally, so the caller has to stop the list itself.
void ReportBadCommand() {
    if (std::this_thread::get_id() != mainThread) {
        backEndBadCommand.store(true);
        return;
    }
    hxLib::commonService->Error("RB_ExecuteBackEndCommands: bad commandId");
}

void CopyRender(const hxCopyRenderCommand& cmd) {
    if (r_skipCopyTexture.BoolValue() || cmd.image == nullptr) return;
    cmd.image->CopyRenderedFrame(cmd.x, cmd.y, cmd.imageWidth, cmd.imageHeight, false);
}

}  // namespace

// The first case that fits wins: three numbers in the text, then the value 2 for black, then white
// for the overdraw display, then a dark purple. So "0" alone returns false and leaves out
// untouched, "0" with overdraw shown gives white, "1" gives the purple, and "0.5 0 0" gives a half
// red even while overdraw is shown.
bool RB_ClearColorFor(const char* clearText, float clearValue, bool showOverDraw, bool lockOrSingle, float out[4]) {
    const bool oneCharacter = clearText != nullptr && std::strlen(clearText) == 1;
    if (clearValue == 0.0f && oneCharacter && !lockOrSingle && !showOverDraw) return false;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    // Text such as "1 0" fills r and g but makes sscanf return 2, so the partial values are
    // dropped and a later case decides.
    if (clearText != nullptr && std::sscanf(clearText, "%f %f %f", &r, &g, &b) == 3) {
        out[0] = r;
        out[1] = g;
        out[2] = b;
        out[3] = 1.0f;
    } else if (clearValue == 2.0f) {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
    } else if (showOverDraw) {
        out[0] = out[1] = out[2] = out[3] = 1.0f;
    } else {
        out[0] = 0.4f;
        out[1] = 0.0f;
        out[2] = 0.25f;
        out[3] = 1.0f;
    }
    return true;
}

void RB_SetDrawBuffer(const hxSetBufferCommand& cmd) {
    backEnd.frameCount = cmd.frameCount;
    qgl.qglDrawBuffer(static_cast<GLenum>(cmd.buffer));
    float colour[4];
    // An editor drawing into the window clears every frame, to its own colour when it gives one.
    if (editorTools != nullptr && editorTools->IsToolActive(TOOL_MODEL_VIEWER) != 0) {
        const float* toolsColour = editorTools->ClearColor(backEnd.viewDef);
        const float grey[4] = {0.25f, 0.25f, 0.25f, 1.0f};
        // All four floats are copied, so a colour handed over by the editor has to include alpha.
        std::memcpy(colour, toolsColour != nullptr ? toolsColour : grey, sizeof(colour));
    } else {
        // r_clear "1" reads as three numbers only when all three parse; a lone "1" is one.
        const bool lockOrSingle = r_lockSurfaces.BoolValue() || r_singleArea.BoolValue();
        if (!RB_ClearColorFor(r_clear.StringValue(), r_clear.FloatValue(), r_showOverDraw.BoolValue(), lockOrSingle,
                              colour)) {
            // No clear is due, yet the draw buffer and frame count are already in force;
            // backEnd.clearColor keeps the colour of the last real clear.
            return;
        }
    }
    std::memcpy(backEnd.clearColor, colour, sizeof(colour));
    qgl.qglClearColor(colour[0], colour[1], colour[2], colour[3]);
    qgl.qglClear(GL_COLOR_BUFFER_BIT);
}

// The image display is drawn first so that it lands in the frame about to be shown. With
// r_frontBuffer set there is no swap, and the finish still happens if asked for.
void RB_SwapFrame() {
    if (r_showImages.BoolValue()) RB_ShowAllImages();
    if (r_finish.BoolValue()) qgl.qglFinish();
    if (!r_frontBuffer.BoolValue()) GLimp_SwapBuffers();
}

// The block's vbo value picks the path: -1 gets a buffer name on first use, 0 means a
// system-memory copy, and other values are names to upload into. A new name is stored even when
// cmd.data is null, so a later upload finds it and does not generate another.
void RB_UploadBuffer(hxUploadBufferCommand& cmd) {
    hxVertexCacheBlock* block = cmd.block;
    if (block == nullptr) return;
    if (block->vbo == -1) {
        GLuint name = 0;
        qgl.qglGenBuffersARB(1, &name);
        block->vbo = static_cast<int32_t>(name);
    }
    if (block->vbo != 0) {
        if (cmd.data == nullptr) return;
        const GLenum target = cmd.indexBuffer != 0 ? GL_ELEMENT_ARRAY_BUFFER_ARB : GL_ARRAY_BUFFER_ARB;
        qgl.qglBindBufferARB(target, static_cast<GLuint>(block->vbo));
        // This call replaces the buffer's whole store, so cmd.size may differ from the size of the
        // previous upload.
        qgl.qglBufferDataARB(target, cmd.size, cmd.data, cmd.stream != 0 ? GL_STREAM_DRAW_ARB : GL_STATIC_DRAW_ARB);
    } else if (cmd.data != nullptr && cmd.size > 0) {
        // The copy lives in the block's memory (freed with the block), so the vertex cache's
        // position query finds it where it reads a system-memory block.
        std::free(block->memory);
        // If the allocation fails, the old copy is already gone and both block->memory and
        // cmd.destination end up null.
        block->memory = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(cmd.size)));
        if (block->memory != nullptr) std::memcpy(block->memory, cmd.data, static_cast<size_t>(cmd.size));
        cmd.destination = block->memory;
    }
}

void RB_UpdateVertexCacheBlocks(const hxUpdateVertexCacheCommand& cmd) {
    if (cmd.blocks == nullptr) return;
    // The sentinel itself is not uploaded: the walk starts after it and ends on meeting it again,
    // so an empty list whose sentinel links to itself does nothing.
    for (hxVertexCacheBlock* block = cmd.blocks->next; block != nullptr && block != cmd.blocks; block = block->next) {
        if (block->vbo == 0) hxLib::commonService->Printf("ENABLE_INTEL_VERTEXCACHE_OPT: Possible Junk (!block->vbo)\n");
        if (block->size == 0) hxLib::commonService->Printf("ENABLE_INTEL_VERTEXCACHE_OPT: Possible Junk (!block->size)\n");
        if (block->vbo != 0) {
            const GLenum target = block->indexBuffer ? GL_ELEMENT_ARRAY_BUFFER_ARB : GL_ARRAY_BUFFER_ARB;
            qgl.qglBindBufferARB(target, static_cast<GLuint>(block->vbo));
            // The offset applies to the destination only: with offset 64 and size 32, the first 32
            // bytes of source land in bytes 64 to 95. The store must already be large enough,
            // because a sub-data update cannot grow it.
            qgl.qglBufferSubDataARB(target, block->offset, block->size, block->source);
        } else if (block->memory != nullptr && block->source != nullptr && block->size > 0) {
            std::memcpy(block->memory + block->offset, block->source, static_cast<size_t>(block->size));
        }
    }
}

void RB_DrawViewCommand(const hxDrawViewCommand& cmd) {
    backEnd.viewDef = cmd.viewDef;
    if (cmd.viewDef == nullptr) return;
    std::memcpy(backEnd.projectionMatrix, cmd.viewDef->projectionMatrix, sizeof(backEnd.projectionMatrix));
    // The kept matrix was made with the previous view's projection, so its owner is dropped to
    // have it made again for this view.
    backEnd.mvpOwner = nullptr;
    backEnd.currentRenderCopied = false;
    backEnd.postProcessPending = false;
    const bool threeD = RB_ViewHasEntities(cmd.viewDef);
    if (cmd.viewDef->numDrawSurfs <= 0 || (r_skipRender.BoolValue() && threeD)) return;
    // Drawing with no current context measures the cost outside the driver.
    const bool noContext = r_skipRenderContext.BoolValue() && threeD;
    if (noContext) GLimp_DeactivateContext();
    backEnd.pc.c_surfaces += cmd.viewDef->numDrawSurfs;
    RB_PrepareOverdrawView();
    RB_DrawViewStandard();
    if (noContext) {
        GLimp_ActivateContext();
        // While no context was current, the state cache recorded changes GL did not receive, so
        // the state is reset before later commands rely on it.
        RB_ResetGLState();
    }
}

void RB_ExecuteBackEndCommands(const hxRenderCommand* cmds) {
    if (cmds == nullptr) return;
    // A lone no-op leaves before the time stamps and counts are touched, so the figures of the
    // previous list stay. A no-op with commands after it is walked as usual.
    if (cmds->commandId == RCMD_NOP && cmds->next == nullptr) return;

    backEnd.startTime = Sys_ElapsedMs();
    RB_ResetGLState();
    if (imageManager != nullptr) imageManager->FinishBackgroundLoads();

    int views3D = 0, views2D = 0, setBuffers = 0, swaps = 0, copyRenders = 0;
    bool contextReleased = false;   // a sync gave the context away: no GL after it
    for (const hxRenderCommand* cmd = cmds; cmd != nullptr; cmd = cmd->next) {
        switch (cmd->commandId) {
            case RCMD_NOP: break;
            case RCMD_POST_PROCESS: {
                RB_PostProcessCommand(*reinterpret_cast<const hxPostProcessCommand*>(cmd));
                break;
            }
            case RCMD_UPLOAD_BUFFER:
                RB_UploadBuffer(*reinterpret_cast<hxUploadBufferCommand*>(const_cast<hxRenderCommand*>(cmd)));
                break;
            case RCMD_UPDATE_VERTEX_CACHE:
                RB_UpdateVertexCacheBlocks(*reinterpret_cast<const hxUpdateVertexCacheCommand*>(cmd));
                break;
            case RCMD_DRAW_VIEW: {
                const auto& view = *reinterpret_cast<const hxDrawViewCommand*>(cmd);
                RB_DrawViewCommand(view);
                if (view.viewDef != nullptr && view.viewDef->numViewEntitys > 0) views3D++;
                else views2D++;
                break;
            }
            case RCMD_SET_BUFFER:
                RB_SetDrawBuffer(*reinterpret_cast<const hxSetBufferCommand*>(cmd));
                setBuffers++;
                break;
            case RCMD_COPY_RENDER:
                CopyRender(*reinterpret_cast<const hxCopyRenderCommand*>(cmd));
                copyRenders++;
                break;
            case RCMD_SWAP_BUFFERS:
                RB_SwapFrame();
                swaps++;
                break;
            case RCMD_SYNC:
                // The walk goes on after this, so a sync has to follow the last command in the
                // list that calls GL.
                GLimp_DeactivateContext();
                contextReleased = true;
                break;
            default:
                ReportBadCommand();
                // The break below leaves only the switch. The null makes the test after it end the
                // loop before the for statement can read cmd->next, and the counts gathered so far
                // are still stored.
                cmd = nullptr;   // the list stops here
                break;
        }
        if (cmd == nullptr) break;
    }

    if (!contextReleased && qgl.qglBindTexture != nullptr) {
        qgl.qglBindTexture(GL_TEXTURE_2D, 0);
    }
    // No texture has the name -1, so the next 2D bind cannot be mistaken for a repeat of the
    // current one.
    backEnd.glState.units[0].current2DMap = -1;

    backEnd.endTime = Sys_ElapsedMs();
    backEnd.pc.msec = backEnd.endTime - backEnd.startTime;
    backEnd.lastViews3D = views3D;
    backEnd.lastViews2D = views2D;
    backEnd.lastSetBuffers = setBuffers;
    backEnd.lastSwaps = swaps;
    backEnd.lastCopyRenders = copyRenders;
    if (r_debugRenderToTexture.IntegerValue() == 1) {
        hxLib::commonService->Printf("3d: %i, 2d: %i, SetBuf: %i, SwpBuf: %i, CpyRenders: %i, CpyFrameBuf: %i\n",
                                     views3D, views2D, setBuffers, swaps, copyRenders, backEnd.c_copyFrameBuffer);
        backEnd.c_copyFrameBuffer = 0;
    }
}

namespace {
// Each thread has its own copy, which stays false unless that thread enters RB_BackEndThreadLoop,
// so reading it needs no lock.
thread_local bool onBackEndThread = false;
}

bool RB_OnBackEndThread() { return onBackEndThread; }

void RB_BackEndThreadLoop() {
    onBackEndThread = true;
    for (;;) {
        const auto* cmds = static_cast<const hxRenderCommand*>(GLimp_BackEndSleep());
        // A null list is the signal to end the thread; completion is reported once more before the
        // return, as it is after a normal list.
        if (cmds == nullptr) {
            GLimp_BackEndDone();
            return;
        }
        backEndBusy.store(true);
        RB_ExecuteBackEndCommands(cmds);
        // The busy flag drops before GLimp_BackEndDone reports completion, so it is already false
        // when the list counts as finished.
        backEndBusy.store(false);
        GLimp_BackEndDone();
    }
}
