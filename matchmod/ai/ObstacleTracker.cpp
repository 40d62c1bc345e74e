// wzObstacleTracker: records of moving entities from fixed pools, their batched updates (floor
// rectangle, lead segment, corner marks) and their links into the navigation areas they touch.
#include "matchmod/ai/ObstacleTracker.h"

#include "framework/aas/AASFile.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AI_routeSearch.h"
#include "matchmod/physics/Physics.h"
#include "renderer/world/RenderWorld.h"

#include <cstdlib>

// Obstacles are stored as rectangles grown by a walker's size and hung into per-area lists, so a
// search has to look only at the areas it crosses. Track queues a record, UpdatePending drains the
// queue, and wzTrackedObstacle::Update measures the movement, leaves the old lists, rebuilds the
// rectangle for each navigation set and links it again. CollectAreas takes its input from scanFile
// and scanBounds on this one global tracker, and affectedObstacles is shared too, so updates must
// run one after another. Records and links come from fixed arrays and are handed out through
// stacks of free pointers.
wzObstacleTracker obstacleTracker;

namespace {

// Scratch of one record's update: the obstacles whose corner marks may change.
hxList<wzTrackedObstacle*> affectedObstacles;

// The lead segment reaches this many seconds of motion ahead.
constexpr float LEAD_SECONDS = 2.5f;
// Skipped by the point-in-area test: the floor, which a corner on it would fail by rounding.
constexpr int FACE_SKIPPED_BY_POINT_TEST = 4;

// A point is inside when it lies on the inner side of each tested face or exactly on it. A
// negative face number means the area is behind the face, so the plane with the lowest bit
// flipped, its opposite twin, is used to keep the inner side positive.
bool AreaContains(const hxAASFile* file, const hxAASArea* area, const hxVec3& point) {
    for (int i = 0; i < area->numFaces; i++) {
        const int faceNum = file->FaceIndexAt(area->firstFace + i);
        const hxAASFace& face = file->FaceAt(std::abs(faceNum));
        if ((face.flags & FACE_SKIPPED_BY_POINT_TEST) != 0) continue;
        const int planeNum = faceNum < 0 ? (face.planeNum ^ 1) : face.planeNum;
        if (file->PlaneAt(planeNum).Distance(point) < 0.0f) return false;
    }
    return true;
}

void AddUnique(hxList<wzTrackedObstacle*>& list, wzTrackedObstacle* record) {
    if (list.FindIndex(record) < 0) list.Append(record);
}

}  // namespace

// =============================================================================================
// The rectangle
// =============================================================================================

bool wzObstacleCorners::Contains(const hxVec3& point) const {
    for (int i = 0; i < 4; i++) {
        // The mask joins corner 3 back to corner 0, and height plays no part. For the edge from
        // (0,0) to (0,10), the point (5,5) gives -50 and passes, while (-5,5) gives 50 and is
        // outside.
        if (ObstacleSide(corners[i], corners[(i + 1) & 3], point) > 0.0f) return false;
    }
    return true;
}

// =============================================================================================
// Pools
// =============================================================================================

wzObstacleTracker::wzObstacleTracker() {
    FillFreeStacks();
    for (wzTrackedObstacle*& slot : byEntity) slot = nullptr;
}

// In both stacks the entries from the used count upward are the free ones. Only the stacks are
// refilled; the contents of records and links stay, so whoever takes one must set its fields.
void wzObstacleTracker::FillFreeStacks() {
    for (int i = 0; i < MAX_LINKS; i++) freeLinks[i] = &links[i];
    linksUsed = 0;
    for (int i = 0; i < MAX_RECORDS; i++) freeRecords[i] = &records[i];
    recordsUsed = 0;
}

wzObstacleLink* wzObstacleTracker::AllocLink() {
    if (linksUsed >= MAX_LINKS) return nullptr;
    return freeLinks[linksUsed++];
}

void wzObstacleTracker::FreeLink(wzObstacleLink* link) {
    if (linksUsed <= 0) return;
    // The freed pointer goes into the slot just below the top and is the next one handed out. With
    // 3 links in use, it is written to slot 2 and the count becomes 2.
    freeLinks[--linksUsed] = link;
}

wzTrackedObstacle* wzObstacleTracker::AllocRecord() {
    if (recordsUsed >= MAX_RECORDS) return nullptr;
    return freeRecords[recordsUsed++];
}

void wzObstacleTracker::FreeRecord(wzTrackedObstacle* record) {
    if (recordsUsed <= 0) return;
    freeRecords[--recordsUsed] = record;
}

