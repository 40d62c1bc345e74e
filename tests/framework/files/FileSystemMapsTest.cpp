// The numbered map list over mapDef declarations and addon maps, and load screens of addon maps.
#include "tests/framework/files/FileSystemFixture.h"

#include "framework/decl/DeclManagerLocal.h"

#include <filesystem>
#include <string>

namespace {

TEST_F(FileSystemTest, AddonMapsAreNumberedAfterTheDeclarations) {
    PutZip(base + "/zvbase/addon1.pk4",
           {Entry("addon.conf", "addonDef { } mapDef maps/one { \"name\" \"One\" } mapDef maps/two { }"),
            Entry("maps/one.map", "1")});
    PutZip(base + "/zvbase/addon2.pk4",
           {Entry("addon.conf", "addonDef { } mapDef maps/three { \"name\" \"Three\" }"),
            Entry("gfx/guis/loadscreens/three.tga", "TGA3")});
    Start();
    // Nothing declared, nothing searched: both addons' maps, in list order.
    ASSERT_EQ(fileSystemLocal.GetNumMaps(), 3);
    const int three = fileSystemLocal.FindMapDeclIndex("MAPS/three");
    ASSERT_GE(three, 0);
    EXPECT_STREQ(fileSystemLocal.GetMapDecl(three)->GetString("name"), "Three");
    EXPECT_EQ(fileSystemLocal.FindMapDeclIndex("maps/none"), -1);
    EXPECT_EQ(fileSystemLocal.GetMapDecl(3), nullptr);
    EXPECT_EQ(fileSystemLocal.GetMapDecl(-1), nullptr);
    EXPECT_EQ(fileSystemLocal.GetMapDeclByName("maps/none"), nullptr);

    // addon1 searched: its maps come first, then again every map of the addon list.
    EXPECT_EQ(fileSystemLocal.LocateFile("maps/one.map"), 2);
    Start();
    EXPECT_EQ(fileSystemLocal.GetNumMaps(), 3);
    EXPECT_EQ(fileSystemLocal.FindMapDeclIndex("maps/one"), 0);
    EXPECT_EQ(fileSystemLocal.FindMapDeclIndex("maps/two"), 1);
    EXPECT_STREQ(fileSystemLocal.GetMapDecl(2)->GetString("path"), "maps/three");

    // A load screen found only in an addon off the search path is copied under the save path.
    char shot[128];
    fileSystemLocal.FindMapScreenshot("maps/three.map", shot, sizeof(shot));
    EXPECT_STREQ(shot, "textures/splash/addon/three.tga");
    EXPECT_EQ(Slurp(save + "/zvbase/textures/splash/addon/three.tga"), "TGA3");
    fileSystemLocal.FindMapScreenshot("maps/one.map", shot, sizeof(shot));
    EXPECT_STREQ(shot, "gfx/guis/loadscreens/generic.tga");
    Put(base + "/zvbase/gfx/guis/loadscreens/one.tga", "TGA1");
    fileSystemLocal.FindMapScreenshot("maps\\one.map", shot, sizeof(shot));
    EXPECT_STREQ(shot, "gfx/guis/loadscreens/one.tga");
    fileSystemLocal.FindMapScreenshot("maps/..", shot, 20);   // bounded by the buffer
    EXPECT_STREQ(shot, "gfx/guis/loadscreen");
}

// An addon's load screen whose header claims more than any image holds is neither allocated nor
// copied: the map shows the generic screen.
TEST_F(FileSystemTest, ALoadScreenThatClaimsTooMuchIsNotCopied) {
    hxZipImage image = hxMakeZip({Entry("addon.conf", "addonDef { } mapDef maps/four { }"),
                                  Entry("gfx/guis/loadscreens/four.tga", "TGA4")});
    image.Put32(image.localOffsets[1] + 22, 0x7ff00000u);
    image.Put32(image.centralOffsets[1] + 24, 0x7ff00000u);
    std::filesystem::create_directories(base + "/zvbase");
    hxWriteBytes(base + "/zvbase/addon4.pk4", image.bytes);
    Start();
    ASSERT_GE(fileSystemLocal.FindMapDeclIndex("maps/four"), 0);
    char shot[128];
    fileSystemLocal.FindMapScreenshot("maps/four.map", shot, sizeof(shot));
    EXPECT_STREQ(shot, "gfx/guis/loadscreens/generic.tga");
    EXPECT_EQ(Slurp(save + "/zvbase/textures/splash/addon/four.tga"), "<missing>");
}

TEST_F(FileSystemTest, AMapDefAlsoInAddonConfMergesWithAWarning) {
    PutZip(base + "/zvbase/addon1.pk4",
           {Entry("addon.conf", "addonDef { } mapDef maps/arena { \"name\" \"Addon Arena\" \"players\" \"8\" }"),
            Entry("maps/arena.map", "A")});
    Put(base + "/zvbase/def/maps.def", "mapDef maps/arena { \"name\" \"Declared\" \"size\" \"9\" }\n"
                                       "mapDef maps/other { \"name\" \"Other\" }\n");
    Set("fs_searchAddons", "1");
    Start();
    hxFileSystem* savedFiles = hxLib::fileService;
    hxLib::fileService = &fileSystemLocal;
    declManagerLocal.Init();
    declManagerLocal.RegisterDeclFolder("def", ".def", DECL_ENTITYDEF, false, false);
    Set("developer", "1");
    TestCommon().Clear();
    EXPECT_EQ(fileSystemLocal.GetNumMaps(), 2);   // the addon's arena counts once, as the declaration
    const int arena = fileSystemLocal.FindMapDeclIndex("maps/arena");
    ASSERT_GE(arena, 0);
    ASSERT_LT(arena, 2);
    const hxDict* map = fileSystemLocal.GetMapDecl(arena);
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map->GetString("path"), "maps/arena");
    EXPECT_STREQ(map->GetString("name"), "Addon Arena");
    EXPECT_STREQ(map->GetString("size"), "9");
    EXPECT_STREQ(map->GetString("players"), "8");
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_EQ(TestCommon().warnings.back(),
              "Declaring a mapDef outside of addon.conf is deprecated for addons; use only addon.conf");
    EXPECT_STREQ(fileSystemLocal.GetMapDeclByName("maps/other")->GetString("name"), "Other");
    declManagerLocal.Shutdown();
    hxLib::fileService = savedFiles;
}

}  // namespace
