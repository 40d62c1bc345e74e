// hxRenderModelStatic: fixed triangle surfaces, loading by extension, the default cube, height
// fields, surface completion and the model's reports. Also the interface's destructor check.
#include "renderer/model/ModelLocal.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclSkin.h"
#include "framework/files/DemoFile.h"
#include "framework/files/FileSystem.h"
#include "renderer/Material.h"
#include "renderer/RenderDefs.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/model/ModelImport.h"
#include "renderer/model/ModelManager.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/TriSurface.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Builds, completes, reports on and frees models made of fixed triangle surfaces. A model file, a
// demo record or the built-in cube fills the surfaces list, and CompleteSurfaces then checks it,
// adds back sides, cleans the triangles and computes the bounds. A file that cannot be loaded is
// replaced by the cube from MakeDefaultModel. The model owns the geometry in its list, and
// ReleaseSurfaces frees it before each refill and on destruction. The fastLoad flag, shared by the
// loaders and CompleteSurfaces, reduces completion to computing bounds.
hxCommon* Common() { return hxLib::commonService; }

// The command byte of a model record, after the render stream byte its writer put first.
constexpr char DEMO_DEFINE_MODEL = 18;
// Far above any model the tools make; a count beyond it is a damaged record.
constexpr int32_t MAX_DEMO_MODEL_SURFACES = 4096;
// This is 1,048,576, applied to the index count and to the vertex count of each surface
// separately.
constexpr int32_t MAX_DEMO_MODEL_ELEMENTS = 1 << 20;

// Makes an inverted box, minimum above maximum, so the first point added replaces both corners.
void ClearBounds(hxBounds& b) {
    b[0].Set(1e30f, 1e30f, 1e30f);
    b[1].Set(-1e30f, -1e30f, -1e30f);
}

// A box at the origin is not an empty one: whatever is added later is joined with the origin, so a
// surface from 5 to 8 gives 0 to 8.
void ZeroBounds(hxBounds& b) {
    b[0].Set(0.0f, 0.0f, 0.0f);
    b[1].Set(0.0f, 0.0f, 0.0f);
}

// Two opposite corners are enough for an axis-aligned box. The other box must hold something: the
// corners of a cleared one would stretch this box to 1e30 both ways.
void AddBounds(hxBounds& b, const hxBounds& other) {
    b.AddPoint(other[0]);
    b.AddPoint(other[1]);
}

// Appends one quad at the current counts, so the caller must have allocated room for 4 more
// vertices and 6 more indexes. Corners come in as units of 1 and are scaled to 8.
void AddCubeFace(hxTriangleSurface* tri, const hxVec3& a, const hxVec3& b, const hxVec3& c, const hxVec3& d) {
    const hxVec3 corners[4] = {a, b, c, d};
    const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; k++) {
        hxDrawVert& v = tri->verts[tri->numVerts + k];
        std::memset(static_cast<void*>(&v), 0, sizeof(v));
        v.position = corners[k] * 8.0f;
        v.texCoords.Set(st[k][0], st[k][1]);
    }
    // The base is taken before the counts move on. For the second face it is 4, giving the
    // triangles 4, 5, 6 and 4, 6, 7.
    const int n = tri->numVerts;
    const int idx[6] = {n, n + 1, n + 2, n, n + 2, n + 3};
    for (int k = 0; k < 6; k++) tri->indexes[tri->numIndexes + k] = idx[k];
    tri->numVerts += 4;
    tri->numIndexes += 6;
}

// Built byte by byte, so the result does not depend on the processor's byte order: 3F 80 00 00
// gives 0x3F800000, the bits of 1.0f.
uint32_t ReadBigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

hxRenderModel::~hxRenderModel() {
    // A warning with the caption and text, not a blocking box: a dedicated server has no one to
    // close it and would hang, and a modal box would run frames while this model is half destroyed.
    if (renderModelManager != nullptr && renderModelManager->ContainsModel(this) && Common() != nullptr) {
        Common()->Warning("BAD!: MODEL freed while still in the list");
    }
}

const hxMaterial* R_DefaultMaterial() {
    return declManager != nullptr ? declManager->FindMaterial("_default", true) : nullptr;
}

