// Overlays: per material, the triangles of a model that lie under a projected texture square,
// at most four projections kept per material, rebuilt into surfaces of every new instance.
#include "renderer/model/ModelOverlay.h"

#include "baselib/Lib.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/simd/Simd.h"
#include "framework/Common.h"
#include "renderer/image/Material.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/world/TriSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Picks the triangles of a model that fall under a projected texture square and later rebuilds
// them as extra geometry. AddOverlay stores vertex numbers and texture coordinates but no
// positions; AddOverlaySurfacesToModel looks those numbers up in the instance it is given, so an
// overlay follows the current pose. Both work on the materials list, whose order fixes the
// negative surface ids and to which this code only appends. The records are raw pointers owned by
// the overlay object, so each erase is paired with a delete.
hxRenderModelOverlay* hxRenderModelOverlay::NewOverlay() { return new hxRenderModelOverlay(); }

// Both levels are freed by hand because the vectors hold raw pointers; the hxMaterial pointers are
// borrowed and stay untouched.
hxRenderModelOverlay::~hxRenderModelOverlay() {
    for (hxOverlayMaterial* entry : materials) {
        for (hxOverlaySurface* surf : entry->surfaces) delete surf;
        delete entry;
    }
}

// The destructor is private, so callers end an overlay's life here; null does nothing, as with a
// plain delete.
void hxRenderModelOverlay::FreeOverlay(hxRenderModelOverlay* overlay) { delete overlay; }

