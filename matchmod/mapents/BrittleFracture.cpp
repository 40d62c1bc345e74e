// hxBrittleFracture: spawn keys, cutting the model into shards, the neighbour links, teardown and
// the saved state.
#include "matchmod/mapents/BrittleFracture.h"

#include "baselib/geometry/TraceModel.h"
#include "baselib/math/Math.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/world/TriSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Cuts the first surface of a pane's model into small shards, with one clip model per shard in
// intactPhysics. Spawn's order matters: FractureModel cuts each triangle through SplitIntoShards,
// LinkNeighbourShards finds the edges that shards share, and StartSnapshotModel then replaces the
// source model with an empty one and a callback. A shard's index in shardList is also its clip
// model's index in intactPhysics, which DeleteShard maintains and Restore relies on. A negative
// releaseTime marks a shard still in the pane; a released one has its clip model in its own
// bodyPhysics.
constexpr int LIST_GRANULARITY = 16;
constexpr float SPLIT_EPSILON = 0.1f;
constexpr float DUPLICATE_EPSILON = 0.1f;
constexpr float SHARD_SHRINK = 0.25f;
constexpr float EDGE_EPSILON = 0.1f;
// The grid the neighbour search sorts shards into, and how far past a shard's bounds a shared
// edge may lie (an edge within EDGE_EPSILON of a line in both directions across it).
constexpr float NEIGHBOUR_CELL = 16.0f;
constexpr float NEIGHBOUR_MARGIN = 4.0f * EDGE_EPSILON;
// A box of 16 by 16 by 16 cells makes exactly 4096 and still uses the grid; 17 by 16 by 16 makes
// 4352 and does not.
constexpr int64_t MAX_NEIGHBOUR_CELLS = 4096;
// A saved winding point: five floats.
constexpr int SAVED_POINT_BYTES = 5 * 4;
// The least a saved shard takes: its three counts, times, mark and flag.
constexpr int SAVED_SHARD_BYTES = 4 * 4 + 4 + 4 + 4 + 1;

// Winding points are stored relative to the shard's centre, so they mean nothing in the world
// until the clip model's axis and origin are applied.
hxVec3 WorldPoint(const hxClipModel* clip, const hxVec5& p) { return clip->origin + p.ToVec3() * clip->axis; }

void WriteWinding(hxSaveGame* savefile, const hxWinding& w) {
    savefile->WriteInt(w.GetNumPoints());
    for (int i = 0; i < w.GetNumPoints(); i++) savefile->WriteVec5(w[i]);
}

// False when the count is bad for what remains or above what a fixed winding holds.
bool ReadWinding(hxRestoreGame* savefile, hxFixedWinding& w) {
    const int count = savefile->ReadCount("winding points", SAVED_POINT_BYTES);
    if (count < 0 || count > MAX_POINTS_ON_WINDING) return false;
    w.SetNumPoints(count);
    for (int i = 0; i < count; i++) savefile->ReadVec5(w[i]);
    return true;
}

}  // namespace

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxBrittleFracture)
HX_EVENT(EV_Activate, hxBrittleFracture::OnActivate)
HX_EVENT(EV_Touch, hxBrittleFracture::OnTouch)
HX_END_CLASS

hxGlassShard::hxGlassShard() {
    decalWindings.SetGranularity(LIST_GRANULARITY);
    edgeShared.SetGranularity(LIST_GRANULARITY);
    neighbourShards.SetGranularity(LIST_GRANULARITY);
}

// A shard owns its decal windings, but its neighbourShards are plain references to entries that
// shardList owns.
hxGlassShard::~hxGlassShard() { decalWindings.DeleteAll(); }

hxBrittleFracture::hxBrittleFracture() {
    shardList.SetGranularity(LIST_GRANULARITY);
    shardBounds.Clear();
    SetFlag(EF_NETWORK_SYNC, true);
}

void hxBrittleFracture::FreeShards() {
    // A released shard's body physics deletes the clip model it holds.
    shardList.DeleteAll();
}

