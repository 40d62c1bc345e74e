// The trace-model cache: one list of convex shapes for the whole module, equal shapes shared
// through a hash with a reference count, each with the collision model the engine traces.
#include "matchmod/physics/ClipModel.h"

#include "baselib/containers/HashIndex.h"
#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "renderer/Material.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {

// Keeps convex trace models in one list and hands out list indices for them. Caching a shape finds
// an equal one through the hash and adds a reference, or appends an entry with its mass properties
// and collision model. An entry whose count falls to zero stays in the list, so an index keeps its
// meaning until the whole cache is emptied. Saves hold the entries in list order without their
// counts; a restore rebuilds list, hash and collision models, and the counts return as holders
// take their references again. The scratch box holds one entry too and is reset with the cache.
constexpr int CACHE_GRANULARITY = 16;
constexpr int CACHE_HASH_SIZE = 1024;

hxList<hxTraceModelCacheEntry*> traceModelCache;
hxHashIndex traceModelHash(CACHE_HASH_SIZE, CACHE_HASH_SIZE);
hxClipModel scratchBoxModel;

// At module exit the entries go without their collision models, whose manager is gone by then.
struct CacheTeardown {
    // Static objects of one source file are destroyed in reverse order of definition, so this runs
    // while the list, the hash and the scratch box still exist. It has to stay defined after them.
    ~CacheTeardown() {
        for (int i = 0; i < traceModelCache.Num(); i++) delete traceModelCache[i];
        traceModelCache.Clear();
        traceModelHash.Free();
        scratchBoxModel.traceModelIndex = -1;
    }
} cacheTeardown;

// The checked lookup: -1 or any other index outside the list gives null. An entry with a count of
// zero is still returned, so callers that need a live one test the count themselves.
hxTraceModelCacheEntry* Entry(int index) {
    return index >= 0 && index < traceModelCache.Num() ? traceModelCache[index] : nullptr;
}

// The index must be valid, as it is used unchecked. The name comes from the list position, so
// entry 5 is built as "traceModel5" and names differ between entries. Without a manager the entry
// keeps the collision model handle it had.
void MakeCollisionModel(int index) {
    hxTraceModelCacheEntry* entry = traceModelCache[index];
    if (collisionModelManager == nullptr) return;
    char name[32];
    hxStr::snPrintf(name, sizeof(name), "traceModel%d", index);
    entry->collisionModel = collisionModelManager->ModelFromTraceModel(gameLocal.mapFileName.Text(), name,
                                                                       entry->traceModel, entry->material);
}

void SetShape(hxTraceModelCacheEntry& entry, const hxTraceModel& traceModel) {
    entry.traceModel = traceModel;
    float mass = 0.0f;
    // With a density of 1 the mass equals the volume, which is why it is stored as such below. The
    // inertia tensor is for that density too.
    traceModel.GetMassProperties(1.0f, mass, entry.centerOfMass, entry.inertiaTensor);
    entry.volume = mass;
    entry.boundsRadius = traceModel.bounds.GetRadius();
}

// Collision models are released before their entries are deleted, since the entry holds the
// handle. Every index handed out earlier is meaningless afterwards, so holders must cache their
// shapes again or be restored.
void EmptyCache() {
    for (int i = 0; i < traceModelCache.Num(); i++) {
        if (traceModelCache[i]->collisionModel != nullptr && collisionModelManager != nullptr) {
            collisionModelManager->ReleaseModel(traceModelCache[i]->collisionModel);
        }
        delete traceModelCache[i];
    }
    traceModelCache.Clear();
    traceModelHash.Free();
    // The default box's index named an entry of the old cache.
    scratchBoxModel.traceModelIndex = -1;
}

// ---- the trace model's image in saves: the 32-bit layout, little-endian, field by field ----

