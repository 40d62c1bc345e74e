// Imported meshes into static model surfaces: each source part picks its model surface, its
// positions and texture coordinates are welded within a tolerance, every distinct corner becomes
// one vertex, and the part's triangles merge into the surface's geometry.
#include "renderer/model/ModelImport.h"
#include "renderer/model/ImportLwo.h"

#include "baselib/Lib.h"
#include "baselib/containers/HashIndex.h"
#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/Tools.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "renderer/image/Material.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/world/TriSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Off, an ASE or MA object or an LWO surface gets a model surface of its own even when materials
// repeat. On, sharing still needs MayShareSurface to accept the material. ASE and MA files without
// materials ignore this switch, since their objects all go into surface 0.
hxCVar r_mergeModelSurfaces("r_mergeModelSurfaces", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC,
                            "combine model surfaces with the same material");
// Tested per axis, not as a distance: with 0.01, two points 0.009 apart on all three axes merge
// although they lie about 0.0156 apart. It has no effect on a model with fastLoad set.
hxCVar r_slopVertex("r_slopVertex", "0.01", CVF_FLOAT | CVF_RENDERER | CVF_STATIC, "merge xyz coordinates this far apart");
hxCVar r_slopTexCoord("r_slopTexCoord", "0.001", CVF_FLOAT | CVF_RENDERER | CVF_STATIC,
                      "merge texture coordinates this far apart");
// BuildPartSurface lets two normals share a vertex when their dot product is above 1 minus this
// value, so 0.02 means above 0.98, or less than about 11.5 degrees apart for unit normals. A
// larger value merges more.
hxCVar r_slopNormal("r_slopNormal", "0.02", CVF_FLOAT | CVF_RENDERER | CVF_STATIC, "merge normals that dot less than this");

