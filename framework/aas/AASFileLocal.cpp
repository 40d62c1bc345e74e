// hxAASFileLocal: reading and checking the navigation area text, linking the reachabilities,
// and the queries over the node tree.
//
// Text layout (the generator writes the same). After the header word, the version and the map
// checksum come the settings block and the sections, each "name count {" then one line per
// record beginning with its own index, then "}". The columns this reader takes:
//   planes       index ( a b c d )                      point side = a*x + b*y + c*z + d
//   vertices     index ( x y z )
//   edges        index ( v0 v1 )
//   edgeIndex    index ( signed edge )
//   faces        index ( plane flags numEdges firstEdge frontArea backArea )
//   faceIndex    index ( signed face )
//   areas        index ( numFaces firstFace flags contents cluster clusterAreaNum numFeatures
//                        firstFeature ) numReach { reach lines }
//                reach line: travelType toArea (start) (end) edgeNum travelTime
//   nodes        index ( plane frontChild backChild )   > 0 node, < 0 negated area, 0 solid
//   portals      index ( area cluster0 cluster1 clusterArea0 clusterArea1 )
//   portalIndex  index ( portal )
//   clusters     index ( numAreas numReachableAreas numPortals firstPortal )
//   featureIndex index ( feature )
//   features     index ( x y z flags byte0 byte1 bytes2and3 )   last: byte 2 + byte 3 * 256
// An area's bounds and centre come from the vertices of its faces, its ceiling is the top of its
// bounds, and its travel flags start empty. Area 0, node 0 and portal 0 are dummies.
#include "framework/aas/AASFileLocal.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "framework/Common.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The fewest characters a record line of a section can take ("0 ( 0 )" and its line end): a
// count that would need more text than is left is refused before anything is allocated.
constexpr int MIN_RECORD_CHARS = 4;

constexpr float PUSH_INSET = 0.5f;

bool InRange(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

}  // namespace

// The parse of one text; every failure ends it with the message of its kind.
struct hxAASReader {
    hxAASFileLocal& file;
    hxLexer lex;
    bool bad = false;

    hxAASReader(hxAASFileLocal& f, const char* text, int length, const char* name)
        : file(f), lex(text, length, name, LEXF_SUPPRESS_ERRORS | LEXF_SUPPRESS_WARNINGS | LEXF_NO_STRING_JOINING) {}

    int Int() {
        const int v = lex.ParseInt();
        if (lex.HadError()) bad = true;
        return v;
    }
    float Float() {
        const float v = lex.ParseFloat();
        if (lex.HadError() || !std::isfinite(v)) bad = true;
        return v;
    }
    void Require(const char* s) {
        if (!lex.RequireString(s)) bad = true;
    }
    void Vec(hxVec3& v) {
        Require("(");
        v.x = Float();
        v.y = Float();
        v.z = Float();
        Require(")");
    }
    // The count of a section, checked against the text that remains.
    int Count() {
        const int n = Int();
        const int left = static_cast<int>(file.textLength) - lex.GetFileOffset();
        if (bad || n < 0 || n > left / MIN_RECORD_CHARS) bad = true;
        Require("{");
        return bad ? 0 : n;
    }
    // Reads "index (" of record i.
    void Head(int i) {
        if (Int() != i) bad = true;
        Require("(");
    }

    bool Settings();
    bool Section(const hxToken& keyword);
    bool Areas(int count);
};

bool hxAASReader::Settings() {
    hxAASSettings& s = file.settings;
    s = hxAASSettings{};
    s.numBoundingBoxes = 0;
    Require("{");
    hxToken token;
    while (!bad) {
        if (!lex.ReadToken(&token)) return false;
        if (token == "}") break;
        if (token == "bboxes") {
            Require("{");
            while (!bad) {
                if (lex.TryString("}")) break;
                hxBounds b;
                Vec(b[0]);
                Require("-");
                Vec(b[1]);
                if (s.numBoundingBoxes >= static_cast<int>(std::size(s.boundingBoxes))) {
                    bad = true;
                    break;
                }
                s.boundingBoxes[s.numBoundingBoxes++] = b;
            }
            continue;
        }
        Require("=");
        if (token == "usePatches") s.usePatches = Int() != 0;
        else if (token == "writeBrushMap") s.writeBrushMap = Int() != 0;
        else if (token == "playerFlood") s.playerFlood = Int() != 0;
        else if (token == "allowSwimReachabilities") s.allowSwimReachabilities = Int() != 0;
        else if (token == "allowFlyReachabilities") s.allowFlyReachabilities = Int() != 0;
        else if (token == "generateAllFaces") s.generateAllFaces = Int() != 0;
        else if (token == "generateTacticalFeatures") s.generateTacticalFeatures = Int() != 0;
        else if (token == "fileExtension") {
            hxToken ext;
            if (!lex.ReadToken(&ext) || ext.type != TOKEN_STRING) bad = true;
            else s.fileExtension = ext;
        } else if (token == "gravity") {
            Vec(s.gravity);
            s.gravityDir = s.gravity;
            if (s.gravityDir.Normalize() == 0.0f) bad = true;
            s.invGravityDir = -s.gravityDir;
        } else if (token == "maxStepHeight") s.maxStepHeight = Float();
        else if (token == "maxBarrierHeight") s.maxBarrierHeight = Float();
        else if (token == "maxWaterJumpHeight") s.maxWaterJumpHeight = Float();
        else if (token == "maxFallHeight") s.maxFallHeight = Float();
        else if (token == "minFloorCos") s.minFloorCos = Float();
        else if (token == "tt_barrierJump") s.tt_barrierJump = Int();
        else if (token == "tt_startCrouching") s.tt_startCrouching = Int();
        else if (token == "tt_waterJump") s.tt_waterJump = Int();
        else if (token == "tt_startWalkOffLedge") s.tt_startWalkOffLedge = Int();
        else if (token == "debugColor") {
            Require("(");
            for (int i = 0; i < 4; i++) s.debugColor[i] = Float();
            Require(")");
        } else {
            hxLib::commonService->Warning("invalid token '%s'", token.Text());
            return false;
        }
    }
    if (bad) return false;
    if (s.numBoundingBoxes == 0) {
        hxLib::commonService->Warning("no valid bounding box");
        return false;
    }
    return true;
}

