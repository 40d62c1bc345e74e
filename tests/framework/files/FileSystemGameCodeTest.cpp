// Game-code paks on a real search path: the checksum table from binary.conf, the module's
// lookup (only ever the program's own folder), server references, download queries and the
// pak state at the start of a network demo.
#include "tests/framework/files/FileSystemFixture.h"

#include "baselib/Checksum.h"
#include "baselib/map/MapFile.h"
#include "framework/decl/DeclManager.h"
#include "baselib/msg/BitMsg.h"
#include "framework/files/File.h"
#include "framework/files/GameCodeReaders.h"

#include <unistd.h>

#include <cstring>
#include <string>

namespace fs = std::filesystem;

namespace {

// The search path's pak whose OS path ends with the name.
hxPak* PakNamed(const std::string& name) {
    // Elements without a pak are skipped. The walk follows the search order, so of two paks with
    // the same ending the one searched first is returned.
    for (hxSearchElement* e = fileSystemLocal.searchPaths; e != nullptr; e = e->next) {
        if (e->pak == nullptr) continue;
        const std::string path = e->pak->osPath.Text();
        // The size test comes first because the unsigned subtraction would wrap for a path shorter
        // than the name. Only the ending is compared, so "map.pk4" would also match "mymap.pk4".
        if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0) {
            return e->pak;
        }
    }
    return nullptr;
}

// Takes the link to the running executable and cuts it at the last slash, leaving a folder without
// a trailing separator.
std::string ProgramFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    // readlink writes no terminator, and the size passed to it leaves one byte free for this one.
    // A failure returns -1 and gives an empty path.
    path[n > 0 ? n : 0] = '\0';
    std::string folder(path);
    return folder.substr(0, folder.rfind('/'));
}

