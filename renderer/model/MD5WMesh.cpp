// wzMD5WMesh: the "Mesh" block with the checks of every range it names, building from triangle
// surfaces and from skinned vertices (batches of at most 25 joints), and the per-batch walks.
#include "renderer/model/MD5WMesh.h"

#include "baselib/Lib.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Joint.h"
#include "baselib/text/BinaryLexer.h"
#include "baselib/text/Lexer.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/File.h"
#include "renderer/RenderDefs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/image/Material.h"
#include "renderer/model/Model.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/SurfaceTrace.h"
#include "renderer/world/TriSurface.h"
#include "sys/QGL.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

// Resets the fields to the state of a mesh that has not been built, where -1 stands for "no
// buffer", "no level of detail" and "no surface number". The batches pointer is dropped without
// being freed, so a mesh that owns an array has to go through Release instead. Clearing the bounds
// leaves their minimum above their maximum, which Write and InitStaticSurface test to tell that
// none were given.
void wzMD5WMesh::Clear() {
    bounds.Clear();
    model = nullptr;
    material = nullptr;
    nextInList = nullptr;
    batches = nullptr;
    meshIndex = 0;
    silTraceVertexCount = silTraceIndexCount = silTraceTriangleCount = 0;
    silEdgeCount = 0;
    drawVertexCount = drawIndexCount = drawTriangleCount = 0;
    silTraceVertexBuffer = silTraceIndexBuffer = -1;
    drawVertexBuffer = drawIndexBuffer = -1;
    shadowVertexBuffer = shadowIndexBuffer = -1;
    levelOfDetail = -1;
    transformCount = 0;
    batchCount = 0;
    surfaceNumber = -1;
    buffersBound = false;
}

// The mesh owns its batch array and frees it here before Clear would lose the pointer. Buffers,
// edges and material are left alone: they are reached through the model or were handed in. Calling
// it twice does no harm, since deleting a null array does nothing.
void wzMD5WMesh::Release() {
    delete[] batches;
    batches = nullptr;
    Clear();
}

// Rebuilds the mesh totals from the batches. The sums start from zero, so it can be run again
// after the batches change. Index totals follow from triangles: batches of 10 and 4 triangles give
// 14 triangles and 42 indexes. Surfaces and the walks below size and step their arrays by these
// numbers, so a batch altered later needs another call.
void wzMD5WMesh::ComputeTotals() {
    silTraceVertexCount = silTraceIndexCount = silTraceTriangleCount = silEdgeCount = 0;
    drawVertexCount = drawIndexCount = drawTriangleCount = 0;
    int32_t transforms = 0;
    for (int32_t b = 0; b < batchCount; b++) {
        const wzMD5WPrimBatch& batch = batches[b];
        silTraceVertexCount += batch.silTraceVertexCount;
        silTraceIndexCount += 3 * batch.silTraceTriangleCount;
        silTraceTriangleCount += batch.silTraceTriangleCount;
        silEdgeCount += batch.silEdgeCount;
        drawVertexCount += batch.drawVertexCount;
        drawIndexCount += 3 * batch.drawTriangleCount;
        drawTriangleCount += batch.drawTriangleCount;
        transforms += batch.transformCount;
    }
    // The sum is formed in 32 bits and narrowed once at the end, so the mesh total has to fit 16
    // bits.
    transformCount = static_cast<int16_t>(transforms);
}

// ---------------------------------------------------------------------------------------------
// The text block

template <class Lexer>
bool wzMD5WMesh::Parse(wzMD5WBufferSet* owner, Lexer& lexer) {
    // A mesh that was already filled is emptied first. Testing batches as well as model matters: a
    // parse that failed half way leaves its batch array behind with model still null, and this is
    // where that array gets freed.
    if (model != nullptr || batches != nullptr) Release();
    if (!lexer.RequireString("{")) return false;
    hxToken token;
    if (!lexer.ReadToken(&token)) {
        lexer.Error("Expected keyword.");
        return false;
    }
    // Optional keyword. When it is present the next token is fetched at once, so the Material test
    // below sees the right token in both cases; the optional parts further down use the same
    // one-token lookahead.
    if (token.CompareNoCase("LevelOfDetail") == 0) {
        levelOfDetail = static_cast<int16_t>(lexer.ParseInt());
        if (lexer.HadError() || !lexer.ExpectAnyToken(&token)) return false;
    }
    if (token.CompareNoCase("Material") != 0) {
        lexer.Error("Expected Material keyword.");
        return false;
    }
    if (!lexer.ExpectAnyToken(&token)) return false;
    material = declManager != nullptr ? declManager->FindMaterial(token.Text(), true) : nullptr;
    if (!lexer.ReadToken(&token)) {
        lexer.Error("Expected SilhouetteEdge, SilTracePrimBatch or DrawPrimBatch keyword.");
        return false;
    }
    // Without an owner both counts are 0, so the range test below lets through nothing but -1.
    // With two vertex buffers the accepted numbers are -1, 0 and 1.
    const int32_t vertexBuffers = owner != nullptr ? owner->VertexBufferCount() : 0;
    const int32_t indexBuffers = owner != nullptr ? owner->IndexBufferCount() : 0;
    const struct {
        const char* keyword;
        int16_t* vertex;
        int16_t* index;
    } roles[3] = {{"SilTraceBuffers", &silTraceVertexBuffer, &silTraceIndexBuffer},
                  {"DrawBuffers", &drawVertexBuffer, &drawIndexBuffer},
                  {"ShadowVolumeBuffers", &shadowVertexBuffer, &shadowIndexBuffer}};
    // The three optional statements are tried in table order, and the token moves on after a
    // match. A file may therefore leave some out but not swap or repeat them: DrawBuffers after
    // ShadowVolumeBuffers is still the current token when the loop ends, and the PrimBatch test
    // refuses it.
    for (const auto& role : roles) {
        if (token.CompareNoCase(role.keyword) != 0) continue;
        const int32_t vertex = lexer.ParseInt();
        const int32_t index = lexer.ParseInt();
        if (lexer.HadError()) return false;
        // A negative index names no buffer; anything else must name one the model has.
        if (vertex >= vertexBuffers || index >= indexBuffers || vertex < -1 || index < -1) {
            lexer.Error("Invalid buffer reference by %s statement", role.keyword);
            return false;
        }
        *role.vertex = static_cast<int16_t>(vertex);
        *role.index = static_cast<int16_t>(index);
        if (!lexer.ExpectAnyToken(&token)) return false;
    }
    if (token.CompareNoCase("PrimBatch") != 0) {
        lexer.Error("Expected PrimBatch keyword.");
        return false;
    }
    if (!lexer.RequireString("[")) return false;
    const int32_t count = lexer.ParseInt();
    if (lexer.HadError() || !lexer.RequireString("]") || !lexer.RequireString("{")) return false;
    // batchCount is a 16-bit field, so 32767 is the largest count it can hold. The test stands
    // before the allocation and the narrowing cast, so neither sees a negative or an oversized
    // number.
    if (count < 0 || count > 0x7FFF) {
        lexer.Error("Invalid primitive batch count");
        return false;
    }
    // At least one element is allocated, so a mesh with zero batches still has a non-null array.
    // The nothrow form returns null on failure, which is what makes the test below meaningful.
    batches = new (std::nothrow) wzMD5WPrimBatch[static_cast<size_t>(count > 0 ? count : 1)];
    if (batches == nullptr) {
        lexer.Error("Out of memory");
        return false;
    }
    // Stored before the batches are read. If one of them fails to parse, the array and its length
    // still agree until Release frees it.
    batchCount = static_cast<int16_t>(count);
    for (int32_t b = 0; b < count; b++) {
        if (!lexer.RequireString("PrimBatch") || !batches[b].Parse(lexer)) return false;
    }
    if (!lexer.RequireString("}")) return false;
    if (!lexer.ReadToken(&token)) {
        lexer.Error("couldn't find expected '}'");
        return false;
    }
    // Bounds are optional and come as six numbers, the minimum corner first and then the maximum.
    // Without them the mesh keeps its cleared bounds, and InitStaticSurface measures the positions
    // instead when it can reach them.
    if (token.CompareNoCase("Bounds") == 0) {
        float b[6];
        for (float& value : b) value = lexer.ParseFloat();
        if (lexer.HadError()) return false;
        bounds[0].Set(b[0], b[1], b[2]);
        bounds[1].Set(b[3], b[4], b[5]);
        if (!lexer.ExpectAnyToken(&token)) return false;
    }
    if (token != "}") {
        lexer.Error("couldn't find expected '}'");
        return false;
    }
    // The lookups below take just a buffer number, so the owner is stored before them. A failed
    // check sets it back to null, and a mesh that was refused then does not look attached to a
    // model.
    model = owner;

    // Batches name ranges the copies and draws read without further tests: a file that names
    // more than its buffers, edges or joints hold is refused here.
    for (int32_t b = 0; b < batchCount; b++) {
        const wzMD5WPrimBatch& batch = batches[b];
        // The first fault found is kept as a message; null means the batch passed. Buffers the
        // mesh does not name are looked up with -1, and a missing owner counts as having no edges
        // and no joints.
        const char* fault = batch.CheckRanges(Vertexes(silTraceVertexBuffer), Indexes(silTraceIndexBuffer),
                                              Vertexes(drawVertexBuffer), Indexes(drawIndexBuffer),
                                              Vertexes(shadowVertexBuffer), Indexes(shadowIndexBuffer),
                                              owner != nullptr ? owner->SilEdgeCount() : 0,
                                              owner != nullptr ? owner->jointCount : 0);
        // A triangle number equal to the batch's triangle count is the open-edge sentinel: the
        // facing flags always hold one more entry (set) past the last triangle.
        for (int32_t e = batch.firstSilEdge; fault == nullptr && e < batch.firstSilEdge + batch.silEdgeCount; e++) {
            const int32_t* edge = owner->Edges().data() + 4 * static_cast<size_t>(e);
            if (edge[0] < 0 || edge[0] > batch.silTraceTriangleCount || edge[1] < 0 ||
                edge[1] > batch.silTraceTriangleCount || edge[2] < 0 || edge[2] >= batch.silTraceVertexCount ||
                edge[3] < 0 || edge[3] >= batch.silTraceVertexCount) {
                fault = "primitive batch silhouette edge out of range";
            }
        }
        if (fault != nullptr) {
            model = nullptr;
            lexer.Error("%s", fault);
            return false;
        }
    }
    // Summed only once every batch's counts are bounded by the buffers they name.
    ComputeTotals();

    // Derived contents: what a compressed export left out is rebuilt from what it kept.
    wzVertexBuffer* silVerts = Vertexes(silTraceVertexBuffer);
    wzIndexBuffer* silIndexes = Indexes(silTraceIndexBuffer);
    if (silVerts != nullptr && silIndexes != nullptr) {
        wzVertexBuffer* drawVerts = Vertexes(drawVertexBuffer);
        wzIndexBuffer* drawIndexes = Indexes(drawIndexBuffer);
        // Silhouette positions are rebuilt from the draw vertices when the file left out the
        // former but kept the latter. If neither was stored there is nothing to copy from, and the
        // silhouette buffer stays as it is.
        if (drawVerts != nullptr && drawIndexes != nullptr &&
            (silVerts->flags & wzVertexBuffer::ContentsNotStored) != 0 &&
            (drawVerts->flags & wzVertexBuffer::ContentsNotStored) == 0) {
            for (int32_t b = 0; b < batchCount; b++) batches[b].CopySilTraceFromDraw(*silVerts, *silIndexes, *drawVerts, *drawIndexes);
        }
        // Has to follow the silhouette step, because the shadow vertices are built from silVerts,
        // which may have been filled just above. Done in the other order, they would be made from
        // contents not yet restored.
        wzVertexBuffer* shadowVerts = Vertexes(shadowVertexBuffer);
        if (shadowVerts != nullptr && (shadowVerts->flags & wzVertexBuffer::ContentsNotStored) != 0) {
            for (int32_t b = 0; b < batchCount; b++) batches[b].BuildShadowVertices(*shadowVerts, *silVerts);
        }
    }
    return true;
}