// The entity's customShader wins over everything, even a null surface material. A skin comes next
// and is only asked about a real material. Without an entity the surface's own material stands.
const hxMaterial* R_ResolveSurfaceMaterial(const hxRenderEntityParms* ent, const hxMaterial* material) {
    if (ent == nullptr) return material;
    if (ent->customShader != nullptr) return ent->customShader;
    if (ent->customSkin != nullptr && material != nullptr) return ent->customSkin->RemapShader(material);
    return material;
}

// Returns null when memory runs out instead of throwing, so callers have to check.
hxRenderModelStatic* R_NewStaticModel() { return new (std::nothrow) hxRenderModelStatic(); }

hxRenderModelStatic::hxRenderModelStatic() : name("<undefined>") { ClearBounds(bounds); }

hxRenderModelStatic::~hxRenderModelStatic() { ReleaseSurfaces(); }

// Chooses a loader by extension, ignoring case. Whatever goes wrong, the model ends up with the
// default cube instead of no surfaces.
void hxRenderModelStatic::InitFromFile(const char* fileName) {
    StartEmpty(fileName);
    hxStr extension;
    name.ExtensionOf(extension);
    bool loaded = false;
    if (extension.CompareNoCase("ase") == 0) {
        loaded = R_LoadASEModel(*this, name.Text());
    } else if (extension.CompareNoCase("lwo") == 0) {
        loaded = R_LoadLWOModel(*this, name.Text());
    } else if (extension.CompareNoCase("flt") == 0) {
        loaded = LoadFLT(name.Text());
    } else if (extension.CompareNoCase("ma") == 0) {
        loaded = R_LoadMAModel(*this, name.Text());
    } else {
        Common()->DeveloperWarning("hxRenderModelStatic::InitFromFile: unknown type for model: '%s'", name.Text());
        Common()->DeveloperWarning("Couldn't load model: '%s'", name.Text());
        MakeDefaultModel();
        return;
    }
    // Set before the result is looked at, so a known type that failed to load still counts as
    // reloadable. An unknown extension returned earlier and keeps the false from StartEmpty.
    reloadable = true;
    if (!loaded) {
        Common()->DeveloperWarning("Couldn't load model: '%s'", name.Text());
        MakeDefaultModel();
        return;
    }
    purged = false;
    CompleteSurfaces();
}

void hxRenderModelStatic::LoadFromFileAgain(const char* fileName) {
    // Must come before the load, because CompleteSurfaces reads the flag at its end.
    fastLoad = true;
    InitFromFile(fileName);
}

// Resets the model under a new name. modelName is read at once, so it must not be null, and it
// must not point into this model's own name, which is overwritten here.
void hxRenderModelStatic::StartEmpty(const char* modelName) {
    isStaticWorldModel = std::strncmp(modelName, "_area", 5) == 0;
    name = modelName;
    reloadable = false;
    ReleaseSurfaces();
    // ReleaseSurfaces has just set this to true, so it has to be cleared after that call.
    purged = false;
    ZeroBounds(bounds);
    snapshotLevel = 0xffff;
}

void hxRenderModelStatic::StartEmptyNamed(const char* modelName, int) { StartEmpty(modelName); }

// Takes over the surface's geometry, which ReleaseSurfaces will free. The bounds grow by the
// geometry's current bounds, so those should be computed first; CompleteSurfaces later works out
// the total afresh.
void hxRenderModelStatic::AppendSurface(const hxModelSurface& surface) {
    surfaces.push_back(surface);
    if (surface.geometry != nullptr) AddBounds(bounds, surface.geometry->bounds);
}

