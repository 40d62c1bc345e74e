// The rest of the file system's surface: case fix-ups on case-sensitive systems and their
// listing cache, copy-on-read, addons off the search path, mod folders, the asset log and the
// touch commands, import paths and temporary files.
#include "tests/framework/files/FileSystemFixture.h"

#include "framework/console/CmdSystem.h"
#include "framework/session/Session.h"

#include <string>
#include <vector>

namespace {

// The flag only helps where the host's own file system tells case apart. There a request for
// "Maps/Test.map" cannot open maps/test.map directly, so the stored spelling has to be looked up.
TEST_F(FileSystemTest, CaseSensitiveSystemsFindTheStoredCase) {
    Set("fs_caseSensitiveOS", "1");
    Put(base + "/zvbase/maps/test.map", "lower");
    Start();
    EXPECT_EQ(Read("Maps/Test.map"), "lower");
    hxFile* f = fileSystemLocal.OpenFileRead("MAPS/TEST.MAP", false, nullptr);
    ASSERT_NE(f, nullptr);
    // The full path carries the spelling found on disk, not the one asked for, so a caller that
    // reuses it reaches the real file.
    EXPECT_EQ(std::string(f->GetFullPath()), base + "/zvbase/maps/test.map");
    fileSystemLocal.CloseFile(f);
    // The same request fails once the flag is off, which proves that the earlier reads came from
    // the look-up and not from a host that ignores case.
    Set("fs_caseSensitiveOS", "0");
    EXPECT_EQ(Read("Maps/Test.map"), "<missing>");
}

// The cache holds six folders. Listing f0 to f6 fills it with f0 to f5, then f6 takes the place of
// f0, leaving f1 as the oldest entry.
TEST_F(FileSystemTest, SeventhFolderListingReplacesTheOldest) {
    Set("fs_caseSensitiveOS", "1");
    Start();
    hxList<hxStr> names;
    for (int i = 0; i < 7; i++) {
        Put(base + "/f" + std::to_string(i) + "/a.txt", "x");
        EXPECT_EQ(fileSystemLocal.ListOSFolder((base + "/f" + std::to_string(i)).c_str(), ".txt", names), 1);
    }
    EXPECT_EQ(fileSystemLocal.folderCacheCount, 6);
    // A new file is not seen in a cached folder until the cache is cleared; the evicted one
    // is listed afresh.
    Put(base + "/f0/b.txt", "x");
    Put(base + "/f1/b.txt", "x");
    // The disk now holds two files in f1, but the cached listing still answers 1. This has to be
    // asked before f0 is listed again, because that listing needs a slot and f1 is the next to be
    // replaced.
    EXPECT_EQ(fileSystemLocal.ListOSFolder((base + "/f1").c_str(), ".txt", names), 1);
    // The extension is given in upper case here and still matches both .txt files.
    EXPECT_EQ(fileSystemLocal.ListOSFolder((base + "/f0").c_str(), ".TXT", names), 2);
    fileSystemLocal.ClearFolderCache();
    EXPECT_EQ(fileSystemLocal.ListOSFolder((base + "/f1").c_str(), ".txt", names), 2);
    // A folder that does not exist is reported as -1, so callers must not use the result as a
    // count without checking it.
    EXPECT_EQ(fileSystemLocal.ListOSFolder((base + "/none").c_str(), ".txt", names), -1);
}

// Both files are read through the same call, and only the source folder decides whether a copy is
// made: fromBase.map ends up under the save path, while fromSave.map is already there and must not
// be copied onto itself.
TEST_F(FileSystemTest, CopyFilesModeThreeCopiesFromTheBasePathOnly) {
    Set("fs_copyfiles", "3");
    Put(base + "/zvbase/maps/fromBase.map", "b");
    Put(save + "/zvbase/maps/fromSave.map", "s");
    Start();
    EXPECT_EQ(Read("maps/fromBase.map"), "b");
    EXPECT_EQ(Read("maps/fromSave.map"), "s");
    EXPECT_EQ(Slurp(save + "/zvbase/maps/fromBase.map"), "b");
    EXPECT_NE(Printed().find("copy " + base + "/zvbase/maps/fromBase.map to " + save + "/zvbase/maps/fromBase.map\n"),
              std::string::npos);
    // The text searched for has the save path right after "copy ", so it matches a source only.
    // The line expected above names the save path as its destination and does not trip this check.
    EXPECT_EQ(Printed().find("copy " + save), std::string::npos);
    // Without a buffer ReadFile asks for no copy.
    Put(base + "/zvbase/maps/lengthOnly.map", "l");
    EXPECT_EQ(fileSystemLocal.ReadFile("maps/lengthOnly.map", nullptr, nullptr), 1);
    EXPECT_EQ(Slurp(save + "/zvbase/maps/lengthOnly.map"), "<missing>");
}

TEST_F(FileSystemTest, AddonsStayOffTheSearchPathUntilAsked) {
    PutZip(base + "/zvbase/addon1.pk4",
           {Entry("addon.conf", "addonDef { } mapDef maps/arena { \"name\" \"Arena\" }"), Entry("maps/arena.map", "A")});
    Start();
    EXPECT_NE(Printed().find("Addon pk4 " + base + "/zvbase/addon1.pk4 with checksum 0x"), std::string::npos);
    EXPECT_NE(Printed().find(" is on addon list\n"), std::string::npos);
    EXPECT_EQ(Read("maps/arena.map"), "<missing>");
    // The three results of LocateFile are told apart here: 2 for a file held only by an addon off
    // the search path, 1 for a file that can be read now, 0 for one found nowhere. A result of 2
    // also schedules the addon for the next start.
    EXPECT_EQ(fileSystemLocal.LocateFile("maps/arena.map"), 2);
    EXPECT_EQ(fileSystemLocal.LocateFile("maps/arena.map"), 2);
    // The file was located twice, yet the addon's checksum is listed once, so repeated requests do
    // not make the list grow.
    EXPECT_EQ(fileSystemLocal.addonChecksums.Num(), 1);
    EXPECT_EQ(fileSystemLocal.LocateFile("default.cfg"), 1);
    EXPECT_EQ(fileSystemLocal.LocateFile("nothing.txt"), 0);
    // The scheduled addon joins the next start.
    Start();
    EXPECT_NE(Printed().find(" is on the search list\n"), std::string::npos);
    EXPECT_EQ(Read("maps/arena.map"), "A");
    Set("fs_searchAddons", "1");
    Start();
    EXPECT_EQ(Read("maps/arena.map"), "A");
}

// The text packs several edge cases together: a checksum with and without the 0x prefix and in
// mixed case, a repeated key within a map, and a last mapDef whose closing brace is absent.
TEST_F(FileSystemTest, AddonDefinitionsParseDependenciesAndMaps) {
    const std::string text =
        "addonDef {\n \"0x1A2b\" \"1a2b\"\n}\nmapDef maps/one { \"name\" \"One\" \"name\" \"Uno\" }\n"
        "mapDef maps/two { \"size\" \"2\"";
    hxAddonDefinition* def = fileSystemLocal.ParseAddonDef(text.c_str(), static_cast<int>(text.size()));
    ASSERT_NE(def, nullptr);
    // Both spellings parse to 0x1a2b, and the duplicate is kept, so the list may name the same pak
    // twice.
    ASSERT_EQ(def->dependencies.Num(), 2);
    EXPECT_EQ(def->dependencies[0], 0x1a2b);
    EXPECT_EQ(def->dependencies[1], 0x1a2b);
    ASSERT_EQ(def->mapDecls.Num(), 2);
    EXPECT_STREQ(def->mapDecls[0]->GetString("path"), "maps/one");
    // When a key is repeated the later value wins, so "Uno" replaces "One".
    EXPECT_STREQ(def->mapDecls[0]->GetString("name"), "Uno");
    // The input ends inside this mapDef, and the pairs read up to that point are kept.
    EXPECT_STREQ(def->mapDecls[1]->GetString("size"), "2");
    // The caller owns the parsed definition and has to delete it.
    delete def;
    // These give no definition at all: no addonDef keyword, a checksum without quotes, one that is
    // not hexadecimal, and an addonDef block that never closes. The last differs from an unclosed
    // mapDef, which is accepted.
    for (const char* bad : {"nothing here", "addonDef { 1234 }", "addonDef { \"zz\" }", "addonDef { \"12\""}) {
        EXPECT_EQ(fileSystemLocal.ParseAddonDef(bad, static_cast<int>(std::strlen(bad))), nullptr) << bad;
    }
}

TEST_F(FileSystemTest, ModFoldersNeedAPak) {
    PutZip(base + "/beta/pak000.pk4", {Entry("a.txt", "a")});
    PutZip(base + "/alpha/pak000.pk4", {Entry("a.txt", "a")});
    Put(base + "/alpha/description.txt", "The Alpha Mod\nsecond line\n");
    Put(base + "/nopaks/a.txt", "a");
    Set("fs_game", "beta");
    Start();
    hxModFolderList* mods = fileSystemLocal.ListModFolders();
    // The three are the base game under an empty name, alpha and beta. The nopaks folder holds a
    // file but no .pk4 and is left out. Alpha precedes beta although beta was created first and is
    // the current fs_game.
    ASSERT_EQ(mods->GetNumMods(), 3);
    EXPECT_STREQ(mods->GetMod(0), "");
    EXPECT_STREQ(mods->GetDescription(0), "Orvan");
    EXPECT_STREQ(mods->GetMod(1), "alpha");
    // Only the first line of description.txt is used, and its line break stays in the text. A mod
    // without that file, like beta, is described by its folder name.
    EXPECT_STREQ(mods->GetDescription(1), "The Alpha Mod\n");
    EXPECT_STREQ(mods->GetMod(2), "beta");
    EXPECT_STREQ(mods->GetDescription(2), "beta");
    fileSystemLocal.FreeModFolderList(mods);
}

TEST_F(FileSystemTest, AssetLogRecordsReadsWhileBuilding) {
    Set("si_entityFilter", "ctf");
    // The name goes to the standard output as it is set, not to the console.
    testing::internal::CaptureStdout();
    TestCommon().Clear();
    // The extension is dropped and the entity filter is added after a dash, so "maps/arena.map"
    // with the filter "ctf" becomes "assetlogs/maps/arena-ctf". The base name checked below stays
    // without the filter.
    fileSystemLocal.SetAssetLogName("maps/arena.map");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Asset log: assetlogs/maps/arena-ctf\n");
    EXPECT_EQ(Printed().find("Asset log"), std::string::npos);
    EXPECT_STREQ(fileSystemLocal.GetAssetLogName(), "assetlogs/maps/arena-ctf");
    EXPECT_EQ(fileSystemLocal.assetLogBaseName, "assetlogs/maps/arena");
    Set("si_entityFilter", "");
    fileSystemLocal.SetAssetLogName("build");
    Put(base + "/zvbase/maps/a.map", "a");
    PutZip(base + "/zvbase/pak000.pk4", {Entry("maps/b.map", "b")});
    // Both switches are on before the start, which is why default.cfg, read while starting, is in
    // the log too.
    Set("com_makingBuild", "1");
    Set("com_Bundler", "1");
    Start();
    Read("maps/a.map");
    Read("maps/b.map");
    Read("maps/a.map");
    TestCommon().Clear();
    fileSystemLocal.WriteAssetLog();
    // maps/a.map was read twice but takes one line, and files from folders and from paks are
    // logged alike.
    EXPECT_EQ(Slurp(save + "/zvbase/assetlogs/build.txt"), "default.cfg\nmaps/a.map\nmaps/b.map\n");
    EXPECT_EQ(Printed().find("Asset log"), std::string::npos);
    EXPECT_EQ(fileSystemLocal.recordedAssets.Num(), 0);
    Set("com_makingBuild", "0");
    Set("com_Bundler", "0");
}

TEST_F(FileSystemTest, TouchCommandsMarkPaksReferenced) {
    PutZip(base + "/zvbase/mine.pk4", {Entry("maps/b.map", "b"), Entry("maps/c.map", "c")});
    // The list is parsed as tokens: paths are written as strings.
    Put(base + "/zvbase/list.txt", "\"maps/c.map\"\n\"missing.map\"\n");
    Start();
    // This counts on the pak being the third element of the search path. Another element placed
    // ahead of it would shift the position, and the check below catches the case where a folder,
    // which has no pak, sits there.
    hxPak* pak = fileSystemLocal.searchPaths->next->next->pak;
    ASSERT_NE(pak, nullptr);
    EXPECT_FALSE(pak->referenced);
    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "touchFile");
    EXPECT_EQ(Printed(), "Usage: touchFile <file>\n");
    cmdSystem->BufferCommandText(CMDMODE_NOW, "touchFileList none.txt");
    EXPECT_FALSE(pak->referenced);
    TestCommon().Clear();
    // Each name listed refreshes the screen once.
    struct hxCountingSession final : hxSession {
        std::vector<bool> refreshes;
        bool IsNetworkGame() const override { return false; }
        void RefreshScreen(bool outOfSequence) override { refreshes.push_back(outOfSequence); }
    } counting;
    hxSession* savedSession = session;
    // The session pointer is global and counting is local to this test, so the old pointer must be
    // put back before the test returns.
    session = &counting;
    cmdSystem->BufferCommandText(CMDMODE_NOW, "touchFileList list.txt");
    session = savedSession;
    EXPECT_NE(Printed().find("\nmaps/c.map\nmissing.map\n"), std::string::npos) << Printed();
    // The pak is marked through maps/c.map alone; the missing name that follows it is printed and
    // passed over.
    EXPECT_TRUE(pak->referenced);
    EXPECT_EQ(counting.refreshes, (std::vector<bool>{true, true}));
}

