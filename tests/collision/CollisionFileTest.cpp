// Collision-model files and map loading: the written text read back into identical models, CRC
// checks, older forms, names under the map's prefix, refused malformed files, and LoadMap with
// its ".proc" area tree, reference counts, freeing and purging.
#include "framework/console/ConsoleLocal.h"
#include "tests/collision/CollisionFixture.h"

#include <random>

using namespace cmtest;

namespace {

// Checks that collision models survive the trip to text and back, and that loading a map picks
// correctly between reading that text and building anew. A small map is built through the fixture,
// which leaves a ".cm" file in the in-memory file system; cm.Init() then empties the model list,
// so what is found after a read can only come from the file. Other tests put hand-written ".cm" or
// ".proc" text in place and look at what is loaded, refused, printed or thrown. The tests work on
// the fixture's cm and map and on the logs of TestCommon(), which they clear just before the call
// whose output they inspect.
class FileTest : public CollisionTest {
protected:
    // Three entities make three models: the world, a named door and one without a name. Other
    // tests count on that number and on these names.
    std::string DoorMap() {
        MapText m;
        m.BeginEntity();
        m.Box(hxVec3(-256, -256, -16), hxVec3(256, 256, 0), SOLID);
        m.Box(hxVec3(-256, -256, 0), hxVec3(-240, 256, 128), SOLID);
        m.Box(hxVec3(0, 0, 0), hxVec3(32, 32, 32), WATER);
        m.EndEntity();
        // The space in the name means it reads back intact only if the file keeps names quoted.
        m.BeginEntity("\"model\" \"door 7\"\n");
        m.Box(hxVec3(64, -8, 0), hxVec3(128, 8, 96), SOLID);
        m.EndEntity();
        // With no "model" key, this entity's model is listed and written as "unnamed inline
        // model".
        m.BeginEntity();
        m.Box(hxVec3(-64, 64, 0), hxVec3(-32, 96, 32), CLIP);
        m.EndEntity();
        return m.Text();
    }
    // Traces that must come out the same from a built and a read model.
    std::vector<hxTrace> Sweeps(hxCollisionModelHandle model) {
        std::vector<hxTrace> out;
        hxTraceModel box;
        box.SetupBox(8);
        // The fixed seed gives every call the same 200 segments, so two result lists can be
        // compared index by index.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> pos(-300, 300);
        for (int i = 0; i < 200; i++) {
            hxTrace t;
            // Heights run from -300 * 0.3 + 60 = -30 to 150, while the floor slab spans -16 to 0
            // and the wall ends at 128. Ends can therefore fall below, inside and above the
            // geometry, and with x and y up to 300 also beside it.
            const hxVec3 a(pos(rng), pos(rng), pos(rng) * 0.3f + 60), b(pos(rng), pos(rng), pos(rng) * 0.3f + 60);
            // Odd traces sweep the box and even ones a bare point, which is what a null trace
            // model means.
            cm.Translation(&t, a, b, i % 2 ? &box : nullptr, hxMat3::IDENTITY, -1, model, hxVec3(0, 0, 0), hxMat3::IDENTITY);
            out.push_back(t);
        }
        return out;
    }
};

TEST_F(FileTest, WrittenModelsReadBackTheSame) {
    const std::string text = DoorMap();
    hxCollisionModelLocal* built = LoadWorld(text, "door");
    ASSERT_NE(built, nullptr);
    ASSERT_TRUE(TestFileSystem().Has("maps/door.cm"));
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_devpath");
    const std::string file = TestFileSystem().Get("maps/door.cm");
    // With a start position of 0, rfind can match only at the very beginning, so this pins the
    // header: identifier and version, a blank line, the map's CRC, another blank line.
    EXPECT_EQ(file.rfind("CM \"3\"\n\n" + std::to_string(map->GetGeometryCRC()) + "\n\n", 0), 0u);
    // The door is written under its own name and read back under the map's prefix.
    EXPECT_NE(file.find("collisionModel \"door 7\""), std::string::npos);
    EXPECT_NE(file.find("collisionModel \"worldMap\""), std::string::npos);
    EXPECT_NE(file.find("collisionModel \"unnamed inline model\""), std::string::npos);
    ASSERT_NE(cm.FindModel("maps/door/door 7"), nullptr);

    // Copy what was built, then read the file into fresh models.
    struct Snapshot {
        // Values are copied out instead of keeping the model pointer, because Init empties the
        // list and the built model must not be used after it.
        int vertices, edges, polygons, brushes, nodes, internal, contents, primitives;
        hxBounds bounds;
        std::vector<hxTrace> traces;
        std::vector<uint16_t> useCounts;
        std::vector<hxVec3> edgeNormals;
    };
    auto snap = [&](hxCollisionModelLocal* m) {
        // The initializers follow the order in which Snapshot declares its members; the two empty
        // braces are the lists filled by the loop below.
        Snapshot s{m->numVertices, m->numEdges, m->numPolygons, m->numBrushes, m->nodeCount, m->internalEdgeCount,
                   m->contents, m->numPrimitives, m->bounds, Sweeps(m), {}, {}};
        for (int e = 0; e < m->numEdges; e++) {
            s.useCounts.push_back(m->edges[e].useCount);
            s.edgeNormals.push_back(m->edges[e].normal);
        }
        return s;
    };
    const Snapshot before = snap(built);
    cm.Init();
    ASSERT_TRUE(cm.LoadCollisionModelFile("maps/door", map->GetGeometryCRC()));
    hxCollisionModelLocal* read = cm.FindModel("maps/door/worldMap");
    ASSERT_NE(read, nullptr);
    // The stamp is a signed int, so the unsigned CRC is converted the same way before comparing.
    EXPECT_EQ(read->sourceStamp, static_cast<int>(map->GetGeometryCRC()));
    const Snapshot after = snap(read);
    EXPECT_EQ(after.vertices, before.vertices);
    EXPECT_EQ(after.edges, before.edges);
    EXPECT_EQ(after.polygons, before.polygons);
    EXPECT_EQ(after.brushes, before.brushes);
    EXPECT_EQ(after.nodes, before.nodes);
    EXPECT_EQ(after.internal, before.internal);
    EXPECT_EQ(after.contents, before.contents);
    EXPECT_EQ(after.primitives, before.primitives);
    EXPECT_EQ(after.bounds, before.bounds);
    EXPECT_EQ(after.useCounts, before.useCounts);
    // Edge 0 is a placeholder: polygons name edges by signed number, the sign giving the
    // direction, and 0 has no sign. Normals are compared with a tolerance because an edge entry
    // holds only vertex numbers and two integers, so they are worked out again on reading.
    for (size_t e = 1; e < before.edgeNormals.size(); e++) {
        EXPECT_NEAR((after.edgeNormals[e] - before.edgeNormals[e]).Length(), 0.0f, 1e-4f) << e;
    }
    // Must stop here on a mismatch, since the loop indexes both lists with one counter.
    ASSERT_EQ(after.traces.size(), before.traces.size());
    for (size_t i = 0; i < before.traces.size(); i++) {
        EXPECT_NEAR(after.traces[i].fraction, before.traces[i].fraction, 1e-5f) << i;
        EXPECT_EQ(after.traces[i].contact.contents, before.traces[i].contact.contents) << i;
        EXPECT_EQ(after.traces[i].contact.material, before.traces[i].contact.material) << i;
    }
    EXPECT_NE(cm.FindModel("maps/door/door 7"), nullptr);
}

TEST_F(FileTest, CRCDecidesWhetherAFileIsUsed) {
    LoadWorld(DoorMap(), "door");
    const uint32_t crc = map->GetGeometryCRC();
    cm.Init();
    TestCommon().Clear();
    // A CRC that is off by one is enough to refuse the file, and nothing from it may reach the
    // model list.
    EXPECT_FALSE(cm.LoadCollisionModelFile("maps/door", crc + 1));
    EXPECT_NE(TestCommon().printed.find("maps/door.cm is out of date\n"), std::string::npos);
    EXPECT_EQ(cm.NumModels(), 0);
    // Passing 0 turns the CRC check off, and the three models of DoorMap come in.
    EXPECT_TRUE(cm.LoadCollisionModelFile("maps/door", 0));
    EXPECT_EQ(cm.NumModels(), 3);
    // The stamp is the CRC that was checked: none here, whatever the file carries.
    ASSERT_NE(crc, 0u);
    ASSERT_NE(cm.FindModel("maps/door/worldMap"), nullptr);
    EXPECT_EQ(cm.FindModel("maps/door/worldMap")->sourceStamp, 0);
    // Turning the check off does not excuse a file that is absent.
    EXPECT_FALSE(cm.LoadCollisionModelFile("maps/missing", 0));
}

TEST_F(FileTest, OlderPolygonAndBrushFormsRead) {
    // The polygon ends after its material, where the full form in the next test goes on with a
    // texture coordinate pair per edge and a primitive index. The section counts are totals:
    // "polygons 1 3" is one polygon with three edge numbers, "brushes 1 4" one brush with four
    // planes. The four edges are the placeholder and three real ones.
    TestFileSystem().Put("models/old.cm",
                         "CM \"3\"\n0\n"
                         "collisionModel \"models/old.lwo\" 1 {\n"
                         " vertices { 3 ( 0 0 0 ) ( 64 0 0 ) ( 0 64 0 ) }\n"
                         " edges { 4 ( 0 0 ) 0 0 ( 0 1 ) 0 1 ( 1 2 ) 0 1 ( 2 0 ) 0 1 }\n"
                         " nodes { ( -1 0 ) }\n"
                         " polygons 1 3 { 3 ( 1 2 3 ) ( 0 0 1 ) 0 ( 0 0 0 ) ( 64 64 0 ) \"textures/solid\" }\n"
                         " brushes 1 4 { 4 { ( 0 0 1 ) 0 ( 0 0 -1 ) 8 ( -1 0 0 ) 0 ( 0 -1 0 ) 0 } ( 0 0 -8 ) ( 64 64 0 ) 1 }\n"
                         "}\n");
    // The model name's extension is replaced to find the file, so "models/old.lwo" reads
    // "models/old.cm".
    ASSERT_TRUE(cm.LoadCollisionModelFile("models/old.lwo", 0));
    hxCollisionModelLocal* m = cm.FindModel("models/old.lwo");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->numPolygons, 1);
    // Fields the older form lacks read as zero.
    EXPECT_EQ(m->polygons[0].primitiveIndex, 0);
    EXPECT_EQ(m->polygons[0].texCoords[2].x, 0.0f);
    // The polygon text has no contents field; the value comes from the material it names.
    EXPECT_EQ(m->polygons[0].contents, CONTENTS_SOLID);
    ASSERT_EQ(m->numBrushes, 1);
    EXPECT_EQ(m->brushes[0].contents, CONTENTS_SOLID);
    EXPECT_EQ(m->brushes[0].primitiveIndex, 0);
    EXPECT_EQ(m->brushes[0].material, nullptr);
    // The point lies behind all four planes: its distances are -4 - 0 = -4, 4 - 8 = -4, -8 and -8.
    // One positive distance would put it outside.
    EXPECT_EQ(cm.ContentsInVolume(hxVec3(8, 8, -4), nullptr, hxMat3::IDENTITY, -1, m, hxVec3(0, 0, 0), hxMat3::IDENTITY),
              CONTENTS_SOLID);
}