// The last step after surfaces are filled in. The order matters: checks first, then back sides, so
// that the copies go through the same cleanup, area and bounds passes as the originals.
void hxRenderModelStatic::CompleteSurfaces() {
    purged = false;
    ZeroBounds(bounds);
    if (surfaces.empty()) return;
    // The short path recomputes bounds only, with no back sides, no cleanup and no check for null
    // materials. The total starts from the zero box, so it includes the origin.
    if (fastLoad) {
        for (const hxModelSurface& s : surfaces) {
            if (s.geometry == nullptr) continue;
            R_ComputeSurfaceBounds(s.geometry);
            AddBounds(bounds, s.geometry->bounds);
        }
        return;
    }
    for (size_t i = 0; i < surfaces.size(); i++) {
        if (surfaces[i].geometry == nullptr) {
            // This replaces the very list being walked, so the loop must not go on afterwards.
            MakeDefaultModel();
            Common()->Error("Model %s, surface %i had NULL geometry", name.Text(), static_cast<int>(i));
            return;
        }
        if (surfaces[i].material == nullptr) {
            MakeDefaultModel();
            Common()->Error("Model %s, surface %i had NULL shader", name.Text(), static_cast<int>(i));
            return;
        }
    }
    // Fixed before the loop, because the copies are appended to the same list and must not get
    // back sides of their own.
    const size_t original = surfaces.size();
    for (size_t i = 0; i < original; i++) {
        // Held by value: push_back may move the vector's storage, which would leave a reference
        // dangling.
        const hxModelSurface source = surfaces[i];
        if (!source.material->ShouldCreateBackSides()) continue;
        hxTriangleSurface* copy = R_CopySurfaceTriangles(source.geometry);
        R_ReverseTriangles(copy);
        hxModelSurface back;
        back.material = source.material;
        back.geometry = copy;
        back.surfaceId = 0;
        back.text = source.text != nullptr ? new hxStr(*source.text) : nullptr;
        surfaces.push_back(back);
    }
    for (hxModelSurface& s : surfaces) {
        R_CleanupTriangles(s.geometry, s.geometry->deriveNormals != 0, true, s.material->UnsmoothedTangents(),
                           !isStaticWorldModel);
    }
    for (const hxModelSurface& s : surfaces) s.material->AddToSurfaceArea(R_TriangleSurfaceArea(s.geometry));
    ClearBounds(bounds);
    for (hxModelSurface& s : surfaces) {
        hxTriangleSurface* tri = s.geometry;
        if (s.material->GetDeform() != hxMaterial::DFRM_NONE) {
            // A deformed surface can move outside its stored triangles, so its box becomes a cube
            // around the centre, half as wide as the box's diagonal plus 20. A box from -8 to 8
            // has a half diagonal of about 13.86 and grows to about -33.86 to 33.86.
            const hxVec3 c = (tri->bounds[0] + tri->bounds[1]) * 0.5f;
            const float r = (tri->bounds[0] - c).Length() + 20.0f;
            tri->bounds[0] = c - hxVec3(r, r, r);
            tri->bounds[1] = c + hxVec3(r, r, r);
        }
        AddBounds(bounds, tri->bounds);
    }
    // Flat or tiny models get one unit more on each side, so the box has volume: a 10 by 10 by 0
    // sheet becomes 12 by 12 by 2.
    bool thin = false;
    for (int k = 0; k < 3; k++) thin = thin || !(bounds[0][k] < bounds[1][k]);
    const float volume = (bounds[1].x - bounds[0].x) * (bounds[1].y - bounds[0].y) * (bounds[1].z - bounds[0].z);
    if (thin || volume < 1.0f) {
        bounds[0] -= hxVec3(1.0f, 1.0f, 1.0f);
        bounds[1] += hxVec3(1.0f, 1.0f, 1.0f);
    }
}

// Can be called repeatedly, since the list is empty after the first call. It leaves purged set, so
// code that refills the model clears it again.
void hxRenderModelStatic::ReleaseSurfaces() {
    for (hxModelSurface& s : surfaces) {
        R_FreeStaticTriSurf(s.geometry);
        s.geometry = nullptr;
    }
    // Swapping with a temporary also gives back the vector's storage, which clear() would keep.
    std::vector<hxModelSurface>().swap(surfaces);
    purged = true;
}

void hxRenderModelStatic::LoadModelData() {
    ReleaseSurfaces();
    // A copy is passed on because StartEmpty assigns to name while reading its argument; handing
    // it name.Text() would make it read the buffer it is overwriting.
    const hxStr fileName = name;
    InitFromFile(fileName.Text());
}

// The returned materials are dropped; the point is the lookup itself, which goes through the
// declaration manager by name.
void hxRenderModelStatic::TouchMaterials() {
    if (declManager == nullptr) return;
    for (const hxModelSurface& s : surfaces) {
        if (s.material != nullptr) declManager->FindMaterial(s.material->GetName(), true);
    }
}

