// wzMD5WMesh: one material's triangles of an MD5W model, cut into primitive batches, naming the
// model's shared vertex and index buffers by index; its text block, its building from triangle
// surfaces and skinned vertices, and the per-batch operations walked over all its batches.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/math/Matrix456.h"
#include "renderer/model/IndexBuffer.h"
#include "renderer/model/PrimBatch.h"
#include "renderer/model/VertexBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

class hxFile;
class hxLexer;
class hxJointMat;
class hxPlane;
struct hxLocalTrace;
class hxMaterial;
class hxVec4;
struct hxRenderEntityParms;
struct hxModelSurface;
struct hxTriangleSurface;
struct hxPixelRect;
struct hxViewDef;

// What a model shares with its meshes: the vertex and index buffers they name by index and the
// silhouette edges their batches name by range (records of two triangles, two local vertices).
// A map's area models use the buffers of the world instead of their own: the world's set is
// named as shared and every query goes to it, while the model's own arrays stay empty.
class wzMD5WBufferSet {
public:
    wzMD5WBufferSet* Buffers() { return shared != nullptr ? shared : this; }
    const wzMD5WBufferSet* Buffers() const { return shared != nullptr ? shared : this; }
    int32_t VertexBufferCount() const { return static_cast<int32_t>(Buffers()->vertexBuffers.size()); }
    int32_t IndexBufferCount() const { return static_cast<int32_t>(Buffers()->indexBuffers.size()); }
    // Null for an index outside the arrays.
    wzVertexBuffer* VertexBuffer(int32_t index) const {
        return index >= 0 && index < VertexBufferCount() ? Buffers()->vertexBuffers[static_cast<size_t>(index)].get()
                                                         : nullptr;
    }
    wzIndexBuffer* IndexBuffer(int32_t index) const {
        return index >= 0 && index < IndexBufferCount() ? Buffers()->indexBuffers[static_cast<size_t>(index)].get()
                                                        : nullptr;
    }
    std::vector<int32_t>& Edges() { return Buffers()->silEdges; }
    const std::vector<int32_t>& Edges() const { return Buffers()->silEdges; }
    int32_t SilEdgeCount() const { return static_cast<int32_t>(Edges().size() / 4); }

    std::vector<std::unique_ptr<wzVertexBuffer>> vertexBuffers;
    std::vector<std::unique_ptr<wzIndexBuffer>> indexBuffers;
    std::vector<int32_t> silEdges;
    int32_t jointCount = 0;   // joints a batch's transform list may name
    wzMD5WBufferSet* shared = nullptr;   // the world's buffers, never freed by the model
};

// The buffer indexes a mesh is built into, by role; -1 for a role left out.
struct wzMD5WMeshBuffers {
    int32_t silTraceVertex = -1;
    int32_t drawVertex = -1;
    int32_t shadowVertex = -1;
    int32_t silTraceIndex = -1;
    int32_t drawIndex = -1;
    int32_t shadowIndex = -1;
};

class wzMD5WMesh {
public:
    wzMD5WMesh() { Clear(); }
    ~wzMD5WMesh() { Release(); }
    wzMD5WMesh(const wzMD5WMesh&) = delete;
    wzMD5WMesh& operator=(const wzMD5WMesh&) = delete;

    void Clear();
    void Release();
    // Reads the block after its "Mesh" keyword from a text or token-file lexer; false after a
    // lexer error.
    template <class Lexer> bool Parse(wzMD5WBufferSet* owner, Lexer& lexer);
    void Write(hxFile* file, const char* indent) const;
    void ComputeTotals();

    // R: for each vertex of the surface, the first vertex with the same position.
    void InitFromTriangleSurface(wzMD5WBufferSet* owner, const hxModelSurface& surface, const int32_t* representatives,
                                 const wzMD5WMeshBuffers& buffers);
    void InitFromSkinnedTriangles(wzMD5WBufferSet* owner, const hxMaterial* meshMaterial, int32_t vertexCount,
                                  const wzMD5WSkinnedVertex* verts, const int32_t* indexes, int32_t indexCount,
                                  const int32_t* sourceEdges, int32_t sourceEdgeCount, const int32_t* representatives,
                                  const wzMD5WMeshBuffers& buffers);

    // Fills the surface's material and a skinned triangle surface (the skinned silhouette-trace
    // positions, the joint blocks the programs load) from the entity's joints.
    void InstantiateSkinnedSurface(hxModelSurface* surface, const hxRenderEntityParms* entity,
                                   const hxJointMat* invertedBindPose);

    // The vertices InitFromSkinnedTriangles will store for these triangles: batches repeat the
    // vertices they share, so the totals can pass the vertex count.
    static void CountSkinnedBatchVertices(const wzMD5WSkinnedVertex* verts, int32_t vertexCount, const int32_t* indexes,
                                          int32_t indexCount, const int32_t* representatives, int32_t* silTraceVerts,
                                          int32_t* drawVerts);

    // Fills the surface's material and a triangle surface standing for the mesh in a model
    // without joints: its positions read in place from the silhouette-trace buffer.
    void InitStaticSurface(hxModelSurface* surface);