bool hxAASReader::Areas(int count) {
    file.areas.assign(static_cast<size_t>(count), hxAASArea{});
    for (int i = 0; i < count && !bad; i++) {
        hxAASArea& a = file.areas[static_cast<size_t>(i)];
        Head(i);
        a.numFaces = Int();
        a.firstFace = Int();
        const int flags = Int(), contents = Int(), cluster = Int(), clusterArea = Int();
        const int numFeatures = Int(), firstFeature = Int();
        Require(")");
        if (!InRange(flags, 0, 0xffff) || !InRange(contents, 0, 0xffff) || !InRange(cluster, INT16_MIN, INT16_MAX) ||
            !InRange(clusterArea, INT16_MIN, INT16_MAX) || !InRange(numFeatures, 0, 0xffff) ||
            !InRange(firstFeature, 0, 0xffff)) {
            bad = true;
        }
        a.flags = static_cast<uint16_t>(flags);
        a.contents = static_cast<uint16_t>(contents);
        a.cluster = static_cast<int16_t>(cluster);
        a.clusterAreaNum = static_cast<int16_t>(clusterArea);
        a.numFeatures = static_cast<uint16_t>(numFeatures);
        a.firstFeature = static_cast<uint16_t>(firstFeature);
        const int numReach = Int();
        const int left = static_cast<int>(file.textLength) - lex.GetFileOffset();
        if (bad || numReach < 0 || numReach > left / MIN_RECORD_CHARS) {
            bad = true;
            break;
        }
        Require("{");
        for (int r = 0; r < numReach && !bad; r++) {
            hxAASReachability reach;
            reach.travelType = static_cast<uint32_t>(Int());
            const int to = Int();
            if (!InRange(to, 1, count - 1) || !InRange(i, 0, INT16_MAX)) bad = true;
            reach.toAreaNum = static_cast<int16_t>(to);
            reach.fromAreaNum = static_cast<int16_t>(i);
            Vec(reach.start);
            Vec(reach.end);
            reach.edgeNum = Int();
            const int time = Int();
            if (!InRange(time, 0, 0xffff)) bad = true;
            reach.travelTime = static_cast<uint16_t>(time);
            if (reach.travelType & TFL_SPECIAL) {
                hxDict dict;
                Require("{");
                hxToken key, value;
                while (!bad && !lex.TryString("}")) {
                    if (!lex.ReadToken(&key) || key.type != TOKEN_STRING || !lex.ReadToken(&value) ||
                        value.type != TOKEN_STRING) {
                        bad = true;
                        break;
                    }
                    dict.Set(key.Text(), value.Text());
                }
                file.specialDicts.emplace_back(static_cast<int>(file.reaches.size()), dict);
            }
            file.reaches.push_back(reach);
        }
        Require("}");
    }
    return !bad;
}

