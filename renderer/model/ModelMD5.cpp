// hxRenderModelMD5: a skeletal mesh read from an md5mesh file, its joints and bind pose, and the
// static snapshots it is skinned into for a render entity's joints.
#include "renderer/model/ModelLocal.h"

#include "baselib/geometry/Box.h"
#include "baselib/Lib.h"
#include "baselib/heap/Heap.h"
#include "baselib/math/Math.h"
#include "baselib/simd/Simd.h"
#include "baselib/text/Lexer.h"
#include "framework/GameBinding.h"
#include "framework/Tools.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/session/Session.h"
#include "matchmod/Game.h"
#include "renderer/Material.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/RenderDefs.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/ViewDef.h"
#include "renderer/world/ViewEntities.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

// When this is off, InstantiateDynamicModel deletes the snapshot it is handed and skins into a new
// one.
extern hxCVar r_useCachedDynamicModels;

// Chooses the joints handed to skinning as well as the routine that reads them.
// InstantiateDynamicModel and BuildSurface both test it and must agree.
extern hxCVar r_useNewSkinning;
extern hxCVar r_useFastSkinning;
// A distance of 0 turns the saving of far animations off, so NeedsRebuild then answers true for
// each surface it is asked about.
extern hxCVar r_lod_animations_distance;
extern hxCVar r_lod_animations_wait;
extern hxCVar r_lod_animations_coverage;
// Matters for surfaces skinned without tangents: when set, BuildSurface leaves their tangents
// invalid instead of computing them at once.
extern hxCVar r_useDeferredTangents;
extern hxCVar r_deriveBiTangents;

// The skinning loops step through joints by a joint's byte size and through runs by a weight
// record's byte size; both are fixed by the layouts the vector code reads.
constexpr int JOINT_MAT_BYTES = sizeof(hxJointMat);
constexpr int WEIGHT_BYTES = sizeof(hxJointWeight);
// A field added to either record stops the build here, before WriteRun could store offsets that
// step to the wrong joint or weight.
static_assert(JOINT_MAT_BYTES == 48 && WEIGHT_BYTES == 12);

