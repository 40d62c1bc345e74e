// wzMD5WPrimBatch: one drawing and skinning unit of an MD5W mesh: ranges of the model's vertex
// and index buffers for the silhouette-trace, drawn and shadow-volume lists, a range of its
// silhouette edges and the (at most 25) joints its vertices are bound to.
#pragma once

#include <cstdint>

class hxBounds;
class hxDrawVert;
class hxJointMat;
class hxPlane;
class hxMaterial;
class wzDeclMatType;
struct hxLocalTrace;
struct hxViewDef;
class hxVec3;
class hxVec4;
class hxFile;
class hxLexer;
class wzIndexBuffer;
class wzVertexBuffer;

class wzMD5WPrimBatch {
public:
    static constexpr int32_t kMaxTransforms = 25;

    wzMD5WPrimBatch() = default;
    ~wzMD5WPrimBatch() { Clear(); }
    wzMD5WPrimBatch(const wzMD5WPrimBatch&) = delete;
    wzMD5WPrimBatch& operator=(const wzMD5WPrimBatch&) = delete;

    void Clear();
    void SetTransforms(const int32_t* list, int32_t count);
    // Reads the block after its "PrimBatch" keyword from a text or token-file lexer; false after
    // a lexer error.
    template <class Lexer> bool Parse(Lexer& lexer);
    void Write(hxFile* file, const char* indent) const;

    // Checks the batch's ranges, and the index values they hold, against the buffers they name
    // (any may be null when the list is absent) and the model's edge and joint counts. Null when
    // sound, else the first fault found.
    const char* CheckRanges(wzVertexBuffer* silTraceVerts, wzIndexBuffer* silTraceIndexes,
                            wzVertexBuffer* drawVerts, wzIndexBuffer* drawIndexes,
                            wzVertexBuffer* shadowVerts, wzIndexBuffer* shadowIndexes,
                            int32_t silEdgeTotal, int32_t jointCount) const;

    // Derived contents.
    void CopySilTraceFromDraw(wzVertexBuffer& silTraceVerts, wzIndexBuffer& silTraceIndexes,
                              wzVertexBuffer& drawVerts, wzIndexBuffer& drawIndexes) const;
    void BuildShadowVertices(wzVertexBuffer& shadowVerts, wzVertexBuffer& silTraceVerts) const;

    // Drawing.
    void LoadJointParameters(const float* jointBlocks) const;
    void DrawDrawList(wzIndexBuffer& drawIndexes) const;
    void DrawIndexList(const int32_t* indexes, int32_t count) const;
    void DrawShadowIndexList(const int32_t* indexes, int32_t count) const;
    void DrawShadowVolume(wzIndexBuffer& shadowIndexes, bool withCaps) const;

    // Shadow volumes.
    int32_t MarkCulledTriangles(uint8_t* facing, const uint8_t* cullBits, wzIndexBuffer& silTraceIndexes) const;
    // One plane per silhouette-trace triangle from the batch's posed positions.
    void DeriveTrianglePlanes(hxPlane* planes, const hxVec4* positions, wzIndexBuffer& silTraceIndexes) const;
    int32_t CreateSilhouetteQuads(int32_t* out, const uint8_t* facing, const int32_t* silEdges) const;
    int32_t CreateCapTriangles(int32_t* out, const uint8_t* facing, wzIndexBuffer& silTraceIndexes) const;
    // Makes the batch's joint blocks (entity joint times inverted bind pose, 16 floats each, row 3
    // unused) and skins its silhouette-trace positions with them into out; mins and maxs grow by
    // the results. A batch without a list follows joint 0.
    void SkinSilTraceVertices(hxVec4* out, hxVec3& mins, hxVec3& maxs, wzVertexBuffer& silTraceVerts,
                              const hxJointMat* invertedBindPose, const hxJointMat* entityJoints,
                              float* blocks) const;