bool hxAASReader::Section(const hxToken& keyword) {
    auto readInts = [this](std::vector<int>& out) {
        const int n = Count();
        out.assign(static_cast<size_t>(n), 0);
        for (int i = 0; i < n && !bad; i++) {
            Head(i);
            out[static_cast<size_t>(i)] = Int();
            Require(")");
        }
    };
    if (keyword == "planes") {
        const int n = Count();
        file.planes.assign(static_cast<size_t>(n), hxPlane(0, 0, 0, 0));
        for (int i = 0; i < n && !bad; i++) {
            Head(i);
            hxPlane& p = file.planes[static_cast<size_t>(i)];
            p.a = Float();
            p.b = Float();
            p.c = Float();
            p.d = Float();
            Require(")");
        }
    } else if (keyword == "vertices") {
        const int n = Count();
        file.vertices.assign(static_cast<size_t>(n), hxVec3(0, 0, 0));
        for (int i = 0; i < n && !bad; i++) {
            Head(i);
            hxVec3& v = file.vertices[static_cast<size_t>(i)];
            v.x = Float();
            v.y = Float();
            v.z = Float();
            Require(")");
        }
    } else if (keyword == "edges") {
        const int n = Count();
        file.edges.assign(static_cast<size_t>(n), hxAASEdge{});
        for (int i = 0; i < n && !bad; i++) {
            Head(i);
            file.edges[static_cast<size_t>(i)].vertexNum[0] = Int();
            file.edges[static_cast<size_t>(i)].vertexNum[1] = Int();
            Require(")");
        }
    } else if (keyword == "edgeIndex") {
        readInts(file.edgeIndex);
    } else if (keyword == "faces") {
        const int n = Count();
        file.faces.assign(static_cast<size_t>(n), hxAASFace{});
        for (int i = 0; i < n && !bad; i++) {
            Head(i);
            hxAASFace& f = file.faces[static_cast<size_t>(i)];
            const int plane = Int(), flags = Int();
            f.numEdges = Int();
            f.firstEdge = Int();
            const int a0 = Int(), a1 = Int();
            Require(")");
            if (!InRange(plane, 0, 0xffff) || !InRange(flags, 0, 0xffff) || !InRange(a0, 0, INT16_MAX) ||
                !InRange(a1, 0, INT16_MAX)) {
                bad = true;
            }
            f.planeNum = static_cast<uint16_t>(plane);
            f.flags = static_cast<uint16_t>(flags);
            f.areas[0] = static_cast<int16_t>(a0);
            f.areas[1] = static_cast<int16_t>(a1);
        }
    } else if (keyword == "faceIndex") {
        readInts(file.faceIndex);
    } else if (keyword == "areas") {
        const int n = Count();
        if (!bad) Areas(n);
    } else if (keyword == "nodes") {
        const int n = Count();
        file.nodes.assign(static_cast<size_t>(n), hxAASNode{});
        for (int i = 0; i < n && !bad; i++) {
            Head(i);
            const int plane = Int();
            if (!InRange(plane, 0, 0xffff)) bad = true;
            file.nodes[static_cast<size_t>(i)].planeNum = static_cast<uint16_t>(plane);
            file.nodes[static_cast<size_t>(i)].children[0] = Int();
            file.nodes[static_cast<size_t>(i)].children[1] = Int();
            Require(")");
        }
    } else if (keyword == "portals") {
        const int n = Count();
        file.portals.assign(static_cast<size_t>(n), hxAASPortal{});
        for (int i = 0; i < n && !bad; i++) {
            Head(i);
            int v[5];
            for (int& x : v) {
                x = Int();
                if (!InRange(x, 0, INT16_MAX)) bad = true;
            }
            Require(")");
            hxAASPortal& p = file.portals[static_cast<size_t>(i)];
            p.areaNum = static_cast<int16_t>(v[0]);
            p.clusters[0] = static_cast<int16_t>(v[1]);
            p.clusters[1] = static_cast<int16_t>(v[2]);
            p.clusterAreaNum[0] = static_cast<int16_t>(v[3]);
            p.clusterAreaNum[1] = static_cast<int16_t>(v[4]);
        }
    } else if (keyword == "portalIndex") {
        readInts(file.portalIndex);
    } else if (keyword == "clusters") {
        const int n = Count();
        file.clusters.assign(static_cast<size_t>(n), hxAASCluster{});
        for (int i = 0; i < n && !bad; i++) {
            Head(i);
            hxAASCluster& c = file.clusters[static_cast<size_t>(i)];
            c.numAreas = Int();
            c.numReachableAreas = Int();
            c.numPortals = Int();
            c.firstPortal = Int();
            Require(")");
        }
    } else if (keyword == "featureIndex") {
        readInts(file.featureIndex);
    } else if (keyword == "features") {
        const int n = Count();
        file.features.assign(static_cast<size_t>(n), hxAASFeature{});
        for (int i = 0; i < n && !bad; i++) {
            Head(i);
            int v[7];
            for (int& x : v) x = Int();
            Require(")");
            for (int k = 0; k < 3; k++) {
                if (!InRange(v[k], INT16_MIN, INT16_MAX)) bad = true;
            }
            if (!InRange(v[3], 0, 0xffff) || !InRange(v[4], 0, 0xff) || !InRange(v[5], 0, 0xff) ||
                !InRange(v[6], 0, 0xffff)) {
                bad = true;
            }
            hxAASFeature& f = file.features[static_cast<size_t>(i)];
            f.x = static_cast<int16_t>(v[0]);
            f.y = static_cast<int16_t>(v[1]);
            f.z = static_cast<int16_t>(v[2]);
            f.flags = static_cast<uint16_t>(v[3]);
            f.bytes[0] = static_cast<uint8_t>(v[4]);
            f.bytes[1] = static_cast<uint8_t>(v[5]);
            f.bytes[2] = static_cast<uint8_t>(v[6] & 0xff);
            f.bytes[3] = static_cast<uint8_t>(v[6] >> 8);
        }
    } else {
        hxLib::commonService->Warning("hxAASFileLocal::Load: bad token \"%s\"", keyword.Text());
        return false;
    }
    if (!bad) Require("}");
    return true;
}

namespace {

// A signed index entry: not INT_MIN (its negation is undefined) and its magnitude below count.
bool SignedRefOk(int value, size_t count) {
    return value != INT_MIN && static_cast<size_t>(std::abs(value)) < count;
}

bool RangeOk(int64_t first, int64_t num, size_t count) {
    return first >= 0 && num >= 0 && first + num <= static_cast<int64_t>(count);
}

}  // namespace

