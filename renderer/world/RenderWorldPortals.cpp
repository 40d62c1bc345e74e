// The render world's area and portal queries: the area of a point, the areas of a box, the
// connectivity through open portals and its flood, each area's portals, the areas seen from a
// point, and the linking of definitions into the areas the area tree gives them.
#include "renderer/world/RenderWorldLocal.h"

#include "baselib/Lib.h"
#include "renderer/RenderSystemLocal.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/DemoTokens.h"
#include "framework/session/Session.h"
#include "framework/files/DemoFile.h"

#include <algorithm>
#include <cmath>

// Finds the areas that points, boxes, lights and definitions fall in by walking the node tree or
// flooding from area to area through portals. A child number above 0 is a node, 0 is solid, and a
// negative one is area -1 - child, so -4 means area 3; node 0 is the root. SetPortalState renews
// the connection numbers that AreAreasConnected compares. Linking a definition creates references
// that sit both in its own list and in an area's list, and viewCount stamps on the areas keep one
// push from linking the same area twice.
extern hxCVar r_useNodeCommonChildren;

namespace {

// The plane epsilon of a box against a node, and how far behind a portal's plane an origin may
// be and still see through it.
constexpr float AREA_BOUNDS_EPSILON = 0.1f;
constexpr float VISIBILITY_BACK_EPSILON = -0.1f;
// A light origin nearer than this to a portal sees through all of it: its planes would be unsound.
constexpr float LIGHT_FLOW_NEAR_PORTAL = 1.0f;
// Shorter edge normals than this give planes too unsteady to clip with.
constexpr float LIGHT_FLOW_MIN_NORMAL = 0.01f;
constexpr int MAX_PORTAL_PLANES = 20;

// The last field is the portal's public number, its index plus one, so the third entry gives 3 and
// 0 is free to mean no portal. first must be the start of interAreaPortals for the subtraction to
// hold. The winding is passed as a pointer into the side, not copied.
hxAreaPortal InfoOf(int area, const hxPortal* side, const hxInterAreaPortal* first) {
    return hxAreaPortal{{area, side->intoArea},
                        &side->winding,
                        side->interAreaPortal->blockingBits,
                        static_cast<int>(side->interAreaPortal - first) + 1};
}

}  // namespace

// One portal of the chain a light floods through, with the planes that bound the light beyond it.
struct hxLightPortalStack {
    const hxPortal* portal = nullptr;
    const hxLightPortalStack* next = nullptr;
    hxPlane portalPlanes[MAX_PORTAL_PLANES + 1];
    int numPortalPlanes = 0;
};