// The model definition is dropped before the model it draws is freed. The physics is uninstalled
// last because intactPhysics is a member: it is destroyed before the base class destructor runs,
// which would otherwise be left with a dangling pointer.
hxBrittleFracture::~hxBrittleFracture() {
    FreeShards();
    DropModelDef();
    if (snapshotModel != nullptr && renderModelManager != nullptr) renderModelManager->FreeModel(snapshotModel);
    snapshotModel = nullptr;
    renderEntity.model = nullptr;
    if (physics == &intactPhysics) InstallPhysics(nullptr);
}

void hxBrittleFracture::Spawn() {
    holeMaterial = declManager->FindMaterial(spawnArgs.GetString("mtr_decal", ""));
    holeSize = spawnArgs.GetFloat("decalSize", "40");
    // The limit decides how deep the cutting goes, so the lower clamp bounds the shard count: a
    // key of 5 is raised to 100.
    shardAreaLimit = std::clamp(spawnArgs.GetFloat("maxShardArea", "200"), 100.0f, 10000.0f);
    shatterRadiusMax = spawnArgs.GetFloat("maxShatterRadius", "40");
    shatterRadiusMin = spawnArgs.GetFloat("minShatterRadius", "10");
    linearScale = spawnArgs.GetFloat("linearVelocityScale", "0.1");
    angularScale = spawnArgs.GetFloat("angularVelocityScale", "40");
    fractureEffectName = spawnArgs.GetString("fx", "");
    // Mass and density are kept above zero, and friction and bounce within 0 to 1, whatever the
    // map's keys say.
    pieceMass = std::clamp(spawnArgs.GetFloat("shardMass", "20"), 0.001f, 1000.0f);
    pieceDensity = std::clamp(spawnArgs.GetFloat("density", "0.1"), 0.001f, 1000.0f);
    pieceFriction = std::clamp(spawnArgs.GetFloat("friction", "0.4"), 0.0f, 1.0f);
    pieceBounce = std::clamp(spawnArgs.GetFloat("bouncyness", "0.01"), 0.0f, 1.0f);
    fractureDisabled = spawnArgs.GetInt("disableFracture", "0") != 0;

    health = spawnArgs.GetInt("health", "40");
    SetFlag(EF_TAKEDAMAGE, true);
    // Overwrites the key whatever the map set it to.
    spawnArgs.Set("bleed", "1");

    // Must come before StartSnapshotModel, which overwrites renderEntity.model. Without a model
    // there are no shards, and the linking below simply finds an empty list.
    if (renderEntity.model != nullptr) FractureModel(renderEntity.model);
    LinkNeighbourShards();
    StartSnapshotModel();
}

// Used by both Spawn and Restore. It overwrites snapshotModel without freeing it, so a caller that
// already has a model must free that one first.
void hxBrittleFracture::StartSnapshotModel() {
    snapshotModel = renderModelManager != nullptr ? renderModelManager->AllocModel() : nullptr;
    if (snapshotModel != nullptr) snapshotModel->StartEmpty(SNAPSHOT_MODEL_NAME);
    renderEntity.model = snapshotModel;
    renderEntity.callback = &hxBrittleFracture::ModelCallback;
    renderEntity.entityNum = entityNumber;
    renderEntity.noShadow = true;
    renderEntity.noSelfShadow = true;
    renderEntity.noDynamicInteractions = false;
}