TEST_F(FileTest, MalformedFilesAreRefusedAndRebuilt) {
    // The valid text that each case spoils in one place. Vertex numbers run from 0 to 2 and edge
    // numbers from 0 to 3. The nodes are one split on axis 0 at 8 followed by its two children,
    // where axis -1 marks a leaf.
    const char* good =
        "CM \"3\"\n0\n"
        "collisionModel \"models/t.lwo\" 1 {\n"
        " vertices { 3 ( 0 0 0 ) ( 64 0 0 ) ( 0 64 0 ) }\n"
        " edges { 4 ( 0 0 ) 0 0 ( 0 1 ) 0 1 ( 1 2 ) 0 1 ( 2 0 ) 0 1 }\n"
        " nodes { ( 0 8 ) ( -1 0 ) ( -1 0 ) }\n"
        " polygons 1 3 { 3 ( 1 2 3 ) ( 0 0 1 ) 0 ( 0 0 0 ) ( 64 64 0 ) \"textures/solid\" ( 0 0 ) ( 0 0 ) ( 0 0 ) 0 }\n"
        " brushes 0 0 { }\n"
        "}\n";
    // Each row replaces the first occurrence of one piece of the text with another; the first row
    // changes nothing and proves the base text loads. The range cases sit just past the limit,
    // such as vertex 3 of three. The most negative edge number has no positive counterpart in 32
    // bits, so a range check that simply negates it would overflow. In "nodes without end" every
    // entry is a split still waiting for children when the brace closes.
    struct Case {
        const char* what;
        const char* from;
        const char* to;
    } cases[] = {
        {"well formed", "", ""},
        {"vertex number out of range", "( 1 2 ) 0 1", "( 1 3 ) 0 1"},
        {"edge number out of range", "( 1 2 3 )", "( 1 2 4 )"},
        {"most negative edge number", "( 1 2 3 )", "( 1 2 -2147483648 )"},
        {"more polygons than counted", "polygons 1 3 {", "polygons 0 3 {"},
        {"more edge numbers than counted", "polygons 1 3 {", "polygons 1 2 {"},
        {"negative vertex count", "vertices { 3", "vertices { -3"},
        {"negative polygon count", "polygons 1 3", "polygons -1 3"},
        {"brush planes past their count", "brushes 0 0 { }", "brushes 1 1 { 2 { ( 0 0 1 ) 0 ( 0 0 -1 ) 0 } ( 0 0 0 ) ( 1 1 1 ) 1 }"},
        {"huge vertex count", "vertices { 3", "vertices { 2000000000"},
        {"nodes without end", "nodes { ( 0 8 ) ( -1 0 ) ( -1 0 ) }", "nodes { ( 0 8 ) ( 1 8 ) ( 2 8 ) }"},
        {"split axis out of range", "( 0 8 )", "( 7 8 )"},
        {"polygon without edges", "{ 3 ( 1 2 3 )", "{ 0 ( )"},
        {"polygon of two edges", "{ 3 ( 1 2 3 )", "{ 2 ( 1 2 )"},
        {"brush without planes", "brushes 0 0 { }", "brushes 1 0 { 0 { } ( 0 0 0 ) ( 1 1 1 ) 1 }"},
    };
    for (const Case& c : cases) {
        // Without this, a model from the row before would still be found under the same name.
        cm.Init();
        std::string text = good;
        if (c.from[0] != '\0') {
            // An edit that matches nothing would leave the text well formed and test nothing,
            // hence the assertion.
            const size_t at = text.find(c.from);
            ASSERT_NE(at, std::string::npos) << c.what;
            text.replace(at, std::strlen(c.from), c.to);
        }
        TestFileSystem().Put("models/t.cm", text);
        const bool wellFormed = c.from[0] == '\0';
        EXPECT_EQ(cm.LoadCollisionModelFile("models/t.lwo", 0), wellFormed) << c.what;
        // A refused file may leave a record in the list or none; both are accepted, provided a
        // record that stays is marked as not loaded.
        hxCollisionModelLocal* m = cm.FindModel("models/t.lwo");
        if (wellFormed) {
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->nodeCount, 3);
            EXPECT_EQ(m->numPolygons, 1);
        } else if (m != nullptr) {
            EXPECT_EQ(m->sourceStamp, -1) << c.what;   // left to be built again
        }
        // LoadModel builds when the file is refused; with no render model it finds nothing.
        EXPECT_EQ(cm.LoadModel("", "models/t.lwo") != nullptr, wellFormed) << c.what;
    }
}