// Gives -1 both for a world without a tree and for a point in solid. The two-level walk needs a
// lookup table that matches the nodes in size and a point with finite coordinates; otherwise the
// plain walk is used.
int hxRenderWorldLocal::PointInArea(const hxVec3& point) const {
    if (areaNodes.empty()) return -1;
    const hxAreaNode* nodes = areaNodes.data();
    int nodeNum = 0;
    // The side indexes the child rather than choosing it by a jump: the sides of scattered points
    // are a coin toss at most nodes, and a missed guess costs more than the whole step. Children
    // always lie further on (the load checks it), so the walk ends at solid (0) or an area (< 0).
    if (areaLookup.size() != areaNodes.size() || !std::isfinite(point.x) || !std::isfinite(point.y) ||
        !std::isfinite(point.z)) {
        do {
            const hxAreaNode& node = nodes[nodeNum];
            // A point exactly on the plane goes to child 1. So does a NaN distance, since its
            // comparison is false, and the walk still comes to an end.
            nodeNum = node.children[static_cast<int>(!(node.plane.Distance(point) > 0.0f))];
        } while (nodeNum > 0);
    } else {
        // Two levels a step: both children's sides are found while the node's is. A child that
        // is solid or an area reads node 0 in its place, unused.
        const hxAreaLookupNode* look = areaLookup.data();
        const float p[3] = {point.x, point.y, point.z};
        auto behind = [&](int n) {
            const hxAreaLookupNode& node = look[n];
            // For an axis below 3 one scaled coordinate against a threshold settles the side;
            // other nodes need the full plane distance.
            const bool front = node.axis < 3 ? node.scale * p[node.axis] > node.threshold
                                             : nodes[n].plane.Distance(point) > 0.0f;
            return static_cast<int>(!front);
        };
        for (;;) {
            const hxAreaLookupNode& node = look[nodeNum];
            const int front = node.below[0];
            const int back = node.below[1];
            const int side = behind(nodeNum);
            // Looked up for both children before the side is used, so no step has to wait for the
            // one before it.
            const int frontNext = look[front].children[behind(front)];
            const int backNext = look[back].children[behind(back)];
            const int child = node.children[side];
            // Must come before the choice below: when the child is a leaf, the value looked up for
            // that side came from node 0 and means nothing.
            if (child <= 0) {
                nodeNum = child;
                break;
            }
            // Picks without a jump. With side 0 the mask is 0 and frontNext stays; with side 1 the
            // mask is all ones and the two XORs leave backNext. For 7 and -3, side 1 gives 7 ^ (7
            // ^ -3) = -3.
            nodeNum = frontNext ^ ((frontNext ^ backNext) & -side);
            if (nodeNum <= 0) break;
        }
    }
    if (nodeNum == 0) return -1;
    const int area = -1 - nodeNum;
    if (area >= NumAreas()) hxLib::Error("hxRenderWorld::PointInArea: area out of range");
    return area;
}

// Fills areas in the order the walk meets them and returns how many were stored. The walk stops
// once maxAreas is reached, so a full array may not hold every area the box touches.
int hxRenderWorldLocal::CollectAreasInBounds(const hxBounds& bounds, int* areas, int maxAreas) const {
    if (areaNodes.empty() || areas == nullptr || maxAreas < 1) return 0;
    int count = 0;
    // Child values still to walk (> 0 a node, < 0 an area); at a crossed node the front waits
    // under the back, so the back is walked whole first, as the recursion does, without its depth.
    std::vector<int> pending;
    int child = 0;
    // Child 0 means solid everywhere but at the start, where it is the root. The flag lets it
    // through that one time.
    bool root = true;
    for (;;) {
        if (child < 0) {
            const int area = -1 - child;
            // Several leaves can belong to one area, so each is looked for among those already
            // stored.
            if (std::find(areas, areas + count, area) == areas + count) areas[count++] = area;
            if (count >= maxAreas) break;
        } else if (child > 0 || root) {
            root = false;
            const hxAreaNode& node = areaNodes[static_cast<size_t>(child)];
            const int side = bounds.PlaneSide(node.plane, AREA_BOUNDS_EPSILON);
            if (side == PLANESIDE_FRONT) {
                child = node.children[0];
            } else if (side == PLANESIDE_BACK) {
                child = node.children[1];
            } else {
                // For children -2 and 5, area 1 waits in pending while node 5 and what lies under
                // it are walked. A solid front isn't queued, and a solid back falls through to the
                // next pending value.
                if (node.children[0] != 0) pending.push_back(node.children[0]);
                child = node.children[1];
            }
            continue;
        }
        if (pending.empty()) break;
        child = pending.back();
        pending.pop_back();
    }
    return count;
}

