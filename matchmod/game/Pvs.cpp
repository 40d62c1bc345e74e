// The current-PVS queries: 64 slots, each a row of areas taken for a source (areas, a point or a
// box) and narrowed by the portals' states, tested, merged and freed by handle.
#include "matchmod/game/Pvs.h"

#include "matchmod/game/GameLocal.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cstring>

namespace {

// Answers which areas can be seen or reached from a source, one bit per area. An allocation takes
// a free slot, fills its row from the precomputed area rows or with all bits set, and unless
// portal states are ignored floods through the open portals and clears what the flood missed. The
// caller tests the row through the returned handle and must give it back with FreeCurrentPVS, as
// the slots are few. The flood's marks and queue are members shared by the allocations, so two of
// them must not run at once.
constexpr uint32_t ALL_AREAS = 0xFFFFFFFFu;
const hxVec4 SOURCE_AREA_COLOUR(1.0f, 0.0f, 0.0f, 1.0f);
const hxVec4 SEEN_AREA_COLOUR(0.0f, 1.0f, 1.0f, 1.0f);


}  // namespace

// An index of -1 marks a slot as free; a taken slot holds its own position there.
hxPVS::hxPVS() {
    for (hxCurrentPVS& slot : slots) slot.handle = hxPVSHandle{-1, 0};
}

hxPVS::~hxPVS() { Release(); }

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity. The
// slots' handles are not touched, so a slot taken before stays taken until it is freed.
void hxPVS::Release() {
    std::vector<uint8_t>().swap(areaReached);
    std::vector<int32_t>().swap(floodQueue);
    std::vector<FloodExit>().swap(floodExits);
    std::vector<int32_t>().swap(floodExitStart);
    std::vector<uint32_t>().swap(areaRows);
    for (hxCurrentPVS& slot : slots) std::vector<uint32_t>().swap(slot.areaBits);
    // Without rows the map has no areas for the queries, so none reads a freed row.
    areaCount = 0;
    portalCount = 0;
    areaRowBytes = areaRowWords = 0;
    portalRowBytes = portalRowWords = 0;
    world = nullptr;
}

// Rows lie end to end in one array, areaRowWords words apart: with 2 words a row, area 3 starts at
// word 6. The result is null outside the map, so callers check the area before they copy from it.
const uint32_t* hxPVS::AreaRow(int area) const {
    if (area < 0 || area >= areaCount) return nullptr;
    return areaRows.data() + static_cast<size_t>(area) * static_cast<size_t>(areaRowWords);
}

// =============================================================================================
// Area lookups
// =============================================================================================

int hxPVS::PointArea(const hxVec3& point) const { return world != nullptr ? world->PointInArea(point) : -1; }

// Returns how many entries of areas were filled, and 0 without a world, so callers need no test of
// their own.
int hxPVS::AreasOfBounds(const hxBounds& bounds, int* areas, int maxAreas) const {
    return world != nullptr ? world->CollectAreasInBounds(bounds, areas, maxAreas) : 0;
}

// =============================================================================================
// Slots and handles
// =============================================================================================

const hxCurrentPVS* hxPVS::SlotOf(hxPVSHandle handle) const {
    // The unsigned cast lets one comparison catch both ends: -1 becomes 4294967295 and fails.
    // Neither the check value nor whether the slot is taken is looked at here.
    if (static_cast<uint32_t>(handle.index) >= static_cast<uint32_t>(MAX_CURRENT_PVS)) return nullptr;
    return &slots[handle.index];
}

// Takes the first free slot and only marks it. The row still holds the bits of its last use, so
// each caller has to write it in full before the handle goes out. With no slot left the returned
// index is -1, which the callers test for.
hxPVSHandle hxPVS::AllocCurrentPVS(int checkValue) {
    for (int i = 0; i < MAX_CURRENT_PVS; i++) {
        if (slots[i].handle.index != -1) continue;
        slots[i].handle = hxPVSHandle{i, checkValue};
        return slots[i].handle;
    }
    gameLocal.Error("hxPVS::AllocCurrentPVS: no free PVS left");
    return hxPVSHandle{-1, 0};
}

void hxPVS::FreeCurrentPVS(hxPVSHandle handle) {
    if (!ValidHandle(handle)) gameLocal.Error("hxPVS::FreeCurrentPVS: invalid handle");
    // Only the index is reset; the row's memory stays for the slot's next user.
    if (SlotOf(handle) != nullptr) slots[handle.index].handle.index = -1;
}