hxAASFileLocal::LoadResult hxAASFileLocal::Load(const char* fileName, const char* text, int length,
                                                unsigned mapFileCRC, bool allowOld) {
    *this = hxAASFileLocal{};
    name = fileName;
    textLength = length;
    hxAASReader reader(*this, text, length, fileName);
    hxLexer& lex = reader.lex;
    hxCommon* common = hxLib::commonService;

    hxToken token;
    if (!lex.ReadToken(&token) || token != AAS_FILEID) {
        common->Warning("Not an AAS file: '%s'", fileName);
        return LoadResult::NotAAS;
    }
    if (!lex.ReadToken(&token) || token != AAS_FILEVERSION) {
        common->Warning("AAS file '%s' has version %s instead of %s", fileName, token.Text(), AAS_FILEVERSION);
        return LoadResult::BadVersion;
    }
    // The checksum is a plain unsigned number of up to ten digits.
    if (!lex.ReadToken(&token) || token.type != TOKEN_NUMBER || !(token.subtype & NUMBER_INTEGER) ||
        token.Length() > 10 || std::strtoull(token.Text(), nullptr, 10) > UINT32_MAX) {
        common->Warning("AAS file '%s' has no map file CRC", fileName);
        return LoadResult::NoCRC;
    }
    crc = static_cast<unsigned>(std::strtoull(token.Text(), nullptr, 10));
    if (crc != mapFileCRC) {
        common->Warning("AAS file '%s' is out of date", fileName);
        if (!allowOld) return LoadResult::OutOfDate;
        common->Warning("Using out of date AAS file anyway.");
        outOfDate = true;
    }

    auto invalid = [&]() {
        common->Warning("error loading %s (invalid data).\n", fileName);
        return LoadResult::InvalidData;
    };
    if (!lex.ReadToken(&token) || token != "settings" || !reader.Settings()) {
        if (!reader.bad && token != "settings") {
            common->Warning("hxAASFileLocal::Load: bad token \"%s\"", token.Text());
            return LoadResult::BadToken;
        }
        return reader.bad ? invalid() : LoadResult::InvalidData;
    }
    while (lex.ReadToken(&token)) {
        if (!reader.Section(token)) return LoadResult::BadToken;
        if (reader.bad) return invalid();
    }
    if (lex.HadError()) return invalid();
    if (!Validate()) return invalid();
    // An area's outgoing count is bounded here only by the text; the routing, which numbers them
    // in one byte, refuses an area with more than MAX_REACH_PER_AREA with the game's error.
    LinkReachabilities();
    FlattenTree();
    return LoadResult::Ok;
}

bool hxAASFileLocal::Validate() {
    // Every array with a dummy entry 0 has it.
    if (areas.empty() || nodes.empty() || portals.empty() || planes.empty()) return false;
    if (areas.size() > static_cast<size_t>(INT16_MAX) + 1) return false;
    for (const hxAASEdge& e : edges) {
        for (int v : e.vertexNum) {
            if (v < 0 || static_cast<size_t>(v) >= vertices.size()) return false;
        }
    }
    for (int e : edgeIndex) {
        if (!SignedRefOk(e, edges.size())) return false;
    }
    for (const hxAASFace& f : faces) {
        if (f.planeNum >= planes.size() || !RangeOk(f.firstEdge, f.numEdges, edgeIndex.size())) return false;
        for (int a : f.areas) {
            if (static_cast<size_t>(a) >= areas.size()) return false;
        }
    }
    for (int f : faceIndex) {
        if (!SignedRefOk(f, faces.size())) return false;
    }
    for (size_t i = 0; i < areas.size(); i++) {
        hxAASArea& a = areas[i];
        if (!RangeOk(a.firstFace, a.numFaces, faceIndex.size())) return false;
        if (!RangeOk(a.firstFeature, a.numFeatures, featureIndex.size())) return false;
        if (a.cluster >= 0 ? static_cast<size_t>(a.cluster) >= clusters.size()
                           : static_cast<size_t>(-a.cluster) >= portals.size()) {
            return false;
        }
        a.bounds.Clear();
        hxVec3 sum(0, 0, 0);
        int count = 0;
        for (int j = 0; j < a.numFaces; j++) {
            const hxAASFace& f = faces[static_cast<size_t>(std::abs(faceIndex[static_cast<size_t>(a.firstFace + j)]))];
            for (int k = 0; k < f.numEdges; k++) {
                const hxAASEdge& e =
                    edges[static_cast<size_t>(std::abs(edgeIndex[static_cast<size_t>(f.firstEdge + k)]))];
                for (int v : e.vertexNum) {
                    a.bounds.AddPoint(vertices[static_cast<size_t>(v)]);
                    sum += vertices[static_cast<size_t>(v)];
                    count++;
                }
            }
        }
        if (count == 0) {
            a.bounds.Zero();
            a.center.Zero();
        } else {
            a.center = sum * (1.0f / static_cast<float>(count));
        }
        a.ceiling = a.bounds[1].z;
    }
    for (const hxAASReachability& r : reaches) {
        if (!SignedRefOk(r.edgeNum, edges.size())) return false;
    }
    for (const hxAASPortal& p : portals) {
        if (static_cast<size_t>(p.areaNum) >= areas.size()) return false;
        for (int c : p.clusters) {
            if (static_cast<size_t>(c) >= clusters.size()) return false;
        }
    }
    for (int p : portalIndex) {
        if (p < 0 || static_cast<size_t>(p) >= portals.size()) return false;
    }
    for (const hxAASCluster& c : clusters) {
        if (c.numAreas < 0 || c.numReachableAreas < 0 || c.numReachableAreas > c.numAreas ||
            static_cast<size_t>(c.numAreas) > areas.size() || !RangeOk(c.firstPortal, c.numPortals, portalIndex.size())) {
            return false;
        }
    }
    for (int f : featureIndex) {
        if (f < 0 || static_cast<size_t>(f) >= features.size()) return false;
    }
    return CheckTree();
}