// Compares the numbers stamped on the two areas for one kind of connection, so no portals are
// walked here. An area of -1, as PointInArea gives for solid, is connected to nothing.
bool hxRenderWorldLocal::AreAreasConnected(int areaA, int areaB, int connection) const {
    if (areaA == -1 || areaB == -1) return false;
    if (areaA < 0 || areaB < 0 || areaA >= NumAreas() || areaB >= NumAreas()) {
        hxLib::Error("hxRenderWorldLocal::AreAreasConnected: bad parms: %i, %i", areaA, areaB);
    }
    int attribute = 0;
    int value = connection;
    // Turns the single bit into its index: 4 gives 2. The check below rejects 0, mixed bits such
    // as 3 (index 1, but 1 << 1 is 2) and anything from 16 up.
    while (value > 1) {
        attribute++;
        value >>= 1;
    }
    if (attribute >= 4 || (1 << attribute) != connection) {
        hxLib::Error("hxRenderWorldLocal::AreasAreConnected: bad connection number: %i\n", connection);
    }
    return portalAreas[static_cast<size_t>(areaA)].connectedAreaNum[attribute] ==
           portalAreas[static_cast<size_t>(areaB)].connectedAreaNum[attribute];
}

// Portal numbers start at 1 and 0 is quietly ignored. A state equal to the present one returns
// early, with no flood and no demo record.
void hxRenderWorldLocal::SetPortalState(int portal, int blockingBits) {
    if (portal == 0) return;
    if (portal < 1 || portal > NumPortals()) hxLib::Error("SetPortalState: bad portal number %i", portal);
    hxInterAreaPortal& iap = interAreaPortals[static_cast<size_t>(portal - 1)];
    const int old = iap.blockingBits;
    if (old == blockingBits) return;
    iap.blockingBits = blockingBits;
    for (int bit = 0; bit < 4; bit++) {
        // Just the bits that changed are flooded again: going from 1 to 3 differs in bit 1 alone.
        if (((old ^ blockingBits) & (1 << bit)) == 0) continue;
        // Raised before each flood, so the number in use differs from those given out before and
        // old stamps can't match it by chance.
        connectedAreaNum++;
        FloodPortalConnectivity(iap.portals[1]->intoArea, bit);
    }
    // Whichever world changed: the session's demo keeps every portal change.
    if (session != nullptr) {
        if (hxDemoFile* demo = session->RenderDemoBeingWritten()) {
            demo->SetStatCategory(2);   // counted with the map's records
            // A demo reader has to take these in the same order: the render token, the command,
            // the portal number and then the new bits.
            demo->WriteChar(char(RDEMO_TOKEN_RENDER));
            demo->WriteChar(char(DC_SET_PORTAL_STATE));
            demo->WriteInt(portal);
            demo->WriteInt(blockingBits);
            demo->SetStatCategory(0);
        }
    }
}

int hxRenderWorldLocal::GetPortalState(int portal) const {
    if (portal == 0) return 0;
    if (portal < 1 || portal > NumPortals()) hxLib::Error("GetPortalState: bad portal number %i", portal);
    return interAreaPortals[static_cast<size_t>(portal - 1)].blockingBits;
}

// Returns the number of the first portal, in list order, whose bounding box meets the given one,
// or 0. Boxes are compared, not the winding itself, and touching faces count as meeting.
int hxRenderWorldLocal::FindPortalByBounds(const hxBounds& bounds) const {
    for (size_t i = 0; i < interAreaPortals.size(); i++) {
        const hxWinding& w = interAreaPortals[i].portals[0]->winding;
        // Starts inside out, so the first point sets both corners. A winding without points stays
        // that way and fails the overlap test.
        hxBounds wb(hxVec3(1e30f, 1e30f, 1e30f), hxVec3(-1e30f, -1e30f, -1e30f));
        for (int p = 0; p < w.GetNumPoints(); p++) wb.AddPoint(w[p].ToVec3());
        bool overlap = true;
        for (int a = 0; a < 3; a++) {
            if (wb[0][a] > bounds[1][a] || wb[1][a] < bounds[0][a]) overlap = false;
        }
        if (overlap) return static_cast<int>(i) + 1;
    }
    return 0;
}

