// The navigation file reader: a compiled arena loads and answers point queries; every broken
// header, section and record is refused with its message and no file.
#include "framework/aas/AASFileLocal.h"
#include "tests/support/AASMaps.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr unsigned CRC = 12345;
const char* const NAME = "maps/mp/arena.aas48";

// Replaces record `index` of section `section` with `record` (the part after the index).
std::string ReplaceRecord(std::string text, const std::string& section, int index, const std::string& record) {
    const size_t at = text.find("\n" + section + " ");
    if (at == std::string::npos) return text;
    const std::string head = "\n\t" + std::to_string(index) + " (";
    const size_t line = text.find(head, at);
    const size_t end = text.find('\n', line + 1);
    text.replace(line + 1, end - line - 1, "\t" + std::to_string(index) + " " + record);
    return text;
}

std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

struct LoadOutcome {
    hxAASFileLocal::LoadResult result;
    std::string warnings;
};

LoadOutcome Load(hxAASFileLocal& file, const std::string& text, unsigned crc = CRC, bool allowOld = false) {
    TestCommon().Clear();
    const auto result = file.Load(NAME, text.c_str(), static_cast<int>(text.size()), crc, allowOld);
    std::string all;
    for (const std::string& w : TestCommon().warnings) all += w + "|";
    return {result, all};
}

class AASFileTest : public ::testing::Test {
protected:
    std::string arena = AASCompileText(AASArenaCells(), CRC);
    hxAASFileLocal file;
};

TEST_F(AASFileTest, CompiledArenaLoadsWithLinkedReachabilities) {
    ASSERT_EQ(Load(file, arena).result, hxAASFileLocal::LoadResult::Ok) << TestCommon().warnings.size();
    EXPECT_EQ(file.AreaCount(), 6);
    EXPECT_EQ(file.MapChecksum(), CRC);
    EXPECT_FALSE(file.FailsMapCheck(CRC));
    EXPECT_TRUE(file.FailsMapCheck(CRC + 1));
    EXPECT_EQ(file.ClusterCount(), 3);   // dummy and the two rooms
    EXPECT_EQ(file.PortalCount(), 2);
    EXPECT_EQ(file.AreaAt(2).cluster, -1);
    EXPECT_EQ(file.AreaAt(2).contents, AREACONTENTS_CLUSTERPORTAL);
    EXPECT_NE(file.AreaAt(1).cluster, file.AreaAt(3).cluster);
    EXPECT_EQ(file.AreaAt(5).bounds[0].z, 48.0f);
    EXPECT_EQ(file.AreaAt(5).ceiling, 256.0f);
    // Every reachability is in its source's outgoing list and its target's incoming list.
    int out = 0, in = 0;
    for (int a = 1; a < file.AreaCount(); a++) {
        for (const hxAASReachability* r = file.AreaAt(a).reach; r; r = r->next, out++) {
            EXPECT_EQ(r->fromAreaNum, a);
            EXPECT_EQ(file.AreaAtPoint(r->start), a);
            EXPECT_EQ(file.AreaAtPoint(r->end), r->toAreaNum);
        }
        for (const hxAASReachability* r = file.AreaAt(a).rev_reach; r; r = r->rev_next, in++) EXPECT_EQ(r->toAreaNum, a);
    }
    EXPECT_EQ(out, file.ReachabilityCount());
    EXPECT_EQ(in, file.ReachabilityCount());
    // Up the platform is a jump, down is a walk off the ledge.
    bool jump = false, fall = false;
    for (const hxAASReachability* r = file.AreaAt(3).reach; r; r = r->next) jump |= r->toAreaNum == 4 && r->travelType == TFL_JUMP;
    for (const hxAASReachability* r = file.AreaAt(4).reach; r; r = r->next) {
        fall |= r->toAreaNum == 3 && r->travelType == TFL_WALKOFFLEDGE;
    }
    EXPECT_TRUE(jump);
    EXPECT_TRUE(fall);
    EXPECT_GT(file.FeatureCount(), 0);
}

