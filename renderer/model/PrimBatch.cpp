// wzMD5WPrimBatch: the batch block, the range checks of what a file names, derived contents,
// the draw calls and the batch's part of shadow-volume building.
#include "renderer/model/PrimBatch.h"

#include "baselib/Lib.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Joint.h"
#include "baselib/geometry/Plane.h"
#include "baselib/math/Math.h"
#include "baselib/heap/Heap.h"
#include "baselib/text/BinaryLexer.h"
#include "baselib/text/Lexer.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/image/Material.h"
#include "renderer/model/IndexBuffer.h"
#include "renderer/model/VertexBuffer.h"
#include "renderer/world/SurfaceTrace.h"
#include "sys/QGL.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <cstring>
#include <string>
#include <vector>

// When this is on, DrawnCount cuts each draw call below to its first triangle.
extern hxCVar r_singleTriangle;

namespace {

// Shared by SetTransforms, which passes it to a fatal error, and Parse, which reports it through
// the lexer.
constexpr const char* kTooManyTransforms = "Primitive batch initialization failed - too many transforms per batch";

// A read lock over a run of an index buffer, released when it goes.
class IndexRun {
public:
    // An empty run, or one whose first position is -1 because the batch has no such list, takes no
    // lock. Reads from it then give 0, so a loop with a zero count needs no test of its own.
    IndexRun(wzIndexBuffer& buffer, int32_t first, int32_t count) : buffer(buffer), count(count) {
        if (count > 0 && first >= 0) locked = buffer.Lock(first, count, wzIndexBuffer::LockRead, &data);
    }
    // Unlocks just what the constructor managed to lock, which keeps Lock and Unlock paired on
    // each path out of the caller.
    ~IndexRun() {
        if (locked) buffer.Unlock();
    }
    // False for an empty run as well as for a failed lock, so a caller has to deal with a zero
    // count before asking.
    bool Valid() const { return locked; }
    // Widens 16-bit and 32-bit indexes to one type. A position outside the run, or a run without a
    // lock, reads as 0, which can't be told from a stored 0; a caller that must know the
    // difference asks Valid first. The memcpy makes no demand on the alignment of the locked
    // memory.
    uint32_t operator[](int32_t i) const {
        if (!locked || i < 0 || i >= count) return 0;
        if (buffer.IndexSize() == 2) {
            uint16_t value;
            std::memcpy(&value, static_cast<const uint8_t*>(data) + 2 * static_cast<size_t>(i), 2);
            return value;
        }
        uint32_t value;
        std::memcpy(&value, static_cast<const uint8_t*>(data) + 4 * static_cast<size_t>(i), 4);
        return value;
    }

private:
    // Held by reference, so the buffer has to outlive the run.
    wzIndexBuffer& buffer;
    int32_t count;
    void* data = nullptr;
    bool locked = false;
};

// Uses the same rule as IndexRun: a size of 2 means 16-bit indexes and any other size is taken as
// 32-bit. The two must agree, or the card would read the list differently from the range checks.
GLenum IndexType(const wzIndexBuffer& buffer) {
    return buffer.IndexSize() == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
}

// Takes and gives a count of indexes, not triangles. Applying it twice changes nothing, so a
// caller may pass on a count that is already cut. It would turn 0 into 3 as well, which is why the
// draw methods return on an empty list first.
int32_t DrawnCount(int32_t count) { return r_singleTriangle.BoolValue() ? 3 : count; }

// Stops at the first error, with the values before it already stored. The caller provides room for
// count entries and has to bound a count that came from the file beforehand.
template <class Lexer>
bool ReadInts(Lexer& lexer, int32_t* values, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        values[i] = lexer.ParseInt();
        if (lexer.HadError()) return false;
    }
    return true;
}

// A count read from a file must stay countable once the lists scale it: triangles become three
// index positions and a derived shadow volume doubles its silhouette-trace vertices.
constexpr int32_t kMaxListCount = INT32_MAX / 3;

// Looks at counts alone; the first vertex and index positions pass through Parse unchecked and are
// judged by CheckRanges, once the buffers are known. At the limit of 715827882, three times the
// count is 2147483646 and still fits an int32_t.
template <class Lexer>
bool CountsSound(Lexer& lexer, std::initializer_list<int32_t> counts) {
    for (int32_t count : counts) {
        if (count < 0 || count > kMaxListCount) {
            lexer.Error("Primitive batch initialization failed - invalid count %d", count);
            return false;
        }
    }
    return true;
}

// Whether [first, first + count) lies inside [0, size).
bool InRange(int64_t first, int64_t count, int64_t size) { return first >= 0 && count >= 0 && first + count <= size; }

}  // namespace

// Locks the buffer for a single index, which suits a lone lookup such as the one in NearestJoint.
// Loops hold an IndexRun so as to lock once. A position that can't be locked reads as 0.
uint32_t wzReadIndex(wzIndexBuffer& indexes, int32_t position) {
    IndexRun run(indexes, position, 1);
    return run[0];
}

// Returns the block to its empty state. A first index of -1 stands for "no list" and makes
// IndexRun skip its lock, while a transformCount of 0 marks a block that SetTransforms and Parse
// may fill without clearing it first.
void wzMD5WPrimBatch::Clear() {
    if (transforms != nullptr) MemoryFree(transforms);
    transforms = nullptr;
    transformCount = 0;
    firstSilEdge = silEdgeCount = 0;
    silTraceFirstVertex = silTraceVertexCount = silTraceTriangleCount = 0;
    silTraceFirstIndex = -1;
    drawFirstVertex = drawVertexCount = drawTriangleCount = 0;
    drawFirstIndex = -1;
    shadowFirstVertex = shadowVertexCount = shadowTriangleCount = shadowTriangleCountNoCaps = shadowCapPlaneBits = 0;
    shadowFirstIndex = -1;
}

// Replacing transforms on a filled batch clears the draw, trace, shadow and edge ranges too, so
// set the transforms before the ranges. The list must not be the batch's own array, which Clear
// frees before the copy is made. A null list keeps the count but stores no joints, and the other
// methods then treat the batch as static.
void wzMD5WPrimBatch::SetTransforms(const int32_t* list, int32_t count) {
    if (transformCount != 0) Clear();
    if (count > kMaxTransforms) {
        hxLib::commonService->FatalError("%s", kTooManyTransforms);
        return;
    }
    if (list != nullptr && count > 0) {
        transforms = static_cast<int32_t*>(MemoryAlloc(sizeof(int32_t) * static_cast<size_t>(count), 17));
        if (transforms == nullptr) {
            hxLib::commonService->FatalError("Out of memory");
            return;
        }
        std::memcpy(transforms, list, sizeof(int32_t) * static_cast<size_t>(count));
    }
    transformCount = count;
}