namespace {

hxCommon* Common() { return hxLib::commonService; }

constexpr int kWeldBoxes = 32;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Positions (dimension 3) or texture coordinates (dimension 2) into the index of the first
// earlier one within the tolerance on every axis, probing the boxes around each.
template <int Dim>
std::vector<int> WeldRemap(const float* values, int count, float epsilon) {
    std::vector<int> remap(static_cast<size_t>(count));
    // Has to come before the bounds are seeded from the first value, since callers pass a null
    // pointer when the count is 0.
    if (count == 0) return remap;
    float mins[Dim];
    float maxs[Dim];
    for (int k = 0; k < Dim; k++) mins[k] = maxs[k] = values[k];
    for (int i = 1; i < count; i++) {
        for (int k = 0; k < Dim; k++) {
            mins[k] = std::min(mins[k], values[i * Dim + k]);
            maxs[k] = std::max(maxs[k], values[i * Dim + k]);
        }
    }
    float inverse[Dim];
    float half[Dim];
    for (int k = 0; k < Dim; k++) {
        // Padding by 64 epsilons at both ends adds 128 to the range, so one of the 32 boxes is at
        // least 4 epsilons wide and half a box at least 2. The probe below reaches half a box to
        // either side and relies on that to cover the whole tolerance.
        mins[k] -= epsilon * 64.0f;
        maxs[k] += epsilon * 64.0f;
        const float box = (maxs[k] - mins[k]) * (1.0f / kWeldBoxes);
        inverse[k] = 1.0f / box;
        half[k] = box * 0.5f;
    }
    // Non-finite values from a file give keys clamped to the grid, never an undefined conversion.
    auto partial = [](float f) {
        // Written as a negated comparison so that NaN lands in box 0 along with negatives. An axis
        // without extent and an epsilon of 0 ends up here too: the box is 0 wide, its inverse
        // infinite, and the product NaN.
        if (!(f > 0.0f)) return 0;
        if (f > 2.0f * kWeldBoxes) return 2 * kWeldBoxes;
        return static_cast<int>(f);
    };
    int buckets = 1;
    for (int k = 0; k < Dim; k++) buckets *= kWeldBoxes;
    hxHashIndex hash(buckets, 1024);
    for (int n = 0; n < count; n++) {
        const float* p = values + n * Dim;
        int parts[Dim];
        // Shifting back by half a box makes this box and the next one span the value plus or minus
        // half a box. For values from 0 to 1 with epsilon 0.01, a box is 0.07125 wide: 0.43 is
        // filed in box 15 but probes 14 and 15, and so finds 0.425 in box 14.
        for (int k = 0; k < Dim; k++) parts[k] = partial((p[k] - mins[k] - half[k]) * inverse[k]);
        int found = -1;
        // Bit k of c picks the lower or upper box on axis k, giving 8 probes for positions and 4
        // for texture coordinates. The search stops at the first hit, which need not be the
        // nearest candidate.
        for (int c = 0; c < (1 << Dim) && found < 0; c++) {
            int key = 0;
            // Clamped or stepped box numbers can reach 32 and beyond and spill into the next
            // axis's digits, so different boxes may yield the same key. That costs extra
            // comparisons but no wrong match, as the tolerance test decides.
            for (int k = 0; k < Dim; k++) key = key * kWeldBoxes + parts[k] + ((c >> k) & 1);
            found = hash.FindFirst(key, [&](int j) {
                if (j >= n) return false;
                const float* q = values + j * Dim;
                for (int k = 0; k < Dim; k++) {
                    // Negated so that a NaN difference counts as no match; a value with a NaN
                    // component stays unwelded and is its own representative.
                    if (!(std::fabs(p[k] - q[k]) <= epsilon)) return false;
                }
                return true;
            });
        }
        if (found < 0) {
            int key = 0;
            // Filed under the box the value really lies in, without the half-box shift. Shifting
            // here as well would break the probe, which looks to both sides of the unshifted
            // position.
            for (int k = 0; k < Dim; k++) key = key * kWeldBoxes + partial((p[k] - mins[k]) * inverse[k]);
            hash.Add(key, n);
            found = n;
        }
        remap[static_cast<size_t>(n)] = found;
    }
    return remap;
}

// Stands in for welding when fastLoad is set: values keep their own index, so equal coordinates
// listed twice in the file stay separate vertices.
std::vector<int> IdentityRemap(int count) {
    std::vector<int> remap(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) remap[static_cast<size_t>(i)] = i;
    return remap;
}

// One corner of a source triangle, its indexes already checked.
struct Corner {
    int position;
    int texCoord;   // -1: the vertex keeps (0, 0)
    uint32_t color;
    hxVec3 normal;
};

// A vertex in the making. Its place in the records list is the final vertex number, and next links
// to the following record at the same welded position, with -1 ending the chain.
struct MatchRecord {
    int next;
    int position;
    int texCoord;
    uint32_t color;
    hxVec3 normal;
};

// Input for BuildPartSurface. The position, texture coordinate and remap pointers are borrowed, so
// the arrays behind them must outlive that call; only the corners are owned here.
struct SourcePart {
    const hxVec3* positions = nullptr;
    int numPositions = 0;
    const hxVec2* texCoords = nullptr;
    int numTexCoords = 0;
    std::vector<Corner> corners;   // three per triangle
    bool useNormals = false;
    float normalEpsilon = 0.0f;
    bool fastLoad = false;
    // Remaps welded once for several parts (an LWO layer); null: welded here.
    const std::vector<int>* positionRemap = nullptr;
    const std::vector<int>* texCoordRemap = nullptr;
};

// Copying bytes rather than shifting keeps their order in memory, so the value can be compared as
// one integer and later copied back into the vertex as the same four bytes.
uint32_t PackColor(const uint8_t bytes[4]) {
    uint32_t c;
    std::memcpy(&c, bytes, 4);
    return c;
}

// The part's triangle surface: one vertex per distinct corner, in the order corners first appear.
hxTriangleSurface* BuildPartSurface(const SourcePart& part, const char* format, const char* modelName) {
    std::vector<int> positionRemap;
    std::vector<int> texCoordRemap;
    if (part.positionRemap != nullptr) {
        positionRemap = *part.positionRemap;
        texCoordRemap = *part.texCoordRemap;
    } else if (part.fastLoad) {
        positionRemap = IdentityRemap(part.numPositions);
        texCoordRemap = IdentityRemap(part.numTexCoords);
    } else {
        positionRemap = WeldRemap<3>(part.numPositions > 0 ? &part.positions[0].x : nullptr, part.numPositions,
                                     r_slopVertex.FloatValue());
        texCoordRemap = WeldRemap<2>(part.numTexCoords > 0 ? &part.texCoords[0].x : nullptr, part.numTexCoords,
                                     r_slopTexCoord.FloatValue());
    }
    const int numTris = static_cast<int>(part.corners.size() / 3);
    // One chain per position, so a corner is compared only with vertices already made at its
    // welded point. The tail lets new records go at the end, which means the earliest matching
    // vertex wins.
    std::vector<int> heads(static_cast<size_t>(part.numPositions), -1);
    std::vector<int> tails(static_cast<size_t>(part.numPositions), -1);
    std::vector<MatchRecord> records;
    records.reserve(part.corners.size());
    std::vector<int> indexes;
    indexes.reserve(part.corners.size());
    for (const Corner& corner : part.corners) {
        const int position = positionRemap[static_cast<size_t>(corner.position)];
        // A corner without a texture coordinate uses 0 so that such corners compare equal; when
        // the part has no coordinates at all, 0 is never used as an index below.
        const int texCoord = corner.texCoord >= 0 ? texCoordRemap[static_cast<size_t>(corner.texCoord)] : 0;
        int match = -1;
        for (int r = heads[static_cast<size_t>(position)]; r != -1; r = records[static_cast<size_t>(r)].next) {
            const MatchRecord& m = records[static_cast<size_t>(r)];
            if (m.texCoord != texCoord || m.color != corner.color) continue;
            // Compared with the normal of the corner that created the vertex, which is kept as it
            // is and not averaged. A zero normal gives a dot product of 0, so at the default
            // tolerance it never matches and the corner gets its own vertex.
            if (part.useNormals && !(m.normal * corner.normal > 1.0f - part.normalEpsilon)) continue;
            match = r;
            break;
        }
        if (match < 0) {
            match = static_cast<int>(records.size());
            records.push_back({-1, position, texCoord, corner.color, corner.normal});
            if (tails[static_cast<size_t>(position)] < 0) {
                heads[static_cast<size_t>(position)] = match;
            } else {
                records[static_cast<size_t>(tails[static_cast<size_t>(position)])].next = match;
            }
            tails[static_cast<size_t>(position)] = match;
        }
        indexes.push_back(match);
    }
    // One index is written per corner, so this fires when the corner count is not a multiple of
    // three: 7 corners make 2 triangles and 7 indexes, more than the 6 allocated below.
    if (static_cast<int>(indexes.size()) > numTris * 3) {
        Common()->FatalError("Convert%sToModelSurfaces: index miscount in %s file %s", format, format, modelName);
    }
    if (static_cast<int>(records.size()) > numTris * 3) {
        Common()->FatalError("Convert%sToModelSurfaces: vertex miscount in %s file %s", format, format, modelName);
    }
    hxTriangleSurface* tri = R_CreateSurfaceTriangles();
    R_AllocSurfaceVertices(tri, static_cast<int>(records.size()));
    R_AllocSurfaceIndices(tri, numTris * 3);
    // Without usable normals the vertices carry zero vectors, and this flag marks the surface as
    // needing derived ones.
    tri->deriveNormals = part.useNormals ? 0 : 1;
    for (size_t i = 0; i < records.size(); i++) {
        const MatchRecord& m = records[i];
        hxDrawVert& v = tri->verts[i];
        // Clears the vertex fields that are not assigned below, including the texture coordinates
        // of a part that has none.
        std::memset(static_cast<void*>(&v), 0, sizeof(v));
        // The record holds the welded index, so the vertex takes the exact coordinates of the
        // representative point, not an average of the merged ones.
        v.position = part.positions[m.position];
        v.normal = m.normal;
        std::memcpy(v.color, &m.color, 4);
        if (part.numTexCoords > 0) v.texCoords = part.texCoords[m.texCoord];
    }
    tri->numVerts = static_cast<int>(records.size());
    for (size_t i = 0; i < indexes.size(); i++) tri->indexes[i] = indexes[i];
    tri->numIndexes = static_cast<int>(indexes.size());
    return tri;
}

// A material that fails one of these tests keeps its parts in separate surfaces, even when merging
// is on and the material is the same.
bool MayShareSurface(const hxMaterial* m) {
    return m->GetEntityGui() == 0 && !m->HasGui() && m->GetDeform() == hxMaterial::DFRM_NONE &&
           m->GetSort() != hxMaterial::SORT_UNSET && (m->GetContentFlags() & 0x400) == 0;
}

bool ToolsWantText() { return editorTools != nullptr && editorTools->IsToolActive(0x40000) != 0; }

// The model surface a part feeds: a new one, or with merging the first with the same material.
int AssignSurface(hxRenderModelStatic& model, const hxMaterial* material, const char* text) {
    if (r_mergeModelSurfaces.BoolValue() && MayShareSurface(material)) {
        for (size_t i = 0; i < model.surfaces.size(); i++) {
            if (model.surfaces[i].material == material) return static_cast<int>(i);
        }
    }
    hxModelSurface surface;
    surface.surfaceId = static_cast<int>(model.surfaces.size());
    surface.material = material;
    surface.text = text != nullptr && ToolsWantText() ? new hxStr(text) : nullptr;
    model.AppendSurface(surface);
    return surface.surfaceId;
}

// Takes ownership of tri: it either becomes the surface's geometry or is freed once merged. Both
// inputs are read by the merge, so they may be freed only after it.
void MergeIntoSurface(hxRenderModelStatic& model, int mergeTo, hxTriangleSurface* tri) {
    hxModelSurface& surface = model.surfaces[static_cast<size_t>(mergeTo)];
    if (surface.geometry == nullptr) {
        surface.geometry = tri;
        return;
    }
    hxTriangleSurface* merged = R_MergeTwoSurfaces(surface.geometry, tri);
    R_FreeStaticTriSurf(tri);
    R_FreeStaticTriSurf(surface.geometry);
    surface.geometry = merged;
}

// Decides whether the file's normals are used: a material that names a render bump, or a null one,
// gives false, and the normals are then derived.
bool HasNoRenderBump(const hxMaterial* m) { return m != nullptr && m->GetRenderBump()[0] == '\0'; }

}  // namespace