    // Queries and output.
    // The nearest hit of the segment on the batch's triangles nearer than hit's fraction, from the
    // batch's cull codes and posed positions and its triangles' planes; true when it hit.
    bool LocalTrace(hxLocalTrace& hit, int32_t& tested, const hxVec3& start, const hxVec3& end, float radius,
                    const uint8_t* codes, const hxPlane* planes, const hxVec4* positions,
                    wzIndexBuffer& silTraceIndexes, wzIndexBuffer& drawIndexes) const;
    // The material type under the hit point, from the hit triangle's texture coordinates.
    const wzDeclMatType* MaterialTypeAtHit(const hxLocalTrace& hit, const hxMaterial* material,
                                           wzVertexBuffer& drawVerts) const;
    int32_t NearestJoint(int32_t indexPosition, wzIndexBuffer& silTraceIndexes,
                         wzVertexBuffer& silTraceVerts) const;
    // Triangle t: each corner's position from the batch's posed positions (silhouette-trace
    // vertices, the batch's first at 0) and its drawn vertex's texture coordinates.
    void TriangleVertices(hxDrawVert out[3], int32_t t, const hxVec4* positions, wzIndexBuffer& silTraceIndexes,
                          wzVertexBuffer& drawVerts, wzIndexBuffer& drawIndexes) const;
    // Grows bounds (minimum s, t then maximum s, t) by texture set 0 of the drawn range.
    void AddTexCoordBounds(float bounds[2][2], wzVertexBuffer& drawVerts) const;
    // Grows the device-coordinate bounds by the batch's triangles (posed positions of its
    // silhouette-trace vertices, the batch's first at 0) clipped to the view's sides; true at
    // once for a triangle facing away from the model-space view origin unless facingTest is off.
    bool AddToScreenRect(hxBounds& ndcBounds, const hxVec4* positions, const hxVec3& viewOrigin, const float* modelMatrix,
                         const hxViewDef& view, bool facingTest, wzIndexBuffer& silTraceIndexes) const;
    void WriteDrawVerts(hxDrawVert* out, wzVertexBuffer& drawVerts) const;
    void WriteDrawIndexes(int32_t* out, wzIndexBuffer& drawIndexes, int32_t base) const;
    // The drawn vertices with the skinned positions of their silhouette-trace corners (positions
    // start at the batch's first silhouette-trace vertex), and the drawn indexes rebased.
    // The tube deform of the batch's drawn quads (six indexes each) about a model-space view
    // origin: each quad's two shortest edges, at the posed positions of their silhouette-trace
    // corners, turned across the strip to face the view; the rest of each vertex is the drawn
    // one, and the indexes are made local from base.
    void TubeDeform(hxDrawVert* out, int32_t* indexes, const hxVec3& viewOrigin, const hxVec4* positions,
                    wzVertexBuffer& drawVerts, wzIndexBuffer& drawIndexes, wzIndexBuffer& silTraceIndexes,
                    int32_t base) const;
    void WriteSkinnedSurface(hxDrawVert* out, int32_t* indexes, const hxVec4* positions, wzVertexBuffer& drawVerts,
                             wzIndexBuffer& drawIndexes, wzIndexBuffer& silTraceIndexes, int32_t base) const;

    int32_t* transforms = nullptr;
    int32_t transformCount = 0;
    int32_t firstSilEdge = 0;
    int32_t silEdgeCount = 0;
    int32_t silTraceFirstVertex = 0;
    int32_t silTraceVertexCount = 0;
    int32_t silTraceFirstIndex = -1;
    int32_t silTraceTriangleCount = 0;
    int32_t drawFirstVertex = 0;
    int32_t drawVertexCount = 0;
    int32_t drawFirstIndex = -1;
    int32_t drawTriangleCount = 0;
    int32_t shadowFirstVertex = 0;
    int32_t shadowVertexCount = 0;
    int32_t shadowFirstIndex = -1;
    int32_t shadowTriangleCount = 0;
    int32_t shadowTriangleCountNoCaps = 0;
    int32_t shadowCapPlaneBits = 0;
};

// The index at a position of an index buffer, read through its lock (0 outside the buffer or
// when it cannot be read).
uint32_t wzReadIndex(wzIndexBuffer& indexes, int32_t position);
