// The vertex cache: static and frame-temporary blocks, their deferred release and the render
// commands that hand their uploads to the back end.
#include "renderer/world/VertexCache.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/world/RenderMemory.h"
#include "sys/QGL.h"

#include <cstdlib>
#include <cstring>

// Hands out blocks of vertex and index data, kept in GL buffer objects or, without them, in system
// memory. Headers come from a pool and move between circular lists that stand for their state:
// free, static, temporary in one of two frames, or waiting for release. Frame-temporary data is
// carved from the arena of the current parity, while static blocks have their own storage.
// AdvanceFrame switches the parity and recycles what was used two frames earlier, so the previous
// frame's data stays untouched. Init must run before blocks are asked for, and Shutdown drops
// every header at once.
extern hxCVar r_useVertexBuffers;
extern hxCVar r_useIndexBuffers;

// Any nonzero value prints the totals of each frame as it ends; 2 also prints each buffer that
// Position binds.
hxCVar r_showVertexCache("r_showVertexCache", "0", 0x1012, "");

hxVertexCache vertexCache;

namespace {

hxCommon* Common() { return hxLib::commonService; }

// An empty list is a head linked to itself, so linking and unlinking need no null checks.
void ListInit(vertCache_t& head) { head.next = head.prev = &head; }
// The block must be on a list, since its neighbours are written through. Its links are null
// afterwards, so a second unlink without a link between would dereference null.
void Unlink(vertCache_t* block) {
    block->next->prev = block->prev;
    block->prev->next = block->next;
    block->next = block->prev = nullptr;
}
// Overwrites the block's links without looking at them, so a block must leave its old list first
// or that list would be corrupted.
void LinkFront(vertCache_t* block, vertCache_t& head) {
    block->next = head.next;
    block->prev = &head;
    head.next->prev = block;
    head.next = block;
}
bool ListEmpty(const vertCache_t& head) { return head.next == &head; }

void ListVertexCache_f(const hxCmdArgs&) { vertexCache.ListStats(); }

}  // namespace

hxVertexCache::hxVertexCache() { ResetLists(); }

hxVertexCache::~hxVertexCache() { headerPool.ReleaseAll(); }

// Only resets the heads; headers still linked are forgotten, not released, so the pool has to be
// dealt with separately.
void hxVertexCache::ResetLists() {
    ListInit(freeStaticHeaders);
    ListInit(freeDynamicHeaders);
    ListInit(staticHeaders);
    for (int p = 0; p < 2; p++) {
        ListInit(dynamicVertexHeaders[p]);
        ListInit(dynamicIndexHeaders[p]);
        ListInit(deferredFreeHeaders[p]);
    }
}

int hxVertexCache::ListLength(const vertCache_t& head) {
    int count = 0;
    for (const vertCache_t* b = head.next; b != &head; b = b->next) count++;
    return count;
}

void hxVertexCache::Init() {
    if (cmdSystem != nullptr) cmdSystem->AddCommand("listVertexCache", ListVertexCache_f, 4, "lists vertex cache");
    inSystemMemory = false;
    arenaUploadQueued = false;
    if (r_useVertexBuffers.IntegerValue() != 0 && glConfig.ARBVertexBufferObjectAvailable) {
        Common()->Printf("using ARB_vertex_buffer_object memory\n");
    } else {
        // System memory has no index buffers to bind, so their cvar is forced off along with the
        // fallback.
        inSystemMemory = true;
        r_useIndexBuffers.SetInteger(0);
        Common()->Printf("WARNING: vertex array range in virtual memory (SLOW)\n");
    }
    ResetLists();
    vertexArenaSize = VERTEX_ARENA_SIZE;
    // With no index arena, every index request in AllocFrameTemp takes the overflow path through a
    // static block.
    indexArenaSize = 0;
    staticBytes = 0;
    staticCount = 0;
    // The scratch block only lends the arenas a size and a source pointer; both paths of
    // AllocImmediate are done with it on return.
    void* scratch = std::malloc(static_cast<size_t>(vertexArenaSize));
    for (int p = 0; p < 2; p++) {
        AllocImmediate(scratch, vertexArenaSize, &vertexArena[p], 4);
        vertexArena[p]->state = BLOCK_ARENA;
        // Taken off the static list, the arena is out of reach of ReleaseAllStatic and lives until
        // Shutdown. It still counts in staticCount and staticBytes.
        Unlink(vertexArena[p]);
        if (indexArenaSize != 0) {
            AllocImmediate(scratch, indexArenaSize, &indexArena[p], 5);
            indexArena[p]->state = BLOCK_ARENA;
            Unlink(indexArena[p]);
        }
    }
    std::free(scratch);
    // Picks up the current frame number and parity, and clears the per-frame counts so that the
    // arenas do not show up as allocations of the first frame.
    AdvanceFrame();
}