// The tree must be a tree: each node reached once from node 1, with children in range and a
// bounded depth, so every descent ends.
bool hxAASFileLocal::CheckTree() {
    for (const hxAASNode& n : nodes) {
        if (n.planeNum >= planes.size()) return false;
        for (int c : n.children) {
            if (c == INT_MIN) return false;
            if (c > 0 && static_cast<size_t>(c) >= nodes.size()) return false;
            if (c < 0 && static_cast<size_t>(-c) >= areas.size()) return false;
        }
    }
    maxTreeDepth = 0;
    if (nodes.size() < 2) return true;
    std::vector<uint8_t> seen(nodes.size(), 0);
    struct Entry {
        int node;
        int depth;
    };
    std::vector<Entry> stack{{1, 1}};
    seen[1] = 1;
    while (!stack.empty()) {
        const Entry e = stack.back();
        stack.pop_back();
        if (e.depth > AAS_MAX_TREE_DEPTH) return false;
        if (e.depth > maxTreeDepth) maxTreeDepth = e.depth;
        for (int c : nodes[static_cast<size_t>(e.node)].children) {
            if (c <= 0) continue;
            if (seen[static_cast<size_t>(c)]) return false;
            seen[static_cast<size_t>(c)] = 1;
            stack.push_back({c, e.depth + 1});
        }
    }
    return true;
}

// For finite points, n.p + d with n = +-e_k and finite d has the sign of +-p_k + d exactly
// (the zero terms add nothing, and a sum of two floats is 0 only when they cancel), so the
// comparison takes the same side as the plane's Distance, to the bit. Nodes no descent reaches
// are left out.
void hxAASFileLocal::FlattenTree() {
    tree.clear();
    startGrid.clear();
    if (nodes.size() < 2) return;
    auto solidSide = [this](int n) {
        const int32_t* c = nodes[static_cast<size_t>(n)].children;
        return (c[0] == 0) != (c[1] == 0);
    };
    auto onward = [this](int n) {
        const int32_t* c = nodes[static_cast<size_t>(n)].children;
        return c[0] != 0 ? c[0] : c[1];
    };
    // Old node numbers in their new places, runs kept whole, the front child first.
    std::vector<int> order{0};
    std::vector<int> placed(nodes.size(), 0);
    std::vector<uint8_t> chain(nodes.size(), 0);
    std::vector<int> pending{1};
    std::vector<int> run;
    while (!pending.empty()) {
        int n = pending.back();
        pending.pop_back();
        if (solidSide(n)) {
            run.assign(1, n);
            while (run.size() < 255 && onward(run.back()) > 0 && solidSide(onward(run.back()))) {
                run.push_back(onward(run.back()));
            }
            for (size_t i = 0; i < run.size(); i++) {
                placed[static_cast<size_t>(run[i])] = static_cast<int>(order.size());
                chain[static_cast<size_t>(run[i])] = static_cast<uint8_t>(run.size() - i);
                order.push_back(run[i]);
            }
            if (onward(run.back()) > 0) pending.push_back(onward(run.back()));
            continue;
        }
        placed[static_cast<size_t>(n)] = static_cast<int>(order.size());
        order.push_back(n);
        for (int side : {1, 0}) {
            const int child = nodes[static_cast<size_t>(n)].children[side];
            if (child > 0) pending.push_back(child);
        }
    }
    tree.resize(order.size());
    tree[0] = {0.0f, 0, 6, 0, {0, 0}};
    for (size_t i = 1; i < order.size(); i++) {
        const hxAASNode& node = nodes[static_cast<size_t>(order[i])];
        const hxPlane& p = planes[node.planeNum];
        const float n[3] = {p.a, p.b, p.c};
        uint8_t kind = 6;
        for (int k = 0; k < 3 && std::isfinite(p.d); k++) {
            if (n[(k + 1) % 3] != 0.0f || n[(k + 2) % 3] != 0.0f) continue;
            if (n[k] == 1.0f) kind = static_cast<uint8_t>(k + 3);   // back when p_k + d < 0, that is -p_k > d
            if (n[k] == -1.0f) kind = static_cast<uint8_t>(k);      // back when -p_k + d < 0, that is p_k > d
        }
        int32_t children[2];
        for (int side = 0; side < 2; side++) {
            const int32_t c = node.children[side];
            children[side] = c > 0 ? placed[static_cast<size_t>(c)] : c;
        }
        tree[i] = {p.d, node.planeNum, kind, chain[static_cast<size_t>(order[i])], {children[0], children[1]}};
    }
    BuildStartGrid();
}

