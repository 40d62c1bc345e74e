// Map resolve (removal by class, material override, forced names, folded func_groups) and the
// export of entities with their shadows and the three-way merge of the export file.
#include "baselib/map/MapFile.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Tests built on this fixture put map text into the shared test file system, parse it by its path
// without the extension, and check the entities that result.
class MapResolveTest : public testing::Test {
protected:
    // The test services outlive a single test. Without these clears, text printed by an earlier
    // test could satisfy a later search of printed, and a leftover .export file would be merged
    // into the next map of that name.
    void SetUp() override {
        TestCommon().Clear();
        TestCVars().Clear();
        fs().Clear();
    }
    // Parse and ExportEntities have to close what they open, on failure paths as well; a leaked
    // handle fails the test that caused it.
    void TearDown() override { EXPECT_EQ(fs().openFiles, 0); }
    static hxTestFileSystem& fs() { return TestFileSystem(); }

    static const char* Value(const hxMapFile& map, int e, const char* key) {
        return map.GetEntity(e)->epairs.GetString(key, "<none>");
    }
    // The cast is unchecked, so primitive p has to be a brush. A patch, such as primitive 2 in the
    // first test, needs its own cast.
    static const hxMapBrushSide* Side(const hxMapFile& map, int e, int p, int s) {
        return static_cast<const hxMapBrush*>(map.GetEntity(e)->GetPrimitive(p))->GetSide(s);
    }
};

// One side is enough here because the tests look at planes, texture rows and materials, not at a
// closed volume. The plane passes through x = 0 with d = 0, so a shift by an origin shows up
// directly in d.
const char* kBrush = "{\nbrushDef3\n{\n( 1 0 0 0 ) ( ( 0.5 0 2 ) ( 0 0.5 3 ) ) \"textures/a\"\n}\n}\n";
const char* kPatch = "{\npatchDef2\n{\n\"textures/p\"\n( 1 1 0 0 0 )\n(\n( ( 1 2 3 0 0 ) )\n)\n}\n}\n";

}  // namespace

// Seven entities go in: 0 world, 1 func_group, 2 light, 3 info_null, 4 the target named "kept", 5
// an unnamed target, 6 one without a classname. "LIGHT" has to match "light", so class comparison
// ignores case, and "removeEntities2" has to work beside "removeEntities".
TEST_F(MapResolveTest, ResolveFoldsGroupsAndAppliesWorldKeys) {
    const std::string text = std::string("Version 3\n{\n\"classname\" \"worldspawn\"\n\"overrideMaterial\" \"textures/over\"\n"
                                         "\"forceEntityNames\" \"1\"\n\"removeEntities\" \"LIGHT\"\n"
                                         "\"removeEntities2\" \"info_null\"\n") +
                             kBrush + "}\n" +
                             "{\n\"classname\" \"func_group\"\n\"origin\" \"64 0 0\"\n" + kBrush + kPatch + "}\n" +
                             "{\n\"classname\" \"light\"\n}\n" +
                             "{\n\"classname\" \"info_null\"\n}\n" +
                             "{\n\"classname\" \"target\"\n\"name\" \"kept\"\n}\n" +
                             "{\n\"classname\" \"target\"\n}\n" +
                             "{\n\"origin\" \"1 2 3\"\n}\n";
    fs().Put("maps/r.map", text);
    TestCVars().Set("developer", "1");
    hxMapFile map;
    ASSERT_TRUE(map.Parse("maps/r"));
    // Parsing alone must not remove or fold anything; that is left to Resolve.
    ASSERT_EQ(map.GetNumEntities(), 7);
    map.Resolve();
    EXPECT_TRUE(map.IsResolved());
    EXPECT_NE(TestCommon().printed.find("^2hxMapFile::Resolve has been run on ^0maps/r^2 so no func_groups exist.\n"),
              std::string::npos);

    // Lights and info_nulls are gone, and so is the func_group, after giving up its primitives.
    ASSERT_EQ(map.GetNumEntities(), 4);
    // Forced naming skips the world, and an entity that already has a name keeps it. The unnamed
    // target was entity 5; losing the light and the info_null moves it to 3, and folding the group
    // then moves it to 2, but its name stays "target3".
    EXPECT_STREQ(Value(map, 0, "name"), "<none>");
    EXPECT_STREQ(Value(map, 1, "name"), "kept");
    EXPECT_STREQ(Value(map, 2, "name"), "target3");   // the index after the removal, before the fold
    EXPECT_STREQ(Value(map, 3, "name"), "forcedName4");
    // The world keeps its own brush first and the group's primitives follow in their order: brush
    // at 1, patch at 2. The indices used below depend on this.
    ASSERT_EQ(map.GetEntity(0)->GetNumPrimitives(), 3);

    // The group's side (1, 0, 0, 0) moves back to x = 64; its texture stays in place.
    const hxMapBrushSide* moved = Side(map, 0, 1, 0);
    // Moving the plane by the group's origin gives d = 0 - (1 * 64) = -64.
    EXPECT_EQ(moved->GetPlane().d, -64.0f);
    hxVec3 r0, r1;
    moved->GetTextureMatrix(r0, r1);
    EXPECT_EQ(r0, hxVec3(0.5f, 0.0f, 2.0f));
    EXPECT_EQ(r1, hxVec3(0.0f, 0.5f, 3.0f));
    const hxMapPatch* patch = static_cast<const hxMapPatch*>(map.GetEntity(0)->GetPrimitive(2));
    // The control point is expected exactly as written in the file: the group's origin of 64
    // shifts brush planes but not patch points.
    EXPECT_EQ((*patch)[0].position, hxVec3(1.0f, 2.0f, 3.0f));

    // The override reached every side and patch.
    EXPECT_STREQ(Side(map, 0, 0, 0)->GetMaterial(), "textures/over");
    EXPECT_STREQ(moved->GetMaterial(), "textures/over");
    EXPECT_STREQ(patch->GetMaterial(), "textures/over");
}