TEST_F(FileTest, LoadMapTwiceBuildsOnceAndCountsReferences) {
    hxCollisionModelLocal* world = LoadWorld(DoorMap(), "door");
    ASSERT_NE(world, nullptr);
    EXPECT_TRUE(cm.IsLoaded());
    EXPECT_EQ(world->refCount, 1);
    hxCollisionModelLocal* door = cm.FindModel("maps/door/door 7");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->refCount, 1);
    ASSERT_NE(cm.FindModel("maps/door/unnamed inline model"), nullptr);
    // Removing the file turns its absence after the second load into proof that nothing was
    // written.
    TestFileSystem().files.erase("maps/door.cm");
    cm.LoadMap(map.get(), false);
    EXPECT_FALSE(TestFileSystem().Has("maps/door.cm"));   // nothing was built or written again
    EXPECT_EQ(world->refCount, 2);
    EXPECT_EQ(door->refCount, 2);
    // The name works with or without the extension. Three frees take the counts from 2 through 1
    // and 0 to -1.
    cm.FreeMap("maps/door.map");
    cm.FreeMap("maps/door");
    cm.FreeMap("maps/door");
    EXPECT_EQ(world->refCount, -1);   // reference counts have no floor here
    // Purging empties the model's data and sets its stamp to -1, which makes the next load fill it
    // again.
    cm.PurgeModels();
    EXPECT_EQ(world->sourceStamp, -1);
    EXPECT_EQ(world->numPolygons, 0);
    EXPECT_EQ(cm.FindModel("maps/door/worldMap"), world);   // the record and its name stay
    // The next load rebuilds (there is no file any more) into the same record.
    cm.LoadMap(map.get(), false);
    EXPECT_EQ(cm.FindModel("maps/door/worldMap"), world);
    EXPECT_GT(world->numPolygons, 0);
    EXPECT_TRUE(TestFileSystem().Has("maps/door.cm"));
    // And after another purge it is read from the file.
    cm.PurgeModels();
    // A build needs the ".proc" file and fails without it, as CompiledMapProblems shows. With it
    // gone, the load can succeed only by reading the ".cm" file.
    TestFileSystem().files.erase("maps/door.proc");
    cm.LoadMap(map.get(), false);
    EXPECT_GT(world->numPolygons, 0);
}

