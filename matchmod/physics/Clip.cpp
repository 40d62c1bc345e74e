// The clip world's sector grid: laying it over the world, linking clip models into it, the area
// queries, statistics and debug drawing. Traces are in ClipTrace.cpp.
#include "matchmod/physics/Clip.h"

#include "matchmod/edit/DebugHud.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/entity/Entity.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include <emmintrin.h>

hxClipLinkAllocator clipLinkAllocator;

namespace {

// Touch queries collect here; one query of any clip world at a time.
hxClipModel* queryCandidates[MAX_CLIP_QUERY_MODELS];

// What the buffer holds after a whole box gather with the pass entities dropped, until the next
// gather writes over it: the clip world, the box and the query's mask and pass entities. A gather
// cut short by the buffer's size is not held.
struct HeldGather {
    bool valid = false;
    const hxClip* world = nullptr;
    hxBounds box;
    int contentMask = 0;
    const hxEntity* passEntity = nullptr;
    const hxEntity* passEntity2 = nullptr;
    int count = 0;
};
HeldGather heldGather;
bool lastGatherCut = false;

// Clip worlds between Init and Shutdown: the link pool is theirs together.
int liveClipWorlds = 0;

// How many sectors of a clip world hold each contents bit, and the bits some sector holds: a
// query whose mask no sector holds (sight among bodies only) finds nothing without walking a
// sector. Kept beside the few clip worlds; a world without a slot is taken as holding every bit.
struct SectorContentsCount {
    const hxClip* world = nullptr;
    int holders[32] = {};
    uint32_t held = 0;
};
constexpr int MAX_COUNTED_CLIP_WORLDS = 8;
SectorContentsCount contentsCounts[MAX_COUNTED_CLIP_WORLDS];

SectorContentsCount* ContentsCountOf(const hxClip* world) {
    for (SectorContentsCount& count : contentsCounts) {
        if (count.world == world) return &count;
    }
    return nullptr;
}

// A world's sectors were just made empty: its count starts from nothing.
void ResetContentsCount(const hxClip* world) {
    SectorContentsCount* count = ContentsCountOf(world);
    if (count == nullptr) count = ContentsCountOf(nullptr);
    if (count == nullptr) return;
    *count = SectorContentsCount{};
    count->world = world;
}

void ReleaseContentsCount(const hxClip* world) {
    if (SectorContentsCount* count = ContentsCountOf(world)) *count = SectorContentsCount{};
}

uint32_t HeldContents(const hxClip* world) {
    const SectorContentsCount* count = ContentsCountOf(world);
    return count != nullptr ? count->held : ~0u;
}

// Bits from..to of a row of sectors (both in 0..63); none when from > to.
uint64_t RowBits(int from, int to) { return (~uint64_t(0) >> (63 - to)) & (~uint64_t(0) << from); }

// A sector's column and row. The index is never negative, so taken unsigned the division by the
// row length is a shift and a mask rather than a signed division's fix-ups.
struct SectorCell {
    int x;
    int y;
};
SectorCell SectorCellOf(const hxClipSector* sector, const hxClipSector* sectors) {
    const auto index = uint32_t(sector - sectors);
    constexpr auto ROW = uint32_t(CLIP_SECTORS_PER_AXIS);
    return {int(index % ROW), int(index / ROW)};
}

int RecomputeSectorContents(const hxClipSector& sector) {
    int contents = 0;
    for (const hxClipLink* link = sector.links; link != nullptr; link = link->nextInSector) {
        contents |= link->clipModel->contents;
    }
    return contents;
}

// A sector's links, newest first: what queries meet first.
void DetachFromSector(hxClipLink* link) {
    if (link->previousInSector != nullptr) {
        link->previousInSector->nextInSector = link->nextInSector;
    } else {
        link->sector->links = link->nextInSector;
    }
    if (link->nextInSector != nullptr) link->nextInSector->previousInSector = link->previousInSector;
}

void PushOntoSector(hxClipLink* link, hxClipSector& sector) {
    link->previousInSector = nullptr;
    link->nextInSector = sector.links;
    if (sector.links != nullptr) {
        sector.links->previousInSector = link;
        sector.links->clipModel->linksAtFront = false;
    }
    sector.links = link;
}

// A kept link goes to the front of its sector, as a new one would.
void MoveToSectorFront(hxClipLink* link) {
    if (link->previousInSector == nullptr) return;
    DetachFromSector(link);
    PushOntoSector(link, *link->sector);
}

}  // namespace

// =============================================================================================
// Life of a clip world
// =============================================================================================

hxClip::hxClip() = default;

hxClip::~hxClip() { Shutdown(); }

void hxClip::Init(const char* mapName) {
    if (mapName == nullptr) mapName = gameLocal.mapFileName.Text();
    if (!initialized) {
        initialized = true;
        liveClipWorlds++;
    }
    worldModel = collisionModelManager != nullptr ? collisionModelManager->LoadModel(mapName, "worldMap") : nullptr;
    if (worldModel == nullptr || !worldModel->GetBounds(worldBounds)) worldBounds = hxBounds::ZERO;

    delete[] sectors;
    sectors = nullptr;
    worldMinimum = worldBounds[0];
    const hxVec3 extent = worldBounds[1] - worldBounds[0];
    // A world with no x or y extent (or no world at all) gets unit cells rather than 64 / 0.
    bool flat = false;
    for (int i = 0; i < 3; i++) {
        float size = extent[i];
        if (!(size > 0.0f) || !std::isfinite(size)) {
            if (i < 2) flat = true;
            size = float(CLIP_SECTORS_PER_AXIS);
        }
        sectorScale[i] = float(CLIP_SECTORS_PER_AXIS) / size;
        sectorOffset[i] = worldMinimum[i] + 0.5f / sectorScale[i];
    }
    // Without a collision model service (tools and tests) there is nothing to warn about.
    if (flat && collisionModelManager != nullptr) {
        gameLocal.Warning("hxClip::Init: the world has no extent on x or y (%1.1f, %1.1f): one-unit clip sectors",
                          extent.x, extent.y);
    }
    sectors = new hxClipSector[CLIP_SECTOR_COUNT];
    std::fill(std::begin(occupiedAtX), std::end(occupiedAtX), 0);
    std::fill(std::begin(occupiedAtY), std::end(occupiedAtY), 0);
    ResetContentsCount(this);

    gameLocal.Printf("map bounds are (%1.1f, %1.1f, %1.1f)\n", extent.x, extent.y, extent.z);
    gameLocal.Printf("max clip sector is (%1.1f, %1.1f, %1.1f)\n", 0.0, 0.0, 0.0);
    ResetStatistics();
}

