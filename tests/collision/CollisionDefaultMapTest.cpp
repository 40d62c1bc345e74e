// The default server's box room, read out of the pak the build packs: its collision data is
// built with the area tree of its generated ".proc", written, and read back.
#include "framework/console/ConsoleLocal.h"
#include "framework/files/Unzip.h"
#include "tests/collision/CollisionFixture.h"

using namespace cmtest;

namespace {

// The entries of the pak under their names; empty when the pak cannot be read.
std::map<std::string, std::string> ReadPak(const char* path) {
    std::map<std::string, std::string> entries;
    hxZipArchive* zip = hxZipOpen(path);
    if (zip == nullptr) return entries;
    for (int more = hxZipGoToFirstEntry(zip); more == 0; more = hxZipGoToNextEntry(zip)) {
        hxZipEntryInfo info;
        char name[256];
        if (hxZipGetCurrentEntryInfo(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != 0) break;
        std::string data(info.uncompressedSize, '\0');
        if (hxZipOpenCurrentEntry(zip) != 0) break;
        const int read = info.uncompressedSize > 0 ? hxZipReadCurrentEntry(zip, data.data(), static_cast<int>(data.size())) : 0;
        hxZipCloseCurrentEntry(zip);
        if (read == static_cast<int>(data.size())) entries[name] = data;
    }
    hxZipClose(zip);
    return entries;
}

class DefaultMapTest : public CollisionTest {};

TEST_F(DefaultMapTest, BoxRoomBuildsWritesAndReadsBack) {
    const std::map<std::string, std::string> pak = ReadPak(ORVAN_DEFAULT_PAK);
    ASSERT_EQ(pak.count("maps/mp/boxroom.map"), 1u);
    ASSERT_EQ(pak.count("maps/mp/boxroom.proc"), 1u);
    EXPECT_EQ(pak.count("maps/mp/boxroom.cm"), 0u);   // built by the server on its first load
    TestFileSystem().Put("maps/mp/boxroom.map", pak.at("maps/mp/boxroom.map"));
    TestFileSystem().Put("maps/mp/boxroom.proc", pak.at("maps/mp/boxroom.proc"));
    hxMapFile map;
    ASSERT_TRUE(map.Parse("maps/mp/boxroom"));
    console->SetProcOutOfDate(true);   // as a map before it may have left it
    cm.LoadMap(&map, false);
    EXPECT_FALSE(ConsoleLocal().ProcOutOfDate());   // the generated tree carries the map's own CRC
    hxCollisionModelLocal* world = cm.FindModel("maps/mp/boxroom/worldMap");
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->numBrushes, 6);
    EXPECT_GT(world->removedPolygonCount, 0);
    // Only faces looking into the room are left, one per side of the room once merged.
    EXPECT_EQ(world->numPolygons, 6);
    for (int i = 0; i < world->numPolygons; i++) {
        EXPECT_GT(world->polygons[i].plane.Distance(hxVec3(0, 0, 128)), 0.0f) << i;
    }
    ASSERT_TRUE(TestFileSystem().Has("maps/mp/boxroom.cm"));

    // A player-sized box stops at every wall from the middle of the room.
    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 72)));
    auto traceTo = [&](const hxVec3& end) {
        hxTrace t;
        cm.Translation(&t, hxVec3(0, 0, 100), end, &box, hxMat3::IDENTITY, CONTENTS_SOLID, world, hxVec3(0, 0, 0),
                       hxMat3::IDENTITY);
        return t.endPosition;
    };
    EXPECT_NEAR(traceTo(hxVec3(0, 0, -100)).z, 0.25f, 1e-3f);
    EXPECT_NEAR(traceTo(hxVec3(0, 0, 300)).z, 256 - 72 - 0.25f, 1e-3f);
    EXPECT_NEAR(traceTo(hxVec3(400, 0, 100)).x, 256 - 16 - 0.25f, 1e-3f);
    EXPECT_NEAR(traceTo(hxVec3(0, -400, 100)).y, -256 + 16 + 0.25f, 1e-3f);

    const int polygons = world->numPolygons;
    const int edges = world->numEdges;
    cm.Init();
    ASSERT_TRUE(cm.LoadCollisionModelFile("maps/mp/boxroom", map.GetGeometryCRC()));
    world = cm.FindModel("maps/mp/boxroom/worldMap");
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->numPolygons, polygons);
    EXPECT_EQ(world->numEdges, edges);
    EXPECT_NEAR(traceTo(hxVec3(0, 0, -100)).z, 0.25f, 1e-3f);
}

}  // namespace