// Drops the cached vertex data but keeps the triangles. The pointers are cleared so that a second
// call does not free the same cache twice.
void hxRenderModelStatic::ReleaseVertexCache() {
    for (hxModelSurface& s : surfaces) {
        hxTriangleSurface* tri = s.geometry;
        if (tri == nullptr) continue;
        if (tri->ambientCache != nullptr) vertexCache.Free(tri->ambientCache);
        tri->ambientCache = nullptr;
        if (tri->shadowCache != nullptr) vertexCache.Free(tri->shadowCache);
        tri->shadowCache = nullptr;
    }
}

void hxRenderModelStatic::PrintInfo() const {
    Common()->Printf("%s\n", name.Text());
    Common()->Printf("Static model.\n");
    Common()->Printf("bounds: (%f %f %f) to (%f %f %f)\n", bounds[0].x, bounds[0].y, bounds[0].z, bounds[1].x,
                     bounds[1].y, bounds[1].z);
    Common()->Printf("    verts  tris material\n");
    for (size_t i = 0; i < surfaces.size(); i++) {
        const hxModelSurface& s = surfaces[i];
        const char* materialName = s.material != nullptr ? s.material->GetName() : "";
        if (s.geometry == nullptr) {
            Common()->Printf("%2i: %s, NULL surface geometry\n", static_cast<int>(i), materialName);
            continue;
        }
        Common()->Printf("%2i: %5i %5i %s", static_cast<int>(i), s.geometry->numVerts, s.geometry->numIndexes / 3,
                         materialName);
        Common()->Printf(s.geometry->deriveNormals ? " (smoothed)\n" : "\n");
    }
}

// One line per model. The 'C' mark means that no surface has an open hull, so a model without any
// geometry gets it too.
void hxRenderModelStatic::PrintListLine() const {
    bool closed = true;
    int totalVerts = 0;
    int totalTris = 0;
    for (const hxModelSurface& s : surfaces) {
        if (s.geometry == nullptr) continue;
        if (!s.geometry->closedHull) closed = false;
        totalVerts += s.geometry->numVerts;
        totalTris += s.geometry->numIndexes / 3;
    }
    // Whole kilobytes, rounded down: 1535 bytes print as 1k.
    Common()->Printf("%c%4ik %3i %4i %4i %s", closed ? 'C' : ' ', MemoryBytes() / 1024, SurfaceCount(), totalVerts,
                     totalTris, Name());
    if (DynamicKind() == DM_CACHED) Common()->Printf(" (DM_CACHED)");
    if (DynamicKind() == DM_CONTINUOUS) Common()->Printf(" (DM_CONTINUOUS)");
    if (defaulted) Common()->Printf(" (DEFAULTED)");
    if (!(bounds[0].x < bounds[1].x)) Common()->Printf(" (EMPTY BOUNDS)");
    if (bounds[1].x - bounds[0].x > 100000.0f) Common()->Printf(" (HUGE BOUNDS)");
    Common()->Printf("\n");
}

// Summed in 64 bits and narrowed only at the end. The shadow hull is counted apart because it is
// not in the surface list.
int hxRenderModelStatic::MemoryBytes() const {
    int64_t total = sizeof(*this);
    total += int64_t(sizeof(hxModelSurface)) * int64_t(surfaces.size());
    // The name's buffer is added only for names of 20 characters or more.
    if (name.Allocated() > 0 && name.Text() != nullptr && name.Length() >= 20) total += name.Allocated();
    if (shadowHull != nullptr) total += R_SurfaceMemoryBytes(shadowHull);
    for (const hxModelSurface& s : surfaces) total += R_SurfaceMemoryBytes(s.geometry);
    return static_cast<int>(total);
}

hxTriangleSurface* hxRenderModelStatic::AllocSurfaceTriangles(int numVerts, int numIndexes) const {
    hxTriangleSurface* tri = R_CreateSurfaceTriangles();
    R_AllocSurfaceVertices(tri, numVerts);
    R_AllocSurfaceIndices(tri, numIndexes);
    return tri;
}

void hxRenderModelStatic::DeleteSurfaceTriangles(hxTriangleSurface* tri) const { R_FreeStaticTriSurf(tri); }

// Every condition must hold: the collision flag, no stages, no gui of either kind, and no shadows,
// neither left on nor forced. One stage is enough to make the answer false.
bool R_IsCollisionOnlyMaterial(const hxMaterial* m) {
    return m != nullptr && (m->GetSurfaceFlags() & hxMaterial::SURF_COLLISION) != 0 && m->GetNumStages() == 0 &&
           m->GetEntityGui() == 0 && !m->HasGui() && m->TestMaterialFlag(hxMaterial::MATERIAL_FLAG_NO_SHADOWS) &&
           !m->TestMaterialFlag(hxMaterial::MATERIAL_FLAG_FORCE_SHADOWS);
}