void hxClip::Shutdown() {
    // What is still linked here goes out first, so no model keeps links into freed sectors or pool.
    if (sectors != nullptr) {
        for (int i = 0; i < CLIP_SECTOR_COUNT; i++) {
            while (sectors[i].links != nullptr) sectors[i].links->clipModel->UnlinkFromSectors();
        }
    }
    delete[] sectors;
    sectors = nullptr;
    std::fill(std::begin(occupiedAtX), std::end(occupiedAtX), 0);
    std::fill(std::begin(occupiedAtY), std::end(occupiedAtY), 0);
    ReleaseContentsCount(this);
    if (temporaryModel.traceModelIndex != -1) {
        hxClipModel::FreeTraceModel(temporaryModel.traceModelIndex);
        temporaryModel.traceModelIndex = -1;
    }
    worldModel = nullptr;
    if (initialized) {
        initialized = false;
        // Other clip worlds still hold links from the pool; it goes with the last one.
        if (--liveClipWorlds == 0) clipLinkAllocator.Shutdown();
    }
}

// =============================================================================================
// Linking
// =============================================================================================

void hxClip::SetSectorContents(hxClipSector& sector, int contents) {
    const auto before = static_cast<uint32_t>(sector.contents);
    const auto after = static_cast<uint32_t>(contents);
    // The occupancy bits always follow the contents, so unchanged contents leave them right.
    if (before == after) return;
    if (SectorContentsCount* count = ContentsCountOf(this)) {
        for (uint32_t changed = before ^ after; changed != 0; changed &= changed - 1) {
            const int bit = std::countr_zero(changed);
            int& holders = count->holders[bit];
            holders += (after >> bit & 1u) != 0 ? 1 : -1;
            if (holders > 0) {
                count->held |= 1u << bit;
            } else {
                count->held &= ~(1u << bit);
            }
        }
    }
    sector.contents = contents;
    const auto [x, y] = SectorCellOf(&sector, sectors);
    if (contents != 0) {
        occupiedAtX[x] |= uint64_t(1) << y;
        occupiedAtY[y] |= uint64_t(1) << x;
    } else {
        occupiedAtX[x] &= ~(uint64_t(1) << y);
        occupiedAtY[y] &= ~(uint64_t(1) << x);
    }
}

// Each sector coordinate from a world coordinate, the nearest (even on a tie), clamped while still
// a float so that far points, infinities and NaN (taken as 0) never reach an out-of-range
// conversion. Clamped before rounding, which gives the same cell: a value below 0 rounds to 0 or
// below and one above the last cell to it or beyond. Within the grid adding and taking away 2^23
// leaves the nearest whole number, as nearbyint does. The four at once, one a lane: every gather,
// link and sector comparison asks; the max with 0 gives its second operand, 0, for a NaN.
hxClipSectorRange hxClip::SectorRange(const hxBounds& box) const {
    const __m128 coordinates = _mm_setr_ps(box[0].x, box[0].y, box[1].x, box[1].y);
    const __m128 offset = _mm_setr_ps(sectorOffset.x, sectorOffset.y, sectorOffset.x, sectorOffset.y);
    const __m128 scale = _mm_setr_ps(sectorScale.x, sectorScale.y, sectorScale.x, sectorScale.y);
    const __m128 rounder = _mm_set1_ps(8388608.0f);
    __m128 s = _mm_mul_ps(_mm_sub_ps(coordinates, offset), scale);
    s = _mm_min_ps(_mm_max_ps(s, _mm_setzero_ps()), _mm_set1_ps(float(CLIP_SECTORS_PER_AXIS - 1)));
    s = _mm_sub_ps(_mm_add_ps(s, rounder), rounder);
    alignas(16) int32_t cells[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(cells), _mm_cvttps_epi32(s));
    return hxClipSectorRange{cells[0], cells[1], cells[2], cells[3]};
}

void hxClipModel::LinkIntoSectors(hxEntity* owningEntity, int id, const hxVec3& newOrigin, const hxMat3& newAxis,
                                  int renderHandle) {
    entity = owningEntity;
    clipId = id;
    origin = newOrigin;
    axis = newAxis;
    if (renderHandle != -1) {
        renderModelHandle = renderHandle;
        if (gameLocal.renderWorld != nullptr) {
            if (const hxRenderEntityParms* parms = gameLocal.renderWorld->GetRenderEntity(renderHandle)) {
                bounds = parms->bounds;
            }
        }
    }
    if (entity == nullptr) return;
    RelinkInOwnerWorld();
}

void hxClipModel::RelinkInOwnerWorld() {
    if (entity == nullptr) return;
    const int world = entity->OwningClipWorld();
    // Quietly: an entity made before its map's clip worlds exist keeps its model unlinked.
    if (world < 0 || world >= gameLocal.clipWorlds.Num() || gameLocal.clipWorlds[world] == nullptr) {
        UnlinkFromSectors();
        return;
    }
    LinkInto(*gameLocal.clipWorlds[world]);
}