constexpr size_t IMAGE_VERTS = 8;
// The offsets build on each other: type and vertex count fill the first 8 bytes, then come 12
// bytes for each vertex slot. All slots are stored, used or not, so every field has a fixed place.
constexpr size_t IMAGE_NUM_EDGES = IMAGE_VERTS + TRACE_MAX_VERTICES * 12;
constexpr size_t IMAGE_EDGES = IMAGE_NUM_EDGES + 4;
constexpr size_t IMAGE_EDGE_BYTES = 20;
// The edge array has one slot more than the edge limit, because edges are numbered from 1 and slot
// 0 belongs to none. An edge takes 20 bytes: two vertex numbers (8) and a normal (12).
constexpr size_t IMAGE_NUM_POLYS = IMAGE_EDGES + (TRACE_MAX_EDGES + 1) * IMAGE_EDGE_BYTES;
constexpr size_t IMAGE_POLYS = IMAGE_NUM_POLYS + 4;
// Normal 12, distance 4, bounds 24 and edge count 4 make 44 bytes; the remaining 64 hold 16 edge
// numbers of 4 bytes.
constexpr size_t IMAGE_POLY_BYTES = 108;
constexpr size_t IMAGE_OFFSET = IMAGE_POLYS + TRACE_MAX_POLYGONS * IMAGE_POLY_BYTES;
constexpr size_t IMAGE_BOUNDS = IMAGE_OFFSET + 12;
constexpr size_t IMAGE_CONVEX = IMAGE_BOUNDS + 24;
// The convex flag is one byte, but four are counted for it. These checks tie the image to the
// limits and the field order of the struct, so a change to either stops the build instead of
// silently moving fields in saves.
static_assert(IMAGE_CONVEX + 4 == TRACE_MODEL_IMAGE_BYTES);
static_assert(offsetof(hxTraceModel, verts) == IMAGE_VERTS && offsetof(hxTraceModel, numEdges) == IMAGE_NUM_EDGES);
static_assert(offsetof(hxTraceModel, edges) == IMAGE_EDGES && offsetof(hxTraceModel, polys) == IMAGE_POLYS);
static_assert(offsetof(hxTraceModel, offset) == IMAGE_OFFSET && offsetof(hxTraceModel, isConvex) == IMAGE_CONVEX);

// The smallest saved entry: the image, volume, centre, tensor, an empty material name, the key.
constexpr int MIN_SAVED_ENTRY_BYTES = TRACE_MODEL_IMAGE_BYTES + 4 + 12 + 36 + 4 + 4;

class ImageWriter {
public:
    explicit ImageWriter(uint8_t* image) : out(image) {}
    // Shifting the unsigned value out byte by byte gives the same order on any host: 258 becomes
    // the bytes 2, 1, 0, 0. The caller must keep at + 4 within the buffer, as nothing is checked
    // here.
    void Int(size_t at, int32_t v) {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; i++) out[at + size_t(i)] = static_cast<uint8_t>(u >> (8 * i));
    }
    // The bit pattern is stored, not a rounded number, so a float comes back exactly: 1.0 is
    // 0x3F800000 and is written as 00 00 80 3F.
    void Float(size_t at, float v) { Int(at, std::bit_cast<int32_t>(v)); }
    void Vec(size_t at, const hxVec3& v) {
        for (int i = 0; i < 3; i++) Float(at + size_t(i) * 4, v[i]);
    }

private:
    uint8_t* out;
};

class ImageReader {
public:
    explicit ImageReader(const uint8_t* image) : in(image) {}
    int32_t Int(size_t at) const {
        uint32_t u = 0;
        // Each byte is widened to 32 unsigned bits before the shift; otherwise the top byte would
        // be shifted as a signed int.
        for (int i = 0; i < 4; i++) u |= uint32_t(in[at + size_t(i)]) << (8 * i);
        return static_cast<int32_t>(u);
    }
    float Float(size_t at) const { return std::bit_cast<float>(Int(at)); }
    hxVec3 Vec(size_t at) const { return hxVec3(Float(at), Float(at + 4), Float(at + 8)); }

private:
    const uint8_t* in;
};