// Tests materials after the entity's shader or skin has been applied, so the same model can answer
// differently for two entities. A null entity means the model's own materials.
bool hxRenderModelStatic::HasCollisionOnlySurface(const hxRenderEntityParms* renderEntity) const {
    for (const hxModelSurface& s : surfaces) {
        if (s.surfaceId == -1) continue;
        if (R_IsCollisionOnlyMaterial(R_ResolveSurfaceMaterial(renderEntity, s.material))) return true;
    }
    return false;
}

// A static model has no instances to make. The caller gives up cachedModel in any case: it is
// deleted before the error is raised, so the pointer must not be used again.
hxRenderModel* hxRenderModelStatic::InstantiateDynamicModel(const hxRenderEntityParms*, const hxViewDef*,
                                                            hxRenderModel* cachedModel, int) {
    delete cachedModel;
    Common()->Error("InstantiateDynamicModel called on static model '%s'", name.Text());
    return nullptr;
}

// The record of a model that has no file to load it from: its surfaces as they are, the
// material of each by name.
void hxRenderModelStatic::SaveToDemo(hxDemoFile* f) {
    if (f == nullptr) return;
    lastArchivedFrame = tr.frameCount;
    f->WriteChar(DEMO_DEFINE_MODEL);
    f->WriteIndexedString(name.Text());
    f->WriteInt(static_cast<int32_t>(surfaces.size()));
    // LoadFromDemo reads these fields back in the same order, so both have to change together.
    // Surface ids are not written and come back as 0.
    for (const hxModelSurface& s : surfaces) {
        const hxTriangleSurface* tri = s.geometry;
        f->WriteIndexedString(s.material != nullptr ? s.material->GetName() : "");
        // A surface without geometry is written as two zero counts, which keeps the record's
        // layout intact.
        const int numIndexes = tri != nullptr ? tri->numIndexes : 0;
        const int numVerts = tri != nullptr ? tri->numVerts : 0;
        f->WriteInt(numIndexes);
        for (int i = 0; i < numIndexes; i++) f->WriteInt(tri->indexes[i]);
        f->WriteInt(numVerts);
        for (int i = 0; i < numVerts; i++) {
            const hxDrawVert& v = tri->verts[i];
            f->WriteVec3(v.position);
            f->WriteVec2(v.texCoords);
            f->WriteVec3(v.normal);
            f->WriteVec3(v.tangents[0]);
            f->WriteVec3(v.tangents[1]);
            for (uint8_t c : v.color) f->WriteUnsignedChar(c);
        }
    }
}