// Reads optional sections in a fixed order: Transform, SilTraceIndexedTriList, DrawIndexedTriList,
// one of the two shadow forms, SilhouetteEdge. One token of look-ahead drives it: a section that
// matches reads its numbers and then fetches the next token, and one that doesn't match leaves the
// token for the next test. A false result can leave the fields partly filled.
template <class Lexer>
bool wzMD5WPrimBatch::Parse(Lexer& lexer) {
    if (transformCount != 0) Clear();
    if (!lexer.RequireString("{")) return false;
    hxToken token;
    if (!lexer.ExpectAnyToken(&token)) return false;
    // The default for a block without a Transform section: one transform and no list, which the
    // other methods read as joint 0.
    transformCount = 1;
    if (token.CompareNoCase("Transform") == 0) {
        if (!lexer.RequireString("[")) return false;
        const int32_t count = lexer.ParseInt();
        if (lexer.HadError() || !lexer.RequireString("]") || !lexer.RequireString("{")) return false;
        // Must come before ReadInts, because the numbers go into a fixed array of kMaxTransforms
        // entries.
        if (count > kMaxTransforms) {
            lexer.Error("%s", kTooManyTransforms);
            return false;
        }
        if (count < 1) {
            lexer.Error("Primitive batch initialization failed - invalid transform count");
            return false;
        }
        int32_t list[kMaxTransforms];
        if (!ReadInts(lexer, list, count) || !lexer.RequireString("}")) return false;
        // One transform of joint 0 is a static model's batch: no list is kept.
        if (!(count == 1 && list[0] == 0)) {
            transforms = static_cast<int32_t*>(MemoryAlloc(sizeof(int32_t) * static_cast<size_t>(count), 17));
            if (transforms == nullptr) {
                lexer.Error(count == 1 ? "Out of memory error" : "Out of memory");
                return false;
            }
            std::memcpy(transforms, list, sizeof(int32_t) * static_cast<size_t>(count));
        }
        transformCount = count;
        if (!lexer.ExpectAnyToken(&token)) return false;
    }
    // Sized for the longest section, the six numbers of ShadowIndexedTriList; each section reuses
    // it from the start.
    int32_t values[6];
    if (token.CompareNoCase("SilTraceIndexedTriList") == 0) {
        // The numbers are first vertex, vertex count, first index and triangle count, so entries 1
        // and 3 are the counts to check.
        if (!ReadInts(lexer, values, 4) || !CountsSound(lexer, {values[1], values[3]})) return false;
        silTraceFirstVertex = values[0];
        silTraceVertexCount = values[1];
        silTraceFirstIndex = values[2];
        silTraceTriangleCount = values[3];
        if (!lexer.ExpectAnyToken(&token)) return false;
    }
    if (token.CompareNoCase("DrawIndexedTriList") == 0) {
        if (!ReadInts(lexer, values, 4) || !CountsSound(lexer, {values[1], values[3]})) return false;
        drawFirstVertex = values[0];
        drawVertexCount = values[1];
        drawFirstIndex = values[2];
        drawTriangleCount = values[3];
        if (!lexer.ExpectAnyToken(&token)) return false;
    }
    // This short form gives just the first shadow vertex. The volume's indexes are not in the
    // file; CreateSilhouetteQuads and CreateCapTriangles can build them from the trace list.
    if (token.CompareNoCase("ShadowVerts") == 0) {
        // The vertex count is derived from the trace section, so that section has to come earlier
        // in the block.
        if (silTraceVertexCount == 0) {
            lexer.Error("Primitive batch initialization failed - expected SilTraceIndexedTriList statement");
            return false;
        }
        shadowFirstVertex = lexer.ParseInt();
        if (lexer.HadError()) return false;
        // Each trace vertex gets a near and a far copy: 50 trace vertices make 100 shadow
        // vertices. The trace count has passed CountsSound, so doubling it can't overflow.
        shadowVertexCount = 2 * silTraceVertexCount;
        if (!lexer.ExpectAnyToken(&token)) return false;
    } else if (token.CompareNoCase("ShadowIndexedTriList") == 0) {
        // Entries 3 and 4 are the triangle counts with and without caps. Each is checked alone
        // here; CheckRanges compares them with each other.
        if (!ReadInts(lexer, values, 6) || !CountsSound(lexer, {values[1], values[3], values[4]})) return false;
        shadowFirstVertex = values[0];
        shadowVertexCount = values[1];
        shadowFirstIndex = values[2];
        shadowTriangleCount = values[3];
        shadowTriangleCountNoCaps = values[4];
        shadowCapPlaneBits = values[5];
        if (!lexer.ExpectAnyToken(&token)) return false;
    }
    if (token.CompareNoCase("SilhouetteEdge") == 0) {
        if (!ReadInts(lexer, values, 2) || !CountsSound(lexer, {values[1]})) return false;
        firstSilEdge = values[0];
        silEdgeCount = values[1];
        if (!lexer.ExpectAnyToken(&token)) return false;
    }
    // An unknown keyword, a repeated section and a section out of order all end up here, since no
    // earlier test consumed the token.
    if (token != "}") {
        lexer.Error("Expected }.");
        return false;
    }
    return true;
}

// Emits the sections in the order Parse expects them. Sections without content are left out, and
// Parse then keeps its defaults for them.
void wzMD5WPrimBatch::Write(hxFile* file, const char* indent) const {
    const std::string inner = std::string(indent) + "\t";
    const std::string values = inner + "\t";
    file->WriteFloatString("%sPrimBatch\n", indent);
    file->WriteFloatString("%s{\n", indent);
    // A batch without a list writes no Transform section and reads back as one transform of joint
    // 0.
    if (transforms != nullptr) {
        file->WriteFloatString("%sTransform[ %d ]\n", inner.c_str(), transformCount);
        file->WriteFloatString("%s{\n", inner.c_str());
        for (int32_t k = 0; k < transformCount; k++) file->WriteFloatString("%s%d\n", values.c_str(), transforms[k]);
        file->WriteFloatString("%s}\n", inner.c_str());
    }
    if (silTraceTriangleCount > 0) {
        file->WriteFloatString("%sSilTraceIndexedTriList %d %d %d %d\n", inner.c_str(), silTraceFirstVertex,
                               silTraceVertexCount, silTraceFirstIndex, silTraceTriangleCount);
    }
    if (drawTriangleCount > 0) {
        file->WriteFloatString("%sDrawIndexedTriList %d %d %d %d\n", inner.c_str(), drawFirstVertex, drawVertexCount,
                               drawFirstIndex, drawTriangleCount);
    }
    // A prebuilt volume is written in full. With vertices but no triangles the short form is used;
    // it omits the vertex count, which Parse works out again as twice the trace vertices.
    if (shadowTriangleCount > 0) {
        file->WriteFloatString("%sShadowIndexedTriList %d %d %d %d %d %d\n", inner.c_str(), shadowFirstVertex,
                               shadowVertexCount, shadowFirstIndex, shadowTriangleCount, shadowTriangleCountNoCaps,
                               shadowCapPlaneBits);
    } else if (shadowVertexCount > 0) {
        file->WriteFloatString("%sShadowVerts %d\n", inner.c_str(), shadowFirstVertex);
    }
    if (silEdgeCount > 0) file->WriteFloatString("%sSilhouetteEdge %d %d\n", inner.c_str(), firstSilEdge, silEdgeCount);
    file->WriteFloatString("%s}\n", indent);
}