// Writes the block in the order Parse expects, since Parse accepts the optional statements in one
// sequence. Fields still at their cleared value are left out. The indent of the caller is carried
// one level deeper for the statements and two for the batches.
void wzMD5WMesh::Write(hxFile* file, const char* indent) const {
    const std::string inner = std::string(indent) + "\t";
    const std::string batchIndent = inner + "\t";
    file->WriteFloatString("%sMesh\n", indent);
    file->WriteFloatString("%s{\n", indent);
    if (levelOfDetail != -1) file->WriteFloatString("%sLevelOfDetail %d\n", inner.c_str(), levelOfDetail);
    if (material != nullptr) file->WriteFloatString("%sMaterial \"%s\"\n", inner.c_str(), material->GetName());
    // One valid number is enough to write the pair. The missing one goes out as -1, which Parse
    // takes as "names no buffer".
    if (silTraceVertexBuffer >= 0 || silTraceIndexBuffer >= 0) {
        file->WriteFloatString("%sSilTraceBuffers %d %d\n", inner.c_str(), silTraceVertexBuffer, silTraceIndexBuffer);
    }
    if (drawVertexBuffer >= 0 || drawIndexBuffer >= 0) {
        file->WriteFloatString("%sDrawBuffers %d %d\n", inner.c_str(), drawVertexBuffer, drawIndexBuffer);
    }
    if (shadowVertexBuffer >= 0 || shadowIndexBuffer >= 0) {
        file->WriteFloatString("%sShadowVolumeBuffers %d %d\n", inner.c_str(), shadowVertexBuffer, shadowIndexBuffer);
    }
    file->WriteFloatString("%sPrimBatch[ %d ]\n", inner.c_str(), batchCount);
    file->WriteFloatString("%s{\n", inner.c_str());
    for (int32_t b = 0; b < batchCount; b++) batches[b].Write(file, batchIndent.c_str());
    file->WriteFloatString("%s}\n", inner.c_str());
    // Cleared bounds have their minimum above their maximum. Comparing x is enough to recognise
    // them, and leaving the line out lets a reader of the file see that none were given.
    if (!(bounds[0][0] > bounds[1][0])) {
        file->WriteFloatString("%sBounds %f %f %f  %f %f %f\n", inner.c_str(), bounds[0][0], bounds[0][1], bounds[0][2],
                               bounds[1][0], bounds[1][1], bounds[1][2]);
    }
    file->WriteFloatString("%s}\n", indent);
}

// ---------------------------------------------------------------------------------------------
// Building

