// Voice commands and muting: the command's number by the definition's key order, the one-second
// spacing, spectators and the countdown, and mutes kept per receiving player.
#include "tests/matchmod/mp/MatchTestFixture.h"

#include "baselib/containers/CmdArgs.h"
#include "tests/support/RenderDecls.h"

#include <algorithm>
#include <string>
#include <vector>

// Sends voice chat and mute commands through their console handlers or the server's processing,
// then decodes the recorded network messages to see what went out. SetUp puts a declaration
// manager with two sounds in place of the global one and defines the player whose keys order the
// voice commands. Command stands for the client's console, while SoundsSent, VoiceSent and
// ChatTexts each pick one kind of message out of net.sent. Tests switch gameLocal between client
// and server roles, and that choice must come before the call under test.
class MatchVoiceTest : public MatchNetFixture {
protected:
    void SetUp() override {
        MatchNetFixture::SetUp();
        // The global pointer is saved before it is redirected to a member of this fixture.
        // TearDown has to put it back, since renderDecls is destroyed with the fixture and the
        // pointer would dangle.
        savedDecls = declManager;
        declManager = &renderDecls;
        renderDecls.DefineSound("voc_yes", false);
        renderDecls.DefineSound("voc_help", false);
        gameLocal.newFrame = true;
        // Positions count the voice sounds in key order: voc_yes is 0 and voc_help is 1. The text
        // keys and the unrelated name key between them take no number.
        decls.DefineEntity("player_marine", {{"snd_voc_yes", "voc_yes"}, {"txt_voc_yes", "Affirmative"},
                                             {"name", "x"}, {"snd_voc_help", "voc_help"}, {"txt_voc_help", "Help!"}});
    }
    void TearDown() override {
        declManager = savedDecls;
        MatchNetFixture::TearDown();
    }
    // Spawn ids and shader indexes of the sound starts sent to the clients.
    std::vector<std::pair<int, int>> SoundsSent() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& sent : net.sent) {
            // Fields must be read in the order and width they were written. The 32 and 8 bits
            // after the event number are read merely to reach the shader index.
            hxBitMsg msg = Reader(sent.bytes);
            if (msg.ReadBits(8) != GAMEMSG_ENTITY_EVENT) continue;
            const int spawnId = msg.ReadBits(32);
            if (msg.ReadBits(8) != EVENT_STARTSOUNDSHADER) continue;
            msg.ReadBits(32);
            msg.ReadBits(8);
            const std::pair<int, int> start{spawnId, msg.ReadBits(32)};
            // Every receiver gets its copy of one start.
            if (std::find(out.begin(), out.end(), start) == out.end()) out.push_back(start);
        }
        return out;
    }
    // Whatever is not one of the two chat commands goes to the mute handler, so clientvoicemute
    // and clientvoiceunmute share it and are told apart there by the command word.
    void Command(const char* text) {
        hxCmdArgs args;
        args.TokenizeString(text, false);
        hxCmdArgs copy = args;
        if (hxStr::CompareNoCase(args.Argv(0), "clientVoiceChat") == 0) hxMultiplayerGame::ClientVoiceChat_f(copy);
        else if (hxStr::CompareNoCase(args.Argv(0), "clientVoiceChatTeam") == 0) hxMultiplayerGame::ClientVoiceChatTeam_f(copy);
        else hxMultiplayerGame::ClientVoiceMute_f(copy);
    }
    hxRenderDeclManager renderDecls{&decls};
    hxDeclManager* savedDecls = nullptr;
    // Positions and team bits of the voice messages sent.
    std::vector<std::pair<int, int>> VoiceSent() const {
        // Nothing is merged here, unlike in SoundsSent, so a command that was sent twice would
        // show up twice.
        std::vector<std::pair<int, int>> out;
        for (const auto& sent : net.sent) {
            hxBitMsg msg = Reader(sent.bytes);
            if (msg.ReadBits(8) != GAMEMSG_VOICE_CHAT) continue;
            const int position = msg.ReadBits(32);
            out.push_back({position, msg.ReadBits(1)});
        }
        return out;
    }
    // Each entry is the message number and the text, such as "2 Help!" for a public line or "3
    // ..." for a team line. The speaker's name is read first because it precedes the text.
    std::vector<std::string> ChatTexts() const {
        std::vector<std::string> out;
        for (const auto& sent : net.sent) {
            hxBitMsg msg = Reader(sent.bytes);
            const int number = msg.ReadBits(8);
            if (number != GAMEMSG_CHAT_LINE && number != GAMEMSG_TEAM_CHAT_LINE) continue;
            char name[256], text[256];
            msg.ReadString(name, sizeof(name));
            msg.ReadString(text, sizeof(text));
            out.push_back(std::to_string(number) + " " + text);
        }
        return out;
    }
};

TEST_F(MatchVoiceTest, AClientSendsTheCommandsPositionAtMostOnceASecond) {
    // The first command goes out at 5000, the second at the same time is dropped, and the third at
    // 6000 passes: a gap of exactly 1000 ms is enough. The upper-case name still finds position 1.
    gameLocal.realClientTime = 5000;
    Command("clientVoiceChat VOC_HELP");
    Command("clientVoiceChatTeam voc_yes");   // within the second: dropped without a word
    gameLocal.realClientTime += 1000;
    Command("clientVoiceChatTeam voc_yes");
    EXPECT_EQ(VoiceSent(), (std::vector<std::pair<int, int>>{{1, 0}, {0, 1}}));
    // The clock still stands at the last send, yet the complaint is printed, so the argument count
    // is not subject to the spacing.
    Command("clientVoiceChat voc_yes extra");
    EXPECT_NE(TestCommon().printed.find("clientVoiceChat: bad args\n"), std::string::npos);
    // Moves past the second, since a command dropped for its timing would print nothing about the
    // unknown name.
    gameLocal.realClientTime += 1000;
    Command("clientVoiceChat voc_none");
    EXPECT_NE(TestCommon().printed.find("Voice command not found: voc_none\n"), std::string::npos);
    gameLocal.isMultiplayer = false;
    Command("clientVoiceChat voc_yes");
    EXPECT_NE(TestCommon().printed.find("clientVoiceChat: only valid in multiplayer\n"), std::string::npos);
    gameLocal.isMultiplayer = true;
}