wzObstacleLink*& wzObstacleTracker::LinkHead(const hxAASArea* area) {
    // The file hands its records out read-only; this one field is the game's to write.
    return const_cast<hxAASArea*>(area)->obstacleLinks;
}

// Drops everything at once without calling Unlink on each record. That works only because the
// pools, the entity table, the queue and the area lists are all emptied together; skipping one
// would leave pointers to records or links that are handed out again.
void wzObstacleTracker::Reset() {
    wzObstacleRouteSearch& search = obstacleRouteSearch;
    search.numNodes = 0;
    search.openCount = 0;
    search.overflowCount = 0;
    search.overflowBest = nullptr;
    search.resortOpen = false;
    search.crossingHash.Free();
    search.vertexHash.Free();
    FillFreeStacks();
    for (wzTrackedObstacle*& slot : byEntity) slot = nullptr;
    pending.Clear();
    nextUpdateTime = 0;
    hit = wzObstacleHit();
    scanFile = nullptr;
    lastDrawTime = -1;
    for (int s = 0; s < gameLocal.NumAAS(); s++) {
        const hxAAS* aas = gameLocal.aasList[s];
        const hxAASFile* file = aas != nullptr ? aas->GetFile() : nullptr;
        if (file == nullptr) continue;
        // The list heads live in the navigation files, outside this object, and would otherwise
        // still point into the link pool refilled above.
        for (int a = 0; a < file->AreaCount(); a++) LinkHead(&file->AreaAt(a)) = nullptr;
    }
}

void wzObstacleTracker::Track(hxEntity* entity) {
    if (entity == nullptr || entity->physics == nullptr) return;
    const int num = entity->entityNumber;
    if (num < 0 || num >= MAX_ENTITY_SLOTS) return;
    wzTrackedObstacle* record = byEntity[num];
    if (record == nullptr) {
        record = AllocRecord();
        // With all records in use the entity simply stays untracked, and a later call tries again.
        if (record == nullptr) return;
        byEntity[num] = record;
        record->entity.Set(entity);
        // A record from the pool may still hold the data of its former entity, so each field that
        // Update reads or compares is set afresh here.
        record->lastOrigin.Zero();
        record->leadPoint.Zero();
        record->lastMoveTime = 0;
        record->queued = false;
        for (wzObstacleCorners& block : record->navSet) block.Clear();
        record->links.Clear();
        record->areas.Clear();
        record->links.SetGranularity(16);
        record->areas.SetGranularity(16);
    }
    // The flag keeps a record from standing in pending twice. Update clears it, after which the
    // entity can be queued again.
    if (record->queued) return;
    record->queued = true;
    pending.SetGranularity(16);
    pending.Append(record);
}

// =============================================================================================
// Updates
// =============================================================================================

void wzObstacleTracker::UpdatePending() {
    // The comparison includes equality: after a batch at 1000 the next time is 1050, a call at
    // 1050 still returns, and one at 1051 runs. An empty queue does not push the time forward.
    if (nextUpdateTime >= gameLocal.gameTime || pending.Num() == 0) return;
    nextUpdateTime = gameLocal.gameTime + UPDATE_INTERVAL_MS;
    while (pending.Num() > 0) {
        wzTrackedObstacle* record = pending[pending.Num() - 1];
        // Taking from the end moves no other entry, and the record leaves the queue before Update
        // runs.
        pending.RemoveIndex(pending.Num() - 1);
        if (record->Update()) continue;
        const int num = record->entity.EntityNum();
        // The table entry is cleared only while it still names this record, so another record in
        // that slot is kept.
        if (byEntity[num] == record) byEntity[num] = nullptr;
        FreeRecord(record);
    }
}

// Walks the file's tree of planes: a positive number is a node, a negative one is an area (-12 is
// area 12), and 0 ends the branch. Bounds that straddle a plane recurse into the back child and
// loop on into the front child. Several leaves can lead to the same area, hence the search before
// appending. Only areas reachable by walking are kept.
void wzObstacleTracker::CollectAreas(wzTrackedObstacle* record, int nodeNum) {
    while (nodeNum != 0) {
        if (nodeNum < 0) {
            if (-nodeNum >= scanFile->AreaCount()) return;
            const hxAASArea* area = &scanFile->AreaAt(-nodeNum);
            if ((area->flags & AREA_REACHABLE_WALK) != 0 && record->areas.FindIndex(area) < 0) record->areas.Append(area);
            return;
        }
        if (nodeNum >= scanFile->NodeCount()) return;
        const hxAASNode& node = scanFile->NodeAt(nodeNum);
        const int side = scanBounds.PlaneSide(scanFile->PlaneAt(node.planeNum), 0.1f);
        if (side == PLANESIDE_FRONT) {
            nodeNum = node.children[0];
        } else if (side == PLANESIDE_BACK) {
            nodeNum = node.children[1];
        } else {
            CollectAreas(record, node.children[1]);
            nodeNum = node.children[0];
        }
    }
}