void hxBrittleFracture::FractureModel(const hxRenderModel* model) {
    // The pose is read from the physics the entity has now, before intactPhysics takes its place
    // at the end of this method.
    const hxVec3 baseOrigin = physics != nullptr ? physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
    const hxMat3 baseAxis = physics != nullptr ? physics->AxisOf(0) : hxMat3::IDENTITY;
    intactPhysics.SetOwnerEntity(this);
    intactPhysics.PlaceOrigin(baseOrigin, 0);
    intactPhysics.PlaceAxis(baseAxis, 0);

    if (model->SurfaceCount() < 1) return;
    const hxModelSurface* surface = model->SurfaceAt(0);
    if (surface == nullptr) return;
    surfaceMaterial = surface->material;
    const hxTriangleSurface* tri = surface->geometry;
    if (tri != nullptr) {
        // Each triangle is cut on its own, so a square pane of two triangles yields two
        // independent sets of shards that only LinkNeighbourShards joins along the diagonal. One
        // or two leftover indexes at the end are ignored.
        for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
            hxFixedWinding w;
            w.SetNumPoints(3);
            bool valid = true;
            // Fills the winding in reverse: indexes i+2, i+1, i become points 0, 1, 2, which flips
            // the order the triangle runs in. A vertex index out of range drops this triangle
            // only.
            for (int k = 2; k >= 0; k--) {
                const int index = tri->indexes[i + k];
                if (index < 0 || index >= tri->numVerts) {
                    valid = false;
                    break;
                }
                const hxDrawVert& v = tri->verts[index];
                hxVec5& p = w[2 - k];
                p.x = v.position.x;
                p.y = v.position.y;
                p.z = v.position.z;
                p.s = v.texCoords.x;
                p.t = v.texCoords.y;
            }
            if (valid) SplitIntoShards(w);
        }
    }
    intactPhysics.AssignContents(surfaceMaterial != nullptr ? surfaceMaterial->GetContentFlags() : CONTENTS_SOLID, -1);
    // Installed only after the cutting, since SplitIntoShards reads the pane's pose from the
    // previous physics for each shard.
    InstallPhysics(&intactPhysics);
}

// Cuts a piece in two again and again: w keeps the front part and goes round the loop, while the
// back part is handled by recursion. What is left of w at the end becomes one shard. The caller's
// winding is used up, as it is cut down and then moved to be relative to its own centre.
void hxBrittleFracture::SplitIntoShards(hxFixedWinding& w) {
    // A pathological pane would cut forever: past the limit each piece stays whole.
    if (shardList.Num() >= MAX_SHARDS) {
        // Tests for equality so that the warning comes as the list reaches the limit, not again
        // for each piece added beyond it.
        if (shardList.Num() == MAX_SHARDS) {
            gameLocal.Warning("hxBrittleFracture '%s': more than %d shards, no further fracturing", NameText(),
                              MAX_SHARDS);
        }
    } else {
        for (;;) {
            const hxVec3 c = w.GetCenter();
            hxPlane facing;
            w.GetPlane(facing);
            const hxVec3 n = facing.Normal();
            // Only a piece strictly below the limit is finished: with a limit of 200, an area of
            // 200 is cut once more and 199 is kept.
            if (shardAreaLimit > w.GetArea()) break;

            const float theta = gameLocal.random.RandomFloat() * hxMath::TWO_PI;
            // Builds u as a unit vector lying in the pane and level in z. A pane facing straight
            // up or down has no x or y in its normal, so the division would be by zero; the x axis
            // lies in such a pane and serves instead.
            const float lenXY = n.x * n.x + n.y * n.y;
            hxVec3 u(1.0f, 0.0f, 0.0f);
            if (lenXY != 0.0f) {
                const float inv = 1.0f / std::sqrt(lenXY);
                u.Set(-n.y * inv, n.x * inv, 0.0f);
            }
            const hxVec3 v = u.Cross(n);
            const float cs = std::cos(theta);
            const float sn = std::sin(theta);
            // Two directions in the pane at right angles to each other, turned by the random angle
            // so that the cuts do not line up in a regular pattern.
            const hxVec3 dirs[2] = {u * cs - v * sn, v * -cs - u * sn};

            // The plane along which the piece reaches farthest from its centre wins.
            float best = 0.0f;
            int chosen = 0;
            for (int j = 0; j < 2; j++) {
                for (int i = 0; i < w.GetNumPoints(); i++) {
                    const float d = dirs[j] * w[i].ToVec3() - dirs[j] * c;
                    if (d > best) {
                        best = d;
                        chosen = j;
                    }
                }
            }
            // The plane goes through the centre with the chosen direction as its normal, so the
            // piece is cut across its longer extent and long slivers are less likely.
            const hxPlane cut(dirs[chosen], -(dirs[chosen] * c));
            hxFixedWinding back;
            // A piece the plane does not cross ends its branch here: there is nothing behind to
            // cut further.
            if (w.Split(&back, cut, SPLIT_EPSILON) != PLANESIDE_CROSS) break;
            SplitIntoShards(back);
        }
    }

    const hxVec3 c = w.GetCenter();
    for (int i = 0; i < w.GetNumPoints(); i++) {
        w[i].x -= c.x;
        w[i].y -= c.y;
        w[i].z -= c.z;
    }
    // Cuts can leave corners closer together than the epsilon. Merging them may leave fewer than
    // three points, and such a piece is dropped without taking an index in shardList.
    w.RemoveDuplicatePoints(DUPLICATE_EPSILON);
    if (w.GetNumPoints() < 3) return;

    hxTraceModel trm;
    trm.SetupPolygon(w);
    // Only the collision polygon shrinks; the winding stored in the shard keeps its full size, so
    // shards still meet exactly when drawn and when their edges are compared.
    trm.Shrink(SHARD_SHRINK);
    hxClipModel* clip = new hxClipModel(trm);
    // The shard about to be appended gets this index, so the clip model goes into the same slot.
    // Nothing between here and AppendShard may add to the list.
    const int k = shardList.Num();
    intactPhysics.SetClipModel(clip, 1.0f, k, true);
    // The pane's pose is still the entity's first physics' (the shards' physics is installed
    // once all are cut). The centre is added unrotated: a turned pane shifts its shards with it.
    const bool own = physics == nullptr || physics == &intactPhysics;
    const hxVec3 paneOrigin = own ? hxVec3(0.0f, 0.0f, 0.0f) : physics->OriginOf(0);
    const hxMat3 paneAxis = own ? hxMat3::IDENTITY : physics->AxisOf(0);
    intactPhysics.PlaceOrigin(paneOrigin + c, k);
    intactPhysics.PlaceAxis(paneAxis, k);
    AppendShard(clip, w);
}

