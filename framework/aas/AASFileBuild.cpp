// hxAASBoxCompiler: one area per floor cell with its six faces, an axis-plane node tree, walk,
// walk-off-ledge and jump reachabilities between touching cells, flights between fly cells that
// no walk joins, clusters split at door cells, and tactical features at wall corners: bare inside
// corners, and cover beside every opening.
#include "framework/aas/AASFileBuild.h"

#include "framework/aas/AASFile.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

namespace {

void Append(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* fmt, ...) {
    char line[512];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(line, sizeof(line), fmt, args);
    va_end(args);
    if (n > 0) out.append(line, static_cast<size_t>(std::min(n, static_cast<int>(sizeof(line)) - 1)));
}

double D(float f) { return static_cast<double>(f); }

struct Reach {
    int type;
    int to;
    hxVec3 start;
    hxVec3 end;
    int edge;
    int time;
};

struct Builder {
    const std::vector<hxAASBoxCell>& cells;
    std::vector<hxPlane> planes;
    std::map<std::tuple<float, float, float, float>, int> planeNums;
    std::vector<hxVec3> verts;
    std::vector<std::pair<int, int>> edges;
    std::vector<int> edgeIndex;
    struct Face {
        int plane, flags, numEdges, firstEdge, area0, area1;
    };
    std::vector<Face> faces;
    std::vector<int> faceIndex;
    std::vector<std::vector<Reach>> reach;
    std::vector<int> floorEdges;   // per area: first of its four floor edges (x-, x+, y-, y+)
    struct Node {
        int plane, front, back;
    };
    std::vector<Node> nodes;
    std::string error;

    explicit Builder(const std::vector<hxAASBoxCell>& c) : cells(c) {}

    int Plane(float a, float b, float c, float d) {
        const auto key = std::make_tuple(a, b, c, d);
        auto found = planeNums.find(key);
        if (found != planeNums.end()) return found->second;
        planes.emplace_back(a, b, c, d);
        planeNums[key] = static_cast<int>(planes.size()) - 1;
        return static_cast<int>(planes.size()) - 1;
    }
    // Plane whose front holds the points with p[axis] >= v (sign 1) or p[axis] <= v (sign -1).
    int AxisPlane(int axis, float v, float sign) {
        float n[3] = {0, 0, 0};
        n[axis] = sign;
        return Plane(n[0], n[1], n[2], -sign * v);
    }

    void Faces(int areaNum, const hxBounds& b) {
        const int firstVert = static_cast<int>(verts.size());
        hxVec3 corners[8];
        b.ToPoints(corners);
        for (const hxVec3& v : corners) verts.push_back(v);
        auto edge = [&](int a, int c) {
            edges.emplace_back(firstVert + a, firstVert + c);
            return static_cast<int>(edges.size()) - 1;
        };
        // ToPoints: i takes max x when (i ^ (i >> 1)) & 1, max y when i & 2, max z when i & 4.
        // Bottom corners 0 (x-,y-), 1 (x+,y-), 2 (x+,y+), 3 (x-,y+).
        auto face = [&](int plane, int flags, std::initializer_list<int> quad) {
            const std::vector<int> q(quad);
            const int first = static_cast<int>(edgeIndex.size());
            for (size_t k = 0; k < q.size(); k++) edgeIndex.push_back(edge(q[k], q[(k + 1) % q.size()]));
            faces.push_back({plane, flags, static_cast<int>(q.size()), first, areaNum, 0});
            faceIndex.push_back(static_cast<int>(faces.size()) - 1);
        };
        // The floor's edges in the order x-, y-, x+, y+ sides of the cell.
        floorEdges.push_back(static_cast<int>(edges.size()));
        face(AxisPlane(2, b[0].z, 1), FACE_FLOOR, {3, 0, 1, 2});
        face(AxisPlane(2, b[1].z, -1), 0, {4, 5, 6, 7});
        face(AxisPlane(0, b[0].x, 1), 0, {0, 3, 7, 4});
        face(AxisPlane(0, b[1].x, -1), 0, {1, 5, 6, 2});
        face(AxisPlane(1, b[0].y, 1), 0, {0, 4, 5, 1});
        face(AxisPlane(1, b[1].y, -1), 0, {3, 2, 6, 7});
    }