bool wzTrackedObstacle::Update() {
    wzObstacleTracker& tracker = obstacleTracker;
    // Cleared before any return, so that a record that stays in use can be queued again.
    queued = false;
    hxEntity* owner = entity.GetEntity();
    if (owner == nullptr || owner->health <= 0 || owner->HasFlag(EF_HIDDEN) || owner->physics == nullptr) {
        Unlink();
        return false;
    }
    hxPhysics* physics = owner->physics;
    const hxVec3 origin = physics->OriginOf(0);
    const float dx = origin.x - lastOrigin.x;
    const float dy = origin.y - lastOrigin.y;
    // The limit is 10 units, squared, in the floor plan; height changes alone do not count.
    // Because lastOrigin moves only on a full update, small steps add up: with steps of 3 units in
    // a line, the fourth, at 12, triggers the rebuild.
    if (dx * dx + dy * dy < 100.0f) return true;

    hxVec3 direction(0.0f, 0.0f, 0.0f);
    float length = 0.0f;
    if (owner->IsType(hxAI::Type)) {
        const hxAI* ai = static_cast<const hxAI*>(owner);
        // An AI's lead ends at the position it is heading for. At 100 units per second the reach
        // is 250, but a seek position 80 away cuts it to 80. A finished move leaves length 0, so
        // the lead point is the origin itself.
        if (!ai->move.fl.done) length = physics->LinearVelocityOf(0).Length() * LEAD_SECONDS;
        direction = ai->move.seekPos.pos - origin;
        const float distance = direction.Normalize();
        if (distance < length) length = distance;
    } else {
        direction = physics->LinearVelocityOf(0);
        // Normalize returns the former length, here the speed, so 40 units per second give a lead
        // of 100.
        length = direction.Normalize() * LEAD_SECONDS;
    }
    lastOrigin = origin;
    leadPoint = origin + direction * length;
    lastMoveTime = gameLocal.gameTime;

    // Must come before the corner search below. A rectangle contains its own corners, so a record
    // still linked would find itself as the obstacle its corners lie in.
    Unlink();
    for (int s = 0; s < gameLocal.NumAAS() && s < MAX_NAV_SETS; s++) {
        const hxAAS* aas = gameLocal.GetAAS(s);
        const hxAASFile* file = aas != nullptr ? aas->GetFile() : nullptr;
        if (file == nullptr) continue;
        areas.SetNum(0, false);
        affectedObstacles.SetGranularity(16);
        affectedObstacles.SetNum(0, false);
        tracker.scanFile = file;
        const hxBounds& walker = file->FileSettings().boundingBoxes[0];
        // Half the walker's width plus 4 units is added on each side, so that the route of a
        // walker can be tested as a line. A walker from -16 to 16 gives 20.
        const float growX = (walker[1].x - walker[0].x) * 0.5f + 4.0f;
        const float growY = (walker[1].y - walker[0].y) * 0.5f + 4.0f;
        hxBounds& scan = tracker.scanBounds;
        scan = physics->WorldBoundsOf(-1);
        scan[0].x -= growX;
        scan[1].x += growX;
        scan[0].y -= growY;
        scan[1].y += growY;
        // The scan reads the file and the grown bounds stored just above, and starts at node 1
        // because 0 stands for no node.
        tracker.CollectAreas(this, 1);

        // The corner order must stay clockwise, since Contains treats a positive side value as
        // outside. All four corners lie at the bottom height of the bounds.
        wzObstacleCorners& block = navSet[s];
        block.corners[0] = hxVec3(scan[0].x, scan[0].y, scan[0].z);
        block.corners[1] = hxVec3(scan[0].x, scan[1].y, scan[0].z);
        block.corners[2] = hxVec3(scan[1].x, scan[1].y, scan[0].z);
        block.corners[3] = hxVec3(scan[1].x, scan[0].y, scan[0].z);
        for (int c = 0; c < 4; c++) {
            const hxVec3& corner = block.corners[c];
            // Stays null when none of the collected areas holds the corner, for example when it
            // falls beyond the walkable floor.
            block.cornerArea[c] = nullptr;
            for (int a = 0; a < areas.Num(); a++) {
                if (AreaContains(file, areas[a], corner)) {
                    block.cornerArea[c] = areas[a];
                    break;
                }
            }
            if (block.cornerArea[c] == nullptr) continue;
            wzTrackedObstacle* found = nullptr;
            for (wzObstacleLink* link = wzObstacleTracker::LinkHead(block.cornerArea[c]); link != nullptr; link = link->next) {
                if (link->owner != nullptr && link->owner->navSet[s].Contains(corner)) {
                    found = link->owner;
                    break;
                }
            }
            // The obstacle that held this corner before is rechecked too, because its own corner
            // marks may still name this record from the earlier position.
            if (block.cornerInside[c] != nullptr && block.cornerInside[c] != found) {
                AddUnique(affectedObstacles, block.cornerInside[c]);
            }
            if (found != nullptr) AddUnique(affectedObstacles, found);
            block.cornerInside[c] = found;
        }
        for (int i = 0; i < affectedObstacles.Num(); i++) {
            wzObstacleCorners& other = affectedObstacles[i]->navSet[s];
            for (int c = 0; c < 4; c++) {
                if (!block.Contains(other.corners[c])) {
                    // Only a mark naming this record is removed; a mark set by a different
                    // obstacle remains valid.
                    if (other.cornerInside[c] == this) other.cornerInside[c] = nullptr;
                } else {
                    other.cornerInside[c] = this;
                }
            }
        }
        // Linking comes last, after the corner search has gone through the lists without this
        // record in them.
        LinkToAreas();
    }
    return true;
}