// Stores the shard as intact, with one edge flag per winding point: flag k stands for the edge
// from point k to the next, the last one wrapping round to point 0. All start unshared until
// LinkNeighbourShards runs.
void hxBrittleFracture::AppendShard(hxClipModel* clipModel, const hxFixedWinding& winding) {
    hxGlassShard* shard = new hxGlassShard;
    shard->clipModel = clipModel;
    shard->shardWinding = winding;
    shard->releaseTime = -1;
    shard->edgeShared.SetNum(winding.GetNumPoints());
    for (int i = 0; i < winding.GetNumPoints(); i++) shard->edgeShared[i] = false;
    shard->touchesBorder = false;
    shardList.Append(shard);
}

void hxBrittleFracture::LinkNeighbourShards() {
    // Every shard's corners in world space once, and a grid of the shards' bounds: an edge is
    // tested only against the shards near it, in list order, so the links come out as a test of
    // every pair would give them, without its cost on a pane of thousands of shards.
    const int count = shardList.Num();
    // Corners flat, shard i's from firstCorner[i]; the grid as (cell, shard) pairs sorted by
    // cell, so a pane of thousands of shards costs a few allocations, not one per cell.
    std::vector<hxVec3> corners;
    std::vector<int> firstCorner(static_cast<size_t>(count) + 1, 0);
    std::vector<hxBounds> shardBounds(static_cast<size_t>(count));
    std::vector<std::pair<uint64_t, int>> grid;
    // With cells 16 units wide, 40 falls in cell 2 and -5 in cell -1. The clamp keeps the later
    // conversion to an integer in range, and a value that is not finite goes to cell 0.
    const auto cellOf = [](float v) {
        const float c = std::isfinite(v) ? std::floor(v / NEIGHBOUR_CELL) : 0.0f;
        return static_cast<int32_t>(std::clamp(c, -1.0e6f, 1.0e6f));
    };
    const auto key = [](int32_t x, int32_t y, int32_t z) {
        // Each coordinate takes 21 bits, with negatives wrapping: -1 becomes 0x1fffff. Cells
        // clamped to a million either way fit without two of them sharing a key.
        const auto bits = [](int32_t v) { return static_cast<uint64_t>(static_cast<uint32_t>(v) & 0x1fffffu); };
        return (bits(x) << 42) | (bits(y) << 21) | bits(z);
    };
    // The grid cells a box, widened by the margin, overlaps; at most a few per shard. A box too
    // large for the grid (a degenerate pane) goes to a cell of its own that every query visits,
    // and a query that large visits every shard: false then.
    const uint64_t everywhere = key(0x100000, 0x100000, 0x100000);
    const auto forCells = [&](const hxBounds& box, auto&& visit) {
        const int32_t x0 = cellOf(box[0].x - NEIGHBOUR_MARGIN), x1 = cellOf(box[1].x + NEIGHBOUR_MARGIN);
        const int32_t y0 = cellOf(box[0].y - NEIGHBOUR_MARGIN), y1 = cellOf(box[1].y + NEIGHBOUR_MARGIN);
        const int32_t z0 = cellOf(box[0].z - NEIGHBOUR_MARGIN), z1 = cellOf(box[1].z + NEIGHBOUR_MARGIN);
        // Widened to 64 bits before multiplying, because three clamped ranges of up to two million
        // cells each would overflow 32 bits.
        if (int64_t(x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1) > MAX_NEIGHBOUR_CELLS) {
            visit(everywhere);
            return false;
        }
        for (int32_t x = x0; x <= x1; x++) {
            for (int32_t y = y0; y <= y1; y++) {
                for (int32_t z = z0; z <= z1; z++) visit(key(x, y, z));
            }
        }
        return true;
    };
    for (int i = 0; i < count; i++) {
        const hxGlassShard* shard = shardList[i];
        hxBounds box;
        box.Clear();
        for (int k = 0; k < shard->shardWinding.GetNumPoints(); k++) {
            corners.push_back(WorldPoint(shard->clipModel, shard->shardWinding[k]));
            box.AddPoint(corners.back());
        }
        // Each entry is the end of one shard's corners and the start of the next's. After shards
        // of 3 and 4 points the array holds 0, 3, 7, so shard 1 owns corners 3 to 6.
        firstCorner[static_cast<size_t>(i) + 1] = static_cast<int>(corners.size());
        shardBounds[static_cast<size_t>(i)] = box;
        if (shard->shardWinding.GetNumPoints() == 0) continue;
        forCells(box, [&](uint64_t cell) { grid.emplace_back(cell, i); });
    }
    // Sorting puts the entries of one cell side by side, which the binary search in gather needs.
    std::sort(grid.begin(), grid.end());

    std::vector<int> candidates;
    // Holds the number of the last query that met each shard. A shard lying in several cells is
    // thus collected once, and nothing has to be cleared between queries.
    std::vector<int> seen(static_cast<size_t>(count), -1);
    int query = 0;
    for (int i = 0; i < count; i++) {
        hxGlassShard* shard = shardList[i];
        const hxVec3* mine = corners.data() + firstCorner[static_cast<size_t>(i)];
        const int points = firstCorner[static_cast<size_t>(i) + 1] - firstCorner[static_cast<size_t>(i)];
        if (points == 0) continue;
        // The shards near this one, once for all its edges, in list order.
        const hxBounds& box = shardBounds[static_cast<size_t>(i)];
        candidates.clear();
        query++;
        const auto gather = [&](uint64_t cell) {
            // Shard indexes start at 0, so searching with -1 lands on the first entry of the cell.
            auto at = std::lower_bound(grid.begin(), grid.end(), std::pair<uint64_t, int>(cell, -1));
            for (; at != grid.end() && at->first == cell; ++at) {
                const int m = at->second;
                if (seen[static_cast<size_t>(m)] == query) continue;
                seen[static_cast<size_t>(m)] = query;
                candidates.push_back(m);
            }
        };
        if (forCells(box, gather)) {
            gather(everywhere);
            // Cells are visited in spatial order, so the sort is what restores list order and
            // keeps the order of the links independent of the grid.
            std::sort(candidates.begin(), candidates.end());
        } else {
            candidates.resize(static_cast<size_t>(count));
            for (int m = 0; m < count; m++) candidates[static_cast<size_t>(m)] = m;
        }
        for (int k = 0; k < points; k++) {
            const hxVec3 p1 = mine[k];
            const hxVec3 p2 = mine[k + 1 < points ? k + 1 : 0];
            hxVec3 dir = p2 - p1;
            // A zero-length edge is left as a zero vector. Its distance to the first plane below
            // is then 0 for every point, so it never links.
            if (dir.LengthSqr() > 0.0f) dir.Normalize();
            const hxMat3 frame = dir.ToMat3();
            // The first two planes bound the edge at its ends, measuring how far a point lies
            // beyond p1 and how far short of p2. The other two contain the edge's line and cross
            // at right angles, so being near both means being near the line.
            const hxPlane planes[4] = {hxPlane(dir, -(dir * p1)), hxPlane(-dir, dir * p2),
                                       hxPlane(frame[1], -(frame[1] * p1)), hxPlane(frame[2], -(frame[2] * p1))};
            // A shard sharing this edge holds points within the epsilon of it, as the grid does.
            hxBounds reach;
            reach.Clear();
            reach.AddPoint(p1);
            reach.AddPoint(p2);
            reach[0] -= hxVec3(NEIGHBOUR_MARGIN, NEIGHBOUR_MARGIN, NEIGHBOUR_MARGIN);
            reach[1] += hxVec3(NEIGHBOUR_MARGIN, NEIGHBOUR_MARGIN, NEIGHBOUR_MARGIN);
            for (const int m : candidates) {
                if (m == i) continue;
                hxGlassShard* other = shardList[m];
                if (!reach.IntersectsBounds(shardBounds[static_cast<size_t>(m)])) continue;
                // A pair is linked in both directions at once, so shards 0 and 3 are joined while
                // i is 0 and skipped when i reaches 3.
                if (shard->neighbourShards.FindIndex(other) >= 0) continue;
                const hxVec3* theirs = corners.data() + firstCorner[static_cast<size_t>(m)];
                const int n = firstCorner[static_cast<size_t>(m) + 1] - firstCorner[static_cast<size_t>(m)];
                for (int q = n - 1; q >= 0; q--) {
                    const int before = q > 0 ? q - 1 : n - 1;
                    const hxVec3& P = theirs[q];
                    const hxVec3& Q = theirs[before];
                    // Shards wound the same way run along a common edge in opposite directions, so
                    // Q must lie beyond p1 and P short of p2. For an edge from 0 to 10, a
                    // neighbour's edge with Q at 6 and P at -2 overlaps it; with Q at 0.05 the two
                    // merely touch at a corner and are rejected.
                    if (planes[0].Distance(Q) <= EDGE_EPSILON || planes[1].Distance(P) <= EDGE_EPSILON) continue;
                    bool onLine = true;
                    for (int j = 2; j < 4 && onLine; j++) {
                        onLine = std::fabs(planes[j].Distance(P)) <= EDGE_EPSILON &&
                                 std::fabs(planes[j].Distance(Q)) <= EDGE_EPSILON;
                    }
                    if (!onLine) continue;
                    shard->neighbourShards.Append(other);
                    shard->edgeShared[k] = true;
                    other->neighbourShards.Append(shard);
                    // The neighbour's edge starts at point "before" and ends at q, so its flag has
                    // the index of its starting point.
                    other->edgeShared[before] = true;
                    break;
                }
            }
        }
    }
    for (int i1 = 0; i1 < shardList.Num(); i1++) {
        hxGlassShard* shard = shardList[i1];
        shard->touchesBorder = false;
        for (int i2 = 0; i2 < shard->edgeShared.Num(); i2++) {
            bool shared = shard->edgeShared[i2];
            // A single edge without a neighbour is enough to put the shard on the border of the
            // pane.
            shard->touchesBorder = shard->touchesBorder || !shared;
        }
    }
}

