// Conversions into MD5W models: a static model's surfaces become one-batch meshes over a
// trace, a draw and a shadow vertex buffer and two index buffers sized from its totals; a map
// area model's over the buffers its world shares among a group of area models.
#include "renderer/model/ModelMD5W.h"

#include "baselib/geometry/DrawVert.h"
#include "baselib/math/Math.h"
#include "baselib/Lib.h"
#include "baselib/geometry/Joint.h"
#include "framework/Common.h"
#include "renderer/RenderDefs.h"
#include "renderer/image/Material.h"
#include "renderer/world/StaticMemory.h"
#include "renderer/world/TriSurface.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The float bit pattern of a tangent that was never set.
constexpr uint32_t kUnsetTangent = 0xFFC00000u;

// The pattern is a NaN, which compares unequal even to itself, so the test has to be on the bits
// rather than the float values. One unset component is enough to count the vector as unset.
bool Unset(const hxVec3& v) {
    return std::bit_cast<uint32_t>(v.x) == kUnsetTangent || std::bit_cast<uint32_t>(v.y) == kUnsetTangent ||
           std::bit_cast<uint32_t>(v.z) == kUnsetTangent;
}

// Gives every vertex without tangents a frame perpendicular to its normal.
void FillMissingTangents(hxTriangleSurface* tri) {
    for (int32_t i = 0; i < tri->numVerts; i++) {
        hxDrawVert& v = tri->verts[i];
        // If either tangent is unset both are rebuilt, so that the pair comes from one frame.
        if (!Unset(v.tangents[0]) && !Unset(v.tangents[1])) continue;
        const float x = v.normal.x, y = v.normal.y, z = v.normal.z;
        // For a unit normal in this branch x * x + y * y is at least 0.51, so the division is well
        // away from zero. A zero normal also lands here, gets k = 0 and ends with two zero
        // tangents.
        if (std::fabs(z) <= 0.7f) {
            const float length = x * x + y * y;
            const float k = length > 0.0f ? 1.0f / std::sqrt(length) : 0.0f;
            v.tangents[0].Set(-y * k, x * k, 0.0f);
            // This is the cross product of the normal and the first tangent. Normal (1, 0, 0)
            // gives the tangents (0, 1, 0) and (0, 0, 1).
            v.tangents[1].Set(-z * x * k, -z * y * k, length * k);
        } else {
            const float length = y * y + z * z;
            const float k = length > 0.0f ? 1.0f / std::sqrt(length) : 0.0f;
            v.tangents[0].Set(length * k, x * y * k, x * z * k);
            v.tangents[1].Set(0.0f, z * k, -y * k);
        }
    }
}

// A surface without a material is not a collision surface, so ConvertFromStatic counts it as
// drawable.
bool IsCollision(const hxMaterial* material) {
    return material != nullptr && (material->GetSurfaceFlags() & hxMaterial::SURF_COLLISION) != 0;
}

// Only the first of the seven texture coordinate sets has a size, two values; the component mask
// says whether a layout uses it.
wzVertexLayout StaticLayout(uint32_t components) {
    const int32_t texDims[7] = {2, 0, 0, 0, 0, 0, 0};
    return wzVertexLayout(components, 4, 0, 0, texDims);
}

// One one-batch mesh of a surface, its tangents filled, at the end of the model's meshes.
void AppendSurfaceMesh(wzRenderModelMD5W& model, const hxModelSurface& surface, const wzMD5WMeshBuffers& buffers) {
    // The geometry is used unchecked, so callers pass only surfaces that have one. The tangents
    // are filled in the source surface itself, not in a copy.
    hxTriangleSurface* tri = surface.geometry;
    // Stays null for a surface without vertices, and is passed on to InitFromTriangleSurface as
    // null.
    int* remap = nullptr;
    if (tri->verts != nullptr && tri->numVerts > 0) {
        FillMissingTangents(tri);
        remap = R_BuildVertexRemapTable(tri);
    }
    model.meshes.push_back(std::make_unique<wzMD5WMesh>());
    model.meshes.back()->InitFromTriangleSurface(&model, surface, remap, buffers);
    model.meshes.back()->meshIndex = static_cast<int32_t>(model.meshes.size()) - 1;
    // The remap table lives only for the Init call above, and this function is the one that frees
    // it.
    if (remap != nullptr) R_StaticRelease(remap);
}

}  // namespace