void hxClipModel::Link(hxClip& clip, hxEntity* owningEntity, int id, const hxVec3& newOrigin, const hxMat3& newAxis) {
    entity = owningEntity;
    clipId = id;
    origin = newOrigin;
    axis = newAxis;
    LinkInto(clip);
}

bool hxClipModel::PlacedAsLinked() const {
    const auto same = [](const hxVec3& a, const hxVec3& b) {
        return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
               std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
               std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
    };
    return same(origin, linkedOrigin) && same(axis[0], linkedAxis[0]) && same(axis[1], linkedAxis[1]) &&
           same(axis[2], linkedAxis[2]) && same(bounds[0], linkedBounds[0]) && same(bounds[1], linkedBounds[1]);
}

void hxClipModel::LinkInto(hxClip& clip) {
    if (bounds[0].x > bounds[1].x || clip.sectors == nullptr) {
        UnlinkFromSectors();
        return;
    }
    if (links != nullptr && linkedWorld == &clip && contents == linkedContents && PlacedAsLinked()) {
        KeepLinks();
        return;
    }
    linkedOrigin = origin;
    linkedAxis = axis;
    linkedBounds = bounds;
    if (axis[0][0] == 1.0f && axis[1][1] == 1.0f && axis[2][2] == 1.0f) {
        absoluteBounds = bounds + origin;
    } else {
        absoluteBounds.FromTransformedBounds(bounds, origin, axis);
    }
    absoluteBounds[0] -= CLIP_BOUNDS_MARGIN;
    absoluteBounds[1] += CLIP_BOUNDS_MARGIN;

    const hxClipSectorRange range = clip.SectorRange(absoluteBounds);
    if (links != nullptr && linkedWorld == &clip && contents == linkedContents) {
        if (range.minX == linkedMinX && range.minY == linkedMinY && range.maxX == linkedMaxX &&
            range.maxY == linkedMaxY) {
            KeepLinks();
            return;
        }
        // A model that crossed a sector edge: the links of the sectors it left go, those of the
        // sectors it still covers are kept (to the front of their sectors), and the sectors it came
        // into get new ones. The sectors, their contents and the model's own list of links end as
        // a full relink leaves them, so queries meet the models in the same order; only the
        // sectors whose membership changed are touched. A small move of a small model is done on
        // its cells' bits; a model over more sectors than the table of kept links holds relinks
        // in full.
        if (ShiftLinksInWindow(clip, range)) return;
        constexpr int MAX_SHIFTED_SECTORS = 64;
        const int oldHeight = linkedMaxY - linkedMinY + 1;
        if ((linkedMaxX - linkedMinX + 1) * oldHeight <= MAX_SHIFTED_SECTORS) {
            // Filled for every sector of the old range, the only ones read below.
            hxClipLink* kept[MAX_SHIFTED_SECTORS];
            for (hxClipLink* link = links; link != nullptr;) {
                hxClipLink* const next = link->nextOfModel;
                hxClipSector* const sector = link->sector;
                const auto [x, y] = SectorCellOf(sector, clip.sectors);
                if (x >= range.minX && x <= range.maxX && y >= range.minY && y <= range.maxY) {
                    kept[(x - linkedMinX) * oldHeight + (y - linkedMinY)] = link;
                } else {
                    DetachFromSector(link);
                    clip.SetSectorContents(*sector, RecomputeSectorContents(*sector));
                    clipLinkAllocator.Free(link);
                }
                link = next;
            }
            links = nullptr;
            for (int x = range.minX; x <= range.maxX; x++) {
                const bool columnWasCovered = x >= linkedMinX && x <= linkedMaxX;
                for (int y = range.minY; y <= range.maxY; y++) {
                    hxClipSector& sector = clip.sectors[x + CLIP_SECTORS_PER_AXIS * y];
                    const bool wasCovered = columnWasCovered && y >= linkedMinY && y <= linkedMaxY;
                    hxClipLink* link = wasCovered ? kept[(x - linkedMinX) * oldHeight + (y - linkedMinY)] : nullptr;
                    if (link == nullptr) {
                        clip.SetSectorContents(sector, sector.contents | contents);
                        link = clipLinkAllocator.Alloc();
                        link->clipModel = this;
                        link->sector = &sector;
                        PushOntoSector(link, sector);
                    } else {
                        MoveToSectorFront(link);
                    }
                    link->nextOfModel = links;
                    links = link;
                }
            }
            NoteLinkedRange(range);
            return;
        }
    }
    UnlinkFromSectors();
    for (int x = range.minX; x <= range.maxX; x++) {
        for (int y = range.minY; y <= range.maxY; y++) {
            hxClipSector& sector = clip.sectors[x + CLIP_SECTORS_PER_AXIS * y];
            clip.SetSectorContents(sector, sector.contents | contents);
            hxClipLink* link = clipLinkAllocator.Alloc();
            link->clipModel = this;
            link->sector = &sector;
            PushOntoSector(link, sector);
            link->nextOfModel = links;
            links = link;
        }
    }
    linkedWorld = &clip;
    clip.linkedCount++;
    linkedContents = contents;
    NoteLinkedRange(range);
}

// The sectors the model's links now cover, each link at the front of its sector.
void hxClipModel::NoteLinkedRange(const hxClipSectorRange& range) {
    linkedMinX = range.minX;
    linkedMinY = range.minY;
    linkedMaxX = range.maxX;
    linkedMaxY = range.maxY;
    linksAtFront = true;
}

