// wzVertexBuffer: storage in system memory and a GL array buffer, locks, conversion through the
// component converter, the copy-ins of the converters and the "VertexBuffer" text block.
#include "renderer/model/VertexBuffer.h"

#include "baselib/Lib.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/heap/Heap.h"
#include "baselib/text/BinaryLexer.h"
#include "baselib/text/Lexer.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "renderer/model/BufferObjects.h"
#include "sys/QGL.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Vertices are held in cleared system memory, in a GL array buffer or in both, either interleaved
// or with one array for each component. Init and Parse set a layout and flags, then call
// CreateStorage. After that a write takes Lock or LockComponent, stores through the address it
// gets and ends with Unlock, which uploads the system copy or unmaps the GL buffer and moves
// usedCount on. CopyData and ReadData also convert between two layouts on the way. The lock state
// sits in the object, so one lock must end before an unrelated one starts.
constexpr int kRenderMeshTag = 17;
constexpr const char* kNoSystemMemory = "Ran out of memory trying to allocate system memory vertex storage";
constexpr const char* kCannotMap = "Vertex buffer cannot be mapped for access";

// Reading the error also clears it. Without a loaded entry point the answer is no error, so
// callers need not test the pointer.
GLenum GLError() { return qgl.qglGetError != nullptr ? qgl.qglGetError() : GL_NO_ERROR; }

// The index k counts four-byte words, so k = 3 writes bytes 12 to 15. The memcpy needs no
// alignment of the target and keeps to the aliasing rules.
void StoreFloat(uint8_t* at, int32_t k, float value) { std::memcpy(at + 4 * k, &value, 4); }
void StoreWord(uint8_t* at, int32_t k, uint32_t value) { std::memcpy(at + 4 * k, &value, 4); }

// The product is formed in ptrdiff_t because a 32-bit one could overflow: a stride of 64 at
// element 40,000,000 is 2,560,000,000 bytes.
uint8_t* Element(void* base, int32_t stride, int32_t i) {
    return static_cast<uint8_t*>(base) + static_cast<ptrdiff_t>(stride) * i;
}

// Keeps bits 0 to 7, so 260 becomes 4 and -1 becomes 255.
uint8_t LowByte(int32_t value) { return static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu); }
// The absolute value in 32-bit wrapping arithmetic: the most negative number has no positive twin.
int32_t Magnitude(int32_t value) {
    // The subtraction is unsigned because negating the smallest int32_t is undefined. For -5 it
    // gives 0 - 0xFFFFFFFB = 5; for -2147483648 it gives the same bits again, so the result can
    // still be negative.
    return value < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(value)) : value;
}

// The value count a component is converted with.
int32_t ConvertValues(const wzVertexLayout& layout, int32_t component) {
    // These four fill a single 32-bit word, the same 4 bytes ComponentArrayStride gives them, so
    // they convert as one value whatever the layout reports.
    switch (component) {
    case wzComponent::BlendIndex:
    case wzComponent::DiffuseColor:
    case wzComponent::SpecularColor:
    case wzComponent::PointSize: return 1;
    default: return layout.ComponentValues(component);
    }
}

// Components present in both formats with values to carry (a position of dimension 0 has no
// words to write into), texture sets by a non-zero dimension in both.
bool SharedComponent(const wzVertexLayout& a, const wzVertexLayout& b, int32_t component) {
    // Swizzled positions take no part in conversion: CopyData and ReadData pass over them even
    // when both layouts have them.
    if (component == wzComponent::PositionSwizzled) return false;
    if (component >= wzComponent::TexCoord) {
        // A texture set's number is its distance from TexCoord. The layouts are asked for TexCoord
        // itself whatever the set, so it is the dimension that tells whether this set exists.
        const int32_t set = component - wzComponent::TexCoord;
        return a.Has(wzComponent::TexCoord) && b.Has(wzComponent::TexCoord) && a.TexCoordDimension(set) != 0 &&
               b.TexCoordDimension(set) != 0;
    }
    return a.Has(component) && b.Has(component) && ConvertValues(a, component) > 0 && ConvertValues(b, component) > 0;
}

}  // namespace

wzVertexBuffer::~wzVertexBuffer() {
    Release();
    format.Clear();
    loadFormat.Clear();
}

// Bytes per vertex in a component's own array. For a swizzled position the 12 is a size and not a
// step, since the three values of one vertex lie 16 bytes apart inside a 48-byte block.
int32_t wzVertexBuffer::ComponentArrayStride(int32_t component) const {
    switch (component) {
    case wzComponent::PositionSwizzled: return 12;
    case wzComponent::BlendIndex:
    case wzComponent::DiffuseColor:
    case wzComponent::SpecularColor:
    case wzComponent::PointSize: return 4;
    default: return 4 * format.ComponentValues(component);
    }
}

size_t wzVertexBuffer::ComponentArrayBytes(int32_t component, int32_t count) const {
    // Swizzled positions come in whole blocks of four vertices, 4 * 12 = 48 bytes, so the count is
    // rounded up: 5 vertices give (5 + 3) / 4 = 2 blocks, or 96 bytes.
    if (component == wzComponent::PositionSwizzled) return 48 * static_cast<size_t>((count + 3) / 4);
    return static_cast<size_t>(ComponentArrayStride(component)) * static_cast<size_t>(count);
}

uint8_t* wzVertexBuffer::ComponentArray(int32_t component) const {
    // Null stands for a number out of range as well as for a component without an array;
    // LockComponent turns both into a failed lock.
    return component >= 0 && component < wzComponent::Count ? arrays[component] : nullptr;
}

void wzVertexBuffer::Init(const wzVertexLayout& layout, int32_t count, uint32_t storageFlags) {
    // A format or a flag shows that the object was set up before. The old storage goes first, as
    // the assignments below overwrite the state that Release works from.
    if (!format.IsEmpty() || flags != 0) Release();
    format = layout;
    loadFormat = layout;
    vertexCount = count > 0 ? count : 0;
    flags = storageFlags;
    CreateStorage();
}