    // Per-batch operations.
    void DrawBatches(const float* jointBlocks);
    // lists: one count per batch, then each batch's indexes, listLength values in all; a batch
    // whose indexes would run past the end is not drawn, nor any after it.
    void DrawIndexLists(const float* jointBlocks, const int32_t* lists, int32_t listLength);
    // Whether the drawn vertices (and, for the batches' own lists, the drawn indexes) are in GL
    // buffers that the draws can read.
    bool DrawBuffersInVideoMemory(bool withIndexes) const;
    void DrawShadows(const float* jointBlocks, const int32_t* lists, bool withCaps);
    int32_t MarkCulledTriangles(uint8_t* facing, const uint8_t* cullBits);
    void DeriveTrianglePlanes(hxPlane* planes, const hxVec4* positions);
    // The silhouette-trace indexes of every batch, made to count from the first batch's first
    // vertex; indexes past the batch read its last vertex, and none reaches numVerts.
    void WriteSilTraceIndexes(int32_t* out, int32_t numVerts);
    // Traces every batch over per-vertex trace cull codes, per-triangle planes and posed
    // positions; the hit's material type comes from the last batch that hit.
    void LocalTrace(hxLocalTrace& hit, const hxVec3& start, const hxVec3& end, float radius, const uint8_t* codes,
                    const hxPlane* planes, const hxVec4* positions, const hxMaterial* traceMaterial);
    int32_t CreateSilhouetteQuads(int32_t batch, int32_t* out, const uint8_t* facing);
    int32_t CreateCapTriangles(int32_t batch, int32_t* out, const uint8_t* facing);
    int32_t NearestJoint(int32_t indexPosition);
    // The mesh's texture frame from the first batch's first triangle (posed positions of the
    // batch's silhouette-trace vertices): a point is origin + (s - sc) S + (t - tc) T about the
    // centre (sc, tc) of its texture bounds, N the triangle's unit normal. False, with the axes
    // zero and origin untouched, when the triangle spans no texture area.
    bool TextureAxis(hxVec3& origin, hxVec3 axis[3], const hxVec4* positions);
    void WriteDrawSurface(hxDrawVert* verts, int32_t* indexes, int32_t base);
    // As WriteDrawSurface, each position taken through the matrix and divided by its w (a w of 0
    // gives the origin), each colour byte shifted right by colorShift and raised by colorBias.
    void WriteProjectedDrawSurface(hxDrawVert* verts, int32_t* indexes, const hxMat4& matrix, int colorShift,
                                   uint8_t colorBias, int32_t base);
    // drawVertexCount vertices and drawIndexCount indexes of the posed mesh, from the skinned
    // silhouette-trace positions of an instance.
    void SkinPrimBatches(hxDrawVert* verts, int32_t* indexes, const hxVec4* positions);
    // The drawVertexCount drawn vertices of the mesh posed on the CPU by the model's inverted bind
    // pose and an entity's joints (one per model joint); false, with nothing written, when the
    // mesh has no silhouette-trace or drawn buffers to skin from.
    bool SkinDrawVertices(hxDrawVert* out, const hxJointMat* invertedBindPose, const hxJointMat* entityJoints);
    // The tube deform of every batch: drawVertexCount vertices and drawIndexCount indexes of the
    // posed mesh, its quads turned about their long axes to face the model-space view origin.
    void TubeDeform(hxDrawVert* verts, int32_t* indexes, const hxVec3& viewOrigin, const hxVec4* positions);

    // Grows the device-coordinate bounds by every batch's triangles seen in the view (posed
    // positions, the model-space view origin, the entity's model matrix); true as soon as one
    // faces away from the view, unless a GUI is being drawn into a surface.
    bool AddToScreenRect(hxBounds& ndcBounds, const hxVec4* positions, const hxVec3& viewOrigin, const float* modelMatrix,
                         const hxViewDef& view);
    // Grows the rectangle by the silhouette-trace positions (four floats each) placed in the
    // viewport: model matrix, then the view's world-space matrix and the projection.
    void AddPositionsToScreenRect(hxPixelRect& rect, const float* modelMatrix, const float* projection,
                                  const float* viewMatrix, const hxPixelRect& viewport, const hxVec4* positions) const;

    void BindIndexBuffer(const wzVertexBuffer* arrays);
    void BindShadowIndexBuffer(const wzVertexBuffer* arrays);
    wzVertexBuffer* GetDrawVertexBuffer() const;
    wzVertexBuffer* GetShadowVertexBuffer() const;

    hxBounds bounds;
    wzMD5WBufferSet* model;
    const hxMaterial* material;
    wzMD5WMesh* nextInList;
    wzMD5WPrimBatch* batches;
    int32_t meshIndex;
    int32_t silTraceVertexCount, silTraceIndexCount, silTraceTriangleCount;
    int32_t silEdgeCount;
    int32_t drawVertexCount, drawIndexCount, drawTriangleCount;
    int16_t silTraceVertexBuffer, silTraceIndexBuffer;
    int16_t drawVertexBuffer, drawIndexBuffer;
    int16_t shadowVertexBuffer, shadowIndexBuffer;
    int16_t levelOfDetail;
    int16_t transformCount;
    int16_t batchCount;
    int16_t surfaceNumber;
    bool buffersBound;

private:
    wzVertexBuffer* Vertexes(int16_t index) const { return model != nullptr ? model->VertexBuffer(index) : nullptr; }
    wzIndexBuffer* Indexes(int16_t index) const { return model != nullptr ? model->IndexBuffer(index) : nullptr; }
    // Points the surface at the model's edges from the first batch's on, when they are all there.
    void BorrowSilEdges(hxTriangleSurface* tri) const;
};
