// The search path over folders and paks: its order, start-up texts, reads, writes and the
// refusal of names that leave the tree.
#include "tests/framework/files/FileSystemFixture.h"

#include "baselib/Exception.h"
#include "framework/session/Session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// Six copies of one name are peeled off from the top: round i reads layer i, then deletes that
// copy so the next round must fall to layer i + 1. The expected order puts fs_game before
// fs_game_base before zvbase, the save path before the base path, loose files before paks, and
// pak002 before pak001.
TEST_F(FileSystemTest, SearchOrderOverFoldersAndPaks) {
    Set("fs_game", "mymod");
    Set("fs_game_base", "basemod");
    // Each layer holds its own copy of "which.txt"; removing the winner each time shows the next.
    Put(save + "/mymod/which.txt", "save mymod");
    Put(base + "/mymod/which.txt", "base mymod");
    PutZip(base + "/mymod/pak002.pk4", {Entry("which.txt", "mymod pak002")});
    PutZip(base + "/mymod/pak001.pk4", {Entry("which.txt", "mymod pak001")});
    Put(base + "/basemod/which.txt", "basemod");
    Put(base + "/zvbase/which.txt", "zvbase");
    const char* expected[] = {"save mymod", "base mymod", "mymod pak002", "mymod pak001", "basemod", "zvbase"};
    const std::string remove[] = {save + "/mymod/which.txt", base + "/mymod/which.txt", base + "/mymod/pak002.pk4",
                                  base + "/mymod/pak001.pk4", base + "/basemod/which.txt"};
    for (int i = 0; i < 6; i++) {
        Start();
        EXPECT_EQ(Read("which.txt"), expected[i]) << i;
        // The last copy stays: remove has five entries for six rounds, so i == 5 would index past
        // its end.
        if (i < 5) std::filesystem::remove(remove[i]);
    }
}

TEST_F(FileSystemTest, StartUpPrintsPaksPathAndDone) {
    PutZip(base + "/zvbase/pak000.pk4", {Entry("a.txt", "a")});
    Start();
    const std::string& out = Printed();
    const size_t head = out.find("--------- Initializing File System ----------\n");
    // The text stops at "0x" because the digits after it depend on the pak's contents.
    const size_t loaded = out.find("Loaded pk4 " + base + "/zvbase/pak000.pk4 with checksum 0x");
    // A folder's loose files come before its paks.
    const size_t path = out.find("Current search path:\n" + save + "/zvbase\n" + base + "/zvbase\n" + base +
                                 "/zvbase/pak000.pk4 (1 files)\n");
    const size_t done = out.find("file system initialized.\n---------------------------------------------\n");
    // These must be ASSERTs: npos is the largest size_t, so a missing "done" text would still pass
    // the order check below.
    ASSERT_NE(head, std::string::npos) << out;
    ASSERT_NE(loaded, std::string::npos) << out;
    ASSERT_NE(path, std::string::npos) << out;
    ASSERT_NE(done, std::string::npos) << out;
    EXPECT_LT(head, loaded);
    EXPECT_LT(loaded, path);
    EXPECT_LT(path, done);
}

TEST_F(FileSystemTest, GameFoldersNamingTheBaseAddNothing) {
    Set("fs_game", "ZVBASE");
    Set("fs_game_base", "mod");
    Start();
    // The match is case-sensitive, so the normal "/zvbase" lines do not count. Only a second entry
    // spelled as fs_game spells it would be found, which shows that the comparison with the base
    // folder ignores case.
    EXPECT_EQ(Printed().find("/ZVBASE"), std::string::npos);
    // fs_game_base equal to fs_game puts it on the path once.
    Set("fs_game", "mod");
    Start();
    // The newline ties the match to the folder's own line in the search path; a pak below that
    // folder would have more text after "/mod".
    const std::string line = base + "/mod\n";
    const size_t first = Printed().find(line);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(Printed().find(line, first + 1), std::string::npos);
}

TEST_F(FileSystemTest, MissingDefaultConfigIsFatal) {
    std::filesystem::remove(base + "/zvbase/default.cfg");
    EXPECT_THROW(Start(), hxTestFatalError);
    // Calling back() on an empty vector is undefined, so the test has to stop here if no error was
    // recorded.
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_EQ(TestCommon().errors.back(), "Couldn't load default.cfg  -  Check your working folder.");
}