void hxVertexCache::Shutdown() {
    // Arena memory is freed before the pool, because the pointers to it are in pooled headers.
    // With buffer objects the memory pointer is null and there is nothing to free.
    for (int p = 0; p < 2; p++) {
        for (vertCache_t* arena : {vertexArena[p], indexArena[p]}) {
            if (arena != nullptr && arena->memory != nullptr) {
                std::free(arena->memory);
                arena->memory = nullptr;
            }
        }
        vertexArena[p] = indexArena[p] = nullptr;
    }
    headerPool.ReleaseAll();
    ResetLists();
}

void hxVertexCache::Start() {
    Stop();
    Init();
}

void hxVertexCache::Stop() {
    // Shutdown nulls the arena pointers that IsRunning tests, so a second stop does nothing and
    // Start works on a cache that never ran.
    if (!IsRunning()) return;
    ReleaseAllStatic();
    Shutdown();
}

// A vbo of 0 means system memory everywhere in this class, so with buffer objects a header without
// a name gets -1 instead. The vbo is not cleared on release, so a header keeps its buffer name
// through later uses.
void hxVertexCache::RefillStatic(bool generateNames) {
    for (int i = 0; i < HEADERS_PER_REFILL; i++) {
        vertCache_t* block = new (headerPool.Alloc()) vertCache_t{};
        if (!inSystemMemory) {
            if (generateNames && qgl.qglGenBuffersARB != nullptr) {
                GLuint name = 0;
                qgl.qglGenBuffersARB(1, &name);
                block->vbo = static_cast<int32_t>(name);
            } else {
                block->vbo = -1;
            }
        }
        LinkFront(block, freeStaticHeaders);
    }
}

// These headers own no storage: AllocFrameTemp lends them the memory and buffer name of an arena.
void hxVertexCache::RefillDynamic() {
    for (int i = 0; i < HEADERS_PER_REFILL; i++) LinkFront(new (headerPool.Alloc()) vertCache_t{}, freeDynamicHeaders);
}

// Shared by both static allocators: takes a free header, puts it on the static list, counts it and
// ties it to its owner. The owner's old handle is overwritten without being freed, so a caller
// must free a block it still holds first.
vertCache_t* hxVertexCache::TakeStaticHeader(int size, vertCache_t** owner, int flags, const char* errorName,
                                             bool immediate) {
    if (size <= 0) Common()->Error("%s: size = %i\n", errorName, size);
    *owner = nullptr;
    if (ListEmpty(freeStaticHeaders)) RefillStatic(immediate);
    vertCache_t* block = freeStaticHeaders.next;
    Unlink(block);
    LinkFront(block, staticHeaders);
    block->size = size;
    block->offset = 0;
    block->state = BLOCK_STATIC;
    frameStaticCount++;
    staticCount++;
    frameStaticBytes += size;
    staticBytes += size;
    // The owner's address is kept, so the handle must stay where it is until the block is freed or
    // released; ReleaseNow writes null through it.
    block->owner = owner;
    *owner = block;
    block->indexBuffer = (flags & 1) != 0;
    block->frameAllocated = frameCount;
    return block;
}