void wzMD5WMesh::InitFromTriangleSurface(wzMD5WBufferSet* owner, const hxModelSurface& surface,
                                         const int32_t* representatives, const wzMD5WMeshBuffers& buffers) {
    if (model != nullptr || batches != nullptr) Release();
    const hxTriangleSurface* tri = surface.geometry;
    model = owner;
    material = surface.material;
    silTraceVertexBuffer = static_cast<int16_t>(buffers.silTraceVertex);
    silTraceIndexBuffer = static_cast<int16_t>(buffers.silTraceIndex);
    drawVertexBuffer = static_cast<int16_t>(buffers.drawVertex);
    drawIndexBuffer = static_cast<int16_t>(buffers.drawIndex);
    shadowVertexBuffer = static_cast<int16_t>(buffers.shadowVertex);
    // Separate shadow indexes belong to a ready-made shadow volume. A surface without shadowVerts
    // gets -1 here even if the caller offered a buffer.
    shadowIndexBuffer = static_cast<int16_t>(tri != nullptr && tri->shadowVerts != nullptr ? buffers.shadowIndex : -1);
    batches = new (std::nothrow) wzMD5WPrimBatch[1];
    if (batches == nullptr) {
        hxLib::commonService->Error("Out of memory");
        return;
    }
    batchCount = 1;
    wzMD5WPrimBatch& batch = batches[0];
    // One transform and no joint list: InstantiateSkinnedSurface treats a batch like this as
    // needing one matrix block, for joint 0.
    batch.SetTransforms(nullptr, 1);
    // A surface without geometry still ends as a valid mesh with one empty batch and zero totals,
    // so later walks need no special case for it.
    if (tri == nullptr || tri->numVerts <= 0 || tri->numIndexes <= 0) {
        ComputeTotals();
        return;
    }
    const int32_t triangles = tri->numIndexes / 3;
    // Maps a source vertex to its silhouette vertex within the batch. It stays empty if the
    // silhouette part is skipped, and the edge step at the end uses that as its sign that edges
    // cannot be renumbered.
    std::vector<int32_t> remap;
    wzVertexBuffer* silVerts = Vertexes(silTraceVertexBuffer);
    wzIndexBuffer* silIndexes = Indexes(silTraceIndexBuffer);
    if (tri->verts != nullptr && silVerts != nullptr && silIndexes != nullptr) {
        remap.assign(static_cast<size_t>(tri->numVerts), 0);
        // The start is recorded before the copy that begins there. The copy returns how many
        // distinct positions it wrote and fills remap on the way, so the index copy has to come
        // after it.
        batch.silTraceFirstVertex = silVerts->usedCount;
        batch.silTraceVertexCount =
            silVerts->CopyUniquePositions(remap.data(), silVerts->usedCount, tri->numVerts, representatives, tri->verts);
        batch.silTraceFirstIndex = silIndexes->usedCount;
        // The last argument is 0 because silhouette indexes stay relative to their batch;
        // WriteSilTraceIndexes adds the batch's offset when it needs mesh-wide numbers. The draw
        // indexes below are handed the first draw vertex instead, as they address the shared
        // buffer directly.
        silIndexes->CopyRemappedIndexes(silIndexes->usedCount, tri->numIndexes, remap.data(), tri->indexes, 0);
        batch.silTraceTriangleCount = triangles;
    }
    wzVertexBuffer* drawVerts = Vertexes(drawVertexBuffer);
    wzIndexBuffer* drawIndexes = Indexes(drawIndexBuffer);
    if (tri->verts != nullptr && drawVerts != nullptr && drawIndexes != nullptr) {
        const int32_t first = drawVerts->usedCount;
        drawVerts->CopyDrawVertices(first, tri->numVerts, tri->verts);
        batch.drawFirstVertex = first;
        batch.drawVertexCount = tri->numVerts;
        batch.drawFirstIndex = drawIndexes->usedCount;
        drawIndexes->CopyIndexes(drawIndexes->usedCount, tri->numIndexes, tri->indexes, first);
        batch.drawTriangleCount = triangles;
    }
    if (wzVertexBuffer* shadowVerts = Vertexes(shadowVertexBuffer)) {
        const int32_t first = shadowVerts->usedCount;
        // With ordinary vertices the shadow part holds two vertices for each silhouette position,
        // so 40 distinct positions take 80. That count comes from the silhouette block above,
        // which must therefore have run already.
        if (tri->verts != nullptr) {
            shadowVerts->CopyShadowDrawVertices(first, tri->numVerts, representatives, tri->verts);
            batch.shadowFirstVertex = first;
            batch.shadowVertexCount = 2 * batch.silTraceVertexCount;
        } else if (tri->shadowVerts != nullptr) {
            shadowVerts->CopyShadowVertices(first, tri->numVerts, &tri->shadowVerts[0][0]);
            batch.shadowFirstVertex = first;
            batch.shadowVertexCount = tri->numVerts;
            if (wzIndexBuffer* shadowIndexes = Indexes(shadowIndexBuffer)) {
                batch.shadowFirstIndex = shadowIndexes->usedCount;
                shadowIndexes->CopyIndexes(shadowIndexes->usedCount, tri->numIndexes, tri->indexes, first);
            }
            batch.shadowTriangleCount = triangles;
            batch.shadowTriangleCountNoCaps = tri->numIndexesNoCaps / 3;
            batch.shadowCapPlaneBits = tri->capPlaneBits;
        }
    }
    // Edge vertices go through remap because the silhouette part merged vertices that share a
    // position. Triangle numbers need no change, since the single batch starts at triangle 0.
    if (tri->verts != nullptr && tri->numSilEdges > 0 && !remap.empty() && owner != nullptr) {
        batch.firstSilEdge = owner->SilEdgeCount();
        for (int32_t e = 0; e < tri->numSilEdges; e++) {
            const hxSilEdge& edge = tri->silEdges[e];
            owner->Edges().insert(owner->Edges().end(),
                                   {edge.tri1, edge.tri2, remap[static_cast<size_t>(edge.vert1)],
                                    remap[static_cast<size_t>(edge.vert2)]});
        }
        batch.silEdgeCount = tri->numSilEdges;
    }
    ComputeTotals();
    bounds = tri->bounds;
}

namespace {

// Joint k of a skinned vertex counts when its weight is positive; the first whenever it is not 0.
bool JointCounts(const wzMD5WSkinnedVertex& v, int32_t k) { return k == 0 ? v.weights[0] != 0.0f : v.weights[k] > 0.0f; }

// Batching: a triangle joins the current batch while the batch's distinct joints stay below 26;
// the answer is the first triangle of each batch.
std::vector<int32_t> PartitionSkinnedBatches(const wzMD5WSkinnedVertex* verts, int32_t vertexCount,
                                             const int32_t* indexes, int32_t indexCount) {
    // The flag array below is indexed by joint number, so the largest joint that counts decides
    // its size. Joints of zero weight are skipped both here and in the lookup, which keeps the two
    // in step.
    int32_t maxJoint = 0;
    for (int32_t v = 0; v < vertexCount; v++) {
        for (int32_t k = 0; k < 4; k++) {
            if (JointCounts(verts[v], k) && verts[v].joints[k] > maxJoint) maxJoint = verts[v].joints[k];
        }
    }
    std::vector<int32_t> batchStarts;
    std::vector<char> seen(static_cast<size_t>(maxJoint) + 1, 0);
    int32_t count = 0;
    std::vector<int32_t> fresh;
    // Collects in fresh the joints of triangle t that the current batch does not have yet. The
    // search through fresh itself keeps a joint shared by two corners from counting twice.
    auto freshJoints = [&](int32_t t) {
        fresh.clear();
        for (int32_t c = 0; c < 3; c++) {
            const wzMD5WSkinnedVertex& v = verts[indexes[3 * t + c]];
            for (int32_t k = 0; k < 4; k++) {
                if (!JointCounts(v, k) || v.joints[k] < 0) continue;
                const int32_t joint = v.joints[k];
                if (seen[static_cast<size_t>(joint)] == 0 && std::find(fresh.begin(), fresh.end(), joint) == fresh.end()) {
                    fresh.push_back(joint);
                }
            }
        }
    };
    for (int32_t t = 0; t < indexCount / 3; t++) {
        freshJoints(t);
        // With 24 joints in the batch, a triangle bringing one new joint makes 25 and joins, while
        // one bringing two makes 26 and opens a new batch. A triangle names at most 12 joints, so
        // the first triangle of a batch fits whatever it uses. Order matters here: batches are
        // runs of consecutive triangles, not a search for the best grouping.
        if (batchStarts.empty() || count + static_cast<int32_t>(fresh.size()) >= 26) {
            batchStarts.push_back(t);
            std::fill(seen.begin(), seen.end(), 0);
            count = 0;
            // The first triangle of a batch counts every joint it uses, the previous batch's too.
            freshJoints(t);
        }
        for (int32_t joint : fresh) seen[static_cast<size_t>(joint)] = 1;
        count += static_cast<int32_t>(fresh.size());
    }
    return batchStarts;
}

}  // namespace

// Tells how many vertices InitFromSkinnedTriangles will write, so that buffers can be sized
// beforehand. It runs the same partition and counts a vertex again for each batch that uses it; a
// change to the batching or to the numbering there has to be matched here.
void wzMD5WMesh::CountSkinnedBatchVertices(const wzMD5WSkinnedVertex* verts, int32_t vertexCount,
                                           const int32_t* indexes, int32_t indexCount, const int32_t* representatives,
                                           int32_t* silTraceVerts, int32_t* drawVerts) {
    *silTraceVerts = *drawVerts = 0;
    const std::vector<int32_t> starts = PartitionSkinnedBatches(verts, vertexCount, indexes, indexCount);
    // The marks hold the number of the last batch that counted a vertex rather than a flag. Moving
    // to the next batch makes the old marks stale by itself, so nothing has to be cleared between
    // batches.
    std::vector<int32_t> drawMark(static_cast<size_t>(vertexCount), -1);
    std::vector<int32_t> repMark(static_cast<size_t>(vertexCount), -1);
    for (size_t b = 0; b < starts.size(); b++) {
        // A batch ends where the next begins. The last one ends at the last whole triangle, so one
        // or two indexes left over are ignored, as in the partition.
        const int32_t end = b + 1 < starts.size() ? 3 * starts[b + 1] : 3 * (indexCount / 3);
        for (int32_t p = 3 * starts[b]; p < end; p++) {
            const int32_t v = indexes[p];
            if (drawMark[static_cast<size_t>(v)] == static_cast<int32_t>(b)) continue;
            drawMark[static_cast<size_t>(v)] = static_cast<int32_t>(b);
            ++*drawVerts;
            // Representatives are looked at just for newly counted vertices, as a repeated vertex
            // brings a representative already marked. For triangles (0,1,2) and (2,1,3), where
            // vertex 3 is represented by 0, the result is 4 draw vertices and 3 silhouette
            // vertices.
            const int32_t rep = representatives[v];
            if (repMark[static_cast<size_t>(rep)] == static_cast<int32_t>(b)) continue;
            repMark[static_cast<size_t>(rep)] = static_cast<int32_t>(b);
            ++*silTraceVerts;
        }
    }
}