// Puts one link at the front of each area's list and remembers it in links so that Unlink can find
// it. Update calls this once per navigation set, so links collects the entries of all sets. When
// the pool runs out, the remaining areas get no link.
void wzTrackedObstacle::LinkToAreas() {
    wzObstacleTracker& tracker = obstacleTracker;
    links.SetGranularity(16);
    for (int i = 0; i < areas.Num(); i++) {
        wzObstacleLink* link = tracker.AllocLink();
        if (link == nullptr) return;
        wzObstacleLink*& head = wzObstacleTracker::LinkHead(areas[i]);
        link->owner = this;
        link->area = areas[i];
        link->prev = nullptr;
        link->next = head;
        if (head != nullptr) head->prev = link;
        head = link;
        links.Append(link);
    }
}

// Takes each link out of its area's list in constant time through prev and next, and returns it to
// the pool. The head must be moved on when it is the link itself, and the neighbours are joined
// before the link's own pointers are cleared.
void wzTrackedObstacle::Unlink() {
    wzObstacleTracker& tracker = obstacleTracker;
    for (int i = 0; i < links.Num(); i++) {
        wzObstacleLink* link = links[i];
        wzObstacleLink*& head = wzObstacleTracker::LinkHead(link->area);
        if (head == link) head = link->next;
        if (link->prev != nullptr) link->prev->next = link->next;
        if (link->next != nullptr) link->next->prev = link->prev;
        link->prev = link->next = nullptr;
        link->owner = nullptr;
        tracker.FreeLink(link);
    }
    links.Clear();
}

// =============================================================================================
// Debug drawing
// =============================================================================================

void wzObstacleTracker::DrawObstacles() {
    hxRenderWorld* world = gameLocal.renderWorld;
    // Several calls within one game time draw once, and the shapes last one frame.
    if (world == nullptr || lastDrawTime == gameLocal.gameTime) return;
    lastDrawTime = gameLocal.gameTime;
    const hxVec4 brown(0.4f, 0.35f, 0.08f, 1.0f);
    const hxVec4 yellow(1.0f, 1.0f, 0.0f, 1.0f);
    const hxVec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    const int lifetime = gameLocal.frameMsec;
    for (const wzTrackedObstacle* record : byEntity) {
        if (record == nullptr) continue;
        if (gameLocal.gameTime - record->lastMoveTime < 1000) {
            world->DrawDebugArrow(brown, record->lastOrigin, record->leadPoint, 3, lifetime);
        }
        const wzObstacleCorners& block = record->navSet[0];
        for (int c = 0; c < 4; c++) {
            world->DrawDebugLine(yellow, block.corners[c], block.corners[(c + 1) & 3], lifetime, false);
            // A red post marks a corner that cannot be used for going around: it is on no walkable
            // area or inside another obstacle. Only navigation set 0 is drawn.
            if (block.cornerArea[c] == nullptr || block.cornerInside[c] != nullptr) {
                world->DrawDebugLine(red, block.corners[c], block.corners[c] + hxVec3(0.0f, 0.0f, 16.0f), lifetime, false);
            }
        }
    }
}