// A read while a map is up was not precached by its load: it warns, unless loading is allowed.
TEST_F(FileSystemTest, ReadsWhileAMapIsUpWarnUnlessLoadingIsAllowed) {
    Put(base + "/zvbase/sound/late.wav", "riff");
    Start();
    struct hxSpawnedSession final : hxSession {
        bool spawned = false;
        bool IsNetworkGame() const override { return false; }
        bool IsMapSpawned() const override { return spawned; }
    } spawnedSession;
    // The global must point back to the saved session before spawnedSession goes out of scope. The
    // checks in between are EXPECTs, which do not return early and skip that step.
    hxSession* savedSession = session;
    session = &spawnedSession;
    struct Case {
        bool spawned;
        bool allowed;
        bool warns;
    } const cases[] = {{false, false, false}, {true, false, true}, {true, true, false}, {false, true, false}};
    for (const Case& c : cases) {
        spawnedSession.spawned = c.spawned;
        fileSystemLocal.SetLoadingAllowed(c.allowed);
        TestCommon().Clear();
        // Null buffer and time pointers ask for the length alone, 4 for "riff"; the warning is
        // expected even for such a read.
        EXPECT_EQ(fileSystemLocal.ReadFile("sound/late.wav", nullptr, nullptr), 4);
        const std::vector<std::string> expected =
            c.warns ? std::vector<std::string>{"Loading non pre-cached file sound/late.wav"} : std::vector<std::string>{};
        // Comparing the whole list also catches a second warning for the same read, not just a
        // missing one.
        EXPECT_EQ(TestCommon().warnings, expected) << c.spawned << c.allowed;
    }
    fileSystemLocal.SetLoadingAllowed(false);
    session = savedSession;
}

TEST_F(FileSystemTest, ReadFileAddsZeroAndAnswersMissing) {
    Put(base + "/zvbase/maps/box.map", "version 2");
    PutZip(base + "/zvbase/pak000.pk4", {Entry("maps/inpak.map", "from pak")});
    Start();
    // A non-null junk value, so the checks after the call prove that ReadFile set the pointer
    // itself.
    void* buffer = reinterpret_cast<void*>(1);
    uint32_t time = 0;
    EXPECT_EQ(fileSystemLocal.ReadFile("maps/box.map", &buffer, &time), 9);
    ASSERT_NE(buffer, nullptr);
    // The length is 9 and leaves the terminator out, so index 9 is the added zero and text can be
    // parsed in place.
    EXPECT_EQ(static_cast<const char*>(buffer)[9], '\0');
    EXPECT_NE(time, 0xFFFFFFFFu);
    fileSystemLocal.FreeFile(buffer);
    EXPECT_EQ(fileSystemLocal.ReadFile("maps/box.map", nullptr, nullptr), 9);

    // Junk again, since the old value points at freed memory; a miss must overwrite it with null,
    // answer -1 and set the time to 0xFFFFFFFF.
    buffer = reinterpret_cast<void*>(1);
    EXPECT_EQ(fileSystemLocal.ReadFile("maps/none.map", &buffer, &time), -1);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(time, 0xFFFFFFFFu);

    // One leading slash of either kind is dropped, but two are refused. Pak names match whatever
    // their case or slash direction. A ".." is refused even where the path would end up inside the
    // tree, as in "maps/../maps/box.map".
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/maps/box.map", "version 2"},   {"\\maps/box.map", "version 2"}, {"/maps/inpak.map", "from pak"},
        {"MAPS/INPAK.MAP", "from pak"},   {"maps\\inpak.map", "from pak"}, {"//maps/box.map", "<missing>"},
        {"maps/../maps/box.map", "<missing>"}, {"maps/x..y/../box.map", "<missing>"}, {"maps::box.map", "<missing>"},
        {"../zvbase/maps/box.map", "<missing>"}, {"maps", "<missing>"},   // a folder is no file
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.path), c.expected) << c.path;
}