TEST_F(FileSystemTest, ModesImportPathsAndTemporaryFiles) {
    Start();
    EXPECT_THROW(fileSystemLocal.OpenFileByMode("x.txt", 3), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "hxFileSystemLocal::OpenFileByMode: bad mode");
    hxFile* w = fileSystemLocal.OpenFileByMode("mode.txt", 1);
    ASSERT_NE(w, nullptr);
    w->Write("m", 1);
    fileSystemLocal.CloseFile(w);
    EXPECT_EQ(Slurp(save + "/zvbase/mode.txt"), "m");

    Set("fs_importpath", "/Art/Import");
    hxStr result;
    // The import path matches regardless of case and slash direction, and the WorkFinal folder
    // after it is removed as well, leaving "models/a.lwo".
    EXPECT_TRUE(fileSystemLocal.StripImportPath("/art/import\\WorkFinal/models/a.lwo", result, true));
    EXPECT_EQ(result, "models/a.lwo");
    // Without a match the result still receives the whole path unchanged, so the return value is
    // what tells the two cases apart.
    EXPECT_FALSE(fileSystemLocal.StripImportPath("/elsewhere/a.lwo", result, true));
    EXPECT_EQ(result, "/elsewhere/a.lwo");
    Set("fs_importpath", "");

    hxFile* t = fileSystemLocal.MakeTemporaryFile();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->GetName(), "<tempfile>");
    EXPECT_EQ(t->Write("abc", 3), 3);
    // Writing leaves the position at 3, the end of the data, so it must go back to the start
    // before the bytes can be read.
    t->Seek(0, FS_SEEK_SET);
    char back[3] = {};
    EXPECT_EQ(t->Read(back, 3), 3);
    EXPECT_EQ(std::string(back, 3), "abc");
    fileSystemLocal.CloseFile(t);
}

}  // namespace