// Nothing is removed here, so the number in a forced name is the entity's position in the file.
// The classname is the stem, with "forcedName" standing in when there is none.
TEST_F(MapResolveTest, ForcedNamesWithoutClassname) {
    fs().Put("maps/f.map", "{\n\"classname\" \"worldspawn\"\n\"forceEntityNames\" \"1\"\n}\n{\n\"k\" \"v\"\n}\n"
                           "{\n\"classname\" \"speaker\"\n}\n");
    hxMapFile map;
    ASSERT_TRUE(map.Parse("maps/f"));
    map.Resolve();
    EXPECT_STREQ(Value(map, 1, "name"), "forcedName1");
    EXPECT_STREQ(Value(map, 2, "name"), "speaker2");
}

TEST_F(MapResolveTest, ResolveNeedsPrimitiveData) {
    hxMapFile never;
    // Resolving a map that was never parsed must return without marking it resolved.
    never.Resolve();
    EXPECT_FALSE(never.IsResolved());

    fs().Put("maps/g.map", std::string("{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"func_group\"\n") + kBrush + "}\n");
    hxMapFile map;
    ASSERT_TRUE(map.Parse("maps/g"));
    // With the primitive data dropped, a fold would have nothing to move into the world, so
    // Resolve must leave the map alone: the group entity stays and the count remains 2.
    map.RemovePrimitiveData();
    map.Resolve();
    EXPECT_FALSE(map.IsResolved());
    EXPECT_EQ(map.GetNumEntities(), 2);
}

TEST_F(MapResolveTest, ExportKeepsTheFirstShadows) {
    fs().Put("maps/x.map", "{\n\"classname\" \"worldspawn\"\n}\n"
                           "{\n\"classname\" \"door\"\n\"name\" \"d\"\n\"export\" \"1\"\n\"speed\" \"100\"\n}\n"
                           "{\n\"classname\" \"door\"\n\"name\" \"e\"\n\"export\" \"2\"\n}\n");
    hxMapFile map;
    ASSERT_TRUE(map.Parse("maps/x"));
    ASSERT_TRUE(map.ExportEntities("maps/x"));
    EXPECT_STREQ(Value(map, 1, "export_speed"), "100");
    // Shadows are copies stored under "export_" plus the key, and "export" itself gets one too.
    EXPECT_STREQ(Value(map, 1, "export_export"), "1");
    EXPECT_STREQ(Value(map, 2, "export_name"), "<none>");   // only "export" 1 gets shadows

    // The shadow records the value at the first export and is the base a later merge compares
    // against. If the second export refreshed it to 200, the change from 100 could no longer be
    // seen.
    map.GetEntity(1)->epairs.Set("speed", "200");
    ASSERT_TRUE(map.ExportEntities("maps/x"));
    EXPECT_STREQ(Value(map, 1, "export_speed"), "100");
    const std::string file = fs().Get("maps/x.export");
    // Entities keep their index in the map, and only exported ones are written.
    EXPECT_EQ(file.find("// entity 0"), std::string::npos);
    // The search string also pins the key order and shows that the current value, 200, is written
    // while the shadow below still says 100.
    EXPECT_NE(file.find("// entity 1\n{\n\"classname\" \"door\"\n\"name\" \"d\"\n\"export\" \"1\"\n\"speed\" \"200\"\n"),
              std::string::npos);
    EXPECT_NE(file.find("\"export_speed\" \"100\"\n"), std::string::npos);
    // An "export" of 2 is enough to be written, even though it earns no shadows.
    EXPECT_NE(file.find("// entity 2\n"), std::string::npos);
}