// Splits the triangles into batches and, for each, renumbers vertices and joints from 0 in order
// of first use, then appends its silhouette, draw, shadow and edge data to the owner's buffers.
// Because batches are written one after another, their ranges follow each other in the shared
// buffers, and the mesh-wide walks and BorrowSilEdges depend on that. The representatives array
// gives, for a vertex, the number of the vertex that stands for its position.
void wzMD5WMesh::InitFromSkinnedTriangles(wzMD5WBufferSet* owner, const hxMaterial* meshMaterial, int32_t vertexCount,
                                          const wzMD5WSkinnedVertex* verts, const int32_t* indexes, int32_t indexCount,
                                          const int32_t* sourceEdges, int32_t sourceEdgeCount,
                                          const int32_t* representatives, const wzMD5WMeshBuffers& buffers) {
    if (model != nullptr || batches != nullptr) Release();
    model = owner;
    material = meshMaterial;
    silTraceVertexBuffer = static_cast<int16_t>(buffers.silTraceVertex);
    silTraceIndexBuffer = static_cast<int16_t>(buffers.silTraceIndex);
    drawVertexBuffer = static_cast<int16_t>(buffers.drawVertex);
    drawIndexBuffer = static_cast<int16_t>(buffers.drawIndex);
    shadowVertexBuffer = static_cast<int16_t>(buffers.shadowVertex);
    shadowIndexBuffer = -1;
    const int32_t triangles = indexCount / 3;

    // Two limits are needed. maxJoint covers the joints that count and sizes the numbering tables;
    // jointLimit is one past the highest joint a record names at all, zero weights included.
    // jointLimit is at least maxJoint + 1, so copying the smaller map into the larger one below
    // cannot overrun it.
    int32_t maxJoint = 0;
    int32_t jointLimit = 1;
    for (int32_t v = 0; v < vertexCount; v++) {
        for (int32_t k = 0; k < 4; k++) jointLimit = std::max(jointLimit, verts[v].joints[k] + 1);
        for (int32_t k = 0; k < 4; k++) {
            if (JointCounts(verts[v], k) && verts[v].joints[k] > maxJoint) maxJoint = verts[v].joints[k];
        }
    }
    const std::vector<int32_t> batchStarts = PartitionSkinnedBatches(verts, vertexCount, indexes, indexCount);
    batchCount = static_cast<int16_t>(batchStarts.size());
    batches = new (std::nothrow) wzMD5WPrimBatch[batchStarts.empty() ? 1 : batchStarts.size()];
    if (batches == nullptr) {
        batchCount = 0;
        hxLib::commonService->Error("Out of memory");
        return;
    }

    wzVertexBuffer* silVerts = Vertexes(silTraceVertexBuffer);
    wzIndexBuffer* silIndexes = Indexes(silTraceIndexBuffer);
    wzVertexBuffer* drawVerts = Vertexes(drawVertexBuffer);
    wzIndexBuffer* drawIndexes = Indexes(drawIndexBuffer);
    wzVertexBuffer* shadowVerts = Vertexes(shadowVertexBuffer);
    // Remembers which source edges have been stored, so a later batch passes over them quickly and
    // no edge is written twice.
    std::vector<char> edgeTaken(static_cast<size_t>(sourceEdgeCount > 0 ? sourceEdgeCount : 0), 0);

    for (int32_t b = 0; b < batchCount; b++) {
        wzMD5WPrimBatch& batch = batches[b];
        const int32_t firstTriangle = batchStarts[static_cast<size_t>(b)];
        // The last batch runs to the end of the triangle list; the others stop where the next one
        // starts.
        const int32_t endTriangle = b + 1 < batchCount ? batchStarts[static_cast<size_t>(b) + 1] : triangles;
        const int32_t firstIndex = 3 * firstTriangle;
        const int32_t batchIndexes = 3 * (endTriangle - firstTriangle);

        // These tables are made anew for each batch, because numbering restarts at 0 in each one.
        // A vertex or joint used by two batches gets a separate number, and a separate copy, in
        // both. The value -1 means the batch has not met it yet.
        std::vector<int32_t> drawNumber(static_cast<size_t>(vertexCount), -1);
        std::vector<int32_t> repNumber(static_cast<size_t>(vertexCount), -1);   // by representative
        std::vector<int32_t> silNumber(static_cast<size_t>(vertexCount), -1);   // by vertex
        std::vector<int32_t> drawOrder, silOrder, jointOrder;
        std::vector<int32_t> jointMap(static_cast<size_t>(maxJoint) + 1, 0);
        std::vector<char> jointNumbered(static_cast<size_t>(maxJoint) + 1, 0);
        for (int32_t p = firstIndex; p < firstIndex + batchIndexes; p++) {
            const int32_t v = indexes[p];
            if (drawNumber[static_cast<size_t>(v)] >= 0) continue;
            drawNumber[static_cast<size_t>(v)] = static_cast<int32_t>(drawOrder.size());
            drawOrder.push_back(v);
            // Vertices with the same representative share one silhouette vertex. repNumber is what
            // the edges look up, while silNumber repeats the result per vertex so the triangle
            // indexes can be mapped directly.
            const int32_t rep = representatives[v];
            if (repNumber[static_cast<size_t>(rep)] < 0) {
                repNumber[static_cast<size_t>(rep)] = static_cast<int32_t>(silOrder.size());
                silOrder.push_back(rep);
            }
            silNumber[static_cast<size_t>(v)] = repNumber[static_cast<size_t>(rep)];
            // Joints are numbered in the order they are met. If a batch meets joint 7 and then
            // joint 3, jointMap sends 7 to 0 and 3 to 1, and jointOrder becomes {7, 3}, the list
            // handed to SetTransforms. The joint blocks for the batch must be laid out in that
            // same order.
            for (int32_t k = 0; k < 4; k++) {
                const int32_t joint = verts[v].joints[k];
                if (!JointCounts(verts[v], k) || joint < 0 || jointNumbered[static_cast<size_t>(joint)] != 0) continue;
                jointNumbered[static_cast<size_t>(joint)] = 1;
                jointMap[static_cast<size_t>(joint)] = static_cast<int32_t>(jointOrder.size());
                jointOrder.push_back(joint);
            }
        }
        batch.SetTransforms(jointOrder.data(), static_cast<int32_t>(jointOrder.size()));
        // Joints of zero weight are read through the map too: it covers every joint a record names.
        std::vector<int32_t> fullMap(static_cast<size_t>(jointLimit), 0);
        // Entries beyond the copied part stay 0. They belong to joints of zero weight, so the slot
        // they point at does not alter the vertex.
        std::copy(jointMap.begin(), jointMap.end(), fullMap.begin());
        const int32_t silCount = static_cast<int32_t>(silOrder.size());
        const int32_t drawCount = static_cast<int32_t>(drawOrder.size());

        if (silVerts != nullptr && silIndexes != nullptr) {
            batch.silTraceFirstVertex = silVerts->usedCount;
            batch.silTraceVertexCount = silCount;
            silVerts->CopySkinnedVertices(silVerts->usedCount, silCount, silOrder.data(), fullMap.data(), verts, true);
            batch.silTraceFirstIndex = silIndexes->usedCount;
            // The indexes start at the batch's first triangle and are mapped by silNumber with a
            // base of 0, which leaves them relative to the batch. The draw copy below uses
            // drawNumber and passes the batch's first draw vertex as its base.
            silIndexes->CopyRemappedIndexes(silIndexes->usedCount, batchIndexes, silNumber.data(), indexes + firstIndex, 0);
            batch.silTraceTriangleCount = batchIndexes / 3;
        }
        if (drawVerts != nullptr && drawIndexes != nullptr) {
            const int32_t first = drawVerts->usedCount;
            batch.drawFirstVertex = first;
            batch.drawVertexCount = drawCount;
            drawVerts->CopySkinnedVertices(first, drawCount, drawOrder.data(), fullMap.data(), verts, false);
            batch.drawFirstIndex = drawIndexes->usedCount;
            drawIndexes->CopyRemappedIndexes(drawIndexes->usedCount, batchIndexes, drawNumber.data(), indexes + firstIndex,
                                             first);
            batch.drawTriangleCount = batchIndexes / 3;
        }
        // Two shadow vertices per silhouette vertex, in the same order as the silhouette ones,
        // since both copies are driven by silOrder.
        if (shadowVerts != nullptr) {
            batch.shadowFirstVertex = shadowVerts->usedCount;
            batch.shadowVertexCount = 2 * silCount;
            shadowVerts->CopySkinnedShadowVertices(shadowVerts->usedCount, silCount, silOrder.data(), fullMap.data(), verts);
        }
        if (sourceEdgeCount > 0 && owner != nullptr) {
            // Edges are appended to the model's list, so the batch's start is the list's length
            // before the loop. The count is taken afterwards as the difference, because edges that
            // do not belong to this batch are skipped.
            batch.firstSilEdge = owner->SilEdgeCount();
            for (int32_t e = 0; e < sourceEdgeCount; e++) {
                const int32_t* edge = sourceEdges + 4 * static_cast<size_t>(e);
                if (edgeTaken[static_cast<size_t>(e)] != 0) continue;
                // A negative number means the batch does not use that corner at all, and the edge
                // is passed over.
                const int32_t s1 = repNumber[static_cast<size_t>(representatives[edge[2]])];
                const int32_t s2 = repNumber[static_cast<size_t>(representatives[edge[3]])];
                // Facing flags are kept per batch: both triangles must be the batch's own.
                const bool ownTriangles = edge[0] >= firstTriangle && edge[0] < endTriangle &&
                                          edge[1] >= firstTriangle && edge[1] < endTriangle;
                if (s1 < 0 || s2 < 0 || !ownTriangles) continue;
                edgeTaken[static_cast<size_t>(e)] = 1;
                // Triangle numbers are made relative to the batch: in a batch that starts at
                // triangle 40, an edge between triangles 43 and 45 is stored as 3 and 5. The
                // vertices were already turned into the batch's silhouette numbers.
                owner->Edges().insert(owner->Edges().end(), {edge[0] - firstTriangle, edge[1] - firstTriangle, s1, s2});
            }
            batch.silEdgeCount = owner->SilEdgeCount() - batch.firstSilEdge;
        }
    }
    ComputeTotals();
}