// Adds one record for each model surface the square touches. planes[0] measures s and planes[1]
// measures t, and the square covers 0 to 1 on both. The instance's surfaces do not change until
// AddOverlaySurfacesToModel next runs.
void hxRenderModelOverlay::AddOverlay(const hxRenderModel* model, const hxPlane planes[2], const hxMaterial* material) {
    if (model == nullptr) return;
    std::vector<int32_t> remap, skinnedIndexes;
    std::vector<uint8_t> cull;
    std::vector<hxVec2> st;
    for (int i = 0; i < model->BaseSurfaceCount(); i++) {
        const hxModelSurface* surf = model->SurfaceAt(i);
        if (surf == nullptr || surf->geometry == nullptr || surf->material == nullptr) continue;
        if (!surf->material->AllowOverlays()) continue;
        const hxTriangleSurface* tri = surf->geometry;
        bool reaches = true;
        for (int p = 0; p < 2; p++) {
            // A cheap rejection on the bounds, before any per-vertex work: a distance outside 0 to
            // 1 on either axis rules the surface out.
            const float d = tri->bounds.PlaneDistance(planes[p]);
            if (d < 0.0f || d > 1.0f) reaches = false;
        }
        if (!reaches || tri->numVerts <= 0) continue;
        // A skinned mesh: its batches' silhouette-trace triangles over the posed positions, whose
        // numbers the overlay's vertexes keep.
        const bool skinned = tri->meshSource != nullptr;
        if (skinned && tri->skinnedPositions == nullptr) continue;
        if (!skinned && (tri->verts == nullptr || tri->indexes == nullptr)) continue;
        const int32_t* triIndexes = tri->indexes;
        if (skinned) {
            // Zero-filled, so a slot left unwritten still names a valid vertex; numVerts is known
            // to be above 0 here.
            skinnedIndexes.assign(static_cast<size_t>(tri->numIndexes), 0);
            tri->meshSource->WriteSilTraceIndexes(skinnedIndexes.data(), tri->numVerts);
            triIndexes = skinnedIndexes.data();
        }
        auto position = [&](int v) {
            if (!skinned) return tri->verts[v].position;
            const hxVec4& p = tri->skinnedPositions[v];
            return hxVec3(p.x, p.y, p.z);
        };
        auto* out = new hxOverlaySurface();
        remap.resize(static_cast<size_t>(tri->numVerts));
        // Filling every byte with 0xFF makes each int32_t read as -1, the mark for a vertex not
        // yet copied to the output.
        activeSIMD->Memset(remap.data(), -1, tri->numVerts * static_cast<int>(sizeof(int32_t)));
        cull.resize(static_cast<size_t>(tri->numVerts));
        st.resize(static_cast<size_t>(tri->numVerts));
        if (!skinned) {
            activeSIMD->OverlayPointCull(cull.data(), st.data(), planes, tri->verts, tri->numVerts);
        } else {
            // The posed positions, with the processor's bits: s < 0, t < 0, 1 - s < 0, 1 - t < 0
            // by sign bit.
            for (int v = 0; v < tri->numVerts; v++) {
                // The bit values are 1 for s too low, 2 for t too low, 4 for s too high and 8 for
                // t too high: s = 1.3, t = -0.1 gives 4 + 2 = 6.
                const float s = planes[0].Distance(position(v)), t = planes[1].Distance(position(v));
                st[static_cast<size_t>(v)].Set(s, t);
                cull[static_cast<size_t>(v)] =
                        static_cast<uint8_t>(std::signbit(s) | (std::signbit(t) << 1) | (std::signbit(1.0f - s) << 2) |
                                             (std::signbit(1.0f - t) << 3));
            }
        }
        for (int t = 0; 3 * t + 2 < tri->numIndexes; t++) {
            const int32_t* idx = triIndexes + 3 * t;
            // A shared bit means all three corners lie beyond the same edge, as with codes 4, 4,
            // 6. Codes 1, 4, 8 share none, so a triangle that spans the square is kept. Kept
            // triangles are not clipped, so their st may run outside 0 to 1.
            if ((cull[static_cast<size_t>(idx[0])] & cull[static_cast<size_t>(idx[1])] &
                 cull[static_cast<size_t>(idx[2])]) != 0) {
                continue;
            }
            for (int k = 0; k < 3; k++) {
                // Vertices are numbered in order of first use: triangle 7, 3, 9 is stored as 0, 1,
                // 2, and a following 3, 9, 12 as 1, 2, 3.
                int32_t& mapped = remap[static_cast<size_t>(idx[k])];
                if (mapped == -1) {
                    mapped = static_cast<int32_t>(out->verts.size());
                    out->verts.push_back(hxOverlayVertex{idx[k], st[static_cast<size_t>(idx[k])]});
                }
                out->indexes.push_back(mapped);
            }
        }
        if (out->indexes.empty()) {
            delete out;
            continue;
        }
        out->surfaceNum = i;
        out->surfaceId = surf->surfaceId;
        // The whole vertex count, not the highest index used: an instance with fewer vertices than
        // this is refused when the overlay is rebuilt.
        out->maxReferencedVertex = tri->numVerts;
        auto entry = std::find_if(materials.begin(), materials.end(),
                                  [&](const hxOverlayMaterial* m) { return m->material == material; });
        if (entry != materials.end()) {
            (*entry)->surfaces.push_back(out);
            (*entry)->needsRegen = true;
        } else {
            auto* created = new hxOverlayMaterial();
            created->material = material;
            created->surfaces.push_back(out);
            created->needsRegen = true;
            materials.push_back(created);
        }
    }
    for (hxOverlayMaterial* entry : materials) {
        // The cap counts records, not projections. One projection over three surfaces adds three
        // records, so after two of them the oldest two of six are deleted.
        while (static_cast<int>(entry->surfaces.size()) > MAX_OVERLAY_SURFACES) {
            delete entry->surfaces.front();
            entry->surfaces.erase(entry->surfaces.begin());
            entry->needsRegen = true;
        }
    }
}

