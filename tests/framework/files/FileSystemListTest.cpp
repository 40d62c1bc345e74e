// Listings merged over folders and paks, the listing commands and the search-path report, and
// the file-name completion that the command system takes from them.
#include "tests/framework/files/FileSystemFixture.h"

#include "framework/console/CmdSystem.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Builds one small tree of loose files and a pak, then checks what the file system makes of both:
// merged listings, the output of the console commands, and the completion of file names. The tests
// call ListFiles and its recursive form directly, or send a command through cmdSystem and compare
// the captured text. Names turns a listing into plain strings and frees it, so a list passed to it
// must not be used again.
std::vector<std::string> Names(hxFileNameList* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->GetNumFiles(); i++) out.push_back(list->GetFile(i));
    fileSystemLocal.FreeFileList(list);
    return out;
}

// The completion callback captures nothing, so it needs a place outside the test to collect its
// results.
std::vector<std::string>& Completions() {
    static std::vector<std::string> completions;
    return completions;
}

// The tree is written before the start, so the pak is there when the search path is built.
class FileSystemListTest : public FileSystemTest {
protected:
    void SetUp() override {
        FileSystemTest::SetUp();
        Put(base + "/zvbase/maps/a.map", "a");
        Put(base + "/zvbase/maps/B.map", "B");
        Put(base + "/zvbase/maps/notes.txt", "t");
        Put(base + "/zvbase/maps/loose/e.map", "e");
        // a.map is also a loose file, so a merged listing must show it once. The folder entries
        // count as well: the search-path report gives this pak 8 files.
        PutZip(base + "/zvbase/pak000.pk4",
               {Entry("maps/", "", 0), Entry("maps/a.map", "pak a"), Entry("maps/c.map", "c"), Entry("maps/sub/", "", 0),
                Entry("maps/sub/d.map", "d"), Entry("server.cfg", "s"), Entry("configs/", "", 0),
                Entry("configs/x.cfg", "x")});
        Start();
    }
};

TEST_F(FileSystemListTest, ListingsMergeFoldersAndPaksOnce) {
    EXPECT_EQ(Names(fileSystemLocal.ListFiles("maps", ".map", true, false, nullptr)),
              (std::vector<std::string>{"a.map", "B.map", "c.map"}));
    // A bar separates extensions, and the second flag asks for names with their folder. Sorting
    // ignores case, which puts B between a and c.
    EXPECT_EQ(Names(fileSystemLocal.ListFiles("maps", ".map|.txt", true, true, nullptr)),
              (std::vector<std::string>{"maps/a.map", "maps/B.map", "maps/c.map", "maps/notes.txt"}));
    // A slash in place of an extension lists folders: loose exists only on disk and sub only in
    // the pak.
    EXPECT_EQ(Names(fileSystemLocal.ListFiles("maps", "/", true, false, nullptr)),
              (std::vector<std::string>{"loose", "sub"}));
    EXPECT_EQ(Names(fileSystemLocal.ListFiles("", "/", true, false, nullptr)),
              (std::vector<std::string>{"configs", "maps"}));
    EXPECT_EQ(Names(fileSystemLocal.ListFiles("", ".cfg", true, false, nullptr)),
              (std::vector<std::string>{"default.cfg", "server.cfg"}));
    // Files from subfolders come before the folder's own files.
    EXPECT_EQ(Names(fileSystemLocal.ListFilesRecursive("maps", ".map", true, nullptr)),
              (std::vector<std::string>{"maps/loose/e.map", "maps/sub/d.map", "maps/a.map", "maps/B.map",
                                        "maps/c.map"}));
    // Only the named game folder's folders; paks are not filtered.
    EXPECT_EQ(Names(fileSystemLocal.ListFiles("maps", ".map", true, false, "other")),
              (std::vector<std::string>{"a.map", "c.map"}));
}

TEST_F(FileSystemListTest, PathsLeavingTheTreeListNothing) {
    // Parent steps, an absolute path and names with a colon. The empty extension filters nothing,
    // so a path that got through would show its files.
    for (const char* path : {"..", "../zvbase", "/etc", "maps/../..", "c:", "a::b"}) {
        EXPECT_TRUE(Names(fileSystemLocal.ListFiles(path, "", false, false, nullptr)).empty()) << path;
        EXPECT_TRUE(Names(fileSystemLocal.ListFilesRecursive(path, "", false, nullptr)).empty()) << path;
    }
}