// Separate arrays exist for the components the format has (a texture set by its dimension).
static bool HasArray(const wzVertexLayout& format, int32_t component) {
    if (component >= wzComponent::TexCoord) {
        return format.Has(wzComponent::TexCoord) && format.TexCoordDimension(component - wzComponent::TexCoord) != 0;
    }
    // When a format has both kinds of position, only the swizzled one gets an array. A component
    // lock on Position then fails and the copy-ins skip it.
    if (component == wzComponent::Position) return format.Has(wzComponent::Position) && !format.Has(wzComponent::PositionSwizzled);
    return format.Has(component);
}

// Works from format, vertexCount and flags, so callers set these first. A failure is reported
// through Error and not returned; what was allocated by then stays with the object until Release.
void wzVertexBuffer::CreateStorage() {
    if ((flags & SystemMemory) != 0) {
        bool failed = false;
        if ((flags & SeparateArrays) != 0) {
            for (int32_t c = 0; c < wzComponent::Count; c++) {
                if (!HasArray(format, c)) continue;
                const size_t bytes = ComponentArrayBytes(c, vertexCount);
                // An empty buffer still gets 4 bytes, which leaves a null entry to mean a
                // component the format lacks or a failed allocation. The memory is cleared, so
                // vertices are zero until something is copied in.
                arrays[c] = static_cast<uint8_t*>(MemoryClearedAlloc(bytes > 0 ? bytes : 4, kRenderMeshTag));
                failed = failed || arrays[c] == nullptr;
            }
        } else {
            const size_t bytes = static_cast<size_t>(vertexCount) * static_cast<size_t>(format.vertexSize);
            systemVertices = static_cast<uint8_t*>(MemoryClearedAlloc(bytes > 0 ? bytes : 4, kRenderMeshTag));
            failed = systemVertices == nullptr;
        }
        if (failed) {
            hxLib::commonService->Error("%s", kNoSystemMemory);
            return;
        }
    }
    if ((flags & VideoMemory) != 0) {
        R_BindCpuBufferObjects();
        // Takes off an error left by earlier GL calls, so that the check after the storage call
        // below reports on this allocation.
        GLError();
        GLuint name = 0;
        qgl.qglGenBuffersARB(1, &name);
        if (name == 0) {
            hxLib::commonService->Error("wzVertexBuffer: Unable to gen buffer id");
            return;
        }
        glBuffer = name;
        // A dynamic buffer gets only its name here. Its store is made by Lock, sized to the lock,
        // when it is locked for writing alone.
        if ((flags & Dynamic) != 0) return;
        qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, glBuffer);
        qgl.qglBufferDataARB(GL_ARRAY_BUFFER_ARB,
                             static_cast<GLsizeiptrARB>(static_cast<size_t>(vertexCount) * static_cast<size_t>(format.vertexSize)),
                             nullptr, GL_STATIC_DRAW_ARB);
        const GLenum error = GLError();
        if (error != GL_NO_ERROR) {
            qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
            hxLib::commonService->Error("Unable to allocate vertex storage - %d", static_cast<int>(error));
            return;
        }
        format.BindArrays(0);
        qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    }
}

void wzVertexBuffer::Release() {
    // An open lock is ended while the memory, the flags and the GL name still exist, because
    // Unlock uses them to upload or unmap. A lock on a separate array leaves lockPointer null,
    // hence the test on lockFlags too.
    if (lockFlags != 0 || lockPointer != nullptr) Unlock();
    if (systemVertices != nullptr) MemoryFree(systemVertices);
    for (uint8_t*& array : arrays) {
        if (array != nullptr) MemoryFree(array);
        array = nullptr;
    }
    if (glBuffer != 0 && qgl.qglDeleteBuffersARB != nullptr) {
        const GLuint name = glBuffer;
        qgl.qglDeleteBuffersARB(1, &name);
    }
    // An empty format and no flags are what Init and Parse take for an unused object. With the
    // pointers and the GL name reset as well, a second Release finds nothing to free.
    format.Clear();
    loadFormat.Clear();
    flags = 0;
    lockFlags = 0;
    vertexCount = 0;
    glBuffer = 0;
    lockOffset = 0;
    lockCount = 0;
    lockPointer = nullptr;
    usedCount = 0;
    systemVertices = nullptr;
}

// Gives the address of vertex first and the byte step to the next vertex. The result can be true
// with a null address: separate arrays in system memory have no interleaved block to point at.
// Callers therefore test both.
bool wzVertexBuffer::Lock(int32_t first, int32_t count, uint32_t lock, void** out, int32_t* stride) {
    lockOffset = first;
    lockCount = count;
    if ((flags & SystemMemory) != 0) {
        lockPointer = systemVertices;
    } else if (lockPointer == nullptr) {
        // Reached only while nothing is mapped. The later component locks of one copy-in reuse the
        // open mapping, because GL refuses to map a buffer that is already mapped.
        if (glBuffer == 0) return false;
        qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, glBuffer);
        GLenum access = GL_READ_ONLY_ARB;
        if ((lock & LockRead) != 0) {
            access = (lock & LockWrite) != 0 ? GL_READ_WRITE_ARB : GL_READ_ONLY_ARB;
        } else if ((lock & LockWrite) != 0) {
            access = GL_WRITE_ONLY_ARB;
            // Writing alone to a dynamic buffer implies a discard. BufferData with a null source
            // gives the buffer a fresh store, so the driver need not wait for draws that still use
            // the old one. The old contents are lost, and the address given out is that of vertex
            // 0 whatever first was.
            if ((flags & Dynamic) != 0) lock |= LockDiscard;
            if ((lock & LockDiscard) != 0) {
                // With a discard, a count of 0 stands for the whole buffer. The fresh store has
                // room for exactly lockCount vertices.
                if (count == 0) lockCount = vertexCount;
                lockOffset = 0;
                qgl.qglBufferDataARB(GL_ARRAY_BUFFER_ARB,
                                     static_cast<GLsizeiptrARB>(static_cast<size_t>(lockCount) *
                                                                static_cast<size_t>(format.vertexSize)),
                                     nullptr, (flags & Dynamic) != 0 ? GL_STREAM_DRAW_ARB : GL_STATIC_DRAW_ARB);
            }
        }
        lockPointer = qgl.qglMapBufferARB(GL_ARRAY_BUFFER_ARB, access);
        // A failed map leaves lockFlags as it was. CopyData and ReadData unlock only on nonzero
        // flags, so they have no lock to end after this.
        if (lockPointer == nullptr) {
            qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
            return false;
        }
    }
    lockFlags = lock;
    *out = lockPointer != nullptr ? Element(lockPointer, format.vertexSize, lockOffset) : nullptr;
    *stride = format.vertexSize;
    return true;
}