void WriteImage(const hxTraceModel& t, uint8_t* image) {
    // Clearing first gives the bytes after the one-byte convex flag a fixed value; otherwise they
    // would carry whatever the caller's buffer held.
    memset(image, 0, TRACE_MODEL_IMAGE_BYTES);
    ImageWriter w(image);
    w.Int(0, t.type);
    w.Int(4, t.numVerts);
    for (int i = 0; i < TRACE_MAX_VERTICES; i++) w.Vec(IMAGE_VERTS + size_t(i) * 12, t.verts[i]);
    w.Int(IMAGE_NUM_EDGES, t.numEdges);
    // Runs up to and including the limit to cover slot 0 as well as the numbered edges.
    for (int i = 0; i <= TRACE_MAX_EDGES; i++) {
        const size_t at = IMAGE_EDGES + size_t(i) * IMAGE_EDGE_BYTES;
        w.Int(at, t.edges[i].v[0]);
        w.Int(at + 4, t.edges[i].v[1]);
        w.Vec(at + 8, t.edges[i].normal);
    }
    w.Int(IMAGE_NUM_POLYS, t.numPolys);
    for (int i = 0; i < TRACE_MAX_POLYGONS; i++) {
        const size_t at = IMAGE_POLYS + size_t(i) * IMAGE_POLY_BYTES;
        const hxTraceModelPoly& p = t.polys[i];
        w.Vec(at, p.normal);
        w.Float(at + 12, p.dist);
        w.Vec(at + 16, p.bounds[0]);
        w.Vec(at + 28, p.bounds[1]);
        w.Int(at + 40, p.numEdges);
        for (int e = 0; e < TRACE_MAX_POLYGON_EDGES; e++) w.Int(at + 44 + size_t(e) * 4, p.edges[e]);
    }
    w.Vec(IMAGE_OFFSET, t.offset);
    w.Vec(IMAGE_BOUNDS, t.bounds[0]);
    w.Vec(IMAGE_BOUNDS + 12, t.bounds[1]);
    image[IMAGE_CONVEX] = t.isConvex ? 1 : 0;
}

// False for an image whose counts or numbers a trace could index out of its arrays with.
bool ReadImage(const uint8_t* image, hxTraceModel& t) {
    const ImageReader r(image);
    const int32_t type = r.Int(0);
    const int32_t numVerts = r.Int(4);
    const int32_t numEdges = r.Int(IMAGE_NUM_EDGES);
    const int32_t numPolys = r.Int(IMAGE_NUM_POLYS);
    // The type is tested as a plain integer before it is cast to the enum, and the counts before
    // they bound any loop or comparison below.
    if (type < SHAPE_INVALID || type > SHAPE_CUSTOM) return false;
    if (numVerts < 0 || numVerts > TRACE_MAX_VERTICES || numEdges < 0 || numEdges > TRACE_MAX_EDGES) return false;
    if (numPolys < 0 || numPolys > TRACE_MAX_POLYGONS || image[IMAGE_CONVEX] > 1) return false;
    // From here on the output is being filled, so a later false leaves it half read and the caller
    // must discard it.
    t = hxTraceModel();
    t.type = static_cast<hxTraceModelShape>(type);
    t.numVerts = numVerts;
    t.numEdges = numEdges;
    t.numPolys = numPolys;
    for (int i = 0; i < TRACE_MAX_VERTICES; i++) t.verts[i] = r.Vec(IMAGE_VERTS + size_t(i) * 12);
    for (int i = 0; i <= TRACE_MAX_EDGES; i++) {
        const size_t at = IMAGE_EDGES + size_t(i) * IMAGE_EDGE_BYTES;
        t.edges[i].v[0] = r.Int(at);
        t.edges[i].v[1] = r.Int(at + 4);
        t.edges[i].normal = r.Vec(at + 8);
        // Slot 0 and the slots past the count are copied but not checked. For the used ones both
        // ends must name an existing vertex: with 8 vertices, 0 to 7.
        if (i >= 1 && i <= numEdges) {
            for (int v : t.edges[i].v) {
                if (v < 0 || v >= numVerts) return false;
            }
        }
    }
    for (int i = 0; i < TRACE_MAX_POLYGONS; i++) {
        const size_t at = IMAGE_POLYS + size_t(i) * IMAGE_POLY_BYTES;
        hxTraceModelPoly& p = t.polys[i];
        p.normal = r.Vec(at);
        p.dist = r.Float(at + 12);
        p.bounds[0] = r.Vec(at + 16);
        p.bounds[1] = r.Vec(at + 28);
        p.numEdges = r.Int(at + 40);
        for (int e = 0; e < TRACE_MAX_POLYGON_EDGES; e++) p.edges[e] = r.Int(at + 44 + size_t(e) * 4);
        if (i < numPolys) {
            if (p.numEdges < 0 || p.numEdges > TRACE_MAX_POLYGON_EDGES) return false;
            for (int e = 0; e < p.numEdges; e++) {
                // Signed edge numbers from 1: the sign gives the direction the polygon walks it.
                const int32_t edge = p.edges[e];
                // Zero is refused because it has no sign to give a direction. With 12 edges, -12
                // to -1 and 1 to 12 pass.
                if (edge == 0 || edge < -numEdges || edge > numEdges) return false;
            }
        }
    }
    t.offset = r.Vec(IMAGE_OFFSET);
    t.bounds[0] = r.Vec(IMAGE_BOUNDS);
    t.bounds[1] = r.Vec(IMAGE_BOUNDS + 12);
    t.isConvex = image[IMAGE_CONVEX] != 0;
    return true;
}

}  // namespace