// =============================================================================================
// Allocation
// =============================================================================================

void hxPVS::FloodConnectedAreas(int start) {
    // Marks in areaReached the areas that can be reached from start, breadth first. It adds to the
    // marks already there, so the caller clears them before the first flood and may then run
    // several for a list of sources.
    if (world == nullptr || start < 0 || start >= areaCount) return;
    areaReached[static_cast<size_t>(start)] = 1;
    int head = 0;
    int tail = 0;
    for (int current = start;;) {
        // The exits of an area lie between its own start and the next area's: starts of 0, 2, 5
        // give area 1 the exits 2, 3 and 4. The start array therefore needs one entry more than
        // there are areas.
        const int end = floodExitStart[static_cast<size_t>(current) + 1];
        for (int k = floodExitStart[static_cast<size_t>(current)]; k < end; k++) {
            const FloodExit& exit = floodExits[static_cast<size_t>(k)];
            const int next = exit.into;
            // The portal's state is asked only on the way to an area not reached yet.
            if (next < 0 || next >= areaCount || areaReached[static_cast<size_t>(next)] != 0) continue;
            // A portal that blocks the view is skipped without marking the area behind it, which
            // may still be reached through another portal.
            if ((world->GetPortalState(exit.portalHandle) & PS_BLOCK_VIEW) != 0) continue;
            // Each area is queued once and the start never, so the queue holds areaCount - 1.
            floodQueue[static_cast<size_t>(tail++)] = next;
            areaReached[static_cast<size_t>(next)] = 1;
        }
        // Equal head and tail mean that nothing is waiting. The test comes after the exits are
        // read, because the start area is handled without ever being queued.
        if (head == tail) break;
        current = floodQueue[static_cast<size_t>(head++)];
    }
}

// Clears the bits of the areas the flood did not reach, a word at a time; bits past the last
// area stay as they are.
void hxPVS::LimitToReached(std::vector<uint32_t>& row) const {
    for (int w = 0; w < areaRowWords; w++) {
        const int first = w * 32;
        const int count = std::min(32, areaCount - first);
        // A partly used last word starts with its spare high bits set, so the AND below keeps
        // them. With 40 areas, word 1 has a count of 8 and starts as 0xFFFFFF00. A full word takes
        // 0 instead, as shifting 32 bits by 32 is undefined.
        uint32_t keep = count < 32 ? ~0u << count : 0u;
        for (int k = 0; k < count; k++) keep |= uint32_t(areaReached[static_cast<size_t>(first + k)] != 0) << k;
        row[static_cast<size_t>(w)] &= keep;
    }
}

// The source area doubles as the handle's check value.
hxPVSHandle hxPVS::AllocCurrentPVS(int sourceArea, hxPVSType type) {
    const hxPVSHandle handle = AllocCurrentPVS(sourceArea);
    if (handle.index < 0) return handle;
    std::vector<uint32_t>& row = slots[handle.index].areaBits;
    if (sourceArea < 0 || sourceArea >= areaCount) {
        // A source outside the map sees nothing, but its handle is a real one and has to be freed
        // like the others.
        std::fill(row.begin(), row.end(), 0u);
        return handle;
    }
    if (type == PVS_REACHABLE_AREAS) {
        // Starting from all bits leaves exactly the flooded areas after the limit, without regard
        // to the precomputed sight lines.
        std::fill(row.begin(), row.end(), ALL_AREAS);
    } else {
        std::memcpy(row.data(), AreaRow(sourceArea), static_cast<size_t>(areaRowBytes));
        // Returning before the flood keeps the areas behind closed portals in the row.
        if (type == PVS_IGNORE_PORTAL_STATE) return handle;
    }
    // Marks from an earlier allocation would let areas through that this source cannot reach.
    std::fill(areaReached.begin(), areaReached.end(), uint8_t(0));
    FloodConnectedAreas(sourceArea);
    LimitToReached(row);
    return handle;
}

