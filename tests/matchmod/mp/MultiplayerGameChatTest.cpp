// Chat and printed messages: wrapping and history, language texts that are never formats, who
// hears a chat line, match events and free texts.
#include "matchmod/game/GameLanguageText.h"
#include "tests/matchmod/mp/MatchTestFixture.h"
#include "tests/support/StateGui.h"

#include <string>
#include <vector>

namespace {

// Fixed-width glyphs: a window as wide as the context's number of characters.
hxMultiplayerGame::TextBreak FixedWidth(void* context, const char* text) {
    // The context is the address of Wrap's width parameter, which lives until WrapChatLine has
    // returned.
    const int width = *static_cast<int*>(context);
    hxMultiplayerGame::TextBreak at;
    const int length = int(std::strlen(text));
    // An untouched TextBreak tells the wrapper that the whole text fits.
    if (length <= width) return at;
    // An index, not a count: a width of 4 gives 3. The lower bound keeps a width of 0 from
    // answering -1.
    at.lastFit = std::max(width - 1, 0);
    for (int i = 0; i <= at.lastFit; i++) {
        // Later spaces overwrite earlier ones, so the rightmost space within the fitting part
        // remains. Without a space the default stays.
        if (text[i] == ' ') at.lastSpace = i;
    }
    return at;
}

std::vector<std::string> Wrap(const char* text, int width) {
    const hxList<hxStr> pieces = hxMultiplayerGame::WrapChatLine(text, FixedWidth, &width);
    std::vector<std::string> out;
    for (int i = 0; i < pieces.Num(); i++) out.emplace_back(pieces[i].Text());
    return out;
}

}  // namespace

TEST(MatchChatText, WrapsAtSpacesFittingCharactersAndCarriesColours) {
    struct Case {
        const char* what;
        const char* text;
        int width;
        std::vector<std::string> pieces;
    };
    // At width 4, "abcdefghij" has its last fitting index at 3 and is cut before it, giving "abc",
    // "def" and then "ghij", which fits. At width 8, "abcdef gh" breaks at the space at index 6
    // and the space starts the next piece, whereas the space at index 2 of "ab cdefghij" is too
    // early and the cut falls before index 7. Colour codes count towards the width here: "^1abc"
    // is five characters, and the carried "^1" takes two of the next piece.
    const Case cases[] = {
        {"fits", "hello", 10, {"hello"}},
        {"no space: cut before the last fitting character", "abcdefghij", 4, {"abc", "def", "ghij"}},
        {"a space late in the fitting part", "abcdef gh", 8, {"abcdef", " gh"}},
        {"a space early in the fitting part", "ab cdefghij", 8, {"ab cdef", "ghij"}},
        {"a colour goes on in the next piece", "^1abcdefgh", 6, {"^1abc", "^1def", "^1gh"}},
        // A window where only the first character fits answers 0: one character a piece.
        {"one character fits", "abc", 1, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Wrap(c.text, c.width), c.pieces);
    }
}

TEST(MatchChatText, HistoryDropsWholeOldLinesToStayWithinItsLimit) {
    const std::string full(hxMultiplayerGame::CHAT_HISTORY_LIMIT, 'a');
    hxStr history;
    hxMultiplayerGame::AppendChatHistory(history, full.c_str());
    // The newest line stays whole even when it fills the limit by itself and its newline comes on
    // top.
    EXPECT_EQ(std::string(history.Text()), full + "\n");
    hxMultiplayerGame::AppendChatHistory(history, "next");
    // The old line's text is dropped but its closing newline stays, so the history now begins with
    // an empty line.
    EXPECT_STREQ(history.Text(), "\nnext\n");

    hxStr two;
    const std::string a(1000, 'a'), b(1000, 'b'), c(100, 'c');
    hxMultiplayerGame::AppendChatHistory(two, a.c_str());
    hxMultiplayerGame::AppendChatHistory(two, b.c_str());
    hxMultiplayerGame::AppendChatHistory(two, c.c_str());
    // The three lines make 2103 characters with their newlines. Giving up the text of the first
    // brings that to 1103, so the second is kept.
    EXPECT_EQ(std::string(two.Text()), "\n" + b + "\n" + c + "\n");
}