// Removes a shard and closes the gap in both the list and intactPhysics. References from the other
// shards go first, as they would dangle once it is deleted. An index out of range does nothing.
void hxBrittleFracture::DeleteShard(int index) {
    if (index < 0 || index >= shardList.Num()) return;
    hxGlassShard* shard = shardList[index];
    for (int i3 = 0; i3 < shardList.Num(); i3++) {
        hxGlassShard* other = shardList[i3];
        other->neighbourShards.Remove(shard);
    }
    // A released shard's clip model goes with its body physics; an intact one's with the entry.
    const bool intact = shard->releaseTime < 0;
    delete shard;
    shardList.RemoveIndex(index);
    intactPhysics.RemoveClipModelAt(index, intact);
    // Everything behind the gap moves down one place, so clip ids are renumbered to match: after
    // deleting shard 2 of 5, the former 3 and 4 become 2 and 3.
    for (int i = index; i < shardList.Num(); i++) {
        if (shardList[i]->clipModel != nullptr) shardList[i]->clipModel->clipId = i;
    }
}

// Ends damage to the pane as a whole and changes the contents of its clip models; no shard is
// released or deleted here.
void hxBrittleFracture::Crack() {
    SetFlag(EF_TAKEDAMAGE, false);
    intactPhysics.AssignContents(CRACKED_CONTENTS, -1);
}