hxPVSHandle hxPVS::AllocCurrentPVS(const int* sourceAreas, int count, hxPVSType type) {
    if (sourceAreas == nullptr) count = 0;
    int32_t check = 0;
    // The check value does not depend on the order of the areas: 3 and 5 give 6 either way. A pair
    // of equal entries cancels out, and areas outside the map count too.
    for (int i = 0; i < count; i++) check ^= sourceAreas[i];
    const hxPVSHandle handle = AllocCurrentPVS(check);
    if (handle.index < 0) return handle;
    std::vector<uint32_t>& row = slots[handle.index].areaBits;

    // Every listed area is checked: one outside the map is passed over, as the tests do.
    auto inMap = [this](int area) { return area >= 0 && area < areaCount; };
    // A negative count is raised to 0, so end never lies before the list.
    const int* const end = sourceAreas + std::max(count, 0);
    const int* first = count > 0 ? std::find_if(sourceAreas, end, inMap) : end;
    if (first == end) {
        std::fill(row.begin(), row.end(), 0u);
        return handle;
    }
    if (type == PVS_REACHABLE_AREAS) {
        std::fill(row.begin(), row.end(), ALL_AREAS);
    } else {
        // The first valid area is copied, which overwrites the slot's old bits; the later ones can
        // then be ORed in to form the union.
        std::memcpy(row.data(), AreaRow(*first), static_cast<size_t>(areaRowBytes));
        for (const int* area = first + 1; area != end; area++) {
            if (!inMap(*area)) continue;
            const uint32_t* source = AreaRow(*area);
            for (int w = 0; w < areaRowWords; w++) row[static_cast<size_t>(w)] |= source[w];
        }
        if (type == PVS_IGNORE_PORTAL_STATE) return handle;
    }
    std::fill(areaReached.begin(), areaReached.end(), uint8_t(0));
    for (const int* area = first; area != end; area++) {
        // An area reached by an earlier flood needs none of its own, since that flood has already
        // gone on through its exits.
        if (inMap(*area) && areaReached[static_cast<size_t>(*area)] == 0) FloodConnectedAreas(*area);
    }
    LimitToReached(row);
    return handle;
}

// A point outside the areas still yields a handle, with an empty row.
hxPVSHandle hxPVS::AllocCurrentPVS(const hxVec3& source, hxPVSType type) {
    return AllocCurrentPVS(PointArea(source), type);
}

// The box is known by at most MAX_BOUNDS_AREAS areas, the size of the local array.
hxPVSHandle hxPVS::AllocCurrentPVS(const hxBounds& source, hxPVSType type) {
    int areas[MAX_BOUNDS_AREAS];
    const int count = AreasOfBounds(source, areas, MAX_BOUNDS_AREAS);
    return AllocCurrentPVS(areas, count, type);
}

// Differs from the box version in its own area limit and in having the type fixed to PVS_DEFAULT.
hxPVSHandle hxPVS::AllocViewPVS(const hxBounds& viewBounds) {
    int areas[MAX_VIEW_AREAS];
    const int count = AreasOfBounds(viewBounds, areas, MAX_VIEW_AREAS);
    return AllocCurrentPVS(areas, count, PVS_DEFAULT);
}

// The result gets a slot of its own and the two inputs stay taken, so the caller has three handles
// to free. Rows 0011 and 0110 merge to 0111.
hxPVSHandle hxPVS::MergeCurrentPVS(hxPVSHandle first, hxPVSHandle second) {
    if (!ValidHandle(first) || !ValidHandle(second)) gameLocal.Error("hxPVS::MergeCurrentPVS: invalid handle");
    if (SlotOf(first) == nullptr || SlotOf(second) == nullptr) return hxPVSHandle{-1, 0};
    // Combining the check values follows the rule for area lists: merging handles with checks 3
    // and 5 gives 6.
    const hxPVSHandle handle = AllocCurrentPVS(first.check ^ second.check);
    if (handle.index < 0) return handle;
    std::vector<uint32_t>& row = slots[handle.index].areaBits;
    const std::vector<uint32_t>& a = slots[first.index].areaBits;
    const std::vector<uint32_t>& b = slots[second.index].areaBits;
    for (size_t w = 0; w < row.size() && w < a.size() && w < b.size(); w++) row[w] = a[w] | b[w];
    return handle;
}

// =============================================================================================
// Tests
// =============================================================================================

bool hxPVS::InvalidHandleTest(hxPVSHandle handle, int area) const {
    gameLocal.Error("hxPVS::InCurrentPVS: invalid handle");
    const hxCurrentPVS* slot = SlotOf(handle);
    // After the report the answer still comes from the slot the index names, or is false if the
    // index is out of range.
    return slot != nullptr && AreaBit(*slot, area);
}