// Returns null when the batch fits its buffers, or a fixed message naming the part that doesn't.
// SkinSilTraceVertices indexes the joints by transforms, and CreateSilhouetteQuads walks the edge
// range, without testing again, so run this before using a batch that came from a file. A buffer
// pointer may be null if the batch has no list of that kind.
const char* wzMD5WPrimBatch::CheckRanges(wzVertexBuffer* silTraceVerts, wzIndexBuffer* silTraceIndexes,
                                         wzVertexBuffer* drawVerts, wzIndexBuffer* drawIndexes,
                                         wzVertexBuffer* shadowVerts, wzIndexBuffer* shadowIndexes,
                                         int32_t silEdgeTotal, int32_t jointCount) const {
    // Skipped for a static batch, which therefore passes whatever the joint count is.
    for (int32_t k = 0; transforms != nullptr && k < transformCount; k++) {
        if (transforms[k] < 0 || transforms[k] >= jointCount) return "primitive batch transform out of range";
    }
    if (!InRange(firstSilEdge, silEdgeCount, silEdgeTotal)) return "primitive batch silhouette edges out of range";
    // The local flag tells how the indexes count. Trace indexes start from the batch's own first
    // vertex, while draw and shadow indexes start from the beginning of the buffer. With first
    // vertex 100 and 50 vertices, a local list may hold 0 to 49 and the others 100 to 149.
    auto checkList = [](wzVertexBuffer* verts, wzIndexBuffer* indexes, int32_t firstVertex, int32_t vertexCount,
                        int32_t firstIndex, int32_t triangles, bool local) -> bool {
        // An absent list passes before the pointers are looked at, so null buffers are accepted
        // here.
        if (triangles == 0 && vertexCount == 0) return true;
        if (verts == nullptr || !InRange(firstVertex, vertexCount, verts->vertexCount)) return false;
        // Vertices without triangles are valid: this is what the ShadowVerts form produces.
        if (triangles == 0) return true;
        // The product is formed in 64 bits since the triangle count is still unproven. Once it
        // fits under indexCount, the 32-bit products below can't overflow.
        if (indexes == nullptr || !InRange(firstIndex, 3 * static_cast<int64_t>(triangles), indexes->indexCount)) return false;
        IndexRun run(*indexes, firstIndex, 3 * triangles);
        // A failed lock would read as zeros, and zeros would pass for a list whose lowest
        // permitted index is 0.
        if (!run.Valid()) return false;
        const uint32_t low = local ? 0u : static_cast<uint32_t>(firstVertex);
        const uint32_t high = low + static_cast<uint32_t>(vertexCount);
        for (int32_t p = 0; p < 3 * triangles; p++) {
            if (run[p] < low || run[p] >= high) return false;
        }
        return true;
    };
    // The count without caps can't exceed the full one, because DrawShadowVolume takes it as a
    // leading part of the same list.
    if (silTraceTriangleCount < 0 || drawTriangleCount < 0 || shadowTriangleCount < 0 ||
        shadowTriangleCountNoCaps < 0 || shadowTriangleCountNoCaps > shadowTriangleCount) {
        return "primitive batch triangle count out of range";
    }
    if (!checkList(silTraceVerts, silTraceIndexes, silTraceFirstVertex, silTraceVertexCount, silTraceFirstIndex,
                   silTraceTriangleCount, true)) {
        return "primitive batch silhouette-trace list out of range";
    }
    if (!checkList(drawVerts, drawIndexes, drawFirstVertex, drawVertexCount, drawFirstIndex, drawTriangleCount, false)) {
        return "primitive batch draw list out of range";
    }
    if (!checkList(shadowVerts, shadowIndexes, shadowFirstVertex, shadowVertexCount, shadowFirstIndex,
                   shadowTriangleCount, false)) {
        return "primitive batch shadow list out of range";
    }
    return nullptr;
}