bool R_ReadImportedModelText(const char* fileName, const std::function<void(const char*, uint32_t)>& parse) {
    hxFileSystem* files = hxLib::fileService;
    if (files == nullptr) return false;
    void* buffer = nullptr;
    uint32_t timeStamp = 0;
    files->ReadFile(fileName, &buffer, &timeStamp);
    // Success is judged by the buffer, since the value returned by ReadFile is ignored. The parse
    // callback doesn't run without a buffer.
    if (buffer == nullptr) return false;
    // Freed however the parse ends: an error in the text throws through here.
    struct Release {
        hxFileSystem* files;
        void* buffer;
        ~Release() { files->FreeFile(buffer); }
    } release{files, buffer};
    parse(static_cast<const char*>(buffer), timeStamp);
    return true;
}

bool ConvertASEToModelSurfaces(hxRenderModelStatic& model, const hxAseModel* ase) {
    if (ase == nullptr || ase->objects.empty()) return false;
    model.timeStamp = ase->timeStamp;
    const char* name = model.Name();
    const bool haveMaterials = !ase->materials.empty();
    // Without a material list, one default-material surface collects all objects through mergeTo
    // 0. Index 0 is this surface only if the model came in with no surfaces.
    if (!haveMaterials) {
        hxModelSurface surface;
        surface.surfaceId = 0;
        surface.material = R_DefaultMaterial();
        model.AppendSurface(surface);
    }
    for (const auto& object : ase->objects) {
        const hxAseMesh& mesh = object->mesh;
        const int ref = object->materialRef;
        const hxAseMaterial* material =
            haveMaterials && ref >= 0 && ref < static_cast<int>(ase->materials.size()) ? ase->materials[static_cast<size_t>(ref)].get()
                                                                                       : nullptr;
        int mergeTo = 0;
        if (haveMaterials) {
            const hxMaterial* found = nullptr;
            if (material != nullptr) {
                // Cuts at the first dot, not the last: "a.b.tga" becomes "a". Without a dot, find
                // gives npos and the whole name is kept.
                const std::string plain = material->bitmap.substr(0, material->bitmap.find('.'));
                found = declManager->FindMaterial(plain.c_str(), true);
            } else {
                // A reference past the material list: the default material stands in.
                found = R_DefaultMaterial();
            }
            mergeTo = AssignSurface(model, found, material != nullptr ? material->bitmap.c_str() : nullptr);
        }
        SourcePart part;
        part.fastLoad = model.fastLoad;
        part.normalEpsilon = r_slopNormal.FloatValue();
        const hxMaterial* raw = material != nullptr ? declManager->FindMaterial(material->bitmap.c_str(), true) : nullptr;
        // The render bump test looks up the full bitmap name, extension included, unlike the
        // stripped name used for the surface. An object with no valid material keeps the file's
        // normals.
        part.useNormals = mesh.hasNormals && (haveMaterials ? HasNoRenderBump(raw) || material == nullptr : true);
        part.positions = mesh.vertexes.data();
        part.numPositions = static_cast<int>(mesh.vertexes.size());
        const int numFaces = static_cast<int>(mesh.faces.size());
        // The two face counts must agree because the texture indexes are read from the same face
        // records as the vertex indexes; otherwise the part goes without texture coordinates.
        const bool useTexCoords = mesh.numTVFaces == mesh.numFaces && !mesh.tvertexes.empty();
        // Texture coordinates through the material's offsets, tiling and angle.
        std::vector<hxVec2> texCoords;
        if (useTexCoords) {
            texCoords.reserve(mesh.tvertexes.size());
            const float angle = material != nullptr ? material->angle : 0.0f;
            const float s = std::sin(angle);
            const float c = std::cos(angle);
            for (const hxVec2& tv : mesh.tvertexes) {
                if (material == nullptr) {
                    texCoords.push_back(tv);
                    continue;
                }
                // Tiling comes first, then the offset, subtracted in u and added in v, then the
                // rotation. With tiling 2, both offsets 0.25 and the input (0.5, 0.5), u is 0.75
                // and v is 1.25; angle 0 leaves them so, while a quarter turn in radians gives
                // about (1.25, -0.75).
                const float u = material->uTiling * tv.x - material->uOffset;
                const float v = material->vTiling * tv.y + material->vOffset;
                texCoords.emplace_back(v * s + u * c, v * c - u * s);
            }
        }
        part.texCoords = texCoords.data();
        part.numTexCoords = static_cast<int>(texCoords.size());
        part.corners.reserve(static_cast<size_t>(numFaces) * 3);
        for (const hxAseFace& face : mesh.faces) {
            for (int k = 0; k < 3; k++) {
                Corner corner;
                corner.position = face.vertexIndexes[k];
                if (corner.position < 0 || corner.position >= part.numPositions) {
                    // Error does not return, so the bad index never reaches the remap. Surfaces
                    // finished for earlier objects are already in the model by then.
                    Common()->Error("ConvertASEToModelSurfaces: bad vertex index in ASE file %s", name);
                }
                corner.texCoord = -1;
                if (useTexCoords) {
                    corner.texCoord = face.tvertexIndexes[k];
                    if (corner.texCoord < 0 || corner.texCoord >= part.numTexCoords) {
                        Common()->Error("ConvertASEToModelSurfaces: bad tex coord index in ASE file %s", name);
                    }
                }
                corner.normal = part.useNormals ? face.vertexNormals[k] : hxVec3(0.0f, 0.0f, 0.0f);
                corner.color = mesh.hasColors ? PackColor(face.vertexColors[k]) : kWhite;
                part.corners.push_back(corner);
            }
        }
        MergeIntoSurface(model, mergeTo, BuildPartSurface(part, "ASE", name));
    }
    return true;
}

