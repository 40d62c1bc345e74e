// The message box in a state GUI: the keys of each kind, the button a waiting box returns, the
// click ignored in its first frame, refusals, and the download progress box.
#include "framework/session/SessionLocal.h"

#include "framework/files/FileSystem.h"
#include "tests/support/NullCommon.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SessionDoubles.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

namespace {

// Opens message boxes and lets their own waiting loop run on scripted frames. SetUp points
// hxSessionLocal::modalFrame at ModalFrame, which on each call hands the next click to the session
// and moves a running download on. The tests then compare the returned answer, the box's state
// keys, its named events and the console text. These file-scope variables are how a test talks to
// ModalFrame, since a plain function pointer carries no state of its own; a test fills them before
// it opens a waiting box.
hxSessionLocal* target = nullptr;
// One entry is used up per modal frame; an empty string is a frame in which nobody clicks.
std::deque<std::string> clicks;
int modalFrames = 0;
hxBackgroundDownload* download = nullptr;
// The number of the modal frame that ends the download; it is read only while a download is set.
int completeAfter = 0;

// One modal frame: the next scripted click reaches the box; a download moves on by 1000 bytes.
void ModalFrame(bool, bool) {
    modalFrames++;
    // Written on each frame, as if the player had typed it; the prompt's "typed" answer comes from
    // here.
    target->guiMsg->SetStateText("str_entry", "typed");
    if (!clicks.empty()) {
        // Copied before the pop, because front() only refers to an element that pop_front
        // destroys.
        const std::string click = clicks.front();
        clicks.pop_front();
        if (!click.empty()) target->HandleMsgCommands(click.c_str());
    }
    if (download != nullptr) {
        // The bytes rise before the end is checked, so the completing frame adds its 1000 as well.
        download->received += 1000;
        if (modalFrames >= completeAfter) download->completed = true;
    }
    // A box nobody answers must not hang the test.
    if (modalFrames > 100) target->HandleMsgCommands("stop");
}

class SessionMsgBoxTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }
    void SetUp() override {
        hxRealCVars::Restart();
        // Boxes are refused on a dedicated server, so the tests start as a program that may show
        // them.
        hxRealCVars::Set("net_serverDedicated", "0");
        TestCommon().Clear();
        local = std::make_unique<hxSessionLocal>();
        local->initialized = true;
        local->guiMsg = &msgGui;
        // A borrowed pointer for ModalFrame; the fixture keeps ownership, and TearDown clears it
        // before the session goes.
        target = local.get();
        clicks.clear();
        modalFrames = 0;
        download = nullptr;
        saved = hxSessionLocal::modalFrame;
        hxSessionLocal::modalFrame = ModalFrame;
    }
    void TearDown() override {
        hxSessionLocal::modalFrame = saved;
        target = nullptr;
    }
    std::string Key(const char* key) { return msgGui.state.GetString(key); }

    hxSessionClock clock;
    hxStateGui msgGui;
    std::unique_ptr<hxSessionLocal> local;
    void (*saved)(bool, bool) = nullptr;
};

}  // namespace

TEST_F(SessionMsgBoxTest, EachKindShowsItsButtons) {
    struct Case {
        int kind;
        const char* visible;   // left right mid entry msgbox waitbox
        const char* event;
    };
    // One digit per key, in the order of the loop below: "110110" is left, right, entry and the
    // box itself, without the middle button. The kind 5 opens as a bare box like MSGBOX_NOBUTTON,
    // and the message checked at the end is printed.
    const Case cases[] = {
        {MSGBOX_SINGLE_A, "001010", "msgbox_FocusMid"}, {MSGBOX_SINGLE_B, "001010", "msgbox_FocusMid"},
        {MSGBOX_PAIR_A, "110010", "msgbox_FocusLeft"},  {MSGBOX_PAIR_B, "110010", "msgbox_FocusLeft"},
        {MSGBOX_PROMPT, "110110", "Prompt"},            {MSGBOX_NOBUTTON, "000010", ""},
        {MSGBOX_WAIT, "000001", ""},                    {5, "000010", ""},
    };
    for (const Case& c : cases) {
        // A call that does not wait returns with its box still up, and a box that finds another
        // one open can be refused.
        local->CloseMessageBox();
        msgGui.namedEvents.clear();
        ASSERT_EQ(local->MessageBox(c.kind, "text", "title"), nullptr);
        std::string visible;
        for (const char* key : {"visible_left", "visible_right", "visible_mid", "visible_entry", "visible_msgbox",
                                "visible_waitbox"})
            visible += Key(key);
        const std::string want(c.visible);
        EXPECT_EQ(visible, want) << c.kind;
        // No event at all counts as "", so kinds without a button to focus fit the same column.
        const std::string lastEvent = msgGui.namedEvents.empty() ? "" : msgGui.namedEvents.back();
        EXPECT_EQ(lastEvent, c.event) << c.kind;
        EXPECT_EQ(local->ActiveGui(), &msgGui) << c.kind;
    }
    EXPECT_NE(TestCommon().printed.find("hxSessionLocal::MessageBox: unknown msg box type\n"), std::string::npos);
}

