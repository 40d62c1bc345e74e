// The front end's memory: static blocks that live until released, frame memory bump-allocated
// from a chain of blocks per frame-data record, and the screen rectangle record.
#pragma once

#include "renderer/world/StaticMemory.h"

#include <cstddef>
#include <cstdint>

struct hxTriangleSurface;
struct hxRenderCommand;

// Usable bytes of every frame-memory block.
constexpr int MEMORY_BLOCK_SIZE = 0x100400;

// A frame-memory block: this header, then the usable bytes. The link is a pointer, so the
// header is 16 bytes only on a 32-bit build; FRAME_BLOCK_HEADER is the real one.
struct hxFrameMemoryBlock {
    hxFrameMemoryBlock* next;
    int32_t size;
    int32_t used;
    int32_t spare;
};
constexpr int FRAME_BLOCK_HEADER = (sizeof(hxFrameMemoryBlock) + 15) & ~15;

// The front end's counts of one frame, as the performance report prints them; the front end
// adds to them and the report keeps a copy in the frame data and zeroes them each frame.
struct hxFrontEndCounters {
    int32_t c_numViews = 0;
    int32_t c_entityDefCallbacks = 0;
    int32_t c_generateMd5 = 0;
    int32_t c_deformedSurfaces = 0;
    int32_t c_deformedVerts = 0;
    int32_t c_deformedIndexes = 0;
    int32_t c_tangentIndexes = 0;
    int32_t c_guiSurfs = 0;
    int32_t c_decals = 0;
    int32_t c_sphereCullIn = 0, c_sphereCullClip = 0, c_sphereCullOut = 0;
    int32_t c_boxCullIn = 0, c_boxCullOut = 0;
    int32_t c_alloc = 0, c_free = 0;
    int32_t c_createInteractions = 0, c_createLightTris = 0, c_createShadowVolumes = 0;
    int32_t c_visibleViewEntities = 0, c_shadowViewEntities = 0, c_viewLights = 0;
    int32_t c_entityPushes = 0;      // every push of a volume into the area tree: entities, lights, effects
    int32_t c_viewEffects = 0, c_culledEffects = 0;
    int32_t c_effectPushes = 0;
    int32_t c_entityPushListLength = 0;   // the entity push list's length at the last PushEntityDefs
    int32_t c_entityUpdates = 0, c_entityReferences = 0, c_entityDefs = 0;
    int32_t c_callbackUpdates = 0;   // callback entities updated in place, references kept
    int32_t c_lightUpdates = 0, c_lightReferences = 0, c_lightDefs = 0;
    int32_t c_effectUpdates = 0, c_effectReferences = 0, c_effectDefs = 0;
};

// One of the two records the front end fills in turn while the back end may draw the other.
struct hxFrameData {
    hxFrameMemoryBlock* memory = nullptr;
    hxFrameMemoryBlock* alloc = nullptr;
    hxTriangleSurface* firstDeferredFree = nullptr;
    hxTriangleSurface* lastDeferredFree = nullptr;
    int memoryHighwater = 0;
    hxRenderCommand* cmdHead = nullptr;
    hxRenderCommand* cmdTail = nullptr;
    hxRenderCommand* pendingHead = nullptr;
    hxRenderCommand* pendingTail = nullptr;
    hxFrontEndCounters pc;   // the last finished frame's counts
};

// Renderer statistics that the static allocator keeps.
struct hxStaticAllocStats {
    int staticAllocCount = 0;   // bytes requested, despite the name
    int allocations = 0;
    int releases = 0;
};
extern hxStaticAllocStats staticAllocStats;

void* R_StaticAllocZeroed(int bytes);

void R_InitFrameData();
void R_ShutdownFrameData();
// False from R_ShutdownFrameData until the records are made again.
bool R_FrameDataExists();
// The record the front end fills now; the records are made on first use.
hxFrameData* R_CurrentFrameDataRecord();
int R_CurrentFrameDataIndex();
// Every allocation takes (n + 16) rounded down to 16 bytes; valid until that record is reused.
void* R_FrameAlloc(int bytes);
void* R_FrameAllocZeroed(int bytes);
void R_UpdateFrameHighwater();
// The swap step of the front end: the other record, its deferred frees flushed, its blocks reused.
void R_SwapFrameDataRecords();

// A screen rectangle; the empty one is (32000, 32000) to (-32000, -32000).
struct hxPixelRect {
    int16_t x1, y1, x2, y2;
    float zmin, zmax;

    void Clear() {
        x1 = y1 = 32000;
        x2 = y2 = -32000;
        zmin = 0.0f;
        zmax = 1.0f;
    }
    bool Equals(const hxPixelRect& other) const {
        return x1 == other.x1 && x2 == other.x2 && y1 == other.y1 && y2 == other.y2;
    }
    void ExtendToPoint(float x, float y);
};