// Works in two passes over the surfaces: the first adds up sizes so the buffers can be made once,
// the second appends a mesh for each converted surface. Both passes must use the same filter, or
// the totals would not match what is stored. It returns false when there is nothing to convert.
bool wzRenderModelMD5W::ConvertFromStatic(hxRenderModelStatic& source, int32_t kind) {
    ReleaseSurfaces();
    StartEmpty(source.Name());
    sourceKind = kind;
    purged = false;
    reloadable = true;

    // Counted before the filter below is used, since the filter's answer for a collision surface
    // depends on whether any drawable surface exists.
    int32_t drawable = 0;
    for (const hxModelSurface& s : source.surfaces) {
        if (s.geometry != nullptr && !IsCollision(s.material)) drawable++;
    }
    // A model made only of collision surfaces converts them all.
    auto converted = [&](const hxModelSurface& s) {
        return s.geometry != nullptr && (drawable == 0 || !IsCollision(s.material));
    };
    int32_t vertexTotal = 0, indexTotal = 0, edgeTotal = 0, surfaceTotal = 0;
    for (const hxModelSurface& s : source.surfaces) {
        if (!converted(s)) continue;
        vertexTotal += s.geometry->numVerts;
        indexTotal += s.geometry->numIndexes;
        edgeTotal += s.geometry->numSilEdges;
        surfaceTotal++;
    }
    if (surfaceTotal == 0) {
        // An empty map area stays empty; any other source kind gets the default model in its
        // place, though the answer is still false.
        if (kind != MD5W_SOURCE_MAP_AREA) MakeDefaultModel();
        return false;
    }

    using C = wzComponent;
    // The order of the entries is the order of the buffers, which the numbers 0, 1 and 2 further
    // down rely on. Surfaces of 100 and 50 vertices give room for 150, 150 and 300, as the shadow
    // buffer holds two entries for each vertex.
    const struct {
        uint32_t components;
        int32_t count;
        uint32_t flags;
    } vertexSpecs[3] = {
        {C::Bit(C::Position), vertexTotal, wzVertexBuffer::SystemMemory | wzVertexBuffer::RoleSilTrace},
        {C::Bit(C::Position) | C::Bit(C::Normal) | C::Bit(C::Tangent) | C::Bit(C::Binormal) | C::Bit(C::DiffuseColor) |
             C::Bit(C::TexCoord),
         vertexTotal, wzVertexBuffer::SystemMemory | wzVertexBuffer::VideoMemory | wzVertexBuffer::RoleDraw},
        {C::Bit(C::Position), 2 * vertexTotal, wzVertexBuffer::VideoMemory | wzVertexBuffer::RoleShadow},
    };
    for (const auto& spec : vertexSpecs) {
        vertexBuffers.push_back(std::make_unique<wzVertexBuffer>());
        vertexBuffers.back()->Init(StaticLayout(spec.components), spec.count, spec.flags);
    }
    // The trace indexes stay in system memory, while the draw indexes also get a GL buffer. Both
    // start at the full index total.
    for (uint32_t flags : {wzIndexBuffer::SystemMemory, wzIndexBuffer::SystemMemory | wzIndexBuffer::VideoMemory}) {
        indexBuffers.push_back(std::make_unique<wzIndexBuffer>());
        indexBuffers.back()->Init(indexTotal, flags);
    }
    // Four values are kept for each silhouette edge.
    silEdges.reserve(4 * static_cast<size_t>(edgeTotal));

    // These are positions in vertexBuffers and indexBuffers, so they hold only if both lists were
    // empty before the loops above filled them.
    wzMD5WMeshBuffers buffers;
    buffers.silTraceVertex = 0;
    buffers.drawVertex = 1;
    buffers.shadowVertex = 2;
    buffers.silTraceIndex = 0;
    buffers.drawIndex = 1;
    for (const hxModelSurface& s : source.surfaces) {
        if (converted(s)) AppendSurfaceMesh(*this, s, buffers);
    }
    BuildLevelLists(false);
    bounds = source.bounds;
    // The totals were upper limits, so each buffer is now cut to what the meshes used. This has to
    // wait until the last mesh is appended, because an earlier cut would take away room still
    // needed.
    for (const auto& buffer : vertexBuffers) buffer->Resize(buffer->usedCount);
    for (const auto& buffer : indexBuffers) buffer->Resize(buffer->usedCount);
    AddMeshSurfaces();
    // The source's sky flag is carried over only for map areas.
    SetHasSky(kind == MD5W_SOURCE_MAP_AREA ? source.HasSky() : false);
    return true;
}