// The cells' boxes overlap by a sixteenth of a cell, so a point that rounding puts in the cell
// beside its own still lies in the box its cell was built for; one outside every box it could
// be put in starts at the root.
void hxAASFileLocal::BuildStartGrid() {
    startGrid.clear();
    if (tree.size() < 2 || areas.size() < 2) return;
    hxBounds all;
    all.Clear();
    for (size_t i = 1; i < areas.size(); i++) {
        all.AddPoint(areas[i].bounds[0]);
        all.AddPoint(areas[i].bounds[1]);
    }
    float extent[3];
    for (int k = 0; k < 3; k++) {
        extent[k] = all[1][k] - all[0][k];
        if (!std::isfinite(all[0][k]) || !(extent[k] >= 0.0f) || extent[k] > 1e9f) return;
    }
    // About eight cells per area, at most a million, cubes where the extents allow.
    const double target = std::min(8.0 * static_cast<double>(areas.size()), 1048576.0);
    double volume = 1.0;
    int flat = 0;
    for (float e : extent) {
        if (e > 0.0f) volume *= static_cast<double>(e);
        else flat++;
    }
    double side = std::pow(volume / target, 1.0 / static_cast<double>(3 - std::min(flat, 2)));
    size_t total = 0;
    // A thin axis makes the cubes small: grow them until the count stays near the aim.
    for (int round = 0; round < 200 && (total == 0 || static_cast<double>(total) > 2.0 * target + 64.0); round++) {
        total = 1;
        for (int k = 0; k < 3; k++) {
            const double n = extent[k] > 0.0f && side > 0.0 ? std::ceil(static_cast<double>(extent[k]) / side) : 1.0;
            gridCells[k] = static_cast<int>(std::clamp(n, 1.0, 1024.0));
            total *= static_cast<size_t>(gridCells[k]);
        }
        side *= 1.25;
    }
    for (int k = 0; k < 3; k++) {
        const float size = extent[k] > 0.0f ? extent[k] / static_cast<float>(gridCells[k]) : 1.0f;
        gridOrigin[k] = all[0][k];
        gridScale[k] = 1.0f / size;
        cellLow[k].resize(static_cast<size_t>(gridCells[k]));
        cellHigh[k].resize(static_cast<size_t>(gridCells[k]));
        for (int i = 0; i < gridCells[k]; i++) {
            cellLow[k][static_cast<size_t>(i)] = all[0][k] + size * static_cast<float>(i) - size * 0.0625f;
            cellHigh[k][static_cast<size_t>(i)] = all[0][k] + size * static_cast<float>(i + 1) + size * 0.0625f;
        }
    }
    startGrid.resize(total);
    size_t cell = 0;
    for (int z = 0; z < gridCells[2]; z++) {
        for (int y = 0; y < gridCells[1]; y++) {
            for (int x = 0; x < gridCells[0]; x++, cell++) {
                const int at[3] = {x, y, z};
                float low[6], high[6];   // the range of each compared coordinate over the box
                for (int k = 0; k < 3; k++) {
                    low[k] = cellLow[k][static_cast<size_t>(at[k])];
                    high[k] = cellHigh[k][static_cast<size_t>(at[k])];
                    low[k + 3] = -high[k];
                    high[k + 3] = -low[k];
                }
                int nodeNum = 1;
                int32_t entry = 1;
                for (;;) {
                    const TreeNode& node = tree[static_cast<size_t>(nodeNum)];
                    entry = nodeNum;
                    if (node.kind >= 6) break;
                    int child;
                    if (low[node.kind] > node.value) child = node.children[1];
                    else if (high[node.kind] <= node.value) child = node.children[0];
                    else break;
                    if (child <= 0) {
                        entry = child;
                        break;
                    }
                    nodeNum = child;
                }
                startGrid[cell] = entry;
            }
        }
    }
}

void hxAASFileLocal::LinkReachabilities() {
    for (hxAASArea& a : areas) {
        a.reach = nullptr;
        a.rev_reach = nullptr;
    }
    // Outgoing lists keep the file's order; incoming lists take the reverse of it.
    std::vector<hxAASReachability*> last(areas.size(), nullptr);
    for (hxAASReachability& r : reaches) {
        hxAASArea& from = areas[static_cast<size_t>(r.fromAreaNum)];
        if (last[static_cast<size_t>(r.fromAreaNum)] == nullptr) from.reach = &r;
        else last[static_cast<size_t>(r.fromAreaNum)]->next = &r;
        last[static_cast<size_t>(r.fromAreaNum)] = &r;
        hxAASArea& to = areas[static_cast<size_t>(r.toAreaNum)];
        r.rev_next = to.rev_reach;
        to.rev_reach = &r;
    }
}

// ---- writes that routing needs ----

void hxAASFileLocal::SetPortalTravelLimit(int portalNum, int travelTime) {
    if (portalNum <= 0 || static_cast<size_t>(portalNum) >= portals.size()) return;
    portals[static_cast<size_t>(portalNum)].maxAreaTravelTime =
        static_cast<uint16_t>(travelTime < 0 ? 0 : (travelTime > 0xffff ? 0xffff : travelTime));
}

void hxAASFileLocal::AddAreaTravelFlag(int areaNum, int flag) {
    if (areaNum <= 0 || static_cast<size_t>(areaNum) >= areas.size()) return;
    areas[static_cast<size_t>(areaNum)].travelFlags |= static_cast<uint32_t>(flag);
}

void hxAASFileLocal::RemoveAreaTravelFlag(int areaNum, int flag) {
    if (areaNum <= 0 || static_cast<size_t>(areaNum) >= areas.size()) return;
    areas[static_cast<size_t>(areaNum)].travelFlags &= ~static_cast<uint32_t>(flag);
}

// ---- queries ----

hxVec3 hxAASFileLocal::EdgeMidpoint(int edgeNum) const {
    if (!SignedRefOk(edgeNum, edges.size())) return hxVec3(0, 0, 0);
    const hxAASEdge& e = edges[static_cast<size_t>(std::abs(edgeNum))];
    return (vertices[static_cast<size_t>(e.vertexNum[0])] + vertices[static_cast<size_t>(e.vertexNum[1])]) * 0.5f;
}

// A point on a plane goes to the front child; a point with a coordinate that is not finite is
// measured against the planes as written.
int hxAASFileLocal::AreaAtPointByPlanes(const hxVec3& point) const {
    int nodeNum = nodes.size() > 1 ? 1 : 0;
    while (nodeNum > 0) {
        const hxAASNode& node = nodes[static_cast<size_t>(nodeNum)];
        const int child = node.children[planes[node.planeNum].Distance(point) >= 0.0f ? 0 : 1];
        if (child < 0) return -child;
        nodeNum = child;
    }
    return 0;
}