// Fills the trace vertices from the drawn ones. Corner p of the trace list and corner p of the
// drawn list are the same corner of the same triangle, so walking both lists together shows which
// drawn vertex each trace vertex comes from. Where several drawn vertices share one trace vertex,
// the last corner visited decides.
void wzMD5WPrimBatch::CopySilTraceFromDraw(wzVertexBuffer& silTraceVerts, wzIndexBuffer& silTraceIndexes,
                                           wzVertexBuffer& drawVerts, wzIndexBuffer& drawIndexes) const {
    if (silTraceVertexCount <= 0 || drawVertexCount <= 0) return;
    // Starts at 0, so a trace vertex that no corner names takes its data from the batch's first
    // drawn vertex.
    std::vector<int32_t> remap(static_cast<size_t>(silTraceVertexCount), 0);
    {
        // The inner block ends both index locks before any vertex buffer is locked.
        IndexRun silTrace(silTraceIndexes, silTraceFirstIndex, 3 * silTraceTriangleCount);
        IndexRun drawn(drawIndexes, drawFirstIndex, 3 * silTraceTriangleCount);
        for (int32_t p = 0; p < 3 * silTraceTriangleCount; p++) {
            const uint32_t local = silTrace[p];
            // A drawn index outside the drawn range (a trace list longer than the drawn one) is
            // not followed: the conversion reads the drawn vertex the remap names.
            const int64_t vertex = static_cast<int64_t>(drawn[p]) - drawFirstVertex;
            if (local < remap.size() && vertex >= 0 && vertex < drawVertexCount) {
                // Both sides are relative to the batch. With drawFirstVertex 100, a trace index of
                // 5 beside a drawn index of 112 gives remap[5] = 12.
                remap[local] = static_cast<int32_t>(vertex);
            }
        }
    }
    // Supplies the values the source lacks, so a position stored as x, y, z gets a w of 1.
    static const float fill[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const wzVertexLayout& to = silTraceVerts.format;
    const wzVertexLayout& from = drawVerts.format;
    // Position and the two skinning components are copied; anything else in the trace layout is
    // left as it was.
    const int32_t components[3] = {wzComponent::Position, wzComponent::BlendIndex, wzComponent::BlendWeight};
    for (int32_t component : components) {
        if (!to.Has(component) || !from.Has(component)) continue;
        void* dest = nullptr;
        void* source = nullptr;
        int32_t destStride = 0, sourceStride = 0;
        const bool destLocked = silTraceVerts.LockComponent(component, silTraceFirstVertex, silTraceVertexCount,
                                                            wzVertexBuffer::LockWrite, &dest, &destStride);
        const bool sourceLocked = drawVerts.LockComponent(component, drawFirstVertex, drawVertexCount,
                                                          wzVertexBuffer::LockRead, &source, &sourceStride);
        if (destLocked && sourceLocked && dest != nullptr && source != nullptr) {
            // The four joint numbers are packed in one word and have to be moved as a unit, so
            // they count as a single value.
            const int32_t destValues = component == wzComponent::BlendIndex ? 1 : to.ComponentValues(component);
            const int32_t sourceValues = component == wzComponent::BlendIndex ? 1 : from.ComponentValues(component);
            wzConvertVertexComponent(dest, destStride, to.componentTypes[component], destValues, source, sourceStride,
                                     from.componentTypes[component], sourceValues, silTraceVertexCount, remap.data(),
                                     fill, false);
        }
        // Each lock is released by its own flag, as one of the two may have failed while the other
        // was taken.
        if (sourceLocked) drawVerts.Unlock();
        if (destLocked) silTraceVerts.Unlock();
    }
}

// Turns trace vertex i into shadow vertices 2i and 2i + 1, with the same position but w 1 on the
// even copy and w 0 on the odd one. CreateSilhouetteQuads and CreateCapTriangles compute their
// indexes from this pairing, so the layout can't change without them.
void wzMD5WPrimBatch::BuildShadowVertices(wzVertexBuffer& shadowVerts, wzVertexBuffer& silTraceVerts) const {
    const int32_t pairs = shadowVertexCount / 2;
    // A shadow vertex count given by the file need not be twice the trace count. If it asks for
    // more pairs than there are trace vertices, nothing is written.
    if (pairs <= 0 || pairs > silTraceVertexCount) return;
    const wzVertexLayout& to = shadowVerts.format;
    const wzVertexLayout& from = silTraceVerts.format;
    const float nearFill[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float farFill[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const int32_t components[3] = {wzComponent::Position, wzComponent::BlendIndex, wzComponent::BlendWeight};
    for (int32_t component : components) {
        if (!to.Has(component) || !from.Has(component)) continue;
        void* dest = nullptr;
        void* source = nullptr;
        int32_t destStride = 0, sourceStride = 0;
        const bool destLocked = shadowVerts.LockComponent(component, shadowFirstVertex, shadowVertexCount,
                                                          wzVertexBuffer::LockWrite, &dest, &destStride);
        const bool sourceLocked = silTraceVerts.LockComponent(component, silTraceFirstVertex, silTraceVertexCount,
                                                              wzVertexBuffer::LockRead, &source, &sourceStride);
        if (destLocked && sourceLocked && dest != nullptr && source != nullptr) {
            const bool oneWord = component == wzComponent::BlendIndex;
            const int32_t destValues = oneWord ? 1 : to.ComponentValues(component);
            // Positions give x, y, z only: each copy's w is its own fill.
            const int32_t fromValues = from.ComponentValues(component);
            const int32_t sourceValues =
                oneWord ? 1 : component == wzComponent::Position && fromValues > 3 ? 3 : fromValues;
            // Even and odd copies interleave, so each is written as its own stream with a doubled
            // stride. With a stride of 16 bytes, pair 3 has its even copy at byte 96 and its odd
            // copy at byte 112.
            auto* even = static_cast<uint8_t*>(dest);
            auto* odd = even + destStride;
            const int32_t pairStride = 2 * destStride;
            if (oneWord && to.PositionDimension() == 3) {
                // Without a w the near copy carries its mark in the joint word's top byte.
                for (int32_t i = 0; i < pairs; i++) {
                    uint32_t word;
                    std::memcpy(&word, static_cast<const uint8_t*>(source) + static_cast<size_t>(sourceStride) * i, 4);
                    // Replaces the fourth joint number of the near copy: 0x00020100 becomes
                    // 0xFF020100. The far copy is converted below with its joint word unmarked,
                    // and that difference tells the two apart.
                    word |= 0xFF000000u;
                    std::memcpy(even + static_cast<size_t>(pairStride) * i, &word, 4);
                }
            } else {
                wzConvertVertexComponent(even, pairStride, to.componentTypes[component], destValues, source,
                                         sourceStride, from.componentTypes[component], sourceValues, pairs, nullptr,
                                         nearFill, false);
            }
            wzConvertVertexComponent(odd, pairStride, to.componentTypes[component], destValues, source, sourceStride,
                                     from.componentTypes[component], sourceValues, pairs, nullptr, farFill, false);
        }
        if (sourceLocked) silTraceVerts.Unlock();
        if (destLocked) shadowVerts.Unlock();
    }
}

// Uploads three rows for each transform. The fourth row of a block is constantly 0 0 0 1, so it
// isn't sent. Row 1 of transform 2 goes to parameter 7 and is read from float 36. The blocks must
// be in transform order, as SkinSilTraceVertices writes them. A static batch uploads nothing.
void wzMD5WPrimBatch::LoadJointParameters(const float* jointBlocks) const {
    if (transforms == nullptr || qgl.qglProgramLocalParameter4fvARB == nullptr) return;
    for (int32_t k = 0; k < transformCount; k++) {
        for (int32_t row = 0; row < 3; row++) {
            qgl.qglProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(3 * k + row),
                                               jointBlocks + 16 * k + 4 * row);
        }
    }
}

namespace {
// Every batch draw is counted as the back end counts its own surfaces.
void CountDraw(int32_t indexes, int32_t vertexes) {
    backEnd.pc.c_drawElements++;
    backEnd.pc.c_drawIndexes += indexes;
    backEnd.pc.c_drawVertexes += vertexes;
}
// Shadow draws have counters of their own, so they don't add to the figures for visible surfaces.
void CountShadowDraw(int32_t indexes, int32_t vertexes) {
    backEnd.pc.c_shadowElements++;
    backEnd.pc.c_shadowIndexes += indexes;
    backEnd.pc.c_shadowVertexes += vertexes;
}
// 32-bit indexes from memory: no element buffer is bound.
void DrawIndexArray(const int32_t* indexes, int32_t count) {
    // While an element buffer is bound, OpenGL takes the pointer given to glDrawElements as an
    // offset into it. Binding 0 makes it a plain memory address again.
    if (qgl.qglBindBufferARB != nullptr) qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    qgl.qglDrawElements(GL_TRIANGLES, DrawnCount(count), GL_UNSIGNED_INT, indexes);
}
}  // namespace

// Expects the caller to have bound drawIndexes and the vertex arrays. The indexes count from the
// start of the vertex buffer, so the arrays must be set up from there and not from
// drawFirstVertex.
void wzMD5WPrimBatch::DrawDrawList(wzIndexBuffer& drawIndexes) const {
    if (drawTriangleCount <= 0 || qgl.qglDrawElements == nullptr) return;
    const int32_t count = DrawnCount(3 * drawTriangleCount);
    CountDraw(count, drawVertexCount);
    // The last argument is a byte offset into the bound buffer: first index 300 with 2-byte
    // indexes gives 600.
    qgl.qglDrawElements(GL_TRIANGLES, count, IndexType(drawIndexes),
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(drawFirstIndex) * drawIndexes.IndexSize()));
}

// Draws a list made by the caller in place of the batch's own. It leaves no element buffer bound,
// so DrawDrawList needs its buffer bound again afterwards.
void wzMD5WPrimBatch::DrawIndexList(const int32_t* indexes, int32_t count) const {
    if (count == 0 || qgl.qglDrawElements == nullptr) return;
    CountDraw(DrawnCount(count), drawVertexCount);
    DrawIndexArray(indexes, count);
}

// Takes whole-buffer shadow vertex numbers, the form in which CreateSilhouetteQuads and
// CreateCapTriangles write them, with shadowFirstVertex already added.
void wzMD5WPrimBatch::DrawShadowIndexList(const int32_t* indexes, int32_t count) const {
    if (count == 0 || qgl.qglDrawElements == nullptr) return;
    CountShadowDraw(DrawnCount(count), shadowVertexCount);
    DrawIndexArray(indexes, count);
}

// Draws the prebuilt volume from the index buffer the caller has bound. The cap triangles stand at
// the end of the list, so leaving them out just means drawing fewer indexes. A batch with the
// short ShadowVerts form has no triangles here and returns at once.
void wzMD5WPrimBatch::DrawShadowVolume(wzIndexBuffer& shadowIndexes, bool withCaps) const {
    const int32_t count = 3 * (withCaps ? shadowTriangleCount : shadowTriangleCountNoCaps);
    if (count <= 0 || qgl.qglDrawElements == nullptr) return;
    CountShadowDraw(DrawnCount(count), shadowVertexCount);
    qgl.qglDrawElements(GL_TRIANGLES, DrawnCount(count), IndexType(shadowIndexes),
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(shadowFirstIndex) * shadowIndexes.IndexSize()));
}

// Drops triangles whose three corners share a cull bit, by setting their facing to 1, which
// CreateCapTriangles skips. Returns how many triangles still have facing 0. Both arrays are local
// to the batch: facing has one byte for each trace triangle and cullBits one for each trace
// vertex.
int32_t wzMD5WPrimBatch::MarkCulledTriangles(uint8_t* facing, const uint8_t* cullBits,
                                             wzIndexBuffer& silTraceIndexes) const {
    IndexRun run(silTraceIndexes, silTraceFirstIndex, 3 * silTraceTriangleCount);
    int32_t left = 0;
    for (int32_t t = 0; t < silTraceTriangleCount; t++) {
        if (facing[t] != 0) continue;
        // Corners 0101, 0100 and 0110 have the bit 0100 in common, so that triangle goes. If each
        // corner is culled by a different bit the result is 0 and the triangle stays, since it may
        // still cross the volume.
        const uint8_t common = cullBits[run[3 * t]] & cullBits[run[3 * t + 1]] & cullBits[run[3 * t + 2]];
        if (common != 0) facing[t] = 1;
        else left++;
    }
    return left;
}

// Writes one plane for each trace triangle, in list order, which is how LocalTrace looks them up.
// The positions are the batch's own, indexed from 0, such as SkinSilTraceVertices produces.
void wzMD5WPrimBatch::DeriveTrianglePlanes(hxPlane* planes, const hxVec4* positions,
                                           wzIndexBuffer& silTraceIndexes) const {
    IndexRun run(silTraceIndexes, silTraceFirstIndex, 3 * silTraceTriangleCount);
    const int32_t last = silTraceVertexCount - 1;
    auto at = [&](int32_t corner) {
        // Out-of-batch indexes read the last vertex, as the batch ranges were checked when read.
        const int32_t v = std::min(static_cast<int32_t>(run[corner]), last);
        return hxVec3(positions[v].x, positions[v].y, positions[v].z);
    };
    for (int32_t t = 0; t < silTraceTriangleCount; t++) {
        const hxVec3 a = at(3 * t), b = at(3 * t + 1), c = at(3 * t + 2);
        // The orientation and normalisation of the SIMD processor's planes of plain surfaces.
        const hxVec3 d0 = b - a, d1 = c - a;
        // This is d1 x d0, not d0 x d1. For a = (0,0,0), b = (1,0,0) and c = (0,1,0) the normal is
        // (0,0,-1), so a triangle faces the side from which its corners run clockwise.
        // AddToScreenRect relies on the same orientation.
        hxVec3 n(d0.z * d1.y - d0.y * d1.z, d0.x * d1.z - d0.z * d1.x, d0.y * d1.x - d0.x * d1.y);
        n = n * hxMath::RSqrt(n * n);
        // The distance is chosen so that corner a satisfies n * a + d = 0.
        planes[t] = hxPlane(n.x, n.y, n.z, -(n * a));
    }
}