void wzVertexBuffer::Unlock() {
    // After a discard only the newly locked vertices count; otherwise the lock's count is added
    // whatever its offset. Writes that follow one another so give the filled total: 100 vertices
    // and then 50 make 150. The line reads the lock state and has to stand before the reset below.
    if ((lockFlags & LockWrite) != 0) usedCount = (lockFlags & LockDiscard) != 0 ? lockCount : usedCount + lockCount;
    if ((flags & SystemMemory) != 0) {
        // With both memories, a write lock worked on the system copy, and this is where the GL
        // buffer catches up. A read lock changed nothing and skips the upload.
        if ((lockFlags & LockWrite) != 0 && (flags & VideoMemory) != 0 && glBuffer != 0) {
            qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, glBuffer);
            if ((flags & SeparateArrays) != 0) {
                // Interleaving writes every vertex, so it always starts at the buffer's start.
                if (void* mapped = qgl.qglMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB)) {
                    Interleave(mapped);
                    qgl.qglUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
                }
            } else if (systemVertices != nullptr) {
                const size_t offset = static_cast<size_t>(lockOffset) * static_cast<size_t>(format.vertexSize);
                // Only the locked range is sent: with 32-byte vertices, a lock of 5 from vertex 10
                // sends 160 bytes at offset 320.
                qgl.qglBufferSubDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLintptrARB>(offset),
                                        static_cast<GLsizeiptrARB>(static_cast<size_t>(lockCount) *
                                                                   static_cast<size_t>(format.vertexSize)),
                                        systemVertices + offset);
            }
            qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        }
    } else if ((flags & VideoMemory) != 0 && lockPointer != nullptr) {
        // Unmapping acts on the bound buffer, so it is bound again in case other GL calls changed
        // the binding since Lock. The address from Lock is invalid afterwards.
        qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, glBuffer);
        qgl.qglUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
        qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    }
    lockFlags = 0;
    lockOffset = 0;
    lockCount = 0;
    lockPointer = nullptr;
}

// Like Lock, but for the address of one component. With separate arrays nothing is mapped: the
// caller writes to the component's own array with that array's stride, and Unlock later
// interleaves the arrays for GL.
bool wzVertexBuffer::LockComponent(int32_t component, int32_t first, int32_t count, uint32_t lock, void** out,
                                   int32_t* stride) {
    if ((flags & SeparateArrays) != 0) {
        lockOffset = first;
        lockCount = count;
        uint8_t* array = ComponentArray(component);
        if (array == nullptr) return false;
        lockFlags = lock;
        // The array is addressed at the first vertex, so copy-ins land where an interleaved lock
        // would put them (the two agree at vertex 0).
        const int32_t arrayStride = ComponentArrayStride(component);
        *out = component == wzComponent::PositionSwizzled ? array : Element(array, arrayStride, first);
        *stride = arrayStride;
        return true;
    }
    if (!Lock(first, count, lock, out, stride)) return false;
    if (*out == nullptr) return false;
    *out = static_cast<uint8_t*>(*out) + format.componentOffsets[component];
    return true;
}

// Gathers the separate arrays into interleaved vertices at dest, which must have room for
// vertexCount * vertexSize bytes. Components without an array are skipped, so their bytes in dest
// are not written.
void wzVertexBuffer::Interleave(void* dest) const {
    auto* out = static_cast<uint8_t*>(dest);
    const int32_t size = format.vertexSize;
    for (int32_t c = 0; c < wzComponent::Count; c++) {
        const uint8_t* array = arrays[c];
        if (array == nullptr) continue;
        if (c == wzComponent::PositionSwizzled) {
            for (int32_t i = 0; i < vertexCount; i++) {
                // A block holds four x values, then four y, then four z, 16 bytes for each group.
                // Vertex 5 is lane 1 of block 1, so its x is at byte 48 + 4 = 52, its y at 68 and
                // its z at 84; in dest they lie side by side.
                const uint8_t* block = array + 48 * static_cast<size_t>(i / 4);
                uint8_t* at = Element(out, size, i) + format.componentOffsets[c];
                const int32_t lane = i % 4;
                std::memcpy(at + 0, block + 4 * lane, 4);
                std::memcpy(at + 4, block + 16 + 4 * lane, 4);
                std::memcpy(at + 8, block + 32 + 4 * lane, 4);
            }
            continue;
        }
        const int32_t stride = ComponentArrayStride(c);
        for (int32_t i = 0; i < vertexCount; i++) {
            std::memcpy(Element(out, size, i) + format.componentOffsets[c], array + static_cast<size_t>(stride) * i,
                        static_cast<size_t>(stride));
        }
    }
}