void hxRenderModelStatic::LoadFromDemo(hxDemoFile* f) {
    if (f == nullptr) return;
    ReleaseSurfaces();
    // The record's first field here is the name, so the command byte that SaveToDemo wrote must
    // already have been consumed.
    StartEmpty(f->ReadIndexedString());
    int32_t numSurfaces = 0;
    f->ReadInt(numSurfaces);
    // The counts come from a file: a record that cannot be a model ends the playback.
    if (numSurfaces < 0 || numSurfaces > MAX_DEMO_MODEL_SURFACES) {
        Common()->Error("hxRenderModelStatic::LoadFromDemo: bad surface count %i", numSurfaces);
        return;
    }
    for (int32_t s = 0; s < numSurfaces; s++) {
        hxModelSurface surface;
        const char* materialName = f->ReadIndexedString();
        surface.material = declManager != nullptr ? declManager->FindMaterial(materialName, true) : nullptr;
        surface.geometry = R_CreateSurfaceTriangles();
        hxTriangleSurface* tri = surface.geometry;
        surface.surfaceId = 0;
        // Owned by the model from here on, so a failed read frees it with the others.
        surfaces.push_back(surface);
        int32_t numIndexes = 0;
        f->ReadInt(numIndexes);
        if (numIndexes < 0 || numIndexes > MAX_DEMO_MODEL_ELEMENTS) {
            Common()->Error("hxRenderModelStatic::LoadFromDemo: bad index count %i", numIndexes);
            return;
        }
        // A compressed stream's length says nothing of what it holds: the elements are gathered
        // as they are read, so a count the data cannot fill stops at the data's end instead of
        // taking its whole allocation first.
        std::vector<int32_t> indexes;
        for (int32_t i = 0; i < numIndexes; i++) {
            int32_t index = 0;
            // ReadInt reports the bytes it got, so anything other than 4 means the data ended
            // early.
            if (f->ReadInt(index) != static_cast<int>(sizeof(index))) {
                Common()->Error("hxRenderModelStatic::LoadFromDemo: %i indexes of %i read", i, numIndexes);
                return;
            }
            indexes.push_back(index);
        }
        int32_t numVerts = 0;
        f->ReadInt(numVerts);
        if (numVerts < 0 || numVerts > MAX_DEMO_MODEL_ELEMENTS) {
            Common()->Error("hxRenderModelStatic::LoadFromDemo: bad vertex count %i", numVerts);
            return;
        }
        // Indexes come before the vertex count in the record, so they can only be checked now.
        // With 0 vertices any index is refused; with 24 the valid range is 0 to 23.
        for (const int32_t index : indexes) {
            if (index < 0 || index >= numVerts) {
                Common()->Error("hxRenderModelStatic::LoadFromDemo: index %i out of range", index);
                return;
            }
        }
        std::vector<hxDrawVert> verts;
        for (int32_t i = 0; i < numVerts; i++) {
            hxDrawVert v;
            std::memset(&v, 0, sizeof(v));
            f->ReadVec3(v.position);
            f->ReadVec2(v.texCoords);
            f->ReadVec3(v.normal);
            f->ReadVec3(v.tangents[0]);
            f->ReadVec3(v.tangents[1]);
            int last = 1;
            // Only the final result is kept: the last colour byte is also the last byte of the
            // vertex, so its read tells whether the vertex was complete.
            for (uint8_t& c : v.color) last = f->ReadUnsignedChar(c);
            if (last != 1) {
                Common()->Error("hxRenderModelStatic::LoadFromDemo: %i vertices of %i read", i, numVerts);
                return;
            }
            verts.push_back(v);
        }
        // The surface's arrays are allocated only once everything has been read and checked, so a
        // broken record leaves it without half-filled ones.
        R_AllocSurfaceIndices(tri, numIndexes);
        tri->numIndexes = numIndexes;
        if (numIndexes > 0) std::memcpy(tri->indexes, indexes.data(), indexes.size() * sizeof(int32_t));
        R_AllocSurfaceVertices(tri, numVerts);
        tri->numVerts = numVerts;
        if (numVerts > 0) std::memcpy(static_cast<void*>(tri->verts), verts.data(), verts.size() * sizeof(hxDrawVert));
        R_ComputeSurfaceBounds(tri);
    }
    CompleteSurfaces();
}

// Returns a bit mask of the surfaces whose own material is the named one; skins and entity
// overrides play no part. An unknown name, or a call without a declaration manager, gives 0.
uint32_t hxRenderModelStatic::SurfaceUsesMaterial(const char* materialName) const {
    if (materialName == nullptr || declManager == nullptr) return 0;
    const hxMaterial* material = declManager->FindMaterial(materialName, false);
    if (material == nullptr) return 0;
    uint32_t mask = 0;
    for (size_t i = 0; i < surfaces.size(); i++) {
        // Bits wrap after 32 surfaces: surface 33 sets bit 1, just as surface 1 does, so a set bit
        // means at least one surface of that group matches.
        if (surfaces[i].material == material) mask |= 1u << (i % 32);
    }
    return mask;
}