// The two counts are numbers of buffers in the world's set, not of vertices or indexes; together
// with the first positions they say which buffers this model writes to. Unlike ConvertFromStatic,
// it makes no buffers and converts collision surfaces along with the rest.
bool wzRenderModelMD5W::ConvertFromAreaModel(hxRenderModelStatic& source, wzMD5WBufferSet* worldBuffers,
                                             int32_t firstVertex, int32_t vertexCount, int32_t firstIndex,
                                             int32_t indexCount, int32_t kind) {
    ReleaseSurfaces();
    StartEmpty(source.Name());
    sourceKind = kind;
    purged = false;
    const bool any = std::any_of(source.surfaces.begin(), source.surfaces.end(),
                                 [](const hxModelSurface& s) { return s.geometry != nullptr; });
    if (!any) {
        if (kind != MD5W_SOURCE_MAP_AREA) MakeDefaultModel();
        return false;
    }
    // Set only once there is something to convert, so an empty model never refers to the world's
    // buffers.
    shared = worldBuffers;
    wzMD5WMeshBuffers buffers;
    // Three buffers are taken as trace, draw and shadow in that order: firstVertex 6 gives 6, 7
    // and 8. Any other count above zero names just a shadow buffer, at firstVertex.
    if (vertexCount == 3) {
        buffers.silTraceVertex = firstVertex;
        buffers.drawVertex = firstVertex + 1;
        buffers.shadowVertex = firstVertex + 2;
    } else if (vertexCount > 0) {
        buffers.shadowVertex = firstVertex;
    }
    // Two index buffers are trace and draw, a third adds shadow, and a single one is shadow alone.
    // Roles not set here keep the defaults of wzMD5WMeshBuffers.
    if (indexCount >= 2) {
        buffers.silTraceIndex = firstIndex;
        buffers.drawIndex = firstIndex + 1;
        if (indexCount == 3) buffers.shadowIndex = firstIndex + 2;
    } else if (indexCount == 1) {
        buffers.shadowIndex = firstIndex;
    }
    for (const hxModelSurface& s : source.surfaces) {
        if (s.geometry != nullptr) AppendSurfaceMesh(*this, s, buffers);
    }
    // No buffer is cut to its used count here, since other area models of the group store into the
    // same ones.
    BuildLevelLists(false);
    bounds = source.bounds;
    SetHasSky(source.HasSky());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Conversion from an MD5 mesh model

namespace {

// A rigid joint matrix inverted in place: the translation becomes -R^T t, the rotation R^T.
void InvertRigidJoint(hxJointMat& joint) {
    // The matrix is three rows of four with the translation at 3, 7 and 11. The transpose is the
    // inverse only for a pure rotation, so a scaled joint would come out wrong.
    float* m = joint.mat;
    const float tx = m[3], ty = m[7], tz = m[11];
    // The translation is worked out before the swaps because these sums read the columns of the
    // untransposed rotation. A quarter turn about z (m[1] = -1, m[4] = 1, m[10] = 1) with
    // translation (1, 2, 3) gives (-2, 1, -3).
    m[3] = -(m[0] * tx + m[4] * ty + m[8] * tz);
    m[7] = -(m[1] * tx + m[5] * ty + m[9] * tz);
    m[11] = -(m[2] * tx + m[6] * ty + m[10] * tz);
    std::swap(m[1], m[4]);
    std::swap(m[2], m[8]);
    std::swap(m[6], m[9]);
}

// One source mesh's converted vertices and what its batches will store.
struct ConvertedMesh {
    // The destructor frees representatives, so a copy would free the table twice. With copying
    // deleted, a vector of these must be given its size at construction and cannot grow.
    ConvertedMesh() = default;
    ConvertedMesh(const ConvertedMesh&) = delete;
    ConvertedMesh& operator=(const ConvertedMesh&) = delete;
    ~ConvertedMesh() {
        if (representatives != nullptr) R_StaticRelease(representatives);
    }
    // Points into the instantiated model and is not owned, so that model must outlive this struct.
    // Null marks a source mesh that had nothing to convert.
    hxTriangleSurface* tri = nullptr;
    std::vector<wzMD5WSkinnedVertex> verts;
    int32_t* representatives = nullptr;
    std::vector<int32_t> edges;
    int32_t maxWeights = 0;
    bool blended = false;
    int32_t silTraceVerts = 0;
    int32_t drawVerts = 0;
};

// The skinned vertices of an instance surface of a source mesh; the answer is the largest weight
// count of a vertex (a vertex over four is reported, and only its first four are kept).
int32_t SkinnedVertices(const hxMD5Mesh& mesh, hxTriangleSurface* tri, const char* modelName,
                        std::vector<wzMD5WSkinnedVertex>& out) {
    // Tangents are computed first and then patched, so that only vertices left without one get a
    // made-up frame.
    R_ComputeSurfaceTangents(tri, false);
    FillMissingTangents(tri);
    out.assign(static_cast<size_t>(tri->numVerts), wzMD5WSkinnedVertex{});
    const hxJointWeight* records = mesh.WeightIndex();
    const int32_t recordCount = mesh.NumWeights();
    // The instance can hold more vertices than the mesh has weights for; those past sourceVerts
    // are handled after this loop.
    const int32_t sourceVerts = std::min<int32_t>(mesh.NumVerts(), tri->numVerts);
    int32_t largest = 0;
    int32_t at = 0;
    for (int32_t i = 0; i < sourceVerts; i++) {
        wzMD5WSkinnedVertex& v = out[static_cast<size_t>(i)];
        // A run's first record says how far the next vertex's run starts.
        int32_t count = at < recordCount ? records[at].nextVertexOffset / static_cast<int32_t>(sizeof(hxJointWeight)) : 0;
        count = std::clamp(count, 0, recordCount - at);
        if (count > 4) {
            hxLib::commonService->DeveloperWarning("Vertex %d in %s is weighted to %d transforms", i, modelName, count);
        }
        // The full count is recorded, not the four that are kept, so that ConvertFromMD5 can see
        // the excess and refuse the mesh.
        largest = std::max(largest, count);
        int32_t stored = 0;
        for (int32_t k = 0; k < count && stored < 4; k++) {
            const hxJointWeight& w = records[at + k];
            // The record holds a byte offset into an array of joint matrices; dividing by the
            // matrix size gives the joint number.
            int32_t joint = w.jointOffset / static_cast<int32_t>(sizeof(hxJointMat));
            float weight = w.weight;
            // The heaviest weight goes first; the one it displaces takes its slot.
            if (stored > 0 && weight > v.weights[0]) {
                // Weights 0.2, 0.5, 0.3 end as 0.5, 0.2, 0.3. Only the first place is sure to hold
                // the largest; the others are not sorted.
                std::swap(joint, v.joints[0]);
                std::swap(weight, v.weights[0]);
            }
            v.joints[stored] = joint;
            v.weights[stored] = weight;
            stored++;
        }
        at += count > 0 ? count : 1;
    }
    const hxDeformInfo* deform = mesh.DeformInfo();
    // These vertices are copies the source made of others. With 100 source vertices, vertex 103
    // looks up entry 3 of mirroredVerts and takes that vertex's joints and weights. This must come
    // before the sign pass below, so that unsigned weights are copied.
    for (int32_t i = sourceVerts; i < tri->numVerts; i++) {
        const int32_t m = i - sourceVerts;
        const int32_t copied = deform != nullptr && m < deform->numMirroredVerts ? deform->mirroredVerts[m] : -1;
        if (copied >= 0 && copied < sourceVerts) {
            std::memcpy(out[static_cast<size_t>(i)].joints, out[static_cast<size_t>(copied)].joints, sizeof(int32_t) * 4);
            std::memcpy(out[static_cast<size_t>(i)].weights, out[static_cast<size_t>(copied)].weights, sizeof(float) * 4);
        } else {
            // With no valid original to copy from, the vertex gets its whole weight on its first
            // joint slot.
            out[static_cast<size_t>(i)].weights[0] = 1.0f;
        }
    }
    // Positions and frames come from the instance for every vertex, copies included, since the
    // instance was posed in the bind pose.
    for (int32_t i = 0; i < tri->numVerts; i++) {
        const hxDrawVert& d = tri->verts[i];
        wzMD5WSkinnedVertex& v = out[static_cast<size_t>(i)];
        for (int32_t k = 0; k < 3; k++) {
            v.position[k] = d.position[k];
            v.normal[k] = d.normal[k];
            v.tangent[k] = d.tangents[0][k];
            v.binormal[k] = d.tangents[1][k];
        }
        // Copies the four colour bytes as they are, without reordering them.
        std::memcpy(&v.color, d.color, 4);
        v.texCoords[0] = d.texCoords.x;
        v.texCoords[1] = d.texCoords.y;
    }
    // Mirrored texture space: the draw programs read a negative first weight as the sign of the
    // binormal.
    for (int32_t p = 0; p + 2 < tri->numIndexes; p += 3) {
        const hxVec2& a = tri->verts[tri->indexes[p]].texCoords;
        const hxVec2& b = tri->verts[tri->indexes[p + 1]].texCoords;
        const hxVec2& c = tri->verts[tri->indexes[p + 2]].texCoords;
        // Twice the signed area of the triangle in texture space. Corners (0, 0), (0, 1) and (1,
        // 0) give -1, a mirrored triangle; a zero area is left as not mirrored.
        const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (area >= 0.0f) continue;
        for (int32_t k = 0; k < 3; k++) {
            float& w = out[static_cast<size_t>(tri->indexes[p + k])].weights[0];
            // Taking the absolute value first keeps the weight negative when several mirrored
            // triangles share the vertex; a plain negation would flip it back on the second visit.
            w = -std::fabs(w);
        }
    }
    return largest;
}

}  // namespace

// Poses the source in its bind pose, measures every mesh, then makes buffers of the measured size
// and stores the batches. Meshes with at most one weight per vertex and those with more go to
// separate sets of buffers, as their layouts differ. A failure releases what was built and returns
// false without making a default model.
bool wzRenderModelMD5W::ConvertFromMD5(hxRenderModelMD5& source) {
    ReleaseSurfaces();
    StartEmpty(source.Name());
    sourceKind = MD5W_SOURCE_MD5;
    purged = false;
    reloadable = true;

    const int32_t count = source.JointCount();
    const hxMD5Joint* sourceJoints = source.JointList();
    const hxJointQuat* pose = source.DefaultPose();
    const hxJointMat* inverted = source.InvertedBindPose();
    // Sized once before any parent pointer is taken, since growing the vector later would leave
    // those pointers dangling.
    joints.assign(static_cast<size_t>(count), hxMD5Joint{});
    defaultPose.assign(static_cast<size_t>(count), hxJointQuat{});
    invertedBindPose.assign(static_cast<size_t>(count), hxJointMat{});
    std::vector<hxJointMat> bind(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; i++) {
        hxMD5Joint& joint = joints[static_cast<size_t>(i)];
        joint.name = sourceJoints[i].name;
        // The parent's place in the source array is turned into a pointer to the same place in
        // this model's own array, so the joints do not refer back to the source. A root keeps
        // null.
        joint.parent = sourceJoints[i].parent != nullptr ? &joints[static_cast<size_t>(sourceJoints[i].parent - sourceJoints)] : nullptr;
        if (pose != nullptr) defaultPose[static_cast<size_t>(i)] = pose[i];
        if (inverted != nullptr) invertedBindPose[static_cast<size_t>(i)] = inverted[i];
        bind[static_cast<size_t>(i)] = invertedBindPose[static_cast<size_t>(i)];
        // The source supplies the inverse bind matrices, so inverting them again gives the bind
        // pose that is handed to the instance below.
        InvertRigidJoint(bind[static_cast<size_t>(i)]);
    }
    numJoints = count;
    jointCount = count;

    // The source in its bind pose, every mesh present.
    hxRenderEntityParms entity;
    entity.model = &source;
    entity.bounds.Clear();
    // Points into the local bind vector, which has to stay alive and unresized through the
    // InstantiateDynamicModel call.
    entity.joints = bind.data();
    entity.numJoints = count;
    instantiateAllMeshes = true;
    hxRenderModel* made = source.InstantiateDynamicModel(&entity, nullptr, nullptr, ~0x40);
    instantiateAllMeshes = false;
    // The instance and the remap tables go however the conversion ends, an error raised included.
    std::unique_ptr<hxRenderModel> held(made);
    auto* instance = dynamic_cast<hxRenderModelStatic*>(made);
    // Covers both a failed instantiation and a model of another type, as dynamic_cast gives null
    // for each.
    if (instance == nullptr) {
        ReleaseSurfaces();
        return false;
    }
    // Has one entry per source mesh, at the same number. Entries of skipped meshes stay blank, so
    // the later loop can still pair them up.
    std::vector<ConvertedMesh> converted(static_cast<size_t>(source.NumMeshes()));
    // The trace and draw buffers of a set share one total, so a mesh adds the larger of its two
    // counts: 120 and 150 add 150 to each, and 300 to the shadow buffer.
    int32_t rigidTotal = 0, blendedTotal = 0, indexTotal = 0, edgeTotal = 0;
    int32_t firstSet = -1;   // 0 rigid, 1 blended: the set of the first mesh takes buffers 0-2
    for (int32_t m = 0; m < source.NumMeshes(); m++) {
        int surfaceNum = 0;
        if (!instance->FindSurfaceWithId(m, surfaceNum)) continue;
        hxTriangleSurface* tri = instance->surfaces[static_cast<size_t>(surfaceNum)].geometry;
        // A surface with less than one whole triangle is passed over and its entry's tri stays
        // null.
        if (tri == nullptr || tri->verts == nullptr || tri->numVerts <= 0 || tri->numIndexes < 3) continue;
        ConvertedMesh& c = converted[static_cast<size_t>(m)];
        c.tri = tri;
        c.maxWeights = SkinnedVertices(source.MeshAt(m), tri, source.Name(), c.verts);
        // One vertex with five or more weights stops the conversion of the whole model, not just
        // of this mesh, because dropping weights would change how it deforms.
        if (c.maxWeights >= 5) {
            hxLib::commonService->DeveloperWarning("Unable to convert MD5 mesh %s - too many bones per vertex: %d",
                                                   source.Name(), c.maxWeights);
            ReleaseSurfaces();
            return false;
        }
        // The whole mesh is blended if a single vertex has two weights.
        c.blended = c.maxWeights >= 2;
        if (firstSet < 0) firstSet = c.blended ? 1 : 0;
        c.representatives = R_BuildVertexRemapTable(tri);
        // Sized from what the batches will store: with more than 25 joints, batches repeat the
        // vertices they share, and the exact count keeps every mesh inside its buffers.
        wzMD5WMesh::CountSkinnedBatchVertices(c.verts.data(), tri->numVerts, tri->indexes, tri->numIndexes,
                                              c.representatives, &c.silTraceVerts, &c.drawVerts);
        (c.blended ? blendedTotal : rigidTotal) += std::max(c.silTraceVerts, c.drawVerts);
        indexTotal += tri->numIndexes;
        edgeTotal += tri->numSilEdges;
        c.edges.reserve(4 * static_cast<size_t>(tri->numSilEdges));
        // The pointer is tested as well as the count, so a surface that reports edges but has no
        // edge array adds none.
        for (int32_t e = 0; e < tri->numSilEdges && tri->silEdges != nullptr; e++) {
            const hxSilEdge& edge = tri->silEdges[e];
            // Each edge is flattened to four integers, which is why the edge count passed on later
            // is the size divided by 4.
            c.edges.insert(c.edges.end(), {edge.tri1, edge.tri2, edge.vert1, edge.vert2});
        }
    }

    using C = wzComponent;
    const int32_t texDims[7] = {2, 0, 0, 0, 0, 0, 0};
    const uint32_t trace = C::Bit(C::Position) | C::Bit(C::BlendIndex);
    // The binormal is left out here and added only to the rigid draw layout. Blended vertices
    // store their weights, so the sign set on the first weight reaches the draw buffer; rigid ones
    // store no weight that could carry it.
    const uint32_t surface = C::Bit(C::Normal) | C::Bit(C::Tangent) | C::Bit(C::DiffuseColor) | C::Bit(C::TexCoord);
    struct Spec {
        wzVertexLayout layout;
        int32_t count;
        uint32_t flags;
    };
    const Spec rigid[3] = {
        {wzVertexLayout(trace, 3, 0, 1, nullptr), rigidTotal, wzVertexBuffer::SystemMemory | wzVertexBuffer::RoleSilTrace},
        {wzVertexLayout(trace | surface | C::Bit(C::Binormal), 3, 0, 1, texDims), rigidTotal,
         wzVertexBuffer::SystemMemory | wzVertexBuffer::VideoMemory | wzVertexBuffer::RoleDraw},
        {wzVertexLayout(trace, 3, 0, 1, nullptr), 2 * rigidTotal, wzVertexBuffer::VideoMemory | wzVertexBuffer::RoleShadow},
    };
    const uint32_t weighted = trace | C::Bit(C::BlendWeight);
    const Spec blended[3] = {
        {wzVertexLayout(weighted, 3, 4, 4, nullptr), blendedTotal,
         wzVertexBuffer::SystemMemory | wzVertexBuffer::RoleSilTrace},
        {wzVertexLayout(weighted | surface, 3, 3, 4, texDims), blendedTotal,
         wzVertexBuffer::SystemMemory | wzVertexBuffer::VideoMemory | wzVertexBuffer::RoleDraw},
        {wzVertexLayout(weighted, 4, 3, 4, nullptr), 2 * blendedTotal,
         wzVertexBuffer::VideoMemory | wzVertexBuffer::RoleShadow},
    };
    // The value -1 stands for a set that was not made.
    int32_t rigidFirst = -1, blendedFirst = -1;
    // Adds the trace, draw and shadow buffers of one set in that order and returns the position of
    // the first. The position is read before anything is added, and the meshes reach the other two
    // as first + 1 and first + 2.
    auto addSet = [&](const Spec* specs) {
        const int32_t first = VertexBufferCount();
        for (int32_t k = 0; k < 3; k++) {
            vertexBuffers.push_back(std::make_unique<wzVertexBuffer>());
            vertexBuffers.back()->Init(specs[k].layout, specs[k].count, specs[k].flags);
        }
        return first;
    };
    const bool anyRigid = rigidTotal > 0, anyBlended = blendedTotal > 0;
    // If the first converted mesh is blended, the blended set takes buffers 0 to 2 and the rigid
    // set 3 to 5. A set with no vertices is not made, and the other then starts at 0.
    if (firstSet == 1) {
        if (anyBlended) blendedFirst = addSet(blended);
        if (anyRigid) rigidFirst = addSet(rigid);
    } else {
        if (anyRigid) rigidFirst = addSet(rigid);
        if (anyBlended) blendedFirst = addSet(blended);
    }
    // Rigid and blended meshes share these two index buffers, so the index total covers both
    // kinds.
    for (uint32_t flags : {wzIndexBuffer::SystemMemory, wzIndexBuffer::SystemMemory | wzIndexBuffer::VideoMemory}) {
        indexBuffers.push_back(std::make_unique<wzIndexBuffer>());
        indexBuffers.back()->Init(indexTotal, flags);
    }
    silEdges.reserve(4 * static_cast<size_t>(edgeTotal));

    for (int32_t m = 0; m < source.NumMeshes(); m++) {
        // A mesh is added even when its source had nothing to convert, which keeps mesh numbers
        // the same as in the source.
        meshes.push_back(std::make_unique<wzMD5WMesh>());
        wzMD5WMesh& mesh = *meshes.back();
        mesh.meshIndex = m;
        const ConvertedMesh& c = converted[static_cast<size_t>(m)];
        const hxMaterial* material = source.MeshAt(m).Material();
        if (c.tri == nullptr) {
            // The placeholder still carries its material but has no batches or bounds from a
            // surface.
            mesh.material = material;
            continue;
        }
        const int32_t first = c.blended ? blendedFirst : rigidFirst;
        wzMD5WMeshBuffers buffers;
        buffers.silTraceVertex = first;
        buffers.drawVertex = first + 1;
        buffers.shadowVertex = first + 2;
        buffers.silTraceIndex = 0;
        buffers.drawIndex = 1;
        // The vertices, edges and representatives passed here belong to the converted entry, which
        // is freed when this function returns.
        mesh.InitFromSkinnedTriangles(this, material, c.tri->numVerts, c.verts.data(), c.tri->indexes, c.tri->numIndexes,
                                      c.edges.data(), static_cast<int32_t>(c.edges.size() / 4), c.representatives,
                                      buffers);
        mesh.meshIndex = m;
        // The bounds of the bind-pose surface, not of an animated pose.
        mesh.bounds = c.tri->bounds;
    }
    BuildLevelLists(false);
    bounds = source.bounds;
    // A mesh whose trace count is below its draw count leaves spare room in the trace buffer, as
    // both were sized by the larger; the cut to usedCount removes it.
    for (const auto& buffer : vertexBuffers) buffer->Resize(buffer->usedCount);
    for (const auto& buffer : indexBuffers) buffer->Resize(buffer->usedCount);
    SetHasSky(false);
    return true;
}