int hxAASFileLocal::AreaAtPoint(const hxVec3& point) const {
    if (tree.size() < 2) return 0;
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return AreaAtPointByPlanes(point);
    const float coords[6] = {point.x, point.y, point.z, -point.x, -point.y, -point.z};
    const TreeNode* nodes0 = tree.data();
    int nodeNum = 1;
    if (!startGrid.empty()) {
        size_t cell = 0, stride = 1;
        bool inside = true;
        for (int k = 0; k < 3 && inside; k++) {
            const float t = (coords[k] - gridOrigin[k]) * gridScale[k];
            if (!(t >= 0.0f && t < static_cast<float>(gridCells[k]))) {
                inside = false;
                break;
            }
            const int i = std::min(static_cast<int>(t), gridCells[k] - 1);
            inside = coords[k] >= cellLow[k][static_cast<size_t>(i)] && coords[k] <= cellHigh[k][static_cast<size_t>(i)];
            cell += static_cast<size_t>(i) * stride;
            stride *= static_cast<size_t>(gridCells[k]);
        }
        if (inside) {
            const int32_t entry = startGrid[cell];
            if (entry <= 0) return -entry;
            nodeNum = entry;
        }
    }
    auto back = [&](const TreeNode& node) {
        return node.kind < 6 ? coords[node.kind] > node.value : !(planes[node.planeNum].Distance(point) >= 0.0f);
    };
    for (;;) {
        const TreeNode* node = nodes0 + nodeNum;
        int child;
        if (node->chain == 0) {
            child = node->children[back(*node) ? 1 : 0];
        } else {
            // Each node of a run ends in solid on one side, so the point is in solid when any of
            // them sends it there, whichever is asked first: the tests need not wait on each other.
            bool solid = false;
            const int count = node->chain;
            for (int i = 0; i < count; i++) solid |= node[i].children[back(node[i]) ? 1 : 0] == 0;
            if (solid) return 0;
            const TreeNode& last = node[count - 1];
            child = last.children[0] != 0 ? last.children[0] : last.children[1];
        }
        if (child <= 0) return -child;
        nodeNum = child;
    }
}

namespace {

bool AreaUsable(const hxAASArea& a, int areaFlags, int excludeTravelFlags) {
    return (a.flags & areaFlags) != 0 && (a.travelFlags & static_cast<uint32_t>(excludeTravelFlags)) == 0;
}

}  // namespace

// The area under the origin when it qualifies, else the qualifying area whose bounds lie
// nearest to the origin among those that touch the agent's box around it.
int hxAASFileLocal::ReachableAreaAtPoint(const hxVec3& origin, const hxBounds& bounds, int areaFlags,
                                         int excludeTravelFlags) const {
    const int at = AreaAtPoint(origin);
    if (at > 0 && AreaUsable(areas[static_cast<size_t>(at)], areaFlags, excludeTravelFlags)) return at;
    const hxBounds box = bounds + origin;
    int best = 0;
    float bestDist = 0.0f;
    for (size_t i = 1; i < areas.size(); i++) {
        const hxAASArea& a = areas[i];
        if (!AreaUsable(a, areaFlags, excludeTravelFlags) || !a.bounds.IntersectsBounds(box)) continue;
        const float d = a.bounds.ShortestDistance(origin);
        if (best == 0 || d < bestDist) {
            best = static_cast<int>(i);
            bestDist = d;
        }
    }
    return best;
}

