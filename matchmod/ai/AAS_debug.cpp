// The navigation debug display: what the aas_ variables ask to see of the areas, faces, edges,
// crossings, routes and paths around the local player, drawn for one frame, and the pull tools
// that walk the player along a route.
#include "matchmod/ai/AAS.h"

#include "baselib/geometry/TraceModel.h"
#include "baselib/geometry/Winding.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AASGoals.h"
#include "matchmod/ai/AI.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/mover/Mover.h"
#include "matchmod/physics/ClipModel.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Draws the navigation data around a point and can steer the local player through it. DebugTest
// reads the aas_ variables and hands each request to a short-lived hxAASDebugDisplay, or to a
// DebugShow method that builds its own; both check for a loaded file first, because the display
// reads it without asking. Area drawing descends from areas to faces to edges, and drawing is
// skipped when there is no render world. Two things outlast a call: the last area printed and the
// aas_pullPlayer variable, which the random pull rewrites when a pull ends.
const hxVec4 RED(1.0f, 0.0f, 0.0f, 1.0f);
const hxVec4 GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 BLUE(0.0f, 0.0f, 1.0f, 1.0f);
const hxVec4 YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 CYAN(0.0f, 1.0f, 1.0f, 1.0f);
const hxVec4 PURPLE(0.6f, 0.0f, 0.6f, 1.0f);
const hxVec4 WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const hxVec4 ORANGE_FILL(1.0f, 0.5f, 0.0f, 0.25f);

// Both area bits together, 0x40 | 0x80, so a walkable or a flyable area will do.
constexpr int MASK_PLAYER_AREA = 0xC0;
constexpr int MASK_WALK_AREA = 0x40;
constexpr int MASK_FLY_AREA = 0x80;
constexpr int MASK_WALK_ROUTE = 0x400002;
constexpr int MASK_FLY_ROUTE = 0x400802;
// Ends the display of a route whose crossings never arrive at the goal.
constexpr int MAX_ROUTE_STEPS = 100;
constexpr int MAX_WALL_EDGES = 1024;
// A face with more edges than this is drawn as lines alone.
constexpr int MAX_POLYGON_EDGES = 256;
// Faces with this flag are drawn with arrows (the floor).
constexpr int FACE_DRAWN_AS_ARROWS = 4;
// The cube around the player that the area flood and the wall edges cover.
constexpr float NEAR_HALF_SIZE = 256.0f;
// What a walker's sweep along a problem edge stops at: solid, the player clip and bodies.
constexpr int MASK_PROBLEM_SWEEP = 0x111;
constexpr int MAX_TOUCHING_ENTITIES = 4096;

// The area of the last "area %d: " line, remembered across frames.
int lastInfoArea = -1;

hxRenderWorld* World() { return gameLocal.renderWorld; }

// The player's view axis turns the text toward the viewer, so without a local player nothing is
// drawn.
void Text(const char* text, const hxVec3& at, const hxVec4& colour) {
    const hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || World() == nullptr) return;
    World()->DrawDebugText(text, at, 0.1f, colour, player->viewAxis, 1, 0, false);
}

void EdgeNumberText(int edgeNum, const hxVec3& at, const hxVec4& colour) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", edgeNum);
    Text(text, at, colour);
}