bool R_LoadASEModel(hxRenderModelStatic& model, const char* fileName) {
    // The deleter releases the parsed model on a normal return and also when the conversion
    // throws.
    std::unique_ptr<hxAseModel, decltype(&Ase_FreeModel)> ase(Ase_LoadModel(fileName), &Ase_FreeModel);
    if (ase == nullptr) return false;
    // The conversion's result is dropped: true means the file was read and parsed, not that
    // surfaces were added.
    ConvertASEToModelSurfaces(model, ase.get());
    return true;
}

bool ConvertMAToModelSurfaces(hxRenderModelStatic& model, const hxMaModel* ma) {
    if (ma == nullptr || ma->objects.empty()) return false;
    model.timeStamp = ma->timeStamp;
    const char* name = model.Name();
    const bool haveMaterials = !ma->materials.empty();
    if (!haveMaterials) {
        hxModelSurface surface;
        surface.surfaceId = 0;
        surface.material = R_DefaultMaterial();
        model.AppendSurface(surface);
    }
    for (const auto& object : ma->objects) {
        const int ref = object->materialRef;
        const hxMaMaterial* material =
            ref >= 0 && ref < static_cast<int>(ma->materials.size()) ? ma->materials[static_cast<size_t>(ref)].get() : nullptr;
        // The material name is looked up as it stands, and this same material decides both the
        // surface and whether the file's normals count. An object without a valid reference gets
        // the default one.
        const hxMaterial* found = material != nullptr ? declManager->FindMaterial(material->name.c_str(), true) : R_DefaultMaterial();
        const int mergeTo = haveMaterials ? AssignSurface(model, found, nullptr) : 0;
        SourcePart part;
        part.fastLoad = model.fastLoad;
        part.normalEpsilon = r_slopNormal.FloatValue();
        part.useNormals = object->hasNormals && HasNoRenderBump(found);
        part.positions = object->vertexes.data();
        part.numPositions = static_cast<int>(object->vertexes.size());
        part.texCoords = object->tvertexes.data();
        part.numTexCoords = static_cast<int>(object->tvertexes.size());
        part.corners.reserve(object->faces.size() * 3);
        for (const hxMaFace& face : object->faces) {
            for (int k = 0; k < 3; k++) {
                Corner corner;
                corner.position = face.vertexIndexes[k];
                if (corner.position < 0 || corner.position >= part.numPositions) {
                    Common()->Error("ConvertMAToModelSurfaces: bad vertex index in MA file %s", name);
                }
                corner.texCoord = -1;
                if (part.numTexCoords > 0) {
                    corner.texCoord = face.tvertexIndexes[k];
                    if (corner.texCoord < 0 || corner.texCoord >= part.numTexCoords) {
                        Common()->Error("ConvertMAToModelSurfaces: bad tex coord index in MA file %s", name);
                    }
                }
                corner.normal = part.useNormals ? face.vertexNormals[k] : hxVec3(0.0f, 0.0f, 0.0f);
                corner.color = kWhite;
                const int c = face.colorIndexes[k];
                // Both -1 and -999 leave the corner white; other negative values are errors.
                if (c != -1 && c != -999) {
                    // A colour index past the list is as bad as a vertex index past its list.
                    if (c < 0 || c >= static_cast<int>(object->colors.size())) {
                        Common()->Error("ConvertMAToModelSurfaces: bad color index in MA file %s", name);
                    }
                    corner.color = PackColor(object->colors[static_cast<size_t>(c)].data());
                }
                part.corners.push_back(corner);
            }
        }
        MergeIntoSurface(model, mergeTo, BuildPartSurface(part, "MA", name));
    }
    return true;
}