TEST(MatchChatText, LanguageTextsTakeValuesInOrderAndKeepOtherConversions) {
    struct Case {
        const char* text;
        // A plain function pointer is enough because the lambdas capture nothing. Each case needs
        // its own lambda, since the values differ in number and type.
        hxStr (*fill)(const char* text);
        const char* filled;
    };
    // Values go to plain %s and %d in order, and %% becomes one percent sign. Other conversions
    // are copied unchanged and use up no value: in the third text "ann" lands in the %s although
    // %n, %x and %p come before it, and "bob" is left over because %5s does not take it. A %s
    // without a value stays as it is.
    const Case cases[] = {
        {"%s joined the %s team", [](const char* t) { return FillLanguageText(t, {"ann", "Marine"}); },
         "ann joined the Marine team"},
        {"%d%% of %s", [](const char* t) { return FillLanguageText(t, {50, "it"}); }, "50% of it"},
        {"%n%x %p %s %5s", [](const char* t) { return FillLanguageText(t, {"ann", "bob"}); }, "%n%x %p ann %5s"},
        {"%s and %s", [](const char* t) { return FillLanguageText(t, {"one"}); }, "one and %s"},
        {"trailing %", [](const char* t) { return FillLanguageText(t, {"x"}); }, "trailing %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(c.fill(c.text).Text(), c.filled);
    }
}

namespace {

struct Heard {
    int number;
    int target;
    std::string name, text;
};

// Decodes the recorded messages that are chat lines, in the order they were sent, and skips the
// others. The fields must be read as written: number in 8 bits, name, text.
std::vector<Heard> ChatSent(const hxRecordingNetworkSystem& net) {
    std::vector<Heard> out;
    for (const auto& sent : net.sent) {
        hxBitMsg msg = MatchNetFixture::Reader(sent.bytes);
        const int number = msg.ReadBits(8);
        if (number != GAMEMSG_CHAT_LINE && number != GAMEMSG_TEAM_CHAT_LINE) continue;
        // Larger than the 128 bytes that a game client reads into, so a part sent too long would
        // show here at full length instead of being cut to an acceptable one.
        char name[256], text[256];
        msg.ReadString(name, sizeof(name));
        msg.ReadString(text, sizeof(text));
        out.push_back({number, sent.target, name, text});
    }
    return out;
}

}  // namespace

class MatchChatTest : public MatchNetFixture {};

// Slots 0 and 1 on team 0, slot 2 on team 1, slot 3 a spectator by choice.
TEST_F(MatchChatTest, ALineReachesWhomItsModeNames) {
    Players(4);
    players[2]->team = 1;
    players[3]->spectating = true;
    // Both flags are needed for a spectator by choice; spectating alone does not say that the
    // player wants it.
    players[3]->wantSpectate = true;
    struct Case {
        const char* what;
        int state;
        int spectatorChat;
        int sender;
        bool team;
        // Bit n silences client n for slot 1. Once somebody mutes the sender, a public line can no
        // longer go out as one message to everybody, so the case with 1u << 0 expects separate
        // messages to slots 0, 2 and 3.
        uint32_t mutedBy1;   // the mute mask of slot 1
        int number;
        std::vector<int> targets;   // -1: one message to everybody
        const char* name;
        const char* text;
    };
    // The states are 1 for warmup, 3 for game on and 4 for sudden death. Number 2 is the public
    // line and 3 the team line. A spectator's team line keeps number 2 and reaches spectators
    // alone, even with spectator chat on. Team lines carry the team's colour in front of the text
    // and its name behind the player's.
    const Case cases[] = {
        {"public line", 1, 0, 0, false, 0, 2, {-1}, "^0p0^0", "hi"},
        {"a spectator in warmup", 1, 0, 3, false, 0, 2, {-1}, "^0p3^0 (spectating)", "hi"},
        {"a spectator in game on", 3, 0, 3, false, 0, 2, {3}, "^0p3^0 (spectating)", "hi"},
        {"a spectator in sudden death", 4, 0, 3, false, 0, 2, {3}, "^0p3^0 (spectating)", "hi"},
        {"a spectator in game on with spectator chat", 3, 1, 3, false, 0, 2, {-1}, "^0p3^0 (spectating)", "hi"},
        {"a spectator's team line", 1, 1, 3, true, 0, 2, {3}, "^0p3^0 (spectating)", "hi"},
        {"a team line", 3, 0, 0, true, 0, 3, {0, 1}, "^0p0^0 (^c683Marine^0)", "^c683hi"},
        {"the other team's line", 3, 0, 2, true, 0, 3, {2}, "^0p2^0 (^c950Vornak^0)", "^c950hi"},
        {"muted by slot 1", 3, 0, 0, false, 1u << 0, 2, {0, 2, 3}, "^0p0^0", "hi"},
        {"a team line muted by slot 1", 3, 0, 0, true, 1u << 0, 3, {0}, "^0p0^0 (^c683Marine^0)", "^c683hi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        net.Clear();
        // Several cases share a sender, and without a fresh budget the flood limit could refuse
        // the later ones.
        for (hxChatBudget& budget : gameLocal.multiplayerGame.chatBudgets) budget.Reset();
        gameLocal.multiplayerGame.GameState()->currentState = c.state;
        g_spectatorChat.SetInteger(c.spectatorChat);
        players[1]->mutedClients = c.mutedBy1;
        // The name passed in must not be believed for a client: the expected names come from the
        // user info that Players set.
        gameLocal.multiplayerGame.ProcessChatMessage(c.sender, c.team, "forged", "hi", nullptr);
        const std::vector<Heard> heard = ChatSent(net);
        std::vector<int> targets;
        for (const Heard& h : heard) {
            targets.push_back(h.target);
            EXPECT_EQ(h.number, c.number);
            EXPECT_EQ(h.name, c.name);
            EXPECT_EQ(h.text, c.text);
        }
        // Also catches a line that reached nobody, for which the loop above checks nothing.
        EXPECT_EQ(targets, c.targets);
    }
}

// A player's line reaches every console, the server's and its log too: a newline there forged a
// line of its own, and an escape sequence drove the operator's terminal. Colour codes stay.
TEST_F(MatchChatTest, ControlCharactersOfALineAreDropped) {
    Players(2);
    for (hxChatBudget& budget : gameLocal.multiplayerGame.chatBudgets) budget.Reset();
    net.Clear();
    gameLocal.multiplayerGame.ProcessChatMessage(1, false, "forged",
                                                 "^1hi\x1b]0;owned\x07\nrcon from 10.0.0.1:27000: quit\x1b[2J\x7f\t.",
                                                 nullptr);
    const std::vector<Heard> heard = ChatSent(net);
    ASSERT_EQ(heard.size(), 1u);
    // Control bytes go one by one and the printable rest of an escape sequence stays as harmless
    // looking text: "]0;owned" loses its escape and bell, and with the newline gone "rcon" follows
    // it directly. The "^1" in front is kept.
    EXPECT_EQ(heard[0].text, "^1hi]0;ownedrcon from 10.0.0.1:27000: quit[2J.");
}

TEST_F(MatchChatTest, EventsNameClientsAndUnknownTypesSendNothing) {
    Players(2);
    // The event texts are supplied here so that the expected lines do not depend on a language
    // file.
    TestCommon().languageStrings["#str_104293"] = "%s entered %d";
    TestCommon().languageStrings["#str_104292"] = "%s and %s";
    TestCommon().languageStrings["#str_104286"] = "%s is ready";
    TestCommon().languageStrings["#str_107665"] = "team %s wins";
    TestCommon().languageStrings["#str_108025"] = "Vornak";
    TestCommon().languageStrings["#str_108026"] = "Marine";
    struct Case {
        const char* what;
        int gameType;
        int type, first, second;
        const char* line;   // nullptr: unknown, nothing sent
    };
    // The first text wants a second value that its event does not give, so %d stays in the line.
    // The parameters 255 and 40 name no client and become empty names. In the team win the
    // parameter is a team, and 1 yields Vornak.
    const Case cases[] = {
        {"one name, its second slot left empty", 1, 0, 1, -1, "p1 entered %d\n"},
        {"a name parameter of 255", 1, 1, 255, 0, " and p0\n"},
        {"a name parameter of 40", 1, 1, 40, 1, " and p1\n"},
        {"a team win in Team DM", 3, 11, 1, 0, "team Vornak wins\n"},
        {"unknown 5", 1, 5, 0, 0, nullptr},
        {"unknown 14", 1, 14, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        net.Clear();
        gameLocal.multiplayerGame.chatHistory = hxStr();
        gameLocal.gameType = c.gameType;
        // A target of -1 sends to everybody and also prints the line here, so a known event must
        // show up both in the history and on the network, an unknown one in neither.
        gameLocal.multiplayerGame.PrintMessageEvent(-1, c.type, c.first, c.second);
        if (c.line == nullptr) {
            EXPECT_TRUE(net.sent.empty());
            EXPECT_STREQ(gameLocal.multiplayerGame.chatHistory.Text(), "");
            continue;
        }
        EXPECT_STREQ(gameLocal.multiplayerGame.chatHistory.Text(), c.line);
        ASSERT_EQ(net.sent.size(), 1u);
        EXPECT_EQ(net.sent[0].target, -1);
        // The message is four bytes: number, type and both parameters. The -1 of the first case
        // travels as 255.
        const std::vector<uint8_t> expected = {GAMEMSG_PRINT_EVENT, uint8_t(c.type), uint8_t(c.first),
                                               uint8_t(c.second)};
        EXPECT_EQ(net.sent[0].bytes, expected);
    }
}

// An event for one other client goes to it alone, without a line here; an unknown one goes nowhere.
TEST_F(MatchChatTest, AnEventForAnotherClientIsSentOnlyWhenKnown) {
    Players(2);
    TestCommon().languageStrings["#str_104284"] = "time limit hit";
    // 10 is a known type with a text above; 5 and 14 are unknown, and 99 lies far beyond them.
    const struct {
        int type;
        bool sent;
    } cases[] = {{10, true}, {5, false}, {14, false}, {99, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        net.Clear();
        gameLocal.multiplayerGame.chatHistory = hxStr();
        gameLocal.multiplayerGame.PrintMessageEvent(1, c.type, 0, 0);
        EXPECT_STREQ(gameLocal.multiplayerGame.chatHistory.Text(), "");
        ASSERT_EQ(net.sent.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(net.sent[0].target, 1);
            // The extra parentheses keep the macro from splitting the braced list at its commas.
            EXPECT_EQ(net.sent[0].bytes, (std::vector<uint8_t>{GAMEMSG_PRINT_EVENT, uint8_t(c.type), 0, 0}));
        }
    }
}

TEST_F(MatchChatTest, ForcingReadyMarksOnlyThoseNotReady) {
    Players(3);
    gameLocal.serverInfo.Set("si_useReady", "1");
    players[1]->isReady = true;
    // Read before the call, which sets isReady for the others and could change the answer.
    const bool oneCounted = players[1]->CountsAsReady();
    gameLocal.multiplayerGame.ServerForceReady();
    for (int i = 0; i < 3; i++) EXPECT_TRUE(players[i]->isReady) << i;
    int events = 0;
    // Counts messages with the event's number and its length of four bytes, one for each player
    // newly made ready. Slot 1 is left out if it already counted as ready.
    for (const auto& sent : net.sent) events += sent.bytes.size() == 4 && sent.bytes[0] == GAMEMSG_PRINT_EVENT;
    EXPECT_EQ(events, oneCounted ? 2 : 3);

    // isServer is still true from SetUp, so being a client is enough for the refusal.
    gameLocal.isClient = true;
    TestCommon().Clear();
    gameLocal.multiplayerGame.ServerForceReady();
    EXPECT_NE(TestCommon().printed.find("forceReady: multiplayer server only"), std::string::npos);
}

TEST_F(MatchChatTest, AFloodOfOverLongLinesWarnsNoMoreOftenThanItsBudgetPasses) {
    Players(2);
    for (hxChatBudget& budget : gameLocal.multiplayerGame.chatBudgets) budget.Reset();
    const std::string longLine(size_t(hxMultiplayerGame::CHAT_LINE_LIMIT), 'x');
    auto tooLong = []() {
        int count = 0;
        for (const std::string& w : TestCommon().warnings) count += w.find("Chat line too long") != std::string::npos;
        return count;
    };
    net.Clear();
    // The warnings pile up and are not cleared here, so the result is the difference from this
    // count.
    const int before = tooLong();
    for (int i = 0; i < 100; i++) gameLocal.multiplayerGame.ProcessChatMessage(1, false, "", longLine.c_str(), nullptr);
    EXPECT_EQ(tooLong() - before, hxChatBudget::LINES);
    // None of it reached anybody: the flooder alone was told of each line the budget let through
    // and then, once, of the budget's refusal.
    const std::vector<Heard> heard = ChatSent(net);
    ASSERT_EQ(heard.size(), size_t(hxChatBudget::LINES) + 1);
    for (size_t i = 0; i < heard.size(); i++) {
        EXPECT_EQ(heard[i].target, 1) << i;
        EXPECT_EQ(heard[i].name, "server") << i;
        const bool tooLongNotice = i < size_t(hxChatBudget::LINES);
        // The notices come in order: indices 0 to LINES - 1 say that the line was too long, and
        // index LINES, the last, says that the limit was reached. The remaining calls get no
        // answer, so a flood does not cause a flood of replies.
        EXPECT_EQ(heard[i].text, tooLongNotice ? hxMultiplayerGame::CHAT_TOO_LONG_NOTICE
                                               : hxMultiplayerGame::CHAT_LIMIT_NOTICE) << i;
    }
}

// Receivers read each part into 128 bytes, so a part of 128 characters is refused whole as the
// two parts of 240 are, never relayed to be cut at the other end.
TEST_F(MatchChatTest, TheServersOwnLineTooLongIsRefusedAtItsConsole) {
    Players(1);
    const int partLimit = hxMultiplayerGame::CHAT_TEXT_LIMIT;
    const int lineLimit = hxMultiplayerGame::CHAT_LINE_LIMIT;
    struct Case {
        const char* what;
        int nameLength;   // the name part is "^0" name "^0"
        int textLength;
        const char* refusal;   // empty: the line goes
    };
    // The two "^0" add four characters, so a name of 123 makes a part of 127, the longest allowed,
    // and 124 makes 128. For the whole line, a name of 120 counts 124: with 115 characters of text
    // that is 239 and goes, with 116 it is 240 and is refused although both parts are short
    // enough.
    const Case cases[] = {
        {"the longest text", 6, partLimit, ""},
        {"a text one longer", 6, partLimit + 1,
         "The chat line is too long to send: 128 characters of text, at most 127.\n"},
        {"the longest name", partLimit - 4, 10, ""},
        {"a name one longer", partLimit - 3, 10,
         "The chat line is too long to send: 128 characters of name, at most 127.\n"},
        {"one short of the line's limit", 120, lineLimit - 125, ""},
        {"the line's limit", 120, lineLimit - 124,
         "The chat line is too long to send: 240 characters with the name, at most 239.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        net.Clear();
        TestCommon().Clear();
        const std::string name(size_t(c.nameLength), 'n');
        const std::string text(size_t(c.textLength), 'x');
        // Sender -1 is the server itself, which has no user info, so the name passed in is used.
        gameLocal.multiplayerGame.ProcessChatMessage(-1, false, name.c_str(), text.c_str(), nullptr);
        const std::vector<Heard> heard = ChatSent(net);
        if (c.refusal[0] == '\0') {
            ASSERT_EQ(heard.size(), 1u);
            EXPECT_EQ(heard[0].name, "^0" + name + "^0");
            EXPECT_EQ(heard[0].text, text);
            EXPECT_EQ(TestCommon().printed.find("too long"), std::string::npos) << TestCommon().printed;
        } else {
            EXPECT_TRUE(heard.empty());
            EXPECT_NE(TestCommon().printed.find(c.refusal), std::string::npos) << TestCommon().printed;
        }
    }
}

// The team colour goes before a team line's text: a client's longest text then no longer fits
// its receivers' read, and the sender alone is told, as for any line too long.
TEST_F(MatchChatTest, ATeamLineThatTheColourMakesTooLongIsRefusedToItsSender) {
    Players(2);
    gameLocal.multiplayerGame.GameState()->currentState = 3;
    const int colour = 5;   // "^c683"
    // 122 characters and the colour's 5 make 127, which reaches both players of team 0. 123 make
    // 128, and slot 1 gets the notice instead.
    for (int length : {hxMultiplayerGame::CHAT_TEXT_LIMIT - colour, hxMultiplayerGame::CHAT_TEXT_LIMIT - colour + 1}) {
        SCOPED_TRACE(length);
        net.Clear();
        for (hxChatBudget& budget : gameLocal.multiplayerGame.chatBudgets) budget.Reset();
        const std::string text(size_t(length), 't');
        gameLocal.multiplayerGame.ProcessChatMessage(1, true, "", text.c_str(), nullptr);
        const std::vector<Heard> heard = ChatSent(net);
        if (length + colour <= hxMultiplayerGame::CHAT_TEXT_LIMIT) {
            ASSERT_EQ(heard.size(), 2u);
            for (const Heard& h : heard) EXPECT_EQ(h.text, "^c683" + text);
        } else {
            ASSERT_EQ(heard.size(), 1u);
            EXPECT_EQ(heard[0].target, 1);
            EXPECT_EQ(heard[0].name, "server");
            EXPECT_EQ(heard[0].text, hxMultiplayerGame::CHAT_TOO_LONG_NOTICE);
        }
    }
}

TEST_F(MatchChatTest, FreeTextsOfMoreThan127CharactersGoNowhere) {
    // The two sides of the limit. At 128 the text must be missing from the history as well as from
    // the network.
    for (int length : {127, 128}) {
        net.Clear();
        gameLocal.multiplayerGame.chatHistory = hxStr();
        const std::string text(size_t(length), 'x');
        gameLocal.multiplayerGame.PrintMessage(-1, text.c_str());
        const bool sent = length <= 127;
        EXPECT_EQ(net.sent.size(), sent ? 1u : 0u) << length;
        EXPECT_EQ(std::string(gameLocal.multiplayerGame.chatHistory.Text()), sent ? text + "\n" : "") << length;
    }
}

// A local line goes to the console, into the HUD piece by piece, and into the menus' history.
TEST_F(MatchChatTest, ALocalLineWrapsIntoTheHudAndTheHistory) {
    Players(1);
    // Makes slot 0 the local player, whose HUD receives the pieces.
    gameLocal.localClientNum = 0;
    hxStateGui hud, menu;
    players[0]->hud = &hud;
    gameLocal.multiplayerGame.mainGui = &menu;
    struct Case {
        int width;
        int pieces;
        const char* last;
    };
    // A window of one character, whose last fitting index is 0, still ends.
    const Case cases[] = {{-1, 1, "abc def"}, {4, 2, " def"}, {1, 7, "f"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        hud.textWidth = c.width;
        hud.namedEvents.clear();
        TestCommon().Clear();
        gameLocal.multiplayerGame.AddChatLine("abc def\n", false);
        EXPECT_EQ(int(hud.namedEvents.size()), c.pieces);
        for (const std::string& event : hud.namedEvents) EXPECT_EQ(event, "addchatline");
        // Every piece overwrites the same field before its event, so the last piece is what
        // remains.
        EXPECT_STREQ(hud.StateText("chattext"), c.last);
        EXPECT_NE(TestCommon().printed.find("abc def\n"), std::string::npos);
    }
    // The history takes the line unwrapped, once for each case, as nothing clears it in between.
    EXPECT_STREQ(menu.StateText("chat"), "abc def\nabc def\nabc def\n");
    // The player outlives this test's local HUD, so the pointer is taken back before the HUD is
    // destroyed.
    players[0]->hud = nullptr;
    gameLocal.multiplayerGame.mainGui = nullptr;
}