int hxClipModel::TraceModelHash(const hxTraceModel& t) {
    // Mixes the type, the counts and the raw bits of the lower bounds corner. For 8 vertices, 12
    // edges and 6 polygons the counts give 128 ^ 48 ^ 6 = 182. Different shapes may share a key,
    // so a match still has to be confirmed with Equals.
    const uint32_t key = (uint32_t(t.type) << 8) ^ (uint32_t(t.numVerts) << 4) ^ (uint32_t(t.numEdges) << 2) ^
                         uint32_t(t.numPolys) ^ std::bit_cast<uint32_t>(t.bounds[0].x) ^
                         std::bit_cast<uint32_t>(t.bounds[0].y) ^ std::bit_cast<uint32_t>(t.bounds[0].z);
    return static_cast<int>(key);
}

// Returns an index on which the caller holds one reference. Caching the same shape twice gives one
// index with a count of 2; with keepOutOfHash each call makes an entry of its own, which later
// lookups don't find and which can therefore be replaced alone.
int hxClipModel::CacheTraceModel(const hxTraceModel& traceModel, const hxMaterial* material, bool keepOutOfHash) {
    int key = -1;
    if (!keepOutOfHash) {
        key = TraceModelHash(traceModel);
        for (int i = traceModelHash.First(key); i >= 0; i = traceModelHash.Next(i)) {
            // The material isn't compared: an equal shape shares the entry and the material it was
            // first cached with. An entry whose count had dropped to zero is taken up again here.
            if (traceModelCache[i]->traceModel.Equals(traceModel)) {
                traceModelCache[i]->referenceCount++;
                return i;
            }
        }
    }
    hxTraceModelCacheEntry* entry = new hxTraceModelCacheEntry;
    SetShape(*entry, traceModel);
    entry->referenceCount = 1;
    entry->material = material;
    // A key of -1 marks an entry kept out of the hash; saving and restoring rely on it.
    entry->hashKey = key;
    traceModelCache.SetGranularity(CACHE_GRANULARITY);
    const int index = traceModelCache.Append(entry);
    if (!keepOutOfHash) traceModelHash.Add(key, index);
    MakeCollisionModel(index);
    return index;
}