    int Leaf(int cell) {
        // A chain of six planes carves the cell out of the space; outside is solid.
        const hxBounds& b = cells[static_cast<size_t>(cell)].box;
        int child = -(cell + 1);
        for (int axis = 2; axis >= 0; axis--) {
            nodes.push_back({AxisPlane(axis, b[1][axis], -1), child, 0});
            child = static_cast<int>(nodes.size()) - 1;
            nodes.push_back({AxisPlane(axis, b[0][axis], 1), child, 0});
            child = static_cast<int>(nodes.size()) - 1;
        }
        return child;
    }

    // Splits the cells by the axis plane nearest to the middle of the list that leaves every
    // cell wholly on one side.
    int Tree(std::vector<int> set) {
        if (set.size() == 1) return Leaf(set[0]);
        int bestAxis = -1;
        float bestV = 0;
        size_t bestBalance = set.size();
        for (int axis = 0; axis < 3; axis++) {
            std::sort(set.begin(), set.end(), [&](int l, int r) {
                return cells[static_cast<size_t>(l)].box[0][axis] < cells[static_cast<size_t>(r)].box[0][axis];
            });
            // A cut at the k-th smallest minimum is clean when no cell before it reaches past it.
            float reach = -hxMath::INFINITE;
            for (size_t k = 0; k < set.size(); k++) {
                const hxBounds& cb = cells[static_cast<size_t>(set[k])].box;
                if (k > 0 && cb[0][axis] > cells[static_cast<size_t>(set[k - 1])].box[0][axis] && reach <= cb[0][axis]) {
                    const size_t half = set.size() / 2;
                    const size_t balance = k > half ? k - half : half - k;
                    if (balance < bestBalance) {
                        bestBalance = balance;
                        bestAxis = axis;
                        bestV = cb[0][axis];
                    }
                }
                reach = std::max(reach, cb[1][axis]);
            }
        }
        if (bestAxis < 0) {
            error = "cells cannot be split by axis planes";
            return 0;
        }
        std::vector<int> front, back;
        for (int c : set) (cells[static_cast<size_t>(c)].box[0][bestAxis] >= bestV ? front : back).push_back(c);
        const size_t me = nodes.size();
        nodes.push_back({AxisPlane(bestAxis, bestV, 1), 0, 0});
        const int f = Tree(std::move(front));
        const int b = Tree(std::move(back));
        nodes[me].front = f;
        nodes[me].back = b;
        return static_cast<int>(me);
    }

    // Cells by the value of their lower and upper side on each horizontal axis.
    std::map<float, std::vector<int>> sideAt[2][2];
    void IndexSides() {
        for (size_t i = 0; i < cells.size(); i++) {
            for (int axis = 0; axis < 2; axis++) {
                for (int m = 0; m < 2; m++) sideAt[axis][m][cells[i].box[m][axis]].push_back(static_cast<int>(i));
            }
        }
    }
    const std::vector<int>& SideAt(int axis, int m, float v) const {
        static const std::vector<int> none;
        auto found = sideAt[axis][m].find(v);
        return found != sideAt[axis][m].end() ? found->second : none;
    }

    void Reachabilities() {
        reach.assign(cells.size(), {});
        for (size_t i = 0; i < cells.size(); i++) {
            const hxBounds& a = cells[i].box;
            std::set<int> near;
            for (int axis = 0; axis < 2; axis++) {
                for (int j : SideAt(axis, 0, a[1][axis])) near.insert(j);
                for (int j : SideAt(axis, 1, a[0][axis])) near.insert(j);
            }
            for (int j : near) {
                if (j != static_cast<int>(i)) Connect(static_cast<int>(i), j);
            }
        }
    }