// The compiled arena's cover: beside the door, each room has a feature per jamb with its normal
// out through the wall toward the other room, open on the hand the door lies to; the rooms'
// inside corners carry no flag, so no search takes them, and the ledge (too high a step) opens
// nothing.
TEST_F(AASFileTest, CompiledArenaHasCoverBesideTheDoorOnBothSides) {
    ASSERT_EQ(Load(file, arena).result, hxAASFileLocal::LoadResult::Ok);
    constexpr int LEFT = 0x02, RIGHT = 0x04;
    struct Cover {
        int area, x, y, flags;
        float normalX;
    } expected[] = {
        // Room A faces +x, where left is +y: the door lies left of the feature below it.
        {1, -96, -96, LEFT, 1.0f},
        {1, -96, 96, RIGHT, 1.0f},
        // Room B faces -x, where left is -y.
        {3, 96, -96, RIGHT, -1.0f},
        {3, 96, 96, LEFT, -1.0f},
    };
    std::vector<const hxAASFeature*> flagged;
    int bare = 0;
    for (int a = 1; a < file.AreaCount(); a++) {
        const hxAASArea& area = file.AreaAt(a);
        for (int i = 0; i < area.numFeatures; i++) {
            const hxAASFeature& f = file.FeatureAt(file.FeatureIndexAt(area.firstFeature + i));
            if (f.flags == 0) {
                bare++;
                continue;
            }
            // The area a feature is listed under holds it.
            EXPECT_EQ(file.AreaAtPoint(hxVec3(f.x, f.y, f.z + 1.0f)), a) << f.x << " " << f.y;
            flagged.push_back(&f);
        }
    }
    EXPECT_EQ(bare, 4 + 4 + 4) << "the outer corners of the rooms, the ledge lip and the platform";
    ASSERT_EQ(flagged.size(), std::size(expected));
    for (const Cover& c : expected) {
        const hxAASFeature* found = nullptr;
        for (const hxAASFeature* f : flagged) {
            if (f->x == c.x && f->y == c.y) found = f;
        }
        ASSERT_NE(found, nullptr) << c.x << " " << c.y;
        EXPECT_EQ(file.AreaAtPoint(hxVec3(c.x, c.y, 1.0f)), c.area);
        EXPECT_EQ(found->flags, c.flags) << c.x << " " << c.y;
        EXPECT_NEAR(found->bytes[0] / 127.0f - 1.0f, c.normalX, 1e-6f);
        EXPECT_NEAR(found->bytes[1] / 127.0f - 1.0f, 0.0f, 1e-6f);
        EXPECT_EQ(found->bytes[2], 255) << "the rooms' walls stand to the ceiling";
    }
}

TEST_F(AASFileTest, PointQueries) {
    ASSERT_EQ(Load(file, arena).result, hxAASFileLocal::LoadResult::Ok);
    struct Case {
        hxVec3 point;
        int area;
    } cases[] = {
        {hxVec3(-300, 0, 10), 1}, {hxVec3(0, 0, 10), 2},   {hxVec3(100, 0, 10), 3},  {hxVec3(264, 0, 60), 4},
        {hxVec3(400, 0, 60), 5},  {hxVec3(0, 200, 10), 0}, {hxVec3(400, 0, 10), 0},  {hxVec3(0, 0, -5), 0},
        {hxVec3(-64, 0, 10), 2},  // a point on a shared side goes to the cell in front
    };
    for (const Case& c : cases) EXPECT_EQ(file.AreaAtPoint(c.point), c.area) << c.point.x << " " << c.point.y;

    const hxBounds agent(hxVec3(-24, -24, 0), hxVec3(24, 24, 82));
    EXPECT_EQ(file.ReachableAreaAtPoint(hxVec3(0, 80, 10), agent, AREA_REACHABLE_WALK, TFL_DISABLED), 2);
    file.AddAreaTravelFlag(2, TFL_DISABLED);
    EXPECT_NE(file.ReachableAreaAtPoint(hxVec3(0, 0, 10), agent, AREA_REACHABLE_WALK, TFL_DISABLED), 2);
    file.RemoveAreaTravelFlag(2, TFL_DISABLED);
    EXPECT_EQ(file.AreaAt(2).travelFlags, 0u);

    hxVec3 p(0, 300, 500);
    file.PushPointIntoArea(1, p);
    EXPECT_EQ(file.AreaAtPoint(p), 1);

    // A trace from room A into room B passes the door; one into the wall stops short.
    int areas[2];
    hxAASTrace trace;
    trace.maxAreas = 2;
    trace.areas = areas;
    EXPECT_FALSE(file.TraceAreas(trace, hxVec3(-300, 0, 10), hxVec3(100, 0, 10)));
    EXPECT_EQ(trace.numAreas, 2);   // the writes stop at the caller's capacity
    EXPECT_EQ(areas[0], 1);
    EXPECT_EQ(areas[1], 2);
    EXPECT_EQ(trace.lastAreaNum, 3);
    hxAASTrace wall;
    EXPECT_TRUE(file.TraceAreas(wall, hxVec3(-300, 0, 10), hxVec3(-300, 400, 10)));
    EXPECT_NEAR(wall.fraction, 256.0f / 400.0f, 1e-4f);
    hxAASTrace ledge;
    ledge.flags = AREA_LEDGE;
    EXPECT_TRUE(file.TraceAreas(ledge, hxVec3(400, 0, 60), hxVec3(100, 0, 60)));
    EXPECT_EQ(ledge.blockingAreaNum, 4);
}