TEST_F(MapResolveTest, MergeTakesOnlyWhatTheMapLeftAlone) {
    // Since the export the map changed "both" from 1 to 2 and deleted "deleted".
    fs().Put("maps/m.map",
             "{\n\"classname\" \"worldspawn\"\n}\n"
             "{\n\"name\" \"a\"\n\"export\" \"1\"\n\"same\" \"1\"\n\"onlyExport\" \"1\"\n\"both\" \"2\"\n}\n"
             "{\n\"name\" \"gone\"\n\"export\" \"1\"\n}\n"
             "{\n\"name\" \"twice\"\n\"export\" \"2\"\n}\n"
             "{\n\"name\" \"other\"\n\"k\" \"map\"\n}\n",
             3);
    // The five entities cover the possible outcomes: "A" matches "a" regardless of case, "twice"
    // matches by name, "added" is new, "lost" points to a map entity that does not exist, and
    // "renamed" matches "other" through its shadow name.
    fs().Put("maps/m.export",
             "Version 3\n"
             "{\n\"name\" \"A\"\n\"export\" \"1\"\n\"same\" \"1\"\n\"export_same\" \"1\"\n"
             "\"onlyExport\" \"9\"\n\"export_onlyExport\" \"1\"\n\"both\" \"9\"\n\"export_both\" \"1\"\n"
             "\"deleted\" \"9\"\n\"export_deleted\" \"1\"\n\"fresh\" \"new\"\n\"export_export\" \"1\"\n}\n"
             "{\n\"name\" \"twice\"\n\"export\" \"2\"\n}\n"
             "{\n\"name\" \"added\"\n\"k\" \"v\"\n}\n"
             "{\n\"name\" \"lost\"\n\"export_name\" \"nowhere\"\n}\n"
             "{\n\"name\" \"renamed\"\n\"export_name\" \"OTHER\"\n\"k\" \"export\"\n}\n",
             9);
    hxMapFile map;
    ASSERT_TRUE(map.Parse("maps/m"));
    EXPECT_TRUE(map.HasExports());
    EXPECT_EQ(map.GetFileTime(), 9u);   // the export file's values replace the map's
    EXPECT_NE(TestCommon().printed.find("Export Merge: 1 added, 3 merged, 1 not merged, 1 removed\n"),
              std::string::npos);

    // Five map entities, less "gone", plus "added", makes five again.
    ASSERT_EQ(map.GetNumEntities(), 5);
    const hxMapEntity* a = map.FindEntity("a");
    ASSERT_NE(a, nullptr);
    // A merged entity ends with "export" 2, whatever it held before.
    EXPECT_STREQ(a->epairs.GetString("export"), "2");
    // The map's value 1 equals the shadow 1, so the map left the key alone and the 9 is taken. For
    // "both" the map holds 2 against a shadow of 1, so the 9 is refused.
    EXPECT_STREQ(a->epairs.GetString("onlyExport"), "9");   // changed only in the export file
    EXPECT_STREQ(a->epairs.GetString("both"), "2");         // changed in both: the map wins
    EXPECT_EQ(a->epairs.FindKey("deleted"), nullptr);        // deleted in the map stays deleted
    EXPECT_STREQ(a->epairs.GetString("fresh"), "new");      // new in the export file
    // Shadows from the export file are carried into the map entity.
    EXPECT_STREQ(a->epairs.GetString("export_both"), "1");
    // No "merged" key may be left on an entity once the merge is over.
    EXPECT_EQ(a->epairs.FindKey("merged"), nullptr);

    // An entity flagged for export but absent from the export file counts as deleted there, so the
    // map drops it.
    EXPECT_EQ(map.FindEntity("gone"), nullptr);
    const hxMapEntity* twice = map.FindEntity("twice");
    ASSERT_NE(twice, nullptr);
    EXPECT_STREQ(twice->epairs.GetString("export"), "2");
    EXPECT_EQ(twice->epairs.FindKey("merged"), nullptr);

    // "renamed" found its map entity through export_name; the map's own "k" was unshadowed.
    EXPECT_STREQ(map.FindEntity("other")->epairs.GetString("k"), "map");
    EXPECT_STREQ(map.FindEntity("other")->epairs.GetString("export"), "2");
    // New entities are appended behind the map's own, hence index 4, and are marked with
    // "original" 0.
    const hxMapEntity* added = map.GetEntity(4);
    EXPECT_STREQ(added->epairs.GetString("name"), "added");
    EXPECT_STREQ(added->epairs.GetString("export"), "2");
    EXPECT_STREQ(added->epairs.GetString("original"), "0");
    EXPECT_EQ(added->epairs.FindKey("merged"), nullptr);
    // Its export_name says it once came from a map entity; as that one is gone, it is dropped
    // instead of added like "added", which has no export_name.
    EXPECT_EQ(map.FindEntity("lost"), nullptr);
}