TEST_F(FileSystemTest, WritesLandUnderTheSavePathGameFolder) {
    Set("fs_game", "mymod");
    Start();
    EXPECT_EQ(fileSystemLocal.WriteFile("cfg/my.cfg", "bind x y", 8, "fs_savepath"), 8);
    EXPECT_EQ(Slurp(save + "/mymod/cfg/my.cfg"), "bind x y");
    // An empty base-path variable means the save path.
    EXPECT_EQ(fileSystemLocal.WriteFile("other.cfg", "z", 1, "fs_cdpath"), 1);
    EXPECT_EQ(Slurp(save + "/mymod/other.cfg"), "z");
    EXPECT_EQ(Read("cfg/my.cfg"), "bind x y");

    hxFile* append = fileSystemLocal.OpenFileAppend("cfg/my.cfg", false, "fs_savepath");
    ASSERT_NE(append, nullptr);
    // A file opened for append already counts its old contents: the 8 bytes of "bind x y", before
    // the "!" is added.
    EXPECT_EQ(append->Length(), 8);
    append->Write("!", 1);
    // Closed before the check below, so the added byte is on disk when the file is read directly.
    fileSystemLocal.CloseFile(append);
    EXPECT_EQ(Slurp(save + "/mymod/cfg/my.cfg"), "bind x y!");

    fileSystemLocal.RemoveFile("cfg/my.cfg", "fs_savepath");
    EXPECT_EQ(Slurp(save + "/mymod/cfg/my.cfg"), "<missing>");
}

TEST_F(FileSystemTest, WritesAndRemovalsRefuseNamesLeavingTheTree) {
    Start();
    // This file lies outside the game folders; a write or removal that got through to it would
    // change or delete its "keep".
    Put(temp->Path("victim"), "keep");
    // Climbing names, an absolute path, one that climbs only after a folder, colons, and the empty
    // name. Each has to fail in all three ways of writing, and removal has to leave the victim
    // alone.
    const char* names[] = {"../../victim", "../victim", "/tmp/x", "a/../../x", "c:x", "a::b", ""};
    for (const char* name : names) {
        EXPECT_EQ(fileSystemLocal.OpenFileWrite(name, "fs_savepath", false), nullptr) << name;
        EXPECT_EQ(fileSystemLocal.OpenFileAppend(name, false, "fs_savepath"), nullptr) << name;
        EXPECT_EQ(fileSystemLocal.WriteFile(name, "x", 1, "fs_savepath"), -1) << name;
        fileSystemLocal.RemoveFile(name, "fs_savepath");
    }
    fileSystemLocal.RemoveFile("../../victim", "fs_basepath");
    EXPECT_EQ(Slurp(temp->Path("victim")), "keep");
    EXPECT_FALSE(std::filesystem::exists(temp->Path("x")));
}

// There is no Start here on purpose. The two messages differ only in the trailing newline, and the
// comparison is exact.
TEST_F(FileSystemTest, CallsBeforeStartAreFatal) {
    EXPECT_THROW(fileSystemLocal.ReadFile("default.cfg", nullptr, nullptr), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "Filesystem call made without initialization\n");
    EXPECT_THROW(fileSystemLocal.OpenFileWrite("x", "fs_savepath", false), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "Filesystem call made without initialization");
}

// These path helpers work on strings and folders without a Start.
TEST_F(FileSystemTest, OSPathsJoinWithOneForwardSlash) {
    EXPECT_STREQ(fileSystemLocal.MakeOSPath("/b/", "zvbase", "maps\\a.map"), "/b/zvbase/maps/a.map");
    EXPECT_STREQ(fileSystemLocal.MakeOSPath("/b\\", "zvbase", ""), "/b/zvbase");
    EXPECT_STREQ(fileSystemLocal.OSPathToRelativePath("/x/zvbase/maps/a.map"), "maps/a.map");
    // Without a zvbase folder in the path there is nothing to cut after, so the answer is empty.
    EXPECT_STREQ(fileSystemLocal.OSPathToRelativePath("/x/mod/maps/a.map"), "");
    // A path with ".." creates nothing at all, not even the harmless leading folder "a".
    fileSystemLocal.CreateOSFolders((save + "/a/../b/c").c_str());
    EXPECT_FALSE(std::filesystem::exists(save + "/a"));
    // The last part is taken as a file name: a and b are made, c is not.
    fileSystemLocal.CreateOSFolders((save + "/a/b/c").c_str());
    EXPECT_TRUE(std::filesystem::is_directory(save + "/a/b"));
    EXPECT_FALSE(std::filesystem::exists(save + "/a/b/c"));
}