TEST_F(FileTest, AMapWithoutEntitiesStillCountsItsListedModels) {
    hxCollisionModelLocal* world = LoadWorld(DoorMap(), "door");
    ASSERT_NE(world, nullptr);
    hxCollisionModelLocal* door = cm.FindModel("maps/door/door 7");
    ASSERT_NE(door, nullptr);
    cm.PurgeModels();
    TestFileSystem().files.erase("maps/door.cm");
    // The empty map keeps the name "door", so the purged records under "maps/door/" still belong
    // to it, although it has no entity to build them from.
    map = ParseMap("", "door");
    ASSERT_EQ(map->GetNumEntities(), 0);
    TestCommon().Clear();
    cm.LoadMap(map.get(), false);
    EXPECT_TRUE(cm.IsLoaded());
    // The purge cleared the counts; the load takes one reference on each model of the map.
    EXPECT_EQ(world->refCount, 1);
    EXPECT_EQ(door->refCount, 1);
    EXPECT_EQ(TestCommon().printed.find("collision data:"), std::string::npos);   // nothing was built
    EXPECT_FALSE(TestFileSystem().Has("maps/door.cm"));
}

TEST_F(FileTest, CompiledMapProblems) {
    map = ParseMap(DoorMap(), "door");
    const uint32_t crc = map->GetGeometryCRC();
    // A node is a plane followed by its front and back child: a positive child is a node number, a
    // negative one an area, and 0 the solid void. With a single node, child 1 is already out of
    // range, while -1 and -2 are two areas. The last member tells whether LoadMap returns normally
    // or throws; an outdated CRC still loads, but warns and sets the console's flag.
    struct Case {
        const char* what;
        std::string proc;
        bool loads;
    } cases[] = {
        {"no .proc file", "", false},
        {"wrong identifier", "CORP \"4\" " + std::to_string(crc) + " nodes { 0 }", false},
        {"no CRC", "PROC \"4\" nodes { 0 }", false},
        {"child past the node count", "PROC \"4\" " + std::to_string(crc) + " nodes { 1 ( 1 0 0 0 ) 1 -1 }", false},
        {"negative node count", "PROC \"4\" " + std::to_string(crc) + " nodes { -2 }", false},
        {"render sections skipped", "PROC \"4\" " + std::to_string(crc) + " model { \"a\" { } } interAreaPortals { 1 } nodes { 1 ( 1 0 0 0 ) -1 -2 }", true},
        {"out of date", "PROC \"4\" " + std::to_string(crc + 1) + " nodes { 0 }", true},
    };
    for (const Case& c : cases) {
        cm.Init();
        console->SetProcOutOfDate(false);
        // A ".cm" file left by an earlier row would be read instead, and the ".proc" under test
        // would not be needed.
        TestFileSystem().files.erase("maps/door.cm");
        TestFileSystem().files.erase("maps/door.proc");
        if (!c.proc.empty()) TestFileSystem().Put("maps/door.proc", c.proc);
        TestCommon().Clear();
        if (c.loads) {
            cm.LoadMap(map.get(), false);
            EXPECT_NE(cm.FindModel("maps/door/worldMap"), nullptr) << c.what;
        } else {
            // Ends this map load with an error the server survives, not the program.
            try {
                cm.LoadMap(map.get(), false);
                ADD_FAILURE() << c.what;
            } catch (const hxTestFatalError&) {
                // Handled apart from hxException so that a fatal end is not mistaken for the
                // survivable error expected below.
                ADD_FAILURE() << c.what << " was fatal";
            } catch (const hxException&) {
                ASSERT_FALSE(TestCommon().errors.empty());
                EXPECT_EQ(TestCommon().errors.back(), "Failed to load .PROC file for maps/door") << c.what;
            }
        }
        // Only the out-of-date row carries this CRC, so it is recognised by its text.
        if (c.proc.find(std::to_string(crc + 1)) != std::string::npos) {
            EXPECT_TRUE(ConsoleLocal().ProcOutOfDate());
            bool warned = false;
            for (const std::string& w : TestCommon().warnings) warned |= w == "maps/door.proc is out of date";
            EXPECT_TRUE(warned);
        }
    }
    // The flag belongs to the console and not to cm, so it is put back here for whatever runs
    // next.
    console->SetProcOutOfDate(false);
    EXPECT_THROW(cm.LoadMap(nullptr, false), hxException);
}