namespace {

TEST_F(FileSystemTest, ExemptPaksAreSearchedUnderAPureList) {
    PutZip(base + "/zvbase/pak000.pk4", {Entry("maps/a.map", "a")});
    PutZip(base + "/zvbase/zgui.pk4", {Entry("guis/menu.gui", "menu"), Entry("guis/", "", 0)});
    Start();
    fileSystemLocal.BuildPureList();
    // The list holds pak000 only. zgui.pk4 contains nothing but guis and their folder entry, which
    // makes it exempt, and the reads below show that being absent from the list does not hide its
    // files.
    ASSERT_EQ(fileSystemLocal.pureList.Num(), 1);
    EXPECT_EQ(Read("guis/menu.gui"), "menu");
    EXPECT_TRUE(fileSystemLocal.FileIsInPAK("guis/menu.gui"));
}

TEST_F(FileSystemTest, LanguagePaksPickTheLanguageInListOrder) {
    PutZip(base + "/zvbase/zpak_czech.pk4", {Entry("strings/czech.lang", "c")});
    PutZip(base + "/zvbase/zpak_spanish.pk4", {Entry("strings/spanish.lang", "s")});
    Start();
    fileSystemLocal.SetLanguageFromPaks();
    // Czech comes first by file name, yet Spanish is chosen, so alphabetical order is not what
    // decides.
    EXPECT_STREQ(cvarSystem->GetCVarString("sys_lang"), "spanish");
    std::filesystem::remove(base + "/zvbase/zpak_spanish.pk4");
    std::filesystem::remove(base + "/zvbase/zpak_czech.pk4");
    Start();
    // With no language pak left the variable goes back to english instead of keeping the spanish
    // set before.
    fileSystemLocal.SetLanguageFromPaks();
    EXPECT_STREQ(cvarSystem->GetCVarString("sys_lang"), "english");
}

TEST_F(FileSystemTest, RemovalsFromTheSavePathAlsoReachTheDevPath) {
    const std::string dev = temp->Path("dev");
    Set("fs_devpath", dev);
    Start();
    Put(dev + "/zvbase/old.txt", "d");
    Put(save + "/zvbase/old.txt", "s");
    Put(base + "/zvbase/old.txt", "b");
    // One call removes the copies under the save path and the dev path, and leaves the base path's
    // copy until it is named itself.
    fileSystemLocal.RemoveFile("old.txt", "fs_savepath");
    EXPECT_FALSE(std::filesystem::exists(dev + "/zvbase/old.txt"));
    EXPECT_FALSE(std::filesystem::exists(save + "/zvbase/old.txt"));
    EXPECT_TRUE(std::filesystem::exists(base + "/zvbase/old.txt"));
    fileSystemLocal.RemoveFile("old.txt", "fs_basepath");
    EXPECT_FALSE(std::filesystem::exists(base + "/zvbase/old.txt"));
}

TEST_F(FileSystemTest, CopyFromAMissingSourcePrintsOnlyTheCopyLine) {
    Start();
    TestCommon().Clear();
    fileSystemLocal.CopyOSFile((base + "/none.txt").c_str(), (save + "/none.txt").c_str());
    EXPECT_EQ(Printed(), "copy " + base + "/none.txt to " + save + "/none.txt\n");
    EXPECT_FALSE(std::filesystem::exists(save + "/none.txt"));
    Put(base + "/some.txt", "some");
    // Neither deep nor er exists under the save path, so the copy has to create the destination's
    // folders first.
    fileSystemLocal.CopyOSFile((base + "/some.txt").c_str(), (save + "/deep/er/some.txt").c_str());
    EXPECT_EQ(Slurp(save + "/deep/er/some.txt"), "some");
}

TEST_F(FileSystemTest, AddonDependencyCyclesEnd) {
    PutZip(base + "/zvbase/addonA.pk4", {Entry("addon.conf", "addonDef { }"), Entry("a.txt", "A")});
    PutZip(base + "/zvbase/addonB.pk4", {Entry("addon.conf", "addonDef { }"), Entry("b.txt", "B")});
    Start();
    hxPak* paks[2] = {};
    for (hxSearchElement* e = fileSystemLocal.addonPaks; e != nullptr; e = e->next) {
        paks[e->pak->osPath.FindText("addonA") >= 0 ? 0 : 1] = e->pak;
    }
    ASSERT_NE(paks[0], nullptr);
    ASSERT_NE(paks[1], nullptr);
    // A pak's checksum follows from its content, so the cycle is made in memory: A needs B,
    // B needs A and a pak nobody has.
    for (int i = 0; i < 2; i++) {
        ASSERT_NE(paks[i]->addonDefinition, nullptr);
        paks[i]->addonDefinition->dependencies.Append(paks[1 - i]->checksum);
    }
    paks[1]->addonDefinition->dependencies.Append(0x1234);
    TestCommon().Clear();
    // The starting pak must be marked by the caller. The mark is what ends the cycle: A leads to
    // B, B is marked and leads back to A, and A, already marked, is neither followed nor printed.
    paks[0]->addonSearched = true;
    fileSystemLocal.ScheduleAddonDependencies(paks[0]);
    EXPECT_TRUE(paks[1]->addonSearched);
    EXPECT_NE(Printed().find("depends on pak " + base + "/zvbase/addonB.pk4"), std::string::npos) << Printed();
    EXPECT_NE(Printed().find("depends on unknown pak 0x1234\n"), std::string::npos) << Printed();
    EXPECT_EQ(Printed().find("depends on pak " + base + "/zvbase/addonA.pk4"), std::string::npos) << Printed();
}

}  // namespace