// ---------------------------------------------------------------------------------------------
// Per-batch walks

void wzMD5WMesh::DrawBatches(const float* jointBlocks) {
    wzIndexBuffer* drawIndexes = Indexes(drawIndexBuffer);
    // A surface without joint blocks (a model without joints) draws its buffers as they lie.
    for (int32_t b = 0; b < batchCount && drawIndexes != nullptr; b++) {
        if (jointBlocks != nullptr) batches[b].LoadJointParameters(jointBlocks);
        batches[b].DrawDrawList(*drawIndexes);
        if (jointBlocks != nullptr) jointBlocks += 16 * batches[b].transformCount;
    }
    // Cleared after drawing, even if there was no index buffer. BindIndexBuffer is what sets the
    // flag, so the mesh counts as unbound until that is called again.
    buffersBound = false;
}

// Draws chosen triangles instead of whole batches. The list opens with one index count per batch,
// followed by the indexes themselves in batch order. For two batches, {6, 3} and then nine indexes
// make a list of length 11.
void wzMD5WMesh::DrawIndexLists(const float* jointBlocks, const int32_t* lists, int32_t listLength) {
    if (lists != nullptr && listLength >= batchCount) {
        const int32_t* indexes = lists + batchCount;
        int64_t left = listLength - batchCount;
        for (int32_t b = 0; b < batchCount; b++) {
            const int32_t count = lists[b];
            // The remaining length falls from 9 to 3 to 0 in that example. A count that is
            // negative or larger than what is left ends the walk, since the place where the
            // following batches' indexes begin would be unknown too.
            if (count < 0 || count > left) break;
            if (jointBlocks != nullptr) batches[b].LoadJointParameters(jointBlocks);
            batches[b].DrawIndexList(indexes, count);
            indexes += count;
            left -= count;
            if (jointBlocks != nullptr) jointBlocks += 16 * batches[b].transformCount;
        }
    }
    buffersBound = false;
}

// Tells whether the draw data can be used straight from buffer objects. The flag alone is not
// enough: the GL name must also be non-zero, because 0 means no buffer object. With withIndexes
// false, the index buffer is left out of the answer.
bool wzMD5WMesh::DrawBuffersInVideoMemory(bool withIndexes) const {
    const wzVertexBuffer* verts = Vertexes(drawVertexBuffer);
    if (verts == nullptr || (verts->flags & wzVertexBuffer::VideoMemory) == 0 || verts->glBuffer == 0) return false;
    if (!withIndexes) return true;
    const wzIndexBuffer* indexes = Indexes(drawIndexBuffer);
    return indexes != nullptr && (indexes->flags & wzIndexBuffer::VideoMemory) != 0 && indexes->glBuffer != 0;
}

// Draws shadow triangles either from lists made at run time or from the mesh's own shadow index
// buffer. A list starts with two counts per batch, the first without caps and the second with
// them, and the indexes follow. The cap indexes come last in a batch's run, so leaving them out
// just means drawing a shorter run.
void wzMD5WMesh::DrawShadows(const float* jointBlocks, const int32_t* lists, bool withCaps) {
    wzIndexBuffer* shadowIndexes = Indexes(shadowIndexBuffer);
    const int32_t* indexes = lists != nullptr ? lists + 2 * batchCount : nullptr;
    for (int32_t b = 0; b < batchCount; b++) {
        if (lists != nullptr) {
            const int32_t count = withCaps ? lists[2 * b + 1] : lists[2 * b];
            if (count > 0) {
                batches[b].LoadJointParameters(jointBlocks);
                batches[b].DrawShadowIndexList(indexes, count);
            }
            // The step uses the full count whichever was drawn. With counts {12, 18}, drawing
            // without caps takes the first 12 indexes, yet the next batch still begins 18 further
            // on.
            indexes += lists[2 * b + 1];
        } else if (shadowIndexes != nullptr) {
            batches[b].LoadJointParameters(jointBlocks);
            batches[b].DrawShadowVolume(*shadowIndexes, withCaps);
        }
        // Advances also for a batch that drew nothing; otherwise the batches after it would load
        // matrices that belong to an earlier one.
        jointBlocks += 16 * batches[b].transformCount;
    }
    buffersBound = false;
}

// Walks arrays packed batch after batch: facing has an entry per silhouette triangle and cullBits
// one per silhouette vertex, so the two pointers move by different counts. The batches' results
// are added up. Without an index buffer nothing is marked and the answer is 0.
int32_t wzMD5WMesh::MarkCulledTriangles(uint8_t* facing, const uint8_t* cullBits) {
    wzIndexBuffer* silIndexes = Indexes(silTraceIndexBuffer);
    int32_t left = 0;
    for (int32_t b = 0; b < batchCount && silIndexes != nullptr; b++) {
        left += batches[b].MarkCulledTriangles(facing, cullBits, *silIndexes);
        facing += batches[b].silTraceTriangleCount;
        cullBits += batches[b].silTraceVertexCount;
    }
    return left;
}

// Fills one plane per silhouette triangle from posed positions. Output and input are packed in
// batch order, which is why planes moves by triangles and positions by vertices.
void wzMD5WMesh::DeriveTrianglePlanes(hxPlane* planes, const hxVec4* positions) {
    wzIndexBuffer* silIndexes = Indexes(silTraceIndexBuffer);
    for (int32_t b = 0; b < batchCount && silIndexes != nullptr; b++) {
        batches[b].DeriveTrianglePlanes(planes, positions, *silIndexes);
        planes += batches[b].silTraceTriangleCount;
        positions += batches[b].silTraceVertexCount;
    }
}

// Turns the batches' own indexes into one list for the whole mesh by adding the vertices of the
// batches before. If the first batch has 30 silhouette vertices, index 4 of the second becomes 34.
// out needs room for silTraceIndexCount entries.
void wzMD5WMesh::WriteSilTraceIndexes(int32_t* out, int32_t numVerts) {
    wzIndexBuffer* silIndexes = Indexes(silTraceIndexBuffer);
    int32_t base = 0;
    for (int32_t b = 0; b < batchCount && silIndexes != nullptr; b++) {
        const wzMD5WPrimBatch& batch = batches[b];
        for (int32_t i = 0; i < 3 * batch.silTraceTriangleCount; i++) {
            const int32_t local = static_cast<int32_t>(silIndexes->GetIndex(batch.silTraceFirstIndex + i));
            // The inner limit keeps a number too large for its batch from reaching into the next
            // batch's vertices, and the clamp keeps the result within the caller's array.
            // std::clamp requires its lower bound not to exceed the upper, so numVerts must be at
            // least 1 when there are triangles.
            const int32_t v = base + std::min(local, batch.silTraceVertexCount - 1);
            *out++ = std::clamp(v, 0, numVerts - 1);
        }
        base += batch.silTraceVertexCount;
    }
}