// Replaces whatever the model holds with a cube from -8 to 8 on each axis and marks it defaulted.
// The name is kept, so later messages still show which model was asked for.
void hxRenderModelStatic::MakeDefaultModel() {
    defaulted = true;
    ReleaseSurfaces();
    // Six faces of 4 vertices and 6 indexes each: 24 and 36. Corners are not shared between faces,
    // because each face needs its own texture coordinates.
    hxTriangleSurface* tri = AllocSurfaceTriangles(24, 36);
    // Each face lists its corners clockwise as seen from outside the cube; reversing one would
    // turn that face inward.
    AddCubeFace(tri, hxVec3(-1, 1, 1), hxVec3(1, 1, 1), hxVec3(1, -1, 1), hxVec3(-1, -1, 1));
    AddCubeFace(tri, hxVec3(-1, 1, -1), hxVec3(-1, -1, -1), hxVec3(1, -1, -1), hxVec3(1, 1, -1));
    AddCubeFace(tri, hxVec3(1, -1, 1), hxVec3(1, 1, 1), hxVec3(1, 1, -1), hxVec3(1, -1, -1));
    AddCubeFace(tri, hxVec3(-1, -1, 1), hxVec3(-1, -1, -1), hxVec3(-1, 1, -1), hxVec3(-1, 1, 1));
    AddCubeFace(tri, hxVec3(-1, -1, 1), hxVec3(1, -1, 1), hxVec3(1, -1, -1), hxVec3(-1, -1, -1));
    AddCubeFace(tri, hxVec3(-1, 1, 1), hxVec3(-1, 1, -1), hxVec3(1, 1, -1), hxVec3(1, 1, 1));
    // AddCubeFace leaves the normals zero, so the cleanup has to derive them.
    tri->deriveNormals = 1;
    hxModelSurface surface;
    surface.geometry = tri;
    surface.material = R_DefaultMaterial();
    surface.surfaceId = 0;
    AppendSurface(surface);
    // Without a declaration manager there is no default material to check the cube against.
    if (surface.material == nullptr) {
        purged = false;
        // The triangles are cleaned directly here: the full CompleteSurfaces would meet the null
        // material, call MakeDefaultModel again and never come to an end.
        R_CleanupTriangles(tri, true, true, false);
        bounds = tri->bounds;
        return;
    }
    CompleteSurfaces();
}