// The descent as the file's records read: node 1 down, the front child while the plane's
// Distance is at least 0.
int AreaByPlanes(const hxAASFile& file, const hxVec3& p) {
    int nodeNum = file.NodeCount() > 1 ? 1 : 0;
    while (nodeNum > 0) {
        const hxAASNode& node = file.NodeAt(nodeNum);
        const int child = node.children[file.PlaneAt(node.planeNum).Distance(p) >= 0.0f ? 0 : 1];
        if (child < 0) return -child;
        nodeNum = child;
    }
    return 0;
}

// The point lookup (its start grid, its runs of solid-sided nodes, its axial comparisons) takes
// the planes' side to the bit: on the arena and grids, with planes made tilted, signed zero,
// huge and tiny, for points inside, on every plane, a hair either side, and not finite.
TEST_F(AASFileTest, PointLookupAgreesWithThePlanesEverywhere) {
    const std::string grid = AASCompileText(AASGridCells(6, 5), CRC);
    struct Variant {
        const char* name;
        std::string text;
    } variants[] = {
        {"arena", arena},
        {"grid", grid},
        {"wide grid", AASCompileText(AASGridCells(23, 17), CRC)},
        {"tilted", ReplaceRecord(grid, "planes", 3, "( 0.6 0.8 0 -100 )")},
        {"signed zero", ReplaceRecord(grid, "planes", 2, "( -0 1 -0 -64 )")},
        {"huge", ReplaceRecord(grid, "planes", 4, "( 1 0 0 1e30 )")},
        {"tiny", ReplaceRecord(ReplaceRecord(grid, "planes", 1, "( -1 0 0 1e-40 )"), "planes", 5,
                               "( 0 0 1 -1e-38 )")},
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        hxAASFileLocal f;
        ASSERT_EQ(Load(f, v.text).result, hxAASFileLocal::LoadResult::Ok);
        // Every plane's own value on its axis, a hair either side, and values between.
        std::vector<float> values{0.0f, -0.0f, 1e-40f, -1e-40f, 1e30f, -1e30f, inf, -inf, nan};
        for (int i = 0; i < f.PlaneCount(); i++) {
            const hxPlane& p = f.PlaneAt(i);
            for (float x : {-p.d, p.d}) {
                values.insert(values.end(), {x, std::nextafter(x, inf), std::nextafter(x, -inf), x + 17.5f});
            }
        }
        uint32_t seed = 7;
        // Half from the values, half anywhere over the grids and a little beyond.
        auto pick = [&]() {
            seed = seed * 69069u + 1u;
            if (seed & 0x80000000u) return -40.0f + static_cast<float>((seed >> 8) & 0xffff) * (1600.0f / 65536.0f);
            return values[(seed >> 8) % values.size()];
        };
        int inside = 0;
        for (int n = 0; n < 40000; n++) {
            const hxVec3 p(pick(), pick(), pick());
            const int expected = AreaByPlanes(f, p);
            inside += expected != 0;
            ASSERT_EQ(f.AreaAtPoint(p), expected) << p.x << " " << p.y << " " << p.z;
        }
        EXPECT_GT(inside, 100);
    }
}

