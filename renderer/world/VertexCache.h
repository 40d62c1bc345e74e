// hxVertexCache: blocks of vertex and index data for the back end, static blocks released two
// frame advances after their free and frame-temporary blocks carved from two arenas.
#pragma once

#include "baselib/containers/BlockPool.h"
#include "renderer/backend/BackEnd.h"

#include <cstddef>
#include <cstdint>

using vertCache_t = hxVertexCacheBlock;

enum hxVertexCacheState : int32_t {
    BLOCK_FREE = 0,
    BLOCK_STATIC = 1,
    BLOCK_ARENA = 2,
    BLOCK_TEMPORARY = 3,
};

class hxVertexCache {
public:
    static constexpr int VERTEX_ARENA_SIZE = 5256000;
    static constexpr int HEADERS_PER_REFILL = 1024;

    hxVertexCache();
    ~hxVertexCache();

    void Init();
    void Shutdown();
    // Flags: 1 indexes, 2 copy the data into frame memory now, 4 stream usage.
    void Alloc(const void* data, int size, vertCache_t** owner, int flags = 0);
    void AllocImmediate(const void* data, int size, vertCache_t** owner, int flags = 0);
    vertCache_t* AllocFrameTemp(const void* data, int size, int flags = 0);
    void Free(vertCache_t* block);
    void ReleaseNow(vertCache_t* block);
    void ReleaseAllStatic();
    void AdvanceFrame();
    // The address to draw from: system memory plus the offset, or the offset into the bound buffer.
    void* Position(vertCache_t* block);
    void UnbindIndexBuffer();
    bool UsesBufferObjects() const { return !inSystemMemory; }
    bool IsRunning() const { return vertexArena[0] != nullptr; }
    // Start and stop with the GL context: buffer names die with it. Stopping releases every
    // static block first, so no owner keeps a handle into the released headers.
    void Start();
    void Stop();
    void ListStats() const;

    int staticCount = 0;
    int staticBytes = 0;
    int frameStaticBytes = 0;
    int frameStaticCount = 0;
    int dynamicVertexBytes[2] = {};
    int dynamicVertexCount[2] = {};
    int dynamicIndexBytes[2] = {};
    int dynamicIndexCount[2] = {};
    int frameCount = 0;
    int frameParity = 0;
    bool inSystemMemory = false;
    vertCache_t* vertexArena[2] = {};
    vertCache_t* indexArena[2] = {};
    bool frameOverflow = false;
    int vertexArenaSize = VERTEX_ARENA_SIZE;
    int indexArenaSize = 0;
    // Whether this frame's arena upload command has been appended.
    bool arenaUploadQueued = false;

    // List heads, used only for their links.
    vertCache_t freeStaticHeaders;
    vertCache_t freeDynamicHeaders;
    vertCache_t dynamicVertexHeaders[2];
    vertCache_t dynamicIndexHeaders[2];
    vertCache_t deferredFreeHeaders[2];
    vertCache_t staticHeaders;

    static int ListLength(const vertCache_t& head);

private:
    void RefillStatic(bool generateNames);
    void RefillDynamic();
    vertCache_t* TakeStaticHeader(int size, vertCache_t** owner, int flags, const char* errorName, bool immediate);
    void ResetLists();

    hxBlockPool<vertCache_t, HEADERS_PER_REFILL> headerPool;
};

extern hxVertexCache vertexCache;