// Does no upload itself but appends a command for it, so the contents are not there when this
// returns.
void hxVertexCache::Alloc(const void* data, int size, vertCache_t** owner, int flags) {
    vertCache_t* block = TakeStaticHeader(size, owner, flags, "hxVertexCache::Alloc", false);
    R_AddBufferCommand(block, block->memory + block->offset, data, size, data, RCMD_UPLOAD_BUFFER, flags);
}

// Uploads before returning, so it makes GL calls and needs a current context when buffer objects
// are in use.
void hxVertexCache::AllocImmediate(const void* data, int size, vertCache_t** owner, int flags) {
    vertCache_t* block = TakeStaticHeader(size, owner, flags, "hxVertexCache::Alloc", true);
    if (block->vbo != 0) {
        if (qgl.qglBindBufferARB == nullptr || qgl.qglBufferDataARB == nullptr) return;
        const GLenum target = (flags & 1) != 0 ? GL_ELEMENT_ARRAY_BUFFER_ARB : GL_ARRAY_BUFFER_ARB;
        qgl.qglBindBufferARB(target, static_cast<GLuint>(block->vbo));
        qgl.qglBufferDataARB(target, size, data, (flags & 4) != 0 ? GL_STREAM_DRAW_ARB : GL_STATIC_DRAW_ARB);
        // Left bound, the buffer would turn the next memory pointer into an offset into it.
        qgl.qglBindBufferARB(target, 0);
    } else {
        block->memory = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
        if (data != nullptr && block->memory != nullptr) std::memcpy(block->memory, data, static_cast<size_t>(size));
    }
}

// Takes the next bytes of this frame's arena. The result is good for this frame only and must not
// be passed to Free, which treats a temporary block as a fatal error.
vertCache_t* hxVertexCache::AllocFrameTemp(const void* data, int size, int flags) {
    if (size <= 0) Common()->Error("hxVertexCache::AllocFrameTemp: size = %i\n", size);
    const bool indexes = (flags & 1) != 0;
    const int p = frameParity;
    vertCache_t& list = indexes ? dynamicIndexHeaders[p] : dynamicVertexHeaders[p];
    int& bytes = indexes ? dynamicIndexBytes[p] : dynamicVertexBytes[p];
    int& count = indexes ? dynamicIndexCount[p] : dynamicVertexCount[p];
    vertCache_t* arena = indexes ? indexArena[p] : vertexArena[p];
    const int limit = indexes ? indexArenaSize : vertexArenaSize;
    // The sum is widened so that a large size cannot wrap past the test. With 5255000 of 5256000
    // bytes used, a size of 1000 still fits and 1001 overflows.
    if (static_cast<int64_t>(bytes) + size > limit || arena == nullptr) {
        frameOverflow = true;
        vertCache_t* block = nullptr;
        Alloc(data, size, &block, flags);
        // Freed at once, the block waits on the deferred list and stays usable until this parity
        // comes round again. Free also clears its owner, which points to the local variable here
        // and would dangle after the return.
        Free(block);
        return block;
    }
    if (ListEmpty(freeDynamicHeaders)) RefillDynamic();
    vertCache_t* block = freeDynamicHeaders.next;
    Unlink(block);
    LinkFront(block, list);
    block->size = size;
    block->state = BLOCK_TEMPORARY;
    block->indexBuffer = indexes;
    // Blocks are packed end to end: with 1000 bytes used, a block of 200 starts at 1000 and the
    // next one at 1200.
    block->offset = bytes;
    bytes += size;
    count++;
    block->owner = nullptr;
    block->memory = arena->memory;
    block->vbo = arena->vbo;
    block->frameAllocated = frameCount;
    // One command per frame is enough because it carries the list head, through which blocks
    // linked later in the frame are found too.
    if (!arenaUploadQueued) {
        auto* cmd = static_cast<hxUpdateVertexCacheCommand*>(R_GetCommandBuffer(sizeof(hxUpdateVertexCacheCommand)));
        cmd->header.commandId = RCMD_UPDATE_VERTEX_CACHE;
        cmd->blocks = &list;
        arenaUploadQueued = true;
    }
    if ((flags & 2) != 0 && data != nullptr) {
        void* copy = R_FrameAlloc(size);
        std::memcpy(copy, data, static_cast<size_t>(size));
        block->source = copy;
    } else {
        // Without the copy flag only the caller's pointer is kept, so the data must stay valid
        // until the queued upload has read it.
        block->source = data;
    }
    return block;
}