TEST_F(AASFileTest, HeaderChecks) {
    struct Case {
        std::string text;
        unsigned crc;
        bool allowOld;
        hxAASFileLocal::LoadResult result;
        const char* message;
    } cases[] = {
        {ReplaceFirst(arena, "ZarnAAS", "Zarn"), CRC, false, hxAASFileLocal::LoadResult::NotAAS,
         "Not an AAS file: 'maps/mp/arena.aas48'"},
        {ReplaceFirst(arena, "\"1.08\"", "\"1.07\""), CRC, false, hxAASFileLocal::LoadResult::BadVersion,
         "AAS file 'maps/mp/arena.aas48' has version 1.07 instead of 1.08"},
        {ReplaceFirst(arena, "12345", ""), CRC, false, hxAASFileLocal::LoadResult::NoCRC,
         "AAS file 'maps/mp/arena.aas48' has no map file CRC"},
        {ReplaceFirst(arena, "12345", "99999999999"), CRC, false, hxAASFileLocal::LoadResult::NoCRC, "no map file CRC"},
        {arena, CRC + 1, false, hxAASFileLocal::LoadResult::OutOfDate, "AAS file 'maps/mp/arena.aas48' is out of date"},
        {arena, CRC + 1, true, hxAASFileLocal::LoadResult::Ok, "Using out of date AAS file anyway."},
        {ReplaceFirst(arena, "nodes", "x"), CRC, false, hxAASFileLocal::LoadResult::BadToken,
         "hxAASFileLocal::Load: bad token \"x\""},
        {ReplaceFirst(arena, "\tusePatches", "\tnoSuchKey"), CRC, false, hxAASFileLocal::LoadResult::InvalidData,
         "invalid token 'noSuchKey'"},
        {ReplaceFirst(arena, "\t\t(-24 -24 0)-(24 24 82)\n", ""), CRC, false, hxAASFileLocal::LoadResult::InvalidData,
         "no valid bounding box"},
    };
    for (const Case& c : cases) {
        hxAASFileLocal f;
        const LoadOutcome got = Load(f, c.text, c.crc, c.allowOld);
        EXPECT_EQ(got.result, c.result) << c.message;
        EXPECT_NE(got.warnings.find(c.message), std::string::npos) << got.warnings;
    }
    hxAASFileLocal old;
    ASSERT_EQ(Load(old, arena, CRC + 1, true).result, hxAASFileLocal::LoadResult::Ok);
    EXPECT_FALSE(old.FailsMapCheck(CRC + 1));
}

// A chain of nodes deeper than the bound: node i's front child is node i + 1.
std::string DeepNodes(int depth, bool ownPlanes = false) {
    std::string s = "nodes " + std::to_string(depth + 1) + " {\n\t0 ( 0 0 0 )\n";
    for (int i = 1; i <= depth; i++) {
        const int child = i == depth ? -1 : i + 1;
        s += "\t" + std::to_string(i) + " ( " + std::to_string(ownPlanes ? i : 1) + " " + std::to_string(child) + " 0 )\n";
    }
    return s + "}\n";
}

std::string ReplaceSection(std::string text, const std::string& section, const std::string& with) {
    const size_t at = text.find("\n" + section + " ") + 1;
    const size_t end = text.find("\n}\n", at) + 3;
    text.replace(at, end - at, with);
    return text;
}