// Tests the segment against the batch's trace triangles and updates hit whenever one is accepted.
// Set hit.fraction before the first call; passing the same hit on to further batches carries the
// best result along. The codes, one for each trace vertex, and the planes must come from the same
// positions.
bool wzMD5WPrimBatch::LocalTrace(hxLocalTrace& hit, int32_t& tested, const hxVec3& start, const hxVec3& end,
                                 float radius, const uint8_t* codes, const hxPlane* planes, const hxVec4* positions,
                                 wzIndexBuffer& silTraceIndexes, wzIndexBuffer& drawIndexes) const {
    IndexRun sil(silTraceIndexes, silTraceFirstIndex, 3 * silTraceTriangleCount);
    IndexRun drawn(drawIndexes, drawFirstIndex, 3 * drawTriangleCount);
    const int32_t last = silTraceVertexCount - 1;
    bool any = false;
    for (int32_t t = 0; t < silTraceTriangleCount; t++) {
        int32_t v[3];
        for (int32_t k = 0; k < 3; k++) v[k] = std::min(static_cast<int32_t>(sil[3 * t + k]), last);
        // Combines the corners, so a bit is set if any corner has it.
        const uint8_t c = static_cast<uint8_t>(codes[v[0]] | codes[v[1]] | codes[v[2]]);
        // The bits work in pairs: 0 with 4, 1 with 5 and 2 with 3. A triangle is skipped when just
        // one bit of a pair is set, which means no corner lies on the other side. A combined code
        // of 0x01 is skipped, while 0x11 has both sides and goes on to the full test; likewise
        // 0x04 is skipped and 0x0C is kept.
        if (((c ^ (c >> 4)) & 3) != 0 || ((c ^ (c >> 1)) & 4) != 0) continue;
        // Counts the triangles that reach the full test, added to whatever the caller has so far.
        tested++;
        hxVec3 q[3];
        for (int32_t k = 0; k < 3; k++) q[k] = hxVec3(positions[v[k]].x, positions[v[k]].y, positions[v[k]].z);
        // The current fraction goes in as the limit to beat, and a negative result leaves hit
        // untouched.
        const float f = R_TraceTriangle(start, end, radius, q, planes[t], c, hit.fraction);
        if (f < 0.0f) continue;
        any = true;
        hit.fraction = f;
        hit.point = start + (end - start) * f;
        hit.normal = planes[t].Normal();
        for (int32_t k = 0; k < 3; k++) {
            // These are positions in the trace index buffer, not vertex numbers; NearestJoint
            // takes its argument in this form.
            hit.triIndexes[k] = silTraceFirstIndex + 3 * t + k;
            for (int32_t axis = 0; axis < 3; axis++) hit.triPositions[3 * k + axis] = q[k][axis];
            // The drawn list holds the same triangles in the same corner order.
            hit.drawVertexNumbers[k] =
                t < drawTriangleCount ? static_cast<int32_t>(drawn[3 * t + k]) - drawFirstVertex : 0;
        }
    }
    return any;
}

// Finds the material type at the hit point by interpolating the drawn texture coordinates. Without
// a type map, or when the coordinates can't be read from system memory, the material's overall
// type is the answer. It needs a hit that LocalTrace filled for this same batch.
const wzDeclMatType* wzMD5WPrimBatch::MaterialTypeAtHit(const hxLocalTrace& hit, const hxMaterial* material,
                                                        wzVertexBuffer& drawVerts) const {
    if (material == nullptr) return nullptr;
    if (!material->HasMaterialTypeMap() || (drawVerts.flags & wzVertexBuffer::SystemMemory) == 0 ||
        !drawVerts.format.Has(wzComponent::TexCoord)) {
        return material->GetMaterialType();
    }
    // Texture set 0 with two values and no other set, so ReadData delivers plain s, t pairs.
    const int32_t texDims[7] = {2, 0, 0, 0, 0, 0, 0};
    const wzVertexLayout coords(wzComponent::Bit(wzComponent::TexCoord), 0, 0, 0, texDims);
    float st[3][2] = {};
    for (int32_t k = 0; k < 3; k++) {
        // LocalTrace stores the numbers relative to drawFirstVertex, so it is added back here.
        const int32_t vertex = drawFirstVertex + hit.drawVertexNumbers[k];
        if (vertex < 0 || vertex >= drawVerts.vertexCount) return material->GetMaterialType();
        drawVerts.ReadData(st[k], static_cast<int32_t>(sizeof(st[k])), coords, vertex, 1, nullptr);
    }
    const hxVec3 p[3] = {hxVec3(hit.triPositions[0], hit.triPositions[1], hit.triPositions[2]),
                         hxVec3(hit.triPositions[3], hit.triPositions[4], hit.triPositions[5]),
                         hxVec3(hit.triPositions[6], hit.triPositions[7], hit.triPositions[8])};
    // Barycentric weights against the hit plane's normal, as plain surfaces find them.
    const hxVec3& n = hit.normal;
    const float area = (p[1] - p[0]).Cross(p[2] - p[0]) * n;
    // A triangle without area can't be interpolated and would divide by zero below.
    if (area == 0.0f) return material->GetMaterialType();
    // Each weight is the area of the triangle between the hit point and the two other corners,
    // over the whole area. A hit on corner 0 gives w0 = 1 and the others 0; one in the middle
    // gives a third each.
    const float w0 = (p[1] - hit.point).Cross(p[2] - hit.point) * n / area;
    const float w1 = (p[2] - hit.point).Cross(p[0] - hit.point) * n / area;
    // Taken as the remainder, so the three weights add up to 1 apart from rounding.
    const float w2 = 1.0f - w0 - w1;
    float at[2] = {w0 * st[0][0] + w1 * st[1][0] + w2 * st[2][0], w0 * st[0][1] + w1 * st[1][1] + w2 * st[2][1]};
    return material->MaterialTypeAtTexCoord(at);
}

// Writes two triangles for each edge whose neighbours differ in facing and returns the number of
// indexes. The caller provides room for 6 * silEdgeCount entries. silEdges is the whole array,
// walked from firstSilEdge, with four numbers to an edge: two triangles, then two trace vertices.
// Facing must be exactly 0 or 1, because it is used to flip the lowest bit of a vertex number.
int32_t wzMD5WPrimBatch::CreateSilhouetteQuads(int32_t* out, const uint8_t* facing, const int32_t* silEdges) const {
    int32_t written = 0;
    for (int32_t e = firstSilEdge; e < firstSilEdge + silEdgeCount; e++) {
        const int32_t* edge = silEdges + 4 * static_cast<size_t>(e);
        const int32_t c = facing[edge[0]];
        const int32_t d = facing[edge[1]];
        // Both triangles lie on the same side, so the edge is not part of the silhouette.
        if (c == d) continue;
        const int32_t w1 = 2 * edge[2];
        const int32_t w2 = 2 * edge[3];
        // The xor with 0 or 1 picks the even or odd copy and so sets the winding. For vertices 5
        // and 8, c = 1 and d = 0 give 10, 17, 16 and 10, 11, 17; c = 0 and d = 1 give 10, 16, 17
        // and 11, 10, 17. It is the same quad turned the other way, before shadowFirstVertex is
        // added.
        const int32_t quad[6] = {w1, w2 ^ c, w2 ^ d, w1 ^ d, w1 ^ c, w2 + 1};
        for (int32_t k = 0; k < 6; k++) out[written++] = quad[k] + shadowFirstVertex;
    }
    return written;
}