    // From cell i into cell j when j's side touches i's side.
    void Connect(int i, int j) {
        const hxAASBoxCell& from = cells[static_cast<size_t>(i)];
        const hxAASBoxCell& to = cells[static_cast<size_t>(j)];
        const hxBounds& a = from.box;
        const hxBounds& b = to.box;
        for (int axis = 0; axis < 2; axis++) {
            const int other = axis ^ 1;
            const float lo = std::max(a[0][other], b[0][other]);
            const float hi = std::min(a[1][other], b[1][other]);
            if (hi - lo < 1.0f) continue;
            float sign;
            if (a[1][axis] == b[0][axis]) sign = 1.0f;
            else if (a[0][axis] == b[1][axis]) sign = -1.0f;
            else continue;
            const float boundary = sign > 0 ? a[1][axis] : a[0][axis];
            const float rise = b[0].z - a[0].z;
            int type = 0;
            int time = 0;
            if (std::fabs(rise) <= hxAASBoxCompiler::STEP_HEIGHT) {
                type = TFL_WALK;
                time = 1;
            } else if (rise < 0) {
                type = TFL_WALKOFFLEDGE;
                time = 100 + static_cast<int>(-rise);   // the start of the fall, then the drop
            } else if (rise <= hxAASBoxCompiler::JUMP_HEIGHT) {
                type = TFL_JUMP;
                time = 100 + static_cast<int>(rise);
            }
            hxVec3 start, end;
            start[other] = end[other] = (lo + hi) * 0.5f;
            start[axis] = boundary - sign * 1.0f;
            end[axis] = boundary + sign * 1.0f;
            start.z = a[0].z;
            end.z = b[0].z;
            // Floor edges are stored x- side, y- side, x+ side, y+ side.
            const int side = axis == 0 ? (sign < 0 ? 0 : 2) : (sign < 0 ? 1 : 3);
            const int edge = floorEdges[static_cast<size_t>(i)] + side;
            if (type != 0) reach[static_cast<size_t>(i)].push_back({type, j + 1, start, end, edge, time});
            // Where a walker cannot simply walk across, a flier crosses level at the bottom of the
            // shared opening, when the agent fits through it.
            const float bottom = std::max(a[0].z, b[0].z);
            const float top = std::min(a[1].z, b[1].z);
            if (type != TFL_WALK && from.fly && to.fly && top - bottom >= hxAASBoxCompiler::AGENT_HEIGHT) {
                start.z = end.z = bottom;
                reach[static_cast<size_t>(i)].push_back({TFL_FLY, j + 1, start, end, edge, 1});
            }
        }
    }
};

}  // namespace

