// The render command records the front end links in frame memory, the back end's state and
// counters, and the executor that walks one list and does the frame's GL work.
#pragma once

#include "renderer/RenderDefs.h"
#include "renderer/backend/DrawSurf.h"
#include "renderer/backend/GLState.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class hxImage;

enum hxRenderCommandId : int32_t {
    RCMD_NOP = 0,
    RCMD_POST_PROCESS = 1,
    RCMD_UPLOAD_BUFFER = 2,
    RCMD_UPDATE_VERTEX_CACHE = 3,
    RCMD_DRAW_VIEW = 4,
    RCMD_SET_BUFFER = 5,
    RCMD_COPY_RENDER = 6,
    RCMD_SWAP_BUFFERS = 7,
    RCMD_SYNC = 8,
};

// The header every command begins with. Each record holds it as its first member, so a record
// and its header share one address.
struct hxRenderCommand {
    int32_t commandId;
    hxRenderCommand* next;
};
static_assert(offsetof(hxRenderCommand, commandId) == 0, "the type comes first");
static_assert(offsetof(hxRenderCommand, next) == alignof(hxRenderCommand*), "the link follows the type");

// What a draw-view or post-process command shows; the front end fills the rest of the view.
struct hxViewDef {
    float projectionMatrix[16] = {};
    int numDrawSurfs = 0;
    int numViewEntitys = 0;   // a 3D view has view entities, a 2D one none
    bool isMirror = false;
    int flags = 0;
    // Non-zero: its draw command is also copied into the render system's kept-command slot.
    int32_t keepDrawCommand = 0;
    float viewOrigin[3] = {};   // the view's origin in world space (beams face it)
    // What materials, the surface helpers and the GUI model read of the view.
    float floatTime = 0.0f;   // seconds
    float shaderParms[8] = {};
    int32_t viewId = 0;
    hxRenderViewParms renderView;
    hxPixelRect viewport{};
    hxPixelRect scissor{};
    hxViewEntity worldSpace;
    hxDrawSurf** drawSurfs = nullptr;
    int32_t maxDrawSurfs = 0;
    hxViewEntity* viewEntitys = nullptr;
    hxViewLight* viewLights = nullptr;
    // r_showSurfaceInfo: the entity and material the front end's world trace hit under the
    // crosshair, which the back end outlines among this view's surfaces.
    const hxRenderEntityParms* surfaceInfoEntity = nullptr;
    const hxMaterial* surfaceInfoMaterial = nullptr;
    // r_showOverDraw: the material the front end looked up for the tool to draw with, so the
    // back end never searches the material table the front end may be changing.
    const hxMaterial* overdrawMaterial = nullptr;
    // The view passes': a subview (mirror, remote camera) and its clip plane.
    bool isSubview = false;
    int32_t numClipPlanes = 0;
    hxPlane clipPlanes[1]{};
    // The front end's: the four side planes of the view volume and the near plane, all facing
    // out; the area of the view origin (-1 outside every area); the areas the view reaches
    // through portals (one byte per area, frame memory); the world it shows.
    hxPlane frustum[5]{};
    int32_t areaNum = -1;
    uint8_t* connectedAreas = nullptr;
    class hxRenderWorld* renderWorld = nullptr;
};
// Bit 7 of a view's flags: its post-process stages want a copy of the rendered frame.
constexpr int VIEW_FLAG_POST_PROCESS = 0x80;

// The vertex cache's block, as far as the back end reads it.
struct hxVertexCacheBlock {
    int32_t vbo = 0;   // -1 not created yet, 0 kept in system memory
    uint8_t* memory = nullptr;
    bool indexBuffer = false;
    const void* source = nullptr;
    int32_t offset = 0;
    int32_t size = 0;
    hxVertexCacheBlock* prev = nullptr;
    hxVertexCacheBlock* next = nullptr;
    // The vertex cache's own bookkeeping (renderer/world/VertexCache.h).
    int32_t state = 0;
    hxVertexCacheBlock** owner = nullptr;
    int32_t frameAllocated = 0;
};