namespace {

TEST_F(FileSystemTest, SearchFlagsChooseWhatIsSearchedAndMarked) {
    PutZip(base + "/zvbase/pak001.pk4", {Entry("gamex86.so", "code"), Entry("binary.conf", "0")});
    PutZip(base + "/zvbase/pak002.pk4", {Entry("gamex86.so", "plain")});
    Put(base + "/zvbase/gamex86.so", "folder");
    Start();
    hxPak* found = nullptr;
    // Both paks hold gamex86.so, and pak002 is searched first, but only pak001 has the binary.conf
    // that makes it a code pak. The code-only flag therefore passes over pak002.
    hxFile* f = fileSystemLocal.OpenFileReadSearch("gamex86.so", SEARCH_PAKS | SEARCH_CODE_PAKS_ONLY |
                                                                     SEARCH_NO_REFERENCE, &found, false, nullptr);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found->osPath.FindText("pak001"), -1);
    EXPECT_FALSE(found->referenced);
    EXPECT_EQ(found->codeFlag, PAK_CODE_YES);
    // The eight zeroed bytes leave a terminator after the four that are read, so the buffer can be
    // compared as a string.
    char text[8] = {};
    EXPECT_EQ(f->Read(text, 4), 4);
    EXPECT_STREQ(text, "code");
    fileSystemLocal.CloseFile(f);