void wzVertexBuffer::Resize(int32_t newCount) {
    // The vertices to keep are copied from system memory, so a buffer that has only video memory
    // stays at its size.
    if (newCount == vertexCount || (flags & SystemMemory) == 0 || newCount < 0) return;
    const int32_t kept = newCount < vertexCount ? newCount : vertexCount;
    if ((flags & SeparateArrays) == 0) {
        const size_t bytes = static_cast<size_t>(newCount) * static_cast<size_t>(format.vertexSize);
        // The new block is filled before the old one is freed, so a failed allocation leaves the
        // old vertices and count in place. Vertices past the kept ones are zero. Addresses from an
        // earlier lock point into the old block and must not be used afterwards.
        auto* copy = static_cast<uint8_t*>(MemoryClearedAlloc(bytes > 0 ? bytes : 4, kRenderMeshTag));
        if (copy == nullptr) {
            hxLib::commonService->Error("%s", kNoSystemMemory);
            return;
        }
        if (kept > 0) std::memcpy(copy, systemVertices, static_cast<size_t>(kept) * static_cast<size_t>(format.vertexSize));
        MemoryFree(systemVertices);
        systemVertices = copy;
        vertexCount = newCount;
        if ((flags & VideoMemory) != 0 && glBuffer != 0) {
            qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, glBuffer);
            // BufferData replaces the GL store at the new size and fills it in one call; a
            // sub-range update cannot change the size.
            qgl.qglBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(bytes), copy, GL_STATIC_DRAW_ARB);
            qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        }
    } else {
        for (int32_t c = 0; c < wzComponent::Count; c++) {
            if (arrays[c] == nullptr) continue;
            const size_t bytes = ComponentArrayBytes(c, newCount);
            auto* copy = static_cast<uint8_t*>(MemoryClearedAlloc(bytes > 0 ? bytes : 4, kRenderMeshTag));
            if (copy == nullptr) {
                hxLib::commonService->Error("%s", kNoSystemMemory);
                return;
            }
            // For swizzled positions this rounds to whole blocks: going from 8 vertices to 5 still
            // copies 96 bytes, with the lanes of vertices 5 to 7 among them.
            const size_t keptBytes = ComponentArrayBytes(c, kept);
            std::memcpy(copy, arrays[c], keptBytes < bytes ? keptBytes : bytes);
            MemoryFree(arrays[c]);
            arrays[c] = copy;
        }
        // Interleave runs up to vertexCount, so the new count is set after the arrays are replaced
        // and before the call below.
        vertexCount = newCount;
        if ((flags & VideoMemory) != 0 && glBuffer != 0) {
            // The GL buffer is given the new count before the arrays are interleaved into it.
            const size_t bytes = static_cast<size_t>(newCount) * static_cast<size_t>(format.vertexSize);
            qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, glBuffer);
            qgl.qglBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(bytes), nullptr, GL_STATIC_DRAW_ARB);
            if (void* mapped = qgl.qglMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB)) {
                Interleave(mapped);
                qgl.qglUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
            }
            qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        }
    }
    // Shrinking can cut off filled vertices. Growing leaves usedCount alone, as the added vertices
    // have not been filled.
    if (usedCount > newCount) usedCount = newCount;
}

// Where the data lies comes from this buffer's format, while the program's layout is asked to
// enable arrays. The buffer stays bound for the draw. Without a GL buffer nothing happens.
void wzVertexBuffer::BindForDraw(int32_t firstVertex, const wzVertexLayout& program) const {
    if ((flags & VideoMemory) == 0 || glBuffer == 0) return;
    qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, glBuffer);
    format.BindArrays(firstVertex);
    program.EnableArrays();
}

// The answer is null for separate arrays, for a format with anything besides the position and for
// a vertex outside 0 to vertexCount - 1. The pointer holds until Resize or Release frees the
// block.
float* wzVertexBuffer::GetSystemVertex(int32_t vertex) const {
    // Only single four-float positions are addressed this way: the stride is fixed at 16 bytes.
    if (systemVertices == nullptr || format.vertexSize != 16 || format.componentFlags != wzComponent::Bit(wzComponent::Position) ||
        format.PositionDimension() != 4 || vertex < 0 || vertex >= vertexCount) {
        return nullptr;
    }
    return reinterpret_cast<float*>(systemVertices + 16 * static_cast<size_t>(vertex));
}

// Converts one component at a time from source into the buffer, starting at vertex first. A
// component that only one of the two formats has is passed over. The remap list is not read here
// but handed to the converter.
void wzVertexBuffer::CopyData(int32_t first, int32_t count, const void* source, int32_t sourceStride,
                              const wzVertexLayout& sourceFormat, const int32_t* remap) {
    void* base = nullptr;
    int32_t stride = 0;
    // The sum is taken in 64 bits because first + count could overflow an int and pass the test.
    // The range is checked before Lock, so a bad one is never locked.
    if (first < 0 || count < 0 || static_cast<int64_t>(first) + count > vertexCount ||
        !Lock(first, count, LockWrite, &base, &stride) || base == nullptr) {
        if (lockFlags != 0) Unlock();
        hxLib::commonService->Error("%s", kCannotMap);
        return;
    }
    for (int32_t c = 0; c < wzComponent::Count; c++) {
        if (!SharedComponent(format, sourceFormat, c)) continue;
        wzConvertVertexComponent(static_cast<uint8_t*>(base) + format.componentOffsets[c], stride,
                                 format.componentTypes[c], ConvertValues(format, c),
                                 static_cast<const uint8_t*>(source) + sourceFormat.componentOffsets[c], sourceStride,
                                 sourceFormat.componentTypes[c], ConvertValues(sourceFormat, c), count, remap,
                                 nullptr, false);
    }
    Unlock();
}

// The mirror of CopyData, with the buffer as source. Vertex first lands at dest itself, not at an
// offset. Components that dest has and the buffer lacks are not written, so a caller that needs
// defined values there clears dest beforehand, as Write does with its zeroed vector.
void wzVertexBuffer::ReadData(void* dest, int32_t destStride, const wzVertexLayout& destFormat, int32_t first,
                              int32_t count, const int32_t* remap) {
    void* base = nullptr;
    int32_t stride = 0;
    if (first < 0 || count < 0 || static_cast<int64_t>(first) + count > vertexCount ||
        !Lock(first, count, LockRead, &base, &stride) || base == nullptr) {
        if (lockFlags != 0) Unlock();
        hxLib::commonService->Error("%s", kCannotMap);
        return;
    }
    for (int32_t c = 0; c < wzComponent::Count; c++) {
        if (!SharedComponent(format, destFormat, c)) continue;
        wzConvertVertexComponent(static_cast<uint8_t*>(dest) + destFormat.componentOffsets[c], destStride,
                                 destFormat.componentTypes[c], ConvertValues(destFormat, c),
                                 static_cast<const uint8_t*>(base) + format.componentOffsets[c], stride,
                                 format.componentTypes[c], ConvertValues(format, c), count, remap, nullptr, false);
    }
    Unlock();
}

// The end may equal vertexCount: in a buffer of 100, 10 vertices from 90 fit and 11 do not.
// Writing 0 vertices at the very end passes too.
bool wzVertexBuffer::CheckBounds(int32_t first, int32_t written, const char* message) {
    if (first < 0 || written < 0 || static_cast<int64_t>(first) + written > vertexCount) {
        hxLib::commonService->Error("%s", message);
        return false;
    }
    return true;
}