// One visible area is enough for true; a null or empty list gives false.
bool hxPVS::InCurrentPVS(hxPVSHandle handle, const int* areas, int count) const {
    if (!ValidHandle(handle)) gameLocal.Error("hxPVS::InCurrentPVS: invalid handle");
    const hxCurrentPVS* slot = SlotOf(handle);
    if (slot == nullptr || areas == nullptr) return false;
    for (int i = 0; i < count; i++) {
        if (AreaBit(*slot, areas[i])) return true;
    }
    return false;
}

// The point is looked up in the world at each call, while callers that know their areas can use
// the list version.
bool hxPVS::InCurrentPVS(hxPVSHandle handle, const hxVec3& point) const {
    if (!ValidHandle(handle)) gameLocal.Error("hxPVS::InCurrentPVS: invalid handle");
    const hxCurrentPVS* slot = SlotOf(handle);
    return slot != nullptr && AreaBit(*slot, PointArea(point));
}

// True as soon as one area touched by the box is in the row; a box that touches none gives false.
bool hxPVS::InCurrentPVS(hxPVSHandle handle, const hxBounds& bounds) const {
    if (!ValidHandle(handle)) gameLocal.Error("hxPVS::InCurrentPVS: invalid handle");
    const hxCurrentPVS* slot = SlotOf(handle);
    if (slot == nullptr) return false;
    int areas[MAX_BOUNDS_AREAS];
    const int count = AreasOfBounds(bounds, areas, MAX_BOUNDS_AREAS);
    for (int i = 0; i < count; i++) {
        if (AreaBit(*slot, areas[i])) return true;
    }
    return false;
}

// =============================================================================================
// Debug drawing
// =============================================================================================

// The portals of every area in the row, a little off their plane; the source areas in red.
void hxPVS::DrawRow(const hxCurrentPVS& slot, const int* sourceAreas, int sourceCount) const {
    if (world == nullptr) return;
    for (int j = 0; j < areaCount; j++) {
        if (!AreaBit(slot, j)) continue;
        const bool source = std::find(sourceAreas, sourceAreas + sourceCount, j) != sourceAreas + sourceCount;
        const hxVec4& colour = source ? SOURCE_AREA_COLOUR : SEEN_AREA_COLOUR;
        const int portals = world->NumPortalsInArea(j);
        for (int p = 0; p < portals; p++) {
            const hxAreaPortal portal = world->GetPortalInto(j, p);
            if (portal.w == nullptr) continue;
            const hxWinding& w = *portal.w;
            hxPlane plane;
            w.GetPlane(plane);
            // The lines are shifted 4 units along the winding's normal, so they do not coincide
            // with the portal's own plane.
            const hxVec3 offset = plane.Normal() * 4.0f;
            const int points = w.GetNumPoints();
            for (int k = 0; k < points; k++) {
                world->DrawDebugLine(colour, w[k].ToVec3() + offset, w[(k + 1) % points].ToVec3() + offset, 0, false);
            }
        }
    }
}

// Draws a row that the caller already holds and does not free it. The source point only decides
// which area is drawn in the source colour.
void hxPVS::DrawCurrentPVS(hxPVSHandle handle, const hxVec3& source) const {
    if (!ValidHandle(handle)) gameLocal.Error("hxPVS::DrawCurrentPVS: invalid handle");
    const hxCurrentPVS* slot = SlotOf(handle);
    if (slot == nullptr) return;
    const int area = PointArea(source);
    if (area == -1) return;
    DrawRow(*slot, &area, 1);
}

void hxPVS::DrawPointPVS(const hxVec3& source, hxPVSType type) {
    const int area = PointArea(source);
    // Leaving before the allocation means there is no slot to give back on this path.
    if (area == -1) return;
    const hxPVSHandle handle = AllocCurrentPVS(area, type);
    if (handle.index < 0) return;
    DrawRow(slots[handle.index], &area, 1);
    // The slot is borrowed for this one drawing; kept, it would use up the slots when drawn
    // repeatedly.
    FreeCurrentPVS(handle);
}

void hxPVS::DrawBoundsPVS(const hxBounds& source, hxPVSType type) {
    int areas[MAX_BOUNDS_AREAS];
    const int count = AreasOfBounds(source, areas, MAX_BOUNDS_AREAS);
    // Without areas there is nothing to draw, so no slot is taken.
    if (count == 0) return;
    const hxPVSHandle handle = AllocCurrentPVS(areas, count, type);
    if (handle.index < 0) return;
    DrawRow(slots[handle.index], areas, count);
    FreeCurrentPVS(handle);
}