bool hxRenderWorldLocal::IsAreaConnectedToSky(int area) const {
    // A bad area has no sky rather than being read outside the list.
    if (area < 0 || area >= NumAreas()) {
        hxLib::commonService->DeveloperWarning("hxRenderWorld::IsAreaConnectedToSky: bad areanum %i (min: 0, max: %d)",
                                               area, NumAreas() - 1);
        return false;
    }
    return portalAreas[static_cast<size_t>(area)].connectedToSky;
}

// A negative area, meaning the origin is in none, marks everything visible. An area past the end
// leaves the array as it was. The array needs NumAreas() entries, and the caller has to clear it
// first, as the flood takes any nonzero entry for an area already seen.
void hxRenderWorldLocal::FindAreaVisibility(hxVec3 origin, int area, uint8_t* areas) const {
    if (areas == nullptr) return;
    if (area < 0) {
        std::fill(areas, areas + NumAreas(), uint8_t{1});
        return;
    }
    if (area >= NumAreas()) return;
    FloodVisibility(area, origin, areas);
}

void hxRenderWorldLocal::FloodVisibility(int start, const hxVec3& origin, uint8_t* areas) const {
    // Depth first in list order, as the recursion; the pending list keeps it off the stack.
    std::vector<const hxPortal*> pending;
    areas[start] = 1;
    pending.push_back(portalAreas[static_cast<size_t>(start)].portals);
    while (!pending.empty()) {
        const hxPortal* p = pending.back();
        if (p == nullptr) {
            pending.pop_back();
            continue;
        }
        // Steps this area's list forward before going deeper, so that the walk carries on with the
        // next portal when it comes back.
        pending.back() = p->next;
        if (areas[p->intoArea] != 0 || (p->interAreaPortal->blockingBits & PS_BLOCK_VIEW) != 0) continue;
        // An origin 0.05 behind the portal's plane still sees through it; one 0.2 behind does not.
        if (p->plane.Distance(origin) < VISIBILITY_BACK_EPSILON) continue;
        // Marked before its list is pushed, so an area is entered once and loops of portals end.
        areas[p->intoArea] = 1;
        pending.push_back(portalAreas[static_cast<size_t>(p->intoArea)].portals);
    }
}

int hxRenderWorldLocal::NumPortalsInArea(int area) const {
    if (area < 0 || area >= NumAreas()) {
        BadPortalArea(area);
        return 0;
    }
    return portalAreas[static_cast<size_t>(area)].numPortals;
}

// Stops at maxPortals, which the array must have room for. A return equal to maxPortals may mean
// that the area has more.
int hxRenderWorldLocal::GetPortalsOfArea(int area, hxPortalInfo* portals, int maxPortals) const {
    if (area < 0 || area >= NumAreas()) {
        BadPortalArea(area);
        return 0;
    }
    int count = 0;
    for (const hxPortal* p = portalAreas[static_cast<size_t>(area)].portals; p != nullptr && count < maxPortals;
         p = p->next) {
        portals[count++] = InfoOf(area, p, interAreaPortals.data());
    }
    return count;
}

hxAreaPortal hxRenderWorldLocal::GetPortal(int area, int index) const {
    if (area < 0 || area >= NumAreas()) PortalError(true);
    const hxPortal* p = portalAreas[static_cast<size_t>(area)].portals;
    for (int i = 0; p != nullptr && i < index; i++) p = p->next;
    // A negative index skips the walk and leaves p at the head, so it needs its own test.
    // PortalError has to leave the function here, as the next line reads p.
    if (p == nullptr || index < 0) PortalError(false);
    return InfoOf(area, p, interAreaPortals.data());
}

hxAreaPortal hxRenderWorldLocal::GetPortalInto(int area, int index) const {
    hxAreaPortal info{};
    GetPortalInto(area, index, &info);
    return info;
}