// The "%4.2f" text of a height. Heights are floored, so a whole number is written as its digits
// and ".00" (never shorter than four characters) without the float formatter; anything else
// (negative zero, huge or not finite) goes to it.
void HeightText(char (&text)[32], float height) {
    // The negated comparison also sends NaN to the formatter. Below 1e9 the value fits an int32_t,
    // which makes the cast and the later sign change sound.
    if (!(std::fabs(height) < 1e9f) || height != std::floor(height) || (height == 0.0f && std::signbit(height))) {
        std::snprintf(text, sizeof(text), "%4.2f", static_cast<double>(height));
        return;
    }
    int32_t whole = static_cast<int32_t>(height);
    char digits[12];
    int count = 0;
    const bool negative = whole < 0;
    if (negative) whole = -whole;
    do {
        // Digits come out lowest first and are copied back in reverse: -37 is stored as "73" and
        // written as "-37.00". The do loop makes sure that zero yields one digit.
        digits[count++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    char* out = text;
    if (negative) *out++ = '-';
    while (count > 0) *out++ = digits[--count];
    // Four bytes, so the terminating zero is copied along with the text.
    std::memcpy(out, ".00", 4);
}

// An area-number variable counts above 0 and below the file's area count.
int AreaVar(const hxCVar& var, const hxAASFile* file) {
    // Area 0 doubles as "not set", which lets callers test the result directly in an if. A number
    // past the end of the file gives 0 as well, so a stale setting cannot index outside the areas.
    const int area = var.IntegerValue();
    return area > 0 && area < file->AreaCount() ? area : 0;
}

}  // namespace

// What the display draws, over one navigation set.
class hxAASDebugDisplay {
public:
    // Requires a loaded navigation file. The display keeps a plain pointer to it and owns nothing
    // of the set, so it must not outlive either.
    explicit hxAASDebugDisplay(hxAASLocal& aas) : aas(aas), file(aas.GetFile()) {}

    const hxBounds& Walker() const { return aas.SettingsBounds(); }
    const hxVec4& FileColour() const { return file->FileSettings().debugColor; }
    int ReachableArea(const hxVec3& origin, int mask) const { return aas.ReachableAreaAtPoint(origin, Walker(), mask); }

    void DrawReachability(const hxAASReachability* r) const {
        if (World() == nullptr) return;
        World()->DrawDebugArrow(CYAN, r->start, r->end, 2, 0);
        EdgeNumberText(r->edgeNum, (r->start + r->end) * 0.5f, WHITE);
    }

    // The sign of the edge number gives the direction of the arrow, while the label shows the
    // magnitude, raised by 4 so that it sits clear of the line.
    void DrawEdge(int edgeNum, bool arrow) const {
        if (World() == nullptr) return;
        hxVec3 a;
        hxVec3 b;
        aas.EdgeEndpoints(edgeNum, a, b);
        if (arrow) World()->DrawDebugArrow(RED, a, b, 1, 0);
        else World()->DrawDebugLine(RED, a, b, 0, false);
        EdgeNumberText(std::abs(edgeNum), (a + b) * 0.5f + hxVec3(0.0f, 0.0f, 4.0f), RED);
    }

    void DrawFaceEdges(int faceNum, bool reversed) const {
        if (World() == nullptr) return;
        const hxAASFace& face = file->FaceAt(std::abs(faceNum));
        hxVec3 mid(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < face.numEdges; i++) {
            const int edgeNum = file->EdgeIndexAt(face.firstEdge + i);
            DrawEdge(edgeNum, (face.flags & FACE_DRAWN_AS_ARROWS) != 0);
            hxVec3 a;
            hxVec3 b;
            aas.EdgeEndpoints(edgeNum, a, b);
            // Adds each edge's start point. Around a closed face every corner starts one edge, so
            // dividing by the edge count gives the mean of the corners, where the normal's arrow
            // is drawn.
            mid += a;
        }
        if (face.numEdges > 0) mid *= 1.0f / static_cast<float>(face.numEdges);
        const hxVec3 normal = file->PlaneAt(face.planeNum).Normal();
        // A face number below zero means that the area uses the face from its other side, so the
        // arrow points against the plane's normal.
        World()->DrawDebugArrow(GREEN, mid, mid + normal * (reversed ? -5.0f : 5.0f), 1, 0);
    }

    // The edge's endpoints in its direction, as the navigation set gives them (an edge number
    // without a magnitude reads vertex 0 twice), without the set's check for a missing file:
    // the display only exists over a loaded one.
    void FaceEdgeEndpoints(int edgeNum, hxVec3& start, hxVec3& end) const {
        // std::abs cannot represent the magnitude of INT32_MIN, so this value is handled before
        // the call below.
        if (edgeNum == INT32_MIN) {
            start = end = file->VertexAt(0);
            return;
        }
        const hxAASEdge& e = file->EdgeAt(std::abs(edgeNum));
        // A negative number walks the edge backwards: edge -7 with vertices 3 and 9 starts at 9
        // and ends at 3.
        start = file->VertexAt(e.vertexNum[edgeNum < 0 ? 1 : 0]);
        end = file->VertexAt(e.vertexNum[edgeNum < 0 ? 0 : 1]);
    }

    void DrawFace(int faceNum, bool solid) const {
        hxRenderWorld* world = World();
        if (world == nullptr) return;
        const hxAASFace& face = file->FaceAt(std::abs(faceNum));
        const hxVec4& colour = FileColour();
        // Two edges are the fewest handed on as a polygon, and the upper limit keeps the loop
        // below inside faceEnds, which has MAX_POLYGON_EDGES entries.
        if (face.numEdges < 2 || face.numEdges > MAX_POLYGON_EDGES) {
            for (int i = 0; i < face.numEdges; i++) {
                hxVec3 a;
                hxVec3 b;
                FaceEdgeEndpoints(file->EdgeIndexAt(face.firstEdge + i), a, b);
                world->DrawDebugLine(colour, a, b, 0, false);
            }
            return;
        }
        // Every edge is read before anything is drawn, so the reads of one face overlap; the
        // polygon's winding and the edges' far ends are the display's own, reused face after
        // face (the render world keeps a copy).
        faceWinding.SetNumPoints(face.numEdges);
        for (int i = 0; i < face.numEdges; i++) {
            hxVec3 a;
            FaceEdgeEndpoints(file->EdgeIndexAt(face.firstEdge + i), a, faceEnds[i]);
            faceWinding[i] = a;
        }
        for (int i = 0; i < face.numEdges; i++) {
            world->DrawDebugLine(colour, faceWinding[i].ToVec3(), faceEnds[i], 0, false);
        }
        hxVec4 fill = colour;
        // The fourth component is the opacity: a solid face is filled at 0.2, otherwise at 0.05,
        // so the lines stay visible through it.
        fill.w = solid ? 0.2f : 0.05f;
        world->DrawDebugPolygon(fill, faceWinding, 0, true);
    }

    void DrawAreaBounds(int areaNum) const {
        if (World() == nullptr) return;
        const hxBounds& b = file->AreaAt(areaNum).bounds;
        hxVec3 corners[8];
        b.ToPoints(corners);
        // Each pair of corners that differ in one coordinate is one edge of the box.
        for (int i = 0; i < 8; i++) {
            for (int j = i + 1; j < 8; j++) {
                int same = 0;
                // Corners (0, 0, 0) and (8, 0, 0) share two coordinates and are joined; (0, 0, 0)
                // and (8, 8, 0) share one and are not. Of the 28 pairs of a box with three nonzero
                // sides, 12 are drawn.
                for (int k = 0; k < 3; k++) same += corners[i][k] == corners[j][k] ? 1 : 0;
                if (same == 2) World()->DrawDebugLine(RED, corners[i], corners[j], 0, false);
            }
        }
    }

    void ShowAreaMark(int areaNum) const {
        const hxAASArea& area = file->AreaAt(areaNum);
        if (!aas_showAreaBounds.BoolValue()) return;
        // Areas with this flag show their height as an arrow from the center to the ceiling, with
        // the floored height beside it. The rest show their box.
        if ((area.flags & 1) != 0 && World() != nullptr) {
            const hxVec3 top(area.center.x, area.center.y, area.ceiling);
            World()->DrawDebugArrow(CYAN, area.center, top, 1, 0);
            char text[32];
            HeightText(text, std::floor(area.ceiling - area.center.z));
            Text(text, (area.center + top) * 0.5f, CYAN);
        } else {
            DrawAreaBounds(areaNum);
        }
    }

    // Draws outlines, normals and crossings, whereas DrawArea fills the faces and leaves the
    // crossings out. aas_showRevReach switches from the crossings that leave the area to those
    // that enter it.
    void ShowArea(int areaNum) const {
        const hxAASArea& area = file->AreaAt(areaNum);
        ShowAreaMark(areaNum);
        for (int i = 0; i < area.numFaces; i++) {
            const int faceNum = file->FaceIndexAt(area.firstFace + i);
            DrawFaceEdges(faceNum, faceNum < 0);
        }
        if (aas_showRevReach.BoolValue()) {
            for (const hxAASReachability* r = area.rev_reach; r != nullptr; r = r->rev_next) DrawReachability(r);
        } else {
            for (const hxAASReachability* r = area.reach; r != nullptr; r = r->next) DrawReachability(r);
        }
    }

    void DrawArea(int areaNum) const {
        const hxAASArea& area = file->AreaAt(areaNum);
        ShowAreaMark(areaNum);
        for (int i = 0; i < area.numFaces; i++) DrawFace(file->FaceIndexAt(area.firstFace + i), true);
    }

    void ShowAreaInfo(const hxVec3& origin) const {
        const int areaNum = ReachableArea(origin, MASK_PLAYER_AREA);
        hxVec3 pushed = origin;
        // Moves the copy alone; the original origin is kept for the comparison further down, which
        // decides whether the yellow outline is needed.
        aas.PushPointIntoArea(areaNum, pushed);
        if (areaNum <= 0) return;
        if (const int goal = AreaVar(aas_goalArea, file)) {
            int travelTime = 0;
            const hxAASReachability* reach = nullptr;
            aas.RouteToGoalArea(areaNum, pushed, goal, MASK_WALK_ROUTE, travelTime, &reach);
            // The carriage return puts the travel time at the start of the same console line, so
            // repeated frames overwrite it.
            gameLocal.Printf("\rtt = %4d", travelTime);
            if (reach != nullptr) {
                gameLocal.Printf(" to area %4d", reach->toAreaNum);
                ShowArea(reach->toAreaNum);
            }
        }
        // The flags are printed when the player enters another area, not on each frame.
        if (areaNum != lastInfoArea) {
            const hxAASArea& area = file->AreaAt(areaNum);
            gameLocal.Printf("area %d: ", areaNum);
            if (area.flags & AREA_LEDGE) gameLocal.Printf("AREA_LEDGE ");
            if (area.flags & AREA_REACHABLE_WALK) gameLocal.Printf("AREA_REACHABLE_WALK ");
            if (area.flags & AREA_REACHABLE_FLY) gameLocal.Printf("AREA_REACHABLE_FLY ");
            if (area.contents & AREACONTENTS_CLUSTERPORTAL) gameLocal.Printf("AREACONTENTS_CLUSTERPORTAL ");
            if (area.contents & AREACONTENTS_OBSTACLE) gameLocal.Printf("AREACONTENTS_OBSTACLE ");
            gameLocal.Printf("\n");
            lastInfoArea = areaNum;
        }
        if (pushed != origin && World() != nullptr) {
            hxBounds flat = Walker();
            // Flattens the walker's box to its bottom, leaving the footprint at the pushed point.
            flat[1].z = flat[0].z;
            World()->DrawDebugBounds(YELLOW, flat, pushed, 0, false);
        }
        ShowArea(areaNum);
    }

    // The route's crossings (at most 100) and the path's first move; fly draws in purple.
    void ShowPath(const hxVec3& origin, int goalArea, const hxVec3& goalOrigin, bool fly) {
        const int mask = fly ? MASK_FLY_ROUTE : MASK_WALK_ROUTE;
        // The area mask and the route mask have to agree on walking or flying, so both are chosen
        // from the same argument.
        const int firstArea = ReachableArea(origin, fly ? MASK_FLY_AREA : MASK_WALK_AREA);
        hxVec3 point = origin;
        aas.PushPointIntoArea(firstArea, point);
        int areaNum = firstArea;
        // Asks for one crossing at a time and continues from its far end. It stops without a
        // route, at the goal area or after MAX_ROUTE_STEPS; an area number of 0 or less ends it
        // before the first request.
        for (int step = 0; step < MAX_ROUTE_STEPS && areaNum > 0; step++) {
            int travelTime = 0;
            const hxAASReachability* reach = nullptr;
            if (!aas.RouteToGoalArea(areaNum, point, goalArea, mask, travelTime, &reach) || reach == nullptr) break;
            if (World() != nullptr) World()->DrawDebugArrow(fly ? PURPLE : GREEN, point, reach->start, 2, 0);
            DrawReachability(reach);
            if (reach->toAreaNum == goalArea) break;
            areaNum = reach->toAreaNum;
            point = reach->end;
        }
        hxAASPath path;
        // Starts from the original origin, not from the pushed point that the crossings above were
        // followed from, so the blue arrow shows the move as it would be asked for at this
        // position.
        const bool found = fly ? aas.FlyPathToGoal(path, firstArea, origin, goalArea, goalOrigin, mask)
                               : aas.WalkPathToGoal(path, firstArea, origin, goalArea, goalOrigin, mask);
        if (found && World() != nullptr) World()->DrawDebugArrow(BLUE, origin, path.moveGoal, 2, 0);
    }

    // The edge a walker's upright cross-section cannot sweep along: the walker's width either
    // side in the file colour, the edge in yellow and the cross-section, orange, where it stopped.
    void ShowProblemEdge(int edgeNum) const {
        hxPlayer* player = gameLocal.GetLocalPlayer();
        if (World() == nullptr) return;
        hxVec3 start;
        hxVec3 end;
        aas.EdgeEndpoints(edgeNum, start, end);
        // The edge's direction turned a quarter in plan: an edge from (0, 0, 0) to (10, 0, 0)
        // gives (0, 10, 0), normalized to (0, 1, 0). A vertical edge has no length in plan, so the
        // x axis stands in for it.
        hxVec3 across(start.y - end.y, end.x - start.x, 0.0f);
        if (across.Normalize() == 0.0f) across = hxVec3(1.0f, 0.0f, 0.0f);
        const hxBounds& walker = Walker();
        // The cross-section is drawn in by one unit on every side, so surfaces that just touch the
        // walker's box do not stop the sweep. A walker 32 wide gives a half width of 15.
        const float halfWidth = (walker[1].x - walker[0].x) * 0.5f - 1.0f;
        const float bottom = walker[0].z + 1.0f;
        const float top = walker[1].z - 1.0f;
        const hxVec3 corners[4] = {across * -halfWidth + hxVec3(0.0f, 0.0f, bottom),
                                   across * halfWidth + hxVec3(0.0f, 0.0f, bottom),
                                   across * halfWidth + hxVec3(0.0f, 0.0f, top),
                                   across * -halfWidth + hxVec3(0.0f, 0.0f, top)};
        hxTraceModel trm;
        trm.SetupPolygon(corners, 4);
        hxClipModel model(trm);
        hxTrace trace{};
        gameLocal.Translation(player, trace, start, end, &model, hxMat3::IDENTITY, MASK_PROBLEM_SWEEP, player);
        // A fraction of 1 means the whole edge was swept, so nothing is drawn for it.
        if (trace.fraction >= 1.0f) return;
        World()->DrawDebugLine(FileColour(), start + across * halfWidth, end + across * halfWidth, 0, false);
        World()->DrawDebugLine(FileColour(), start - across * halfWidth, end - across * halfWidth, 0, false);
        World()->DrawDebugLine(YELLOW, start, end, 0, false);
        hxWinding w;
        // Inserting at the current count appends, which keeps the corners in order around the
        // polygon.
        for (const hxVec3& corner : corners) w.insertPoint(trace.endPosition + corner, w.GetNumPoints());
        World()->DrawDebugPolygon(ORANGE_FILL, w, 0, true);
    }

    void ShowFaceProblems(int faceNum) const {
        const hxAASFace& face = file->FaceAt(std::abs(faceNum));
        // The sweep ignores the edge's direction, so the sign is dropped.
        for (int i = 0; i < face.numEdges; i++) ShowProblemEdge(std::abs(file->EdgeIndexAt(face.firstEdge + i)));
    }

    // The sweeps pass through moveables, movers and characters: their clip is switched off for
    // the test and on again after it, only for those it was on for, so each is left as found.
    void ShowAreaProblems(int areaNum) const {
        const hxAASArea& area = file->AreaAt(areaNum);
        const hxPlayer* player = gameLocal.GetLocalPlayer();
        // Kept on the heap because 4096 pointers would take a large piece of the stack.
        std::vector<hxEntity*> touching(MAX_TOUCHING_ENTITIES);
        const int count = gameLocal.EntitiesTouchingBounds(player, area.bounds, -1, touching.data(), MAX_TOUCHING_ENTITIES);
        std::vector<hxPhysics*> switched;
        for (int i = 0; i < count; i++) {
            hxEntity* ent = touching[static_cast<size_t>(i)];
            if (ent == nullptr || ent == player || ent->physics == nullptr) continue;
            if (!ent->IsType(hxMoveable::Type) && !ent->IsType(hxMover::Type) && !ent->IsType(hxAI::Type)) continue;
            const hxClipModel* clip = ent->physics->ClipModelAt(0);
            // A clip that is already off is not recorded; recording it would switch it on at the
            // end.
            if (clip == nullptr || !clip->enabled) continue;
            ent->physics->ClipOff();
            switched.push_back(ent->physics);
        }
        // Runs between switching the clips off and on again. A return added here would leave those
        // entities without collision.
        for (int i = 0; i < area.numFaces; i++) ShowFaceProblems(file->FaceIndexAt(area.firstFace + i));
        for (hxPhysics* physics : switched) physics->ClipOn();
    }

    void ShowProblemArea(const hxVec3& origin) const {
        const int areaNum = ReachableArea(origin, MASK_PLAYER_AREA);
        if (areaNum > 0) ShowAreaProblems(areaNum);
    }

    // Spreads breadth first from the player's area over walking crossings. The start is accepted
    // as it is; further areas must overlap the cube around the origin.
    void ShowAreas(const hxVec3& origin, bool problems) const {
        if (gameLocal.GetLocalPlayer() == nullptr) return;
        const int start = ReachableArea(origin, MASK_PLAYER_AREA);
        if (start <= 0) return;
        const hxBounds near(origin - hxVec3(NEAR_HALF_SIZE, NEAR_HALF_SIZE, NEAR_HALF_SIZE),
                            origin + hxVec3(NEAR_HALF_SIZE, NEAR_HALF_SIZE, NEAR_HALF_SIZE));
        std::vector<uint8_t> visited(static_cast<size_t>(file->AreaCount()), 0);
        std::vector<int> queue;
        queue.push_back(start);
        visited[static_cast<size_t>(start)] = 1;
        // An index is used because push_back may move the queue's storage, which would invalidate
        // iterators. Areas stay in the queue after being read, so it ends up as the list to draw.
        for (size_t head = 0; head < queue.size(); head++) {
            for (const hxAASReachability* r = file->AreaAt(queue[head]).reach; r != nullptr; r = r->next) {
                const int to = r->toAreaNum;
                // The range check comes before the lookups below, since the number indexes both
                // visited and the file.
                if ((r->travelType & TFL_WALK) == 0 || to <= 0 || to >= file->AreaCount()) continue;
                if (visited[static_cast<size_t>(to)] != 0 || !file->AreaAt(to).bounds.IntersectsBounds(near)) continue;
                // Marked when queued rather than when read, so an area reached by several
                // crossings enters the queue once.
                visited[static_cast<size_t>(to)] = 1;
                queue.push_back(to);
            }
        }
        if (problems) {
            for (const int areaNum : queue) ShowAreaProblems(areaNum);
            return;
        }
        // The flood's order jumps across the file: the records of the areas a few places ahead
        // are asked for early, each step a level deeper, so their reads overlap the drawing.
        const size_t count = queue.size();
        for (size_t i = 0; i < count; i++) {
            // The area at place 8 is requested while place 0 is drawn, its face index at place 4
            // and its faces at place 6. Later steps read what the earlier ones fetched, so the
            // distances must keep this order.
            if (i + 8 < count) __builtin_prefetch(&file->AreaAt(queue[i + 8]));
            if (i + 4 < count) __builtin_prefetch(&file->FaceIndexAt(file->AreaAt(queue[i + 4]).firstFace));
            if (i + 2 < count) {
                const hxAASArea& ahead = file->AreaAt(queue[i + 2]);
                for (int f = 0; f < ahead.numFaces; f++) {
                    __builtin_prefetch(&file->FaceAt(std::abs(file->FaceIndexAt(ahead.firstFace + f))));
                }
            }
            DrawArea(queue[i]);
        }
    }

    void ShowWallEdges(const hxVec3& origin) const {
        if (gameLocal.GetLocalPlayer() == nullptr || World() == nullptr) return;
        const int areaNum = ReachableArea(origin, MASK_PLAYER_AREA);
        const hxBounds near(origin - hxVec3(NEAR_HALF_SIZE, NEAR_HALF_SIZE, NEAR_HALF_SIZE),
                            origin + hxVec3(NEAR_HALF_SIZE, NEAR_HALF_SIZE, NEAR_HALF_SIZE));
        std::vector<int> edges(MAX_WALL_EDGES);
        // Returns how many entries were filled, at most MAX_WALL_EDGES; the rest of the vector is
        // left unread.
        const int count = aas.CollectWallEdges(areaNum, near, TFL_WALK, edges.data(), MAX_WALL_EDGES);
        for (int i = 0; i < count; i++) {
            hxVec3 a;
            hxVec3 b;
            aas.EdgeEndpoints(edges[static_cast<size_t>(i)], a, b);
            World()->DrawDebugLine(RED, a, b, 0, false);
            EdgeNumberText(edges[static_cast<size_t>(i)], (a + b) * 0.5f, WHITE);
        }
    }

    void DrawCone(const hxVec3& origin, const hxVec3& direction, float radius, const hxVec4& colour) const {
        if (World() == nullptr) return;
        hxVec3 dir = direction;
        dir.Normalize();
        hxVec3 side(-dir.y, dir.x, 0.0f);
        // A vertical direction has no sideways part in plan, so the x axis is used. ShowHideArea's
        // upright cones take this path.
        if (side.Normalize() == 0.0f) side = hxVec3(1.0f, 0.0f, 0.0f);
        const hxVec3 up = dir.Cross(side);
        const hxVec3 center = origin + dir;
        // The tip lies three radii beyond the base: 48 for a radius of 16.
        const hxVec3 apex = center + dir * (3.0f * radius);
        hxVec3 previous = center + side * radius;
        // Eighteen steps of 20 degrees make the full circle. The first line starts at angle 0,
        // where previous was set, and the last one returns there.
        for (int i = 1; i <= 18; i++) {
            const float a = static_cast<float>(i) * 20.0f * (3.14159265f / 180.0f);
            const hxVec3 p = center + side * (std::cos(a) * radius) + up * (std::sin(a) * radius);
            World()->DrawDebugLine(colour, previous, p, 0, false);
            World()->DrawDebugLine(colour, p, apex, 0, false);
            previous = p;
        }
    }

    // Treats the center of the given area as the place to hide from, marked by a yellow cone. If a
    // goal is found, its area, the walk to it and a white cone are drawn; otherwise the yellow
    // cone stands alone.
    void ShowHideArea(const hxVec3& origin, int areaNum) {
        const int start = ReachableArea(origin, MASK_PLAYER_AREA);
        const hxVec3 hidePoint = file->AreaAt(areaNum).center;
        DrawCone(hidePoint, hxVec3(0.0f, 0.0f, 1.0f), 16.0f, YELLOW);
        hxAASObstacle obstacle;
        // A cube 32 wide around the hide point is passed as an obstacle to the goal search. The
        // expanded bounds are set to the same box, so no margin for the walker is added.
        obstacle.absBounds = hxBounds(hidePoint - hxVec3(16.0f, 16.0f, 16.0f), hidePoint + hxVec3(16.0f, 16.0f, 16.0f));
        obstacle.expAbsBounds = obstacle.absBounds;
        wzAASFindGoalForHide hide(hidePoint);
        hxAASGoal goal;
        if (aas.FindNearestGoal(goal, start, origin, hidePoint, MASK_WALK_ROUTE, 0.0f, 0.0f, &obstacle, 1, hide)) {
            ShowArea(goal.areaNum);
            ShowPath(origin, goal.areaNum, goal.origin, false);
            DrawCone(goal.origin, hxVec3(0.0f, 0.0f, 1.0f), 16.0f, WHITE);
        }
    }

    void ShowPushIntoArea(const hxVec3& origin) const {
        const int areaNum = ReachableArea(origin, MASK_PLAYER_AREA);
        hxVec3 pushed = origin;
        aas.PushPointIntoArea(areaNum, pushed);
        if (World() != nullptr) World()->DrawDebugArrow(GREEN, origin, pushed, 1, 0);
    }

    // Steers the local player a tenth of the way toward the walk path's next point and sets its
    // floor speed to 100; false once at the goal area's center or without a path.
    bool PullPlayer(const hxVec3& origin, int goalArea) const {
        hxPlayer* player = gameLocal.GetLocalPlayer();
        // Reports true without a player, so the random pull does not take it for a finished pull
        // and choose a new area.
        if (player == nullptr || player->physics == nullptr) return true;
        if (goalArea == 0) return false;
        const int start = ReachableArea(origin, MASK_PLAYER_AREA);
        const hxVec3 goal = file->AreaAt(goalArea).center;
        hxBounds near = player->PhysicsWorldBounds();
        near[0] -= hxVec3(8.0f, 8.0f, 8.0f);
        near[1] += hxVec3(8.0f, 8.0f, 8.0f);
        // The goal counts as reached when its point lies within the player's box grown by 8 on
        // each side, so the player need not stand exactly on it.
        if (near.IntersectsBounds(hxBounds(goal, goal))) return false;
        hxAASPath path;
        if (!aas.WalkPathToGoal(path, start, origin, goalArea, goal, MASK_WALK_ROUTE)) return false;
        hxVec3 dir = path.moveGoal - origin;
        // Halves the slope before the angles are taken: a direction of (100, 0, -50) becomes (100,
        // 0, -25), which lowers the pitch from about 27 to 14 degrees.
        dir.z *= 0.5f;
        dir.Normalize();
        hxAngles turn = dir.ToAngles() - (player->viewAngles + player->ViewAngleDelta());
        // Takes the shorter way round: a difference of 350 degrees becomes -10, of which a tenth,
        // -1, is applied in this call.
        turn.WrapTo180();
        player->SetViewAngleDelta(player->ViewAngleDelta() + turn * 0.1f);
        hxVec3 flat(dir.x, dir.y, 0.0f);
        // Normalized again without z so that the floor speed is 100 on slopes too. The vertical
        // velocity passes through unchanged, which leaves falling and stepping to the physics.
        flat.Normalize();
        const hxVec3 velocity = player->physics->LinearVelocityOf(0);
        player->physics->AssignLinearVelocity(hxVec3(flat.x * 100.0f, flat.y * 100.0f, velocity.z), 0);
        return true;
    }

    // A pull that ended picks the last walk- or fly-reachable area from a random start.
    void RandomPullPlayer(const hxVec3& origin) {
        // An unset or invalid variable gives 0, for which PullPlayer returns false, so the first
        // call goes straight on to choosing an area.
        const int current = AreaVar(aas_pullPlayer, file);
        if (PullPlayer(origin, current)) {
            if (current > 0) ShowPath(origin, current, file->AreaAt(current).center, false);
            return;
        }
        const int count = file->AreaCount();
        if (count <= 0) return;
        // The clamp keeps the start a valid area number even if the product rounds up to count.
        const int first = std::clamp(static_cast<int>(gameLocal.random.RandomFloat() * static_cast<float>(count)), 0, count - 1);
        // Visits each area once, wrapping at the end, and does not stop at a match. With 10 areas
        // and a start of 7 the order is 7, 8, 9, 0 to 6, so if all are reachable, 6 remains.
        for (int i = 0; i < count; i++) {
            const int areaNum = (first + i) % count;
            if ((file->AreaAt(areaNum).flags & (AREA_REACHABLE_WALK | AREA_REACHABLE_FLY)) != 0) aas_pullPlayer.SetInteger(areaNum);
        }
    }

private:
    hxAASLocal& aas;
    const hxAASFile* file;
    // Mutable because DrawFace is const yet fills these buffers. Their contents mean nothing
    // between faces.
    mutable hxWinding faceWinding;
    mutable hxVec3 faceEnds[MAX_POLYGON_EDGES];
};

// No area that gets printed has the number -1, so the next ShowAreaInfo prints its flags line
// again even in the same area.
void AAS_ForgetShownArea() { lastInfoArea = -1; }

void hxAASLocal::DebugTest(const hxVec3& origin) {
    if (file == nullptr) return;
    hxAASDebugDisplay display(*this);
    // Comes before the read of aas_pullPlayer below, because it may write that variable.
    if (aas_randomPullPlayer.BoolValue()) display.RandomPullPlayer(origin);
    if (const int area = AreaVar(aas_pullPlayer, file)) {
        DebugShowWalkPath(origin, area, file->AreaAt(area).center);
        display.PullPlayer(origin, area);
    }
    if (const int area = AreaVar(aas_showPath, file)) DebugShowWalkPath(origin, area, file->AreaAt(area).center);
    if (const int area = AreaVar(aas_showFlyPath, file)) DebugShowFlyPath(origin, area, file->AreaAt(area).center);
    if (const int area = AreaVar(aas_showHideArea, file)) display.ShowHideArea(origin, area);
    // Value 1 describes the player's own area, while 2 floods the surroundings.
    if (aas_showAreas.IntegerValue() == 1) display.ShowAreaInfo(origin);
    else if (aas_showAreas.IntegerValue() == 2) DebugShowAreas(origin, 0);
    if (aas_showProblemAreas.IntegerValue() == 1) display.ShowProblemArea(origin);
    else if (aas_showProblemAreas.IntegerValue() == 2) DebugShowAreas(origin, 1);
    if (aas_showWallEdges.BoolValue()) display.ShowWallEdges(origin);
    if (aas_showPushIntoArea.BoolValue()) display.ShowPushIntoArea(origin);
}

// Can be called without DebugTest, so it checks for the file itself.
void hxAASLocal::DebugShowWalkPath(const hxVec3& origin, int goalAreaNum, const hxVec3& goalOrigin) {
    if (file == nullptr) return;
    hxAASDebugDisplay(*this).ShowPath(origin, goalAreaNum, goalOrigin, false);
}

void hxAASLocal::DebugShowFlyPath(const hxVec3& origin, int goalAreaNum, const hxVec3& goalOrigin) {
    if (file == nullptr) return;
    hxAASDebugDisplay(*this).ShowPath(origin, goalAreaNum, goalOrigin, true);
}

void hxAASLocal::DebugShowAreas(const hxVec3& origin, int mode) {
    if (file == nullptr) return;
    // Mode 0 draws the areas, any other their problem edges.
    hxAASDebugDisplay(*this).ShowAreas(origin, mode != 0);
}