// Copies no shape, just adds a reference to the same entry. The count must already be above zero,
// so an entry that was let go is revived through CacheTraceModel instead.
int hxClipModel::CopyTraceModel(int index) {
    hxTraceModelCacheEntry* entry = Entry(index);
    if (entry == nullptr || entry->referenceCount <= 0) {
        gameLocal.Warning("hxClipModel::CopyTraceModel: tried to copy an uncached trace model");
        return -1;
    }
    entry->referenceCount++;
    return index;
}

void hxClipModel::FreeTraceModel(int index) {
    hxTraceModelCacheEntry* entry = Entry(index);
    if (entry == nullptr || entry->referenceCount <= 0) {
        gameLocal.Warning("hxClipModel::FreeTraceModel: tried to free uncached trace model");
        return;
    }
    // Nothing is deleted at zero. Removing the entry would shift the indices behind it, which
    // other holders and the hash still use.
    entry->referenceCount--;
}

// A restored entry starts with a count of zero, which CopyTraceModel would refuse. This adds the
// reference without that test and ignores an index outside the list.
void hxClipModel::TakeRestoredReference(int index) {
    if (hxTraceModelCacheEntry* entry = Entry(index)) entry->referenceCount++;
}

// Gives an entry a new shape under its old index. The entry must have been cached out of the hash:
// the flag is what is tested here, and no old key is taken out of the hash. The count goes back to
// 1, for a single holder, who must use the returned handle from now on.
hxCollisionModelHandle hxClipModel::ReplaceTraceModel(int index, const hxTraceModel& traceModel,
                                                      const hxMaterial* material, bool keepOutOfHash) {
    if (!keepOutOfHash) {
        common->Error("ReplaceTraceModel was misused. Replace can only be used on non-hashed models right now.\n");
        return nullptr;
    }
    hxTraceModelCacheEntry* entry = Entry(index);
    if (entry == nullptr) return nullptr;
    SetShape(*entry, traceModel);
    entry->referenceCount = 1;
    entry->hashKey = -1;
    entry->material = material;
    if (entry->collisionModel != nullptr && collisionModelManager != nullptr) {
        collisionModelManager->ReleaseModel(entry->collisionModel);
    }
    // The handle is cleared after its release because MakeCollisionModel leaves it alone when
    // there is no manager, and the released one would be returned.
    entry->collisionModel = nullptr;
    MakeCollisionModel(index);
    return entry->collisionModel;
}

// Unlike the lookups below, this one indexes the list directly, so the index must be valid.
const hxTraceModel* hxClipModel::TraceModelEntry(int index) { return &traceModelCache[index]->traceModel; }

hxCollisionModelHandle hxClipModel::TraceModelCollisionModel(int index) {
    const hxTraceModelCacheEntry* entry = Entry(index);
    return entry != nullptr ? entry->collisionModel : nullptr;
}

// Counts the saved image size per entry, not the mass properties or collision models.
int hxClipModel::TraceModelCacheBytes() { return traceModelCache.Num() * TRACE_MODEL_IMAGE_BYTES; }

const hxTraceModelCacheEntry* hxClipModel::CacheEntry(int index) { return Entry(index); }

int hxClipModel::NumCachedTraceModels() { return traceModelCache.Num(); }

void hxClipModel::ClearTraceModelCache() { EmptyCache(); }

// RestoreTraceModelCache reads these fields in the same order. The bounds radius, count and
// collision model are left out, since the restore derives them or starts them afresh.
void hxClipModel::SaveTraceModelCache(hxSaveGame* savefile) {
    savefile->WriteInt(traceModelCache.Num());
    uint8_t image[TRACE_MODEL_IMAGE_BYTES];
    for (int i = 0; i < traceModelCache.Num(); i++) {
        const hxTraceModelCacheEntry& entry = *traceModelCache[i];
        WriteImage(entry.traceModel, image);
        savefile->Write(image, TRACE_MODEL_IMAGE_BYTES);
        savefile->WriteFloat(entry.volume);
        savefile->WriteVec3(entry.centerOfMass);
        savefile->WriteMat3(entry.inertiaTensor);
        savefile->WriteString(entry.material != nullptr ? entry.material->GetName() : "");
        savefile->WriteInt(entry.hashKey);
    }
}