TEST_F(MatchVoiceTest, TheServerPassesTheTextOnUnlessTheSpeakerSpectates) {
    Players(2);
    struct Case {
        const char* what;
        int position;
        bool team;
        bool spectating;
        int state;
        std::vector<std::string> chat;
        const char* sound;   // the shader the clients are told to start on the speaker, or none
    };
    // Position 0 is Affirmative and 1 is Help!, so 2 lies past the end and sends nothing. Team
    // chat, the countdown and the review still pass the text on, but without a sound; a spectator
    // gets neither.
    const Case cases[] = {
        {"public", 1, false, false, GAMESTATE_WARMUP, {"2 Help!"}, "voc_help"},
        {"public in play", 0, false, false, GAMESTATE_GAMEON, {"2 Affirmative"}, "voc_yes"},
        {"team", 0, true, false, GAMESTATE_WARMUP, {"3 ^c683Affirmative"}, nullptr},
        {"during the countdown", 0, false, false, GAMESTATE_COUNTDOWN, {"2 Affirmative"}, nullptr},
        {"in the review", 0, false, false, GAMESTATE_GAMEREVIEW, {"2 Affirmative"}, nullptr},
        {"a spectator", 0, false, true, GAMESTATE_WARMUP, {}, nullptr},
        {"beyond the commands", 2, false, false, GAMESTATE_WARMUP, {}, nullptr},
    };
    // The speaker's own keys name the sounds, as the definition's do.
    players[0]->spawnArgs.Set("snd_voc_yes", "voc_yes");
    players[0]->spawnArgs.Set("snd_voc_help", "voc_help");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        net.sent.clear();
        players[0]->spectating = c.spectating;
        // The state is written directly instead of through a transition, so no messages of a state
        // change mix with those being checked.
        gameLocal.multiplayerGame.GameState()->currentState = c.state;
        // Time moves on and the speaker's chat budget is reset, so that lines from earlier cases
        // cannot hold back this one.
        gameLocal.gameTime += 2000;
        gameLocal.multiplayerGame.chatBudgets[0].Reset();
        gameLocal.multiplayerGame.ProcessVoiceChat(0, c.team, c.position);
        // The size is capped with min because a plain resize to 1 would turn an empty list into
        // one empty string and hide the cases that send nothing.
        std::vector<std::string> chat = ChatTexts();
        // A line goes to every listener; one copy says what was sent.
        chat.resize(std::min<size_t>(chat.size(), 1));
        EXPECT_EQ(chat, c.chat);
        std::vector<std::pair<int, int>> sounds;
        if (c.sound != nullptr) {
            sounds.push_back({gameLocal.GetSpawnId(players[0]), renderDecls.FindSound(c.sound, false)->Index()});
        }
        EXPECT_EQ(SoundsSent(), sounds);
    }
    EXPECT_NE(TestCommon().printed.find("ProcessVoiceChat: unknown chat index 1"), std::string::npos);
}

TEST_F(MatchVoiceTest, MutesAreTheLocalPlayersAndTheServerKeepsEachSendersOwn) {
    Players(3);
    // The three players are entered while the fixture is still a server; the role changes to a
    // client just after.
    for (int i = 0; i < 3; i++) gameLocal.multiplayerGame.EnterGame(i);
    gameLocal.localClientNum = 0;
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    Command("clientvoicemute P2");
    // The mask has one bit per client number, so muting client 2 gives 4. The name was typed as P2
    // and matches p2 regardless of case.
    EXPECT_EQ(players[0]->mutedClients, 1u << 2);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].bytes[0], GAMEMSG_VOICE_MUTE);
    EXPECT_NE(TestCommon().printed.find("Player p2's has been muted.\n"), std::string::npos);
    Command("clientvoiceunmute p2");
    EXPECT_EQ(players[0]->mutedClients, 0u);
    Command("clientvoicemute nobody");
    // A name that fits no player resolves to -1, and the warning reports that number instead of
    // the name typed.
    EXPECT_TRUE(Warned("hxMultiplayerGame::ClientVoiceMute() - Invalid client '-1' specified"));
    Command("clientvoicemute");
    EXPECT_NE(TestCommon().printed.find("USAGE: clientvoicemute <player>\n"), std::string::npos);

    // The server: client 1 mutes client 2; nobody else's mask changes.
    gameLocal.isClient = false;
    gameLocal.isServer = true;
    gameLocal.localClientNum = -1;
    // The arguments are the sender, the target and whether to mute. The bit lands in the sender's
    // mask, here that of client 1.
    gameLocal.multiplayerGame.ServerHandleVoiceMuting(1, 2, true);
    EXPECT_EQ(players[1]->mutedClients, 1u << 2);
    EXPECT_EQ(players[0]->mutedClients, 0u);
    // Three players fill slots 0 to 2, so slot 7 has nobody to mute and the server just reports
    // it.
    gameLocal.multiplayerGame.ServerHandleVoiceMuting(1, 7, true);
    EXPECT_NE(TestCommon().printed.find("couldn't map client 7 to a player"), std::string::npos);
}