TEST_F(FileSystemListTest, DirCommandsPrintTheirListings) {
    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "dir");
    EXPECT_EQ(Printed(), "usage: dir <directory> [extension]\n");

    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "dir configs/ .cfg");
    // The trailing slash of the argument is dropped, so the heading has just one.
    EXPECT_EQ(Printed(), "Listing of configs/*.cfg\n---------------\nx.cfg\n1 files\n");

    // Unsorted: folder order is the operating system's.
    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "dir maps .map");
    const std::string& out = Printed();
    const std::string head = "Listing of maps/*.map\n---------------\n";
    ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
    for (const char* line : {"\na.map\n", "\nB.map\n", "\nc.map\n"}) EXPECT_NE(out.find(line), std::string::npos);
    // "3 files" and the line break are the last 8 characters; a.map is counted once although both
    // places have it.
    EXPECT_EQ(out.substr(out.size() - 8), "3 files\n");

    TestCommon().Clear();
    // Without the dot there is a warning, but the text is still used as a plain ending and matches
    // notes.txt.
    cmdSystem->BufferCommandText(CMDMODE_NOW, "dir maps txt");
    EXPECT_EQ(TestCommon().warnings, (std::vector<std::string>{"extension should have a leading dot"}));
    EXPECT_EQ(Printed(), "Listing of maps/*txt\n---------------\nnotes.txt\n1 files\n");

    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "dirtree maps/sub");
    EXPECT_EQ(Printed(), "Listing of maps/sub/* /s\n---------------\nmaps/sub/d.map\n1 files\n");

    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "dir ../..");
    // A refused path prints an empty listing, without an error.
    EXPECT_EQ(Printed(), "Listing of ../../*\n---------------\n0 files\n");
    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "dirtree /etc");
    EXPECT_EQ(Printed(), "Listing of /etc/* /s\n---------------\n0 files\n");
}

TEST_F(FileSystemListTest, PathCommandReportsTheSearchPath) {
    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "path");
    // The report follows the search order: the save folder, the base folder, then the base
    // folder's pak. No module has been looked up, so both checksums are 0.
    EXPECT_EQ(Printed(), "Current search path:\n" + save + "/zvbase\n" + base + "/zvbase\n" + base +
                             "/zvbase/pak000.pk4 (8 files)\ngame DLL: 0x0 in pak: 0x0\nAddon pk4s:\n");
    Set("developer", "1");
    // c.map exists only in the pak, so reading it marks the pak as referenced, which the report
    // shows here with the checksum.
    Read("maps/c.map");
    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "path");
    char line[256];
    // The pak is the third element, behind the save and base folders.
    std::snprintf(line, sizeof(line), "/zvbase/pak000.pk4 (8 files - 0x%x referenced)\n",
                  static_cast<unsigned>(fileSystemLocal.searchPaths->next->next->pak->checksum));
    EXPECT_NE(Printed().find(line), std::string::npos) << Printed();
}

TEST_F(FileSystemListTest, ExecCompletionOffersThePaksConfigFiles) {
    cmdSystem->Init();   // the command system's own commands, exec among them
    hxFileSystem* saved = hxLib::fileService;
    hxLib::fileService = &fileSystemLocal;
    Completions().clear();
    cmdSystem->ResetCompletion();
    cmdSystem->CompleteArguments("exec ", [](const char* text) { Completions().push_back(text); });
    hxLib::fileService = saved;
    EXPECT_NE(std::find(Completions().begin(), Completions().end(), "exec server.cfg"), Completions().end());
    EXPECT_NE(std::find(Completions().begin(), Completions().end(), "exec default.cfg"), Completions().end());
    // A folder is offered with a trailing slash, so that completion can go on inside it.
    EXPECT_NE(std::find(Completions().begin(), Completions().end(), "exec configs/"), Completions().end());
}

TEST_F(FileSystemListTest, CommandsExistOnceAfterEveryStart) {
    // With the one in SetUp, this makes three starts over the same global command system.
    Start();
    Start();
    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "touchFile maps/c.map");
    // The command finds its file and prints nothing.
    EXPECT_EQ(Printed(), "");
    // TearDown shuts down once more, so a second shutdown in a row has to be harmless.
    fileSystemLocal.Shutdown(false);
    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "path");
    // The shutdown took the command away, so its report no longer appears.
    EXPECT_EQ(Printed().find("Current search path"), std::string::npos);
}

}  // namespace
