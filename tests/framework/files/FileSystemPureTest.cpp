// Pure lists: what the server builds, what a client answers to a server's list, the restart
// into the server's order, and what reads may use while a list is active.
#include "tests/framework/files/FileSystemFixture.h"

#include <string>
#include <vector>

namespace {

class FileSystemPureTest : public FileSystemTest {
protected:
    void SetUp() override {
        FileSystemTest::SetUp();
        PutZip(base + "/zvbase/pak000.pk4", {Entry("maps/a.map", "a")});
        PutZip(base + "/zvbase/pak001.pk4", {Entry("maps/b.map", "b")});
        PutZip(base + "/zvbase/pak002.pk4", {Entry("maps/c.map", "c"), Entry("textures/t.tga", "pak tga")});
        // Not named "pak": it joins the pure list only once read from.
        PutZip(base + "/zvbase/extra.pk4", {Entry("maps/extra.map", "e")});
        Put(base + "/zvbase/maps/loose.map", "loose");
        Put(base + "/zvbase/textures/folder.tga", "folder tga");
        Put(base + "/zvbase/my.cfg", "cfg");
        Start();
        for (const char* name : {"pak000", "pak001", "pak002", "extra"}) {
            checksums[name] = Pak(std::string(name) + ".pk4")->checksum;
        }
    }

    hxPak* Pak(const std::string& file) {
        for (hxSearchElement* e = fileSystemLocal.searchPaths; e != nullptr; e = e->next) {
            if (e->pak != nullptr && e->pak->osPath == (base + "/zvbase/" + file).c_str()) return e->pak;
        }
        return nullptr;
    }
    std::vector<int32_t> PureList() {
        std::vector<int32_t> out;
        for (int i = 0; i < fileSystemLocal.pureList.Num(); i++) out.push_back(fileSystemLocal.pureList[i]->checksum);
        return out;
    }
    int Reply(std::vector<int32_t> server, std::vector<int32_t> code) {
        server.push_back(0);
        code.push_back(0);
        missing.assign(FS_MAX_PURE_PAKS, -7);
        missingGamePak = -7;
        chosenGamePak = -7;
        return fileSystemLocal.SetPureServerChecksums(server.data(), code.data(), missing.data(), &missingGamePak,
                                                      &chosenGamePak);
    }