// The box asks the engine whether it is up, not the session: while the common object is still
// starting no box opens, whatever the session's own state.
TEST_F(SessionMsgBoxTest, NoBoxOpensBeforeTheEngineIsUp) {
    struct Starting final : hxNullCommon {
        bool IsStarted() const override { return false; }
        void Printf(const char*, ...) override {}
        void VPrintf(const char*, va_list) override {}
        void DeveloperPrintf(const char* fmt, ...) override {
            // The bare format is compared, which works because this message has no arguments to
            // fill in.
            refusals += std::string(fmt) == "message box sanity check: !common->IsInitialized()\n" ? 1 : 0;
        }
        void DeveloperWarning(const char*, ...) override {}
        void Warning(const char*, ...) override {}
        void Error(const char*, ...) override {}
        void FatalError(const char*, ...) override {}
        int refusals = 0;
    } starting;
    // No check stands between the swap and the way back: the double lives on this stack and must
    // not stay installed when the test ends.
    hxCommon* const saved = hxLib::commonService;
    hxLib::commonService = &starting;
    local->MessageBox(MSGBOX_SINGLE_A, "text", "title");
    hxLib::commonService = saved;
    EXPECT_EQ(starting.refusals, 1);
    EXPECT_NE(local->ActiveGui(), &msgGui);
    // The refusal comes before any key is written, so the box's state is still empty.
    EXPECT_EQ(Key("message"), "");
    // The other way round: the engine is up and only the session's flag is off, and the box opens.
    local->initialized = false;
    local->MessageBox(MSGBOX_SINGLE_A, "text", "title");
    EXPECT_EQ(local->ActiveGui(), &msgGui);
    EXPECT_EQ(Key("message"), "text");
}

TEST_F(SessionMsgBoxTest, LanguageKeysAreShownAsTheirTexts) {
    TestCommon().languageStrings["#str_100626"] = "Error";
    TestCommon().languageStrings["#str_104328"] = "The server stopped answering.";
    const struct {
        const char* message;
        const char* title;
        const char* shownMessage;
        const char* shownTitle;
    } cases[] = {
        {"#str_104328", "#str_100626", "The server stopped answering.", "Error"},
        {"map 'a' and gametype 'CTF' are not compatible", "#str_100626",
         "map 'a' and gametype 'CTF' are not compatible", "Error"},
        {"#str_999999", nullptr, "#str_999999", ""},
    };
    // A key with a text is replaced, ordinary text passes through unchanged, a key without a text
    // is shown as it stands, and a null title becomes an empty one.
    for (const auto& c : cases) {
        local->CloseMessageBox();
        local->MessageBox(MSGBOX_SINGLE_A, c.message, c.title);
        EXPECT_EQ(Key("message"), c.shownMessage);
        EXPECT_EQ(Key("title"), c.shownTitle);
    }
}

TEST_F(SessionMsgBoxTest, AWaitingBoxReturnsItsButton) {
    struct Case {
        const char* name;
        int kind;
        std::deque<std::string> clicks;
        const char* expected;   // null for a null answer
    };
    // In {"", "left"} the first frame passes idle and the second answers. Of {"left", "left"} only
    // the second click counts. The right button of a pair gives an empty string where no second
    // text was passed, while the right button of the prompt gives null, so a caller can tell a
    // refused prompt from an empty answer.
    const Case cases[] = {
        {"left gives the first", MSGBOX_PAIR_B, {"", "left"}, "yes"},
        {"right without a second gives empty", MSGBOX_PAIR_B, {"", "right"}, ""},
        {"a queued click is ignored once", MSGBOX_PAIR_B, {"left", "left"}, "yes"},
        {"stop gives null", MSGBOX_PAIR_B, {"", "stop"}, nullptr},
        {"the prompt's text", MSGBOX_PROMPT, {"", "left"}, "typed"},
        {"the prompt refused", MSGBOX_PROMPT, {"", "right"}, nullptr},
    };
    hxStateGui before;
    for (const Case& c : cases) {
        TestCommon().Clear();
        // A known GUI is active before each box, so the check after the answer can tell that
        // closing brought it back.
        local->SetGUI(&before, nullptr);
        clicks = c.clicks;
        // The guard in ModalFrame counts frames from here; carried over from row to row, the count
        // could stop a later box too early.
        modalFrames = 0;
        // The fifth and sixth arguments are the answers for left and right. The prompt does not
        // use "yes": its left button returns the typed text.
        const char* answer = local->MessageBox(c.kind, "Sure?", "Question", true, "yes", nullptr);
        if (c.expected == nullptr) {
            EXPECT_EQ(answer, nullptr) << c.name;
        } else {
            ASSERT_NE(answer, nullptr) << c.name;
            EXPECT_STREQ(answer, c.expected) << c.name;
        }
        EXPECT_EQ(local->ActiveGui(), &before) << c.name;
        EXPECT_FALSE(local->msgRunning) << c.name;
    }
    // The third case's first click arrived in the box's first frame.
    clicks = {"left", "left"};
    // The loop clears the console for each row, so the case is played once more to read what it
    // printed.
    TestCommon().Clear();
    local->MessageBox(MSGBOX_PAIR_B, "Sure?", "Question", true, "yes");
    EXPECT_NE(TestCommon().printed.find("MessageBox HandleMsgCommands 1st frame ignore\n"), std::string::npos);
}