TEST_F(MapResolveTest, EmptyExportFileDropsExportedEntities) {
    fs().Put("maps/e.map", "{\n\"classname\" \"worldspawn\"\n}\n{\n\"export\" \"1\"\n}\n{\n\"export\" \"2\"\n}\n"
                           "{\n\"export\" \"0\"\n}\n");
    // An export file without entities still triggers the merge: the entities with "export" 1 and 2
    // go, the one with 0 stays, and 4 - 2 = 2 remain. HasExports reports false because nothing was
    // taken from the file.
    fs().Put("maps/e.export", "Version 3\n");
    hxMapFile map;
    ASSERT_TRUE(map.Parse("maps/e"));
    EXPECT_FALSE(map.HasExports());
    EXPECT_EQ(map.GetNumEntities(), 2);
    EXPECT_NE(TestCommon().printed.find("Export Merge: 0 added, 0 merged, 0 not merged, 2 removed\n"), std::string::npos);
}

TEST_F(MapResolveTest, UnnamedExportEntityMatchesFirstUnnamed) {
    fs().Put("maps/u.map", "{\n\"classname\" \"worldspawn\"\n}\n{\n\"name\" \"\"\n\"k\" \"1\"\n}\n");
    // With neither name nor export_name, this entity is looked up by an empty name. An absent name
    // and an empty one match alike, so the lower index wins.
    fs().Put("maps/u.export", "{\n\"k\" \"2\"\n\"export_k\" \"1\"\n}\n");
    hxMapFile map;
    ASSERT_TRUE(map.Parse("maps/u"));
    // The world entity is the first without a name; it lacks k, which counts as deleted there.
    EXPECT_STREQ(map.GetEntity(0)->epairs.GetString("export"), "2");
    EXPECT_EQ(map.GetEntity(0)->epairs.FindKey("k"), nullptr);
    // Entity 1 has the matching "k" but is never reached, so its value stays.
    EXPECT_STREQ(map.GetEntity(1)->epairs.GetString("k"), "1");
    EXPECT_EQ(map.GetNumEntities(), 2);
}

TEST_F(MapResolveTest, ExportThenParseRoundTrip) {
    fs().Put("maps/t.map", "{\n\"classname\" \"worldspawn\"\n}\n{\n\"name\" \"door\"\n\"export\" \"1\"\n\"speed\" \"1\"\n}\n");
    hxMapFile map;
    ASSERT_TRUE(map.Parse("maps/t"));
    EXPECT_FALSE(map.HasExports());
    ASSERT_TRUE(map.ExportEntities("maps/t"));
    // Edited in the export file only: the next load takes the change.
    std::string file = fs().Get("maps/t.export");
    // The pattern is 11 characters long, and its leading quote keeps it from matching inside
    // "export_speed". The shadow must stay 1, or the map's 1 would look like a change of its own
    // and win.
    file.replace(file.find("\"speed\" \"1\""), 11, "\"speed\" \"5\"");
    fs().Put("maps/t.export", file);
    // A fresh object makes sure the result comes from the two files and not from shadows held by
    // the first map.
    hxMapFile again;
    ASSERT_TRUE(again.Parse("maps/t"));
    EXPECT_TRUE(again.HasExports());
    EXPECT_STREQ(again.FindEntity("door")->epairs.GetString("speed"), "5");
}
