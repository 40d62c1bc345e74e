// The ban list: what a ban writes to "banlist.txt", how damaged files are read, what admission
// and the admin GUI see; and the download answers for clients that lack paks.
#include "framework/console/CVarSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/StateGui.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// A string of the file system's form: 32-bit little-endian length, then the bytes.
std::string Field(const std::string& text) {
    // Field("good") gives eight bytes: 04 00 00 00, then the four letters with no zero at the end.
    // Tests join such strings, name then GUID, to spell out the exact content of a ban file.
    const uint32_t n = static_cast<uint32_t>(text.size());
    std::string out;
    for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    return out + text;
}

// A length without its bytes, for files whose announced length doesn't match what follows. The
// cast makes a negative length well defined to shift: -5 becomes FB FF FF FF.
std::string RawLength(int32_t length) {
    const uint32_t n = static_cast<uint32_t>(length);
    std::string out;
    for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    return out;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// Sets the global game up as a multiplayer server with an in-memory file system and a recording
// network system. The ban list lives in gameLocal and is read on first use, so a test can put
// "banlist.txt" in place first and then ask any question about bans.
class BanListTest : public GameFixture {
protected:
    // The base fixture runs first, so the values set here are the ones that hold during the test.
    void SetUp() override {
        GameFixture::SetUp();
        networkSystem = &net;
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        gameLocal.serverInfo.SetInt("si_maxPlayers", 16);
        // With the loaded flag down, the first query of the test reads whatever file the test has
        // put in place.
        gameLocal.banListLoaded = false;
        gameLocal.banListChanged = false;
        TestFileSystem().Clear();
        developer.SetInteger(1);
    }
    // Console variables are global and outlive the fixture, so the download settings are emptied
    // again here; otherwise one test's table or URL would reach the next.
    void TearDown() override {
        developer.SetInteger(0);
        for (const char* name : {"net_serverDownload", "si_serverURL", "net_serverDlTable", "net_serverDlBaseURL"}) {
            cvarSystem->SetCVarString(name, "");
        }
        TestFileSystem().Clear();
        GameFixture::TearDown();
    }
    // Copies the list in its stored order, so comparisons with Entries check order as well as
    // content. GetNumBans loads the file if that hasn't happened yet: called after FreeBanList,
    // this shows what is on the disk.
    Entries Bans() {
        Entries out;
        for (int i = 0; i < gameLocal.GetNumBans(); i++) {
            const auto* entry = gameLocal.GetBanEntry(i);
            out.emplace_back(entry->name.Text(), entry->guid.Text());
        }
        return out;
    }
    // Counts the warnings that contain the text, each at most once. They pile up until
    // TestCommon().Clear(), so a loop that expects an exact number clears them for each case.
    int Warnings(const std::string& text) const {
        int n = 0;
        for (const std::string& w : TestCommon().warnings) n += w.find(text) != std::string::npos;
        return n;
    }
    // Asks for admission from a loopback address that no test bans, so the GUID alone decides: 3
    // is a refusal for a ban, 0 an admission. The reason is emptied first, so text from an earlier
    // refusal can't pass for a new one.
    int Allow(const char* guid) {
        reason[0] = '\0';
        return gameLocal.ServerAllowClient(1000, 0, "127.0.0.1:27000", guid, "", "", reason);
    }

    // Tests fill its clientGuids and clientAddresses by client number; that is how a ban given by
    // GUID or address finds the player whose name it takes.
    hxRecordingNetworkSystem net;
    char reason[1024] = {};
};

// Searched for inside the recorded warnings, so it has to match the message letter for letter.
const char* const kCorrupt = "hxGameLocal::LoadBanList:  Potential curruption of banlist file (banlist.txt).";

TEST_F(BanListTest, ABanWritesNameAndGuidAndRefusesThatGuidAfterTheRestart) {
    Spawn<hxPlayer>({{"spawn_entnum", "0"}});
    gameLocal.userInfo[0].Set("ui_name", "Cheater");
    net.clientGuids[0] = "ABCDEFGHIJKLM";   // longer than a GUID: 11 characters are kept
    // The player is found although the case differs and both strings run past 11 characters. The
    // entry keeps the GUID as it was passed in, in lower case and cut to "abcdefghijk", with the
    // name from the player's user info.
    gameLocal.AddToBanList("abcdefghijklm");
    EXPECT_EQ(Allow("ABCDEFGHIJK"), 3);
    EXPECT_STREQ(reason, "#str_107239");

    // Written at once, not only at the shutdown a killed server never reaches.
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_savepath");
    EXPECT_EQ(TestFileSystem().Get("banlist.txt"), Field("Cheater") + Field("abcdefghijk"));
    EXPECT_FALSE(gameLocal.banListChanged);
    EXPECT_EQ(TestFileSystem().openFiles, 0);
    // The successful write has already lowered banListChanged, so a further save leaves the same
    // content.
    gameLocal.SaveBanList();
    EXPECT_EQ(TestFileSystem().Get("banlist.txt"), Field("Cheater") + Field("abcdefghijk"));

    // A new start reads the file back before the first admission.
    gameLocal.FreeBanList();
    // FreeBanList dropped the list from memory, so this refusal can only come from the file. The
    // mixed case shows that GUIDs are compared without regard to case.
    EXPECT_EQ(Allow("AbcdefghijK"), 3);
    EXPECT_STREQ(reason, "#str_107239");
    EXPECT_TRUE(gameLocal.banListLoaded);
    EXPECT_EQ(Allow("other-guid1"), 0);
    EXPECT_EQ(Allow(""), 0);   // no GUID is never banned
    EXPECT_EQ(Bans(), (Entries{{"Cheater", "abcdefghijk"}}));
}

TEST_F(BanListTest, AGuidWithoutAPlayerIsBannedWithoutAName) {
    gameLocal.AddToBanList("ZZZZZZZZZZZ");
    EXPECT_EQ(Bans(), (Entries{{"", "ZZZZZZZZZZZ"}}));
    // The entry holds an empty name, so the empty name itself counts as banned, while other names
    // don't.
    EXPECT_TRUE(gameLocal.IsNameBanned(""));
    EXPECT_FALSE(gameLocal.IsNameBanned("Cheater"));
}

// A player that sent no GUID is banned under its address's key: the entry takes the name of the
// player at that address, and admission refuses the address whatever GUID it sends.
TEST_F(BanListTest, AnAddressBanNamesItsPlayerAndHoldsWhateverTheGuid) {
    Spawn<hxPlayer>({{"spawn_entnum", "0"}});
    gameLocal.userInfo[0].Set("ui_name", "Nameless");
    net.clientAddresses[0] = "10.0.0.5:27001";
    // The key is the address as four hexadecimal bytes without the port: 0A 00 00 05 is 10.0.0.5.
    // Client 0 is therefore matched even though its address carries port 27001.
    gameLocal.AddToBanList("ip:0A000005");
    EXPECT_EQ(Bans(), (Entries{{"Nameless", "ip:0A000005"}}));
    const struct {
        const char* address;
        const char* guid;
        int result;
    } cases[] = {
        {"10.0.0.5:28000", "", 3},
        {"10.0.0.5:28001", "FRESHGUID01", 3},
        {"10.0.0.6:28000", "", 0},
        {"localhost:28000", "", 0},
        {"bot", "", 0},
    };
    // The first two cases change port and GUID and are still refused. A neighbouring address,
    // localhost and a bot get in, and for them the reason must stay empty.
    for (const auto& c : cases) {
        reason[0] = '\0';
        EXPECT_EQ(gameLocal.ServerAllowClient(1000, 0, c.address, c.guid, "", "", reason), c.result) << c.address;
        EXPECT_STREQ(reason, c.result == 3 ? "#str_107239" : "") << c.address;
    }
    // The relay's viewers alike, and the operator reads under which ban.
    TestCommon().Clear();
    // The viewer's own GUID is not banned, so the log line has to name the address key as the ban
    // that applied.
    EXPECT_EQ(gameLocal.RepeaterAllowClient(7, 0, "10.0.0.5:28100", "VIEWERGUID1", false, "", "", reason), 3);
    EXPECT_STREQ(reason, "#str_107239");
    EXPECT_NE(TestCommon().printed.find("Rejecting viewer ip:0A000005 from IP 10.0.0.5:28100: banned\n"),
              std::string::npos) << TestCommon().printed;
    net.clientAddresses[0].clear();
}

// Bans of the same GUID are not merged: adding "guidguidgui" to a file that holds "GUIDGUIDGUI"
// makes a third entry. A removal takes the first match, ignoring case, and leaves the later one in
// force.
TEST_F(BanListTest, TwoBansOfOneGuidAndOneRemovalLeaveTheSecond) {
    TestFileSystem().Put("banlist.txt", Field("first") + Field("GUIDGUIDGUI") + Field("other") + Field("OTHEROTHERO"));
    gameLocal.AddToBanList("guidguidgui");
    EXPECT_EQ(gameLocal.GetNumBans(), 3);
    gameLocal.RemoveFromBanList("GuidGuidGui");
    EXPECT_EQ(Bans(), (Entries{{"other", "OTHEROTHERO"}, {"", "guidguidgui"}}));
    // A lifted ban is off the disk at once too.
    EXPECT_EQ(TestFileSystem().Get("banlist.txt"), Field("other") + Field("OTHEROTHERO") + Field("unnamed") +
                                                       Field("guidguidgui"));
    // Lifting a GUID that isn't listed changes nothing.
    gameLocal.RemoveFromBanList("nobody-here");
    EXPECT_EQ(gameLocal.GetNumBans(), 2);
    gameLocal.SaveBanList();
    // A ban without a name is saved under a placeholder: an empty name would end the file.
    EXPECT_EQ(TestFileSystem().Get("banlist.txt"), Field("other") + Field("OTHEROTHERO") + Field("unnamed") +
                                                       Field("guidguidgui"));
    gameLocal.FreeBanList();
    // In memory the name was empty; after the round trip through the file it is the placeholder.
    EXPECT_EQ(Bans(), (Entries{{"other", "OTHEROTHERO"}, {"unnamed", "guidguidgui"}}));
}

// Two kinds of damage are told apart. An entry with a short or empty GUID is skipped and reading
// goes on, so the good entry after it is still found. A length that can't be satisfied ends the
// reading, and the entries before it are kept.
TEST_F(BanListTest, DamagedFilesKeepWhatCanBeRead) {
    const std::string good = Field("good") + Field("GOODGOODGOO");
    struct Case {
        const char* what;
        std::string bytes;
        Entries entries;
        // How often the kCorrupt warning is expected. Cutting a 12-character GUID to 11 or
        // stopping at an empty name is not reported as damage.
        int warnings;
    } cases[] = {
        {"empty file", "", {}, 0},
        {"a GUID of 10 characters is skipped", Field("short") + Field("0123456789") + good, {{"good", "GOODGOODGOO"}}, 1},
        {"11 characters are kept, 12 cut", Field("a") + Field("01234567890") + Field("b") + Field("0123456789AB"),
         {{"a", "01234567890"}, {"b", "0123456789A"}}, 0},
        {"an empty GUID is skipped", Field("none") + Field("") + good, {{"good", "GOODGOODGOO"}}, 1},
        {"an empty name ends the file", good + Field("") + Field("LATERLATERL") + good, {{"good", "GOODGOODGOO"}}, 0},
        {"a name longer than the file", good + RawLength(1000) + "abc", {{"good", "GOODGOODGOO"}}, 1},
        {"a GUID longer than the file", good + Field("x") + RawLength(0x7FFFFFFF) + "GUID", {{"good", "GOODGOODGOO"}}, 1},
        {"a negative length", good + RawLength(-5) + "GUIDGUIDGUIDGUID", {{"good", "GOODGOODGOO"}}, 1},
        {"a length cut short", good + "\x05\x00", {{"good", "GOODGOODGOO"}}, 1},
        {"a name without its GUID", good + Field("alone"), {{"good", "GOODGOODGOO"}}, 1},
    };
    for (const Case& c : cases) {
        // Forces the Bans() call below to read this case's bytes instead of answering from the
        // previous case's list.
        gameLocal.FreeBanList();
        TestCommon().Clear();
        TestFileSystem().Put("banlist.txt", c.bytes);
        EXPECT_EQ(Bans(), c.entries) << c.what;
        EXPECT_EQ(Warnings(kCorrupt), c.warnings) << c.what;
        EXPECT_TRUE(gameLocal.banListLoaded) << c.what;
        // Leaving out damaged entries doesn't count as a change, so merely reading a damaged file
        // gives no cause to rewrite it.
        EXPECT_FALSE(gameLocal.banListChanged) << c.what;
        EXPECT_EQ(TestFileSystem().openFiles, 0) << c.what;
    }
}

// A file that can't be opened leaves banListLoaded false, so the next query tries again and finds
// a file that has appeared since. In the same way a failed save leaves banListChanged set, which
// is what makes the later save write.
TEST_F(BanListTest, AMissingFileIsTriedAgainAndAFailedSaveKeepsTheChange) {
    EXPECT_EQ(gameLocal.GetNumBans(), 0);
    EXPECT_FALSE(gameLocal.banListLoaded);
    EXPECT_NE(TestCommon().printed.find("hxGameLocal::LoadBanList:  unable to open ban list file!\n"),
              std::string::npos);
    TestFileSystem().Put("banlist.txt", Field("late") + Field("LATELATELAT"));
    EXPECT_EQ(Bans(), (Entries{{"late", "LATELATELAT"}}));

    // Nothing changed: nothing is written.
    TestFileSystem().Clear();
    gameLocal.SaveBanList();
    EXPECT_FALSE(TestFileSystem().Has("banlist.txt"));

    TestFileSystem().refuseWrites = true;
    gameLocal.AddToBanList("NEWNEWNEWNE");
    EXPECT_TRUE(gameLocal.banListChanged);
    EXPECT_NE(TestCommon().printed.find("hxGameLocal::SaveBanList:  unable to open ban list file!\n"),
              std::string::npos);
    TestFileSystem().refuseWrites = false;
    gameLocal.SaveBanList();
    EXPECT_EQ(TestFileSystem().Get("banlist.txt"), Field("late") + Field("LATELATELAT") + Field("unnamed") +
                                                       Field("NEWNEWNEWNE"));
}

// A save that cannot be finished leaves the file as it was: every earlier ban stays on the disk,
// the new one holds while the server runs, and the operator is told; the next save writes it.
TEST_F(BanListTest, AFailedSaveKeepsEveryEarlierBanAndSaysSo) {
    const std::string earlier = Field("one") + Field("AAAAAAAAAAA") + Field("two") + Field("BBBBBBBBBBB");
    const struct {
        const char* what;
        bool refuse;      // a read-only save path
        // The earlier bans take 44 bytes and the complete new file would take 70, so a limit of 49
        // stops inside the added entry. -1 means no limit.
        int writeLimit;   // a disk that fills part way
    } cases[] = {
        {"the save path takes no file", true, -1},
        {"the disk fills part way", false, int(earlier.size()) + 5},
        {"the disk is full", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.FreeBanList();
        TestCommon().Clear();
        TestFileSystem().Clear();
        TestFileSystem().Put("banlist.txt", earlier);
        TestFileSystem().refuseWrites = c.refuse;
        TestFileSystem().writeLimit = c.writeLimit;
        gameLocal.AddToBanList("CCCCCCCCCCC");
        EXPECT_EQ(TestFileSystem().Get("banlist.txt"), earlier);
        // Three bans: the two from the file and the one just added.
        EXPECT_EQ(Warnings("couldn't save the ban list (banlist.txt): 3 bans hold only until the server stops"), 1);
        EXPECT_TRUE(gameLocal.banListChanged);
        // The file on disk lacks this ban, yet admission must still refuse the GUID from the list
        // in memory.
        EXPECT_EQ(Allow("CCCCCCCCCCC"), 3);
        TestFileSystem().refuseWrites = false;
        TestFileSystem().writeLimit = -1;
        // With the obstacle gone, the change flag left by the failed attempt lets this save write
        // all three bans.
        gameLocal.SaveBanList();
        EXPECT_EQ(TestFileSystem().Get("banlist.txt"), earlier + Field("unnamed") + Field("CCCCCCCCCCC"));
        EXPECT_FALSE(gameLocal.banListChanged);
    }
}

// Two servers on one save path: each save takes in what the other added and leaves out what the
// other lifted, a ban this server lifted stays lifted, and admission sees the other's bans.
TEST_F(BanListTest, TwoServersOnOneSavePathKeepEachOthersBans) {
    TestFileSystem().Put("banlist.txt", Field("mine1") + Field("MINEMINEMI1"));
    // Loads the list before the other server writes, so that this server holds an older state than
    // the disk when it adds its ban.
    EXPECT_EQ(gameLocal.GetNumBans(), 1);
    // The other server bans one.
    TestFileSystem().Put("banlist.txt", Field("mine1") + Field("MINEMINEMI1") + Field("theirs1") + Field("THEIRTHEIR1"));
    // The save merges the file in: this server's entries keep their order and the other's new one
    // follows them.
    gameLocal.AddToBanList("MINEMINEMI2");
    EXPECT_EQ(TestFileSystem().Get("banlist.txt"), Field("mine1") + Field("MINEMINEMI1") + Field("unnamed") +
                                                       Field("MINEMINEMI2") + Field("theirs1") + Field("THEIRTHEIR1"));
    // The other lifts this server's first ban: it is not written back.
    TestFileSystem().Put("banlist.txt", Field("unnamed") + Field("MINEMINEMI2") + Field("theirs1") + Field("THEIRTHEIR1"));
    // MINEMINEMI1 is in memory but gone from the file, so it counts as lifted. MINEMINEMI3 is
    // missing from the file too, but as a new ban not yet saved it must be kept.
    gameLocal.AddToBanList("MINEMINEMI3");
    EXPECT_EQ(TestFileSystem().Get("banlist.txt"), Field("unnamed") + Field("MINEMINEMI2") + Field("theirs1") +
                                                       Field("THEIRTHEIR1") + Field("unnamed") + Field("MINEMINEMI3"));
    EXPECT_FALSE(gameLocal.IsGuidBanned("MINEMINEMI1"));
    // This server lifts the other's ban while the other adds one: the lifted ban stays lifted.
    TestFileSystem().Put("banlist.txt", TestFileSystem().Get("banlist.txt") + Field("theirs2") + Field("THEIRTHEIR2"));
    // The file still lists THEIRTHEIR1 at this moment. The merge has to remember the removal, or
    // it would take the ban back in along with THEIRTHEIR2.
    gameLocal.RemoveFromBanList("theirtheir1");
    EXPECT_EQ(TestFileSystem().Get("banlist.txt"), Field("unnamed") + Field("MINEMINEMI2") + Field("unnamed") +
                                                       Field("MINEMINEMI3") + Field("theirs2") + Field("THEIRTHEIR2"));
    // A ban the other gives holds here at the next connect, and the refusal is logged.
    TestFileSystem().Put("banlist.txt", TestFileSystem().Get("banlist.txt") + Field("theirs3") + Field("THEIRTHEIR3"));
    TestCommon().Clear();
    EXPECT_EQ(Allow("THEIRTHEIR3"), 3);
    EXPECT_NE(TestCommon().printed.find("Rejecting client THEIRTHEIR3 from IP 127.0.0.1:27000: banned\n"),
              std::string::npos) << TestCommon().printed;
    EXPECT_EQ(Allow("THEIRTHEIR1"), 0);
    // A file gone from the save path lifts nothing: this server's list stays and is written again.
    TestFileSystem().files.erase("banlist.txt");
    EXPECT_EQ(Allow("MINEMINEMI2"), 3);
    gameLocal.AddToBanList("MINEMINEMI4");
    // The five are MINEMINEMI2, MINEMINEMI3, THEIRTHEIR2, THEIRTHEIR3 and the new MINEMINEMI4.
    EXPECT_EQ(gameLocal.GetNumBans(), 5);
    EXPECT_EQ(TestFileSystem().Get("banlist.txt"), Field("unnamed") + Field("MINEMINEMI2") + Field("unnamed") +
                                                       Field("MINEMINEMI3") + Field("theirs2") + Field("THEIRTHEIR2") +
                                                       Field("theirs3") + Field("THEIRTHEIR3") + Field("unnamed") +
                                                       Field("MINEMINEMI4"));
}

TEST_F(BanListTest, TheAdminGuiListsTheEntriesAndEndsTheList) {
    TestFileSystem().Put("banlist.txt", Field("one") + Field("AAAAAAAAAAA") + Field("two") + Field("BBBBBBBBBBB"));
    hxStateGui gui;
    // Left over from a longer list. Two bans fill items 0 and 1, so the key for item 2 has to be
    // deleted, or the GUI would show a third row.
    gui.state.Set("sa_banList_item_2", "stale");
    gameLocal.gameTime = 4321;
    gameLocal.PopulateBanListGui(&gui);
    // The GUI is told of its new state at the game time.
    EXPECT_EQ(gui.stateChanges, 1);
    EXPECT_EQ(gui.StateTime(), 4321);
    // Keys count from 0 but the visible number from 1; a tab separates name and GUID.
    EXPECT_STREQ(gui.StateText("sa_banList_item_0"), "1:  one\tAAAAAAAAAAA");
    EXPECT_STREQ(gui.StateText("sa_banList_item_1"), "2:  two\tBBBBBBBBBBB");
    EXPECT_EQ(gui.state.FindKey("sa_banList_item_2"), nullptr);
    EXPECT_STREQ(gui.StateText("sa_banList_sel_0"), "-1");
    // Without a GUI the call simply has to return.
    gameLocal.PopulateBanListGui(nullptr);
}

TEST_F(BanListTest, DownloadRepliesFollowTheServerDownloadMode) {
    struct Case {
        const char* mode;
        const char* serverURL;
        const char* table;
        const char* base;
        const char* paks;
        bool answered;
        const char* reply;
        // Text the console output must contain; null skips that check. An empty first name is
        // reported as the game pak, later ones by position: "a;;c" lacks pak 1.
        const char* printed;
    } cases[] = {
        {"0", "http://info", "*", "http://dl", "game;a", false, "", nullptr},
        {"1", "http://info/page", "", "", "game;a", true, "1;http://info/page", nullptr},
        {"1", "", "", "", "game;a", false, "", nullptr},
        {"2", "", "a;b", "http://dl/base", "x;b", true, "2;;http://dl/base/b",
         "download for 10.0.0.1: pak not matched: x\n"},
        {"2", "", "a;B", "http://dl/", "X;b", true, "2;;http://dl/b", "download for 10.0.0.1: http://dl/b\n"},
        {"2", "", "*", "http://dl", "Game.pk4;sub\\pak.pk4", true, "2;http://dl/game.pk4;http://dl/sub/pak.pk4",
         nullptr},
        {"2", "", "*", "http://dl", ";b", true, "2;;http://dl/b", "no game pak request\n"},
        {"2", "", "*", "http://dl", "a;;c", true, "2;http://dl/a;;http://dl/c", "no pak 1\n"},
        {"2", "", "*", "http://dl", "a;", true, "2;http://dl/a;", "no pak 1\n"},
        {"2", "", "*", "", "a", true, "2;a", nullptr},
    };
    for (const Case& c : cases) {
        TestCommon().Clear();
        cvarSystem->SetCVarString("net_serverDownload", c.mode);
        cvarSystem->SetCVarString("si_serverURL", c.serverURL);
        cvarSystem->SetCVarString("net_serverDlTable", c.table);
        cvarSystem->SetCVarString("net_serverDlBaseURL", c.base);
        char reply[1024] = "";
        EXPECT_EQ(gameLocal.HandleDownloadRequest("10.0.0.1", "guid", c.paks, reply), c.answered) << c.paks;
        EXPECT_STREQ(reply, c.reply) << c.mode << " " << c.paks;
        if (c.printed != nullptr) {
            EXPECT_NE(TestCommon().printed.find(c.printed), std::string::npos) << TestCommon().printed;
        }
    }
    // The table above checks replies but not warnings. The log is cleared so that each missing
    // setting is counted from these calls alone.
    TestCommon().Clear();
    cvarSystem->SetCVarString("net_serverDownload", "1");
    cvarSystem->SetCVarString("si_serverURL", "");
    char reply[1024] = "";
    gameLocal.HandleDownloadRequest("10.0.0.1", "guid", "a", reply);
    EXPECT_EQ(Warnings("si_serverURL not set"), 1);
    // The base URL is still empty from the last case of the table, which is the condition this
    // warning needs.
    cvarSystem->SetCVarString("net_serverDownload", "2");
    cvarSystem->SetCVarString("net_serverDlTable", "*");
    gameLocal.HandleDownloadRequest("10.0.0.1", "guid", "a", reply);
    EXPECT_EQ(Warnings("net_serverDownload == 2 and net_serverDlBaseURL not set"), 1);
}

// "*" lets every path through. Otherwise the request must equal a whole entry, ignoring case and
// leading slashes: "//paks/one.PK4" matches "Paks/One.pk4", while the bare folder "paks" matches
// nothing.
TEST_F(BanListTest, TheBuiltInServerServesOnlyTheTable) {
    cvarSystem->SetCVarString("net_serverDlTable", "*");
    EXPECT_TRUE(gameLocal.AllowHttpDownload("10.0.0.1", "anything/at/all.pk4"));
    cvarSystem->SetCVarString("net_serverDlTable", "Paks/One.pk4;two.pk4");
    EXPECT_TRUE(gameLocal.AllowHttpDownload("10.0.0.1", "//paks/one.PK4"));
    EXPECT_TRUE(gameLocal.AllowHttpDownload("10.0.0.1", "two.pk4"));
    EXPECT_FALSE(gameLocal.AllowHttpDownload("10.0.0.1", "three.pk4"));
    EXPECT_FALSE(gameLocal.AllowHttpDownload("10.0.0.1", "paks"));
}

}  // namespace