namespace {

hxCommon* Common() { return hxLib::commonService; }

// Falls back to the generic processor if none has been chosen yet, so a mesh can be parsed or
// skinned without the caller setting one up first.
hxSIMDProcessor* Simd() {
    if (activeSIMD == nullptr) hxSIMD::CreateGeneric();
    return activeSIMD;
}

// Raw aligned memory for the vector code: no constructor runs, so the caller must write each
// element before it is read. A count of zero or less gives null, which FreeAligned accepts, so
// empty meshes and models need no special case.
template <typename T>
T* AlignedArray(int count) {
    if (count <= 0) return nullptr;
    return static_cast<T*>(MemoryAllocAligned(static_cast<size_t>(count) * sizeof(T), 14));
}

void FreeAligned(void* p) {
    if (p != nullptr) MemoryFreeAligned(p);
}

// The product a*b. Used through Rotate it turns by b first and then by a, so the order of the
// arguments matters.
hxQuat Multiply(const hxQuat& a, const hxQuat& b) {
    return hxQuat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                  a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// Equals the inverse only for a unit quaternion, which is what ParseJoint builds from the three
// stored components.
hxQuat Conjugate(const hxQuat& q) { return hxQuat(-q.x, -q.y, -q.z, q.w); }

// Computes q * v * conjugate(q) with v as a quaternion of w 0. For q = (0, 0, 0.7071, 0.7071), a
// quarter turn about z, (1, 0, 0) becomes (0, 1, 0). A q that is not of unit length would also
// scale the result.
hxVec3 Rotate(const hxQuat& q, const hxVec3& v) {
    const hxQuat r = Multiply(Multiply(q, hxQuat(v.x, v.y, v.z, 0.0f)), Conjugate(q));
    return hxVec3(r.x, r.y, r.z);
}

// Owns the file's text for the length of a load. The destructor hands it back on an early return
// and when a reader error is thrown out of LoadModelData.
struct FileText {
    void* buffer = nullptr;
    ~FileText() {
        if (buffer != nullptr && hxLib::fileService != nullptr) hxLib::fileService->FreeFile(buffer);
    }
};

// A weight as the file gives it: the offset is in the joint's own space and not yet scaled by the
// weight. WriteRun turns it into the two packed forms.
struct TempWeight {
    int joint;
    hxVec3 offset;
    float weight;
};

// One vertex's run, heaviest first, written as weight records and scaled offsets.
void WriteRun(const TempWeight* run, int count, hxJointWeight* index, hxVec4* scaled) {
    for (int k = 0; k < count; k++) {
        index[k].weight = run[k].weight;
        // A byte offset rather than an index, so the skinning loop adds it straight to the joint
        // array: joint 2 gives 96.
        index[k].jointOffset = run[k].joint * JOINT_MAT_BYTES;
        // Bytes from this record to the first record of the next vertex. A run of three stores 36,
        // 24 and 12, so a value of WEIGHT_BYTES marks the last weight of a run; NearestJoint
        // relies on that to find where runs end.
        index[k].nextVertexOffset = (count - k) * WEIGHT_BYTES;
        // Scaling the offset beforehand saves a multiply per weight while skinning. An offset of
        // (4, 0, 0) with weight 0.25 is stored as (1, 0, 0, 0.25); the weight in w scales the
        // joint's translation.
        const hxVec3 o = run[k].offset * run[k].weight;
        scaled[k] = hxVec4(o.x, o.y, o.z, run[k].weight);
    }
}

}  // namespace

// ---- meshes ---------------------------------------------------------------------------------

hxMD5Mesh::~hxMD5Mesh() {
    FreeAligned(weightIndex);
    FreeAligned(bindFrames);
    FreeAligned(scaledWeights);
    R_FreeDeformInfo(deformInfo);
}

// Reads one mesh block and builds what skinning needs from it: packed weight runs, the deform info
// and the bind-pose frames. The joints must be the bind pose in model space, since the vertices
// are skinned with them here. The room argument caps each count before memory is sized from it. A
// false return leaves the mesh partly filled, and the caller discards it.
bool hxMD5Mesh::Parse(hxLexer& src, int numJoints, const hxJointMat* joints, int room) {
    hxToken token;
    src.RequireString("{");
    if (src.TryString("name")) src.ReadToken(&token);
    src.RequireString("shader");
    src.ReadToken(&token);
    material = declManager != nullptr ? declManager->FindMaterial(token.Text(), true) : nullptr;
    if (src.HadError()) return false;

    src.RequireString("numverts");
    const int numVerts = src.ParseInt();
    if (src.HadError()) return false;
    if (numVerts < 0 || numVerts > room) {
        src.Error("Invalid size: %s", material != nullptr ? material->GetName() : token.Text());
        return false;
    }
    // Kept apart from the vertices because skinning does not produce them: BuildSurface clears the
    // vertices it writes and copies these back in.
    texCoords.assign(static_cast<size_t>(numVerts), hxVec2(0.0f, 0.0f));
    std::vector<int> firstWeight(static_cast<size_t>(numVerts));
    std::vector<int> weightCount(static_cast<size_t>(numVerts));
    numWeights = 0;
    // Held in 64 bits because a first weight near the top of an int plus its count would overflow
    // before it could be compared with the number of weights.
    int64_t maxWeight = 0;
    for (int v = 0; v < numVerts && !src.HadError(); v++) {
        src.RequireString("vert");
        // The written vertex number is read and dropped; vertices are numbered by their order in
        // the file. Triangles and weights are treated the same way.
        src.ParseInt();
        float st[2] = {0.0f, 0.0f};
        src.ParseFloatArray(2, st);
        texCoords[static_cast<size_t>(v)].Set(st[0], st[1]);
        firstWeight[static_cast<size_t>(v)] = src.ParseInt();
        weightCount[static_cast<size_t>(v)] = src.ParseInt();
        if (src.HadError()) return false;
        // Each vertex must own at least one weight. An empty run would have no record with the end
        // mark, and every run after it would be matched to the wrong vertex.
        if (weightCount[static_cast<size_t>(v)] <= 0 || firstWeight[static_cast<size_t>(v)] < 0) {
            src.Error("Vertex without any joint weights.");
            return false;
        }
        numWeights += weightCount[static_cast<size_t>(v)];
        const int64_t end = int64_t(firstWeight[static_cast<size_t>(v)]) + weightCount[static_cast<size_t>(v)];
        if (end > maxWeight) maxWeight = end;
        // Vertices may name overlapping ranges of weights, and each gets its own copy, so this
        // total can exceed the number of weights in the file. The cap bounds the run buffers sized
        // from it.
        if (numWeights > room) {
            src.Error("Invalid size: %d", numWeights);
            return false;
        }
    }
    if (src.HadError()) return false;

    src.RequireString("numtris");
    const int numTriangles = src.ParseInt();
    if (src.HadError()) return false;
    if (numTriangles < 0 || numTriangles > room) {
        src.Error("Invalid size: %d", numTriangles);
        return false;
    }
    std::vector<int> tris(static_cast<size_t>(numTriangles) * 3);
    for (int t = 0; t < numTriangles && !src.HadError(); t++) {
        src.RequireString("tri");
        src.ParseInt();
        for (int k = 0; k < 3; k++) {
            const int index = src.ParseInt();
            // Indexes past the vertices would be read by every later derivation.
            if (!src.HadError() && (index < 0 || index >= numVerts)) {
                src.Error("Invalid size: %d", index);
                return false;
            }
            tris[static_cast<size_t>(3 * t + k)] = index;
        }
    }
    if (src.HadError()) return false;
    numTris = numTriangles;

    src.RequireString("numweights");
    const int fileWeights = src.ParseInt();
    if (src.HadError()) return false;
    if (fileWeights < 0 || fileWeights > room) {
        src.Error("Invalid size: %d", fileWeights);
        return false;
    }
    // The vertices come before the weights in the file, so their ranges can only be checked now.
    // Vertices reaching weight 120 with 100 in the file fail here, which keeps the copying of the
    // runs below within the array.
    if (maxWeight > fileWeights) {
        // The missing weights cannot be read: the mesh fails rather than skinning from nothing.
        src.Warning("Vertices reference out of range weights in model (%d of %d weights).", static_cast<int>(maxWeight),
                    fileWeights);
        src.Error("Invalid size: %d", fileWeights);
        return false;
    }
    std::vector<TempWeight> weights(static_cast<size_t>(fileWeights));
    for (int w = 0; w < fileWeights && !src.HadError(); w++) {
        src.RequireString("weight");
        src.ParseInt();
        const int joint = src.ParseInt();
        // The joint number becomes a byte offset that skinning follows without a further check, so
        // it has to be in range here.
        if (!src.HadError() && (joint < 0 || joint >= numJoints)) {
            src.Error("Joint Index out of range(%d): %d", numJoints, joint);
            return false;
        }
        TempWeight& tw = weights[static_cast<size_t>(w)];
        tw.joint = joint;
        tw.weight = src.ParseFloat();
        float o[3] = {0.0f, 0.0f, 0.0f};
        src.ParseFloatArray(3, o);
        tw.offset.Set(o[0], o[1], o[2]);
    }
    if (src.HadError()) return false;

    // Each vertex's run in its own order, heaviest first (a later equal weight does not move up).
    std::vector<TempWeight> runs;
    // The copies are laid out vertex after vertex, so a run is found by adding up the counts
    // before it, as the two passes with a running position below do.
    runs.reserve(static_cast<size_t>(numWeights));
    for (int v = 0; v < numVerts; v++) {
        const size_t first = runs.size();
        for (int k = 0; k < weightCount[static_cast<size_t>(v)]; k++) {
            runs.push_back(weights[static_cast<size_t>(firstWeight[static_cast<size_t>(v)] + k)]);
        }
        // An exchange sort within the one run. Weights 0.2, 0.5, 0.3 become 0.5, 0.2, 0.3 after
        // the first pass and 0.5, 0.3, 0.2 after the second. The other vertices' runs are not
        // touched.
        for (size_t j = first; j < runs.size(); j++) {
            for (size_t k = j + 1; k < runs.size(); k++) {
                if (runs[k].weight > runs[j].weight) std::swap(runs[j], runs[k]);
            }
        }
    }
    src.RequireString("}");
    if (src.HadError()) return false;

    // Bind-pose vertices from the file vertices.
    std::vector<hxDrawVert> verts(static_cast<size_t>(numVerts));
    for (int v = 0; v < numVerts; v++) {
        std::memset(static_cast<void*>(&verts[static_cast<size_t>(v)]), 0, sizeof(hxDrawVert));
        verts[static_cast<size_t>(v)].texCoords = texCoords[static_cast<size_t>(v)];
    }
    // Temporary arrays for the file's own vertices. The final ones cannot be sized yet, because
    // the number of mirrored vertices comes from the deform info, which in turn needs the skinned
    // positions. Both are null only when there are no vertices, as each vertex has a weight.
    hxJointWeight* fileIndex = AlignedArray<hxJointWeight>(numWeights);
    hxVec4* fileScaled = AlignedArray<hxVec4>(numWeights);
    {
        int at = 0;
        for (int v = 0; v < numVerts; v++) {
            const int count = weightCount[static_cast<size_t>(v)];
            WriteRun(runs.data() + at, count, fileIndex + at, fileScaled + at);
            at += count;
        }
    }
    if (numVerts > 0) {
        hxBounds dropped;
        // Puts the vertices at their bind-pose positions for R_CreateDeformInfo. The bounds are a
        // by-product that is not used; ParseText gets them from SkinnedBounds.
        Simd()->TransformVertsNew(verts.data(), numVerts, dropped, joints, fileScaled, fileIndex, numWeights);
    }
    deformInfo = R_CreateDeformInfo(numVerts, verts.data(), numTriangles * 3, tris.data(),
                                    material != nullptr && material->UnsmoothedTangents());
    lodTimer = 0.0f;

    // Mirrored vertices get copies of their source vertices' runs.
    std::vector<int> runStart(static_cast<size_t>(numVerts));
    {
        int at = 0;
        for (int v = 0; v < numVerts; v++) {
            runStart[static_cast<size_t>(v)] = at;
            at += weightCount[static_cast<size_t>(v)];
        }
    }
    int extra = 0;
    // A mirrored vertex needs as many weights as its source. With 100 weights and two mirrored
    // vertices whose sources have 3 and 2, the final arrays hold 105.
    for (int m = 0; m < deformInfo->numMirroredVerts; m++) {
        extra += weightCount[static_cast<size_t>(deformInfo->mirroredVerts[m])];
    }
    numIndexWeights = numWeights + extra;
    weightIndex = AlignedArray<hxJointWeight>(numIndexWeights);
    scaledWeights = AlignedArray<hxVec4>(numIndexWeights);
    if (numWeights > 0) {
        // The file's runs come first and unchanged, so skinning only the source vertices, as
        // SkinnedBounds does, can start at the front of the same arrays.
        std::memcpy(weightIndex, fileIndex, static_cast<size_t>(numWeights) * sizeof(hxJointWeight));
        std::memcpy(scaledWeights, fileScaled, static_cast<size_t>(numWeights) * sizeof(hxVec4));
    }
    FreeAligned(fileIndex);
    FreeAligned(fileScaled);
    int at = numWeights;
    // These runs must follow the order of mirroredVerts, because BuildSurface places the mirrored
    // vertices at the end of the vertex array in that same order. Skinning pairs vertices with
    // runs by position alone.
    for (int m = 0; m < deformInfo->numMirroredVerts; m++) {
        const int source = deformInfo->mirroredVerts[m];
        const int count = weightCount[static_cast<size_t>(source)];
        WriteRun(runs.data() + runStart[static_cast<size_t>(source)], count, weightIndex + at, scaledWeights + at);
        at += count;
    }

    // The bind-pose frames the new skinning starts from.
    const int outputVerts = deformInfo->numOutputVerts;
    // Four vectors per output vertex: position, normal and two tangents. The position has w 1 so
    // that a joint's translation moves it; the directions have w 0 and are only turned.
    bindFrames = AlignedArray<hxVec4>(outputVerts * 4);
    if (outputVerts > 0) {
        hxModelSurface scratch;
        // The last argument must be false. With tangents wanted, BuildSurface could take the path
        // that reads bindFrames, which are allocated but not yet filled.
        BuildSurface(nullptr, joints, &scratch, false);
        // Called whatever the cvars say, since BuildSurface leaves the tangents undone when they
        // are deferred and the frames below copy them.
        R_ComputeSurfaceTangents(scratch.geometry, true);
        for (int v = 0; v < outputVerts; v++) {
            const hxDrawVert& d = scratch.geometry->verts[v];
            bindFrames[4 * v + 0] = hxVec4(d.position.x, d.position.y, d.position.z, 1.0f);
            bindFrames[4 * v + 1] = hxVec4(d.normal.x, d.normal.y, d.normal.z, 0.0f);
            bindFrames[4 * v + 2] = hxVec4(d.tangents[0].x, d.tangents[0].y, d.tangents[0].z, 0.0f);
            bindFrames[4 * v + 3] = hxVec4(d.tangents[1].x, d.tangents[1].y, d.tangents[1].z, 0.0f);
        }
        // The scratch geometry is needed only for the copy above, so it is released here by hand.
        R_FreeStaticTriSurfNow(scratch.geometry);
    }
    return true;
}

// Decides whether the surface is skinned again or keeps the pose it has. Missing geometry comes
// first among the tests, so a false answer guarantees a surface the caller can read bounds from.
bool hxMD5Mesh::NeedsRebuild(const hxRenderEntityParms* ent, const hxModelLodSource* source,
                             const hxModelSurface& surface) {
    if (surface.geometry == nullptr || source == nullptr || r_lod_animations_distance.IntegerValue() == 0) return true;
    // An entity that asks for a fresh update is never left on an old pose.
    if (ent != nullptr && ent->forceUpdate) return true;
    // A near model, or one held back for long enough, is skinned and starts waiting afresh. With a
    // wait of 0.1 and frames of 0.04 seconds, the timer reaches 0.04, 0.08 and 0.12 over three
    // held frames, and the fourth call rebuilds.
    if (lodTimer > r_lod_animations_wait.FloatValue() || source->distance < r_lod_animations_distance.FloatValue()) {
        lodTimer = 0.0f;
        return true;
    }
    // Far away and small on screen: the old pose stays and the time is counted. A far model that
    // still covers enough of the screen falls through and is rebuilt.
    if (source->coverage < r_lod_animations_coverage.FloatValue()) {
        lodTimer += tr.frameSeconds;
        return false;
    }
    return true;
}

// Replaces the surface's geometry with a newly skinned one. What the joints must hold depends on
// the path taken: the plain path wants posed joints in model space, because its offsets are
// relative to a joint, while the path with tangents wants posed joints already multiplied by the
// inverted bind pose, because it starts from model-space frames.
void hxMD5Mesh::BuildSurface(const hxRenderEntityParms*, const hxJointMat* joints, hxModelSurface* surface,
                             bool tangents) {
    surface->material = material;
    // The old geometry is given up here, so pointers to it taken before the call must not be used
    // afterwards.
    if (surface->geometry != nullptr) R_FreeStaticTriSurf(surface->geometry);
    hxTriangleSurface* tri = R_SurfaceOnDeformInfo(deformInfo);
    surface->geometry = tri;
    const int sourceVerts = deformInfo->numSourceVerts;
    // Skinning adds positions, and frames where asked, to vertices that otherwise hold only
    // texture coordinates, so the rest is cleared first.
    for (int v = 0; v < sourceVerts; v++) {
        std::memset(static_cast<void*>(&tri->verts[v]), 0, sizeof(hxDrawVert));
        tri->verts[v].texCoords = texCoords[static_cast<size_t>(v)];
    }
    // Copied after the sources are filled, so the mirrored vertices get the same texture
    // coordinates. With 10 vertices of which 2 are mirrored, they land at 8 and 9.
    for (int m = 0; m < deformInfo->numMirroredVerts; m++) {
        tri->verts[tri->numVerts - deformInfo->numMirroredVerts + m] = tri->verts[deformInfo->mirroredVerts[m]];
    }
    // An empty mesh has null weight arrays and nothing to skin. Its bounds are set to zero so that
    // the caller can still add them.
    if (tri->numVerts == 0) {
        tri->bounds.Zero();
        return;
    }
    // This test has to match the one by which InstantiateDynamicModel combines the joints. If only
    // one of them changed, the vertices would be moved by the wrong kind of matrix.
    if (r_useNewSkinning.BoolValue() && tangents) {
        if (r_useFastSkinning.BoolValue()) {
            Simd()->TransformVertsAndTangentsFast(tri->verts, tri->numVerts, tri->bounds, joints, bindFrames, weightIndex,
                                                  numWeights);
        } else {
            Simd()->TransformVertsAndTangents(tri->verts, tri->numVerts, tri->bounds, joints, bindFrames, weightIndex,
                                              numWeights);
        }
        // Normals and tangents were skinned from the bind frames together with the positions, so
        // the computation at the end is skipped.
        tri->tangentsValid = 1;
    } else {
        Simd()->TransformVertsNew(tri->verts, tri->numVerts, tri->bounds, joints, scaledWeights, weightIndex, numWeights);
    }
    if (r_deriveBiTangents.BoolValue()) {
        // An orthogonal second tangent that keeps the side the skinned one pointed to.
        for (int v = 0; v < tri->numVerts; v++) {
            hxDrawVert& dv = tri->verts[v];
            // With normal (0, 0, 1) and tangent (1, 0, 0) the cross product is (0, 1, 0). If the
            // skinned second tangent was (0, -0.9, 0.1), the dot product is -0.9 and the result is
            // flipped to (0, -1, 0), which keeps mirrored texture mapping mirrored.
            hxVec3 derived = dv.normal.Cross(dv.tangents[0]);
            if (derived * dv.tangents[1] < 0.0f) derived = -derived;
            dv.tangents[1] = derived;
        }
    }
    if (!tri->tangentsValid && !r_useDeferredTangents.BoolValue()) R_ComputeSurfaceTangents(tri, true);
}

// Skins into a throwaway array just to get the bounds. The source vertices are enough, since
// mirrored ones are skinned from copies of the same runs. Expects model-space joints, as the
// scaled offsets are relative to a joint; a mesh without vertices gives zero bounds.
hxBounds hxMD5Mesh::SkinnedBounds(const hxJointMat* joints) const {
    hxBounds b;
    b.Zero();
    const int n = deformInfo != nullptr ? deformInfo->numSourceVerts : 0;
    if (n == 0) return b;
    std::vector<hxDrawVert> verts(static_cast<size_t>(n));
    Simd()->TransformVertsNew(verts.data(), n, b, joints, scaledWeights, weightIndex, numWeights);
    return b;
}

// Gives the joint with the greatest weight on one vertex of a triangle: the first of the three
// indexes that lies in range, or vertex 0 if none does. A mesh without vertices or weights answers
// joint 0.
int hxMD5Mesh::NearestJoint(int a, int b, int c) const {
    int vertex = 0;
    for (int candidate : {a, b, c}) {
        if (candidate >= 0 && candidate < NumVerts()) {
            vertex = candidate;
            break;
        }
    }
    if (NumVerts() == 0 || weightIndex == nullptr) return 0;
    int w = 0;
    // Runs have no table of starts, so they are walked from the front: each pass goes to the
    // record holding the end mark and steps over it. The cost grows with the vertex number.
    for (int v = 0; v < vertex; v++) {
        while (weightIndex[w].nextVertexOffset != WEIGHT_BYTES) w++;
        w++;
    }
    int best = w;
    for (int k = w;; k++) {
        // The strict comparison keeps the earlier of two equal weights.
        if (weightIndex[k].weight > weightIndex[best].weight) best = k;
        if (weightIndex[k].nextVertexOffset == WEIGHT_BYTES) break;
    }
    // Undoes the scaling from WriteRun: offset 96 is joint 2 again.
    return weightIndex[best].jointOffset / JOINT_MAT_BYTES;
}

// ---- the model ------------------------------------------------------------------------------

hxRenderModelMD5::~hxRenderModelMD5() { FreeJointData(); }

// Drops what a load built and leaves the pointers null and the lists empty, so it can run again,
// as it does when a model is released and later destroyed. The joints' parent pointers lead into
// the joints array and go with it.
void hxRenderModelMD5::FreeJointData() {
    for (hxMD5Mesh* mesh : meshes) delete mesh;
    meshes.clear();
    joints.clear();
    FreeAligned(defaultPose);
    defaultPose = nullptr;
    FreeAligned(invertedBindPose);
    invertedBindPose = nullptr;
}

void hxRenderModelMD5::InitFromFile(const char* fileName) {
    name = fileName;
    LoadModelData();
}

void hxRenderModelMD5::ReleaseSurfaces() {
    hxRenderModelStatic::ReleaseSurfaces();
    FreeJointData();
}

// Reads one joint line into the joints array, its model-space pose into defaultPose and the
// matching matrix into modelPose. The arrays must already have their full size, and joints must be
// read in ascending order. A negative parent marks a root.
bool hxRenderModelMD5::ParseJoint(hxLexer& src, int index, hxJointMat* modelPose) {
    hxToken token;
    src.ReadToken(&token);
    hxMD5Joint& joint = joints[static_cast<size_t>(index)];
    joint.name = token.Text();
    const int parent = src.ParseInt();
    joint.parent = nullptr;
    if (src.HadError()) return false;
    if (parent >= 0) {
        // Parents come before their children, whose poses are built from them.
        if (parent >= static_cast<int>(joints.size()) - 1 || parent >= index) {
            src.Error("Invalid parent for joint '%s'", joint.name.Text());
            return false;
        }
        // A pointer into the joints array, which therefore must not be resized after this.
        // ParseText and the skeleton drawing get the parent's index back by subtracting the start
        // of the array.
        joint.parent = &joints[static_cast<size_t>(parent)];
    }
    float t[3] = {0.0f, 0.0f, 0.0f};
    float q[3] = {0.0f, 0.0f, 0.0f};
    src.ParseFloatArray(3, t);
    src.ParseFloatArray(3, q);
    if (src.HadError()) return false;
    hxJointQuat& pose = defaultPose[index];
    pose.translation.Set(t[0], t[1], t[2]);
    // The file stores three components of a unit quaternion and the fourth follows from its
    // length: (0, 0, 0.6) gives w = sqrt(1 - 0.36) = 0.8. The absolute value keeps the root real
    // when rounding puts the sum slightly above 1.
    pose.rotation.Set(q[0], q[1], q[2], hxMath::Sqrt(hxMath::Fabs(1.0f - (q[0] * q[0] + q[1] * q[1] + q[2] * q[2]))));
    pose.unused = 0.0f;
    // The same conversion the game's poses go through, so bind pose and posed joints agree.
    Simd()->ConvertJointQuatsToJointMats(&modelPose[index], &pose, 1);
    return true;
}

// Loads the model, or loads it again after freeing what it held. A file that can't be read gives
// the default model without an error; a fault in the text also gives the default model, and the
// error, if thrown, is passed on.
void hxRenderModelMD5::LoadModelData() {
    if (!purged) ReleaseSurfaces();
    purged = false;
    defaulted = false;
    // NeedsRebuild rebuilds while there is no source, so a reloaded model is not held on an old
    // pose through this pointer.
    lodSource = nullptr;
    FileText file;
    const int length = hxLib::fileService != nullptr ? hxLib::fileService->ReadFile(name.Text(), &file.buffer, &timeStamp) : -1;
    if (length < 0 || file.buffer == nullptr) {
        MakeDefaultModel();
        return;
    }
    hxLexer src(LEXF_PATH_NAMES | LEXF_NO_STRING_JOINING);
    src.LoadMemory(static_cast<const char*>(file.buffer), length, name.Text());
    // Every joint, vertex, triangle or weight takes at least four tokens of two bytes: a count
    // beyond what the text can hold is as invalid as a negative one.
    const int room = length / 8 + 1;
    hxJointMat* modelPose = nullptr;
    // The matrices are freed apart from the rest because the model owns them only from the last
    // steps of ParseText, which can no longer fail. Until then invertedBindPose does not point at
    // them, so nothing is freed twice.
    auto fail = [&]() {
        FreeAligned(modelPose);
        FreeJointData();
        MakeDefaultModel();
    };
    // A reader error raises the engine error and ends the load; the model is left as the
    // default one, never half read.
    try {
        if (!ParseText(src, room, modelPose)) fail();
    } catch (...) {
        fail();
        throw;
    }
}

// Reads the header, the joints and then the meshes, and derives the relative rest pose, the bounds
// and the inverted bind pose. The order matters: meshes and bounds need the joints in model space,
// so the matrices are inverted last. The matrices go out through the reference as soon as they are
// allocated, so the caller can free them after a failure at any point.
bool hxRenderModelMD5::ParseText(hxLexer& src, int room, hxJointMat*& modelPose) {
    src.RequireString("MD5Version");
    const int version = src.ParseInt();
    if (!src.HadError() && version != 10) src.Error("Invalid version %d.  Should be version %d\n", version, 10);
    src.RequireString("commandline");
    hxToken token;
    src.ReadToken(&token);
    src.RequireString("numJoints");
    const int numJoints = src.ParseInt();
    if (src.HadError()) return false;
    if (numJoints < 0 || numJoints > room) {
        src.Error("Invalid size: %d", numJoints);
        return false;
    }
    // Sized once before the first joint is read, because the parent pointers lead into this array.
    joints.assign(static_cast<size_t>(numJoints), hxMD5Joint{});
    defaultPose = AlignedArray<hxJointQuat>(numJoints);
    modelPose = AlignedArray<hxJointMat>(numJoints);
    src.RequireString("numMeshes");
    const int numMeshes = src.ParseInt();
    if (src.HadError()) return false;
    if (numMeshes < 0 || numMeshes > room) {
        src.Error("Invalid size: %d", numMeshes);
        return false;
    }
    src.RequireString("joints");
    src.RequireString("{");
    for (int i = 0; i < numJoints; i++) {
        if (src.HadError() || !ParseJoint(src, i, modelPose)) return false;
    }
    // The rest pose relative to each parent, from the last joint down so that every parent is
    // still in model space when its children are turned.
    for (int i = numJoints - 1; i >= 0; i--) {
        const hxMD5Joint* parent = joints[static_cast<size_t>(i)].parent;
        if (parent == nullptr) continue;
        const int p = static_cast<int>(parent - joints.data());
        const hxQuat inverse = Conjugate(defaultPose[p].rotation);
        hxJointQuat& pose = defaultPose[i];
        // With unturned joints, a parent at (10, 0, 0) and a child at (15, 0, 0) leave the child
        // at (5, 0, 0). The inverse rotation of the parent then expresses that difference along
        // the parent's own axes. Roots are skipped and keep their model-space pose.
        pose.translation = Rotate(inverse, pose.translation - defaultPose[p].translation);
        pose.rotation = Multiply(inverse, pose.rotation);
    }
    src.RequireString("}");
    if (src.HadError()) return false;
    for (int m = 0; m < numMeshes; m++) {
        src.RequireString("mesh");
        auto* mesh = new hxMD5Mesh();
        // Listed before it is parsed, so a mesh that fails halfway is deleted by FreeJointData
        // with the others.
        meshes.push_back(mesh);
        if (src.HadError() || !mesh->Parse(src, numJoints, modelPose, room)) return false;
    }
    // Cleared bounds take the first point as it is. With no mesh at all nothing would fill them,
    // hence the zero below.
    bounds.Clear();
    for (hxMD5Mesh* mesh : meshes) {
        const hxBounds b = mesh->SkinnedBounds(modelPose);
        bounds.AddPoint(b[0]);
        bounds.AddPoint(b[1]);
    }
    if (meshes.empty()) bounds.Zero();
    // Inverted in place: the translation becomes -R^T t, then the rotation is transposed.
    for (int i = 0; i < numJoints; i++) {
        float* m = modelPose[i].mat;
        // The translation is copied out first because all three sums use its old values, and the
        // sums come before the swaps because they read the columns of the unturned rotation. For a
        // quarter turn about z with translation (5, 0, 0), the result is (0, 5, 0). This is a true
        // inverse only while the matrix holds no scale.
        const float tx = m[3], ty = m[7], tz = m[11];
        m[3] = -(m[0] * tx + m[4] * ty + m[8] * tz);
        m[7] = -(m[1] * tx + m[5] * ty + m[9] * tz);
        m[11] = -(m[2] * tx + m[6] * ty + m[10] * tz);
        std::swap(m[1], m[4]);
        std::swap(m[2], m[8]);
        std::swap(m[6], m[9]);
    }
    // Ownership passes to the model here. No step that can fail may follow, or the caller would
    // free the same memory a second time.
    invertedBindPose = modelPose;
    reloadable = true;
    return true;
}

// Looks each material up again by name and stores the result, so a mesh follows whatever the
// declaration manager now returns. Meshes without a material are left as they are.
void hxRenderModelMD5::TouchMaterials() {
    if (declManager == nullptr) return;
    for (hxMD5Mesh* mesh : meshes) {
        if (mesh->Material() != nullptr) mesh->SetMaterial(declManager->FindMaterial(mesh->Material()->GetName(), true));
    }
}

void hxRenderModelMD5::PrintInfo() const {
    Common()->Printf("%s\n", name.Text());
    Common()->Printf("Dynamic model.\n");
    Common()->Printf("Generated smooth normals.\n");
    Common()->Printf("    verts  tris weights material\n");
    int totalVerts = 0, totalTris = 0, totalWeights = 0;
    for (size_t i = 0; i < meshes.size(); i++) {
        const hxMD5Mesh& m = *meshes[i];
        totalVerts += m.NumVerts();
        totalTris += m.NumTris();
        totalWeights += m.NumWeights();
        Common()->Printf("%2i: %5i %5i %7i %s\n", static_cast<int>(i), m.NumVerts(), m.NumTris(), m.NumWeights(),
                         m.Material() != nullptr ? m.Material()->GetName() : "");
    }
    Common()->Printf("-----\n");
    Common()->Printf("%4i verts.\n", totalVerts);
    Common()->Printf("%4i tris.\n", totalTris);
    Common()->Printf("%4i weights.\n", totalWeights);
    Common()->Printf("%4i joints.\n", JointCount());
}

void hxRenderModelMD5::PrintListLine() const {
    int totalVerts = 0, totalTris = 0;
    for (const hxMD5Mesh* m : meshes) {
        totalVerts += m->NumVerts();
        totalTris += m->NumTris();
    }
    Common()->Printf(" %4ik %3i %4i %4i %s(MD5)", MemoryBytes() / 1024, NumMeshes(), totalVerts, totalTris, Name());
    if (defaulted) Common()->Printf(" (DEFAULTED)");
    Common()->Printf("\n");
}

// Added up in 64 bits and narrowed only on return. The result is an estimate from counts and fixed
// sizes per weight and vertex, not a tally of real allocations.
int hxRenderModelMD5::MemoryBytes() const {
    int64_t total = sizeof(*this);
    total += int64_t(joints.size()) * int64_t(sizeof(hxMD5Joint) + sizeof(hxJointQuat));
    for (const hxMD5Joint& j : joints) {
        if (j.name.Length() >= 20) total += j.name.Allocated();
    }
    for (const hxMD5Mesh* m : meshes) {
        total += int64_t(sizeof(hxMD5Mesh)) + int64_t(m->NumWeights()) * 92 + int64_t(m->NumVerts()) * 8 + 4;
        total += R_DeformInfoMemoryBytes(m->DeformInfo());
    }
    return static_cast<int>(total);
}

// An entity supplies its own bounds, as its joints may reach beyond the rest pose. Without one,
// the bind-pose bounds from loading are used.
hxBounds hxRenderModelMD5::GetBounds(const hxRenderEntityParms* renderEntity) const {
    return renderEntity != nullptr ? renderEntity->bounds : bounds;
}

bool hxRenderModelMD5::HasCollisionOnlySurface(const hxRenderEntityParms* renderEntity) const {
    for (const hxMD5Mesh* mesh : meshes) {
        const hxMaterial* m = R_ResolveSurfaceMaterial(renderEntity, mesh->Material());
        if (m == nullptr) continue;
        // Apart from the collision flag, this is the exact opposite of the test by which
        // InstantiateDynamicModel keeps a mesh for normal drawing. Such a surface shows up only in
        // a snapshot built with flag 0x40, so the two tests should change together.
        if ((m->GetSurfaceFlags() & hxMaterial::SURF_COLLISION) != 0 && m->GetNumStages() == 0 &&
            m->GetEntityGui() == 0 && !m->HasGui() && !m->TestMaterialFlag(hxMaterial::MATERIAL_FLAG_FORCE_SHADOWS) &&
            m->TestMaterialFlag(hxMaterial::MATERIAL_FLAG_NO_SHADOWS)) {
            return true;
        }
    }
    return false;
}

bool R_SkeletonShownInView(const hxRenderEntityParms* renderEntity, const hxViewDef* view) {
    if (renderEntity == nullptr || view == nullptr) return false;
    const bool skipSuppress = hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("r_skipSuppress");
    const int suppressIn = renderEntity->viewSelectors[VIEW_SELECTOR_SUPPRESS_SURFACE];
    return !(skipSuppress && suppressIn != 0 && suppressIn == view->renderView.viewId);
}

// Draws the posed joints of an entity as debug lines, with its bounds and, on request, joint
// names. The joints array gives names and parents, while the positions come from the entity's own
// joints. Does nothing without a render world, an entity or either set of joints.
void R_DrawModelSkeleton(const hxMD5Joint* joints, int numJoints, const hxRenderEntityParms* renderEntity,
                         const hxViewDef* view, bool drawParentLines, bool nameHiddenJoints) {
    hxRenderWorld* world = session != nullptr ? session->RenderWorld() : nullptr;
    if (world == nullptr || renderEntity == nullptr || renderEntity->joints == nullptr || joints == nullptr) return;
    const hxVec4 white(1.0f, 1.0f, 1.0f, 1.0f), red(1.0f, 0.0f, 0.0f, 1.0f), green(0.0f, 1.0f, 0.0f, 1.0f);
    const hxVec4 blue(0.0f, 0.0f, 1.0f, 1.0f), magenta(1.0f, 0.0f, 1.0f, 1.0f), cyan(0.0f, 1.0f, 1.0f, 1.0f);
    const hxVec4 yellow(1.0f, 1.0f, 0.0f, 1.0f);
    // The entity and the model may disagree on the number of joints; only those both have are
    // drawn.
    const int count = std::min(numJoints, renderEntity->numJoints);
    const hxMat3& axis = renderEntity->axis;
    const float radius = renderEntity->bounds.GetRadius();
    std::vector<hxVec3> positions(static_cast<size_t>(count));
    std::vector<int> marks(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        // From model space to world space: turned by the entity's axis, then moved. An entity at
        // (100, 0, 0) with no turn puts a joint at (0, 0, 10) at (100, 0, 10). All positions are
        // worked out first so that lines can reach any parent.
        positions[static_cast<size_t>(i)] = renderEntity->origin + renderEntity->joints[i].GetTranslation() * axis;
        marks[static_cast<size_t>(i)] = ToolsJointFlags(renderEntity, i);
    }
    auto selected = [&](int i) { return (marks[static_cast<size_t>(i)] & JOINT_FLAG_SELECTED) != 0; };
    // A selected joint shows even when it is also marked hidden.
    auto hidden = [&](int i) { return (marks[static_cast<size_t>(i)] & JOINT_FLAG_HIDDEN) != 0 && !selected(i); };
    // The selection marker faces along the local player's view; without a player, along the view drawn.
    hxMat3 markerAxis = view != nullptr ? view->renderView.viewAxis : hxMat3::IDENTITY;
    bool markerAxisKnown = false;
    for (int i = 0; i < count; i++) {
        const hxVec3& at = positions[static_cast<size_t>(i)];
        const hxMD5Joint* parent = joints[i].parent;
        const int p = parent != nullptr ? static_cast<int>(parent - joints) : -1;
        // A root has no line to draw, and a parent beyond the shared count has no position.
        if (p >= 0 && p < count) {
            const hxVec3& parentAt = positions[static_cast<size_t>(p)];
            if (selected(i)) {
                // The player is asked at most once, and only when a selected joint with a parent
                // turns up. The flag is set even without a player, so the view's axis then stays
                // in use for the rest of the loop.
                if (!markerAxisKnown && gameEdit != nullptr && gameEdit->PlayerIsValid()) gameEdit->PlayerGetAxis(markerAxis);
                markerAxisKnown = true;
                // Sizes follow the entity's bounds so that the marks stay readable on large and
                // small models: a radius of 50 gives a cone of length 1 and base 0.25.
                const float size = radius * 0.02f;
                world->DrawDebugCone(yellow, at, markerAxis[0] * size, 0.0f, size * 0.25f, 0);
                world->DrawDebugLine(yellow, at, parentAt, 0, false);
            } else if (drawParentLines) {
                world->DrawDebugLine(white, at, parentAt, 0, false);
            }
        }
        // Only the axes are left out for a hidden joint; its line to the parent has already been
        // drawn above.
        if (hidden(i)) continue;
        const hxJointMat& m = renderEntity->joints[i];
        const hxVec4* colours[3] = {&red, &green, &blue};
        for (int k = 0; k < 3; k++) {
            // Axis k of the joint: column k of the stored transpose.
            const hxVec3 direction = hxVec3(m.mat[k], m.mat[4 + k], m.mat[8 + k]) * axis;
            // The x, y and z axes are red, green and blue, each 4 percent of the radius long: 2
            // units at a radius of 50.
            world->DrawDebugLine(*colours[k], at, at + direction * (0.04f * radius), 0, false);
        }
    }
    // The bounds turned with the entity, about its origin.
    const hxBounds& b = renderEntity->bounds;
    world->DrawDebugBox(magenta, hxBox(renderEntity->origin + b.GetCenter() * renderEntity->axis,
                                       (b[1] - b[0]) * 0.5f, renderEntity->axis), 0);
    const float nameScale = hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarFloat("r_jointNameScale") : 0.0f;
    // A scale of 0 turns the names off. It also stands for a missing cvar service, so the service
    // can be used below without another check.
    if (nameScale == 0.0f || view == nullptr) return;
    const hxVec3 viewOrigin = view->renderView.viewOrigin;
    // The view origin in the entity's space, against its bounds grown by 128.
    const hxVec3 local = (viewOrigin - renderEntity->origin) * axis.Transpose();
    for (int k = 0; k < 3; k++) {
        if (local[k] < b[0][k] - 128.0f || local[k] > b[1][k] + 128.0f) return;
    }
    const float offset = hxLib::cvarService->GetCVarFloat("r_jointNameOffset");
    for (int i = 0; i < count; i++) {
        if (!nameHiddenJoints && hidden(i)) continue;
        world->DrawDebugText(joints[i].name.Text(),
                             positions[static_cast<size_t>(i)] + hxVec3(0.0f, 0.0f, offset), nameScale,
                             selected(i) ? yellow : cyan, view->renderView.viewAxis, 1, 0, false);
    }
}

// Passes true for the last argument, so names appear on joints marked hidden too, though their
// axes do not.
void hxRenderModelMD5::DrawSkeleton(const hxRenderEntityParms* renderEntity, const hxViewDef* view,
                                    bool drawParentLines) const {
    R_DrawModelSkeleton(joints.empty() ? nullptr : joints.data(), JointCount(), renderEntity, view, drawParentLines,
                        true);
}

// While set, every mesh that resolves to a material is instantiated, whatever the entity's hide
// mask, the drawing flags or the material's own properties say.
bool instantiateAllMeshes = false;

// Skins the model into a static snapshot for one entity and view, reusing the cached one where it
// can. It takes over cachedModel: the pointer comes back as the result or has been deleted, so the
// caller must keep only what is returned. Flag 0x40 asks for the collision surfaces, which are
// skinned the plain way without tangents.
hxRenderModel* hxRenderModelMD5::InstantiateDynamicModel(const hxRenderEntityParms* ent, const hxViewDef* view,
                                                         hxRenderModel* cachedModel, int flags) {
    if (cachedModel != nullptr && !r_useCachedDynamicModels.BoolValue()) {
        delete cachedModel;
        cachedModel = nullptr;
    }
    if (purged) {
        Common()->Warning("model %s instantiated while purged", name.Text());
        LoadModelData();
    }
    if (ent == nullptr || ent->joints == nullptr) {
        Common()->Printf("hxRenderModelMD5::InstantiateDynamicModel: NULL joints on renderEntity for '%s'\n", name.Text());
        delete cachedModel;
        return nullptr;
    }
    // Skinning reads the entity's joints by offsets checked only against the model's count, and
    // MultiplyJoints walks both arrays together, so a different number can't be used.
    if (ent->numJoints != JointCount()) {
        Common()->Printf("hxRenderModelMD5::InstantiateDynamicModel: renderEntity has different number of joints than model for '%s'\n",
                         name.Text());
        delete cachedModel;
        return nullptr;
    }
    hxRenderModelStatic* snapshot = nullptr;
    if (cachedModel != nullptr) {
        snapshot = dynamic_cast<hxRenderModelStatic*>(cachedModel);
        // A cached model of another kind can't take the surfaces, so it is dropped and a new
        // snapshot made below.
        if (snapshot == nullptr) delete cachedModel;
    }
    if (snapshot == nullptr) {
        snapshot = R_NewStaticModel();
        if (snapshot == nullptr) {
            Common()->Error("ModelManager: out of memory");
            return nullptr;
        }
        snapshot->StartEmpty("_MD5_Snapshot_");
    }
    tr.pc.c_generateMd5++;
    // Gathered anew from the surfaces on each call, because a reused snapshot still holds the
    // bounds of its last pose.
    snapshot->bounds.Clear();
    // r_showSkel's handle is private to the render system's variables; its value is read by name.
    const int showSkel = hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarInteger("r_showSkel") : 0;
    // A value of 1 adds the skeleton with its parent lines to the normal model. Higher values
    // leave out the parent lines of unselected joints, and the model as well.
    if (showSkel != 0 && R_SkeletonShownInView(ent, view)) DrawSkeleton(ent, view, showSkel < 2);
    if (showSkel > 1) {
        // The skeleton alone: nothing is drawn here, the snapshot stays empty.
        snapshot->StartEmpty("_MD5_Snapshot_");
        return snapshot;
    }
    const int numJoints = JointCount();
    const hxJointMat* skinJoints = ent->joints;
    hxJointMat* combined = nullptr;
    // The new skinning starts from model-space bind frames, so each joint must first undo the bind
    // pose: the entity's joint times the inverted one. With no joints there can be no weighted
    // vertices, and the array would be null.
    if (r_useNewSkinning.BoolValue() && (flags & 0x40) == 0 && numJoints > 0) {
        combined = AlignedArray<hxJointMat>(numJoints);
        Simd()->MultiplyJoints(combined, ent->joints, invertedBindPose, numJoints);
        skinJoints = combined;
    }
    for (size_t i = 0; i < meshes.size(); i++) {
        hxMD5Mesh& mesh = *meshes[i];
        const int id = static_cast<int>(i);
        bool keep = true;
        // The model viewer of the tools shows every mesh, hidden ones included.
        const bool toolsShowAll = editorTools != nullptr && editorTools->IsToolActive(0x2000) != 0;
        // The mask has 32 bits, so meshes from 32 on can't be hidden by it. The range test also
        // keeps the shift within the width of the mask.
        if (i < 32 && (ent->hideSurfaceMask & (1u << i)) != 0 && !toolsShowAll) keep = false;
        const hxMaterial* material = R_ResolveSurfaceMaterial(ent, mesh.Material());
        if (instantiateAllMeshes) {
            keep = material != nullptr;
        } else if (keep) {
            // With flag 0x40 only surfaces marked for collision stay. Otherwise a mesh stays if it
            // has something to draw, carries a gui or can cast a shadow.
            if ((flags & 0x40) != 0) {
                keep = material != nullptr && (material->GetSurfaceFlags() & hxMaterial::SURF_COLLISION) != 0;
            } else {
                keep = material != nullptr &&
                       (material->GetNumStages() > 0 || material->GetEntityGui() != 0 || material->HasGui() ||
                        material->TestMaterialFlag(hxMaterial::MATERIAL_FLAG_FORCE_SHADOWS) ||
                        !material->TestMaterialFlag(hxMaterial::MATERIAL_FLAG_NO_SHADOWS));
            }
        }
        if (!keep) {
            // A snapshot that is reused may still hold this mesh from an earlier call. Back sides
            // use the mesh's id plus 1000, so mesh 3 owns surfaces 3 and 1003, and both go.
            snapshot->DeleteSurfaceWithId(id);
            snapshot->DeleteSurfaceWithId(id + 1000);
            // Stops NearestJoint from matching a surface number left over from an earlier
            // snapshot.
            mesh.surfaceNum = -1;
            continue;
        }
        int surfaceNum = 0;
        if (snapshot->FindSurfaceWithId(id, surfaceNum)) {
            mesh.surfaceNum = surfaceNum;
        } else {
            // Surfaces with negative ids are removed before the count is taken, because the
            // removal changes the index the new surface will get.
            snapshot->DeleteSurfacesWithNegativeId();
            snapshot->overlaysAdded = 0;
            mesh.surfaceNum = snapshot->SurfaceCount();
            hxModelSurface added;
            added.surfaceId = id;
            snapshot->surfaces.push_back(added);
        }
        int backNum = -1;
        // The material can't be null here: each way of keeping a mesh above requires one.
        if (material->ShouldCreateBackSides()) {
            if (!snapshot->FindSurfaceWithId(id + 1000, backNum)) {
                backNum = snapshot->SurfaceCount();
                hxModelSurface back;
                back.surfaceId = id + 1000;
                back.material = material;
                snapshot->surfaces.push_back(back);
            }
        }
        // Taken only after the back side has been added, since push_back may move the array and
        // leave an earlier reference dangling.
        hxModelSurface& surface = snapshot->surfaces[static_cast<size_t>(mesh.surfaceNum)];
        // A surface that was just added has no geometry and so is always built, which is why the
        // geometry can be read below without a check. When the old pose is kept, its old bounds
        // are added.
        if (mesh.NeedsRebuild(ent, lodSource, surface)) {
            mesh.BuildSurface(ent, skinJoints, &surface, (flags & 0x40) == 0);
            tr.pc.c_deformedSurfaces++;
            tr.pc.c_deformedVerts += surface.geometry->numVerts;
            tr.pc.c_deformedIndexes += surface.geometry->numIndexes;
        }
        snapshot->bounds.AddPoint(surface.geometry->bounds[0]);
        snapshot->bounds.AddPoint(surface.geometry->bounds[1]);
        // Refreshed from the front geometry on each call, including those where the front kept its
        // old pose.
        if (backNum >= 0) {
            hxModelSurface& back = snapshot->surfaces[static_cast<size_t>(backNum)];
            R_CreateBackSideCopy(snapshot->surfaces[static_cast<size_t>(mesh.surfaceNum)].geometry, back.geometry);
        }
    }
    // The combined joints serve all meshes of this call and are freed once the last is skinned.
    // The pointer is null when the entity's own joints were used.
    FreeAligned(combined);
    return snapshot;
}

// Ignores case and returns the first match; -1 means that no joint has the name.
int hxRenderModelMD5::FindJoint(const char* jointName) const {
    for (size_t i = 0; i < joints.size(); i++) {
        if (joints[i].name.CompareNoCase(jointName) == 0) return static_cast<int>(i);
    }
    return -1;
}

// An index out of range gives a fixed text instead of null, so the result can be printed directly.
const char* hxRenderModelMD5::JointNameAt(int joint) const {
    if (joint < 0 || joint >= JointCount()) return "<invalid joint>";
    return joints[static_cast<size_t>(joint)].name.Text();
}

int hxRenderModelMD5::NearestJoint(int surfaceNum, int a, int b, int c) const {
    if (surfaceNum > NumMeshes()) {
        Common()->Error("hxRenderModelMD5::NearestJoint: surfaceNum > meshes.Num()");
        return 0;
    }
    // The surface number is an index into the snapshot, not into the meshes. It is matched against
    // the number each mesh was given by the latest InstantiateDynamicModel, so the answer refers
    // to that snapshot. No match gives joint 0.
    for (const hxMD5Mesh* mesh : meshes) {
        if (mesh->surfaceNum == surfaceNum) return mesh->NearestJoint(a, b, c);
    }
    return 0;
}

// Sets one bit for each mesh whose own material has the name, ignoring case; an entity's
// replacement materials play no part. Matches on meshes 0 and 3 give 9. Meshes 32 apart share a
// bit, so 3 and 35 can't be told apart.
uint32_t hxRenderModelMD5::SurfaceUsesMaterial(const char* materialName) const {
    if (materialName == nullptr) return 0;
    uint32_t mask = 0;
    for (size_t i = 0; i < meshes.size(); i++) {
        const hxMaterial* m = meshes[i]->Material();
        if (m != nullptr && hxStr::CompareNoCase(m->GetName(), materialName) == 0) mask |= 1u << (i % 32);
    }
    return mask;
}