// A FIFO named like a config file neither blocks a reader nor reads as a file; a link to a
// regular file still reads.
TEST_F(FileSystemTest, ReadsOpenOnlyRegularFiles) {
    const std::string fifo = base + "/zvbase/x.cfg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Put(base + "/zvbase/real.cfg", "bind x jump");
    std::filesystem::create_symlink(base + "/zvbase/real.cfg", base + "/zvbase/linked.cfg");
    std::filesystem::create_symlink(fifo, base + "/zvbase/linkedfifo.cfg");
    Start();
    // Should a read wait on the FIFO, a writer lets each waiting read go on after a while.
    std::atomic<bool> done{false};
    // Opening a FIFO for reading blocks until a writer opens it. With O_NONBLOCK this open fails
    // while no reader waits; once one does, opening and closing releases it with an end of file. A
    // regression therefore fails the time check instead of hanging the run.
    std::thread writer([&] {
        // Longer than the 2 second limit checked below, so a read that had to be released here is
        // sure to exceed it.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        for (int i = 0; i < 200 && !done; i++) {
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const auto started = std::chrono::steady_clock::now();
    const std::string fifoRead = Read("x.cfg");
    hxFile* opened = fileSystemLocal.OpenFileRead("x.cfg", true, nullptr);
    hxFile* explicitOpened = fileSystemLocal.OpenExplicitFileRead(fifo.c_str());
    const std::string linkedFifoRead = Read("linkedfifo.cfg");
    const auto waited = std::chrono::steady_clock::now() - started;
    done = true;
    // Joined before the checks, because destroying a std::thread that is still joinable ends the
    // process.
    writer.join();
    EXPECT_LT(waited, std::chrono::seconds(2));
    EXPECT_EQ(fifoRead, "<missing>");
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(explicitOpened, nullptr);
    EXPECT_EQ(linkedFifoRead, "<missing>");
    if (opened != nullptr) fileSystemLocal.CloseFile(opened);
    if (explicitOpened != nullptr) fileSystemLocal.CloseFile(explicitOpened);
    EXPECT_EQ(Read("linked.cfg"), "bind x jump");
}

// An OS path longer than the file system keeps would be cut to another file's name: it names no
// file at all, for writes, appends and the path asked for.
TEST_F(FileSystemTest, PathsTooLongForTheOSPathNameNoFile) {
    Start();
    // Each folder name is short enough for common file systems on its own; only the joined path,
    // at least 50 characters over FS_MAX_OSPATH, is too long.
    const std::string folder(200, 'f');
    std::string deep;
    while (save.size() + deep.size() < size_t(FS_MAX_OSPATH) + 50) deep += folder + "/";
    const std::string name = deep + "x.cfg";
    EXPECT_STREQ(fileSystemLocal.RelativePathToOSPath(name.c_str(), "fs_savepath"), "");
    EXPECT_EQ(fileSystemLocal.OpenFileWrite(name.c_str(), "fs_savepath", false), nullptr);
    EXPECT_EQ(fileSystemLocal.OpenFileAppend(name.c_str(), false, "fs_savepath"), nullptr);
    EXPECT_EQ(fileSystemLocal.WriteFile(name.c_str(), "z", 1, "fs_savepath"), -1);
    std::error_code error;
    // With the error code, a save folder that does not exist gives an empty loop rather than an
    // exception. Any regular file found would be one written under a cut name.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(save, error)) {
        EXPECT_FALSE(entry.is_regular_file()) << entry.path().string().size();
    }
    // One that fits is written where it says.
    const std::string fits = folder + "/x.cfg";
    EXPECT_EQ(fileSystemLocal.WriteFile(fits.c_str(), "z", 1, "fs_savepath"), 1);
    EXPECT_EQ(Slurp(save + "/zvbase/" + fits), "z");
}

}  // namespace