// Remembers the last side it gave, so asking for 0, 1, 2 in turn takes one step each instead of a
// walk from the head. Any other index starts over. A null info forgets the position, which is
// needed before the portal lists change.
void hxRenderWorldLocal::GetPortalInto(int area, int index, hxPortalInfo* info) const {
    if (info == nullptr) {
        portalWalkArea = -1;
        portalWalkIndex = -1;
        portalWalkSide = nullptr;
        return;
    }
    if (area < 0 || area >= NumAreas()) PortalError(true);
    const hxPortal* side = nullptr;
    // A walk that ran off the end leaves a null side, which fails this test and sends the next
    // call back to the head.
    if (area == portalWalkArea && index == portalWalkIndex + 1 && portalWalkSide != nullptr) {
        side = portalWalkSide->next;
    } else {
        portalWalkArea = area;
        side = portalAreas[static_cast<size_t>(area)].portals;
        if (side == nullptr || index < 0) {
            portalWalkSide = nullptr;
            PortalError(false);
        }
        for (int i = 0; i < index && side != nullptr; i++) side = side->next;
    }
    portalWalkIndex = index;
    portalWalkSide = side;
    if (side == nullptr) PortalError(false);
    *info = InfoOf(area, side, interAreaPortals.data());
}

// The new reference joins two lists: the entity's own, newest first through ownerNext, and the
// area's, a ring through areaNext and areaPrev with its head inside the area.
void hxRenderWorldLocal::AddEntityRefToArea(hxRenderEntityLocal* def, hxPortalArea* area) {
    if (def == nullptr) hxLib::Error("hxRenderWorldLocal::AddEntityRefToArea: NULL def");
    hxAreaReference* ref = AllocReference();
    tr.pc.c_entityReferences++;
    ref->entity = def;
    ref->area = area;
    ref->ownerNext = def->entityRefs;
    def->entityRefs = ref;
    // At the end of the area's list, just before the head.
    ref->areaNext = &area->entityRefs;
    // Reads the old last entry from the head before the next line overwrites it. Done the other
    // way round, the reference would point at itself.
    ref->areaPrev = area->entityRefs.areaPrev;
    ref->areaNext->areaPrev = ref;
    ref->areaPrev->areaNext = ref;
}

void hxRenderWorldLocal::AddLightRefToArea(hxRenderLightLocal* light, hxPortalArea* area) {
    hxAreaReference* ref = AllocReference();
    tr.pc.c_lightReferences++;
    ref->light = light;
    ref->area = area;
    ref->ownerNext = light->references;
    light->references = ref;
    // At the front of the area's list, just after the head.
    ref->areaPrev = &area->lightRefs;
    // The old first entry has to be read before the last line makes the head point at the new one.
    ref->areaNext = area->lightRefs.areaNext;
    ref->areaNext->areaPrev = ref;
    ref->areaPrev->areaNext = ref;
}

// Areas already stamped with the present viewCount are passed over, so viewCount has to move on
// before each new definition is pushed.
void hxRenderWorldLocal::PushVolumeIntoTree(hxRenderEntityLocal* def, hxRenderLightLocal* light,
                                            wzRenderEffectLocal* effect, const hxBox& box, int numPoints,
                                            const hxVec3* points) {
    if (areaNodes.empty()) return;
    int before = 0;
    // The push itself returns nothing, so the light's list is counted before and after.
    // numAreaReferences becomes the difference: references the light already had aren't in it.
    for (const hxAreaReference* r = light != nullptr ? light->references : nullptr; r != nullptr; r = r->ownerNext) before++;
    PushVolumeNode(0, def, light, effect, box, numPoints, points);
    if (light != nullptr) {
        int after = 0;
        for (const hxAreaReference* r = light->references; r != nullptr; r = r->ownerNext) after++;
        light->numAreaReferences = after - before;
    }
    tr.pc.c_entityPushes++;
}