    f = fileSystemLocal.OpenFileReadSearch("gamex86.so", SEARCH_PAKS, &found, false, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(found->osPath.FindText("pak002"), -1);
    EXPECT_TRUE(found->referenced);
    fileSystemLocal.CloseFile(f);

    f = fileSystemLocal.OpenFileReadSearch("gamex86.so", SEARCH_FOLDERS, &found, false, nullptr);
    ASSERT_NE(f, nullptr);
    // The pointer still held pak002 from the search before, so a hit in a folder has to reset it
    // to null.
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(f->Length(), 6);
    fileSystemLocal.CloseFile(f);

    // A game folder filter passes over folders of other game folders only.
    EXPECT_EQ(fileSystemLocal.OpenFileReadSearch("gamex86.so", SEARCH_FOLDERS, nullptr, false, "mod"), nullptr);
    f = fileSystemLocal.OpenFileRead("gamex86.so", false, "mod");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Length(), 5);   // pak002's copy
    fileSystemLocal.CloseFile(f);
}

// Kept outside the test so that the inner callback can reach it without capturing anything, as a
// lambda must to convert to a plain function pointer.
std::vector<std::string> completed;

TEST_F(FileSystemTest, TheConsoleCompletesTheVariablesValues) {
    using Lines = std::vector<std::string>;
    auto complete = [](const char* line) {
        // The list outlives each call, so without this the lines of one variable would show up in
        // the next result.
        completed.clear();
        cvarSystem->CompleteVariableArguments(line, [](const char* text) { completed.emplace_back(text); });
        return completed;
    };
    EXPECT_EQ(complete("fs_caseSensitiveOS "), (Lines{"fs_caseSensitiveOS 0", "fs_caseSensitiveOS 1"}));
    EXPECT_EQ(complete("fs_searchAddons "), (Lines{"fs_searchAddons 0", "fs_searchAddons 1"}));
    EXPECT_EQ(complete("fs_debug "), (Lines{"fs_debug 0", "fs_debug 1", "fs_debug 2"}));
    EXPECT_EQ(complete("fs_copyfiles "), (Lines{"fs_copyfiles 0", "fs_copyfiles 1", "fs_copyfiles 2", "fs_copyfiles 3"}));
}

}  // namespace