// Rebuilds each overlay surface from its records, so it can run again on the same instance without
// piling up duplicates.
void hxRenderModelOverlay::AddOverlaySurfacesToModel(hxRenderModel* baseModel) {
    if (baseModel == nullptr || baseModel->IsDefaulted() || baseModel->SurfaceCount() == 0) return;
    if (baseModel->DynamicKind() != DM_STATIC) {
        hxLib::commonService->Error("hxRenderModelOverlay::AddOverlaySurfacesToModel: baseModel is not a static model");
    }
    auto* model = static_cast<hxRenderModelStatic*>(baseModel);
    model->overlaysAdded = 0;
    if (materials.empty()) {
        model->DeleteSurfacesWithNegativeId();
        return;
    }
    for (size_t k = 0; k < materials.size(); k++) {
        hxOverlayMaterial* entry = materials[k];
        // The id comes from the place in the materials list: the first material gets -1, the
        // second -2. Reordering or erasing entries would attach the geometry to another material's
        // surface.
        const int id = -1 - static_cast<int>(k);
        int numVerts = 0, numIndexes = 0;
        // These totals are taken before stale records are dropped below, so they are upper bounds
        // for the allocation; the counts really written are set at the end.
        for (const hxOverlaySurface* s : entry->surfaces) {
            numVerts += static_cast<int>(s->verts.size());
            numIndexes += static_cast<int>(s->indexes.size());
        }
        int surfaceNum = 0;
        if (!model->FindSurfaceWithId(id, surfaceNum)) {
            hxModelSurface added;
            added.surfaceId = id;
            added.material = entry->material;
            model->surfaces.push_back(added);
            surfaceNum = static_cast<int>(model->surfaces.size()) - 1;
        }
        // This reference stays valid because nothing is added to model->surfaces until the next
        // pass of the loop.
        hxModelSurface& target = model->surfaces[static_cast<size_t>(surfaceNum)];
        if (target.geometry != nullptr) R_FreeStaticTriSurf(target.geometry);
        hxTriangleSurface* tri = R_CreateSurfaceTriangles();
        R_AllocSurfaceVertices(tri, numVerts);
        R_AllocSurfaceIndices(tri, numIndexes);
        // Only position and texture coordinates are filled in later; the other vertex fields keep
        // these zeros.
        if (numVerts > 0) std::memset(static_cast<void*>(tri->verts), 0, sizeof(hxDrawVert) * static_cast<size_t>(numVerts));
        target.geometry = tri;
        entry->needsRegen = true;

        int writtenVerts = 0, writtenIndexes = 0;
        for (size_t r = 0; r < entry->surfaces.size();) {
            hxOverlaySurface* record = entry->surfaces[r];
            int sourceNum = record->surfaceNum;
            // The remembered number is only a hint, since surfaces may have moved between
            // instances. When the id there differs, the surface is searched by id, and a record
            // whose id is gone is deleted.
            const bool same = sourceNum < model->SurfaceCount() &&
                              model->surfaces[static_cast<size_t>(sourceNum)].surfaceId == record->surfaceId;
            if (!same && !model->FindSurfaceWithId(record->surfaceId, sourceNum)) {
                delete record;
                entry->surfaces.erase(entry->surfaces.begin() + static_cast<std::ptrdiff_t>(r));
                continue;
            }
            record->surfaceNum = sourceNum;
            const hxTriangleSurface* source = model->surfaces[static_cast<size_t>(sourceNum)].geometry;
            if (source == nullptr || source->numVerts < record->maxReferencedVertex) {
                hxLib::commonService->DeveloperWarning(
                    "%s", "hxRenderModelOverlay::AddOverlaySurfacesToModel: overlay vertex out of range.  Model has probably "
                    "changed since generating the overlay.");
                delete record;
                entry->surfaces.erase(entry->surfaces.begin() + static_cast<std::ptrdiff_t>(r));
                // The surface already owns tri, so deleting it by id frees the new geometry too.
                model->DeleteSurfaceWithId(id);
                return;
            }
            // Records are joined into one vertex array, so indexes shift by the vertices already
            // written: after a record of 10 vertices, index 2 becomes 12.
            for (int32_t index : record->indexes) tri->indexes[writtenIndexes++] = index + writtenVerts;
            for (const hxOverlayVertex& v : record->verts) {
                hxDrawVert& out = tri->verts[writtenVerts++];
                if (source->skinnedPositions != nullptr) {
                    const hxVec4& p = source->skinnedPositions[v.vertexNum];
                    out.position = hxVec3(p.x, p.y, p.z);
                } else {
                    out.position = source->verts[v.vertexNum].position;
                }
                out.texCoords = v.st;
            }
            r++;
        }
        entry->needsRegen = false;
        tri->numVerts = writtenVerts;
        tri->numIndexes = writtenIndexes;
        R_ComputeSurfaceBounds(tri);
        model->overlaysAdded++;
    }
}

// Null or a model of another class is left alone, thanks to the checked cast. The overlay's own
// records are not touched, so they can be added again.
void hxRenderModelOverlay::RemoveOverlaySurfacesFromModel(hxRenderModel* baseModel) {
    auto* model = dynamic_cast<hxRenderModelStatic*>(baseModel);
    if (model == nullptr) return;
    model->DeleteSurfacesWithNegativeId();
    model->overlaysAdded = 0;
}