// Goes down in a loop while the volume is on one side and recurses just for the front child of a
// crossed node, which keeps the call depth low. The box is tried first, being cheaper, and the
// points settle what it can't.
void hxRenderWorldLocal::PushVolumeNode(int nodeNum, hxRenderEntityLocal* def, hxRenderLightLocal* light,
                                        wzRenderEffectLocal* effect, const hxBox& box, int numPoints,
                                        const hxVec3* points) {
    for (;;) {
        if (nodeNum < 0) {
            hxPortalArea& area = portalAreas[static_cast<size_t>(-1 - nodeNum)];
            // More than one leaf can lead to the same area; the stamp makes the first one count
            // and ends the others here.
            if (area.viewCount == viewCount) return;
            area.viewCount = viewCount;
            if (def != nullptr) AddEntityRefToArea(def, &area);
            if (light != nullptr) AddLightRefToArea(light, &area);
            if (effect != nullptr) {
                hxAreaReference* ref = AllocReference();
                tr.pc.c_effectReferences++;
                ref->effect = effect;
                ref->area = &area;
                ref->ownerNext = effect->references;
                effect->references = ref;
                ref->areaPrev = &area.effectRefs;
                ref->areaNext = area.effectRefs.areaNext;
                ref->areaNext->areaPrev = ref;
                ref->areaPrev->areaNext = ref;
            }
            return;
        }
        const hxAreaNode& node = areaNodes[static_cast<size_t>(nodeNum)];
        // If what lies below belongs to one area that is already stamped, going further could add
        // nothing.
        if (r_useNodeCommonChildren.BoolValue() && node.commonChildrenArea >= 0 &&
            portalAreas[static_cast<size_t>(node.commonChildrenArea)].viewCount == viewCount) {
            return;
        }
        const hxVec3 normal = node.plane.Normal();
        const float d = node.plane.Distance(box.center);
        const hxMat3& axis = box.axis;
        const hxVec3& extents = box.extents;
        // Half the length of the turned box along the plane's normal. Extents 8, 4, 2 along the
        // world axes and a normal of (1, 0, 0) give 8: a centre 10 in front stays in front, one at
        // 5 crosses, and one at -8 counts as behind.
        const float r = std::fabs(axis[0] * normal) * extents[0] + std::fabs(axis[1] * normal) * extents[1] +
                        std::fabs(axis[2] * normal) * extents[2];
        int next;
        if (d - r >= 0.0f) {
            next = node.children[0];
        } else if (d + r <= 0.0f) {
            next = node.children[1];
        } else {
            bool front = false;
            bool back = false;
            // The box crosses, but the volume inside it may not. Points on the plane count for
            // neither side, and the loop stops once both sides have been seen.
            for (int i = 0; i < numPoints && !(front && back); i++) {
                const float pd = node.plane.Distance(points[i]);
                if (pd > 0.0f) front = true;
                if (pd < 0.0f) back = true;
            }
            if (numPoints > 0 && front && !back) {
                next = node.children[0];
            } else if (numPoints > 0 && !front) {
                next = node.children[1];
            } else {
                if (node.children[0] != 0) PushVolumeNode(node.children[0], def, light, effect, box, numPoints, points);
                next = node.children[1];
            }
        }
        if (next == 0) return;
        nodeNum = next;
    }
}

// A light outside the areas is left with its references and count untouched. Otherwise the count
// is of the light's whole list at the end, unlike the difference kept by PushVolumeIntoTree.
void hxRenderWorldLocal::FlowLightThroughPortals(hxRenderLightLocal* light) {
    if (light->areaNum < 0 || light->areaNum >= static_cast<int>(portalAreas.size())) return;
    hxLightPortalStack root;
    for (int i = 0; i < 6; i++) root.portalPlanes[i] = light->frustum[i];
    root.numPortalPlanes = 6;
    // The frustum link is passed both as the chain's start and as root, since deeper links hold
    // just their own portal's planes.
    FloodLightThroughArea(light, light->areaNum, root, root);
    int count = 0;
    for (const hxAreaReference* r = light->references; r != nullptr; r = r->ownerNext) count++;
    light->numAreaReferences = count;
}

