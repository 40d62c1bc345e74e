// The client's download list as a server's "downloadInfo" builds it (stale answers, the
// unspecified host rewritten, requested checksums by place, questions that nobody can answer
// here), and the version check that only a client makes.
#include "framework/async/AsyncClient.h"

#include "baselib/msg/BitMsg.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/GameBinding.h"
#include "framework/session/SessionLocal.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/ServerQueries.h"
#include "tests/support/ClientServerLink.h"
#include "tests/support/LoopbackUdpPeer.h"
#include "tests/support/OutOfBand.h"
#include "tests/support/RealCVars.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Feeds the process-wide asyncClient hand-built server and master messages, then reads the outcome
// from its download list, its update state, the printed text and the packets that reach a loopback
// peer. A download test connects, computes a request identifier and answers with that identifier;
// the first HandleDownloads after that starts a transfer and the next one follows it. Time passes
// only where a test adds to fakeNow. The modal frames are plain functions, so they reach a test's
// objects through the pointers declared here, which must be set before HandleDownloads and cleared
// before those objects go.
int fakeNow = 0;
int FakeClock() { return fakeNow; }

// The download thread as the progress box's modal frames see it: 1000 bytes a frame, done after
// the third.
// What the box showed is taken in the last frame, before the ended transfer's own box.
hxBackgroundDownload* running = nullptr;
// Null when a case has no box; DownloadFrame then records no texts.
hxStateGui* shownGui = nullptr;
// Counted by both frame functions, so a test sets it to 0 before the call whose frames it counts.
int modalFrames = 0;
std::string shownTitle;
std::string shownProgress;
// The texts are read before the bytes are added, so they lag one step: the third frame sees the
// progress for 2000 bytes and then raises the count to 3000.
void DownloadFrame(bool, bool) {
    modalFrames++;
    if (running == nullptr) return;
    if (shownGui != nullptr) {
        shownTitle = shownGui->state.GetString("title");
        shownProgress = shownGui->state.GetString("progress");
    }
    running->received += 1000;
    if (modalFrames >= 3 || modalFrames > 100) {
        // The result is written before completed is raised, so whoever sees the flag finds the
        // final status too.
        running->status = DL_DONE;
        running->completed = true;
    }
}

// A person in front of the message box: each modal frame notes the box shown ("title: message"),
// and the second presses the button (the first frame ignores buttons).
hxStateGui* boxGui = nullptr;
std::string boxShown;
const char* buttonPressed = "right";
// boxShown is overwritten in each frame and ends up holding the last box seen. From the fiftieth
// frame on "stop" is sent instead of the button, so a box that ignores the button is not sent the
// same word for ever.
void AnsweringFrame(bool, bool) {
    modalFrames++;
    boxShown = std::string(boxGui->StateText("title")) + ": " + boxGui->StateText("message");
    if (modalFrames >= 2) SessionLocal().HandleMsgCommands(modalFrames < 50 ? buttonPressed : "stop");
}

// One entry of the server's list. With code 0 the message carries no url or size, whatever these
// fields hold.
struct Offer {
    int code;   // 0 not offered, 1 offered
    std::string name;
    std::string url;
    int size;
};