TEST_F(FileTest, AreaTreeDropsWorldFacesInTheVoid) {
    // One node: the plane x = 0; in front an area, behind the solid void.
    MapText m;
    m.BeginEntity();
    m.Box(hxVec3(16, 0, 0), hxVec3(48, 32, 32), SOLID);     // in the area
    m.Box(hxVec3(-48, 0, 0), hxVec3(-16, 32, 32), SOLID);   // wholly in the void
    m.EndEntity();
    m.BeginEntity("\"model\" \"inline\"\n");
    // Placed at x from -48 to -16, on the side where the world's own faces are dropped.
    m.Box(hxVec3(-48, 64, 0), hxVec3(-16, 96, 32), SOLID);
    m.EndEntity();
    map = ParseMap(m.Text(), "void");
    // The CRC is taken from the parsed map, so the map must be parsed before this file can be
    // written.
    TestFileSystem().Put("maps/void.proc", "PROC \"4\" " + std::to_string(map->GetGeometryCRC()) + " nodes { 1 ( 1 0 0 0 ) -1 0 }");
    cm.LoadMap(map.get(), false);
    hxCollisionModelLocal* world = cm.FindModel("maps/void/worldMap");
    ASSERT_NE(world, nullptr);
    // Two boxes have twelve faces: the six at x from 16 to 48 stay, the six behind the plane are
    // removed and counted.
    EXPECT_EQ(world->numPolygons, 6);
    EXPECT_EQ(world->removedPolygonCount, 6);
    EXPECT_EQ(world->numBrushes, 2);   // brushes stay for contents
    hxCollisionModelLocal* inlineModel = cm.FindModel("maps/void/inline");
    ASSERT_NE(inlineModel, nullptr);
    EXPECT_EQ(inlineModel->numPolygons, 6);   // only the world model is cut by the tree
}