int hxAASFileLocal::ReachableAreaInBounds(const hxBounds& bounds, int areaFlags, int excludeTravelFlags) const {
    for (size_t i = 1; i < areas.size(); i++) {
        const hxAASArea& a = areas[i];
        if (AreaUsable(a, areaFlags, excludeTravelFlags) && a.bounds.IntersectsBounds(bounds)) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// Into the area's bounds, then in front of each face plane that faces into the area.
void hxAASFileLocal::PushPointIntoArea(int areaNum, hxVec3& point) const {
    if (areaNum <= 0 || static_cast<size_t>(areaNum) >= areas.size()) return;
    const hxAASArea& a = areas[static_cast<size_t>(areaNum)];
    if (a.numFaces == 0) return;
    // A point left on a shared side could descend into the neighbour, so it goes a little
    // inside wherever the area is wide enough.
    for (int k = 0; k < 3; k++) {
        const float inset = a.bounds[1][k] - a.bounds[0][k] > 2.0f * PUSH_INSET ? PUSH_INSET : 0.0f;
        if (point[k] < a.bounds[0][k] + inset) point[k] = a.bounds[0][k] + inset;
        if (point[k] > a.bounds[1][k] - inset) point[k] = a.bounds[1][k] - inset;
    }
    for (int j = 0; j < a.numFaces; j++) {
        const hxAASFace& f = faces[static_cast<size_t>(std::abs(faceIndex[static_cast<size_t>(a.firstFace + j)]))];
        hxPlane p = planes[f.planeNum];
        // The area lies on the plane's front when it is the face's first area.
        if (f.areas[0] != areaNum) p = hxPlane(-p.a, -p.b, -p.c, -p.d);
        const float d = p.Distance(point);
        if (d < 0.0f) point -= p.Normal() * (d - PUSH_INSET);
    }
}

// Walks the tree along the segment, front side first, keeping the pieces still to visit on a
// bounded stack. Stops at solid, at an area with one of the trace's area flags or travel flags,
// or when the stack would overflow; returns true when it stopped before the end.
bool hxAASFileLocal::TraceAreas(hxAASTrace& trace, const hxVec3& start, const hxVec3& end) const {
    struct Piece {
        int node;
        hxVec3 start;
        hxVec3 end;
        int planeNum;
    };
    Piece stack[AAS_TRACE_STACK];
    int depth = 0;
    trace.numAreas = 0;
    trace.lastAreaNum = 0;
    trace.blockingAreaNum = 0;
    trace.planeNum = 0;
    trace.fraction = 1.0f;
    trace.endpos = end;
    const hxVec3 delta = end - start;
    const float length = delta.Length();
    auto stopAt = [&](const hxVec3& p, int planeNum) {
        trace.endpos = p;
        trace.planeNum = planeNum;
        trace.fraction = length > 0.0f ? (p - start).Length() / length : 0.0f;
        if (trace.fraction > 1.0f) trace.fraction = 1.0f;
        return true;
    };
    stack[depth++] = {nodes.size() > 1 ? 1 : 0, start, end, 0};
    while (depth > 0) {
        const Piece piece = stack[--depth];
        if (piece.node <= 0) {
            const int areaNum = -piece.node;
            if (areaNum == 0) {
                if (trace.getOutOfSolid && (piece.start - start).LengthSqr() == 0.0f) continue;
                return stopAt(piece.start, piece.planeNum);
            }
            if (trace.lastAreaNum != areaNum) {
                if (trace.areas != nullptr || trace.points != nullptr) {
                    if (trace.numAreas < trace.maxAreas) {
                        if (trace.areas != nullptr) trace.areas[trace.numAreas] = areaNum;
                        if (trace.points != nullptr) trace.points[trace.numAreas] = piece.start;
                        trace.numAreas++;
                    }
                } else {
                    trace.numAreas++;
                }
            }
            trace.lastAreaNum = areaNum;
            const hxAASArea& a = areas[static_cast<size_t>(areaNum)];
            if ((a.flags & trace.flags) != 0 || (a.travelFlags & static_cast<uint32_t>(trace.travelFlags)) != 0) {
                trace.blockingAreaNum = areaNum;
                return stopAt(piece.start, piece.planeNum);
            }
            continue;
        }
        const hxAASNode& node = nodes[static_cast<size_t>(piece.node)];
        const hxPlane& plane = planes[node.planeNum];
        const float d1 = plane.Distance(piece.start);
        const float d2 = plane.Distance(piece.end);
        if (depth + 2 > AAS_TRACE_STACK) {
            hxLib::commonService->Printf("hxAASFileLocal::Trace: stack overflow\n");
            return stopAt(piece.start, piece.planeNum);
        }
        if (d1 >= 0.0f && d2 >= 0.0f) {
            stack[depth++] = {node.children[0], piece.start, piece.end, piece.planeNum};
        } else if (d1 < 0.0f && d2 < 0.0f) {
            stack[depth++] = {node.children[1], piece.start, piece.end, piece.planeNum};
        } else {
            const float t = d1 / (d1 - d2);
            const hxVec3 mid = piece.start + (piece.end - piece.start) * t;
            const int nearSide = d1 >= 0.0f ? 0 : 1;
            // The far piece goes below the near one so the near one is visited first.
            stack[depth++] = {node.children[nearSide ^ 1], mid, piece.end, node.planeNum};
            stack[depth++] = {node.children[nearSide], piece.start, mid, piece.planeNum};
        }
    }
    return false;
}

void hxAASFileLocal::PrintFileInfo() const {
    int reachable = 0;
    for (size_t i = 1; i < areas.size(); i++) {
        if ((areas[i].flags & 0xff) > 63) reachable++;
    }
    // The largest routing cache is that of a cluster's every area: a travel time per area.
    int64_t maxCache = 0;
    for (const hxAASCluster& c : clusters) {
        const int64_t bytes = static_cast<int64_t>(c.numReachableAreas) * 2;
        if (bytes > maxCache) maxCache = bytes;
    }
    hxCommon* common = hxLib::commonService;
    common->Printf("%6d KB file size\n", textLength / 1024);
    common->Printf("%6d areas\n", AreaCount());
    common->Printf("%6d max tree depth\n", maxTreeDepth);
    common->Printf("%6d reachable areas\n", reachable);
    common->Printf("%6d reachabilities\n", ReachabilityCount());
    common->Printf("%6d KB max routing cache\n", static_cast<int>((maxCache * static_cast<int64_t>(clusters.size())) / 1024));
}

int hxAASFileLocal::FileMemorySize() const {
    const size_t bytes = planes.size() * sizeof(hxPlane) + vertices.size() * sizeof(hxVec3) +
                         edges.size() * sizeof(hxAASEdge) + edgeIndex.size() * sizeof(int) +
                         faces.size() * sizeof(hxAASFace) + faceIndex.size() * sizeof(int) +
                         areas.size() * sizeof(hxAASArea) + reaches.size() * sizeof(hxAASReachability) +
                         nodes.size() * sizeof(hxAASNode) + tree.size() * sizeof(TreeNode) +
                         startGrid.size() * sizeof(int32_t) +
                         (cellLow[0].size() + cellLow[1].size() + cellLow[2].size()) * 2 * sizeof(float) +
                         portals.size() * sizeof(hxAASPortal) +
                         portalIndex.size() * sizeof(int) + clusters.size() * sizeof(hxAASCluster) +
                         featureIndex.size() * sizeof(int) + features.size() * sizeof(hxAASFeature);
    return bytes > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(bytes);
}

// A file let through out of date still answers to the map it was loaded for.
bool hxAASFileLocal::FailsMapCheck(unsigned mapFileCRC) const {
    return crc != mapFileCRC && !outOfDate;
}

const hxDict* hxAASFileLocal::GetReachabilitySpecialDict(const hxAASReachability* reach) const {
    if (reach == nullptr || !(reach->travelType & TFL_SPECIAL)) {
        hxLib::commonService->Warning("GetReachabilitySpecialDict: reachability does not have TFL_SPECIAL set");
        return nullptr;
    }
    const ptrdiff_t index = reach - reaches.data();
    for (const auto& entry : specialDicts) {
        if (entry.first == index) return &entry.second;
    }
    return nullptr;
}