TEST_F(AASFileTest, InvalidDataIsRefused) {
    const std::string s = arena;
    const std::string cases[] = {
        ReplaceRecord(s, "nodes", 1, "( 1 -2147483648 0 )"),
        ReplaceRecord(s, "nodes", 1, "( 1 100000 0 )"),
        ReplaceRecord(s, "nodes", 1, "( 1 -100 0 )"),
        ReplaceRecord(s, "nodes", 1, "( 1 1 0 )"),   // a cycle back to the root
        ReplaceRecord(s, "nodes", 1, "( 70000 2 0 )"),
        ReplaceSection(s, "nodes", DeepNodes(AAS_MAX_TREE_DEPTH + 1)),
        ReplaceRecord(s, "edges", 1, "( 0 100000 )"),
        ReplaceRecord(s, "edgeIndex", 1, "( -2147483648 )"),
        ReplaceRecord(s, "edgeIndex", 1, "( -100000 )"),
        ReplaceRecord(s, "faces", 1, "( 1 4 4 100000 1 0 )"),
        ReplaceRecord(s, "faces", 1, "( 1 4 4 1 99 0 )"),
        ReplaceRecord(s, "faceIndex", 1, "( 100000 )"),
        ReplaceRecord(s, "areas", 1, "( 6 2147483647 65 0 1 0 0 0 ) 0 {"),
        ReplaceRecord(s, "areas", 1, "( 6 1 65 0 50 0 0 0 ) 0 {"),
        ReplaceRecord(s, "areas", 1, "( 6 1 65 0 -50 0 0 0 ) 0 {"),
        ReplaceRecord(s, "areas", 1, "( 6 1 65 0 1 0 9 60000 ) 0 {"),
        ReplaceFirst(s, "\t\t2 2 (", "\t\t2 99 ("),   // a reachability into no area
        ReplaceFirst(s, "\t\t2 2 (", "\t\t2 0 ("),
        ReplaceRecord(s, "portals", 1, "( 2 1 77 0 0 )"),
        ReplaceRecord(s, "portalIndex", 0, "( 9 )"),
        ReplaceRecord(s, "clusters", 1, "( 3 3 5 0 )"),
        ReplaceRecord(s, "featureIndex", 0, "( 9999 )"),
        ReplaceRecord(s, "features", 0, "( 40000 0 0 0 0 0 0 )"),
        ReplaceFirst(s, "planes ", "planes 99999999 {\n}\nplanes "),   // more records than text left
        ReplaceRecord(s, "vertices", 1, "( 1 2 )"),
        ReplaceRecord(s, "vertices", 2, "( nan 2 3 )"),
        ReplaceRecord(s, "planes", 1, "( 1 0 0 0"),
        s.substr(0, s.size() - 40),   // cut short
    };
    int n = 0;
    for (const std::string& text : cases) {
        hxAASFileLocal f;
        const LoadOutcome got = Load(f, text);
        EXPECT_NE(got.result, hxAASFileLocal::LoadResult::Ok) << "case " << n;
        EXPECT_NE(got.warnings.find("error loading maps/mp/arena.aas48 (invalid data).\n"), std::string::npos)
            << "case " << n << ": " << got.warnings;
        n++;
    }
}