void hxBrittleFracture::RecomputeShardBounds() {
    // Starts from cleared bounds, so shards that have gone no longer count; an empty list leaves
    // them cleared.
    shardBounds.Clear();
    for (int i4 = 0; i4 < shardList.Num(); i4++) {
        const hxGlassShard* shard = shardList[i4];
        if (shard->clipModel != nullptr) shardBounds.AddBounds(shard->clipModel->absoluteBounds);
    }
}

// ---- saved state -----------------------------------------------------------------------------

void hxBrittleFracture::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(health);
    savefile->Write(entityFlags, ENTITY_FLAG_BYTES);
    savefile->WriteMaterial(surfaceMaterial);
    savefile->WriteMaterial(holeMaterial);
    const float values[] = {holeSize,    shardAreaLimit, shatterRadiusMax, shatterRadiusMin, linearScale,
                            angularScale, pieceMass,     pieceDensity,     pieceFriction,    pieceBounce};
    for (float value : values) savefile->WriteFloat(value);
    savefile->WriteString(fractureEffectName.Text());
    // Six 32-bit floats, minimum first.
    for (int side = 0; side < 2; side++) {
        for (int axis = 0; axis < 3; axis++) savefile->WriteFloat(shardBounds[side][axis]);
    }
    savefile->WriteBool(fractureDisabled);
    savefile->WriteInt(lastSnapshotTime);
    savefile->WriteBool(snapshotDirty);
    savefile->WriteStaticObject(intactPhysics);

    savefile->WriteInt(shardList.Num());
    for (int i5 = 0; i5 < shardList.Num(); i5++) {
        const hxGlassShard* shard = shardList[i5];
        WriteWinding(savefile, shard->shardWinding);
        savefile->WriteInt(shard->decalWindings.Num());
        for (int i6 = 0; i6 < shard->decalWindings.Num(); i6++) {
            const hxFixedWinding* decal = shard->decalWindings[i6];
            WriteWinding(savefile, *decal);
        }
        savefile->WriteInt(shard->neighbourShards.Num());
        for (int i7 = 0; i7 < shard->neighbourShards.Num(); i7++) {
            hxGlassShard* neighbour = shard->neighbourShards[i7];
            // Pointers would be useless after loading, so neighbours are written as list indexes.
            // One not found in the list is written as a negative index, which Restore discards.
            savefile->WriteInt(shardList.FindIndex(neighbour));
        }
        savefile->WriteInt(shard->edgeShared.Num());
        for (int i8 = 0; i8 < shard->edgeShared.Num(); i8++) {
            bool shared = shard->edgeShared[i8];
            savefile->WriteBool(shared);
        }
        savefile->WriteInt(shard->releaseTime);
        savefile->WriteInt(shard->islandMark);
        savefile->WriteBool(shard->touchesBorder);
        savefile->WriteStaticObject(shard->bodyPhysics);
    }
}