bool R_LoadMAModel(hxRenderModelStatic& model, const char* fileName) {
    std::unique_ptr<hxMaModel, decltype(&Ma_FreeModel)> ma(Ma_LoadModel(fileName), &Ma_FreeModel);
    if (ma == nullptr) return false;
    ConvertMAToModelSurfaces(model, ma.get());
    return true;
}

namespace {

// Two components exactly 0 (x and y tested first): the third becomes exactly 1 or -1, 0 counting
// as negative. Else one
// component of exactly 1 in size with another non-zero: the other two become 0.
hxVec3 SnapNormalToAxis(hxVec3 n) {
    for (int k = 2; k >= 0; k--) {
        const int a = (k + 1) % 3;
        const int b = (k + 2) % 3;
        if (n[a] == 0.0f && n[b] == 0.0f) {
            n[k] = n[k] > 0.0f ? 1.0f : -1.0f;
            return n;
        }
    }
    for (int k = 0; k < 3; k++) {
        if (std::fabs(n[k]) != 1.0f) continue;
        const int a = (k + 1) % 3;
        const int b = (k + 2) % 3;
        if (n[a] != 0.0f || n[b] != 0.0f) {
            n[a] = 0.0f;
            n[b] = 0.0f;
            return n;
        }
    }
    return n;
}

// A float colour channel as a byte: integer part, clamped so no value from the file is undefined.
uint8_t ColorByte(float f) {
    const float scaled = f * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8_t>(scaled);
}

}  // namespace