// Traces a segment through the batches, handing the same hit to each so that a later batch works
// on from what earlier ones found. The codes and positions are per silhouette vertex and the
// planes per silhouette triangle, all packed in batch order. A trace without either index buffer
// leaves hit untouched.
void wzMD5WMesh::LocalTrace(hxLocalTrace& hit, const hxVec3& start, const hxVec3& end, float radius,
                            const uint8_t* codes, const hxPlane* planes, const hxVec4* positions,
                            const hxMaterial* traceMaterial) {
    wzIndexBuffer* silIndexes = Indexes(silTraceIndexBuffer);
    wzIndexBuffer* drawIndexes = Indexes(drawIndexBuffer);
    wzVertexBuffer* drawVerts = Vertexes(drawVertexBuffer);
    if (silIndexes == nullptr || drawIndexes == nullptr) return;
    int32_t tested = 0;
    int32_t lastHit = -1;
    for (int32_t b = 0; b < batchCount; b++) {
        if (batches[b].LocalTrace(hit, tested, start, end, radius, codes, planes, positions, *silIndexes, *drawIndexes)) {
            lastHit = b;
        }
        codes += batches[b].silTraceVertexCount;
        positions += batches[b].silTraceVertexCount;
        planes += batches[b].silTraceTriangleCount;
    }
    // The material type is looked up once, for the last batch that reported a hit, instead of at
    // each report. It needs the draw vertices; without them the trace material's own type is used,
    // or null if there is no such material.
    if (lastHit >= 0) {
        hit.materialType = drawVerts != nullptr ? batches[lastHit].MaterialTypeAtHit(hit, traceMaterial, *drawVerts)
                                                : (traceMaterial != nullptr ? traceMaterial->GetMaterialType() : nullptr);
    }
}

// Works on one batch, unlike the walks above: facing is handed on as it is, so the caller passes
// the flags of that batch and not of the mesh. The edges come from the model, hence the test for
// it. An unknown batch number gives 0.
int32_t wzMD5WMesh::CreateSilhouetteQuads(int32_t batch, int32_t* out, const uint8_t* facing) {
    if (batch < 0 || batch >= batchCount || model == nullptr) return 0;
    return batches[batch].CreateSilhouetteQuads(out, facing, model->Edges().data());
}

// Counterpart of CreateSilhouetteQuads for the caps, again for a single batch with that batch's
// own flags. It reads the silhouette indexes rather than the model's edges.
int32_t wzMD5WMesh::CreateCapTriangles(int32_t batch, int32_t* out, const uint8_t* facing) {
    wzIndexBuffer* silIndexes = Indexes(silTraceIndexBuffer);
    if (batch < 0 || batch >= batchCount || silIndexes == nullptr) return 0;
    return batches[batch].CreateCapTriangles(out, facing, *silIndexes);
}

// indexPosition is a place in the shared silhouette index buffer, not a number within this mesh.
// The batch that holds it is found by its half-open range: first index 300 with 20 triangles
// covers 300 to 359. A position outside the mesh's batches, or a missing buffer, gives joint 0.
int32_t wzMD5WMesh::NearestJoint(int32_t indexPosition) {
    wzIndexBuffer* silIndexes = Indexes(silTraceIndexBuffer);
    wzVertexBuffer* silVerts = Vertexes(silTraceVertexBuffer);
    if (silIndexes == nullptr || silVerts == nullptr) return 0;
    for (int32_t b = 0; b < batchCount; b++) {
        const wzMD5WPrimBatch& batch = batches[b];
        if (indexPosition >= batch.silTraceFirstIndex &&
            indexPosition < batch.silTraceFirstIndex + 3 * batch.silTraceTriangleCount) {
            return batch.NearestJoint(indexPosition, *silIndexes, *silVerts);
        }
    }
    return 0;
}

// Derives from the first triangle how far the surface moves in model space for one unit of each
// texture coordinate, plus its normal and an origin. The axes are zeroed before the first exit, so
// a false result leaves zero axes and an unwritten origin.
bool wzMD5WMesh::TextureAxis(hxVec3& origin, hxVec3 axis[3], const hxVec4* positions) {
    for (int32_t i = 0; i < 3; i++) axis[i].Zero();
    wzVertexBuffer* drawVerts = Vertexes(drawVertexBuffer);
    wzIndexBuffer* drawIndexes = Indexes(drawIndexBuffer);
    wzIndexBuffer* silIndexes = Indexes(silTraceIndexBuffer);
    if (batchCount <= 0 || drawVerts == nullptr || drawIndexes == nullptr || silIndexes == nullptr) return false;
    // Starts inside out, with the minimum far above the maximum, so the first texture coordinate
    // added replaces both.
    float bounds[2][2] = {{1000000.0f, 1000000.0f}, {-1000000.0f, -1000000.0f}};
    for (int32_t b = 0; b < batchCount; b++) batches[b].AddTexCoordBounds(bounds, *drawVerts);
    // The origin is placed at a whole texture repeat near the middle of the mesh. Coordinates
    // running from 0 to 3 have their middle at 1.5, which gives 1.
    const float sc = std::floor((bounds[0][0] + bounds[1][0]) * 0.5f);
    const float tc = std::floor((bounds[0][1] + bounds[1][1]) * 0.5f);
    hxDrawVert v[3];
    batches[0].TriangleVertices(v, 0, positions, *silIndexes, *drawVerts, *drawIndexes);
    const hxVec3 d1 = v[1].position - v[0].position, d2 = v[2].position - v[0].position;
    const float s1 = v[1].texCoords.x - v[0].texCoords.x, t1 = v[1].texCoords.y - v[0].texCoords.y;
    const float s2 = v[2].texCoords.x - v[0].texCoords.x, t2 = v[2].texCoords.y - v[0].texCoords.y;
    // Twice the signed area of the triangle in texture space, the divisor of the two equations
    // below. Zero means its texture coordinates fall on a line or a point, and no axes can be
    // solved.
    const float area = s1 * t2 - s2 * t1;
    if (area == 0.0f) return false;
    // Example: d1 = (4,0,0) with s1 = 2, t1 = 0 and d2 = (0,2,0) with s2 = 0, t2 = 1. The area is
    // 2, axis[0] becomes (2,0,0) and axis[1] becomes (0,2,0): one unit of s moves 2 along x.
    axis[0] = (d1 * t2 - d2 * t1) / area;
    axis[1] = (d2 * s1 - d1 * s2) / area;
    hxVec3 normal = (v[0].position - v[1].position).Cross(v[2].position - v[1].position);
    const float length = normal.Length();
    // A triangle without extent has a zero normal. It is kept as zero rather than divided by its
    // length.
    if (length != 0.0f) normal = normal / length;
    // Axis-aligned normals are made exact.
    int zeros = 0;
    for (int32_t i = 0; i < 3; i++) zeros += normal[i] == 0.0f ? 1 : 0;
    // With two components at zero the third is set to exactly 1 or -1, removing the rounding left
    // by the division. In the other direction, a component that is exactly 1 or -1 has its two
    // neighbours set to zero.
    for (int32_t i = 0; i < 3; i++) {
        if (zeros == 2 && normal[i] != 0.0f) normal[i] = normal[i] > 0.0f ? 1.0f : -1.0f;
        if (normal[i] == 1.0f || normal[i] == -1.0f) normal[(i + 1) % 3] = normal[(i + 2) % 3] = 0.0f;
    }
    axis[2] = normal;
    // Steps from the first vertex to the point where the texture coordinates are (sc, tc). In the
    // example above, a first vertex at the origin with coordinates (0,0) and a target of (1,0)
    // gives (2,0,0).
    origin = v[0].position + axis[0] * (sc - v[0].texCoords.x) + axis[1] * (tc - v[0].texCoords.y);
    return true;
}

// Joins the batches into one vertex array and one index array. base is the number of the first
// vertex in the caller's array, so a surface can be appended after others, and it grows with the
// vertices written. The caller provides room for drawVertexCount vertices and drawIndexCount
// indexes beyond the pointers.
void wzMD5WMesh::WriteDrawSurface(hxDrawVert* verts, int32_t* indexes, int32_t base) {
    wzVertexBuffer* drawVerts = Vertexes(drawVertexBuffer);
    wzIndexBuffer* drawIndexes = Indexes(drawIndexBuffer);
    if (drawVerts == nullptr || drawIndexes == nullptr) return;
    for (int32_t b = 0; b < batchCount; b++) {
        batches[b].WriteDrawVerts(verts, *drawVerts);
        batches[b].WriteDrawIndexes(indexes, *drawIndexes, base);
        verts += batches[b].drawVertexCount;
        base += batches[b].drawVertexCount;
        indexes += 3 * batches[b].drawTriangleCount;
    }
}