// The storage, the state and the totals stay as they are until AdvanceFrame returns to this
// parity: a block freed in frame 6 survives the advance to 7 and is released on the advance to 8.
void hxVertexCache::Free(vertCache_t* block) {
    if (block == nullptr) return;
    if (block->state == BLOCK_FREE) Common()->FatalError("hxVertexCache Free: freed pointer");
    if (block->state == BLOCK_TEMPORARY) Common()->FatalError("hxVertexCache Free: temporary pointer");
    block->owner = nullptr;
    Unlink(block);
    LinkFront(block, deferredFreeHeaders[frameParity]);
}

void hxVertexCache::ReleaseNow(vertCache_t* block) {
    if (block == nullptr) {
        Common()->Error("hxVertexCache Free: NULL pointer");
        return;
    }
    // Clearing the owner's handle keeps it from pointing at a header that is about to be reused.
    if (block->owner != nullptr) {
        *block->owner = nullptr;
        block->owner = nullptr;
    }
    // A temporary block borrows its arena's memory and was never in the static totals, so neither
    // may be touched for it.
    if (block->state != BLOCK_TEMPORARY) {
        staticBytes -= block->size;
        staticCount--;
        if (block->vbo == 0 && block->memory != nullptr) {
            std::free(block->memory);
            block->memory = nullptr;
        }
    }
    block->state = BLOCK_FREE;
    Unlink(block);
    LinkFront(block, freeStaticHeaders);
}

void hxVertexCache::ReleaseAllStatic() {
    // The render thread is waited for first, since releasing frees memory that it could still be
    // reading.
    R_SyncRenderThread();
    while (!ListEmpty(staticHeaders)) ReleaseNow(staticHeaders.next);
}

void hxVertexCache::AdvanceFrame() {
    // The old parity is kept for the report, which has to come before the counters are cleared and
    // the parity changes.
    const int p = frameParity;
    if (r_showVertexCache.IntegerValue() != 0) {
        int used = 0;
        int usedBytes = 0;
        for (const vertCache_t* b = staticHeaders.next; b != &staticHeaders; b = b->next) {
            // Counts the static blocks made in the ending frame that have not been freed since.
            if (b->frameAllocated == frameCount) {
                used++;
                usedBytes += b->size;
            }
        }
        const char* overflow = frameOverflow ? "(OVERFLOW)" : "";
        Common()->Printf("vertex dynamic:%i=%ik%s, index dynamic:%i=%ik%s, static alloc:%i=%ik used:%i=%ik total:%i=%ik\n",
                         dynamicVertexCount[p], dynamicVertexBytes[p] / 1024, overflow, dynamicIndexCount[p],
                         dynamicIndexBytes[p] / 1024, overflow, frameStaticCount, frameStaticBytes / 1024, used,
                         usedBytes / 1024, staticCount, staticBytes / 1024);
    }
    arenaUploadQueued = false;
    frameCount = tr.frameCount;
    // The frame count turns negative once it wraps, and a negative count's remainder is -1,
    // which would index the per-parity lists out of range: the parity is its magnitude.
    frameParity = frameCount % 2;
    if (frameParity < 0) frameParity = -frameParity;
    const int n = frameParity;
    // Only the new parity starts over at offset 0; the other arena still holds the frame just
    // ended.
    dynamicVertexBytes[n] = dynamicVertexCount[n] = dynamicIndexBytes[n] = dynamicIndexCount[n] = 0;
    frameStaticBytes = frameStaticCount = 0;
    frameOverflow = false;
    while (!ListEmpty(deferredFreeHeaders[n])) ReleaseNow(deferredFreeHeaders[n].next);
    // Index headers go first so that the vertex headers end up in front of them. Resetting each
    // list afterwards is needed, as its head would otherwise still point into the free list.
    for (vertCache_t* list : {&dynamicIndexHeaders[n], &dynamicVertexHeaders[n]}) {
        // Spliced whole onto the front, vertex headers first, their order kept.
        if (ListEmpty(*list)) continue;
        vertCache_t* first = list->next;
        vertCache_t* last = list->prev;
        last->next = freeDynamicHeaders.next;
        freeDynamicHeaders.next->prev = last;
        first->prev = &freeDynamicHeaders;
        freeDynamicHeaders.next = first;
        ListInit(*list);
    }
}