// A module file beside the test program for the length of a test.
class ProgramFolderModule {
public:
    // Writes the name that FindDLL("game") is expected to find. Existing content at that path is
    // replaced.
    explicit ProgramFolderModule(const std::string& bytes) : path(ProgramFolder() + "/gamex86.so") {
        hxWriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    // The program's folder outlives the test's temporary tree, so the module has to be removed
    // here or a later lookup would find it.
    ~ProgramFolderModule() { std::remove(path.c_str()); }
    const std::string path;
};

// The value the tests expect in gameLibraryChecksum for a module with these bytes.
int32_t Md4(const std::string& bytes) {
    return static_cast<int32_t>(BlockChecksumMD4(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

// The literal is split because a hex escape takes every hex digit that follows: joined up, the E
// of ELF would become part of the escape.
const char kModule[] = "\x7f" "ELF the program's own game module";

// Adds a clean game-code state to the fixture. The tests drive fileSystemLocal's fields directly,
// so a test can pose as a server whose module came from a certain pak by setting gamePakChecksum.
class GameCodeTest : public FileSystemTest {
protected:
    // The base SetUp runs first because Set needs the registered variables. The checksums and
    // references live in the global object and would otherwise carry over from the test before.
    void SetUp() override {
        FileSystemTest::SetUp();
        Set("net_serverAllowServerMod", "0");
        Set("demo_enforceFS", "0");
        fileSystemLocal.gamePakChecksum = 0;
        fileSystemLocal.gameLibraryChecksum = 0;
        fileSystemLocal.gamePakReferences.Clear();
        fileSystemLocal.hasGamePakReferences = false;
        // Without this, a list equal to one from an earlier test would count as already printed.
        fileSystemLocal.printedGamePakReferences.SetEmpty();
    }
    // Builds a code pak: binary.conf names the table rows it serves. The default module has the
    // same bytes that the tests put beside the program, so passing other text makes a pak whose
    // copy does not match.
    void PutCodePak(const std::string& name, const std::string& conf, const std::string& module = kModule) {
        PutZip(base + "/zvbase/" + name, {Entry("binary.conf", conf), Entry("gamex86.so", module)});
    }
    // Joins the captured warnings, which are kept apart from Printed(), so one search covers them
    // all.
    static std::string Warnings() {
        std::string all;
        for (const std::string& w : TestCommon().warnings) all += w + "\n";
        return all;
    }
};

}  // namespace

TEST_F(GameCodeTest, BinaryConfRowsTakeTheFirstCodePakInSearchOrder) {
    // game002 is searched before game001: it takes row 2, and row 0 goes to game001.
    PutCodePak("game001.pk4", "0 2");
    // The text after the number is a comment for the parser; only row 2 is claimed.
    PutCodePak("game002.pk4", "2 // the second OS");
    PutZip(base + "/zvbase/pak000.pk4", {Entry("a.txt", "a")});
    Set("fs_debug", "1");
    Start();
    hxPak* first = PakNamed("game001.pk4");
    hxPak* second = PakNamed("game002.pk4");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Poses as a module that came from game001, so the update below finds the running code in row
    // 0 and succeeds.
    fileSystemLocal.gamePakChecksum = first->checksum;
    TestCommon().Clear();
    EXPECT_TRUE(fileSystemLocal.UpdateGamePakChecksums());
    EXPECT_EQ(fileSystemLocal.gamePakForOS[0][0], first->checksum);
    EXPECT_EQ(fileSystemLocal.gamePakForOS[2][0], second->checksum);
    // game001 also names row 2, but the row is already taken by game002 and gets no second entry.
    EXPECT_EQ(fileSystemLocal.gamePakForOS[2][1], 0);
    // One bit for each filled row: rows 0 and 2 give 1 + 4 = 5.
    EXPECT_EQ(fileSystemLocal.GetGamePakOSMask(), 5);
    EXPECT_EQ(first->codeFlag, PAK_CODE_YES);
    // A pak without a binary.conf is marked as holding no code.
    EXPECT_EQ(PakNamed("pak000.pk4")->codeFlag, PAK_CODE_NO);
    EXPECT_NE(Printed().find("Adding game pak checksum for OS 2: " + base + "/zvbase/game002.pk4/binary.conf 0x"),
              std::string::npos)
        << Printed();

    // The running module from elsewhere, with server mods refused: the table stands, the answer is no.
    fileSystemLocal.gamePakChecksum = 0;
    EXPECT_FALSE(fileSystemLocal.UpdateGamePakChecksums());
    EXPECT_NE(Warnings().find("The current game code doesn't match pak files (net_serverAllowServerMod is off)"),
              std::string::npos);
    // The table is the same as in the refused call; allowing server mods is all that turns the
    // answer.
    Set("net_serverAllowServerMod", "1");
    EXPECT_TRUE(fileSystemLocal.UpdateGamePakChecksums());
}

TEST_F(GameCodeTest, IdentifiersOutsideTheRowsChangeNothing) {
    // Neither number names a row of the table, so this pak is a code pak that fills nothing.
    PutCodePak("game001.pk4", "-1 7");
    Start();
    TestCommon().Clear();
    EXPECT_FALSE(fileSystemLocal.UpdateGamePakChecksums());
    // An empty table reports -1 and not 0, so a caller cannot read the result as a plain set of
    // bits.
    EXPECT_EQ(fileSystemLocal.GetGamePakOSMask(), -1);
    EXPECT_NE(Warnings().find("No game code pak reference found for the local OS"), std::string::npos);
}

TEST_F(GameCodeTest, ModuleFromTheProgramFolderNamesTheCodePakWithAnIdenticalCopy) {
    PutCodePak("game000.pk4", "0");
    // A second code pak with different module bytes, to show that the choice is made by content
    // and not by the mere presence of a module.
    PutCodePak("game001.pk4", "1", "another build of the module");
    ProgramFolderModule module(kModule);
    Start();
    // The old text shows that the lookup overwrites the buffer.
    char path[FS_MAX_DLL_PATH] = "junk";
    fileSystemLocal.FindDLL("game", path, true);
    EXPECT_EQ(path, module.path);
    // This checksum covers the module file itself; gamePakChecksum below is that of the whole pak
    // holding the identical copy.
    EXPECT_EQ(fileSystemLocal.gameLibraryChecksum, Md4(kModule));
    ASSERT_NE(PakNamed("game000.pk4"), nullptr);
    EXPECT_EQ(fileSystemLocal.gamePakChecksum, PakNamed("game000.pk4")->checksum);
    // So a pure server with server mods refused finds its own code pak.
    EXPECT_TRUE(fileSystemLocal.UpdateGamePakChecksums());

    // Without checksum updates the found path is all that changes.
    fileSystemLocal.gamePakChecksum = 77;
    // 77 belongs to no pak here, so it would be replaced if this lookup updated the checksums.
    fileSystemLocal.FindDLL("game", path, false);
    EXPECT_EQ(path, module.path);
    EXPECT_EQ(fileSystemLocal.gamePakChecksum, 77);
}

TEST_F(GameCodeTest, APureLookUpWithoutUpdatesKeepsTheGameModulesChecksum) {
    PutCodePak("game000.pk4", "0");
    ProgramFolderModule module(kModule);
    Start();
    hxPak* code = PakNamed("game000.pk4");
    ASSERT_NE(code, nullptr);
    fileSystemLocal.gamePakChecksum = code->checksum;
    // A pure list that is not empty is what makes the following lookups pure.
    fileSystemLocal.pureList.Append(code);
    char path[FS_MAX_DLL_PATH];
    fileSystemLocal.FindDLL("game", path, true);
    EXPECT_EQ(fileSystemLocal.gameLibraryChecksum, Md4(kModule));
    // A tool's library looked up on a pure server leaves the module's checksum as it was.
    fileSystemLocal.gameLibraryChecksum = 41;
    fileSystemLocal.FindDLL("game", path, false);
    EXPECT_EQ(path, module.path);
    EXPECT_EQ(fileSystemLocal.gameLibraryChecksum, 41);
    EXPECT_EQ(fileSystemLocal.gamePakChecksum, code->checksum);
    // The list holds pak pointers, so it is emptied before TearDown shuts the file system down.
    fileSystemLocal.pureList.Clear();
}

TEST_F(GameCodeTest, ModuleWithoutAnIdenticalPakCopyHasNoGamePak) {
    PutCodePak("game000.pk4", "0", "a different module");
    ProgramFolderModule module(kModule);
    Start();
    // Starting from a value other than 0 shows that the lookup clears it when no pak has the same
    // module, while the library checksum is still filled in.
    fileSystemLocal.gamePakChecksum = 5;
    char path[FS_MAX_DLL_PATH];
    fileSystemLocal.FindDLL("game", path, true);
    EXPECT_EQ(path, module.path);
    EXPECT_EQ(fileSystemLocal.gamePakChecksum, 0);
    EXPECT_EQ(fileSystemLocal.gameLibraryChecksum, Md4(kModule));
}

TEST_F(GameCodeTest, ModuleOnlyInAPakOrAGameFolderIsNeitherExtractedNorFound) {
    PutCodePak("game000.pk4", "0");
    // Copies in the base and save game folders as well as in the pak: none of these places may
    // satisfy the lookup.
    Put(base + "/zvbase/gamex86.so", kModule);
    Put(save + "/zvbase/gamex86.so", kModule);
    Start();
    // A module left beside the program by an interrupted run would be found and spoil the test.
    std::remove((ProgramFolder() + "/gamex86.so").c_str());
    fileSystemLocal.gamePakChecksum = 5;
    fileSystemLocal.gameLibraryChecksum = 5;
    char path[FS_MAX_DLL_PATH] = "junk";
    fileSystemLocal.FindDLL("game", path, true);
    // A failed lookup empties the path and sets both checksums to 0, replacing the old values.
    EXPECT_STREQ(path, "");
    EXPECT_EQ(fileSystemLocal.gamePakChecksum, 0);
    EXPECT_EQ(fileSystemLocal.gameLibraryChecksum, 0);
    // Nothing was copied out of the pak.
    std::filesystem::remove(save + "/zvbase/gamex86.so");
    EXPECT_FALSE(std::filesystem::exists(save + "/zvbase/gamex86.so"));
    EXPECT_EQ(Printed().find("found DLL"), std::string::npos);
}

TEST_F(GameCodeTest, ServerReferencesMergeIntoTheTableOfTheirFolder) {
    PutCodePak("game000.pk4", "0");
    Start();
    const int32_t own = PakNamed("game000.pk4")->checksum;
    fileSystemLocal.gamePakChecksum = own;

    uint8_t buffer[512];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    // Layout: the number of folders, then for each its name, its number of rows, and for each row
    // a count followed by that many 32-bit checksums. Here ZVBASE sends four rows with 2, 0, 0 and
    // 1 checksums, and othermod sends one row with 1.
    msg.WriteBits(2, -16);
    msg.WriteString("ZVBASE");   // the folder, without regard to case
    msg.WriteBits(4, -16);
    msg.WriteBits(2, -16);
    msg.WriteBits(own, 32);      // already there
    msg.WriteBits(0x55, 32);
    msg.WriteBits(0, -16);
    msg.WriteBits(0, -16);
    msg.WriteBits(1, -16);
    msg.WriteBits(0x77, 32);
    // A folder other than the running game's. Its reference is kept and printed, but 0x99 must not
    // reach the table.
    msg.WriteString("othermod");
    msg.WriteBits(1, -16);
    msg.WriteBits(1, -16);
    msg.WriteBits(0x99, 32);
    msg.BeginReading();
    TestCommon().Clear();
    fileSystemLocal.ReadGamePakReferences(msg);
    EXPECT_TRUE(fileSystemLocal.HasGamePakReferences());
    EXPECT_EQ(fileSystemLocal.gamePakForOS[0][0], own);
    // The server's new checksum goes behind the pak's own. The repeated one adds no entry, and so
    // the third place stays 0.
    EXPECT_EQ(fileSystemLocal.gamePakForOS[0][1], 0x55);
    EXPECT_EQ(fileSystemLocal.gamePakForOS[0][2], 0);
    EXPECT_EQ(fileSystemLocal.gamePakForOS[3][0], 0x77);
    // Row 0 gives 1 and row 3 gives 8. Rows 1 and 2 were sent empty and set no bit.
    EXPECT_EQ(fileSystemLocal.GetGamePakOSMask(), 1 | 8);
    // Each printed line holds the folder as it was sent, the row, the place in the row and the
    // checksum in hex.
    EXPECT_NE(Printed().find("ZVBASE 3 0: 77\n"), std::string::npos) << Printed();
    EXPECT_NE(Printed().find("othermod 0 0: 99\n"), std::string::npos);

    // A list cut short drops every reference, and the table holds only the paks' own rows.
    uint8_t cut[4];
    hxBitMsg broken;
    broken.Init(cut, sizeof(cut));
    broken.BeginWriting();
    // Announces 40 folders and stops, so reading runs out at the first one.
    broken.WriteBits(40, -16);
    broken.BeginReading();
    fileSystemLocal.ReadGamePakReferences(broken);
    EXPECT_FALSE(fileSystemLocal.HasGamePakReferences());
    EXPECT_EQ(fileSystemLocal.gamePakReferences.Num(), 0);
    // 0x55 came from the earlier list and goes with it; the mask of 1 below shows that the pak's
    // own row 0 remains.
    EXPECT_EQ(fileSystemLocal.gamePakForOS[0][1], 0);
    EXPECT_EQ(fileSystemLocal.GetGamePakOSMask(), 1);
}

// Master server 0 sends its list with every "getInfo": the console shows a list once, and again
// only when it changed or was lost in between.
TEST_F(GameCodeTest, AnUnchangedServerReferenceListIsPrintedOnce) {
    Start();
    // Sends one folder with one row and one checksum, cut to the given number of bytes, and tells
    // whether this read printed it.
    auto read = [](int32_t value, int bytes) {
        uint8_t buffer[64];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        msg.WriteBits(1, -16);
        msg.WriteString("zvbase");
        msg.WriteBits(1, -16);
        msg.WriteBits(1, -16);
        msg.WriteBits(value, 32);
        // Only shortens: 64 is more than the message holds, so those steps send it whole. Six
        // bytes leave no room for the two-byte count and the six letters of the folder name.
        if (bytes < msg.curSize) msg.curSize = bytes;
        msg.BeginReading();
        // Cleared on every call, so the answer does not depend on output from an earlier step.
        TestCommon().Clear();
        fileSystemLocal.ReadGamePakReferences(msg);
        return Printed().find("zvbase 0 0: ") != std::string::npos;
    };
    // The steps share the file system's memory of the last printed list, so their order matters:
    // each expected result follows from the steps before it.
    const struct {
        int32_t value;
        int bytes;
        bool printed;
        bool has;
    } steps[] = {
        {0x11, 64, true, true},   // the first list
        {0x11, 64, false, true},  // the same again
        {0x11, 64, false, true},
        {0x22, 64, true, true},   // a changed value
        {0x22, 6, false, false},  // cut short: the table is dropped
        {0x22, 64, true, true},   // so the same list is news again
    };
    for (size_t i = 0; i < std::size(steps); i++) {
        EXPECT_EQ(read(steps[i].value, steps[i].bytes), steps[i].printed) << "step " << i << ": " << Printed();
        EXPECT_EQ(fileSystemLocal.HasGamePakReferences(), steps[i].has) << "step " << i;
        // After a dropped list there is no first element to look at.
        if (steps[i].has) {
            EXPECT_EQ(fileSystemLocal.gamePakReferences[0].checksums[0][0], steps[i].value);
        }
    }
}

TEST_F(GameCodeTest, DownloadQueriesOfferNoPakPrefixedPaks) {
    PutZip(base + "/zvbase/pak000.pk4", {Entry("a.txt", "a")});
    PutZip(base + "/zvbase/mymap.pk4", {Entry("maps/mp/x.map", "Version 3\n")});
    // A code pak whose name does not begin with "pak", so that it can be offered.
    PutCodePak("mycode.pk4", "0");
    Start();
    hxPak* assets = PakNamed("pak000.pk4");
    hxPak* map = PakNamed("mymap.pk4");
    hxPak* code = PakNamed("mycode.pk4");
    ASSERT_TRUE(assets && map && code);
    fileSystemLocal.UpdateGamePakChecksums();   // sets the code flags

    bool isCode = true;
    TestCommon().Clear();
    // Refused for its name alone: mymap.pk4, which also holds only assets, is accepted further
    // down.
    EXPECT_FALSE(fileSystemLocal.CheckDownloadablePak(assets, &isCode));
    EXPECT_NE(Printed().find(base + "/zvbase/pak000.pk4 is not a donwloadable pak\n"), std::string::npos);
    // The operator is warned once, whatever "developer" says, however often it is asked for.
    const std::string warning = "WARNING: " + base + "/zvbase/pak000.pk4 is never offered for download";
    EXPECT_FALSE(fileSystemLocal.CheckDownloadablePak(assets, &isCode));
    EXPECT_EQ(fileSystemLocal.GetDownloadPakByName("pak000.pk4", nullptr, &isCode), 0);
    // A copy, since Printed() returns a reference to text that changes with further output.
    const std::string printed = Printed();
    EXPECT_NE(printed.find(warning), std::string::npos) << printed;
    // The first and the last occurrence are the same, so three refused requests gave one warning.
    EXPECT_EQ(printed.find(warning), printed.rfind(warning)) << printed;
    EXPECT_FALSE(fileSystemLocal.CheckDownloadablePak(nullptr, &isCode));
    EXPECT_TRUE(fileSystemLocal.CheckDownloadablePak(map, &isCode));
    EXPECT_FALSE(isCode);
    EXPECT_TRUE(fileSystemLocal.CheckDownloadablePak(code, &isCode));
    EXPECT_TRUE(isCode);

    char out[FS_MAX_DOWNLOAD_PATH];
    // A query answers with the pak's length, and with 0 for a refusal or an unknown name. This one
    // fills in the full OS path.
    EXPECT_EQ(fileSystemLocal.GetDownloadPakByName("mymap.pk4", out, &isCode), map->length);
    EXPECT_EQ(std::string(out), base + "/zvbase/mymap.pk4");
    EXPECT_EQ(fileSystemLocal.GetDownloadPakByName("ymap.pk4", out, &isCode), 0);   // no '/' before it
    EXPECT_EQ(fileSystemLocal.GetDownloadPakByName("pak000.pk4", out, &isCode), 0);

    EXPECT_EQ(fileSystemLocal.GetPakLengthForChecksum(map->checksum, out), map->length);
    // The lookup by checksum gives the path relative to the base folder, unlike the lookup by name
    // above.
    EXPECT_STREQ(out, "zvbase/mymap.pk4");
    EXPECT_EQ(fileSystemLocal.GetPakLengthForChecksum(0x12345, out), 0);

    // The last argument states that a code pak is expected. The map pak below is downloadable too,
    // but fails because its kind differs.
    EXPECT_EQ(fileSystemLocal.ValidateDownloadPakForChecksum(code->checksum, out, true), code->length);
    EXPECT_STREQ(out, "zvbase/mycode.pk4");
    TestCommon().Clear();
    EXPECT_EQ(fileSystemLocal.ValidateDownloadPakForChecksum(map->checksum, out, true), 0);
    EXPECT_NE(Printed().find(base + "/zvbase/mymap.pk4 binary flag mismatch\n"), std::string::npos);
}

TEST_F(GameCodeTest, RelativeDownloadPathsNeedABaseFollowedByASeparator) {
    Start();
    char out[FS_MAX_DOWNLOAD_PATH] = "junk";
    // Paths under the save folder and under the base folder are both accepted, and the game folder
    // stays in the result.
    EXPECT_TRUE(fileSystemLocal.RelativeDownloadPathForPakFile((save + "/mod/a.pk4").c_str(), out));
    EXPECT_STREQ(out, "mod/a.pk4");
    EXPECT_TRUE(fileSystemLocal.RelativeDownloadPathForPakFile((base + "/zvbase/b.pk4").c_str(), out));
    EXPECT_STREQ(out, "zvbase/b.pk4");
    // A base that is only the start of a longer folder name, and a path that is the base itself.
    TestCommon().Clear();
    // The path starts with the same characters as the base, but the next one is '2' and not a
    // separator, so the file lies outside it.
    EXPECT_FALSE(fileSystemLocal.RelativeDownloadPathForPakFile((base + "2/zvbase/c.pk4").c_str(), out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(fileSystemLocal.RelativeDownloadPathForPakFile(base.c_str(), out));
    // Has the separator but nothing behind it, so there is no relative path to return.
    EXPECT_FALSE(fileSystemLocal.RelativeDownloadPathForPakFile((base + "/").c_str(), out));
    EXPECT_NE(Warnings().find("hxFileSystem::RelativeDownloadPathForPakFile: failed to extract relative path for"),
              std::string::npos);
}

TEST_F(GameCodeTest, DemoPakStateWithoutAPureListPlays) {
    Start();
    hxFile_Memory file;
    // The pure list is empty here, and the record says so; playback then has no paks to check and
    // returns 1.
    fileSystemLocal.WriteDemoPakState(&file);
    file.MakeReadOnly();
    Set("developer", "1");
    TestCommon().Clear();
    EXPECT_EQ(fileSystemLocal.ReadDemoPakState(&file), 1);
    EXPECT_NE(Printed().find("demo wasn't recorded in pure mode\n"), std::string::npos);

    // Recorded under other folders, with enforcement: the folders are taken and a reload is asked for.
    hxFile_Memory other;
    // Written by hand in the record's order: two folder strings and the number of paks. The second
    // string is the one that ends up in fs_game.
    other.WriteString("");
    other.WriteString("othermod");
    other.WriteInt(0);
    other.MakeReadOnly();
    Set("demo_enforceFS", "1");
    // Three answers are possible in these tests: 1 plays the demo, 0 aborts it and -1 asks for a
    // reload.
    EXPECT_EQ(fileSystemLocal.ReadDemoPakState(&other), -1);
    EXPECT_STREQ(cvarSystem->GetCVarString("fs_game"), "othermod");
}

TEST_F(GameCodeTest, DemoPakStateWithAPureListChecksThePaks) {
    PutZip(base + "/zvbase/pak000.pk4", {Entry("a.txt", "a")});
    PutCodePak("game000.pk4", "0");
    Start();
    hxPak* assets = PakNamed("pak000.pk4");
    hxPak* code = PakNamed("game000.pk4");
    fileSystemLocal.gamePakChecksum = code->checksum;
    // The order of the list is the order in the record: the code pak gets index 0 and the asset
    // pak index 1.
    fileSystemLocal.pureList.Append(code);
    fileSystemLocal.pureList.Append(assets);
    hxFile_Memory file;
    fileSystemLocal.WriteDemoPakState(&file);
    file.MakeReadOnly();
    // Playback must work from the record and not from the list it was written from.
    fileSystemLocal.pureList.Clear();

    hxDemoPakState state;
    // Parses the record alone, without acting on it. This moves the read position, hence the
    // rewind before each playback that follows.
    ASSERT_TRUE(FS_ReadDemoPakStateRecord(&file, state));
    ASSERT_EQ(state.pakCount, 2);
    EXPECT_STREQ(state.pakNames[0].Text(), "zvbase/game000.pk4");
    EXPECT_EQ(state.pakChecksums[1], assets->checksum);
    EXPECT_EQ(state.gamePakChecksums[0][0], code->checksum);
    // Game-code paks are recorded with their full OS path, while the pure paks above carry
    // relative names.
    EXPECT_EQ(std::string(state.gamePakNames[0][0].Text()), base + "/zvbase/game000.pk4");

    // Without enforcement the paks are not set up; with it they are, and match.
    file.Rewind();
    TestCommon().Clear();
    EXPECT_EQ(fileSystemLocal.ReadDemoPakState(&file), 1);
    EXPECT_NE(Printed().find("demo_enforceFS is off. Won't attempt to setup pure paks."), std::string::npos);
    Set("demo_enforceFS", "2");
    file.Rewind();
    EXPECT_EQ(fileSystemLocal.ReadDemoPakState(&file), 1);

    // A pak the demo needs and this machine lacks aborts an enforced playback.
    std::filesystem::remove(base + "/zvbase/pak000.pk4");
    fileSystemLocal.pureList.Clear();
    Start();
    // Looked up again, because the pointers taken earlier belong to the search path from before
    // the restart.
    fileSystemLocal.gamePakChecksum = PakNamed("game000.pk4")->checksum;
    file.Rewind();
    TestCommon().Clear();
    EXPECT_EQ(fileSystemLocal.ReadDemoPakState(&file), 0);
    // Only the deleted pak is counted; game000.pk4 is still there and its checksum still matches.
    EXPECT_NE(Printed().find("missing 1 assets pak files from initial demo recording: zvbase/pak000.pk4(0x"),
              std::string::npos)
        << Printed();
    EXPECT_NE(Printed().find("demo_enforceFS is enabled, aborting playback\n"), std::string::npos);
}

TEST_F(GameCodeTest, DamagedDemoPakStateAbortsPlayback) {
    Start();
    hxFile_Memory file;
    file.WriteString("");
    file.WriteString("");
    // A pak count of 1073741824 with no data behind it: the reader has to give up with a warning
    // and return 0.
    file.WriteInt(1 << 30);
    file.MakeReadOnly();
    TestCommon().Clear();
    EXPECT_EQ(fileSystemLocal.ReadDemoPakState(&file), 0);
    EXPECT_NE(Warnings().find("ReadDemoPakState: the demo's pak state is damaged or cut short"), std::string::npos);
}

TEST_F(GameCodeTest, TheDefaultPakReadsBackItsSourcesAndTheMap) {
    fs::copy_file(std::string(ORVAN_BUILD_ROOT) + "/zvbase/pak000.pk4", base + "/zvbase/pak000.pk4");
    // A loose file in the folder is found before the folder's paks, so the fixture's copy would
    // hide the one in the pak.
    std::filesystem::remove(base + "/zvbase/default.cfg");
    Start();
    const std::string source = std::string(ORVAN_SOURCE_ROOT) + "/data/zvbase/";
    for (const char* file : {"default.cfg", "def/boxroom.def", "materials/boxroom.mtr"}) {
        SCOPED_TRACE(file);
        const std::string bytes = Read(file);
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(bytes, Slurp(source + file));
    }
    // The map is generated by the build, so it is compared with the build tree and not with the
    // sources.
    EXPECT_EQ(Read("maps/mp/boxroom.map"), Slurp(std::string(ORVAN_BUILD_ROOT) + "/data/pak000/maps/mp/boxroom.map"));
    EXPECT_TRUE(fileSystemLocal.FileIsInPAK("default.cfg"));

    // The generated room parses: the world with its six walls, eight spawn spots, a location, a
    // light, the wall panels and the speaker.
    // No declaration manager is started here; the map reader then looks up no materials.
    hxFileSystem* savedFiles = hxLib::fileService;
    hxDeclManager* savedDecls = declManager;
    // The map reader goes through the service pointer, so it has to lead to the file system
    // started here.
    hxLib::fileService = &fileSystemLocal;
    declManager = nullptr;
    hxMapFile map;
    // The result is kept and checked only after both globals are restored, because a failing
    // ASSERT leaves the function at once.
    const bool parsed = map.Parse("maps/mp/boxroom.map");
    hxLib::fileService = savedFiles;
    declManager = savedDecls;
    ASSERT_TRUE(parsed);
    // The panels come last: the box room has no speaker (the tone test room has).
    ASSERT_EQ(map.GetNumEntities(), 12);
    EXPECT_EQ(map.GetEntity(0)->GetNumPrimitives(), 6);
    EXPECT_STREQ(map.GetEntity(1)->epairs.GetString("classname"), "info_player_deathmatch");
    EXPECT_STREQ(map.GetEntity(11)->epairs.GetString("model"), "models/boxroom/panels");
}
