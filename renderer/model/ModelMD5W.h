// wzRenderModelMD5W: the hardware mesh model, its geometry in vertex and index buffers cut into
// meshes and batches, with an optional skeleton and level-of-detail lists; read from and
// written to MD5W text files.
#pragma once

#include "baselib/geometry/Joint.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/model/ModelLocal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class hxFile;
class hxFixedWinding;
class hxPlane;
class hxLexer;
class hxRenderModelMD5;

constexpr int32_t MD5W_SOURCE_FILE = 0;
constexpr int32_t MD5W_SOURCE_NAMED = 1;
constexpr int32_t MD5W_SOURCE_MD5 = 3;
constexpr int32_t MD5W_SOURCE_STATIC = 4;
constexpr int32_t MD5W_SOURCE_MAP_AREA = 5;

class wzRenderModelMD5W : public hxRenderModelStatic, public wzMD5WBufferSet {
public:
    struct Level {
        float distance;
        float distanceSquared;
        wzMD5WMesh* meshes;   // the level's list, linked through the meshes
    };

    wzRenderModelMD5W();
    ~wzRenderModelMD5W() override;

    void InitFromFile(const char* fileName) override;
    void ReleaseSurfaces() override;
    void LoadModelData() override;
    void TouchMaterials() override;
    void PrintInfo() const override;
    void PrintListLine() const override;
    int MemoryBytes() const override { return 0; }
    hxDynamicModelKind DynamicKind() const override { return numJoints != 0 ? DM_CACHED : DM_STATIC; }
    hxBounds GetBounds(const hxRenderEntityParms* renderEntity) const override;
    hxRenderModel* InstantiateDynamicModel(const hxRenderEntityParms* renderEntity, const hxViewDef* view,
                                           hxRenderModel* cachedModel, int options) override;
    int JointCount() const override { return numJoints; }
    const hxMD5Joint* JointList() const override { return joints.empty() ? nullptr : joints.data(); }
    const hxJointQuat* DefaultPose() const override { return defaultPose.empty() ? nullptr : defaultPose.data(); }
    int FindJoint(const char* jointName) const override;
    const char* JointNameAt(int joint) const override;
    int NearestJoint(int surface, int a, int b, int c) const override;
    uint32_t SurfaceUsesMaterial(const char* materialName) const override;
    bool IsMD5WModel() const override { return true; }
    // A new triangle surface of the mesh's drawn vertices and indexes (indexes counting from its
    // first vertex), batch after batch, with bounds; the caller frees it. Null for an index the
    // model has no mesh at.
    hxTriangleSurface* MeshTriangles(int meshIndex) const;

    // The drawn vertices of every mesh, mesh after mesh (room for each mesh's drawVertexCount),
    // posed on the CPU by an entity's joints: what the meshes' instances draw without the vertex
    // programs. jointCount must cover the model's joints; the vertices written (none for a model
    // without joints).
    int32_t SkinMeshVertices(const hxJointMat* entityJoints, int jointCount, hxDrawVert* out) const;

    // The whole file after its text was loaded; false after a reading error.
    bool ParseFile(hxLexer& lexer);
    void WriteMD5W(hxFile* file, const char* indent, bool compress);
    // One model surface per mesh, for a model without joints.
    void AddMeshSurfaces();
    // A model body of a map geometry file, read over the world's shared buffers and edges; true
    // when it had a mesh block (check the lexer for errors).
    template <class Lexer> bool ParseMapModel(Lexer& lexer, wzMD5WBufferSet* worldBuffers, int32_t kind);
    // A draw layout with its normal, tangent and binormal packed as Dec_10_10_10N.
    static wzVertexLayout BuildCompressedLayout(const wzVertexLayout& layout);
    // The export marks of a buffer about to be written: compressed, draw and precomputed shadow
    // buffers write their rows packed and the others (rebuilt on reading) write none.
    static void MarkForExport(wzVertexBuffer& buffer, bool compress);
    // Rebuilds the level tables and lists from the meshes' levels.
    void BuildLevelLists(bool fileGaveLevels);
    // The level an entity at this squared distance draws; the level count for none.
    int32_t ChooseLevel(float distanceSquared) const;

    // Fills the model from a loaded MD5 mesh model, one batched mesh per source mesh over a rigid
    // and a blended set of buffers; false, with the model emptied, when a vertex has more than
    // four weights.
    bool ConvertFromMD5(hxRenderModelMD5& source);
    // Fills the model from a loaded static model (kind MD5W_SOURCE_STATIC or MD5W_SOURCE_MAP_AREA);
    // false, with the source left alone, when it has no surface to convert.
    bool ConvertFromStatic(hxRenderModelStatic& source, int32_t kind);
    // Fills the model from a map area model over the world's buffers: the vertex buffers from
    // firstVertex (three: trace, draw, shadow; else one shadow buffer) and the index buffers from
    // firstIndex (three: trace, draw, shadow; two: trace, draw; one: shadow).
    bool ConvertFromAreaModel(hxRenderModelStatic& source, wzMD5WBufferSet* worldBuffers, int32_t firstVertex,
                              int32_t vertexCount, int32_t firstIndex, int32_t indexCount, int32_t kind);

    // Receives each collision polygon: a winding, its plane, its material.
    using CollisionPolygonSink = std::function<void(const hxFixedWinding&, const hxPlane&, const hxMaterial*)>;
    // The drawn triangles of the meshes that collide (only collision-flagged ones when any mesh
    // is), each as a polygon of its corners in reverse order, facing as the static model's do.
    void AddCollisionPolygons(const CollisionPolygonSink& add) const;

    // r_showSkel's drawing into the session's render world: bones to their parents, each
    // joint's axes, the entity bounds and, with the view near, the joint names; joints the model
    // viewer hides keep only their bones.
    void DrawSkeleton(const hxRenderEntityParms* renderEntity, const hxViewDef* view) const;
    bool HasCollisionOnlySurface(const hxRenderEntityParms* renderEntity) const override;

    // Writes every converted model (MD5 or static source, loaded) whose file is missing or older
    // than its source to "<name without extension>[_static].md5w" under the save path.
    static bool ExportConvertedModels(bool compress);

    // The model at the head of the list of every MD5W model.
    static wzRenderModelMD5W* FirstModel();
    wzRenderModelMD5W* NextModel() const { return nextMD5WModel; }

    std::vector<hxMD5Joint> joints;
    std::vector<hxJointMat> invertedBindPose;
    std::vector<hxJointQuat> defaultPose;
    int32_t numJoints = 0;
    std::vector<std::unique_ptr<wzMD5WMesh>> meshes;
    std::vector<Level> levelsOfDetail;
    wzMD5WMesh* meshesWithoutLevel = nullptr;
    int32_t sourceKind = MD5W_SOURCE_FILE;

private:
    void ReleaseMD5WData();
    // One mesh into the instance: removed when hidden or not drawn, else skinned into its surface.
    void InstantiateMesh(wzMD5WMesh& mesh, hxRenderModelStatic& instance, const hxRenderEntityParms* renderEntity,
                         int options) const;
    bool ParseJoints(hxLexer& lexer);
    // "[ count ] {" and count "Mesh" blocks after the "Mesh" keyword, then the level lists.
    template <class Lexer> bool ParseMeshes(Lexer& lexer, bool fileGaveLevels);
    wzRenderModelMD5W* nextMD5WModel = nullptr;
};