namespace {

constexpr const char* kOutOfBounds = "wzVertexBuffer: attempt to copy vertex data out-of-bounds";
constexpr const char* kShadowOutOfBounds = "wzVertexBuffer: attempt to copy shadow volume vertex data out-of-bounds";

// The component locks of one copy-in, ended by one unlock when any was taken.
struct CopyLocks {
    wzVertexBuffer& buffer;
    int32_t first, count;
    bool any = false;
    // Components are locked one after another with no unlock between them, all over the same first
    // and count. In an interleaved GL buffer the first lock maps it and the later ones reuse the
    // mapping.
    bool Take(int32_t component, uint8_t** out, int32_t* stride) {
        void* at = nullptr;
        if (!buffer.LockComponent(component, first, count, wzVertexBuffer::LockWrite, &at, stride) || at == nullptr) {
            *out = nullptr;
            return false;
        }
        any = true;
        *out = static_cast<uint8_t*>(at);
        return true;
    }
    // A single unlock means a single upload or unmap for the whole copy-in. If no component was
    // taken, there is no lock to end and usedCount stays.
    ~CopyLocks() {
        if (any) buffer.Unlock();
    }
};

}  // namespace

// Output vertex i comes from records[list[i]], so list both picks and orders the records and needs
// count entries. Components the format lacks are skipped. The lock lasts until locks goes out of
// scope at the end of the call.
void wzVertexBuffer::CopySkinnedVertices(int32_t first, int32_t count, const int32_t* list, const int32_t* jointMap,
                                         const wzMD5WSkinnedVertex* records, bool absoluteWeights) {
    if (!CheckBounds(first, count, kOutOfBounds)) return;
    CopyLocks locks{*this, first, count};
    uint8_t* at = nullptr;
    int32_t stride = 0;
    const int32_t dim = format.PositionDimension();
    if (format.Has(wzComponent::Position) && (dim == 3 || dim == 4) && locks.Take(wzComponent::Position, &at, &stride)) {
        for (int32_t i = 0; i < count; i++) {
            for (int32_t k = 0; k < 3; k++) StoreFloat(Element(at, stride, i), k, records[list[i]].position[k]);
        }
    }
    if (format.Has(wzComponent::BlendIndex) && locks.Take(wzComponent::BlendIndex, &at, &stride)) {
        for (int32_t i = 0; i < count; i++) {
            uint8_t* v = Element(at, stride, i);
            // Two lookups: the record's joint number goes through jointMap, and the low byte of
            // the result is stored. A mapped value of -3 is stored as 253 here, while the shadow
            // copy takes the magnitude and stores 3.
            for (int32_t k = 0; k < 4; k++) v[k] = LowByte(jointMap[records[list[i]].joints[k]]);
        }
    }
    if (format.Has(wzComponent::BlendWeight) && locks.Take(wzComponent::BlendWeight, &at, &stride)) {
        for (int32_t i = 0; i < count; i++) {
            // The format's weight count sets the length, so a format with two weights takes only
            // the first two of the record. The caller chooses whether a weight keeps its sign.
            for (int32_t k = 0; k < format.WeightCount(); k++) {
                const float w = records[list[i]].weights[k];
                StoreFloat(Element(at, stride, i), k, absoluteWeights ? std::fabs(w) : w);
            }
        }
    }
    // The three vectors differ only in component and place in the record, so a table of byte
    // offsets lets one loop copy them, 12 bytes or three floats each.
    const struct {
        int32_t component;
        size_t offset;
    } vectors[] = {{wzComponent::Normal, offsetof(wzMD5WSkinnedVertex, normal)},
                   {wzComponent::Tangent, offsetof(wzMD5WSkinnedVertex, tangent)},
                   {wzComponent::Binormal, offsetof(wzMD5WSkinnedVertex, binormal)}};
    for (const auto& vector : vectors) {
        if (!format.Has(vector.component) || !locks.Take(vector.component, &at, &stride)) continue;
        for (int32_t i = 0; i < count; i++) {
            std::memcpy(Element(at, stride, i), reinterpret_cast<const uint8_t*>(&records[list[i]]) + vector.offset, 12);
        }
    }
    if (format.Has(wzComponent::DiffuseColor) && locks.Take(wzComponent::DiffuseColor, &at, &stride)) {
        for (int32_t i = 0; i < count; i++) StoreWord(Element(at, stride, i), 0, records[list[i]].color);
    }
    // Two floats are written, so a set with one value is skipped; the second float would spill
    // into the bytes after it. Only texture set 0 is filled.
    if (format.Has(wzComponent::TexCoord) && format.TexCoordDimension(0) > 1 &&
        locks.Take(wzComponent::TexCoord, &at, &stride)) {
        for (int32_t i = 0; i < count; i++) std::memcpy(Element(at, stride, i), records[list[i]].texCoords, 8);
    }
}

// Each record gives two neighbouring vertices, 2i and 2i + 1, with the same position and weights:
// a list of {7, 3} writes records 7, 7, 3, 3. This is why the bounds check and the lock take twice
// the count.
void wzVertexBuffer::CopySkinnedShadowVertices(int32_t first, int32_t count, const int32_t* list,
                                               const int32_t* jointMap, const wzMD5WSkinnedVertex* records) {
    if (!CheckBounds(first, 2 * count, kShadowOutOfBounds)) return;
    CopyLocks locks{*this, first, 2 * count};
    uint8_t* at = nullptr;
    int32_t stride = 0;
    const int32_t dim = format.PositionDimension();
    if (format.Has(wzComponent::Position) && locks.Take(wzComponent::Position, &at, &stride)) {
        for (int32_t i = 0; i < count; i++) {
            for (int32_t side = 0; side < 2; side++) {
                uint8_t* v = Element(at, stride, 2 * i + side);
                for (int32_t k = 0; k < 3; k++) StoreFloat(v, k, records[list[i]].position[k]);
                // A four-value position carries the mark itself: 1 for the vertex and 0 for its
                // twin, the homogeneous forms of a point and of a direction.
                if (dim == 4) StoreFloat(v, 3, side == 0 ? 1.0f : 0.0f);
            }
        }
    }
    if (format.Has(wzComponent::BlendIndex) && locks.Take(wzComponent::BlendIndex, &at, &stride)) {
        for (int32_t i = 0; i < count; i++) {
            const wzMD5WSkinnedVertex& r = records[list[i]];
            for (int32_t side = 0; side < 2; side++) {
                uint8_t* v = Element(at, stride, 2 * i + side);
                // With three position values the fourth index byte is needed for the mark below,
                // so only three joints are stored.
                const int32_t joints = dim == 3 ? 3 : 4;
                for (int32_t k = 0; k < joints; k++) v[k] = LowByte(Magnitude(jointMap[r.joints[k]]));
                // With three position values the fourth byte tells the vertex from its extruded twin.
                if (dim == 3) v[3] = side == 0 ? 255 : 0;
            }
        }
    }
    if (format.Has(wzComponent::BlendWeight) && locks.Take(wzComponent::BlendWeight, &at, &stride)) {
        for (int32_t i = 0; i < count; i++) {
            for (int32_t side = 0; side < 2; side++) {
                for (int32_t k = 0; k < format.WeightCount(); k++) {
                    StoreFloat(Element(at, stride, 2 * i + side), k, std::fabs(records[list[i]].weights[k]));
                }
            }
        }
    }
}