namespace {

// The cells x0..x1, y0..y1 (all in 0..7) of an 8 x 8 window of sectors, as bit 8 * x + y: a
// column is a byte, and ascending bits run as linking walks a range, x outer and y inner.
uint64_t WindowCells(int x0, int x1, int y0, int y1) {
    const uint64_t column = (uint64_t(2) << y1) - (uint64_t(1) << y0);
    return column * 0x0101010101010101u & RowBits(8 * x0, 8 * x1 + 7);
}

}  // namespace

// The old and new ranges as cells of the window at their least corner, when both fit one: each
// step is a loop over the bits of the cells it concerns, with no test on where a cell lies but
// the one bit of whether the new range holds it (the range tests of the table walk below, taken
// for every link, cost more than the rest of a shift together). The links of the cells left go in
// the list's order, and the cells come into get new links in ascending order, as linking walks a
// range: the pool takes back and hands out the same slots as the table walk would. The model's
// list is made anew as linking leaves it, in descending cell order.
bool hxClipModel::ShiftLinksInWindow(hxClip& clip, const hxClipSectorRange& range) {
    constexpr int WINDOW = 8;
    constexpr int ROW = CLIP_SECTORS_PER_AXIS;
    const int wx = std::min(linkedMinX, range.minX);
    const int wy = std::min(linkedMinY, range.minY);
    if (std::max(linkedMaxX, range.maxX) - wx >= WINDOW || std::max(linkedMaxY, range.maxY) - wy >= WINDOW) {
        return false;
    }
    const uint64_t newCells = WindowCells(range.minX - wx, range.maxX - wx, range.minY - wy, range.maxY - wy);
    hxClipSector* const corner = &clip.sectors[wx + ROW * wy];

    // Filled for every cell of the new range: the kept links as the walk meets them, the new ones
    // as they are made.
    hxClipLink* cellLinks[WINDOW * WINDOW];
    uint64_t keptCells = 0;
    for (hxClipLink* link = links; link != nullptr;) {
        hxClipLink* const next = link->nextOfModel;
        const auto [x, y] = SectorCellOf(link->sector, clip.sectors);
        const int cell = (x - wx) * WINDOW + (y - wy);
        if ((newCells >> cell & 1u) != 0) {
            keptCells |= uint64_t(1) << cell;
            cellLinks[cell] = link;
            MoveToSectorFront(link);
        } else {
            hxClipSector& sector = *link->sector;
            DetachFromSector(link);
            clip.SetSectorContents(sector, RecomputeSectorContents(sector));
            clipLinkAllocator.Free(link);
        }
        link = next;
    }
    for (uint64_t cells = newCells & ~keptCells; cells != 0; cells &= cells - 1) {
        const int cell = std::countr_zero(cells);
        hxClipSector& sector = corner[(cell >> 3) + ROW * (cell & 7)];
        clip.SetSectorContents(sector, sector.contents | contents);
        hxClipLink* const fresh = clipLinkAllocator.Alloc();
        fresh->clipModel = this;
        fresh->sector = &sector;
        PushOntoSector(fresh, sector);
        cellLinks[cell] = fresh;
    }
    hxClipLink* list = nullptr;
    for (uint64_t cells = newCells; cells != 0; cells &= cells - 1) {
        hxClipLink* const link = cellLinks[std::countr_zero(cells)];
        link->nextOfModel = list;
        list = link;
    }
    links = list;
    NoteLinkedRange(range);
    return true;
}

// A model that moves within its sectors keeps its links; each goes to the front of its sector
// as a new link would, so queries meet the models in the order a full relink leaves them. The
// sectors' contents already hold the model's unchanged contents. Links nothing has passed since
// are at the front already, and are not walked.
void hxClipModel::KeepLinks() {
    if (linksAtFront) return;
    for (hxClipLink* link = links; link != nullptr; link = link->nextOfModel) MoveToSectorFront(link);
    linksAtFront = true;
}

void hxClipModel::UnlinkFromSectors() {
    while (links != nullptr) {
        hxClipLink* link = links;
        links = link->nextOfModel;
        hxClipSector* sector = link->sector;
        DetachFromSector(link);
        linkedWorld->SetSectorContents(*sector, RecomputeSectorContents(*sector));
        clipLinkAllocator.Free(link);
    }
    if (linkedWorld != nullptr) {
        linkedWorld->linkedCount--;
        linkedWorld = nullptr;
    }
    linksAtFront = false;
}

void hxClipModel::Place(const hxVec3& newOrigin, const hxMat3& newAxis) {
    UnlinkFromSectors();
    origin = newOrigin;
    axis = newAxis;
}

// The sectors always hold their models' contents, so unchanged contents leave them right, and
// bits only gained are an OR; a lost bit may still be held by another model of the sector.
void hxClipModel::SetContents(int newContents) {
    if (newContents == contents) return;
    const bool lost = (contents & ~newContents) != 0;
    contents = newContents;
    for (hxClipLink* link = links; link != nullptr; link = link->nextOfModel) {
        hxClipSector& sector = *link->sector;
        linkedWorld->SetSectorContents(sector, lost ? RecomputeSectorContents(sector) : sector.contents | contents);
    }
}

// =============================================================================================
// Area queries
// =============================================================================================

hxClipModel** hxClip::Candidates() { return queryCandidates; }