class AsyncClientDownloadTest : public testing::Test {
protected:
    // The variables are started once for the whole suite, so a value set by one test is still
    // there in the next; SetUp therefore sets again the ones it relies on.
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }

    void SetUp() override {
        hxRealCVars::Set("net_ip", "127.0.0.1");
        hxRealCVars::Set("net_clientDownload", "2");
        hxRealCVars::Set("net_serverDedicated", "0");
        savedClock = hxAsyncClient::clock;
        hxAsyncClient::clock = FakeClock;
        fakeNow = 5000;
        savedGame = game;
        game = nullptr;
        TestCommon().Clear();
        // The check is once a process, and the client is the process's own.
        asyncClient.ResetUpdateCheckForTests();
        ASSERT_TRUE(Sys_TextToAddress("127.0.0.1:9", server, false));
        // Connected before the test body runs, because DownloadInfo sends its answers as coming
        // from this server.
        asyncClient.ConnectToServer(server);
    }
    // The client is disconnected and cleared while the fake clock and the null game are still in
    // place; the saved pointers go back last.
    void TearDown() override {
        asyncClient.DisconnectFromServer();
        asyncClient.Clear();
        asyncClient.ClosePort();
        asyncClient.ResetUpdateCheckForTests();
        game = savedGame;
        hxAsyncClient::clock = savedClock;
    }

    void OutOfBand(const hxNetAddress& from, const char* command, const std::function<void(hxBitMsg&)>& fill) {
        ClientOutOfBand(from, command, fill);
    }
    // The server's list for the given request identifier.
    void DownloadInfo(int id, const std::vector<Offer>& offers) {
        // Layout: the request identifier, a byte that tells the kind of answer (2 for a list, 1
        // for a redirect), then for each entry a code byte and a name, with url and size only
        // after code 1.
        OutOfBand(server, "downloadInfo", [&](hxBitMsg& m) {
            m.WriteBits(id, 32);
            m.WriteBits(2, 8);
            for (const Offer& o : offers) {
                m.WriteBits(o.code, 8);
                m.WriteString(o.name.c_str());
                if (o.code == 1) {
                    m.WriteString(o.url.c_str());
                    m.WriteBits(o.size, 32);
                }
            }
            // A code that is neither 0 nor 1 ends the list.
            m.WriteBits(2, 8);
        });
    }
    // An empty text is found in any output, so a table row with "" makes no demand on what was
    // printed.
    bool Printed(const std::string& text) const { return TestCommon().printed.find(text) != std::string::npos; }

    hxNetAddress server{};
    int (*savedClock)() = nullptr;
    hxGame* savedGame = nullptr;
};

}  // namespace

TEST_F(AsyncClientDownloadTest, AnOfferedListIsKeptWithTheServersHostAndTheRequestedChecksums) {
    const int32_t missing[] = {0x1111, 0x2222};
    // The last argument is the game pak's checksum, 0 for none. The game pak still has place 0 in
    // the answer; the missing paks follow from place 1.
    const int id = asyncClient.ComputeDownloadRequestId(missing, 2, 0);
    // An identifier that is off by one stands for an answer to another request: it brings a
    // warning and leaves the list empty.
    DownloadInfo(id + 1, {{1, "ruvu/a.pk4", "http://x/a.pk4", 10}});
    EXPECT_NE(std::find(TestCommon().warnings.begin(), TestCommon().warnings.end(), "bad download id from server, ignored"),
              TestCommon().warnings.end());
    EXPECT_TRUE(asyncClient.DownloadList().empty());

    // The message carries no checksums; they are paired by place. Entry 1 gets missing[0], 0x1111,
    // and entry 2 gets missing[1], 0x2222, so leaving out entry 0 would shift both.
    DownloadInfo(id, {{0, "", "", 0},
                      {1, "ruvu/a.pk4", "HTTP://0.0.0.0:28020/ruvu/a.pk4", 1000},
                      {1, "ruvu/b.pk4", "http://elsewhere:8000/b.pk4", 536}});
    const std::vector<hxPakDownload>& list = asyncClient.DownloadList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(std::string(list[0].url.Text()), "");   // no game pak asked for: silently empty
    EXPECT_EQ(std::string(list[1].url.Text()), "http://localhost:28020/ruvu/a.pk4");
    EXPECT_EQ(list[1].checksum, 0x1111);
    EXPECT_EQ(list[1].size, 1000);
    EXPECT_EQ(std::string(list[2].url.Text()), "http://elsewhere:8000/b.pk4");
    EXPECT_EQ(list[2].checksum, 0x2222);
    // 0 for the empty game pak place, 1000 and 536.
    EXPECT_EQ(asyncClient.GetDownloadTotalSize(), 1536);
    EXPECT_TRUE(Printed("download ruvu/a.pk4 from http://localhost:28020/ruvu/a.pk4 ( 0x1111 )\n"));
    EXPECT_FALSE(Printed("no download offered"));
    // The identifier is spent: the same answer again is stale.
    TestCommon().Clear();
    DownloadInfo(id, {{1, "ruvu/c.pk4", "http://x/c.pk4", 5}});
    EXPECT_FALSE(TestCommon().warnings.empty());
    EXPECT_EQ(asyncClient.DownloadList().size(), 3u);
}