// Same joining walk as WriteDrawSurface, with the positions taken through a 4x4 matrix and the
// colours scaled down and shifted after they are copied out. The shared buffers themselves are not
// changed.
void wzMD5WMesh::WriteProjectedDrawSurface(hxDrawVert* verts, int32_t* indexes, const hxMat4& matrix, int colorShift,
                                           uint8_t colorBias, int32_t base) {
    wzVertexBuffer* drawVerts = Vertexes(drawVertexBuffer);
    wzIndexBuffer* drawIndexes = Indexes(drawIndexBuffer);
    if (drawVerts == nullptr || drawIndexes == nullptr) return;
    for (int32_t b = 0; b < batchCount; b++) {
        batches[b].WriteDrawVerts(verts, *drawVerts);
        for (int32_t v = 0; v < batches[b].drawVertexCount; v++) {
            hxDrawVert& out = verts[v];
            const hxVec4 p = matrix * hxVec4(out.position.x, out.position.y, out.position.z, 1.0f);
            // A w of 0 cannot be divided by, so the vertex goes to the origin. A w of exactly 1
            // skips a division that would change nothing.
            if (p.w == 0.0f) {
                out.position.Set(0.0f, 0.0f, 0.0f);
            } else if (p.w == 1.0f) {
                out.position.Set(p.x, p.y, p.z);
            } else {
                out.position.Set(p.x / p.w, p.y / p.w, p.z / p.w);
            }
            // Applies to every entry of color: 200 with a shift of 1 and a bias of 10 gives 110.
            // The sum is cut to 8 bits and wraps instead of saturating, so 255 with no shift and
            // the same bias gives 9.
            for (uint8_t& c : out.color) c = static_cast<uint8_t>((c >> colorShift) + colorBias);
        }
        batches[b].WriteDrawIndexes(indexes, *drawIndexes, base);
        verts += batches[b].drawVertexCount;
        base += batches[b].drawVertexCount;
        indexes += 3 * batches[b].drawTriangleCount;
    }
}

// Binds the draw vertices as well as the indexes. The vertex format comes from arrays when one is
// given, else from the mesh's own buffer. An index buffer that is not in video memory is not bound
// here.
void wzMD5WMesh::BindIndexBuffer(const wzVertexBuffer* arrays) {
    wzVertexBuffer* drawVerts = Vertexes(drawVertexBuffer);
    if (drawVerts != nullptr) drawVerts->BindForDraw(0, arrays != nullptr ? arrays->format : drawVerts->format);
    wzIndexBuffer* drawIndexes = Indexes(drawIndexBuffer);
    if (drawIndexes != nullptr && (drawIndexes->flags & wzIndexBuffer::VideoMemory) != 0 && qgl.qglBindBufferARB != nullptr) {
        qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, drawIndexes->glBuffer);
    }
    buffersBound = true;
}

// The same for the shadow buffers. It does not set buffersBound, which BindIndexBuffer sets for
// the draw buffers.
void wzMD5WMesh::BindShadowIndexBuffer(const wzVertexBuffer* arrays) {
    wzVertexBuffer* shadowVerts = Vertexes(shadowVertexBuffer);
    if (shadowVerts != nullptr) shadowVerts->BindForDraw(0, arrays != nullptr ? arrays->format : shadowVerts->format);
    wzIndexBuffer* shadowIndexes = Indexes(shadowIndexBuffer);
    if (shadowIndexes != nullptr && (shadowIndexes->flags & wzIndexBuffer::VideoMemory) != 0 &&
        qgl.qglBindBufferARB != nullptr) {
        qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, shadowIndexes->glBuffer);
    }
}

wzVertexBuffer* wzMD5WMesh::GetDrawVertexBuffer() const { return Vertexes(drawVertexBuffer); }
wzVertexBuffer* wzMD5WMesh::GetShadowVertexBuffer() const { return Vertexes(shadowVertexBuffer); }

// ---------------------------------------------------------------------------------------------
// Skinned instances

void wzMD5WMesh::BorrowSilEdges(hxTriangleSurface* tri) const {
    tri->numSilEdges = 0;
    tri->silEdges = nullptr;
    // The whole run has to lie within the list, which holds four integers per edge: a first edge
    // of 10 and 30 edges need at least 160 integers. If not, the surface keeps zero edges and a
    // null pointer.
    if (model != nullptr && batchCount > 0 && silEdgeCount > 0 && batches[0].firstSilEdge >= 0 &&
        4 * (static_cast<size_t>(batches[0].firstSilEdge) + static_cast<size_t>(silEdgeCount)) <= model->Edges().size()) {
        tri->numSilEdges = silEdgeCount;
        tri->silEdges = reinterpret_cast<hxSilEdge*>(model->Edges().data() + 4 * static_cast<size_t>(batches[0].firstSilEdge));
    }
}

// Prepares a surface for one pose of the mesh: sets its counts, lends it the edges, then skins the
// silhouette positions and fills the joint blocks the draw walks load later. Draw vertices are not
// made here; SkinPrimBatches can produce them from these positions.
void wzMD5WMesh::InstantiateSkinnedSurface(hxModelSurface* surface, const hxRenderEntityParms* entity,
                                           const hxJointMat* invertedBindPose) {
    surface->material = material;
    hxTriangleSurface* tri = surface->geometry;
    // Only a surface that was skinned from this many positions before is reused; anything else
    // (a surface with vertices of its own among them) is made again, so no array outlives its count.
    if (tri != nullptr && tri->verts == nullptr && tri->skinnedPositions != nullptr &&
        tri->numVerts == silTraceVertexCount && tri->numIndexes == silTraceIndexCount) {
        R_ReleaseSurfaceCaches(tri);
    } else {
        R_FreeStaticTriSurf(tri);
        tri = R_CreateSurfaceTriangles();
        surface->geometry = tri;
    }
    tr.pc.c_deformedSurfaces++;
    tr.pc.c_deformedVerts += silTraceVertexCount;
    tr.pc.c_deformedIndexes += silTraceIndexCount;
    tri->sharedTopology = 1;
    tri->tangentsValid = 1;
    // The positions are about to change with the pose, so planes left from an earlier one no
    // longer fit and have to be derived again.
    tri->planesValid = 0;
    tri->numVerts = silTraceVertexCount;
    tri->numIndexes = silTraceIndexCount;
    tri->meshSource = this;
    // The edges stay the model's, borrowed from the first batch's on: shadow building reads them
    // batch by batch through the mesh.
    BorrowSilEdges(tri);
    // A reused surface already has an array of the right length, which the reuse test above
    // established by comparing numVerts.
    if (tri->skinnedPositions == nullptr && silTraceVertexCount > 0) R_AllocSurfaceSkinnedPositions(tri, silTraceVertexCount);
    // A batch without a list still makes one block (joint 0).
    int32_t blockCount = 0;
    for (int32_t b = 0; b < batchCount; b++) blockCount += batches[b].transforms != nullptr ? batches[b].transformCount : 1;
    R_ReserveSurfaceSkinMatrices(tri, blockCount > 0 ? blockCount : 1);
    // Emptied so that the batches can widen them around the posed positions. If skinning is
    // skipped below for lack of joints, bind pose or buffer, the bounds stay empty.
    tri->bounds.Clear();

    wzVertexBuffer* silVerts = Vertexes(silTraceVertexBuffer);
    if (silVerts != nullptr && entity != nullptr && entity->joints != nullptr && invertedBindPose != nullptr) {
        hxVec4* positions = tri->skinnedPositions;
        float* blocks = tri->skinMatrices;
        for (int32_t b = 0; b < batchCount; b++) {
            const wzMD5WPrimBatch& batch = batches[b];
            batch.SkinSilTraceVertices(positions, tri->bounds[0], tri->bounds[1], *silVerts, invertedBindPose,
                                       entity->joints, blocks);
            positions += batch.silTraceVertexCount;
            // Blocks move by one for a batch without a joint list, matching how they were counted
            // for the reservation above. The two have to agree, or the last batches would write
            // past the reserved space.
            blocks += 16 * (batch.transforms != nullptr ? batch.transformCount : 1);
        }
    }
    buffersBound = false;
}

// Builds complete draw vertices and indexes from positions skinned beforehand, so the silhouette
// positions of this pose must already exist. Four steps run side by side: vertices and base by
// draw vertices, indexes by draw triangles, and positions by silhouette vertices, which are fewer
// wherever vertices share a position.
void wzMD5WMesh::SkinPrimBatches(hxDrawVert* verts, int32_t* indexes, const hxVec4* positions) {
    wzVertexBuffer* drawVerts = Vertexes(drawVertexBuffer);
    wzIndexBuffer* drawIndexes = Indexes(drawIndexBuffer);
    wzIndexBuffer* silIndexes = Indexes(silTraceIndexBuffer);
    if (drawVerts == nullptr || drawIndexes == nullptr || silIndexes == nullptr) return;
    int32_t base = 0;
    for (int32_t b = 0; b < batchCount; b++) {
        const wzMD5WPrimBatch& batch = batches[b];
        batch.WriteSkinnedSurface(verts, indexes, positions, *drawVerts, *drawIndexes, *silIndexes, base);
        verts += batch.drawVertexCount;
        base += batch.drawVertexCount;
        indexes += 3 * batch.drawTriangleCount;
        positions += batch.silTraceVertexCount;
    }
}