int hxClip::GatherCandidates(const hxBounds& bounds, int contentMask) const {
    heldGather.valid = false;
    lastGatherCut = false;
    if (sectors == nullptr || (HeldContents(this) & static_cast<uint32_t>(contentMask)) == 0) return 0;
    if (bounds[0].x > bounds[1].x || bounds[0].y > bounds[1].y || bounds[0].z > bounds[1].z) return 0;
    const hxBounds grown(bounds[0] - CLIP_BOUNDS_MARGIN, bounds[1] + CLIP_BOUNDS_MARGIN);
    const hxClipSectorRange range = SectorRange(grown);
    int count = 0;
    const uint64_t column = RowBits(range.minY, range.maxY);
    for (int x = range.minX; x <= range.maxX; x++) {
        for (uint64_t occupied = occupiedAtX[x] & column; occupied != 0; occupied &= occupied - 1) {
            const int y = std::countr_zero(occupied);
            const hxClipSector& sector = sectors[x + CLIP_SECTORS_PER_AXIS * y];
            if ((sector.contents & contentMask) == 0) continue;
            // Without a branch on the model: the next link does not wait on a mispredicted test of
            // a model that missed the cache, so the walk overlaps the models' loads. The slot after
            // the last candidate may hold a model not taken; only the count is read.
            for (const hxClipLink* link = sector.links; link != nullptr && count < MAX_CLIP_QUERY_MODELS;
                 link = link->nextInSector) {
                hxClipModel* model = link->clipModel;
                const bool take = !model->inQuery & model->enabled & ((model->contents & contentMask) != 0);
                model->inQuery = model->inQuery | take;
                queryCandidates[count] = model;
                count += take ? 1 : 0;
            }
        }
    }
    for (int i = 0; i < count; i++) queryCandidates[i]->inQuery = false;
    lastGatherCut = count >= MAX_CLIP_QUERY_MODELS;
    return KeepReaching(queryCandidates, count, bounds);
}

void hxClip::HoldGather(const hxBounds& box, int contentMask, const hxEntity* passEntity,
                        const hxEntity* passEntity2, int count) const {
    if (lastGatherCut) return;
    heldGather.valid = true;
    heldGather.world = this;
    heldGather.box = box;
    heldGather.contentMask = contentMask;
    heldGather.passEntity = passEntity;
    heldGather.passEntity2 = passEntity2;
    heldGather.count = count;
}

void hxClip::NarrowHeldGather(const hxBounds& box, int count) {
    if (!heldGather.valid) return;
    heldGather.box = box;
    heldGather.count = count;
}

void hxClip::ForgetHeldGather() { heldGather.valid = false; }

int hxClip::HeldGatherWithin(const hxBounds& box, int contentMask, const hxEntity* passEntity) const {
    const HeldGather& held = heldGather;
    if (!held.valid || held.world != this || held.contentMask != contentMask || held.passEntity != passEntity ||
        held.passEntity2 != nullptr) {
        return -1;
    }
    return CandidatesWithin(box, held.box, queryCandidates, held.count);
}

int hxClip::KeepReaching(hxClipModel** list, int count, const hxBounds& box) {
    const hxBounds grown(box[0] - CLIP_BOUNDS_MARGIN, box[1] + CLIP_BOUNDS_MARGIN);
    // Only models whose bounds reach the grown box remain, in the order met.
    // The six tests are taken in full, without a branch each: the lists mix models that reach
    // and models that do not. The slot after the last kept may hold one not kept.
    int kept = 0;
    for (int i = 0; i < count; i++) {
        hxClipModel* const model = list[i];
        const hxBounds& b = model->absoluteBounds;
        const bool apart = (b[0].x > grown[1].x) | (b[0].y > grown[1].y) | (b[0].z > grown[1].z) |
                           (grown[0].x > b[1].x) | (grown[0].y > b[1].y) | (grown[0].z > b[1].z);
        list[kept] = model;
        kept += apart ? 0 : 1;
    }
    return kept;
}

int hxClip::CandidatesWithin(const hxBounds& inner, const hxBounds& outer, hxClipModel** list, int count) const {
    // Written so that a NaN anywhere fails it. Inside outer, inner's grown box is inside outer's
    // (rounding keeps the order), so every model reaching it reached outer's; both walks being
    // over the same sectors, the models met are the same and in the same order (or cut off at
    // the same place when the buffer fills).
    for (int k = 0; k < 3; k++) {
        if (!(inner[0][k] >= outer[0][k] && inner[1][k] <= outer[1][k] && inner[0][k] <= inner[1][k])) return -1;
    }
    // Whatever sectors inner's walk would take, they are among outer's: a model it would meet,
    // outer's met.
    if (count == 0) return 0;
    if (!SameSectors(inner, outer)) return -1;
    return KeepReaching(list, count, inner);
}

bool hxClip::SameSectors(const hxBounds& a, const hxBounds& b) const {
    const hxClipSectorRange ra = SectorRange(hxBounds(a[0] - CLIP_BOUNDS_MARGIN, a[1] + CLIP_BOUNDS_MARGIN));
    const hxClipSectorRange rb = SectorRange(hxBounds(b[0] - CLIP_BOUNDS_MARGIN, b[1] + CLIP_BOUNDS_MARGIN));
    return ra.minX == rb.minX && ra.minY == rb.minY && ra.maxX == rb.maxX && ra.maxY == rb.maxY;
}