// No box can be shown here, so a question counts as refused and the list is emptied. Each row ends
// with an empty list for its own reason; the printed text tells some of them apart.
TEST_F(AsyncClientDownloadTest, QuestionsNobodyCanAnswerEmptyTheList) {
    const int32_t missing[] = {0x1111, 0x2222};
    struct Case {
        // "1" asks before a complete list is fetched; "2" fetches it unasked, unless an entry is
        // missing or game code is in it.
        const char* download;   // net_clientDownload
        // Any value but 0 makes game code part of the request.
        int32_t gamePak;
        std::vector<Offer> offers;
        const char* printed;
    } cases[] = {
        // Asking first, when the policy says so.
        {"1", 0, {{0, "", "", 0}, {1, "ruvu/a.pk4", "http://h/a", 5}, {1, "ruvu/b.pk4", "http://h/b", 5}}, ""},
        // An incomplete list always asks.
        {"2", 0, {{0, "", "", 0}, {1, "ruvu/a.pk4", "http://h/a", 5}, {0, "ruvu/b.pk4", "", 0}},
         "no download offered for ruvu/b.pk4 ( 0x2222 )\n"},
        // Every place of the request is answered, the game pak's included.
        {"2", 0, {{0, "", "", 0}, {1, "ruvu/a.pk4", "http://h/a", 5}}, "1 files were ignored by the server\n"},
        {"2", 0, {{1, "ruvu/a.pk4", "http://h/a", 5}, {1, "ruvu/b.pk4", "http://h/b", 5}},
         "1 files were ignored by the server\n"},
        // Game code is always asked for.
        {"2", 0x7777, {{1, "ruvu/game.pk4", "http://h/g", 5}, {1, "ruvu/a.pk4", "http://h/a", 5},
                       {1, "ruvu/b.pk4", "http://h/b", 5}}, "download ruvu/game.pk4 from http://h/g ( 0x7777 )\n"},
        // Nothing to fetch.
        {"2", 0, {{0, "", "", 0}, {0, "ruvu/a.pk4", "", 0}, {0, "ruvu/b.pk4", "", 0}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        hxRealCVars::Set("net_clientDownload", c.download);
        TestCommon().Clear();
        asyncClient.ConnectToServer(server);
        // An accepted answer spends its identifier, so each row needs a new one. The request
        // always has three places, the game pak's and two more; an answer with two entries
        // therefore reports 3 - 2 = 1 ignored file.
        const int id = asyncClient.ComputeDownloadRequestId(missing, 2, c.gamePak);
        DownloadInfo(id, c.offers);
        EXPECT_TRUE(asyncClient.DownloadList().empty());
        EXPECT_TRUE(Printed(c.printed)) << TestCommon().printed;
    }
}

TEST_F(AsyncClientDownloadTest, ARedirectToAWebPageIsOnlyShown) {
    const int32_t missing[] = {0x1111};
    const int id = asyncClient.ComputeDownloadRequestId(missing, 1, 0);
    OutOfBand(server, "downloadInfo", [&](hxBitMsg& m) {
        m.WriteBits(id, 32);
        // Kind 1: a single web address follows in place of a list.
        m.WriteBits(1, 8);
        m.WriteString("http://example.invalid/get");
    });
    EXPECT_TRUE(Printed("http://example.invalid/get"));
    // "Open URL:" is printed when a page is really opened, as the update check with a menu shows.
    // Here nobody can agree to that, so the address is printed and nothing more.
    EXPECT_FALSE(Printed("Open URL:"));
}

TEST_F(AsyncClientDownloadTest, OnlyAClientChecksForUpdatesAndNoAnswerStartsOne) {
    // A real UDP socket on the loopback address. Receive returns an empty string when nothing
    // came, which is how the test proves silence.
    hxLoopbackUdpPeer master;
    const std::string address = "127.0.0.1:" + std::to_string(master.port);
    hxRealCVars::Set("net_master0", address.c_str());
    hxRealCVars::Set("si_version", "orvan 1.0");
    hxNetAddress from{};
    ASSERT_TRUE(Sys_TextToAddress(address.c_str(), from, false));

    // A dedicated server sends nothing.
    hxRealCVars::Set("net_serverDedicated", "1");
    // Even a check the user asks for is dropped, and the state stays UPDATE_NONE, so the check
    // after it still counts as the first.
    asyncClient.CheckForUpdate(true);
    EXPECT_EQ(master.Receive(), "");
    EXPECT_EQ(asyncClient.GetUpdateState(), UPDATE_NONE);
    hxRealCVars::Set("net_serverDedicated", "0");

    asyncClient.CheckForUpdate(false);
    const std::string sent = master.Receive();
    ASSERT_FALSE(sent.empty());
    uint8_t expected[256];
    hxBitMsg m;
    // The request is built again field by field with the same writer and compared byte for byte,
    // so a changed order or width of a field fails the test. A negative bit count writes a signed
    // value.
    BeginOutOfBand(m, expected, sizeof(expected), "versionCheck");
    m.WriteBits(int32_t(ASYNC_PROTOCOL_VERSION), 32);
    m.WriteBits(0, -16);
    m.WriteString("orvan 1.0");
    m.WriteString("");   // no "com_guid" in this program
    // Only the curSize bytes written are compared, not the whole buffer.
    EXPECT_EQ(sent, std::string(reinterpret_cast<char*>(expected), size_t(m.curSize)));
    EXPECT_EQ(asyncClient.GetUpdateState(), UPDATE_SENT);

    // The fields are the description, a byte that is 1 when the update can be downloaded, its
    // address, another byte and the address to open if the transfer fails.
    OutOfBand(from, "newVersion", [](hxBitMsg& v) {
        v.WriteString("a new version");
        v.WriteBits(1, 8);
        v.WriteString("http://127.0.0.1:1/update.bin");
        v.WriteBits(0, 8);
        v.WriteString("http://127.0.0.1:1/fallback");
    });
    EXPECT_EQ(asyncClient.GetUpdateState(), UPDATE_READY);
    // The question cannot be answered here: the update is never fetched.
    asyncClient.HandleDownloads();
    EXPECT_EQ(asyncClient.GetUpdateState(), UPDATE_DONE);
    EXPECT_TRUE(asyncClient.IsDownloadIdle());
    EXPECT_EQ(master.Receive(), "");   // no "versionDL" report: nothing started
    // A second reply is out of turn.
    TestCommon().Clear();
    // The first reply has already moved the state on to UPDATE_DONE, so this one is turned away
    // because of the state.
    OutOfBand(from, "newVersion", [](hxBitMsg& v) { v.WriteString("again"); });
    EXPECT_TRUE(Printed("ProcessVersionMessage: version reply, != UPDATE_SENT\n"));

    // Once is enough unless the user asks; a check the master leaves unanswered for 2000 ms
    // ends, and tells the user who asked.
    asyncClient.CheckForUpdate(false);
    EXPECT_TRUE(Printed("up-to-date check was already performed\n"));
    EXPECT_EQ(master.Receive(), "");
    asyncClient.CheckForUpdate(true);
    EXPECT_FALSE(master.Receive().empty());
    ASSERT_EQ(asyncClient.GetUpdateState(), UPDATE_SENT);
    TestCommon().Clear();
    // Each frame adds 100 ms. Up to i = 18 at most 1900 ms have passed and the check must still be
    // waiting; i = 19 reaches 2000. The limit of 30 frames keeps a check that never ends from
    // hanging the test.
    for (int i = 0; i < 30 && asyncClient.GetUpdateState() == UPDATE_SENT; i++) {
        fakeNow += 100;
        asyncClient.RunFrame();
        if (i < 19) {
            EXPECT_EQ(asyncClient.GetUpdateState(), UPDATE_SENT) << i;
        }
    }
    EXPECT_EQ(asyncClient.GetUpdateState(), UPDATE_DONE);
    EXPECT_TRUE(Printed("#str_104839"));
}

TEST_F(AsyncClientDownloadTest, TheMainMenuWordsAskForTheCheckAndOnlyTheSecondRepeatsIt) {
    hxLoopbackUdpPeer master;
    hxRealCVars::Set("net_master0", master.Address().c_str());
    asyncClient.CheckForUpdate(true);
    // Reading this packet also empties the socket, so what Receive returns later can only come
    // from the menu words.
    ASSERT_FALSE(master.Receive().empty());
    TestCommon().Clear();
    // A session of its own, yet its menu words act on the same process-wide client, whose one
    // unasked check is already used up.
    hxSessionLocal menu;
    menu.HandleMainMenuCommands("CheckUpdate");
    EXPECT_EQ(master.Receive(), "");
    EXPECT_TRUE(Printed("up-to-date check was already performed\n"));
    menu.HandleMainMenuCommands("CheckUpdate2");
    const std::string sent = master.Receive();
    EXPECT_NE(sent.find("versionCheck"), std::string::npos);
}

// User and password are joined with a colon, and without them the field is empty, not ":". A colon
// inside the password is kept: "su" and "s:p" give "su:s:p".
TEST_F(AsyncClientDownloadTest, CredentialsComeFromTheirVariables) {
    hxBackgroundDownload record;
    hxRealCVars::Set("net_httpProxy", "127.0.0.1:3128");
    asyncClient.SetDownloadCredentials(record);
    EXPECT_STREQ(record.proxy.Text(), "127.0.0.1:3128");
    EXPECT_STREQ(record.proxyCredentials.Text(), "");
    EXPECT_STREQ(record.credentials.Text(), "");
    hxRealCVars::Set("net_httpProxyUser", "pu");
    hxRealCVars::Set("net_httpProxyPassword", "pp");
    hxRealCVars::Set("net_httpUser", "su");
    hxRealCVars::Set("net_httpPassword", "s:p");
    // The same record is filled a second time, which shows that the earlier empty values are
    // replaced.
    asyncClient.SetDownloadCredentials(record);
    EXPECT_STREQ(record.proxyCredentials.Text(), "pu:pp");
    EXPECT_STREQ(record.credentials.Text(), "su:s:p");
    // Neither password is archived with the configuration.
    for (const char* name : {"net_httpProxyPassword", "net_httpPassword"}) {
        const hxCVar* v = hxLib::cvarService->FindCVar(name);
        ASSERT_NE(v, nullptr) << name;
        EXPECT_EQ(v->GetFlags() & CVF_ARCHIVE, 0) << name;
    }
    // The variables outlive this test, so a proxy left set would reach the transfers of later
    // ones.
    for (const char* name : {"net_httpProxy", "net_httpProxyUser", "net_httpProxyPassword", "net_httpUser", "net_httpPassword"})
        hxRealCVars::Set(name, "");
}

TEST_F(AsyncClientDownloadTest, APakTransferShowsTheSessionsProgressBoxUntilItEnds) {
    hxTestFileSystem files;
    files.makeTemporaryFiles = true;
    hxFileSystem* savedFiles = fileSystem;
    // The file system, the session and the frame hook are shared by the whole process, while files
    // and msgGui are locals; the old pointers must be back before this test returns.
    fileSystem = &files;
    hxStateGui msgGui;
    hxSessionLocal& session = SessionLocal();
    hxUserInterface* savedMsg = session.guiMsg;
    void (*savedFrame)(bool, bool) = hxSessionLocal::modalFrame;
    hxSessionLocal::modalFrame = DownloadFrame;
    modalFrames = 0;
    // DownloadFrame leaves the transfer alone until a record is queued.
    running = nullptr;

    struct Case {
        bool box;   // a session that can show boxes
        int frames;
        const char* progress;
    } cases[] = {
        // 2000 of the first pak's 3000 bytes shown last: 0 + 75 * 2 / 3.
        {true, 3, "50"},
        // Without a box the transfer goes on and the frame returns at once.
        {false, 0, ""},
    };
    const int32_t missing[] = {0x1111, 0x2222};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        session.guiMsg = c.box ? &msgGui : nullptr;
        shownGui = c.box ? &msgGui : nullptr;
        shownTitle.clear();
        shownProgress.clear();
        modalFrames = 0;
        files.queuedDownloads.clear();
        asyncClient.ConnectToServer(server);
        const int id = asyncClient.ComputeDownloadRequestId(missing, 2, 0);
        // The first pak is 3000 of 4000 bytes, a share of 75 percent. With two thirds of it
        // received the box shows 75 * 2 / 3 = 50, progress over the whole list and not over one
        // pak.
        DownloadInfo(id, {{0, "", "", 0}, {1, "ruvu/a.pk4", "http://h/a", 3000}, {1, "ruvu/b.pk4", "http://h/b", 1000}});
        ASSERT_EQ(asyncClient.DownloadList().size(), 3u);
        asyncClient.HandleDownloads();   // starts the first transfer
        ASSERT_EQ(files.queuedDownloads.size(), 1u);
        running = files.queuedDownloads[0];
        // No thread runs behind this file system, so the test fills in the record itself.
        running->total = 3000;
        // With a box this call stays in the modal loop until DownloadFrame sets completed; without
        // one it returns while the transfer is still open.
        asyncClient.HandleDownloads();
        EXPECT_EQ(modalFrames, c.frames);
        EXPECT_EQ(shownProgress, std::string(c.progress));
        if (c.box) {
            // The count is of two paks although the list has three entries: the empty game pak
            // place is not counted.
            EXPECT_EQ(shownTitle, std::string("#str_107213 ruvu/a.pk4 (1/2)"));
            // The ended transfer is handled in the same frame: the empty file is refused.
            EXPECT_TRUE(asyncClient.IsDownloadIdle());
            EXPECT_TRUE(Printed("download of ruvu/a.pk4 refused"));
        } else {
            EXPECT_FALSE(running->completed.load());
            EXPECT_FALSE(asyncClient.IsDownloadIdle());
            running->completed = true;   // the thread gives the record back before the reset
            asyncClient.HandleDownloads();
        }
        running = nullptr;
        shownGui = nullptr;
        // The refused pak may have left its own box open; it is closed so that the next row starts
        // without one.
        session.CloseMessageBox();
    }
    session.guiMsg = savedMsg;
    session.guiActive = nullptr;
    hxSessionLocal::modalFrame = savedFrame;
    fileSystem = savedFiles;
}

// With a menu open, the check's wait box gives way to the announced update's question, to the
// transfer's progress and its failure's box, and to the answer the user asked for.
TEST_F(AsyncClientDownloadTest, AnUpdateCheckWithAMenuOpenReachesItsQuestionAndAnswers) {
    hxLoopbackUdpPeer master;
    hxRealCVars::Set("net_master0", master.Address().c_str());
    hxNetAddress from{};
    ASSERT_TRUE(Sys_TextToAddress(master.Address().c_str(), from, false));
    hxTestFileSystem files;
    hxFileSystem* savedFiles = fileSystem;
    fileSystem = &files;
    hxStateGui menu;
    hxStateGui msgGui;
    hxSessionLocal& session = SessionLocal();
    hxUserInterface* savedMsg = session.guiMsg;
    hxUserInterface* savedActive = session.guiActive;
    void (*savedFrame)(bool, bool) = hxSessionLocal::modalFrame;
    session.guiMsg = &msgGui;
    session.guiActive = &menu;
    // AnsweringFrame reads the box through this pointer with no null check, so it is set before
    // the frame is installed.
    boxGui = &msgGui;
    hxSessionLocal::modalFrame = AnsweringFrame;
    // Builds the expected "versionDL" packet: code 0 reports that the transfer started, code 2
    // that it failed.
    auto report = [](int code) {
        uint8_t bytes[64];
        hxBitMsg m;
        BeginOutOfBand(m, bytes, sizeof(bytes), "versionDL");
        m.WriteBits(int32_t(ASYNC_PROTOCOL_VERSION), 32);
        m.WriteBits(code, -16);
        return std::string(reinterpret_cast<char*>(bytes), size_t(m.curSize));
    };

    struct Case {
        const char* button;
        int downloadable;
        const char* printed;
        int state;
    } cases[] = {
        {"right", 1, "", UPDATE_DONE},
        {"left", 0, "Open URL: http://127.0.0.1:1/page\n", UPDATE_DONE},
        {"left", 1, "", UPDATE_DLING},
    };
    // The order of the rows matters: the last one leaves its transfer running, and the steps after
    // the loop go on with it.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.downloadable));
        TestCommon().Clear();
        // The check runs unasked just once in a process, so without this the second row would send
        // nothing.
        asyncClient.ResetUpdateCheckForTests();
        asyncClient.CheckForUpdate(false);
        // Also takes the request off the socket, so that the next packet read is the transfer's
        // report.
        ASSERT_NE(master.Receive().find("versionCheck"), std::string::npos);
        EXPECT_EQ(session.ActiveGui(), &msgGui);   // the wait box
        OutOfBand(from, "newVersion", [&](hxBitMsg& v) {
            v.WriteString("a new version");
            v.WriteBits(c.downloadable, 8);
            v.WriteString(c.downloadable ? "http://127.0.0.1:1/update.bin" : "http://127.0.0.1:1/page");
            v.WriteBits(0, 8);
            v.WriteString("http://127.0.0.1:1/fallback");
        });
        ASSERT_EQ(asyncClient.GetUpdateState(), UPDATE_READY);
        buttonPressed = c.button;
        modalFrames = 0;
        boxShown.clear();
        // Does not return until the question is answered. The button and the counters must
        // therefore be set before it; the first frame only shows the box and the second presses,
        // hence two frames.
        asyncClient.HandleDownloads();
        EXPECT_EQ(boxShown, "#str_104330: a new version");
        EXPECT_EQ(modalFrames, 2);
        EXPECT_EQ(asyncClient.GetUpdateState(), c.state);
        // The answer must lead back to the menu and not to the wait box that the question
        // replaced.
        EXPECT_EQ(session.ActiveGui(), &menu);
        EXPECT_TRUE(Printed(c.printed)) << TestCommon().printed;
    }

    // The transfer started; it fails at 400 of 1000 bytes.
    ASSERT_EQ(files.queuedDownloads.size(), 1u);
    EXPECT_EQ(master.Receive(), report(0));
    hxBackgroundDownload* transfer = files.queuedDownloads[0];
    transfer->total = 1000;
    transfer->received = 400;
    transfer->status = DL_FAILED;
    // Raised last, after the byte counts and the status it announces. 400 of 1000 bytes is the 40%
    // printed below.
    transfer->completed = true;
    TestCommon().Clear();
    asyncClient.HandleDownloads();
    EXPECT_TRUE(Printed("#str_107213 orvan_update.dat 40%\n")) << TestCommon().printed;
    EXPECT_EQ(master.Receive(), report(2));
    // The failure's box does not wait for an answer: the call has returned and the box is still
    // open, so the test closes it itself.
    EXPECT_EQ(session.ActiveGui(), &msgGui);
    EXPECT_STREQ(msgGui.StateText("message"), "#str_104335");
    EXPECT_STREQ(msgGui.StateText("visible_msgbox"), "1");
    EXPECT_EQ(asyncClient.GetUpdateState(), UPDATE_DONE);
    EXPECT_TRUE(Printed("Open URL: http://127.0.0.1:1/fallback\n"));
    session.CloseMessageBox();
    EXPECT_EQ(session.ActiveGui(), &menu);

    // A check the user asked for and the master leaves unanswered ends in its box.
    asyncClient.CheckForUpdate(true);
    ASSERT_NE(master.Receive().find("versionCheck"), std::string::npos);
    // The master stays silent for 2000 ms of fake time, which takes 20 of the 30 frames allowed.
    for (int i = 0; i < 30 && asyncClient.GetUpdateState() == UPDATE_SENT; i++) {
        fakeNow += 100;
        asyncClient.RunFrame();
    }
    EXPECT_EQ(asyncClient.GetUpdateState(), UPDATE_DONE);
    EXPECT_EQ(session.ActiveGui(), &msgGui);
    EXPECT_STREQ(msgGui.StateText("title"), "#str_104837");
    EXPECT_STREQ(msgGui.StateText("message"), "#str_104839");
    session.CloseMessageBox();
    EXPECT_EQ(session.ActiveGui(), &menu);

    // msgGui and menu are about to go out of scope, so every pointer to them is replaced.
    boxGui = nullptr;
    session.guiMsg = savedMsg;
    session.guiActive = savedActive;
    hxSessionLocal::modalFrame = savedFrame;
    fileSystem = savedFiles;
}