namespace {

void StoreDrawPosition(uint8_t* v, const hxDrawVert& vert, int32_t dim, float w) {
    for (int32_t k = 0; k < 3; k++) StoreFloat(v, k, vert.position[k]);
    // A three-value position ends at byte 12, and w stored there would overwrite what follows, so
    // it is dropped.
    if (dim == 4) StoreFloat(v, 3, w);
}

}  // namespace

// Writes one position per group of vertices, a vertex standing for its group when
// representatives[i] == i. With representatives {0, 1, 0, 3} it writes vertices 0, 1 and 3, fills
// remap with {0, 1, 0, 2} and returns 3. The remap numbers count from 0, not from first.
int32_t wzVertexBuffer::CopyUniquePositions(int32_t* remap, int32_t first, int32_t count,
                                            const int32_t* representatives, const hxDrawVert* verts) {
    int32_t unique = 0;
    // The written vertices are counted ahead, because both the bounds check and the lock need
    // their number before the first store.
    for (int32_t i = 0; i < count; i++) unique += representatives[i] == i ? 1 : 0;
    if (!CheckBounds(first, unique, kOutOfBounds)) return 0;
    const int32_t before = usedCount;
    {
        CopyLocks locks{*this, first, unique};
        uint8_t* at = nullptr;
        int32_t stride = 0;
        const int32_t dim = format.PositionDimension();
        // If positions cannot be written, the loop below still runs, so remap and the returned
        // count come out the same.
        const bool write = format.Has(wzComponent::Position) && (dim == 3 || dim == 4) &&
                           locks.Take(wzComponent::Position, &at, &stride);
        int32_t written = 0;
        for (int32_t i = 0; i < count; i++) {
            const int32_t rep = representatives[i];
            if (rep == i) {
                if (write) StoreDrawPosition(Element(at, stride, written), verts[i], dim, 1.0f);
                remap[i] = written++;
            } else {
                // A representative outside the list, or later than its vertex, has no number yet.
                remap[i] = rep >= 0 && rep < i ? remap[rep] : 0;
            }
        }
    }
    // The inner block has ended, so its unlock has already run and may have moved usedCount.
    // Setting it from the saved value gives the same total whether or not a lock was taken.
    usedCount = before + unique;
    return unique;
}

void wzVertexBuffer::CopyDrawVertices(int32_t first, int32_t count, const hxDrawVert* verts) {
    if (!CheckBounds(first, count, kOutOfBounds)) return;
    CopyLocks locks{*this, first, count};
    uint8_t* at = nullptr;
    int32_t stride = 0;
    const int32_t dim = format.PositionDimension();
    if (format.Has(wzComponent::Position) && (dim == 3 || dim == 4) && locks.Take(wzComponent::Position, &at, &stride)) {
        for (int32_t i = 0; i < count; i++) StoreDrawPosition(Element(at, stride, i), verts[i], dim, 1.0f);
    }
    const struct {
        int32_t component;
        int32_t which;   // 0 normal, 1 first tangent, 2 second tangent
    } vectors[] = {{wzComponent::Normal, 0}, {wzComponent::Tangent, 1}, {wzComponent::Binormal, 2}};
    for (const auto& vector : vectors) {
        if (!format.Has(vector.component) || !locks.Take(vector.component, &at, &stride)) continue;
        for (int32_t i = 0; i < count; i++) {
            // The entries 1 and 2 pick tangents[0] and tangents[1], as 0 is taken by the normal.
            const hxVec3& value = vector.which == 0 ? verts[i].normal : verts[i].tangents[vector.which - 1];
            for (int32_t k = 0; k < 3; k++) StoreFloat(Element(at, stride, i), k, value[k]);
        }
    }
    if (format.Has(wzComponent::DiffuseColor) && locks.Take(wzComponent::DiffuseColor, &at, &stride)) {
        for (int32_t i = 0; i < count; i++) std::memcpy(Element(at, stride, i), verts[i].color, 4);
    }
    if (format.Has(wzComponent::TexCoord) && format.TexCoordDimension(0) > 1 &&
        locks.Take(wzComponent::TexCoord, &at, &stride)) {
        for (int32_t i = 0; i < count; i++) {
            StoreFloat(Element(at, stride, i), 0, verts[i].texCoords[0]);
            StoreFloat(Element(at, stride, i), 1, verts[i].texCoords[1]);
        }
    }
}

// Picks vertices as CopyUniquePositions does and writes each one twice. With representatives {0,
// 1, 0} four vertices are written, 0, 0, 1, 1, with w running 1, 0, 1, 0 in a four-value format.
// The order is the same in both methods, so a vertex with remap number n has its pair at 2n and 2n
// + 1 from first.
void wzVertexBuffer::CopyShadowDrawVertices(int32_t first, int32_t count, const int32_t* representatives,
                                            const hxDrawVert* verts) {
    int32_t unique = 0;
    for (int32_t i = 0; i < count; i++) unique += representatives[i] == i ? 1 : 0;
    if (!CheckBounds(first, 2 * unique, kShadowOutOfBounds)) return;
    const int32_t before = usedCount;
    {
        CopyLocks locks{*this, first, 2 * unique};
        uint8_t* at = nullptr;
        int32_t stride = 0;
        const int32_t dim = format.PositionDimension();
        if (format.Has(wzComponent::Position) && locks.Take(wzComponent::Position, &at, &stride)) {
            int32_t written = 0;
            for (int32_t i = 0; i < count; i++) {
                if (representatives[i] != i) continue;
                StoreDrawPosition(Element(at, stride, written++), verts[i], dim, 1.0f);
                StoreDrawPosition(Element(at, stride, written++), verts[i], dim, 0.0f);
            }
        }
    }
    usedCount = before + 2 * unique;
}