namespace {

// A sweep over at most this many sectors is walked as its box: the path would save nothing.
constexpr int SMALL_SWEEP_SECTORS = 16;

// Where a candidate stands in the order the box walk meets it: the first sector of its own
// (x outer, y inner) that the walk would look into, then its place in that sector's list.
struct SweptCandidate {
    int sector;
    int place;
    hxClipModel* model;
};
SweptCandidate sweptCandidates[MAX_CLIP_QUERY_MODELS];

bool IsFinite(const hxVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The grid cell of a coordinate, clamped to the grid. It may differ from the linking's rounding
// exactly on a cell edge only, which the path's widening by a whole cell covers; it stays cheap
// for the many columns of a long path.
int CellOf(float coordinate, float minimum, float scale) {
    const float s = (coordinate - minimum) * scale;
    if (!(s >= 0.0f)) return 0;
    if (s >= float(CLIP_SECTORS_PER_AXIS - 1)) return CLIP_SECTORS_PER_AXIS - 1;
    return static_cast<int>(s);
}

// True when the shape (its box relative to start) swept from start by delta stays more than pad
// away from the box b: a model there cannot stop the sweep. The pad is whole units, far beyond
// any rounding of the slab test.
bool SweepMissesBounds(const hxVec3& start, const hxVec3& delta, const hxBounds& shape, float pad, const hxBounds& b) {
    float t0 = 0.0f;
    float t1 = 1.0f;
    for (int i = 0; i < 3; i++) {
        const float low = b[0][i] - shape[1][i] - pad;
        const float high = b[1][i] - shape[0][i] + pad;
        if (delta[i] == 0.0f) {
            if (start[i] < low || start[i] > high) return true;
            continue;
        }
        float enter = (low - start[i]) / delta[i];
        float leave = (high - start[i]) / delta[i];
        if (enter > leave) std::swap(enter, leave);
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
        if (t0 > t1) return true;
    }
    return false;
}

// Drops, in place and in order, the candidates the sweep passes by; the count kept.
int DropPassedBy(hxClipModel** candidates, int count, const hxVec3& start, const hxVec3& delta, const hxBounds& shape,
                 float reach) {
    // Beyond the reach, both link and query margins and a unit more.
    const float pad = reach + 2.0f * CLIP_BOUNDS_MARGIN.x + 1.0f;
    int kept = 0;
    for (int i = 0; i < count; i++) {
        if (SweepMissesBounds(start, delta, shape, pad, candidates[i]->absoluteBounds)) continue;
        candidates[kept++] = candidates[i];
    }
    return kept;
}

}  // namespace

// The box walk's candidates less those the swept shape passes by (a long diagonal sweep's box
// holds many it never comes near): what remains keeps the box walk's order, and a model passed
// by could not have stopped the sweep, so traces over the list answer as over the whole box.
int hxClip::GatherSweptCandidates(const hxBounds& sweep, const hxVec3& start, const hxVec3& delta,
                                  const hxBounds& shape, float reach, int contentMask) const {
    heldGather.valid = false;
    if (sectors == nullptr || (HeldContents(this) & static_cast<uint32_t>(contentMask)) == 0) return 0;
    if (sweep[0].x > sweep[1].x || sweep[0].y > sweep[1].y || sweep[0].z > sweep[1].z) return 0;
    const hxBounds grown(sweep[0] - CLIP_BOUNDS_MARGIN, sweep[1] + CLIP_BOUNDS_MARGIN);
    const hxClipSectorRange range = SectorRange(grown);
    const int sectorsInBox = (range.maxX - range.minX + 1) * (range.maxY - range.minY + 1);
    const bool finite =
        IsFinite(start) && IsFinite(delta) && IsFinite(shape[0]) && IsFinite(shape[1]) && std::isfinite(reach);
    if (!finite) return GatherCandidates(sweep, contentMask);
    if (sectorsInBox <= SMALL_SWEEP_SECTORS || !(sectorScale.x > 0.0f) || !(sectorScale.y > 0.0f)) {
        return DropPassedBy(queryCandidates, GatherCandidates(sweep, contentMask), start, delta, shape, reach);
    }

    // The path's footprint about the moving point: the shape with the point itself, widened by
    // both link and query margins, the reach, and a quarter cell so that no rounding at a cell
    // edge can leave out a sector the box walk would have found something in.
    const float width[2] = {1.0f / sectorScale.x, 1.0f / sectorScale.y};
    const float scale[2] = {sectorScale.x, sectorScale.y};
    const float minimum[2] = {worldMinimum.x, worldMinimum.y};
    const int first[2] = {range.minX, range.minY};
    const int last[2] = {range.maxX, range.maxY};
    float low[2];
    float high[2];
    for (int i = 0; i < 2; i++) {
        const float pad = 2.0f * CLIP_BOUNDS_MARGIN[i] + reach + 0.25f * width[i];
        low[i] = std::min(shape[0][i], 0.0f) - pad;
        high[i] = std::max(shape[1][i], 0.0f) + pad;
    }
    constexpr float FAR = std::numeric_limits<float>::infinity();

    // Bands across the axis the path moves less along, so that there are few of them; in each,
    // the run of cells the footprint covers along the other axis.
    const int across = std::fabs(delta.x) > std::fabs(delta.y) ? 1 : 0;
    const int along = 1 - across;
    const float step = delta[across] != 0.0f ? 1.0f / delta[across] : 0.0f;
    // Bit c of occupiedInBand[band] is the sector at cell c of the band.
    const uint64_t* occupiedInBand = across == 0 ? occupiedAtX : occupiedAtY;
    const uint64_t boxCells = RowBits(first[along], last[along]);
    int count = 0;
    for (int band = first[across]; band <= last[across] && count < MAX_CLIP_QUERY_MODELS; band++) {
        // Most bands of a long path hold nothing at all.
        const uint64_t occupiedCells = occupiedInBand[band] & boxCells;
        if (occupiedCells == 0) continue;
        // The band's extent; the edge bands hold everything beyond the world as well.
        const float bandLow = band == 0 ? -FAR : minimum[across] + float(band) * width[across];
        const float bandHigh =
            band == CLIP_SECTORS_PER_AXIS - 1 ? FAR : minimum[across] + float(band + 1) * width[across];
        // The part of the path whose footprint reaches into the band.
        float t0 = 0.0f;
        float t1 = 1.0f;
        if (delta[across] == 0.0f) {
            if (start[across] + high[across] < bandLow || start[across] + low[across] > bandHigh) continue;
        } else {
            float enter = (bandLow - start[across] - high[across]) * step;
            float leave = (bandHigh - start[across] - low[across]) * step;
            if (delta[across] < 0.0f) std::swap(enter, leave);
            t0 = std::max(t0, enter);
            t1 = std::min(t1, leave);
            if (!(t0 <= t1)) continue;
        }
        const float a0 = start[along] + t0 * delta[along];
        const float a1 = start[along] + t1 * delta[along];
        const int from = std::max(first[along], CellOf(std::min(a0, a1) + low[along], minimum[along], scale[along]));
        const int to = std::min(last[along], CellOf(std::max(a0, a1) + high[along], minimum[along], scale[along]));
        for (uint64_t occupied = occupiedCells & RowBits(from, to); occupied != 0; occupied &= occupied - 1) {
            const int cell = std::countr_zero(occupied);
            const int x = across == 0 ? band : cell;
            const int y = across == 0 ? cell : band;
            const hxClipSector& sector = sectors[x + CLIP_SECTORS_PER_AXIS * y];
            if ((sector.contents & contentMask) == 0) continue;
            // Without a branch on the model: the next link does not wait on a mispredicted test of
            // a model that missed the cache, so the walk overlaps the models' loads. The slot after
            // the last candidate may hold a model not taken; only the count is read.
            for (const hxClipLink* link = sector.links; link != nullptr && count < MAX_CLIP_QUERY_MODELS;
                 link = link->nextInSector) {
                hxClipModel* model = link->clipModel;
                const bool take = !model->inQuery & model->enabled & ((model->contents & contentMask) != 0);
                model->inQuery = model->inQuery | take;
                queryCandidates[count] = model;
                count += take ? 1 : 0;
            }
        }
    }

    // Back into the box walk's order, so that equal answers are settled as they always were.
    int kept = 0;
    for (int i = 0; i < count; i++) {
        hxClipModel* model = queryCandidates[i];
        model->inQuery = false;
        const hxBounds& b = model->absoluteBounds;
        if (b[0].x > grown[1].x || b[0].y > grown[1].y || b[0].z > grown[1].z || grown[0].x > b[1].x ||
            grown[0].y > b[1].y || grown[0].z > b[1].z) {
            continue;
        }
        if (SweepMissesBounds(start, delta, shape, reach + 2.0f * CLIP_BOUNDS_MARGIN.x + 1.0f, b)) continue;
        int firstMet = CLIP_SECTOR_COUNT;
        for (const hxClipLink* link = model->links; link != nullptr; link = link->nextOfModel) {
            const auto [sx, sy] = SectorCellOf(link->sector, sectors);
            if (sx < range.minX || sx > range.maxX || sy < range.minY || sy > range.maxY) continue;
            if ((link->sector->contents & contentMask) == 0) continue;
            firstMet = std::min(firstMet, sx * CLIP_SECTORS_PER_AXIS + sy);
        }
        const hxClipSector& sector = sectors[(firstMet % CLIP_SECTORS_PER_AXIS) * CLIP_SECTORS_PER_AXIS +
                                             firstMet / CLIP_SECTORS_PER_AXIS];
        int place = 0;
        for (const hxClipLink* link = sector.links; link != nullptr && link->clipModel != model;
             link = link->nextInSector) {
            place++;
        }
        sweptCandidates[kept++] = SweptCandidate{firstMet, place, model};
    }
    std::sort(sweptCandidates, sweptCandidates + kept, [](const SweptCandidate& a, const SweptCandidate& b) {
        return a.sector != b.sector ? a.sector < b.sector : a.place < b.place;
    });
    for (int i = 0; i < kept; i++) queryCandidates[i] = sweptCandidates[i].model;
    return kept;
}

int hxClip::ClipModelsTouchingBounds(const hxBounds& bounds, int contentMask, hxClipModel** list,
                                     int maxCount) const {
    if (maxCount > MAX_CLIP_QUERY_MODELS) maxCount = MAX_CLIP_QUERY_MODELS;
    if (maxCount <= 0) return 0;
    const int count = GatherCandidates(bounds, contentMask);
    const int n = count < maxCount ? count : maxCount;
    for (int i = 0; i < n; i++) list[i] = queryCandidates[i];
    return n;
}

int hxClip::EntitiesTouchingBounds(const hxBounds& bounds, int contentMask, hxEntity** entityList,
                                   int maxCount) const {
    const int count = GatherCandidates(bounds, contentMask);
    int listed = 0;
    for (int i = 0; i < count; i++) {
        hxEntity* entity = queryCandidates[i]->entity;
        bool known = entity == nullptr;
        for (int j = 0; j < listed && !known; j++) known = entityList[j] == entity;
        if (known) continue;
        if (listed >= maxCount) {
            gameLocal.Warning("hxClip::EntitiesTouchingBounds: max count");
            return listed;
        }
        entityList[listed++] = entity;
    }
    return listed;
}

int hxClip::PlayersTouchingBounds(const hxBounds& bounds, int contentMask, hxPlayer** entityList,
                                  int maxCount) const {
    const int count = GatherCandidates(bounds, contentMask);
    int listed = 0;
    for (int i = 0; i < count; i++) {
        hxEntity* entity = queryCandidates[i]->entity;
        bool known = false;
        for (int j = 0; j < listed && !known; j++) known = entityList[j] == entity;
        if (known) continue;
        if (listed >= maxCount) {
            gameLocal.Warning("hxClip::EntitiesTouchingBounds: max count");
            return listed;
        }
        if (entity == nullptr || !entity->IsType(hxPlayer::Type)) continue;
        entityList[listed++] = static_cast<hxPlayer*>(entity);
    }
    return listed;
}

// =============================================================================================
// Statistics and debug drawing
// =============================================================================================

void hxClip::PrintStatistics() {
    gameLocal.Printf("t=%-3d, r=%-3d, m=%-3d, render=%-3d, contents=%-3d, contacts=%-3d, cache=%d\n", translationCount,
                     rotationCount, motionCount, renderModelTraceCount, contentsCount, contactsCount,
                     hxClipModel::TraceModelCacheBytes());
}

void hxClip::PublishStatistics() {
    debugHud.SetStateInt("physics_translations", translationCount);
    debugHud.SetStateInt("physics_rotations", rotationCount);
    debugHud.SetStateInt("physics_motions", motionCount);
    debugHud.SetStateInt("physics_render_model_traces", renderModelTraceCount);
    debugHud.SetStateInt("physics_contents", contentsCount);
    debugHud.SetStateInt("physics_contacts", contactsCount);
}

void hxClip::ResetStatistics() {
    translationCount = rotationCount = motionCount = renderModelTraceCount = contentsCount = contactsCount = 0;
}

namespace {
const hxVec4 DEBUG_CYAN(0.0f, 1.0f, 1.0f, 1.0f);
const hxVec4 DEBUG_MAGENTA(1.0f, 0.0f, 1.0f, 1.0f);
const hxVec4 DEBUG_YELLOW(1.0f, 1.0f, 0.0f, 1.0f);

bool OfClass(const hxEntity* entity, const hxClassType* filter) {
    return filter == nullptr || (entity != nullptr && entity->IsType(*filter));
}
}  // namespace

void hxClip::DrawModelsNear(const hxVec3& center, float radius, const hxEntity* passEntity,
                            const hxClassType* classFilter) {
    if (gameLocal.renderWorld == nullptr) return;
    const hxVec3 extent(radius, radius, radius);
    const int count = GatherCandidates(hxBounds(center - extent, center + extent), -1);
    for (int i = 0; i < count; i++) {
        const hxClipModel* model = queryCandidates[i];
        if (model->entity == passEntity || !OfClass(model->entity, classFilter)) continue;
        if (model->renderModelHandle != -1) {
            gameLocal.renderWorld->DrawDebugBounds(DEBUG_CYAN, model->absoluteBounds, hxVec3(0, 0, 0), 0, false);
            continue;
        }
        hxCollisionModelHandle cm = model->GetCollisionModel();
        if (cm != nullptr && collisionModelManager != nullptr) {
            collisionModelManager->DrawModel(cm, model->origin, model->axis, center, hxMat3::IDENTITY, radius);
        }
    }
}

void hxClip::DrawClipSectors() {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || gameLocal.renderWorld == nullptr || sectors == nullptr) return;
    const hxClassType* filter = nullptr;
    if (g_showClipSectorFilter.StringValue()[0] != '\0') filter = hxClass::GetClass(g_showClipSectorFilter.StringValue());
    const hxBounds local = player->physics->LocalBoundsOf(-1);
    const hxMat3 viewAxis = player->viewAngles.ToMat3();
    for (int x = 0; x < CLIP_SECTORS_PER_AXIS; x++) {
        for (int y = 0; y < CLIP_SECTORS_PER_AXIS; y++) {
            const hxClipModel* model = nullptr;
            for (const hxClipLink* link = sectors[x + CLIP_SECTORS_PER_AXIS * y].links; link != nullptr;
                 link = link->nextInSector) {
                if (OfClass(link->clipModel->entity, filter)) {
                    model = link->clipModel;
                    break;
                }
            }
            if (model == nullptr) continue;
            const hxVec3 cellMin(worldMinimum.x + float(x) / sectorScale.x, worldMinimum.y + float(y) / sectorScale.y,
                                 0.0f);
            const hxVec3 cellMax(cellMin.x + 1.0f / sectorScale.x, cellMin.y + 1.0f / sectorScale.y, 0.0f);
            const hxVec3 centre((cellMin.x + cellMax.x) * 0.5f, (cellMin.y + cellMax.y) * 0.5f, 0.0f);
            if (model->entity != nullptr) {
                gameLocal.renderWorld->DrawDebugText(model->entity->GetClassname(), centre, 0.5f, DEBUG_CYAN, viewAxis,
                                                     1, 0, false);
            }
            const hxBounds cell(hxVec3(cellMin.x + 1.0f, cellMin.y + 1.0f, local[0].z),
                                hxVec3(cellMax.x - 1.0f, cellMax.y - 1.0f, local[1].z));
            gameLocal.renderWorld->DrawDebugBounds(DEBUG_MAGENTA, cell, hxVec3(0, 0, 0), 0, false);
            gameLocal.renderWorld->DrawDebugBounds(DEBUG_YELLOW, model->bounds, model->origin, 0, false);
        }
    }
}

void hxClip::DrawClipModels(float radius) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || gameLocal.renderWorld == nullptr) return;
    const hxVec3 center = player->physics->OriginOf(0);
    const hxVec3 extent(radius, radius, radius);
    const hxMat3 viewAxis = player->viewAngles.ToMat3();
    const int count = GatherCandidates(hxBounds(center - extent, center + extent), -1);
    for (int i = 0; i < count; i++) {
        const hxClipModel* model = queryCandidates[i];
        gameLocal.renderWorld->DrawDebugBounds(DEBUG_CYAN, model->bounds, model->origin, 0, false);
        if (model->entity != nullptr) {
            gameLocal.renderWorld->DrawDebugText(model->entity->GetClassname(), model->origin, 0.5f, DEBUG_CYAN,
                                                 viewAxis, 1, 0, false);
        }
    }
}