void hxBrittleFracture::Restore(hxRestoreGame* savefile) {
    FreeShards();
    // Freed first because StartSnapshotModel replaces the pointer.
    if (snapshotModel != nullptr && renderModelManager != nullptr) renderModelManager->FreeModel(snapshotModel);
    StartSnapshotModel();

    savefile->ReadInt(health);
    savefile->Read(entityFlags, ENTITY_FLAG_BYTES);
    savefile->ReadMaterial(surfaceMaterial);
    savefile->ReadMaterial(holeMaterial);
    float* values[] = {&holeSize,    &shardAreaLimit, &shatterRadiusMax, &shatterRadiusMin, &linearScale,
                       &angularScale, &pieceMass,     &pieceDensity,     &pieceFriction,    &pieceBounce};
    for (float* value : values) savefile->ReadFloat(*value);
    savefile->ReadString(fractureEffectName);
    for (int side = 0; side < 2; side++) {
        for (int axis = 0; axis < 3; axis++) savefile->ReadFloat(shardBounds[side][axis]);
    }
    savefile->ReadBool(fractureDisabled);
    savefile->ReadInt(lastSnapshotTime);
    savefile->ReadBool(snapshotDirty);
    // Must be loaded before the last loop, which takes the intact shards' clip models from it.
    savefile->ReadStaticObject(intactPhysics);
    StorePhysicsPointer(&intactPhysics);

    const int count = savefile->ReadCount("glass shards", SAVED_SHARD_BYTES);
    if (count < 0) return;
    // All shards are created before any is read, because a neighbour index can point forward:
    // shard 0 may name shard 5.
    for (int i = 0; i < count; i++) shardList.Append(new hxGlassShard);
    for (int i = 0; i < count; i++) {
        hxGlassShard* shard = shardList[i];
        if (!ReadWinding(savefile, shard->shardWinding)) return savefile->Error("bad glass shard winding");
        const int decals = savefile->ReadCount("glass decals", 4);
        if (decals < 0) return;
        for (int d = 0; d < decals; d++) {
            hxFixedWinding* decal = new hxFixedWinding;
            // Appended before it is read, so that on a bad winding the shard already owns the
            // decal and its destructor frees it.
            shard->decalWindings.Append(decal);
            if (!ReadWinding(savefile, *decal)) return savefile->Error("bad glass decal winding");
        }
        const int neighbours = savefile->ReadCount("glass neighbours", 4);
        if (neighbours < 0) return;
        for (int k = 0; k < neighbours; k++) {
            int32_t index = -1;
            savefile->ReadInt(index);
            // Drops indexes outside the list and a shard naming itself, so each stored pointer
            // refers to another existing shard.
            if (index >= 0 && index < count && index != i) shard->neighbourShards.Append(shardList[index]);
        }
        const int flags = savefile->ReadCount("glass edge flags", 1);
        if (flags < 0) return;
        shard->edgeShared.SetNum(flags);
        for (int k = 0; k < flags; k++) {
            bool shared = false;
            savefile->ReadBool(shared);
            shard->edgeShared[k] = shared;
        }
        savefile->ReadInt(shard->releaseTime);
        savefile->ReadInt(shard->islandMark);
        savefile->ReadBool(shard->touchesBorder);
        savefile->ReadStaticObject(shard->bodyPhysics);
    }
    for (int i = 0; i < count; i++) {
        hxGlassShard* shard = shardList[i];
        // An intact shard uses the slot of intactPhysics that has its own index, a released one
        // the first slot of its body physics.
        shard->clipModel = shard->releaseTime < 0 ? (i < intactPhysics.ClipModelCount() ? intactPhysics.ClipModelAt(i) : nullptr)
                                                  : shard->bodyPhysics.ClipModelAt(0);
        // The scratch box is a shared model and not this shard's own, so it is treated as having
        // none; code using clipModel has to allow for null.
        if (shard->clipModel == &hxClipModel::ScratchBoxModel()) shard->clipModel = nullptr;
    }
}