// Writes a near and a far cap for each trace triangle with facing 0 and returns the number of
// indexes. The caller provides room for 6 * silTraceTriangleCount entries.
int32_t wzMD5WPrimBatch::CreateCapTriangles(int32_t* out, const uint8_t* facing, wzIndexBuffer& silTraceIndexes) const {
    IndexRun run(silTraceIndexes, silTraceFirstIndex, 3 * silTraceTriangleCount);
    int32_t written = 0;
    for (int32_t t = 0; t < silTraceTriangleCount; t++) {
        if (facing[t] != 0) continue;
        const int32_t i0 = static_cast<int32_t>(run[3 * t]);
        const int32_t i1 = static_cast<int32_t>(run[3 * t + 1]);
        const int32_t i2 = static_cast<int32_t>(run[3 * t + 2]);
        // The near cap uses the even copies in reverse order and the far cap the odd ones in list
        // order, so the two face opposite ways. Triangle 0, 1, 2 gives 4, 2, 0 and 1, 3, 5.
        const int32_t caps[6] = {2 * i2, 2 * i1, 2 * i0, 2 * i0 + 1, 2 * i1 + 1, 2 * i2 + 1};
        for (int32_t k = 0; k < 6; k++) out[written++] = caps[k] + shadowFirstVertex;
    }
    return written;
}

// Gives the model joint named by the first joint number of one trace vertex; the weights are not
// consulted. indexPosition counts from the start of the index buffer, as LocalTrace stores it in
// triIndexes.
int32_t wzMD5WPrimBatch::NearestJoint(int32_t indexPosition, wzIndexBuffer& silTraceIndexes,
                                      wzVertexBuffer& silTraceVerts) const {
    if (transforms == nullptr) return 0;
    const uint32_t vertex = wzReadIndex(silTraceIndexes, indexPosition);
    void* at = nullptr;
    int32_t stride = 0;
    uint8_t joint = 0;
    // Trace indexes are local to the batch, so the first vertex has to be added to reach the
    // vertex in the buffer.
    const int32_t target = silTraceFirstVertex + static_cast<int32_t>(vertex);
    if (silTraceVerts.format.Has(wzComponent::BlendIndex) && target < silTraceVerts.vertexCount &&
        silTraceVerts.LockBlendIndex(target, 1, wzVertexBuffer::LockRead, &at, &stride)) {
        if (at != nullptr) joint = *static_cast<const uint8_t*>(at);
        silTraceVerts.Unlock();
    }
    // Maps the batch's local joint number to the model's. A number beyond the list gives joint 0
    // of the model, not the first entry of the list.
    return joint < transformCount ? transforms[joint] : 0;
}

namespace {

// Texture set 0 of a drawn vertex read as two floats.
wzVertexLayout TexCoordLayout() {
    const int32_t texDims[7] = {2, 0, 0, 0, 0, 0, 0};
    return wzVertexLayout(wzComponent::Bit(wzComponent::TexCoord), 0, 0, 0, texDims);
}

// Guards the read-back of coordinates, which this file does just for buffers kept in system
// memory.
bool HasSystemTexCoords(const wzVertexBuffer& verts) {
    return (verts.flags & wzVertexBuffer::SystemMemory) != 0 && verts.format.Has(wzComponent::TexCoord);
}

}  // namespace

// Sets the position and texture coordinates of the three corners and leaves the other fields of
// out untouched. Positions come from the caller's array through the trace list, coordinates from
// the drawn vertices through the drawn list.
void wzMD5WPrimBatch::TriangleVertices(hxDrawVert out[3], int32_t t, const hxVec4* positions,
                                       wzIndexBuffer& silTraceIndexes, wzVertexBuffer& drawVerts,
                                       wzIndexBuffer& drawIndexes) const {
    // Cleared first, so a triangle number out of range, a null positions pointer or missing
    // coordinates give zeros and not leftover data.
    for (int32_t k = 0; k < 3; k++) {
        out[k].position.Zero();
        out[k].texCoords.Zero();
    }
    if (t < 0 || t >= silTraceTriangleCount || t >= drawTriangleCount) return;
    IndexRun sil(silTraceIndexes, silTraceFirstIndex + 3 * t, 3);
    IndexRun drawn(drawIndexes, drawFirstIndex + 3 * t, 3);
    const wzVertexLayout coords = TexCoordLayout();
    for (int32_t k = 0; k < 3; k++) {
        const uint32_t local = sil[k];
        if (positions != nullptr && local < static_cast<uint32_t>(silTraceVertexCount)) {
            const hxVec4& p = positions[local];
            out[k].position.Set(p.x, p.y, p.z);
        }
        // A drawn index counts from the start of the buffer, so it is compared with the whole
        // buffer and read without adding drawFirstVertex.
        const int32_t vertex = static_cast<int32_t>(drawn[k]);
        if (HasSystemTexCoords(drawVerts) && vertex >= 0 && vertex < drawVerts.vertexCount) {
            float st[2] = {};
            drawVerts.ReadData(st, static_cast<int32_t>(sizeof(st)), coords, vertex, 1, nullptr);
            out[k].texCoords.Set(st[0], st[1]);
        }
    }
}

// Widens the caller's bounds, minimum in row 0 and maximum in row 1, so they must be initialised
// before the first batch. A batch with no vertices or no readable coordinates leaves them as they
// are.
void wzMD5WPrimBatch::AddTexCoordBounds(float bounds[2][2], wzVertexBuffer& drawVerts) const {
    if (drawVertexCount <= 0 || !HasSystemTexCoords(drawVerts)) return;
    std::vector<float> st(2 * static_cast<size_t>(drawVertexCount));
    drawVerts.ReadData(st.data(), static_cast<int32_t>(2 * sizeof(float)), TexCoordLayout(), drawFirstVertex,
                       drawVertexCount, nullptr);
    for (int32_t v = 0; v < drawVertexCount; v++) {
        for (int32_t axis = 0; axis < 2; axis++) {
            const float value = st[2 * static_cast<size_t>(v) + static_cast<size_t>(axis)];
            bounds[0][axis] = std::min(bounds[0][axis], value);
            bounds[1][axis] = std::max(bounds[1][axis], value);
        }
    }
}

// Adds the batch's triangles to the screen bounds. With facingTest on, it returns true at the
// first triangle that is turned away from the viewer or seen edge-on. The bounds then cover just
// the triangles before it, so a caller can't use them as the batch's extent. viewOrigin has to be
// in the same space as positions.
bool wzMD5WPrimBatch::AddToScreenRect(hxBounds& ndcBounds, const hxVec4* positions, const hxVec3& viewOrigin,
                                      const float* modelMatrix, const hxViewDef& view, bool facingTest,
                                      wzIndexBuffer& silTraceIndexes) const {
    if (silTraceVertexCount <= 0) return false;
    IndexRun run(silTraceIndexes, silTraceFirstIndex, 3 * silTraceTriangleCount);
    const int32_t last = silTraceVertexCount - 1;
    auto at = [&](int32_t corner) {
        const int32_t v = std::min(static_cast<int32_t>(run[corner]), last);
        return hxVec3(positions[v].x, positions[v].y, positions[v].z);
    };
    for (int32_t t = 0; t < silTraceTriangleCount; t++) {
        const hxVec3 q0 = at(3 * t), q1 = at(3 * t + 1), q2 = at(3 * t + 2);
        // The cross product gives the normal in the orientation of DeriveTrianglePlanes. For
        // corners (0,0,0), (1,0,0), (0,1,0) it is (0,0,-1): a viewer at z = -10 gives -10 and the
        // loop goes on, a viewer at z = 10 gives 10 and ends it.
        if (facingTest && ((q2 - q0).Cross(q1 - q0)) * (q0 - viewOrigin) >= 0.0f) return true;
        R_AddTriangleToScreenBounds(q0, q1, q2, modelMatrix, view, ndcBounds);
    }
    return false;
}