// Binds the block's buffer as a side effect, so the result means something only while that binding
// lasts. A null or free block is a fatal error.
void* hxVertexCache::Position(vertCache_t* block) {
    if (block == nullptr || block->state == BLOCK_FREE) {
        Common()->FatalError("hxVertexCache::Position: bad vertCache_t");
        return nullptr;
    }
    if (block->vbo == 0) {
        // A block in system memory is drawn from its address, which a bound buffer would
        // take for an offset into itself.
        if (!inSystemMemory && qgl.qglBindBufferARB != nullptr) {
            qgl.qglBindBufferARB(block->indexBuffer ? GL_ELEMENT_ARRAY_BUFFER_ARB : GL_ARRAY_BUFFER_ARB, 0);
        }
        return block->memory + block->offset;
    }
    if (r_showVertexCache.IntegerValue() == 2) {
        if (block->state == BLOCK_TEMPORARY) {
            Common()->Printf("GL_ARRAY_BUFFER_ARB = %i + %i (%i bytes)\n", block->vbo, block->offset, block->size);
        } else {
            Common()->Printf("GL_ARRAY_BUFFER_ARB = %i (%i bytes)\n", block->vbo, block->size);
        }
    }
    if (qgl.qglBindBufferARB != nullptr) {
        qgl.qglBindBufferARB(block->indexBuffer ? GL_ELEMENT_ARRAY_BUFFER_ARB : GL_ARRAY_BUFFER_ARB,
                             static_cast<GLuint>(block->vbo));
    }
    // An offset into the bound buffer, as the drawing interface takes it.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(block->offset));
}

// Needed before drawing with indexes from system memory, whose address would otherwise be taken as
// an offset into the bound buffer.
void hxVertexCache::UnbindIndexBuffer() {
    if (qgl.qglBindBufferARB != nullptr) qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

// Blocks waiting on the deferred lists appear in none of these header counts.
void hxVertexCache::ListStats() const {
    Common()->Printf("%i dynamic vertex buffers of %ik\n", 2, vertexArenaSize / 1024);
    Common()->Printf("%i dynamic index buffers of %ik\n", 2, indexArenaSize / 1024);
    Common()->Printf("%5i active static headers\n", ListLength(staticHeaders));
    Common()->Printf("%5i free static headers\n", ListLength(freeStaticHeaders));
    Common()->Printf("%5i free dynamic headers\n", ListLength(freeDynamicHeaders));
    if (inSystemMemory) Common()->Printf("Vertex cache is in virtual memory (SLOW)\n");
    else Common()->Printf("Vertex cache is in ARB_vertex_buffer_object memory (FAST).\n");
    if (r_useIndexBuffers.BoolValue()) Common()->Printf("Index buffers are accelerated.\n");
    else Common()->Printf("Index buffers are not used.\n");
}