bool ConvertLWOToModelSurfaces(hxRenderModelStatic& model, const hxLwoObject* lwo) {
    if (lwo == nullptr || lwo->surfaces.empty()) return false;
    model.timeStamp = lwo->timeStamp;
    const char* name = model.Name();
    // Parallel to lwo->surfaces: entry i is the model surface for source surface i. Names that
    // differ only in their extensions look up the same material, so their entries can be equal.
    std::vector<int> mergeTo;
    mergeTo.reserve(lwo->surfaces.size());
    for (const auto& surface : lwo->surfaces) {
        hxStr plain(surface->name.c_str());
        plain.RemoveAllExtensions();
        mergeTo.push_back(AssignSurface(model, declManager->FindMaterial(plain.Text(), true), surface->name.c_str()));
    }
    const hxLwoLayer* layer = lwo->layers.empty() ? nullptr : lwo->layers.front().get();
    // Only the first layer is converted. On this early return the surfaces assigned above remain
    // in the model without geometry.
    if (layer == nullptr || layer->points.empty()) {
        Common()->DeveloperWarning("ConvertLWOToModelSurfaces: model '%s' has bad or missing vertex data", name);
        return false;
    }
    std::vector<hxVec3> positions;
    positions.reserve(layer->points.size());
    // Swaps y and z, so (1, 2, 3) becomes (1, 3, 2). The corner normals below take the same swap
    // and must stay in step with it.
    for (const hxLwoPoint& p : layer->points) positions.emplace_back(p.position.x, p.position.z, p.position.y);
    // Every texture-coordinate map's entries in one list; each map remembers where its own start.
    const uint32_t txuv = LwoId("TXUV");
    const uint32_t rgba = LwoId("RGBA");
    std::vector<hxVec2> texCoords;
    std::vector<int> mapStart(layer->vmaps.size(), 0);
    for (size_t m = 0; m < layer->vmaps.size(); m++) {
        const hxLwoVMap& map = layer->vmaps[m];
        if (map.type != txuv) continue;
        // Turns a map's own entry number into an index in the joint list: if the first map has 10
        // entries, entry 3 of the second is 13. Maps of other types keep 0, which is not read.
        mapStart[m] = static_cast<int>(texCoords.size());
        for (int e = 0; e < map.EntryCount(); e++) {
            const float s = map.dimension > 0 ? map.values[static_cast<size_t>(e * map.dimension)] : 0.0f;
            const float t = map.dimension > 1 ? map.values[static_cast<size_t>(e * map.dimension + 1)] : 0.0f;
            // Flips t, so 0.25 is stored as 0.75.
            texCoords.emplace_back(s, 1.0f - t);
        }
    }
    if (texCoords.empty()) {
        Common()->DeveloperWarning("ConvertLWOToModelSurfaces: model '%s' has bad or missing uv data", name);
        // Corners start at texture coordinate 0, so the list needs at least one entry; this also
        // keeps the address of the first element valid for the weld.
        texCoords.emplace_back(0.0f, 0.0f);
    }
    const int numPositions = static_cast<int>(positions.size());
    const int numTexCoords = static_cast<int>(texCoords.size());
    std::vector<int> positionRemap;
    std::vector<int> texCoordRemap;
    if (model.fastLoad) {
        positionRemap = IdentityRemap(numPositions);
        texCoordRemap = IdentityRemap(numTexCoords);
    } else {
        positionRemap = WeldRemap<3>(&positions[0].x, numPositions, r_slopVertex.FloatValue());
        texCoordRemap = WeldRemap<2>(&texCoords[0].x, numTexCoords, r_slopTexCoord.FloatValue());
    }
    // The last texture-coordinate entry and colour a corner's point, then its own corner, holds.
    auto cornerMaps = [&](const std::vector<hxLwoVMapRef>& refs, int& texCoord, uint32_t& color) {
        for (const hxLwoVMapRef& ref : refs) {
            const hxLwoVMap& map = layer->vmaps[static_cast<size_t>(ref.map)];
            if (map.type == txuv) {
                texCoord = mapStart[static_cast<size_t>(ref.map)] + ref.entry;
            } else if (map.type == rgba) {
                // Channels the map lacks stay 0, so a three-channel colour map yields alpha 0,
                // whereas the plain surface colour has alpha 255.
                uint8_t bytes[4] = {0, 0, 0, 0};
                for (int k = 0; k < 4 && k < map.dimension; k++) {
                    bytes[k] = ColorByte(map.values[static_cast<size_t>(ref.entry * map.dimension + k)]);
                }
                color = PackColor(bytes);
            }
        }
    };
    for (size_t i = 0; i < lwo->surfaces.size(); i++) {
        const hxLwoSurface* surface = lwo->surfaces[i].get();
        SourcePart part;
        part.fastLoad = model.fastLoad;
        // A tolerance of 1 puts the threshold at a dot product of 0, so fast loading merges
        // normals less than 90 degrees apart.
        part.normalEpsilon = model.fastLoad ? 1.0f : r_slopNormal.FloatValue();
        part.useNormals = HasNoRenderBump(declManager->FindMaterial(surface->name.c_str(), true));
        part.positions = positions.data();
        part.numPositions = numPositions;
        part.texCoords = texCoords.data();
        part.numTexCoords = numTexCoords;
        // The surfaces of the layer draw on the same point and coordinate lists, so one weld
        // before the loop serves them all and BuildPartSurface just copies the result.
        part.positionRemap = &positionRemap;
        part.texCoordRemap = &texCoordRemap;
        const uint8_t surfaceColor[4] = {ColorByte(surface->color.x), ColorByte(surface->color.y), ColorByte(surface->color.z), 255};
        for (const hxLwoPolygon& polygon : layer->polygons) {
            if (polygon.surface != surface) continue;
            // Polygons with fewer than three vertices are skipped here as well as larger ones; the
            // rest of the surface is still built.
            if (polygon.vertexCount != 3) {
                Common()->DeveloperWarning("ConvertLWOToModelSurfaces: model %s has too many verts for a poly! Make sure you triplet it down",
                                           name);
                continue;
            }
            for (int k = 0; k < 3; k++) {
                const hxLwoPolygonVertex& v = layer->polygonVertices[static_cast<size_t>(polygon.firstVertex + k)];
                Corner corner;
                corner.position = v.pointIndex;
                corner.texCoord = 0;
                corner.color = PackColor(surfaceColor);
                // Order matters: the point's shared maps go first and the corner's own entries
                // second, so the latter override. A corner with neither keeps texture coordinate 0
                // and the surface colour.
                cornerMaps(layer->points[static_cast<size_t>(v.pointIndex)].vmapRefs, corner.texCoord, corner.color);
                cornerMaps(v.vmadRefs, corner.texCoord, corner.color);
                corner.normal = part.useNormals ? SnapNormalToAxis(hxVec3(v.normal.x, v.normal.z, v.normal.y)) : hxVec3(0.0f, 0.0f, 0.0f);
                part.corners.push_back(corner);
            }
        }
        MergeIntoSurface(model, mergeTo[i], BuildPartSurface(part, "LWO", name));
    }
    return true;
}

bool R_LoadLWOModel(hxRenderModelStatic& model, const char* fileName) {
    std::unique_ptr<hxLwoObject, void (*)(hxLwoObject*)> lwo(Lwo_LoadObject(fileName, nullptr, nullptr, nullptr), Lwo_FreeObject);
    if (lwo == nullptr) return false;
    // As with the other loaders, the result covers the read alone: a file whose first layer has no
    // points still returns true.
    ConvertLWOToModelSurfaces(model, lwo.get());
    return true;
}