// Without a common object no box opens, and nothing reaches through the missing object.
TEST_F(SessionMsgBoxTest, NoBoxOpensWithoutACommonObject) {
    hxCommon* const saved = hxLib::commonService;
    hxLib::commonService = nullptr;
    // Both results are kept and compared only after the service is back, so just the session's own
    // calls run while it is null.
    const bool allowed = local->MessageBoxAllowed();
    const char* answer = local->MessageBox(MSGBOX_SINGLE_A, "text", "title");
    hxLib::commonService = saved;
    EXPECT_FALSE(allowed);
    EXPECT_EQ(answer, nullptr);
    EXPECT_NE(local->ActiveGui(), &msgGui);
    EXPECT_EQ(Key("message"), "");
}

TEST_F(SessionMsgBoxTest, RefusedBoxesChangeNoGui) {
    hxStateGui before;
    local->SetGUI(&before, nullptr);
    ASSERT_EQ(local->MessageBox(MSGBOX_SINGLE_A, "first"), nullptr);
    ASSERT_EQ(local->ActiveGui(), &msgGui);
    TestCommon().Clear();
    msgGui.state.Set("message", "first");
    // This call asks to wait, yet the refusal comes before the waiting loop and it returns null at
    // once.
    EXPECT_EQ(local->MessageBox(MSGBOX_SINGLE_A, "second", nullptr, true), nullptr);
    EXPECT_NE(TestCommon().printed.find("message box sanity check: recursed\n"), std::string::npos);
    EXPECT_EQ(Key("message"), "first");
    // Closing still leads back to the first GUI, so the refused call did not overwrite what the
    // open box had remembered.
    local->CloseMessageBox();
    EXPECT_EQ(local->ActiveGui(), &before);

    // A dedicated program shows nothing; the operator reads the text on the console.
    hxRealCVars::Set("net_serverDedicated", "1");
    TestCommon().Clear();
    // The test gives this key no text, so the console shows it as it is, behind the title and a
    // colon.
    EXPECT_EQ(local->MessageBox(MSGBOX_SINGLE_A, "#str_107138", "relay"), nullptr);
    EXPECT_NE(TestCommon().printed.find("message box sanity check: not compatible with dedicated server\n"),
              std::string::npos);
    EXPECT_NE(TestCommon().printed.find("relay: #str_107138\n"), std::string::npos);
    EXPECT_EQ(local->ActiveGui(), &before);
}

TEST_F(SessionMsgBoxTest, DownloadWithUnknownTotal) {
    hxBackgroundDownload record;
    record.total = 0;
    // The record is on this test's stack; the next SetUp clears the pointer before another frame
    // can run.
    download = &record;
    completeAfter = 5;
    local->DownloadProgressBox(&record, "Downloading", 0, 100);
    EXPECT_EQ(Key("progress"), "0");
    // The fifth frame completes the download and the box ends without another update, so the last
    // amount shown is that of frame four: 4000 / 1024 = 3.91. With a total of 0 the progress stays
    // at its starting value.
    EXPECT_EQ(Key("message"), "3.91 KB");
    EXPECT_EQ(Key("mid"), "Cancel");
    EXPECT_EQ(local->ActiveGui(), nullptr);
}

TEST_F(SessionMsgBoxTest, DownloadWithTotalShowsProgressAndCancelWaitsForTheEnd) {
    hxBackgroundDownload record;
    record.total = 10000;
    download = &record;
    completeAfter = 8;
    // The third frame presses Cancel.
    clicks = {"", "", "mid"};
    local->DownloadProgressBox(&record, "Downloading", 10, 90);
    EXPECT_EQ(Key("title"), "Aborting..");
    EXPECT_EQ(Key("visible_mid"), "0");
    EXPECT_EQ(record.status.load(), DL_ABORTING);
    // Cancel only marks the record as aborting. The box stays up until the record is completed in
    // frame 8; ending at the click would give 3 here.
    EXPECT_EQ(modalFrames, 8);
    // 7000 of 10000 bytes were shown last: 10 + 80 * 0.7.
    EXPECT_EQ(Key("progress"), "66");
}