void wzVertexBuffer::CopyShadowVertices(int32_t first, int32_t count, const float* shadowVerts) {
    if (!CheckBounds(first, count, kOutOfBounds)) return;
    CopyLocks locks{*this, first, count};
    uint8_t* at = nullptr;
    int32_t stride = 0;
    if (format.Has(wzComponent::Position) && locks.Take(wzComponent::Position, &at, &stride)) {
        // The source has four floats per vertex whatever the format. A three-value format takes
        // the first three and steps over the fourth.
        const int32_t values = format.PositionDimension() == 4 ? 4 : 3;
        for (int32_t i = 0; i < count; i++) {
            std::memcpy(Element(at, stride, i), shadowVerts + 4 * static_cast<size_t>(i), 4 * static_cast<size_t>(values));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The text block

template <class Lexer>
bool wzVertexBuffer::ReadRows(Lexer& lexer, int32_t rows, int32_t words, const uint8_t* codes, void* out) {
    int32_t descriptors[WZ_MAX_VERTEX_WORDS];
    // The codes are bytes, while the lexer is given int32_t descriptors, so each one is widened.
    for (int32_t w = 0; w < words && w < WZ_MAX_VERTEX_WORDS; w++) descriptors[w] = codes[w];
    // Nothing to read counts as success, without a look at the lexer's error state.
    if (rows <= 0 || words <= 0) return true;
    lexer.ParseRecords(words, descriptors, rows, out);
    return !lexer.HadError();
}

void wzVertexBuffer::WriteRows(hxFile* file, const char* indent, int32_t rows, int32_t words, const uint8_t* codes,
                               const void* data) {
    if (rows <= 0 || words <= 0) return;
    uint32_t descriptors[WZ_MAX_VERTEX_WORDS];
    for (int32_t w = 0; w < words && w < WZ_MAX_VERTEX_WORDS; w++) descriptors[w] = codes[w];
    // The table writer takes aligned words; vertex bytes are copied out into them.
    std::vector<uint32_t> values(static_cast<size_t>(rows) * static_cast<size_t>(words));
    // The rows are copied as one block, so data must hold rows * words * 4 bytes with no gaps
    // between rows.
    std::memcpy(values.data(), data, values.size() * 4);
    file->WriteValueTable(words, descriptors, rows, values.data(), indent);
}

// This is 2,097,152 vertices; at 64 bytes each they take 128 MiB.
constexpr int32_t MAX_PARSED_VERTICES = 1 << 21;

// Reads the block in the order Write puts it out: format, options, vertex header, rows. The word
// VertexBuffer must have been read already, as parsing starts at the brace. A false result can
// leave a format, flags or storage behind, which the next Init, Parse or Release clears.
template <class Lexer>
bool wzVertexBuffer::Parse(Lexer& lexer) {
    if (!format.IsEmpty() || flags != 0) Release();
    if (!lexer.RequireString("{") || !lexer.RequireString("VertexFormat")) return false;
    if (!format.Parse(lexer)) return false;
    loadFormat = format;
    flags = 0;
    hxToken token;
    // The options may come in any order. The first token that is none of them ends the loop and
    // stays in token for the SoA and Vertex tests below.
    for (;;) {
        if (!lexer.ExpectAnyToken(&token)) return false;
        if (token.CompareNoCase("LoadVertexFormat") == 0) {
            if (!loadFormat.Parse(lexer)) return false;
        } else if (token.CompareNoCase("SystemMemory") == 0) {
            flags |= SystemMemory;
        } else if (token.CompareNoCase("VideoMemory") == 0) {
            flags |= VideoMemory;
        } else {
            break;
        }
    }
    // loadFormat was settled before this call and keeps its types as parsed. If the call changes a
    // type in format, the comparison below sees the two differ, and the rows go through
    // conversion.
    format.SetComponentTypes(nullptr);
    const bool formatsDiffer = format.componentFlags != loadFormat.componentFlags ||
                               format.dimensions != loadFormat.dimensions ||
                               std::memcmp(format.componentTypes, loadFormat.componentTypes, sizeof(format.componentTypes)) != 0;
    // A block that names neither memory goes to video memory, so CreateStorage has a place to
    // make.
    if ((flags & (SystemMemory | VideoMemory)) == 0) flags |= VideoMemory;
    if (token.CompareNoCase("SoA") == 0) {
        // Separate arrays are filled straight from the rows, while a differing load format needs
        // CopyData, which writes interleaved vertices.
        if (formatsDiffer) {
            lexer.Error("SoA is currently not supported with LoadVertexFormat");
            return false;
        }
        flags |= SeparateArrays;
        if (!lexer.ExpectAnyToken(&token)) return false;
    }
    if (token.CompareNoCase("Vertex") != 0) {
        lexer.Error("Expected vertex header");
        return false;
    }
    if (!lexer.RequireString("[")) return false;
    const int32_t count = lexer.ParseInt();
    if (lexer.HadError() || !lexer.RequireString("]")) return false;
    // A count past the biggest mesh a file holds is refused before its storage is made.
    if (count <= 0 || count > MAX_PARSED_VERTICES) {
        lexer.Error("Invalid vertex count");
        return false;
    }
    vertexCount = count;
    CreateStorage();
    if (!lexer.RequireString("{")) return false;
    if (!lexer.ExpectAnyToken(&token)) return false;
    // An empty body is accepted: the storage exists, but the block gave no contents. The flag
    // makes Write leave the rows out too. The brace required next closes the whole block.
    if (token == "}") {
        flags |= ContentsNotStored;
        return lexer.RequireString("}");
    }
    // This token was the first of the rows, so it goes back for ReadRows.
    lexer.unreadToken(&token);

    if (formatsDiffer) {
        const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(loadFormat.vertexSize);
        // A bad row raises the lexer's error: the rows' storage is freed on that way out too.
        struct Rows {
            void* data;
            ~Rows() { MemoryFree(data); }
        } temporary{MemoryAlloc(bytes > 0 ? bytes : 4, kRenderMeshTag)};
        if (temporary.data == nullptr) {
            hxLib::commonService->FatalError("Ran out of memory trying to allocate temporary vertex storage");
            return false;
        }
        // The rows are read in the load format, then CopyData converts them and its unlock brings
        // them to GL. A failed read skips the copy, so half-read rows do not reach the buffer.
        const bool read = ReadRows(lexer, count, loadFormat.wordCount, loadFormat.wordCodes, temporary.data);
        if (read) CopyData(0, count, temporary.data, loadFormat.vertexSize, loadFormat, nullptr);
        if (!read) return false;
    } else {
        void* out = nullptr;
        int32_t stride = 0;
        // The discard makes Unlock set usedCount to count instead of adding to it. For separate
        // arrays in system memory the lock gives no address; it frames the direct reads below, so
        // that Unlock interleaves them for GL.
        if (!Lock(0, count, LockWrite | LockDiscard, &out, &stride)) {
            // The error may not return: the buffer is released first.
            Release();
            lexer.Error("%s", kCannotMap);
            return false;
        }
        bool read = true;
        if ((flags & SeparateArrays) != 0) {
            for (int32_t c = 0; c < wzComponent::Count && read; c++) {
                if (arrays[c] == nullptr) continue;
                uint8_t codes[4];
                format.GetComponentWordCodes(c, codes);
                const bool swizzled = c == wzComponent::PositionSwizzled;
                const int32_t words = swizzled ? 3 : ComponentArrayStride(c) / 4;
                // Swizzled arrays are stored in memory order with padding lanes included: 5
                // vertices make 8 rows of 3 words, the 96 bytes ComponentArrayBytes allots. A row
                // is therefore not one vertex; the first holds three x values.
                const int32_t rows = swizzled ? (count + 3) & ~3 : count;
                read = ReadRows(lexer, rows, words, codes, arrays[c]);
            }
        } else if (out != nullptr) {
            read = ReadRows(lexer, count, format.wordCount, format.wordCodes, out);
        }
        // The unlock comes before the test on read, so a bad row does not leave the buffer mapped.
        Unlock();
        if (!read) return false;
    }
    return lexer.RequireString("}") && lexer.RequireString("}");
}

void wzVertexBuffer::Write(hxFile* file, const char* indent) {
    const std::string inner = std::string(indent) + "\t";
    const std::string rows = inner + "\t";
    const bool separate = (flags & SeparateArrays) != 0;
    // With WriteLoadFormat set on an interleaved buffer, the load format is named as the vertex
    // format itself. The LoadVertexFormat line then drops out, as the test below compares
    // loadFormat with itself. Interleaved rows are in loadFormat either way.
    const wzVertexLayout& written = (flags & WriteLoadFormat) != 0 && !separate ? loadFormat : format;
    file->WriteFloatString("%sVertexBuffer\n", indent);
    file->WriteFloatString("%s{\n", indent);
    file->WriteFloatString("%sVertexFormat ", inner.c_str());
    written.Write(file);
    if (!separate && (written.componentFlags != loadFormat.componentFlags || written.dimensions != loadFormat.dimensions)) {
        file->WriteFloatString("%sLoadVertexFormat ", inner.c_str());
        loadFormat.Write(file);
    }
    if ((flags & SystemMemory) != 0) file->WriteFloatString("%sSystemMemory\n", inner.c_str());
    if ((flags & VideoMemory) != 0) file->WriteFloatString("%sVideoMemory\n", inner.c_str());
    if (separate) file->WriteFloatString("%sSoA\n", inner.c_str());
    // The header gives the filled vertices, not the allocated vertexCount, so unused room at the
    // end is not written.
    file->WriteFloatString("%sVertex[ %d ]\n", inner.c_str(), usedCount);
    file->WriteFloatString("%s{\n", inner.c_str());
    if ((flags & ContentsNotStored) == 0 && usedCount > 0) {
        if (separate) {
            for (int32_t c = 0; c < wzComponent::Count; c++) {
                if (arrays[c] == nullptr) continue;
                uint8_t codes[4];
                format.GetComponentWordCodes(c, codes);
                const bool swizzled = c == wzComponent::PositionSwizzled;
                WriteRows(file, rows.c_str(), swizzled ? (usedCount + 3) & ~3 : usedCount,
                          swizzled ? 3 : ComponentArrayStride(c) / 4, codes, arrays[c]);
            }
        } else {
            void* source = systemVertices;
            bool mapped = false;
            // Rows come straight from the system copy if there is one; only a buffer without it
            // has to be mapped for reading.
            if ((flags & SystemMemory) == 0) {
                int32_t stride = 0;
                if (!Lock(0, usedCount, LockRead, &source, &stride) || source == nullptr) {
                    hxLib::commonService->Error("%s", kCannotMap);
                    return;
                }
                mapped = true;
            }
            if (!loadFormat.SameComponentTypes(format)) {
                std::vector<uint8_t> converted(static_cast<size_t>(usedCount) * static_cast<size_t>(loadFormat.vertexSize));
                // ReadData takes and ends a lock of its own, so the one held here is given up
                // first. Clearing mapped keeps the unlock at the end from running a second time.
                if (mapped) Unlock();
                mapped = false;
                ReadData(converted.data(), loadFormat.vertexSize, loadFormat, 0, usedCount, nullptr);
                WriteRows(file, rows.c_str(), usedCount, loadFormat.wordCount, loadFormat.wordCodes, converted.data());
            } else {
                WriteRows(file, rows.c_str(), usedCount, loadFormat.wordCount, loadFormat.wordCodes, source);
            }
            if (mapped) Unlock();
        }
    }
    file->WriteFloatString("%s}\n", inner.c_str());
    file->WriteFloatString("%s}\n", indent);
}

// The text and its binary token form are read alike.
template bool wzVertexBuffer::Parse(hxLexer&);
// The body of Parse stands in this source file, so each lexer type used from elsewhere needs an
// explicit instantiation here to link.
template bool wzVertexBuffer::Parse(hxBinaryLexer&);