bool hxAASBoxCompiler::Compile(const std::vector<hxAASBoxCell>& cells, unsigned mapCRC, std::string& text,
                               std::string& error) {
    if (cells.empty() || cells.size() > 30000) {
        error = "need between 1 and 30000 cells";
        return false;
    }
    Builder b(cells);
    b.planes.emplace_back(0.0f, 0.0f, 0.0f, 0.0f);   // plane 0 is never a face's
    b.planeNums[std::make_tuple(0.0f, 0.0f, 0.0f, 0.0f)] = 0;
    b.verts.emplace_back(0.0f, 0.0f, 0.0f);
    b.edges.emplace_back(0, 0);
    b.edgeIndex.push_back(0);
    b.faces.push_back({0, 0, 0, 0, 0, 0});
    b.faceIndex.push_back(0);
    for (size_t i = 0; i < cells.size(); i++) b.Faces(static_cast<int>(i) + 1, cells[i].box);
    b.nodes.push_back({0, 0, 0});
    std::vector<int> all(cells.size());
    for (size_t i = 0; i < cells.size(); i++) all[i] = static_cast<int>(i);
    // Node 1 must be the root, so the root's slot is taken before the subtrees are built.
    b.nodes.push_back({0, 0, 0});
    const int root = b.Tree(all);
    if (!b.error.empty()) {
        error = b.error;
        return false;
    }
    b.nodes[1] = b.nodes[static_cast<size_t>(root)];
    b.nodes[static_cast<size_t>(root)] = {0, 0, 0};   // left as an unused solid entry
    b.IndexSides();
    b.Reachabilities();

    // Clusters. Routing floods each cluster on its own and crosses between clusters only
    // through portal areas, so every link must stay inside one cluster or enter or leave a
    // portal of both its ends' clusters. Links off ledges go one way, so cells are joined by
    // links in either direction: the components of the non-door cells, then each door between
    // exactly two of them is a portal. A door on one side only, on three or more, or beside a
    // door that stays a portal joins its neighbours' cluster instead.
    const size_t n = cells.size();
    std::vector<std::vector<int>> neighbours(n);   // cells linked to or from each cell
    for (size_t s = 0; s < n; s++) {
        for (const Reach& r : b.reach[s]) {
            const size_t t = static_cast<size_t>(r.to - 1);
            neighbours[s].push_back(static_cast<int>(t));
            neighbours[t].push_back(static_cast<int>(s));
        }
    }
    std::vector<size_t> group(n);
    for (size_t s = 0; s < n; s++) group[s] = s;
    auto find = [&](size_t s) {
        while (group[s] != s) s = group[s] = group[group[s]];
        return s;
    };
    auto join = [&](size_t l, size_t r) { group[find(l)] = find(r); };
    for (size_t s = 0; s < n; s++) {
        for (int t : neighbours[s]) {
            if (!cells[s].door && !cells[static_cast<size_t>(t)].door) join(s, static_cast<size_t>(t));
        }
    }
    std::vector<bool> portalDoor(n, false);
    std::vector<bool> placed(n, false);   // a cell already counted in its neighbours' clusters
    for (size_t s = 0; s < n; s++) placed[s] = !cells[s].door;
    // The groups of a door's placed neighbours; false when an unplaced door is beside it.
    auto doorGroups = [&](size_t s, std::set<size_t>& groups) {
        groups.clear();
        bool alone = true;
        for (int t : neighbours[s]) {
            if (placed[static_cast<size_t>(t)]) groups.insert(find(static_cast<size_t>(t)));
            else if (static_cast<size_t>(t) != s) alone = false;
        }
        return alone;
    };
    auto placeInside = [&](size_t s, const std::set<size_t>& groups) {
        for (size_t g : groups) join(s, g);
        portalDoor[s] = false;
        placed[s] = true;
    };
    // Doors in list order, as earlier doors settle, then again until no portal is left that
    // touches another door or lost one of its two sides to a merge.
    std::set<size_t> groups;
    for (size_t s = 0; s < n; s++) {
        if (!cells[s].door) continue;
        doorGroups(s, groups);
        if (groups.size() == 2) portalDoor[s] = true;
        else placeInside(s, groups);
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t s = 0; s < n; s++) {
            if (!portalDoor[s]) continue;
            if (!doorGroups(s, groups) || groups.size() != 2) {
                placeInside(s, groups);
                changed = true;
            }
        }
    }
    // Cluster numbers in order of each cluster's first cell, cells before doors.
    std::vector<int> cluster(n, 0);
    std::vector<int> numberOfGroup(n, 0);
    int numClusters = 0;
    for (int doors = 0; doors < 2; doors++) {
        for (size_t s = 0; s < n; s++) {
            if (cells[s].door != (doors == 1) || portalDoor[s]) continue;
            int& number = numberOfGroup[find(s)];
            if (number == 0) number = ++numClusters;
            cluster[s] = number;
        }
    }
    struct Portal {
        int area, c0, c1;
    };
    std::vector<Portal> portals;
    std::vector<int> portalOf(n, 0);
    for (size_t s = 0; s < n; s++) {
        if (!portalDoor[s]) continue;
        doorGroups(s, groups);
        const int c0 = numberOfGroup[*groups.begin()];
        const int c1 = numberOfGroup[*std::next(groups.begin())];
        portals.push_back({static_cast<int>(s) + 1, std::min(c0, c1), std::max(c0, c1)});
        portalOf[s] = static_cast<int>(portals.size());
    }
    // Area numbers inside each cluster: its own areas first, then its portal areas.
    std::vector<int> clusterArea(n, 0);
    std::vector<int> clusterCount(static_cast<size_t>(numClusters) + 1, 0);
    for (size_t s = 0; s < n; s++) {
        if (portalOf[s] == 0) clusterArea[s] = clusterCount[static_cast<size_t>(cluster[s])]++;
    }
    std::vector<std::vector<int>> clusterPortals(static_cast<size_t>(numClusters) + 1);
    std::vector<std::pair<int, int>> portalClusterArea(portals.size());
    for (size_t p = 0; p < portals.size(); p++) {
        portalClusterArea[p].first = clusterCount[static_cast<size_t>(portals[p].c0)]++;
        portalClusterArea[p].second = clusterCount[static_cast<size_t>(portals[p].c1)]++;
        clusterPortals[static_cast<size_t>(portals[p].c0)].push_back(static_cast<int>(p) + 1);
        clusterPortals[static_cast<size_t>(portals[p].c1)].push_back(static_cast<int>(p) + 1);
    }

    // Tactical features. A cell's corners no other cell shares are inside corners of the room:
    // walls on both hands, no lean out of them, so they carry no flag (no search takes them). Where
    // an opening into a neighbour at walking height ends short of the cell's side, the wall beyond
    // it is cover: a feature stands inside the cell beside that jamb, its normal out through the
    // wall, open on the hand the opening lies to.
    struct Feature {
        int x, y, z, flags, normalX, normalY, height;
    };
    // The flag values of the navigation file's feature records.
    constexpr int FEATURE_LEFT = 0x02;
    constexpr int FEATURE_RIGHT = 0x04;
    // Far enough from both walls that the whole agent (48 wide) stands behind the cover.
    constexpr float JAMB_INSET = 32.0f;
    auto clamp16 = [](float v) { return static_cast<int>(std::clamp(v, -32768.0f, 32767.0f)); };
    // A normal component as the record stores it: n / 127 - 1 decodes it.
    auto normalByte = [](float n) { return static_cast<int>(std::lround(std::clamp((n + 1.0f) * 127.0f, 0.0f, 254.0f))); };
    auto heightByte = [](const hxBounds& box) {
        return static_cast<int>(std::clamp(box[1].z - box[0].z, 0.0f, 255.0f));
    };
    std::vector<Feature> features;
    std::vector<std::pair<int, int>> areaFeatures(n, {0, 0});
    std::vector<int> featureIndex;
    for (size_t s = 0; s < n; s++) {
        const hxBounds& box = cells[s].box;
        areaFeatures[s].first = static_cast<int>(featureIndex.size());
        for (int corner = 0; corner < 4; corner++) {
            const float x = (corner & 1) ? box[1].x : box[0].x;
            const float y = (corner & 2) ? box[1].y : box[0].y;
            bool shared = false;
            std::set<int> near;
            for (int m = 0; m < 2; m++) {
                for (int o : b.SideAt(0, m, x)) near.insert(o);
                for (int o : b.SideAt(1, m, y)) near.insert(o);
            }
            for (int o : near) {
                if (shared || o == static_cast<int>(s)) continue;
                const hxBounds& ob = cells[static_cast<size_t>(o)].box;
                shared = x >= ob[0].x && x <= ob[1].x && y >= ob[0].y && y <= ob[1].y &&
                         std::fabs(ob[0].z - box[0].z) <= STEP_HEIGHT;
            }
            if (shared) continue;
            const float inset = 16.0f;
            const float fx = (corner & 1) ? x - inset : x + inset;
            const float fy = (corner & 2) ? y - inset : y + inset;
            // Out of the corner, into the room.
            const float out = 1.0f / std::sqrt(2.0f);
            features.push_back({clamp16(fx), clamp16(fy), clamp16(box[0].z), 0, normalByte((corner & 1) ? -out : out),
                                normalByte((corner & 2) ? -out : out), heightByte(box)});
            featureIndex.push_back(static_cast<int>(features.size()) - 1);
        }
        for (int axis = 0; axis < 2; axis++) {
            const int other = axis ^ 1;
            for (int m = 0; m < 2; m++) {
                const float edge = box[m][axis];
                const float sign = m == 1 ? 1.0f : -1.0f;
                // The openings along this side: the spans other cells at walking height share.
                std::vector<std::pair<float, float>> openings;
                for (int o : b.SideAt(axis, m ^ 1, edge)) {
                    if (o == static_cast<int>(s)) continue;
                    const hxBounds& ob = cells[static_cast<size_t>(o)].box;
                    const float lo = std::max(box[0][other], ob[0][other]);
                    const float hi = std::min(box[1][other], ob[1][other]);
                    if (hi > lo && std::fabs(ob[0].z - box[0].z) <= STEP_HEIGHT) openings.emplace_back(lo, hi);
                }
                auto open = [&](float v) {
                    for (const auto& [lo, hi] : openings) {
                        if (v >= lo && v <= hi) return true;
                    }
                    return false;
                };
                for (const auto& [lo, hi] : openings) {
                    for (int end = 0; end < 2; end++) {
                        const float jamb = end == 0 ? lo : hi;
                        // Away from the opening, along the wall.
                        const float away = end == 0 ? -1.0f : 1.0f;
                        const float along = jamb + away * JAMB_INSET;
                        const float across = edge - sign * JAMB_INSET;
                        // The wall must run past the feature, and the feature stand inside the cell.
                        if (open(jamb + away * 1.0f) || open(along) || along <= box[0][other] + 16.0f ||
                            along >= box[1][other] - 16.0f || across <= box[0][axis] + 16.0f ||
                            across >= box[1][axis] - 16.0f) {
                            continue;
                        }
                        float normal[2] = {0.0f, 0.0f};
                        normal[axis] = sign;
                        float toOpening[2] = {0.0f, 0.0f};
                        toOpening[other] = -away;
                        // The feature's right hand is (normalY, -normalX).
                        const float right = toOpening[0] * normal[1] - toOpening[1] * normal[0];
                        float pos[2];
                        pos[axis] = across;
                        pos[other] = along;
                        features.push_back({clamp16(pos[0]), clamp16(pos[1]), clamp16(box[0].z),
                                            right > 0.0f ? FEATURE_RIGHT : FEATURE_LEFT, normalByte(normal[0]),
                                            normalByte(normal[1]), heightByte(box)});
                        featureIndex.push_back(static_cast<int>(features.size()) - 1);
                    }
                }
            }
        }
        areaFeatures[s].second = static_cast<int>(featureIndex.size()) - areaFeatures[s].first;
    }

    text.clear();
    Append(text, "%s \"%s\"\n\n%u\n\n", AAS_FILEID, AAS_FILEVERSION, mapCRC);
    const bool anyFly = std::any_of(cells.begin(), cells.end(), [](const hxAASBoxCell& c) { return c.fly; });
    text += "settings\n{\n\tbboxes\n\t{\n\t\t(-24 -24 0)-(24 24 82)\n\t}\n";
    text += "\tusePatches = 0\n\twriteBrushMap = 0\n\tplayerFlood = 0\n\tallowSwimReachabilities = 0\n";
    Append(text, "\tallowFlyReachabilities = %d\n", anyFly ? 1 : 0);
    text +=
        "\tgenerateAllFaces = 0\n\tgenerateTacticalFeatures = 1\n"
        "\tfileExtension = \"aas48\"\n\tgravity = (0 0 -1066)\n\tmaxStepHeight = 14\n\tmaxBarrierHeight = 32\n"
        "\tmaxWaterJumpHeight = 20\n\tmaxFallHeight = 64\n\tminFloorCos = 0.7\n\ttt_barrierJump = 100\n"
        "\ttt_startCrouching = 100\n\ttt_waterJump = 100\n\ttt_startWalkOffLedge = 100\n}\n";
    Append(text, "planes %zu {\n", b.planes.size());
    for (size_t i = 0; i < b.planes.size(); i++) {
        const hxPlane& p = b.planes[i];
        Append(text, "\t%zu ( %g %g %g %g )\n", i, D(p.a), D(p.b), D(p.c), D(p.d));
    }
    Append(text, "}\nvertices %zu {\n", b.verts.size());
    for (size_t i = 0; i < b.verts.size(); i++) {
        Append(text, "\t%zu ( %g %g %g )\n", i, D(b.verts[i].x), D(b.verts[i].y), D(b.verts[i].z));
    }
    Append(text, "}\nedges %zu {\n", b.edges.size());
    for (size_t i = 0; i < b.edges.size(); i++) Append(text, "\t%zu ( %d %d )\n", i, b.edges[i].first, b.edges[i].second);
    Append(text, "}\nedgeIndex %zu {\n", b.edgeIndex.size());
    for (size_t i = 0; i < b.edgeIndex.size(); i++) Append(text, "\t%zu ( %d )\n", i, b.edgeIndex[i]);
    Append(text, "}\nfaces %zu {\n", b.faces.size());
    for (size_t i = 0; i < b.faces.size(); i++) {
        const auto& f = b.faces[i];
        Append(text, "\t%zu ( %d %d %d %d %d %d )\n", i, f.plane, f.flags, f.numEdges, f.firstEdge, f.area0, f.area1);
    }
    Append(text, "}\nfaceIndex %zu {\n", b.faceIndex.size());
    for (size_t i = 0; i < b.faceIndex.size(); i++) Append(text, "\t%zu ( %d )\n", i, b.faceIndex[i]);
    Append(text, "}\nareas %zu {\n", n + 1);
    text += "\t0 ( 0 0 0 0 0 0 0 0 ) 0 {\n\t}\n";
    for (size_t s = 0; s < n; s++) {
        int flags = AREA_FLOOR | AREA_REACHABLE_WALK;
        if (cells[s].ledge) flags |= AREA_LEDGE;
        if (cells[s].fly) flags |= AREA_REACHABLE_FLY;
        const int contents = portalOf[s] ? AREACONTENTS_CLUSTERPORTAL : 0;
        const int clusterNum = portalOf[s] ? -portalOf[s] : cluster[s];
        const int inCluster = portalOf[s] ? 0 : clusterArea[s];
        Append(text, "\t%zu ( %d %zu %d %d %d %d %d %d ) %zu {\n", s + 1, 6, 1 + s * 6, flags, contents, clusterNum,
               inCluster, areaFeatures[s].second, areaFeatures[s].first, b.reach[s].size());
        for (const Reach& r : b.reach[s]) {
            Append(text, "\t\t%d %d (%g %g %g) (%g %g %g) %d %d\n", r.type, r.to, D(r.start.x), D(r.start.y),
                   D(r.start.z), D(r.end.x), D(r.end.y), D(r.end.z), r.edge, r.time);
        }
        text += "\t}\n";
    }
    Append(text, "}\nnodes %zu {\n", b.nodes.size());
    for (size_t i = 0; i < b.nodes.size(); i++) {
        Append(text, "\t%zu ( %d %d %d )\n", i, b.nodes[i].plane, b.nodes[i].front, b.nodes[i].back);
    }
    Append(text, "}\nportals %zu {\n\t0 ( 0 0 0 0 0 )\n", portals.size() + 1);
    for (size_t p = 0; p < portals.size(); p++) {
        Append(text, "\t%zu ( %d %d %d %d %d )\n", p + 1, portals[p].area, portals[p].c0, portals[p].c1,
               portalClusterArea[p].first, portalClusterArea[p].second);
    }
    std::vector<int> portalIndex;
    std::vector<std::pair<int, int>> clusterPortalRange(static_cast<size_t>(numClusters) + 1);
    for (int c = 1; c <= numClusters; c++) {
        clusterPortalRange[static_cast<size_t>(c)] = {static_cast<int>(portalIndex.size()),
                                                      static_cast<int>(clusterPortals[static_cast<size_t>(c)].size())};
        for (int p : clusterPortals[static_cast<size_t>(c)]) portalIndex.push_back(p);
    }
    Append(text, "}\nportalIndex %zu {\n", portalIndex.size());
    for (size_t i = 0; i < portalIndex.size(); i++) Append(text, "\t%zu ( %d )\n", i, portalIndex[i]);
    Append(text, "}\nclusters %d {\n\t0 ( 0 0 0 0 )\n", numClusters + 1);
    for (int c = 1; c <= numClusters; c++) {
        const int count = clusterCount[static_cast<size_t>(c)];
        Append(text, "\t%d ( %d %d %d %d )\n", c, count, count, clusterPortalRange[static_cast<size_t>(c)].second,
               clusterPortalRange[static_cast<size_t>(c)].first);
    }
    Append(text, "}\nfeatureIndex %zu {\n", featureIndex.size());
    for (size_t i = 0; i < featureIndex.size(); i++) Append(text, "\t%zu ( %d )\n", i, featureIndex[i]);
    Append(text, "}\nfeatures %zu {\n", features.size());
    for (size_t i = 0; i < features.size(); i++) {
        const Feature& f = features[i];
        Append(text, "\t%zu ( %d %d %d %d %d %d %d )\n", i, f.x, f.y, f.z, f.flags, f.normalX, f.normalY, f.height);
    }
    text += "}\n";
    return true;
}