// Writes drawVertexCount entries. The first one is the vertex at drawFirstVertex, so indexes into
// out have to be rebased, as WriteDrawIndexes does.
void wzMD5WPrimBatch::WriteDrawVerts(hxDrawVert* out, wzVertexBuffer& drawVerts) const {
    if (drawVertexCount <= 0) return;
    std::vector<float> floats;
    wzVertexLayout layout;
    const int32_t texDims[7] = {2, 0, 0, 0, 0, 0, 0};
    // The drawn vertices read out as hxDrawVert: position, colour, normal, the tangents as
    // tangent and binormal, texture set 0.
    layout.Init(wzComponent::Bit(wzComponent::Position) | wzComponent::Bit(wzComponent::Normal) |
                    wzComponent::Bit(wzComponent::Tangent) | wzComponent::Bit(wzComponent::Binormal) |
                    wzComponent::Bit(wzComponent::DiffuseColor) | wzComponent::Bit(wzComponent::TexCoord),
                3, 0, 0, texDims);
    // The component offsets are set to the real fields of hxDrawVert, so ReadData can store
    // straight into the array whatever order the struct has.
    layout.componentOffsets[wzComponent::Position] = static_cast<int32_t>(offsetof(hxDrawVert, position));
    layout.componentOffsets[wzComponent::DiffuseColor] = static_cast<int32_t>(offsetof(hxDrawVert, color));
    layout.componentOffsets[wzComponent::Normal] = static_cast<int32_t>(offsetof(hxDrawVert, normal));
    layout.componentOffsets[wzComponent::Tangent] = static_cast<int32_t>(offsetof(hxDrawVert, tangents));
    // The binormal is the second tangent vector, three floats or 12 bytes after the first.
    layout.componentOffsets[wzComponent::Binormal] = static_cast<int32_t>(offsetof(hxDrawVert, tangents) + 12);
    layout.componentOffsets[wzComponent::TexCoord] = static_cast<int32_t>(offsetof(hxDrawVert, texCoords));
    drawVerts.ReadData(out, static_cast<int32_t>(sizeof(hxDrawVert)), layout, drawFirstVertex, drawVertexCount);
}

// Moves the indexes from buffer numbering to the place where the caller put the vertices. With
// drawFirstVertex 100 and base 40, index 112 becomes 52. The sums are unsigned, so a wrap on the
// way is well defined.
void wzMD5WPrimBatch::WriteDrawIndexes(int32_t* out, wzIndexBuffer& drawIndexes, int32_t base) const {
    IndexRun run(drawIndexes, drawFirstIndex, 3 * drawTriangleCount);
    for (int32_t p = 0; p < 3 * drawTriangleCount; p++) {
        out[p] = static_cast<int32_t>(static_cast<uint32_t>(run[p]) - static_cast<uint32_t>(drawFirstVertex) +
                                      static_cast<uint32_t>(base));
    }
}

// ---------------------------------------------------------------------------------------------
// Skinning

namespace {

// c = a x b for two rigid 3x4 joint matrices (the fourth row taken as 0 0 0 1), written as a
// 16-float block whose fourth row is left 0 0 0 1.
void ComposeJointBlock(float* c, const hxJointMat& a, const hxJointMat& b) {
    for (int32_t r = 0; r < 3; r++) {
        for (int32_t k = 0; k < 4; k++) {
            float sum = a.mat[4 * r + 0] * b.mat[k] + a.mat[4 * r + 1] * b.mat[4 + k] + a.mat[4 * r + 2] * b.mat[8 + k];
            // The missing fourth row of b is 0 0 0 1, so a's translation enters the last column
            // once and the other columns not at all.
            if (k == 3) sum += a.mat[4 * r + 3];
            c[4 * r + k] = sum;
        }
    }
    c[12] = c[13] = c[14] = 0.0f;
    c[15] = 1.0f;
}

// Adds to out and doesn't set it, so the weighted results of several joints can be summed. The
// caller clears out first.
void TransformByBlock(const float* m, const float* p, float weight, float* out) {
    for (int32_t r = 0; r < 3; r++) {
        out[r] += weight * (m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3]);
    }
}

}  // namespace