TEST_F(FileTest, ListingsAndStatistics) {
    LoadWorld(DoorMap(), "door");
    TestCommon().Clear();
    cm.ListModels();
    EXPECT_NE(TestCommon().printed.find("   0:     "), std::string::npos);
    EXPECT_NE(TestCommon().printed.find(" in 3 models\n"), std::string::npos);
    TestCommon().Clear();
    // An index of -1 asks for the totals over the whole list, which the loop below adds up for
    // itself.
    cm.ModelInfo(-1);
    int vertices = 0;
    for (int i = 0; i < cm.NumModels(); i++) vertices += cm.ModelAt(i)->numVertices;
    char line[64];
    // The shift by 10 drops the fraction, so sizes are whole kilobytes rounded down: 2047 bytes
    // show as 1 KB.
    std::snprintf(line, sizeof(line), "%6i vertices (%i KB)\n", vertices, (vertices * CM_VERTEX_BYTES) >> 10);
    EXPECT_NE(TestCommon().printed.find(line), std::string::npos);
    cm.Init();
    TestCommon().Clear();
    cm.ListModels();
    EXPECT_EQ(TestCommon().printed, "   0 KB in 0 models\n");
}

}  // namespace

namespace {

TEST_F(FileTest, OneEntityWrittenOnRequest) {
    // The map is parsed but not loaded, so no area tree is needed. Entity 0 is the world and
    // entity 1 the door.
    map = ParseMap(DoorMap(), "door");
    const hxMapEntity* door = map->GetEntity(1);
    ASSERT_TRUE(cm.WriteCollisionModelForMapEntity(door, "models/door7.lwo", true));
    EXPECT_EQ(cm.NumModels(), 0);   // built outside the list
    const std::string file = TestFileSystem().Get("models/door7.cm");
    // A single entity is written with CRC 0, since it does not stand for a whole map; it is read
    // back below with the check off.
    EXPECT_EQ(file.rfind("CM \"3\"\n\n0\n\n", 0), 0u);
    // The model is written under the name passed in, not under the entity's own "door 7".
    EXPECT_NE(file.find("collisionModel \"models/door7.lwo\""), std::string::npos);
    ASSERT_TRUE(cm.LoadCollisionModelFile("models/door7.lwo", 0));
    hxCollisionModelLocal* read = cm.FindModel("models/door7.lwo");
    ASSERT_NE(read, nullptr);
    // Coordinates stay as they are in the map; the door is not moved to the origin.
    EXPECT_EQ(read->bounds, hxBounds(hxVec3(64, -8, 0), hxVec3(128, 8, 96)));
    // With writes refused the file cannot be opened, which must come back as false and a printed
    // message, not as an exception.
    TestFileSystem().refuseWrites = true;
    TestCommon().Clear();
    EXPECT_FALSE(cm.WriteCollisionModelForMapEntity(door, "models/door8.lwo", false));
    EXPECT_NE(TestCommon().printed.find(
                  "hxCollisionModelManagerLocal::WriteCollisionModelForMapEntity: Error opening file models/door8.cm\n"),
              std::string::npos);
}

}  // namespace