// Skins the draw vertices in one call without a surface: positions, joint blocks and indexes live
// in temporary arrays and just the vertices are handed back. out needs room for drawVertexCount
// entries. A missing buffer or argument gives false before anything is written.
bool wzMD5WMesh::SkinDrawVertices(hxDrawVert* out, const hxJointMat* invertedBindPose, const hxJointMat* entityJoints) {
    wzVertexBuffer* silVerts = Vertexes(silTraceVertexBuffer);
    if (silVerts == nullptr || Vertexes(drawVertexBuffer) == nullptr || Indexes(drawIndexBuffer) == nullptr ||
        Indexes(silTraceIndexBuffer) == nullptr || out == nullptr || invertedBindPose == nullptr ||
        entityJoints == nullptr) {
        return false;
    }
    // Sized to at least one element, so data() has something to point at even for an empty mesh.
    std::vector<hxVec4> positions(static_cast<size_t>(std::max(silTraceVertexCount, int32_t{1})), hxVec4(0, 0, 0, 1));
    int32_t blockCount = 0;
    for (int32_t b = 0; b < batchCount; b++) blockCount += batches[b].transforms != nullptr ? batches[b].transformCount : 1;
    std::vector<float> blocks(16 * static_cast<size_t>(std::max(blockCount, int32_t{1})), 0.0f);
    hxBounds posed;
    posed.Clear();
    hxVec4* at = positions.data();
    float* block = blocks.data();
    for (int32_t b = 0; b < batchCount; b++) {
        const wzMD5WPrimBatch& batch = batches[b];
        batch.SkinSilTraceVertices(at, posed[0], posed[1], *silVerts, invertedBindPose, entityJoints, block);
        at += batch.silTraceVertexCount;
        block += 16 * (batch.transforms != nullptr ? batch.transformCount : 1);
    }
    // SkinPrimBatches writes indexes along with the vertices, so it is given an array to write to.
    // The caller did not ask for them and they are dropped on return.
    std::vector<int32_t> indexes(static_cast<size_t>(std::max(drawIndexCount, int32_t{1})), 0);
    SkinPrimBatches(out, indexes.data(), positions.data());
    return true;
}

// Walks the batches like SkinPrimBatches, with the view origin passed along because the result
// depends on where the surface is seen from. The positions must be those of the current pose.
void wzMD5WMesh::TubeDeform(hxDrawVert* verts, int32_t* indexes, const hxVec3& viewOrigin, const hxVec4* positions) {
    wzVertexBuffer* drawVerts = Vertexes(drawVertexBuffer);
    wzIndexBuffer* drawIndexes = Indexes(drawIndexBuffer);
    wzIndexBuffer* silIndexes = Indexes(silTraceIndexBuffer);
    if (drawVerts == nullptr || drawIndexes == nullptr || silIndexes == nullptr || positions == nullptr) return;
    int32_t base = 0;
    for (int32_t b = 0; b < batchCount; b++) {
        const wzMD5WPrimBatch& batch = batches[b];
        batch.TubeDeform(verts, indexes, viewOrigin, positions, *drawVerts, *drawIndexes, *silIndexes, base);
        verts += batch.drawVertexCount;
        base += batch.drawVertexCount;
        indexes += 3 * batch.drawTriangleCount;
        positions += batch.silTraceVertexCount;
    }
}

// Sets up a surface that is not skinned. Its positions are not copied: skinnedPositions points
// into the silhouette buffer's system memory, so the buffer has to outlive the surface. A mesh
// without silhouette vertices takes its counts from the shadow volume instead.
void wzMD5WMesh::InitStaticSurface(hxModelSurface* surface) {
    surface->material = material;
    R_FreeStaticTriSurf(surface->geometry);
    hxTriangleSurface* tri = R_CreateSurfaceTriangles();
    surface->geometry = tri;
    tri->sharedTopology = 0;
    tri->tangentsValid = 1;
    tri->planesValid = 0;
    tri->meshSource = this;
    wzVertexBuffer* silVerts = Vertexes(silTraceVertexBuffer);
    // The positions are read in place: only a buffer of single four-float positions allows it.
    float* positions = nullptr;
    // The range test covers all batches at once, counting from the first batch's start, since
    // their positions lie one after another. If the buffer is absent or too short, the pointer
    // stays null.
    if (silTraceVertexCount > 0 && batchCount > 0 && silVerts != nullptr &&
        batches[0].silTraceFirstVertex + silTraceVertexCount <= silVerts->vertexCount) {
        positions = silVerts->GetSystemVertex(batches[0].silTraceFirstVertex);
    }
    if (silTraceVertexCount > 0) {
        tri->numVerts = silTraceVertexCount;
        tri->numIndexes = silTraceIndexCount;
        BorrowSilEdges(tri);
        // hxVec4 is four packed floats: the buffer's rows are read as they lie.
        tri->skinnedPositions = reinterpret_cast<hxVec4*>(positions);
        // The mesh has no bounds of its own, so they are measured from the positions. The early
        // return keeps the assignment at the end from replacing them with the empty ones.
        if (bounds[0][0] > bounds[1][0] && positions != nullptr) {
            tri->bounds.Clear();
            for (int32_t v = 0; v < silTraceVertexCount; v++) {
                tri->bounds.AddPoint(hxVec3(positions[4 * v], positions[4 * v + 1], positions[4 * v + 2]));
            }
            return;
        }
    } else {
        int32_t shadowVerts = 0, shadowTriangles = 0, noCaps = 0;
        for (int32_t b = 0; b < batchCount; b++) {
            shadowVerts += batches[b].shadowVertexCount;
            shadowTriangles += batches[b].shadowTriangleCount;
            noCaps += batches[b].shadowTriangleCountNoCaps;
        }
        tri->numVerts = shadowVerts;
        tri->numIndexes = tri->numIndexesNoFrontCaps = 3 * shadowTriangles;
        tri->numIndexesNoCaps = 3 * noCaps;
        tri->capPlaneBits = batchCount > 0 ? batches[0].shadowCapPlaneBits : 0;
    }
    tri->bounds = bounds;
}

// Stops at the first batch that answers true and passes that on; the batches after it then add
// nothing to the rectangle. The facing setting is read once, so one walk treats its batches alike.
// Without indexes or positions the rectangle is unchanged and the answer is false.
bool wzMD5WMesh::AddToScreenRect(hxBounds& ndcBounds, const hxVec4* positions, const hxVec3& viewOrigin,
                                 const float* modelMatrix, const hxViewDef& view) {
    wzIndexBuffer* silIndexes = Indexes(silTraceIndexBuffer);
    if (silIndexes == nullptr || positions == nullptr) return false;
    const bool facingTest = !R_SkipFacingTest();
    for (int32_t b = 0; b < batchCount; b++) {
        if (batches[b].AddToScreenRect(ndcBounds, positions, viewOrigin, modelMatrix, view, facingTest, *silIndexes)) {
            return true;
        }
        positions += batches[b].silTraceVertexCount;
    }
    return false;
}

// Widens the rectangle by the silhouette positions themselves, without looking at triangles or
// batches, so the positions need to be packed for the whole mesh. Each goes from model to world
// space, then to device coordinates from -1 to 1, then to pixels.
void wzMD5WMesh::AddPositionsToScreenRect(hxPixelRect& rect, const float* modelMatrix, const float* projection,
                                          const float* viewMatrix, const hxPixelRect& viewport,
                                          const hxVec4* positions) const {
    if (positions == nullptr) return;
    const float width = static_cast<float>(viewport.x2 - viewport.x1);
    const float height = static_cast<float>(viewport.y2 - viewport.y1);
    for (int32_t v = 0; v < silTraceVertexCount; v++) {
        hxVec3 world, device;
        R_ModelPointToWorld(modelMatrix, hxVec3(positions[v].x, positions[v].y, positions[v].z), world);
        R_ProjectToDeviceCoords(viewMatrix, projection, world, device);
        // x is measured from the viewport's x1 as y is from its y2, so a viewport that does not
        // start at the left edge still gets the rectangle of its own pixels.
        const float x = static_cast<float>(viewport.x1) + width * (device.x + 1.0f) * 0.5f;
        // Device y points up and pixel y points down, so the height is subtracted. With y2 = 480
        // and a height of 480, a device y of 0.5 gives 480 - 360 = 120, and -1 gives the bottom
        // edge at 480.
        const float y = static_cast<float>(viewport.y2) - height * (device.y + 1.0f) * 0.5f;
        rect.ExtendToPoint(x, y);
    }
}

// The text and its binary token form are read alike.
template bool wzMD5WMesh::Parse(wzMD5WBufferSet*, hxLexer&);
// The body of Parse lives in this source file, so each lexer type used elsewhere needs its own
// instantiation here. Without one, a call from another source file would compile but fail to link.
template bool wzMD5WMesh::Parse(wzMD5WBufferSet*, hxBinaryLexer&);