// Skins the trace vertices on the processor and leaves the joint blocks for LoadJointParameters.
// It needs room for 16 floats in blocks for each transform, or for one block in a static batch,
// and for silTraceVertexCount entries in out. mins and maxs are widened and not reset, so they can
// gather several batches.
void wzMD5WPrimBatch::SkinSilTraceVertices(hxVec4* out, hxVec3& mins, hxVec3& maxs, wzVertexBuffer& silTraceVerts,
                                           const hxJointMat* invertedBindPose, const hxJointMat* entityJoints,
                                           float* blocks) const {
    const int32_t blockCount = transforms != nullptr ? transformCount : 1;
    for (int32_t k = 0; k < blockCount; k++) {
        const int32_t joint = transforms != nullptr ? transforms[k] : 0;
        // The inverted bind pose is applied first and takes a vertex into the joint's space; the
        // entity's joint then places it in the current pose. The blocks are written even when
        // there are no vertices to skin.
        ComposeJointBlock(blocks + 16 * k, entityJoints[joint], invertedBindPose[joint]);
    }
    const int32_t count = silTraceVertexCount;
    if (count <= 0) return;
    const wzVertexLayout& format = silTraceVerts.format;

    // Positions as four floats (w 1), read in whatever type the buffer keeps them.
    std::vector<float> positions(4 * static_cast<size_t>(count));
    void* at = nullptr;
    int32_t stride = 0;
    // Without readable positions, out and the bounds stay as they were, although the blocks are
    // already filled.
    if (!format.Has(wzComponent::Position) ||
        !silTraceVerts.LockPosition(silTraceFirstVertex, count, wzVertexBuffer::LockRead, &at, &stride)) {
        return;
    }
    const float fill[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    wzConvertVertexComponent(positions.data(), 16, wzComponentType::Float, 4, at, stride,
                             format.componentTypes[wzComponent::Position], format.PositionDimension(), count, nullptr,
                             fill, false);
    silTraceVerts.Unlock();

    // Local joint numbers, one byte each in memory order, as the converters write them.
    std::vector<uint8_t> joints(4 * static_cast<size_t>(count), 0);
    if (format.Has(wzComponent::BlendIndex) &&
        silTraceVerts.LockBlendIndex(silTraceFirstVertex, count, wzVertexBuffer::LockRead, &at, &stride)) {
        for (int32_t i = 0; i < count; i++) {
            std::memcpy(&joints[4 * static_cast<size_t>(i)], static_cast<const uint8_t*>(at) + static_cast<ptrdiff_t>(i) * stride, 4);
        }
        silTraceVerts.Unlock();
    }
    // Weights: the stored ones, and the last of the transforms as what they leave of 1, as the
    // vertex programs blend them. A layout with one to three stored weights is blended too, not
    // moved by its first joint alone: traces and shadows then sit where the mesh is drawn.
    const int32_t stored = format.Has(wzComponent::BlendWeight) ? format.WeightCount() : 0;
    // Three stored weights in a layout with four transforms give four influences. With no stored
    // weights there is one influence, the first joint. The limit of 4 matches the four joint
    // numbers and weights kept for each vertex.
    const int32_t influences = stored > 0 ? std::min<int32_t>(4, std::max(stored, format.TransformCount())) : 1;
    std::vector<float> weights(4 * static_cast<size_t>(count), 0.0f);
    if (stored > 0 &&
        silTraceVerts.LockBlendWeight(silTraceFirstVertex, count, wzVertexBuffer::LockRead, &at, &stride)) {
        wzConvertVertexComponent(weights.data(), 16, wzComponentType::Float, stored, at, stride,
                                 format.componentTypes[wzComponent::BlendWeight], stored, count, nullptr, nullptr,
                                 false);
        silTraceVerts.Unlock();
        if (influences > stored) {
            for (int32_t i = 0; i < count; i++) {
                float* w = &weights[4 * static_cast<size_t>(i)];
                float sum = 0.0f;
                for (int32_t k = stored - 1; k >= 0; k--) sum += w[k];
                // Stored weights of 0.5, 0.3 and 0.1 leave 0.1 for the last joint. influences is
                // at most 4, so stored is at most 3 here and the slot exists.
                w[stored] = 1.0f - sum;
            }
        }
    }

    for (int32_t i = 0; i < count; i++) {
        const float* p = &positions[4 * static_cast<size_t>(i)];
        float result[3] = {0.0f, 0.0f, 0.0f};
        for (int32_t k = 0; k < influences; k++) {
            // A single influence takes the full weight, whatever the weight array holds.
            const float w = influences == 1 ? 1.0f : weights[4 * static_cast<size_t>(i) + static_cast<size_t>(k)];
            if (influences > 1 && w == 0.0f) continue;
            // A local number beyond the list (a hand-edited file) follows the batch's first joint.
            const int32_t local = joints[4 * static_cast<size_t>(i) + static_cast<size_t>(k)];
            TransformByBlock(blocks + 16 * (local < blockCount ? local : 0), p, w, result);
        }
        out[i].Set(result[0], result[1], result[2], 1.0f);
        for (int32_t a = 0; a < 3; a++) {
            mins[a] = std::min(mins[a], result[a]);
            maxs[a] = std::max(maxs[a], result[a]);
        }
    }
}

// Writes the batch as a plain surface in its current pose. The drawn vertices are copied as
// stored, then their positions are replaced by the skinned trace positions. Normals and tangents
// stay as the buffer has them.
void wzMD5WPrimBatch::WriteSkinnedSurface(hxDrawVert* out, int32_t* indexes, const hxVec4* positions,
                                          wzVertexBuffer& drawVerts, wzIndexBuffer& drawIndexes,
                                          wzIndexBuffer& silTraceIndexes, int32_t base) const {
    if (drawVertexCount <= 0 || drawTriangleCount <= 0) return;
    WriteDrawVerts(out, drawVerts);
    IndexRun drawn(drawIndexes, drawFirstIndex, 3 * drawTriangleCount);
    IndexRun merged(silTraceIndexes, silTraceFirstIndex, 3 * silTraceTriangleCount);
    // Positions can be matched only where both lists have the corner. Drawn triangles past the
    // trace list still get their indexes.
    const int32_t corners = 3 * std::min(drawTriangleCount, silTraceTriangleCount);
    for (int32_t p = 0; p < 3 * drawTriangleCount; p++) {
        // An index below drawFirstVertex wraps to a huge number here, so the one comparison with
        // drawVertexCount rejects both ends.
        const uint32_t local = drawn[p] - static_cast<uint32_t>(drawFirstVertex);
        indexes[p] = static_cast<int32_t>(local + static_cast<uint32_t>(base));
        if (p >= corners || local >= static_cast<uint32_t>(drawVertexCount)) continue;
        const uint32_t s = merged[p];
        if (s >= static_cast<uint32_t>(silTraceVertexCount)) continue;
        out[local].position.Set(positions[s].x, positions[s].y, positions[s].z);
    }
}

// Turns each quad, two triangles in a row in the list, about its long axis so that it faces the
// viewer. The two shortest edges are taken as the quad's ends, and their corners are set anew on
// either side of the edge's middle. viewOrigin must be in the same space as positions.
void wzMD5WPrimBatch::TubeDeform(hxDrawVert* out, int32_t* indexes, const hxVec3& viewOrigin, const hxVec4* positions,
                                 wzVertexBuffer& drawVerts, wzIndexBuffer& drawIndexes, wzIndexBuffer& silTraceIndexes,
                                 int32_t base) const {
    // The edges of the two triangles as pairs of the quad's six corners. The shared diagonal is in
    // here twice, so the method counts on both ends being shorter than it.
    static constexpr int32_t kEdges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}};
    if (drawVertexCount <= 0 || drawTriangleCount <= 0 || silTraceVertexCount <= 0) return;
    WriteDrawVerts(out, drawVerts);
    IndexRun drawn(drawIndexes, drawFirstIndex, 3 * drawTriangleCount);
    IndexRun merged(silTraceIndexes, silTraceFirstIndex, 3 * silTraceTriangleCount);
    const int32_t corners = 3 * std::min(drawTriangleCount, silTraceTriangleCount);
    const int32_t last = silTraceVertexCount - 1;
    for (int32_t p = 0; p < 3 * drawTriangleCount; p++) {
        // The indexes are complete before any quad is touched, so triangles that form no full quad
        // are still written, with their stored positions.
        indexes[p] = static_cast<int32_t>(drawn[p] - static_cast<uint32_t>(drawFirstVertex) + static_cast<uint32_t>(base));
    }
    // Goes on while six whole corners remain in both lists; a single triangle left at the end is
    // not deformed.
    for (int32_t q = 0; 6 * q + 6 <= corners; q++) {
        uint32_t local[6];
        hxVec3 pos[6];
        for (int32_t k = 0; k < 6; k++) {
            local[k] = drawn[6 * q + k] - static_cast<uint32_t>(drawFirstVertex);
            const int32_t v = std::min(static_cast<int32_t>(merged[6 * q + k]), last);
            pos[k].Set(positions[v].x, positions[v].y, positions[v].z);
        }
        float lengths[2] = {999999.0f, 999999.0f};
        int32_t nums[2] = {0, 0};
        for (int32_t e = 0; e < 6; e++) {
            const float l = (pos[kEdges[e][0]] - pos[kEdges[e][1]]).Length();
            // Keeps the two shortest edges. A new shortest pushes the old one into second place.
            // For ends of equal length 2, the first takes slot 0 and the second fails this test
            // but enters slot 1 below.
            if (l < lengths[0]) {
                nums[1] = nums[0];
                lengths[1] = lengths[0];
                nums[0] = e;
                lengths[0] = l;
            } else if (l < lengths[1]) {
                nums[1] = e;
                lengths[1] = l;
            }
        }
        hxVec3 mid[2];
        for (int32_t j = 0; j < 2; j++) mid[j] = (pos[kEdges[nums[j]][0]] + pos[kEdges[nums[j]][1]]) * 0.5f;
        const hxVec3 major = mid[1] - mid[0];
        for (int32_t j = 0; j < 2; j++) {
            const uint32_t i1 = local[kEdges[nums[j]][0]], i2 = local[kEdges[nums[j]][1]];
            // At right angles to both the long axis and the line of sight, so the quad shows its
            // full width to the viewer.
            hxVec3 minor = major.Cross(mid[j] - viewOrigin);
            minor.Normalize();
            // Half the end's length to each side keeps the width: an end of length 2 has its
            // corners 1 away from the middle.
            const hxVec3 offset = minor * (0.5f * lengths[j]);
            // Round a quad the two end edges run in opposite directions. Without the change of
            // sign the second end would be swapped and the quad would twist.
            const float sign = j == 0 ? 1.0f : -1.0f;
            if (i1 < static_cast<uint32_t>(drawVertexCount)) out[i1].position = mid[j] + offset * sign;
            if (i2 < static_cast<uint32_t>(drawVertexCount)) out[i2].position = mid[j] - offset * sign;
        }
    }
}

// The text and its binary token form are read alike.
template bool wzMD5WPrimBatch::Parse(hxLexer&);
// The body of Parse is in this file, so a further lexer type needs its own instantiation here to
// link.
template bool wzMD5WPrimBatch::Parse(hxBinaryLexer&);