// Gives the first match and leaves surfaceNum unchanged when there is none. Ids need not be
// unique, since back sides all have id 0.
bool hxRenderModelStatic::FindSurfaceWithId(int id, int& surfaceNum) const {
    for (size_t i = 0; i < surfaces.size(); i++) {
        if (surfaces[i].surfaceId == id) {
            surfaceNum = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

// Removes the first match only. Later surfaces move down by one, so surface numbers held elsewhere
// may no longer fit.
bool hxRenderModelStatic::DeleteSurfaceWithId(int id) {
    for (size_t i = 0; i < surfaces.size(); i++) {
        if (surfaces[i].surfaceId != id) continue;
        R_FreeStaticTriSurf(surfaces[i].geometry);
        surfaces.erase(surfaces.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

void hxRenderModelStatic::DeleteSurfacesWithNegativeId() {
    for (size_t i = 0; i < surfaces.size();) {
        // The index does not advance after an erase, because the next surface has moved into this
        // place.
        if (surfaces[i].surfaceId < 0) {
            R_FreeStaticTriSurf(surfaces[i].geometry);
            surfaces.erase(surfaces.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            i++;
        }
    }
}

// Reads a square grid of big-endian floats, writes a grey picture of it beside the model file, and
// meshes the smallest rectangle holding all samples above 1.0.
bool hxRenderModelStatic::LoadFLT(const char* fileName) {
    if (hxLib::fileService == nullptr) return false;
    void* buffer = nullptr;
    const int length = hxLib::fileService->ReadFile(fileName, &buffer, &timeStamp);
    if (length < 1 || buffer == nullptr) {
        if (buffer != nullptr) hxLib::fileService->FreeFile(buffer);
        return false;
    }
    const int count = length / 4;
    // The side is rounded down: 4100 bytes give 1025 floats and a side of 32, so the last float is
    // never meshed. Fewer than 4 bytes give a side of 0 and a failed load below.
    const int size = static_cast<int>(std::sqrt(static_cast<double>(count)));
    std::vector<float> data(static_cast<size_t>(count));
    float minimum = 9999999.0f;
    float maximum = -9999999.0f;
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    for (int i = 0; i < count; i++) {
        float v = std::bit_cast<float>(ReadBigEndian32(bytes + 4 * i));
        // Replaced before the range is measured, as one such sample would otherwise squeeze all
        // real heights into the top of the grey scale.
        if (v == -9999.0f) v = 0.0f;
        if (v < minimum) minimum = v;
        if (v > maximum) maximum = v;
        data[static_cast<size_t>(i)] = v;
    }
    hxLib::fileService->FreeFile(buffer);
    if (count > 0) {
        auto* pixels = static_cast<uint8_t*>(R_StaticAlloc(count * 4));
        const float range = maximum - minimum;
        for (int i = 0; i < count; i++) {
            // Heights are stretched over 0 to 255: with a range of 0 to 200, a height of 50 gives
            // 63.75, stored as 63. A flat field has no range and comes out black, which avoids
            // dividing by zero.
            float grey = range > 0.0f ? (data[static_cast<size_t>(i)] - minimum) / range * 255.0f : 0.0f;
            // Written as a negated test so that NaN also becomes 0; NaN would pass a plain "less
            // than zero" check and could not be converted to a byte.
            if (!(grey >= 0.0f)) grey = 0.0f;
            if (grey > 255.0f) grey = 255.0f;
            const uint8_t g = static_cast<uint8_t>(grey);
            pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = g;
            pixels[4 * i + 3] = 255;
        }
        hxStr tga = name;
        tga.ReplaceExtension(".tga");
        R_SaveTGAFile(tga.Text(), pixels, size, size, false);
        R_StaticRelease(pixels);
    }
    auto sample = [&](int row, int column) { return data[static_cast<size_t>(row * size + column)]; };
    auto columnUsed = [&](int c) {
        for (int r = 0; r < size; r++) if (sample(r, c) > 1.0f) return true;
        return false;
    };
    auto rowUsed = [&](int r) {
        for (int c = 0; c < size; c++) if (sample(r, c) > 1.0f) return true;
        return false;
    };
    int firstColumn = 0;
    while (firstColumn < size && !columnUsed(firstColumn)) firstColumn++;
    // No sample above 1.0 leaves nothing to mesh: a failed load rather than a negative grid.
    if (firstColumn == size) return false;
    // The scan stops at firstColumn, which is known to be used. That column also proves that a
    // used row exists, so the row scans below find one.
    int lastColumn = size - 1;
    while (lastColumn > firstColumn && !columnUsed(lastColumn)) lastColumn--;
    int firstRow = 0;
    while (firstRow < size && !rowUsed(firstRow)) firstRow++;
    int lastRow = size - 1;
    while (lastRow > firstRow && !rowUsed(lastRow)) lastRow--;
    const int w = lastColumn - firstColumn + 1;
    const int h = lastRow - firstRow + 1;
    // For a 6 by 3 grid this is 18 vertices and 6 * 2 * 5 = 60 indexes. A single row or column has
    // no cells and gets no indexes.
    hxTriangleSurface* tri = AllocSurfaceTriangles(w * h, 6 * (h - 1) * (w - 1));
    // Makes the CompleteSurfaces call in InitFromFile compute bounds only.
    fastLoad = true;
    for (int j = 0; j < h; j++) {
        for (int i = 0; i < w; i++) {
            hxDrawVert& v = tri->verts[j * w + i];
            std::memset(static_cast<void*>(&v), 0, sizeof(v));
            // Samples lie 10 units apart, and rows run towards negative y. Positions count from
            // the trimmed corner, so an empty margin in the file does not shift the mesh.
            v.position.Set(10.0f * static_cast<float>(i), -10.0f * static_cast<float>(j),
                           sample(firstRow + j, firstColumn + i));
            // The texture spans the trimmed grid, with t falling from 1 in the first row to 0 in
            // the last. The checks avoid dividing by zero for a single row or column.
            v.texCoords.Set(w > 1 ? static_cast<float>(i) / static_cast<float>(w - 1) : 0.0f,
                            h > 1 ? 1.0f - static_cast<float>(j) / static_cast<float>(h - 1) : 1.0f);
        }
    }
    tri->numVerts = w * h;
    for (int j = 0; j + 1 < h; j++) {
        for (int i = 0; i + 1 < w; i++) {
            const int v = j * w + i;
            // Two triangles per cell, clockwise seen from above like the cube's top. In a grid 6
            // wide, cell 0 gives 0, 1, 7 and 0, 7, 6.
            const int idx[6] = {v, v + 1, v + w + 1, v, v + w + 1, v + w};
            for (int k = 0; k < 6; k++) tri->indexes[tri->numIndexes++] = idx[k];
        }
    }
    hxModelSurface surface;
    surface.geometry = tri;
    surface.material = R_DefaultMaterial();
    AppendSurface(surface);
    return true;
}