void hxRenderWorldLocal::FloodLightThroughArea(hxRenderLightLocal* light, int areaNum, const hxLightPortalStack& stack,
                                               const hxLightPortalStack& root) {
    hxPortalArea& area = portalAreas[static_cast<size_t>(areaNum)];
    // Done on each arrival with no viewCount test, so an area reached by two chains of portals
    // gets two references, and both are counted.
    AddLightRefToArea(light, &area);
    const hxVec3& origin = light->globalLightOrigin;
    for (const hxPortal* p = area.portals; p != nullptr; p = p->next) {
        const float d = p->plane.Distance(origin);
        if (d < VISIBILITY_BACK_EPSILON) continue;
        bool onChain = false;
        // A portal side already on the present chain isn't entered again. This is what ends the
        // recursion where portals form a loop; another chain may still use the same side.
        for (const hxLightPortalStack* check = &stack; check != nullptr; check = check->next) {
            if (check->portal == p) {
                onChain = true;
                break;
            }
        }
        if (onChain) continue;
        if (p->intoArea < 0 || p->intoArea >= static_cast<int>(portalAreas.size())) continue;
        if (d < LIGHT_FLOW_NEAR_PORTAL) {
            // Passes on the planes it was given instead of building new ones from this portal, and
            // takes a place on the chain so that the loop check still sees it.
            hxLightPortalStack copy = stack;
            copy.portal = p;
            copy.next = &stack;
            FloodLightThroughArea(light, p->intoArea, copy, root);
            continue;
        }
        // Clipped in a copy, as the portal's own winding must stay whole for other lights and
        // chains.
        hxFixedWinding w = p->winding;
        bool clipped = false;
        for (const hxLightPortalStack* planes : {&stack, &root}) {
            for (int i = 0; i < planes->numPortalPlanes; i++) {
                const hxPlane& plane = planes->portalPlanes[i];
                // The planes are turned round for the clip, so the frustum planes and those built
                // below have to face the same way. A winding cut away entirely means no light
                // passes this portal.
                if (!w.ClipSelf(hxPlane(-plane.Normal(), -plane.d), 0.0f)) {
                    clipped = true;
                    break;
                }
            }
            if (clipped || w.GetNumPoints() == 0) {
                clipped = true;
                break;
            }
        }
        if (clipped) continue;
        // Holds planes from the clipped winding alone. The limits of earlier portals are already
        // in its shape, which is why testing the last link and the root is enough.
        hxLightPortalStack next;
        next.portal = p;
        next.next = &stack;
        int count = w.GetNumPoints();
        if (count > MAX_PORTAL_PLANES) {
            hxLib::commonService->DeveloperWarning("More than MAX_PORTAL_PLANES (%d) in winding; capping",
                                                   MAX_PORTAL_PLANES);
            count = MAX_PORTAL_PLANES;
        }
        for (int i = 0; i < count; i++) {
            // Wraps by the full number of points, not the capped one: with 21 points, the
            // twentieth plane runs from point 19 to point 20. Planes lost to the cap let more
            // light through, never less.
            const int j = i + 1 == w.GetNumPoints() ? 0 : i + 1;
            const hxVec3 first = origin - w[i].ToVec3();
            const hxVec3 second = origin - w[j].ToVec3();
            hxPlane& plane = next.portalPlanes[next.numPortalPlanes];
            // The normal of the plane through the origin and one edge. For an origin at 0 and
            // points (10, 0, 0) and (10, 5, 0), the cross product is (0, 0, -50), long enough to
            // keep.
            const hxVec3 normal = second.Cross(first);
            plane = hxPlane(normal, 0.0f);
            // Skipping before the count goes up lets the next edge reuse this slot, so the stored
            // planes have no gaps.
            if (plane.Normalize() < LIGHT_FLOW_MIN_NORMAL) continue;
            plane.PassThroughPoint(origin);
            next.numPortalPlanes++;
        }
        FloodLightThroughArea(light, p->intoArea, next, root);
    }
}