// The file holds any number of outgoing reachabilities the text has room for: the one-byte limit
// is the routing's, which refuses such an area with the game's error.
TEST_F(AASFileTest, AnAreaLoadsWithAsManyReachabilitiesAsItsTextHolds) {
    for (int count : {MAX_REACH_PER_AREA, MAX_REACH_PER_AREA + 1, 3 * MAX_REACH_PER_AREA}) {
        hxAASFileLocal f;
        const LoadOutcome got = Load(f, AASArenaWithReaches(arena, count));
        ASSERT_EQ(got.result, hxAASFileLocal::LoadResult::Ok) << count << ": " << got.warnings;
        EXPECT_EQ(got.warnings, "") << count;
        int n = 0;
        for (const hxAASReachability* r = f.AreaAt(1).reach; r; r = r->next) n++;
        EXPECT_EQ(n, count);
    }
    // A count beyond what the rest of the text can hold is still refused before anything is made.
    hxAASFileLocal f;
    const std::string text = AASArenaWithReaches(arena, 2);
    const size_t at = text.find("2 {\n\t\t2 2 ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(Load(f, text.substr(0, at) + "99999999" + text.substr(at + 1)).result, hxAASFileLocal::LoadResult::Ok);
}

TEST_F(AASFileTest, TraceStopsAtItsStackBound) {
    // Node i of the chain keeps x <= 200 - i in front, so a segment along x is cut at every node
    // and the solid far half of each cut stays pending.
    std::string planes = "planes 200 {\n";
    for (int i = 0; i < 200; i++) planes += "\t" + std::to_string(i) + " ( -1 0 0 " + std::to_string(200 - i) + " )\n";
    std::string text = ReplaceSection(arena, "planes", planes + "}\n");
    text = ReplaceSection(text, "nodes", DeepNodes(AAS_MAX_TREE_DEPTH, true));
    ASSERT_EQ(Load(file, text).result, hxAASFileLocal::LoadResult::Ok);
    hxAASTrace trace;
    TestCommon().Clear();
    EXPECT_TRUE(file.TraceAreas(trace, hxVec3(-1000, 0, 10), hxVec3(1000, 0, 10)));
    EXPECT_NE(TestCommon().printed.find("hxAASFileLocal::Trace: stack overflow\n"), std::string::npos);
    EXPECT_LT(trace.fraction, 1.0f);
    // Short of the deepest cut the trace ends in the chain's area.
    TestCommon().Clear();
    hxAASTrace inside;
    EXPECT_FALSE(file.TraceAreas(inside, hxVec3(-1000, 0, 10), hxVec3(-900, 0, 10)));
    EXPECT_EQ(inside.lastAreaNum, 1);
}

TEST(AASFileManagerTest, LoadsThroughTheFileSystem) {
    const std::string text = AASCompileText(AASGridCells(3, 2), 7);
    TestFileSystem().Put("maps/mp/grid.aas48", text);
    TestCommon().Clear();
    hxAASFileManager* manager = AASFileManagerService();
    hxAASFile* file = manager->LoadAasFile("maps/mp/grid.aas48", 7);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(TestCommon().printed.find("[Load AAS]\n"), std::string::npos);
    EXPECT_EQ(file->AreaCount(), 7);
    EXPECT_STREQ(file->FileName(), "maps/mp/grid.aas48");
    EXPECT_EQ(file->FileSettings().numBoundingBoxes, 1);
    TestCommon().Clear();
    file->PrintFileInfo();
    EXPECT_NE(TestCommon().printed.find("     7 areas\n"), std::string::npos) << TestCommon().printed;
    EXPECT_NE(TestCommon().printed.find(" reachabilities\n"), std::string::npos);
    manager->FreeAasFile(file);
    EXPECT_EQ(manager->LoadAasFile("maps/mp/missing.aas48", 7), nullptr);
    TestFileSystem().files.erase("maps/mp/grid.aas48");
}

}  // namespace

TEST(AASFileManagerTest, TheSettingsCarryTheDebugColourGreyUnlessTheFileGivesOne) {
    const std::string plain = AASCompileText(AASGridCells(3, 2), 7);
    const size_t at = plain.find("tt_startWalkOffLedge");
    ASSERT_NE(at, std::string::npos) << plain.substr(0, 400);
    const std::string coloured = plain.substr(0, at) + "debugColor = ( 0.25 0.5 1 0.75 )\n\t" + plain.substr(at);
    struct Case {
        const char* name;
        const std::string& text;
        hxVec4 colour;
    };
    const Case cases[] = {{"maps/mp/plain.aas48", plain, hxVec4(0.5f, 0.5f, 0.5f, 1.0f)},
                          {"maps/mp/coloured.aas48", coloured, hxVec4(0.25f, 0.5f, 1.0f, 0.75f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFileSystem().Put(c.name, c.text);
        hxAASFile* file = AASFileManagerService()->LoadAasFile(c.name, 7);
        ASSERT_NE(file, nullptr);
        for (int i = 0; i < 4; i++) EXPECT_EQ(file->FileSettings().debugColor[i], c.colour[i]) << i;
        AASFileManagerService()->FreeAasFile(file);
    }
}