struct hxEmptyCommand {
    hxRenderCommand header;
};
struct hxPostProcessCommand {
    hxRenderCommand header;
    const hxViewDef* viewDef;
};
struct hxUploadBufferCommand {
    hxRenderCommand header;
    hxVertexCacheBlock* block;
    int32_t reserved;   // always 0
    void* destination;
    const void* data;
    int32_t size;
    uint8_t indexBuffer;
    uint8_t stream;
};
struct hxUpdateVertexCacheCommand {
    hxRenderCommand header;
    hxVertexCacheBlock* blocks;   // sentinel of a circular list
};
struct hxDrawViewCommand {
    hxRenderCommand header;
    const hxViewDef* viewDef;
};
struct hxSetBufferCommand {
    hxRenderCommand header;
    int32_t buffer;
    int32_t frameCount;
};
struct hxCopyRenderCommand {
    hxRenderCommand header;
    int32_t x, y, imageWidth, imageHeight;
    hxImage* image;
};
static_assert(offsetof(hxDrawViewCommand, header) == 0 && offsetof(hxSetBufferCommand, header) == 0 &&
                  offsetof(hxCopyRenderCommand, header) == 0 && offsetof(hxUploadBufferCommand, header) == 0,
              "every record starts with its header");

struct hxBackEndCounters {
    int32_t c_surfaces = 0;
    int32_t c_drawElements = 0;
    int32_t c_drawIndexes = 0;
    int32_t c_drawVertexes = 0;
    int32_t c_drawRefIndexes = 0;
    int32_t c_drawRefVertexes = 0;
    int32_t c_shadowElements = 0;
    int32_t c_shadowIndexes = 0;
    int32_t c_shadowVertexes = 0;
    int32_t c_indexBufferIndexes = 0;
    int32_t c_traceTestedPolys = 0;
    float maxLightValue = 0.0f;
    int32_t msec = 0;
};

struct hxBackEndState {
    int32_t endTime = 0;
    int32_t startTime = 0;
    int32_t frameCount = 0;
    const hxViewDef* viewDef = nullptr;
    float projectionMatrix[16] = {};
    // The skinned programs' model-view-projection rows and the space they were made for.
    float mvp[16] = {};
    const void* mvpOwner = nullptr;
    hxBackEndCounters pc;
    hxGLStateCache glState;
    int32_t c_copyFrameBuffer = 0;
    // The five counts of the last list, as r_debugRenderToTexture reports them.
    int32_t lastViews3D = 0, lastViews2D = 0, lastSetBuffers = 0, lastSwaps = 0, lastCopyRenders = 0;
    float clearColor[4] = {};   // the colour of the last clear
    // The surface walkers and the interaction set-up: the space GL holds (null makes the next
    // surface load its matrix), the scissor set last, the light being drawn and its scales.
    const hxViewEntity* currentSpace = nullptr;
    hxPixelRect currentScissor{};
    const hxViewLight* vLight = nullptr;
    float lightTextureMatrix[16] = {};
    float lightScale = 1.0f;
    float overBright = 1.0f;
    // The view passes and the light loop: the depth test of interactions, the post-process
    // copy's two flags, and the colour of the blend or fog stage being drawn.
    uint32_t depthFunc = GS_DEPTHFUNC_EQUAL;
    bool postProcessPending = false;
    bool currentRenderCopied = false;
    float lightColor[4] = {};
};

extern hxBackEndState backEnd;
// Written by the back-end thread, read by the front end.
extern std::atomic<bool> backEndBusy;
extern std::atomic<bool> backEndOwnsContext;
// A bad command id on the back-end thread: the list stopped there, and the main thread raises
// the error at its next sync with the back end.
extern std::atomic<bool> backEndBadCommand;

void RB_ExecuteBackEndCommands(const hxRenderCommand* cmds);
void RB_BackEndThreadLoop();
// Whether the caller is the back end's own thread.
bool RB_OnBackEndThread();
void RB_SetDrawBuffer(const hxSetBufferCommand& cmd);
void RB_SwapFrame();
void RB_UploadBuffer(hxUploadBufferCommand& cmd);
void RB_UpdateVertexCacheBlocks(const hxUpdateVertexCacheCommand& cmd);
void RB_DrawViewCommand(const hxDrawViewCommand& cmd);
// The clear colour of RB_SetDrawBuffer: false when no clear is due.
bool RB_ClearColorFor(const char* clearText, float clearValue, bool showOverDraw, bool lockOrSingle, float out[4]);