void hxClipModel::RestoreTraceModelCache(hxRestoreGame* savefile) {
    EmptyCache();
    // The smallest entry size is passed along with the count so that the count can be judged
    // against the data. A failed read or a count below 1 leaves the cache empty.
    const int count = savefile->ReadCount("RestoreTraceModelCache", MIN_SAVED_ENTRY_BYTES);
    if (savefile->Failed() || count < 1) return;
    traceModelCache.SetGranularity(CACHE_GRANULARITY);
    uint8_t image[TRACE_MODEL_IMAGE_BYTES];
    hxStr materialName;
    for (int i = 0; i < count; i++) {
        hxTraceModelCacheEntry* entry = new hxTraceModelCacheEntry;
        // Appended before it is read, so that EmptyCache also deletes this entry when the read
        // fails. The list was emptied first, so entry i lands at index i again and saved indices
        // stay right.
        traceModelCache.Append(entry);
        savefile->Read(image, TRACE_MODEL_IMAGE_BYTES);
        savefile->ReadFloat(entry->volume);
        savefile->ReadVec3(entry->centerOfMass);
        savefile->ReadMat3(entry->inertiaTensor);
        materialName.SetEmpty();
        savefile->ReadString(materialName);
        int32_t key = -1;
        savefile->ReadInt(key);
        if (savefile->Failed()) {
            EmptyCache();
            return;
        }
        if (!ReadImage(image, entry->traceModel)) {
            EmptyCache();
            savefile->Error("hxClipModel::RestoreTraceModelCache: trace model %d is damaged", i);
            return;
        }
        entry->boundsRadius = entry->traceModel.bounds.GetRadius();
        entry->referenceCount = 0;
        if (materialName.Length() > 0 && declManager != nullptr) {
            entry->material = declManager->FindMaterial(materialName.Text(), false);
        }
        entry->hashKey = -1;
        // The saved key tells just whether the entry was hashed. The key itself is worked out
        // again from the shape, so it fits what CacheTraceModel will look up.
        if (key != -1) {
            entry->hashKey = TraceModelHash(entry->traceModel);
            traceModelHash.Add(entry->hashKey, i);
        }
    }
    // Collision models are built once the whole list has been read, so a damaged save fails before
    // any is made.
    for (int i = 0; i < traceModelCache.Num(); i++) {
        if (traceModelCache[i]->collisionModel == nullptr) MakeCollisionModel(i);
    }
}

hxClipModel& hxClipModel::ScratchBoxModel() {
    // An index of -1 means the box was not built yet, was released, or lost its entry when the
    // cache was emptied. It is then cached again as a cube of 16 units a side around the origin,
    // holding one reference.
    if (scratchBoxModel.traceModelIndex == -1) {
        if (scratchBoxModel.collisionModel != nullptr && collisionModelManager != nullptr) {
            collisionModelManager->ReleaseModel(scratchBoxModel.collisionModel);
        }
        scratchBoxModel.collisionModel = nullptr;
        scratchBoxModel.renderModelHandle = -1;
        hxTraceModel box;
        box.SetupBox(hxBounds(hxVec3(-8.0f, -8.0f, -8.0f), hxVec3(8.0f, 8.0f, 8.0f)));
        scratchBoxModel.traceModelIndex = CacheTraceModel(box, nullptr, false);
        scratchBoxModel.bounds = box.bounds;
    }
    return scratchBoxModel;
}

void hxClipModel::ReleaseScratchTraceModel() {
    if (scratchBoxModel.traceModelIndex == -1) return;
    FreeTraceModel(scratchBoxModel.traceModelIndex);
    // Without this a second call would drop a reference the box no longer holds. The next
    // ScratchBoxModel call caches the box anew.
    scratchBoxModel.traceModelIndex = -1;
}