    std::map<std::string, int32_t> checksums;
    std::vector<int32_t> missing;
    int32_t missingGamePak = 0;
    int32_t chosenGamePak = 0;
};

TEST_F(FileSystemPureTest, ServerListTakesAlwaysPaksAndReferencedOnes) {
    fileSystemLocal.BuildPureList();
    EXPECT_EQ(PureList(), (std::vector<int32_t>{checksums["pak002"], checksums["pak001"], checksums["pak000"]}));
    fileSystemLocal.ClearPureList();
    EXPECT_EQ(Read("maps/extra.map"), "e");
    fileSystemLocal.BuildPureList();
    EXPECT_EQ(PureList().size(), 4u);
    std::vector<int32_t> out(FS_MAX_PURE_PAKS), code(FS_MAX_GAMEPAK_CHECKSUMS, -1);
    fileSystemLocal.GetPureListChecksums(out.data(), -1, code.data());
    EXPECT_EQ(out[3], checksums["extra"]);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(code[0], 0);
}

// A map change of a pure server finds a map in a pak the running map never read; the running
// map's list, and what reads take under it, stay as they were.
TEST_F(FileSystemPureTest, TheMapCheckLooksPastTheRunningMapsList) {
    fileSystemLocal.BuildPureList();
    const std::vector<int32_t> running = PureList();
    EXPECT_EQ(Read("maps/extra.map"), "<missing>");
    EXPECT_EQ(fileSystemLocal.LocateFile("maps/extra.map"), 1);
    EXPECT_EQ(fileSystemLocal.LocateFile("maps/none.map"), 0);
    EXPECT_EQ(PureList(), running);
    EXPECT_EQ(Read("maps/extra.map"), "<missing>");
}

TEST_F(FileSystemPureTest, RepliesToServerLists) {
    const int32_t p0 = checksums["pak000"], p1 = checksums["pak001"], p2 = checksums["pak002"];
    const int32_t extra = checksums["extra"];
    EXPECT_EQ(Reply({p2, p1, p0}, {-1}), PURE_REPLY_OK);
    EXPECT_EQ(missing[0], 0);
    EXPECT_EQ(chosenGamePak, 0);

    // A pak the client has, put in front of its list.
    fileSystemLocal.ClearPureList();
    EXPECT_EQ(Reply({extra, p2, p1, p0}, {-1}), PURE_REPLY_OK);
    EXPECT_EQ(PureList(), (std::vector<int32_t>{extra, p2, p1, p0}));

    // A pak the client lacks, whatever the game code says.
    fileSystemLocal.ClearPureList();
    EXPECT_EQ(Reply({p2, p1, p0, 0x1234}, {-1}), PURE_REPLY_MISSING);
    EXPECT_EQ(missing[0], 0x1234);
    EXPECT_EQ(missing[1], 0);

    // Order that a prepend cannot mend.
    fileSystemLocal.ClearPureList();
    EXPECT_EQ(Reply({p0, p1, p2}, {-1}), PURE_REPLY_RESTART);

    // Game code: none offered, none found, or found in a pak without the module.
    fileSystemLocal.ClearPureList();
    EXPECT_EQ(Reply({p2, p1, p0}, {}), PURE_REPLY_NO_CODE);
    EXPECT_EQ(Reply({p2, p1, p0}, {0x5555}), PURE_REPLY_MISSING);
    EXPECT_EQ(missingGamePak, 0x5555);
    EXPECT_EQ(Reply({p2, p1, p0}, {0x5555, p1}), PURE_REPLY_NO_CODE);
    EXPECT_EQ(chosenGamePak, p1);

    // An empty server list unlocks.
    EXPECT_EQ(Reply({}, {-1}), PURE_REPLY_OK);
    EXPECT_TRUE(PureList().empty());
}

TEST_F(FileSystemPureTest, FolderReadBeforeConnectAsksForRestart) {
    EXPECT_EQ(Read("my.cfg"), "cfg");   // always allowed from a folder
    const int32_t p0 = checksums["pak000"], p1 = checksums["pak001"], p2 = checksums["pak002"];
    EXPECT_EQ(Reply({p2, p1, p0}, {-1}), PURE_REPLY_OK);
    fileSystemLocal.ClearPureList();
    EXPECT_EQ(Read("maps/loose.map"), "loose");
    EXPECT_EQ(Reply({p2, p1, p0}, {-1}), PURE_REPLY_RESTART);
}

TEST_F(FileSystemPureTest, ActiveListLimitsFoldersAndPaks) {
    fileSystemLocal.BuildPureList();
    EXPECT_EQ(Read("my.cfg"), "cfg");
    EXPECT_EQ(Read("textures/folder.tga"), "<missing>");
    EXPECT_EQ(Read("maps/loose.map"), "<missing>");
    EXPECT_EQ(Read("maps/extra.map"), "<missing>");   // a pak off the list
    EXPECT_EQ(Read("textures/t.tga"), "pak tga");
    EXPECT_FALSE(fileSystemLocal.FileIsInPAK("maps/extra.map"));
    TestCommon().Clear();
    fileSystemLocal.PrintSearchPath();
    EXPECT_NE(Printed().find("pak002.pk4 (2 files)\n    on the pure list\n"), std::string::npos) << Printed();
    EXPECT_NE(Printed().find("extra.pk4 (1 files)\n    not on the pure list\n"), std::string::npos) << Printed();
}

TEST_F(FileSystemPureTest, RestartBringsTheServersOrder) {
    const int32_t p0 = checksums["pak000"], p1 = checksums["pak001"], p2 = checksums["pak002"];
    const int32_t list[] = {p0, p1, p2, 0};
    fileSystemLocal.SetRestartChecksums(list, 0x77);
    Start();
    EXPECT_NE(Printed().find("restarting in pure mode with 3 pak files\n"), std::string::npos);
    EXPECT_TRUE(fileSystemLocal.StartedWithPakList());
    EXPECT_EQ(PureList(), (std::vector<int32_t>{p0, p1, p2}));
    EXPECT_EQ(fileSystemLocal.gamePakChecksum, 0x77);
    EXPECT_EQ(Read("maps/c.map"), "c");
    // The pending list is used up; the next start is plain.
    Start();
    EXPECT_FALSE(fileSystemLocal.StartedWithPakList());
    EXPECT_TRUE(PureList().empty());
}

TEST_F(FileSystemPureTest, RestartListsNamingUnknownPaksAreFatal) {
    const int32_t unknown[] = {0x1234, 0};
    EXPECT_THROW(fileSystemLocal.SetRestartChecksums(unknown, 0), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "SetRestartChecksums failed: no pak for checksum 0x1234\n");
    fileSystemLocal.restartChecksums.Append(0x1234);
    EXPECT_THROW(Start(), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "Failed to restart with pure mode restrictions for server connect");
}

TEST_F(FileSystemPureTest, ShutdownKeepsPendingChecksumsOnlyWhenReloading) {
    const int32_t list[] = {checksums["pak002"], 0};
    fileSystemLocal.SetRestartChecksums(list, 0);
    fileSystemLocal.Shutdown(true);
    EXPECT_EQ(fileSystemLocal.restartChecksums.Num(), 1);
    fileSystemLocal.Shutdown(false);
    EXPECT_EQ(fileSystemLocal.restartChecksums.Num(), 0);
}

}  // namespace
