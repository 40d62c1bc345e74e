// The game's console commands: the registered list with flags, help texts and completions, its
// removal at shutdown, the engine's and the game's cheat gates, and the handlers of chat, kick,
// instances, debug lines, scripts and the map-saving commands.
#include "baselib/containers/CmdArgs.h"
#include "baselib/map/MapFile.h"
#include "framework/session/Session.h"
#include "matchmod/mapents/Camera.h"
#include "matchmod/mapents/Light.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/game/GameCommands.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "matchmod/mapents/Worldspawn.h"
#include "sound/SoundSystem.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/CommandNames.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/StateGui.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// One row of the expected table. The list test walks the rows by index beside GameCommandAt(i), so
// a command added in the middle of the game's list needs its row at the same place here, or every
// row after it fails too.
struct ExpectedCommand {
    const char* name;
    // True expects CMDFLAG_GAME | CMDFLAG_CHEAT, false expects CMDFLAG_GAME alone. "god" is true
    // and must carry both flags, "say" is false and must not carry the cheat flag.
    bool cheat;
    // Compared as a whole string, so the spelling and a trailing blank, as in the row of
    // "nextjumppoint", must match the game's text exactly.
    const char* help;
};

// The whole list in registration order.
const ExpectedCommand kExpected[] = {
    {"game_memory", false, "displays game class info"},
    {"listClasses", false, "lists game classes"},
    {"listThreads", true, "lists script threads"},
    {"listEntities", true, "lists game entities"},
    {"listClientEntities", true, "lists client entities"},
    {"listActiveEntities", true, "lists active game entities"},
    {"listMonsters", true, "lists monsters"},
    {"listSpawnArgs", true, "list the spawn args of an entity"},
    {"listMaps", false, "list the available maps"},
    {"say", false, "text chat"},
    {"sayTeam", false, "team text chat"},
    {"addChatLine", false, "internal use - core to game chat lines"},
    {"gameKick", false, "same as kick, but recognizes player names"},
    {"give", true, "gives one or more items"},
    {"centerview", false, "centers the view"},
    {"god", true, "enables god mode"},
    {"undying", true, "enables undying mode (take damage down to 1 health, but do not die)"},
    {"notarget", true, "disables the player as a target"},
    {"noclip", true, "disables collision detection for the player"},
    {"kill", false, "kills the player"},
    {"where", true, "prints the current view position"},
    {"getviewpos", true, "prints the current view position"},
    {"setviewpos", true, "sets the current view position"},
    {"teleport", true, "teleports the player to an entity location"},
    {"trigger", true, "triggers an entity"},
    {"spawn", true, "spawns a game entity"},
    {"damage", true, "apply damage to an entity"},
    {"remove", true, "removes an entity"},
    {"killMonsters", true, "removes all monsters"},
    {"killMoveables", true, "removes all moveables"},
    {"killRagdolls", true, "removes all ragdolls"},
    {"addline", true, "adds a debug line"},
    {"addarrow", true, "adds a debug arrow"},
    {"removeline", true, "removes a debug line"},
    {"blinkline", true, "blinks a debug line"},
    {"listLines", true, "lists all debug lines"},
    {"playerModel", true, "sets the given model on the player"},
    {"flashlight", true, "toggle actor's flashlight"},
    {"shuffleTeams", false, "shuffle teams"},
    {"testLight", true, "tests a light"},
    {"testPointLight", true, "tests a point light"},
    {"popLight", true, "removes the last created light"},
    {"testDeath", true, "tests death"},
    {"testSave", true, "writes out a test savegame"},
    {"testModel", true, "tests a model"},
    {"testSkin", true, "tests a skin on an existing testModel"},
    {"testShaderParm", true, "sets a shaderParm on an existing testModel"},
    {"keepTestModel", true, "keeps the last test model in the game"},
    {"testAnim", true, "tests an animation"},
    {"testParticleStopTime", true, "tests particle stop time on a test model"},
    {"nextAnim", true, "shows next animation on test model"},
    {"prevAnim", true, "shows previous animation on test model"},
    {"nextFrame", true, "shows next animation frame on test model"},
    {"prevFrame", true, "shows previous animation frame on test model"},
    {"testBlend", true, "tests animation blending"},
    {"reloadScript", true, "reloads scripts"},
    {"script", true, "executes a line of script"},
    {"listCollisionModels", false, "lists collision models"},
    {"collisionModelInfo", false, "shows collision model info"},
    {"reexportmodels", true, "reexports models"},
    {"reloadanims", true, "reloads animations"},
    {"listAnims", false, "lists all animations"},
    {"aasStats", false, "shows AAS stats"},
    {"testDamage", true, "tests a damage def"},
    {"weaponSplat", true, "projects a blood splat on the player weapon"},
    {"saveSelected", true, "saves the selected entity to the .map file"},
    {"deleteSelected", true, "deletes selected entity"},
    {"saveMoveables", true, "save all moveables to the .map file"},
    {"saveRagdolls", true, "save all ragdoll poses to the .map file"},
    {"bindRagdoll", true, "binds ragdoll at the current drag position"},
    {"unbindRagdoll", true, "unbinds the selected ragdoll"},
    {"saveLights", true, "saves all lights to the .map file"},
    {"saveParticles", true, "saves all lights to the .map file"},
    {"clearLights", true, "clears all lights"},
    {"gameError", true, "causes a game error"},
    {"listEntityStats", true, "lists global entity stats"},
    {"evaluateMPPerformance", true, "spawns serveral player models"},
    {"listMapEntities", true, "lists map entity numbers"},
    {"listSpawnIds", true, "lists map entity numbers"},
    {"disasmScript", true, "disassembles script"},
    {"exportmodels", true, "exports models"},
    {"clientMessageMode", false, "ingame gui message mode"},
    {"clientDropWeapon", false, "drops the weapon in hand"},
    {"clientVote", false, "cast your vote: clientVote yes | no"},
    {"clientCallVote", false, "call a vote: clientCallVote si_.. proposed_value"},
    {"clientVoiceChat", false, "voice chats: clientVoiceChat <sound shader>"},
    {"clientVoiceChatTeam", false, "team voice chats: clientVoiceChat <sound shader>"},
    {"forceTeamChange", false, "force team change: forceTeamChange <id>"},
    {"removeClientFromBanList", false, "removes a client id from the ban list: removeClientFromBanList <client number or GUID>"},
    {"clientvoicemute", false, "mute the specified player's incoming voicechat"},
    {"clientvoiceunmute", false, "unmute the specified player's incoming voicechat"},
    {"verifyServerSettings", false, "verifies the game type can be played on the map"},
    {"serverMapRestart", false, "restart the current game"},
    {"serverForceReady", false, "force all players ready"},
    {"serverNextMap", false, "change to the next map"},
    {"CheckTeamBalance", false,
     "helper for team switching in the guis - <team to switch to> <named event for yes> <named event for no> "
     "<named event for same team>"},
    {"nextGUI", true, "teleport the player to the next func_static with a gui"},
    {"testid", true, "output the string for the specified id."},
    {"killVehicles", true, "kills all vehicles"},
    {"killMessage", true, "prints a fake death message"},
    {"apState", true, "prints AP state"},
    {"jump", true, "jumps to a specific debug jump point"},
    {"nextjumppoint", true, "jumps to the next debug jump point "},
    {"prevjumppoint", true, "jumps to the previous debug jump point"},
    {"extract_tactical", false, "pulls tactical information for the current position."},
    {"call", true, "calls script function and prints out return val"},
    {"setPlayerGravity", true, "sets players local gravity"},
    {"ai_debugFilter", false,
     "ai_debugMove and ai_debugTactical only work on the specified entity (if none, does one you're looking at)"},
    {"setInstance", false, "sets a player's world instance"},
    {"addIcon", true, "adds a test icon"},
    {"listInstances", false, "lists instances"},
    {"emote", false, "plays an emote"},
    {"checkSave", false, "tests save system"},
    {"fadeSound", true, "fades all sound by X decibles over Y seconds"},
    {"setPMCVars", false, "Resets player movement cvars"},
    {"testClientModel", false, ""},
    {"buyMenu", false, "Toggle buy menu (if in a buy zone and the game type supports it)"},
    {"buy", false, "Buy an item (if in a buy zone and the game type supports it)"},
};

// Names that must come with a completion function. The list test compares in both directions: a
// command that gains a completion without being entered here fails, and so does one that is
// entered here and loses its completion.
const std::set<std::string> kCompleted = {
    "listSpawnArgs", "teleport", "trigger", "damage", "remove", "flashlight", "ai_debugFilter", "spawn",
    "testDamage", "evaluateMPPerformance", "playerModel", "testSkin", "reexportmodels", "exportmodels",
    "testModel", "testAnim"};

// At namespace scope because the completion callback is a plain function that gets nothing but the
// text. A test clears it before CompleteArguments, or it would also find what an earlier
// completion left.
std::vector<std::string> collected;
void Collect(const char* text) { collected.emplace_back(text); }

// A session that says it is a network game. Installed as the global session, it makes the engine
// refuse cheats until net_allowCheats is set. The other tests run without it.
class NetworkGame final : public hxSession {
public:
    bool IsNetworkGame() const override { return true; }
};

// The strings of a recorded chat message after its number.
struct Chat {
    // The message number, taken from the first byte, or -1 for an empty message. A byte gives 0 to
    // 255, so -1 equals no real message number and the id check of the test fails.
    int id;
    std::string name, text, suffix;
};
// Strings go as their bytes and a NUL.
Chat ReadChat(const std::vector<uint8_t>& bytes) {
    // The message is its number followed by three strings. The bytes of id, "ann", NUL, "hi", NUL,
    // NUL give name "ann", text "hi" and an empty suffix.
    Chat chat{bytes.empty() ? -1 : bytes[0], "", "", ""};
    // Pointers to the members in the order in which the strings stand in the message; reordering
    // them would swap name and text.
    std::string* fields[] = {&chat.name, &chat.text, &chat.suffix};
    size_t at = 1;
    for (std::string* field : fields) {
        while (at < bytes.size() && bytes[at] != 0) field->push_back(static_cast<char>(bytes[at++]));
        // Steps over the NUL. In a message that ends early this runs past the end, which does no
        // harm: the loop above tests the size before it reads, so the strings that are missing
        // stay empty.
        at++;
    }
    return chat;
}

std::vector<std::string> kicks;
void RecordKick(const hxCmdArgs& args) { kicks.emplace_back(args.Args()); }

// The table lives as long as the module; each test starts with it empty.
void ClearDebugLines() {
    // Whole entries are replaced, not just marked free, so that no colour, arrow or blink setting
    // of an earlier test shows up in the expected listings.
    for (int i = 0; i < MAX_DEBUG_LINES; i++) DebugLines()[i] = hxDebugLine();
}

}  // namespace

// Registers the game's commands around each test and offers the helpers the tests share. Run and
// Output send text through the real command system, so a test covers the parsing of the line, the
// engine's flag checks and the handler together. What is sent over the network lands in net, what
// is printed or warned in TestCommon().
class GameCommandsTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // Routes messages into the recorder. It is a member, and the test framework makes a new
        // fixture object for each test, so the list of sent messages starts empty.
        networkSystem = &net;
        ClearDebugLines();
        // Comes after the base SetUp, which prepares the game, and before the test body, since Run
        // finds the game's commands only once they are registered.
        gameLocal.InitConsoleCommands();
    }
    // The map file the save commands write into, as parsed from its file: its worldspawn and,
    // when named, one entity.
    hxMapEntity* MapFileWith(const char* name = nullptr) {
        // The smallest map the tests need: its sole entity is the worldspawn, which is therefore
        // entity 0 and what is returned when no name is given.
        TestFileSystem().Put("maps/fixture.map", "Version 3\n{\n\"classname\" \"worldspawn\"\n}\n");
        // Must be set before GetLevelMap(), which takes the file to parse from this name.
        gameLocal.mapFileName = "maps/fixture.map";
        hxMapFile* map = gameLocal.GetLevelMap();
        if (map == nullptr) return nullptr;
        if (name == nullptr) return map->GetEntity(0);
        // Handed over to the map by AddEntity, so the tests never delete it. The returned pointer
        // is for looking at the keys a save command wrote, and is valid until TearDown deletes the
        // map.
        auto* entity = new hxMapEntity;
        entity->epairs.Set("name", name);
        map->AddEntity(entity);
        return entity;
    }
    void TearDown() override {
        // networkGame is a member of this fixture and goes away with it, so the global pointer
        // must not outlive the test.
        session = nullptr;
        gameLocal.ShutdownConsoleCommands();
        ClearDebugLines();
        // Deleting a null pointer is harmless, so tests without a map need no check. Pointer and
        // name are both reset, or the next test would start with a dangling map or the name of a
        // file that is gone.
        delete gameLocal.mapFile;
        gameLocal.mapFile = nullptr;
        gameLocal.mapFileName.SetEmpty();
        // This cvar opens the game's cheat gate. Left at 1 it would change the outcome of later
        // tests that expect cheats to stay silent.
        developer.SetInteger(0);
        GameFixture::TearDown();
    }
    // CMDMODE_NOW runs the text before the call returns, so the effects can be checked on the next
    // line. An exception thrown by a handler also comes out of this call, which the gameError and
    // reloadScript tests use.
    void Run(const char* text) { cmdSystem->BufferCommandText(CMDMODE_NOW, text); }
    // Clears the printed text first, so the result holds what this one command printed. Warnings
    // are kept in another list that is not cleared here; Warned() looks those up.
    std::string Output(const char* text) {
        TestCommon().printed.clear();
        Run(text);
        return TestCommon().printed;
    }
    // Spawns a player whose entity number is the client number. With name null the user info stays
    // as it is. The temporary string behind c_str() lives until the end of the full expression,
    // long enough for Spawn to read it.
    hxPlayer* LocalPlayer(int client = 0, const char* name = nullptr) {
        hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", std::to_string(client).c_str()}});
        if (name != nullptr) gameLocal.userInfo[client].Set("ui_name", name);
        // Raises the client count to cover the new slot and never lowers it: client 3 gives 4, and
        // a later client 0 leaves it at 4. Slots in between may stay without a player.
        gameLocal.numClients = std::max(gameLocal.numClients, client + 1);
        return player;
    }
    // Makes the game a multiplayer server, listen or dedicated. It does not touch isClient, so a
    // test that changes roles sets that flag itself.
    void Server(bool dedicated) {
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        cvarSystem->SetCVarString("net_serverDedicated", dedicated ? "1" : "0");
    }
    // Finds the text as a part of any warning collected so far. A test that must see a new warning
    // calls TestCommon().Clear() before the command, otherwise an older one could satisfy it.
    bool Warned(const std::string& text) const {
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }

    hxRecordingNetworkSystem net;
    NetworkGame networkGame;
};

TEST_F(GameCommandsTest, TheListHoldsEveryNameWithItsFlagsHelpAndCompletion) {
    // Both counts are asserted, not expected: with a different number of commands the loop would
    // index past the end of kExpected, so the test has to stop here.
    ASSERT_EQ(NumGameCommands(), 118);
    ASSERT_EQ(sizeof(kExpected) / sizeof(kExpected[0]), 118u);
    int game = 0, cheat = 0;
    for (int i = 0; i < NumGameCommands(); i++) {
        const hxGameCommand& command = GameCommandAt(i);
        SCOPED_TRACE(command.name);
        EXPECT_STREQ(command.name, kExpected[i].name);
        EXPECT_EQ(command.flags, kExpected[i].cheat ? CMDFLAG_GAME | CMDFLAG_CHEAT : CMDFLAG_GAME);
        EXPECT_STREQ(command.help, kExpected[i].help);
        EXPECT_NE(command.function, nullptr);
        // Equal truth values are demanded: "teleport" is in the set and needs a completion, "god"
        // is not and must have none.
        EXPECT_EQ(command.completion != nullptr, kCompleted.count(command.name) == 1);
        (kExpected[i].cheat ? cheat : game)++;
    }
    // The two tallies add up to the whole list, 39 + 79 = 118. A command added to the game changes
    // one of them as well as the counts above.
    EXPECT_EQ(game, 39);
    EXPECT_EQ(cheat, 79);
}

// The console's weapon drop is a request to the server, which drops the weapon itself; outside
// multiplayer there is no server to ask.
TEST_F(GameCommandsTest, ClientDropWeaponAsksTheServerInMultiplayerOnly) {
    gameLocal.isMultiplayer = true;
    gameLocal.isClient = true;
    Run("clientDropWeapon");
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].kind, "client");
    // The message is its number alone, with no payload: the client does not say which weapon is
    // meant.
    EXPECT_EQ(net.sent[0].bytes, std::vector<uint8_t>{GAMEMSG_DROP_WEAPON});
    net.sent.clear();
    // Both flags go down together, since the handler must now see a game that is neither
    // multiplayer nor a client. The emptied recorder then shows that nothing but the printed
    // refusal happened.
    gameLocal.isMultiplayer = false;
    gameLocal.isClient = false;
    EXPECT_EQ(Output("clientDropWeapon"), "clientDropWeapon: only valid in multiplayer\n");
    EXPECT_TRUE(net.sent.empty());
}

TEST_F(GameCommandsTest, AllAreKnownAfterInitAndNoneAfterShutdown) {
    std::set<std::string> known = CommandNames();
    for (const ExpectedCommand& command : kExpected) EXPECT_EQ(known.count(command.name), 1u) << command.name;
    // After the shutdown the names must be gone from the command system itself, which is why "god"
    // gets the console's answer for an unknown word instead of an answer of the game.
    gameLocal.ShutdownConsoleCommands();
    known = CommandNames();
    for (const ExpectedCommand& command : kExpected) EXPECT_EQ(known.count(command.name), 0u) << command.name;
    EXPECT_EQ(Output("god"), "Unknown command 'god'\n");
    // Registering again shows that shutdown leaves nothing that blocks a second init, and gives
    // TearDown a registered list to remove, as in the other tests.
    gameLocal.InitConsoleCommands();
    EXPECT_EQ(CommandNames().count("buy"), 1u);
}

TEST_F(GameCommandsTest, TeleportCompletesEntityNamesAndFlashlightOnlyAICharacters) {
    Spawn<hxEntity>({{"name", "crate"}});
    Spawn<hxEntity>({{"name", "door"}});
    collected.clear();
    // Completions come back as whole command lines, "teleport crate" and not "crate", so the
    // expected strings carry the command's name.
    cmdSystem->CompleteArguments("teleport ", Collect);
    EXPECT_NE(std::find(collected.begin(), collected.end(), "teleport crate"), collected.end());
    EXPECT_NE(std::find(collected.begin(), collected.end(), "teleport door"), collected.end());
    collected.clear();
    // The same two entities are still there, but both are plain hxEntity objects. An empty result
    // shows that this completion filters by kind and does not offer the names that teleport does.
    cmdSystem->CompleteArguments("flashlight ", Collect);
    EXPECT_TRUE(collected.empty());
}

// "testModel" offers the model files it can place besides the definitions.
TEST_F(GameCommandsTest, TestModelCompletesModelFiles) {
    // Three model formats and one text file in the same folder. The text file must not be offered,
    // which shows that the completion goes by the extension and not by the folder.
    for (const char* file : {"models/crate.lwo", "models/rock.ase", "models/beast.md5mesh", "models/notes.txt"}) {
        TestFileSystem().Put(file, "x");
    }
    collected.clear();
    cmdSystem->CompleteArguments("testModel ", Collect);
    for (const char* offered : {"testModel models/crate.lwo", "testModel models/rock.ase", "testModel models/beast.md5mesh"}) {
        EXPECT_NE(std::find(collected.begin(), collected.end(), offered), collected.end()) << offered;
    }
    EXPECT_EQ(std::find(collected.begin(), collected.end(), "testModel models/notes.txt"), collected.end());
    for (const char* file : {"models/crate.lwo", "models/rock.ase", "models/beast.md5mesh", "models/notes.txt"}) {
        // Taken out again by name, so that the files do not turn up in tests that look at the file
        // system's contents.
        TestFileSystem().RemoveFile(file, nullptr);
    }
}

// The two gates are opened one after the other. With a network session and net_allowCheats off,
// the engine answers and the handler never runs. Once the cvar and developer are set, the handler
// runs and applies its own rule about living players.
TEST_F(GameCommandsTest, CheatsPassTheEngineRefusalThenTheGamesGate) {
    hxPlayer* player = LocalPlayer();
    Server(false);
    session = &networkGame;
    EXPECT_EQ(Output("god"), "Command 'god' not valid in multiplayer mode.\n");
    EXPECT_FALSE(player->godmode);

    cvarSystem->SetCVarString("net_allowCheats", "1");
    developer.SetInteger(1);
    // A dead player gets past the engine but not past the game, so the text that follows must be
    // the game's refusal and godmode must stay off.
    player->health = 0;
    EXPECT_EQ(Output("god"), "You must be alive to use this command.\n");
    EXPECT_FALSE(player->godmode);
    player->health = 100;
    EXPECT_EQ(Output("god"), "godmode ON\n");
    EXPECT_EQ(Output("god"), "godmode OFF\n");
    EXPECT_EQ(Output("noclip"), "noclip ON\n");
    EXPECT_EQ(Output("notarget"), "notarget ON\n");
    EXPECT_EQ(Output("undying"), "undying ON\n");
    // TearDown does not reset this cvar, so the test puts it back itself.
    cvarSystem->SetCVarString("net_allowCheats", "0");
}

// Each toggle flips the state the rest of the game reads: the damage code's god and undying
// flags, the movement's noclip, and the entity flag that the AI, cameras and triggers skip.
TEST_F(GameCommandsTest, EachToggleFlipsWhatTheGameReads) {
    hxPlayer* player = LocalPlayer();
    developer.SetInteger(1);
    player->health = 100;
    struct Toggle {
        const char* command;
        const char* shown;
        // A function instead of a pointer to a member, because notarget is a bit in the entity's
        // flags while the other three are plain bools. Lambdas without captures convert to this
        // type.
        bool (*state)(const hxPlayer&);
    };
    const Toggle toggles[] = {
        {"god", "godmode", [](const hxPlayer& p) { return p.godmode; }},
        {"undying", "undying", [](const hxPlayer& p) { return p.undying; }},
        {"noclip", "noclip", [](const hxPlayer& p) { return p.noclip; }},
        {"notarget", "notarget", [](const hxPlayer& p) { return p.HasFlag(EF_NOTARGET); }},
    };
    for (const Toggle& t : toggles) {
        // Asserted before the first run: were the state already on, the command would print OFF
        // and the two halves of the check would be swapped.
        ASSERT_FALSE(t.state(*player)) << t.command;
        EXPECT_EQ(Output(t.command), std::string(t.shown) + " ON\n");
        EXPECT_TRUE(t.state(*player)) << t.command;
        EXPECT_EQ(Output(t.command), std::string(t.shown) + " OFF\n");
        EXPECT_FALSE(t.state(*player)) << t.command;
    }
}

// On a client the game is the server's copy: a cheat that would change it is refused with where
// it works, never reported done; what only the client sees still runs.
TEST_F(GameCommandsTest, ACheatThatChangesTheGameIsRefusedOnAClient) {
    hxPlayer* player = LocalPlayer();
    // Called for the multiplayer flag and the cvar; the lines below then turn the role from server
    // to client.
    Server(false);
    session = &networkGame;
    gameLocal.isClient = true;
    gameLocal.isServer = false;
    // With this cvar and developer set, both cheat gates are open. The refusal seen below can then
    // come from nothing but the check for a client.
    cvarSystem->SetCVarString("net_allowCheats", "1");
    developer.SetInteger(1);
    player->health = 100;
    const int health = player->health;
    const char* refusal = "This cheat changes the server's game: use it on the server's console.\n";
    // The arguments are complete, so no usage text can hide the refusal. Each output must equal
    // the refusal exactly, so a handler may not print anything else first, such as a complaint
    // about an entity or a definition.
    for (const char* command : {"god", "undying", "notarget", "noclip", "give all", "setviewpos 0 0 0",
                                "testDamage damage_generic", "spawn monster_grunt", "remove player1",
                                "trigger player1", "damage player1 10", "killMonsters"}) {
        EXPECT_EQ(Output(command), refusal) << command;
    }
    EXPECT_FALSE(player->godmode);
    EXPECT_FALSE(player->undying);
    EXPECT_EQ(player->health, health);
    // A command that just reads the view changes nothing on the server and has to get through.
    EXPECT_NE(Output("getviewpos"), refusal);
    cvarSystem->SetCVarString("net_allowCheats", "0");
    gameLocal.isClient = false;
}

TEST_F(GameCommandsTest, SayOnADedicatedServerSendsServerAsTheSender) {
    Server(true);
    // The text is written with entities: "&amp;" must arrive as "&" and "&bsl;" as a backslash.
    // The quotes keep the line one argument.
    Run("say \"hello &amp; welcome&bsl;\"");
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].kind, "server");
    // The target is -1 and not a client's number: the line is not addressed to a single client.
    EXPECT_EQ(net.sent[0].target, -1);
    const Chat chat = ReadChat(net.sent[0].bytes);
    EXPECT_EQ(chat.id, GAMEMSG_CHAT_LINE);
    EXPECT_EQ(chat.name, "^0server^0");   // a name part is colour-reset on both sides, the server's too
    EXPECT_EQ(chat.text, "hello & welcome\\");
}

// Whether sayTeam is sent as team chat depends on the game type: 3 and 8 give the team message, 1
// and 7 fall back to the ordinary one. "say" stays ordinary chat even under type 3.
TEST_F(GameCommandsTest, SayOnAClientSendsChatOrTeamChatByGameType) {
    LocalPlayer(0, "ann");
    gameLocal.isMultiplayer = true;
    gameLocal.isClient = true;
    struct Case {
        const char* command;
        int gameType;
        int id;
    };
    const Case cases[] = {
        {"say hi", 3, GAMEMSG_CHAT_LINE},       {"sayTeam hi", 1, GAMEMSG_CHAT_LINE},
        {"sayTeam hi", 7, GAMEMSG_CHAT_LINE},   {"sayTeam hi", 8, GAMEMSG_TEAM_CHAT_LINE},
        {"sayTeam hi", 3, GAMEMSG_TEAM_CHAT_LINE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.gameType));
        // The recorder is emptied in each round, because the check below demands exactly one
        // message.
        net.Clear();
        gameLocal.gameType = c.gameType;
        Run(c.command);
        ASSERT_EQ(net.sent.size(), 1u);
        EXPECT_EQ(net.sent[0].kind, "client");
        const Chat chat = ReadChat(net.sent[0].bytes);
        EXPECT_EQ(chat.id, c.id);
        EXPECT_EQ(chat.name, "ann");
        EXPECT_EQ(chat.text, "hi");
        EXPECT_EQ(chat.suffix, "");
    }
    EXPECT_EQ(Output("say"), "usage: say <text>\n");
    // isClient is still true here, so this shows that sayTeam asks for multiplayer itself and not
    // just for a client.
    gameLocal.isMultiplayer = false;
    EXPECT_EQ(Output("sayTeam x"), "sayTeam can only be used in a multiplayer game\n");
}

// Speaking wakes the local player's HUD, where the line shows, on a client and on a listen server.
TEST_F(GameCommandsTest, SayActivatesTheLocalPlayersHud) {
    hxPlayer* player = LocalPlayer(0, "ann");
    hxStateGui hud;
    player->hud = &hud;
    gameLocal.isMultiplayer = true;
    // An arbitrary time that is easy to recognise. The log entry "on 7770" proves that the HUD was
    // activated with the current game time, and the one-element list that it happened once for
    // each line spoken.
    gameLocal.gameTime = 7770;
    for (bool client : {true, false}) {
        SCOPED_TRACE(client ? "client" : "listen server");
        hud.activationLog.clear();
        gameLocal.isClient = client;
        gameLocal.isServer = !client;
        cvarSystem->SetCVarString("net_serverDedicated", "0");
        Run("sayTeam hi");
        EXPECT_EQ(hud.activationLog, std::vector<std::string>{"on 7770"});
    }
    // A dedicated server speaks as itself: no player's HUD.
    hud.activationLog.clear();
    // Back to a server, now dedicated. The player and its HUD still exist, so the empty log comes
    // from the server's role and not from a missing HUD.
    Server(true);
    Run("say hi");
    EXPECT_TRUE(hud.activationLog.empty());
    // The HUD is a local variable and dies at the end of this test, while the player lives on
    // until the fixture is torn down.
    player->hud = nullptr;
}

TEST_F(GameCommandsTest, AClientsChatLineGoesWholeOrIsRefusedAtItsConsole) {
    // Far longer than a name may be in a message. It arrives cut to 63 characters, while the text
    // beside it must not lose any: a name is shortened quietly, a text is not.
    const std::string longName(250, 'n');
    LocalPlayer(0, longName.c_str());
    gameLocal.isMultiplayer = true;
    gameLocal.isClient = true;
    gameLocal.gameType = 3;
    // The server reads 127 characters of a text: as many go whole beside a long name, one more
    // would have been cut there without a word.
    const std::string text(size_t(hxMultiplayerGame::CHAT_TEXT_LIMIT), 't');
    for (const char* word : {"say", "sayTeam"}) {
        SCOPED_TRACE(word);
        net.Clear();
        Run((std::string(word) + " " + text).c_str());
        ASSERT_EQ(net.sent.size(), 1u);
        const Chat chat = ReadChat(net.sent[0].bytes);
        EXPECT_EQ(chat.name, std::string(63, 'n'));
        EXPECT_EQ(chat.text, text);
        net.Clear();
        EXPECT_EQ(Output((std::string(word) + " " + text + "t").c_str()),
                  std::string(word) + ": the text is too long to send\n");
        EXPECT_TRUE(net.sent.empty());
    }
}

TEST_F(GameCommandsTest, GameKickAnnouncesAndKicksWithoutLettingTheNameEndTheCommand) {
    // gameKick ends by issuing a "kick" command. The recorder takes that name, so the test sees
    // the argument passed on and nobody is really removed.
    cmdSystem->AddCommand("kick", RecordKick, CMDFLAG_SYSTEM, "test kick");
    kicks.clear();
    Server(false);
    LocalPlayer(0, "host");
    // The name holds a quote and a semicolon, the two characters that would end an argument or a
    // command if the name were pasted into a command line.
    LocalPlayer(3, "bad\";quit");
    Run("gameKick bad\";quit");
    EXPECT_EQ(kicks, std::vector<std::string>{});   // the quoted name is not a player's name
    // By number the player is found. Just "3" is passed on, never the name, so the name cannot add
    // a command of its own. In the announcement the quote and the semicolon are gone and "^0"
    // follows the name.
    Run("gameKick 3");
    ASSERT_EQ(kicks, std::vector<std::string>{"3"});
    ASSERT_FALSE(net.sent.empty());
    EXPECT_EQ(ReadChat(net.sent.back().bytes).text, "kicking out client 3 'badquit^0'");
    EXPECT_EQ(Output("gameKick nobody"), "Player 'nobody' not found\nusage: kick <client nickname> or kick <client index>\n");
    // A name that begins with digits arrives split ("42_" is 42 and _): the number of no slot
    // kicks nobody, not the host in slot 0.
    kicks.clear();
    EXPECT_EQ(Output("gameKick 42_"), "Player '42' not found\nusage: kick <client nickname> or kick <client index>\n");
    EXPECT_EQ(kicks, std::vector<std::string>{});
    // Taken out by the test that added it, so the recorder does not answer "kick" in later tests.
    cmdSystem->RemoveCommand("kick");
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    EXPECT_EQ(Output("gameKick 3"), "You have no such power. This is a server command\n");
}

TEST_F(GameCommandsTest, SetInstanceMovesOnlyAPlayerIntoAnInstanceThatCanExist) {
    Server(false);
    hxPlayer* player = LocalPlayer(0, "ann");
    // The client number is checked first: 40 is refused although instance 1 would be acceptable,
    // as the last call on client 0 shows.
    Run("setInstance 40 1");
    EXPECT_TRUE(Warned("Cmd_SetInstance_f(): Invalid clientnum 40"));
    TestCommon().Clear();
    // The instance is checked at both ends, 8 and -1. The player must still be in instance 0 after
    // both, so a refusal may not move it halfway.
    Run("setInstance 0 8");
    EXPECT_TRUE(Warned("Cmd_SetInstance_f(): Invalid instance 8"));
    Run("setInstance 0 -1");
    EXPECT_TRUE(Warned("Cmd_SetInstance_f(): Invalid instance -1"));
    EXPECT_EQ(player->CurrentInstance(), 0);
    // The instance is made for it: the map spawns again (none in this fixture).
    EXPECT_EQ(Output("setInstance 0 1").rfind("Cmd_SetInstance_f(): Switching 0: ann to instance 1\n", 0), 0u);
    EXPECT_EQ(player->CurrentInstance(), 1);
    // Asserted because the next line indexes instances[1]. The command has to make the instance,
    // not just store its number in the player.
    ASSERT_GE(gameLocal.NumInstances(), 2);
    EXPECT_NE(gameLocal.instances[1], nullptr);
    EXPECT_EQ(Output("setInstance 0"), "usage: setInstance <client> <instance id>\n");
    // Same command, no longer a server: it warns and the player stays in instance 1. The warnings
    // were cleared so that the text found is a new one.
    gameLocal.isServer = false;
    TestCommon().Clear();
    Run("setInstance 0 2");
    EXPECT_TRUE(Warned("setInstance can only be run on a server"));
    EXPECT_EQ(player->CurrentInstance(), 1);
}

TEST_F(GameCommandsTest, AddIconOutsideTheClientRangePrintsItsUsage) {
    // A missing number, the first number above the range and the first below it. Client numbers
    // run from 0 to 31, so 31 below is accepted and prints nothing, even without a player in that
    // slot.
    for (const char* command : {"addIcon", "addIcon 32", "addIcon -1"}) {
        EXPECT_EQ(Output(command), "usage: addIcon <client>\n") << command;
    }
    EXPECT_EQ(Output("addIcon 31"), "");
}

TEST_F(GameCommandsTest, TestIdShowsTheLocalizedTextWithItsFormatsFilledByHand) {
    // The first three "%s" are replaced by a filler, the fourth stays, and "%d" and "%%" stay
    // untouched. Passing the text to a formatting function would instead read arguments that do
    // not exist.
    TestCommon().languageStrings["#str_104418"] = "%s fragged %s (%d%%) %s %s";
    EXPECT_EQ(Output("testid 104418"), "<nothing> fragged <nothing> (%d%%) <nothing> %s\n");
    // A bare number and the full key lead to the same string, so the prefix is added only when it
    // is not there already.
    EXPECT_EQ(Output("testid #str_104418"), "<nothing> fragged <nothing> (%d%%) <nothing> %s\n");
    EXPECT_EQ(Output("testid"), "usage: testid <string id>\n");
}

TEST_F(GameCommandsTest, DebugLinesFillTheTableRemoveByUsedNumberAndList) {
    LocalPlayer();
    developer.SetInteger(1);
    EXPECT_EQ(Output("addline 1 2 3 4 5"), "usage: addline <x y z> <x y z> <color>\n");
    EXPECT_EQ(Output("listLines"), "line num: x1     y1     z1     x2     y2     z2     c  b  a\nno debug lines\n");
    // Six coordinates and no colour: the colour is 0. Five numbers, as tried above, are not enough
    // for two points and give the usage text.
    Run("addline 1.5 0 0 1 1 1");
    EXPECT_EQ(DebugLines()[0].color, 0);
    Run("addarrow 0 0 0 2 2 2 5");
    EXPECT_TRUE(DebugLines()[1].arrow);
    EXPECT_EQ(DebugLines()[1].color, 5);
    Run("addline 0 0 0 3 3 3 7");
    Run("blinkline 0");
    EXPECT_EQ(Output("listLines"),
              "line num: x1     y1     z1     x2     y2     z2     c  b  a\n"
              "line   0: 1.50   0.00   0.00   1.00   1.00   1.00   0  1  0\n"
              "line   1: 0.00   0.00   0.00   2.00   2.00   2.00   5  0  1\n"
              "line   2: 0.00   0.00   0.00   3.00   3.00   3.00   7  0  0\n");
    // With the second removed, number 1 is the entry that was third.
    Run("removeline 1");
    // The number counts used entries, not slots. The first call frees slot 1, which leaves slots 0
    // and 2 as numbers 0 and 1, so the second call frees slot 2. After that just number 0 is left
    // and a third "removeline 1" finds nothing.
    Run("removeline 1");
    EXPECT_TRUE(DebugLines()[0].used);
    EXPECT_FALSE(DebugLines()[1].used);
    EXPECT_FALSE(DebugLines()[2].used);
    EXPECT_EQ(Output("removeline 1"), "line not found\n");
    EXPECT_EQ(Output("blinkline"), "usage: blinkline <num>\n");

    ClearDebugLines();
    // Fills all MAX_DEBUG_LINES entries, each without a word. The next line must be refused with a
    // message and may not overwrite an entry.
    for (int i = 0; i < MAX_DEBUG_LINES; i++) EXPECT_EQ(Output("addline 0 0 0 1 1 1 2"), "");
    EXPECT_EQ(Output("addline 0 0 0 1 1 1 2"), "no free debug lines\n");
}

TEST_F(GameCommandsTest, ScriptCompilesNumberedConsoleFunctions) {
    LocalPlayer();
    developer.SetInteger(1);
    TestFileSystem().Put("scripts/defs.script", "");
    gameLocal.program.BeginCompile();
    // Read before the commands because the counter may already have moved on. The test therefore
    // checks the difference: two commands, two numbers.
    const int first = NextConsoleFunctionNumber();
    Run("script float x = 1");
    EXPECT_NE(gameLocal.program.FindFunction(("ConsoleFunction_" + std::to_string(first)).c_str()), nullptr);
    Run("script float y = 2");
    EXPECT_EQ(NextConsoleFunctionNumber(), first + 2);
    // The finished thread removes itself when the events run.
    hxEvent::ServiceEvents();
    // After ServiceEvents(), so the finished threads are gone before the program they ran is
    // cleared.
    gameLocal.program.Clear();
    TestFileSystem().Clear();
}

TEST_F(GameCommandsTest, EveryScriptCommandRunsItsLine) {
    LocalPlayer();
    developer.SetInteger(1);
    TestFileSystem().Put("scripts/defs.script", "");
    gameLocal.program.BeginCompile();
    // Defines the global the script lines add to. It must compile before the loop, since each line
    // refers to it.
    ASSERT_TRUE(gameLocal.program.CompileText("scripts/lines.script", "float lines;\n", false));
    // Each line is compiled and run, also after one that did not compile.
    for (const char* line : {"script lines = lines + 1", "script lines = lines + 10", "script nosuch()",
                             "script lines = lines + 100"}) {
        Run(line);
    }
    // The sum shows which lines ran: 1 + 10 + 100 = 111. If the failed third line had stopped the
    // fourth, it would be 11; a line run twice would show as a 2 in its digit.
    EXPECT_EQ(gameLocal.program.LookupDef(nullptr, "lines", &defNamespace)->ReadFloat(), 111.0f);
    hxEvent::ServiceEvents();
    gameLocal.program.Clear();
    TestFileSystem().Clear();
}

// "call" binds the named function with its texts, runs it and prints its result under the key.
TEST_F(GameCommandsTest, CallRunsTheFunctionAndPrintsItsResultUnderTheKey) {
    TestFileSystem().Put("scripts/defs.script", "");
    gameLocal.program.BeginCompile();
    ASSERT_TRUE(gameLocal.program.CompileText(
        "scripts/call.script", "float calls;\nfloat addOne(float x) { calls = calls + 1; return x + 1; }\n", false));
    // "r" names no function here and is taken as the key; "addOne" gets the text "5" as a float
    // and returns 6, printed with six decimals behind the key.
    EXPECT_EQ(Output("call r addOne 5"), "r: 6.000000\n");
    // Without a key the result is not printed; the function still runs.
    EXPECT_EQ(Output("call addOne 5"), "");
    // Two, because both calls above ran the function. The count is what proves the second one,
    // which prints nothing.
    EXPECT_EQ(gameLocal.program.LookupDef(nullptr, "calls", &defNamespace)->ReadFloat(), 2.0f);
    EXPECT_EQ(Output("call nosuch"), "");
    EXPECT_TRUE(Warned("Unable to find function nosuch in wzScriptFuncUtility::Init"));
    hxEvent::ServiceEvents();
    gameLocal.program.Clear();
    TestFileSystem().Clear();
}

TEST_F(GameCommandsTest, SaveCommandsWriteOnlyMapNamesInsideTheGameFolders) {
    LocalPlayer();
    developer.SetInteger(1);
    MapFileWith();
    // The map has been parsed and lives in memory, so its source file can go. Any file found
    // afterwards was written by a command.
    TestFileSystem().Clear();
    // Three ways out of the folder: leading dots, dots after a folder name, and dots with a
    // backslash. Each must warn, and no file may appear anywhere.
    for (const char* command : {"saveLights ../../etc/evil", "saveParticles a/../../evil", "saveMoveables ..\\x"}) {
        TestCommon().Clear();
        Run(command);
        EXPECT_TRUE(Warned("map not saved")) << command;
    }
    EXPECT_TRUE(TestFileSystem().files.empty());
    // A plain name gets the folder in front and the extension behind: "edited" becomes
    // maps/edited.map.
    Run("saveLights edited");
    EXPECT_TRUE(TestFileSystem().Has("maps/edited.map"));
}

TEST_F(GameCommandsTest, SaveLightsLeavesTheEditorAndParserKeysOutWhateverTheirCase) {
    LocalPlayer();
    developer.SetInteger(1);
    // The name is the link between map and game: the command finds the map entity through the name
    // of the spawned light, so both have to be called "lamp".
    hxMapEntity* mapLamp = MapFileWith("lamp");
    hxLight* lamp = Spawn<hxLight>({{"name", "lamp"}, {"_color", "1 0.5 0"}, {"editor_usage", "a"},
                                    {"Editor_Var", "b"}, {"PARSE_tmp", "c"}, {"my_parse_key", "d"}});
    ASSERT_NE(lamp, nullptr);
    TestFileSystem().Clear();
    Run("saveLights lit");
    EXPECT_TRUE(TestFileSystem().Has("maps/lit.map"));
    EXPECT_STREQ(mapLamp->epairs.GetString("_color"), "1 0.5 0");
    // Two keys begin with the editor's word and two contain the parser's, in mixed case. The last
    // one has it in the middle, so a check of the beginning alone would let that key through.
    for (const char* key : {"editor_usage", "Editor_Var", "PARSE_tmp", "my_parse_key"}) {
        EXPECT_EQ(mapLamp->epairs.FindKey(key), nullptr) << key;
    }
    // The test deletes what it spawned, once the keys it wrote have been compared.
    delete lamp;
}

// The map was spawned from its resolved form: the group folded into the world and the removed
// class gone. What the commands write back is the file as it was, with only their own changes.
TEST_F(GameCommandsTest, MapEditsWriteTheMapAsItsFileHoldsItNotAsItWasSpawned) {
    LocalPlayer();
    developer.SetInteger(1);
    // Three entities beside the worldspawn, whose removeEntities key names the class info_null.
    // Resolving changes two of them and leaves the light, so the written file can be told from the
    // resolved map by "func_group" and "mark".
    TestFileSystem().Put("maps/src.map",
                         "Version 3\n{\n\"classname\" \"worldspawn\"\n\"removeEntities\" \"info_null\"\n}\n"
                         "{\n\"classname\" \"func_group\"\n}\n{\n\"classname\" \"info_null\"\n\"name\" \"mark\"\n}\n"
                         "{\n\"classname\" \"light\"\n\"name\" \"lamp\"\n}\n");
    hxLight* lamp = Spawn<hxLight>({{"name", "lamp"}, {"_color", "1 0.5 0"}});
    ASSERT_NE(lamp, nullptr);
    for (const char* command : {"saveLights out", "saveParticles out", "saveMoveables out"}) {
        // Each command starts from a freshly parsed and resolved map, so nothing an earlier
        // command did to the map can make a later one pass.
        delete gameLocal.mapFile;
        gameLocal.mapFile = new hxMapFile;
        ASSERT_TRUE(gameLocal.mapFile->Parse("maps/src.map"));
        gameLocal.mapFile->Resolve();
        gameLocal.mapFileName = gameLocal.mapFile->GetName();
        // Removes the previous round's file. Without this, Has() would be true for a command that
        // wrote nothing.
        TestFileSystem().files.erase("maps/out.map");
        Run(command);
        ASSERT_TRUE(TestFileSystem().Has("maps/out.map")) << command;
        const auto& data = *TestFileSystem().files.at("maps/out.map").data;
        const std::string text(data.begin(), data.end());
        for (const char* kept : {"\"func_group\"", "\"mark\"", "\"lamp\""}) {
            EXPECT_NE(text.find(kept), std::string::npos) << command << " " << kept;
        }
    }
    delete lamp;
}

TEST_F(GameCommandsTest, SaveMoveablesWritesTheRestingPosesAndNothingWhileOneMoves) {
    LocalPlayer();
    developer.SetInteger(1);
    hxMapEntity* mapCrate = MapFileWith("crate");
    // A position that differs from the spawned crate's, so the comparison at the end fails if the
    // save leaves the old key in place.
    mapCrate->epairs.Set("origin", "0 0 0");
    hxMoveable* crate = Spawn<hxMoveable>({{"name", "crate"}, {"size", "16 16 16"}, {"origin", "10 20 30"},
                                           {"nodrop", "1"}});
    ASSERT_NE(crate, nullptr);
    TestFileSystem().Clear();

    // Still moving: the map is left alone, with a word why.
    crate->physics->AssignLinearVelocity(hxVec3(0.0f, 0.0f, -50.0f), 0);
    ASSERT_FALSE(crate->physics->IsResting());
    TestCommon().Clear();
    Run("saveMoveables moved");
    EXPECT_TRUE(Warned("map not saved because the moveable entity crate is not at rest"));
    EXPECT_FALSE(TestFileSystem().Has("maps/moved.map"));

    // Puts the same crate to rest, so the two saves differ in nothing but its motion.
    crate->body.SettleToRest();
    Run("saveMoveables moved");
    EXPECT_TRUE(TestFileSystem().Has("maps/moved.map"));
    // The origin is compared as text with eight digits of precision, the form in which the command
    // writes it. The rotation has to be there as well, since a moveable may come to rest in any
    // orientation.
    EXPECT_STREQ(mapCrate->epairs.GetString("origin"), crate->physics->OriginOf(0).ToString(8));
    EXPECT_NE(mapCrate->epairs.FindKey("rotation"), nullptr);
    delete crate;
}

TEST_F(GameCommandsTest, ListEntitiesFiltersByNameAndCountsTheListedSpawnArgs) {
    Spawn<hxEntity>({{"name", "monkey"}});
    Spawn<hxEntity>({{"name", "monster"}});
    Spawn<hxEntity>({{"name", "door"}});
    const std::string all = Output("listEntities");
    EXPECT_NE(all.find("...3 entities\n"), std::string::npos);
    // The pattern matches "monkey" and "monster" but not "door". The closing count is that of the
    // entities listed, 2, not of those in the game, 3.
    const std::string some = Output("listEntities mon*");
    EXPECT_NE(some.find("...2 entities\n"), std::string::npos);
    EXPECT_EQ(some.find("door"), std::string::npos);
    // rfind with position 0 matches only at the beginning, so the header must be the first thing
    // printed.
    EXPECT_EQ(some.rfind(" Num  EntityDef            Class                Name\n", 0), 0u);
    EXPECT_EQ(Output("listSpawnArgs nobody"), "entity not found\n");
    EXPECT_NE(Output("listSpawnArgs door").find("\"name\"  ^7\"door\"\n"), std::string::npos);
}

TEST_F(GameCommandsTest, KillOnAClientSendsMessageFive) {
    LocalPlayer();
    gameLocal.isMultiplayer = true;
    gameLocal.isClient = true;
    // The argument does not travel: on a client the command means its own player, and the one byte
    // sent has no room for the 3.
    Run("kill 3");
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].kind, "client");
    EXPECT_EQ(net.sent[0].bytes, std::vector<uint8_t>{GAMEMSG_KILL_SELF});
}

TEST_F(GameCommandsTest, GameErrorAndEmote) {
    // The error leaves the handler as an exception and passes through the command system up to the
    // caller.
    EXPECT_THROW(Run("gameError"), hxException);
    LocalPlayer();
    // Written in capitals and still accepted with no output, so emote names are compared without
    // regard to case.
    EXPECT_EQ(Output("emote GRAB_A"), "");
    EXPECT_EQ(Output("emote dance"), "Invalid emote 'dance'\n\ttry 'taunt', 'salute', 'grab'\n");
    EXPECT_EQ(Output("emote"), "usage: emote <emote>\n\ttry 'taunt', 'salute', 'grab_a'\n");
}

TEST_F(GameCommandsTest, HandlersPrintTheirUsageAndLookupTexts) {
    // "give all" fills health to the inventory's maximum: the player stays alive for the rest.
    LocalPlayer()->inventory.maxHealth = 100;
    Spawn<hxEntity>({{"name", "door"}});
    developer.SetInteger(1);
    struct Case {
        const char* command;
        const char* printed;
    };
    // The rows run in order in one game, so they share its state: "door" exists throughout and no
    // lights have been made when popLight runs. "flashlight door 1" finds the entity but it is no
    // actor. The row of addChatLine shows that its text is not used as a format, since "%s" comes
    // out as written.
    const Case cases[] = {
        {"setviewpos 1 2", "usage: setviewpos <x> <y> <z> <yaw>\n"},
        {"teleport", "usage: teleport <name of entity to teleport to>\n"},
        {"teleport nobody", "entity not found\n"},
        {"trigger", "usage: trigger <name of entity to trigger>\n"},
        {"trigger nobody", "entity not found\n"},
        {"damage door", "usage: damage <name of entity to damage> <damage>\n"},
        {"damage nobody 5", "entity not found\n"},
        {"remove", "usage: remove <name of entity to remove>\n"},
        {"remove nobody", "entity not found\n"},
        {"spawn a b", "usage: spawn classname [key/value pairs]\n"},
        {"flashlight door", "usage: flashight <name of entity to damage> <0 = off, 1 = on>\n"},
        {"flashlight door 1", "entity not found or not an actor\n"},
        {"playerModel", "usage: playerModel <modelname>\n"},
        {"setPlayerGravity", "usage: setPlayerGravity 'x_magnitude y_magnitude z_magnitude\n"},
        {"testDamage", "usage: testDamage <damageDefName> [angle]\n"},
        {"nextGUI 1", "usage: nextgui\n"},
        {"call", "usage: call <retKey> FuncName <parm1> <Parm2>...\n"},
        {"collisionModelInfo",
         "usage: collisionModelInfo <modelNum>\nuse 'all' instead of the model number for accumulated info\n"},
        {"give nonsense", "unknown item\n"},
        {"give all", ""},
        {"give quad", ""},
        {"popLight", "No lights to clear.\n"},
        {"clearLights", "Clearing all lights.\n"},
        {"aasStats", "No aas #0 loaded\n"},
        {"saveSelected", "no entity selected, set g_dragShowSelection 1 to show the current selection\n"},
        {"listMaps", ""},   // a server without map declarations lists none
        {"ai_debugFilter nobody", "entity not found\n"},
        {"addChatLine \"100%s done\"", "100%s done\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Output(c.command), c.printed) << c.command;

    // Without developer the game's gate refuses cheats silently.
    developer.SetInteger(0);
    EXPECT_EQ(Output("give nonsense"), "");
    EXPECT_EQ(Output("teleport"), "");
    EXPECT_EQ(Output("remove door"), "");
    EXPECT_NE(gameLocal.FindEntity("door"), nullptr);
    developer.SetInteger(1);
    EXPECT_EQ(Output("remove door"), "");
    EXPECT_EQ(gameLocal.FindEntity("door"), nullptr);
}

// "trigger" activates the entity (it used to damage it instead).
TEST_F(GameCommandsTest, TriggerActivatesTheEntityAndLeavesItsHealth) {
    LocalPlayer();
    developer.SetInteger(1);
    // A camera shows activation clearly: the first trigger makes it the game's view, the second
    // ends that again. Health 40 is there to notice any damage dealt on the way.
    hxCameraView* camera = Spawn<hxCameraView>({{"name", "cam"}, {"trigger", "1"}, {"health", "40"}});
    camera->health = 40;
    Run("trigger cam");
    EXPECT_EQ(gameLocal.GetCamera(), camera);
    EXPECT_EQ(camera->health, 40);
    Run("trigger cam");
    EXPECT_EQ(gameLocal.GetCamera(), nullptr);
}

TEST_F(GameCommandsTest, CommandsThatNeedNoPlayerSayWhenItIsMissing) {
    EXPECT_EQ(Output("buy armor"), "ERROR: Cmd_BuyItem_f() failed, since GetLocalPlayer() was NULL.\n");
    Run("emote taunt");
    EXPECT_TRUE(Warned("Cmd_Emote_f() - local player is NULL"));
    // Set so that the cheat gate is not what keeps the next two commands quiet; what they lack is
    // the local player.
    developer.SetInteger(1);
    EXPECT_EQ(Output("god"), "");
    EXPECT_EQ(Output("where"), "");
}

TEST_F(GameCommandsTest, KillOnAServerKillsTheNamedClientAndAnnouncesIt) {
    Server(false);
    // Far more damage than the players have health, and past any armour, so one application must
    // kill.
    decls.DefineEntity("damage_suicide", {{"damage", "1000"}, {"noArmor", "1"}});
    hxPlayer* host = LocalPlayer(0, "host");
    hxPlayer* bob = LocalPlayer(3, "bob");
    // In play: a spectator's "kill" only stops following.
    host->spectating = false;
    bob->spectating = false;
    Run("kill 3");
    EXPECT_LE(bob->health, 0);
    ASSERT_FALSE(net.sent.empty());
    // The text is a string id followed by its arguments, the client number and the name, so the
    // sentence itself is not in the message. The "^0" behind the name resets a colour the name may
    // have set.
    EXPECT_EQ(ReadChat(net.sent.back().bytes).text, "#str_108022 3 'bob^0'");
    // Said by the server, not as the host's own line.
    EXPECT_EQ(ReadChat(net.sent.back().bytes).name, "^0server^0");
    EXPECT_EQ(Output("kill nobody"), "Player 'nobody' not found\nkill <client nickname> or kill <client index>\n");
    // Outside multiplayer the local player kills itself.
    gameLocal.isMultiplayer = false;
    gameLocal.isServer = false;
    // No argument and no server: the handler takes the branch for the local player instead of
    // asking for a name.
    Run("kill");
    EXPECT_LE(gameLocal.GetLocalPlayer()->health, 0);
}

// The host of a listen server is a player too: "kill" alone is its own suicide, as a client's is;
// a dedicated server has no player of its own and asks for one.
TEST_F(GameCommandsTest, KillAloneOnAListenServerKillsTheHost) {
    decls.DefineEntity("damage_suicide", {{"damage", "1000"}, {"noArmor", "1"}});
    // Kept and put back at the end, because the test sets the local client number itself and the
    // value belongs to the global game.
    const int savedLocal = gameLocal.localClientNum;
    for (const bool dedicated : {false, true}) {
        SCOPED_TRACE(dedicated ? "dedicated" : "listen");
        Server(dedicated);
        gameLocal.localClientNum = 0;
        hxPlayer* host = LocalPlayer(0, "host");
        ASSERT_NE(host, nullptr);
        host->spectating = false;
        host->health = 100;
        const std::string printed = Output("kill");
        // One comparison for both rounds: on the listen server the host must be dead and nothing
        // printed, on the dedicated one it must live and the usage text appear.
        EXPECT_EQ(host->health <= 0, !dedicated);
        EXPECT_EQ(printed, dedicated ? "kill <client nickname> or kill <client index>\n" : "");
        // Frees entity number 0, which the next round's host asks for again.
        delete host;
    }
    gameLocal.localClientNum = savedLocal;
}

// A class of the test's own, so that KillEntities can be given a type that no other entity in the
// game has. It adds nothing to hxEntity.
class CommandMonster : public hxEntity {
    HX_CLASS_PROTOTYPE(CommandMonster)
public:
    void Spawn() {}
};
HX_CLASS_DECLARATION(hxEntity, CommandMonster)

TEST_F(GameCommandsTest, KillEntitiesKeepsTheNamedOnesAndRemovesTheRestOfTheClass) {
    Spawn<CommandMonster>({{"name", "m1"}});
    Spawn<CommandMonster>({{"name", "m2"}});
    Spawn<hxEntity>({{"name", "crate"}});
    // Words after the command are names to spare, not names to kill: "m1" stays and "m2" goes.
    // "crate" is not named either and still survives, because it is not of the given class.
    KillEntities(hxCmdArgs("killMonsters m1", false), &CommandMonster::Type);
    // KillEntities does its removal through events, so the entities are looked up after the events
    // have run.
    hxEvent::ServiceEvents();
    EXPECT_NE(gameLocal.FindEntity("m1"), nullptr);
    EXPECT_EQ(gameLocal.FindEntity("m2"), nullptr);
    EXPECT_NE(gameLocal.FindEntity("crate"), nullptr);
    KillEntities(hxCmdArgs("killMonsters", false), &CommandMonster::Type);
    hxEvent::ServiceEvents();
    EXPECT_EQ(gameLocal.FindEntity("m1"), nullptr);
}

TEST_F(GameCommandsTest, TestSaveWritesUnderTheSavePath) {
    // Starts from an empty file system, so the file found below was written by this command.
    TestFileSystem().Clear();
    const std::string printed = Output("testSave");
    EXPECT_TRUE(TestFileSystem().Has("test.sav"));
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_savepath");
    // It says where the file went.
    EXPECT_EQ(printed.rfind("Wrote ", 0), 0u) << printed;
    EXPECT_NE(printed.find("test.sav\n"), std::string::npos) << printed;
    TestFileSystem().Clear();
}

TEST_F(GameCommandsTest, TestLightsTakeTheFirstFreeNamesAndSpawnFacingTheView) {
    // Both definitions name a plain static entity as their class, so the test can look at the
    // spawn arguments without needing a real light.
    decls.DefineEntity("light", {{"spawnclass", "hxStaticEntity"}});
    decls.DefineEntity("crate", {{"spawnclass", "hxStaticEntity"}});
    LocalPlayer();
    developer.SetInteger(1);
    EXPECT_EQ(Output("testPointLight"), "Created new point light\n");
    // The first argument is the radius and the rest are key and value pairs. Without arguments the
    // radius is 300, as light_0 shows.
    EXPECT_EQ(Output("testPointLight 500 color red"), "Created new point light\n");
    const hxEntity* first = gameLocal.FindEntity("light_0");
    const hxEntity* second = gameLocal.FindEntity("light_1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->spawnArgs.GetString("light"), "300");
    EXPECT_STREQ(second->spawnArgs.GetString("light"), "500");
    EXPECT_STREQ(second->spawnArgs.GetString("color"), "red");
    EXPECT_EQ(Output("testLight spot"), "Created new light\n");
    // testLight numbers its names in a row of its own, so this one starts at 0 although two point
    // lights exist. Its argument is a texture, to which the extension is added.
    const hxEntity* spot = gameLocal.FindEntity("spawned_light_0");
    ASSERT_NE(spot, nullptr);
    EXPECT_STREQ(spot->spawnArgs.GetString("texture"), "spot.tga");

    const std::string spawned = Output("spawn crate name box");
    EXPECT_EQ(spawned, "spawned entity 'box'\n");
    const hxEntity* box = gameLocal.FindEntity("box");
    ASSERT_NE(box, nullptr);
    // The player was spawned without origin or angles. The box stands 80 units along the x axis
    // and 1 up, turned by 180 degrees, and so looks back at the player.
    EXPECT_STREQ(box->spawnArgs.GetString("angle"), "180.000000");
    EXPECT_STREQ(box->spawnArgs.GetString("origin"), "80.00 0.00 1.00");
}

TEST_F(GameCommandsTest, ListActiveAndClientEntities) {
    hxEntity* a = Spawn<hxEntity>({{"name", "a"}});
    hxEntity* b = Spawn<hxEntity>({{"name", "b"}});
    // Both spawned for one visual update; once it is done, only what thinks stays.
    for (hxEntity* e : {a, b}) e->DisableThinking(TH_UPDATEVISUALS);
    // Drops the entities that no longer think from the active list. Thinking is switched on for
    // one of them after the sweep, so that one alone is listed and counted.
    gameLocal.SweepInactiveEntities();
    a->EnableThinking(TH_THINK);
    const std::string active = Output("listActiveEntities");
    EXPECT_NE(active.find("   a\n"), std::string::npos);
    EXPECT_EQ(active.find(" b\n"), std::string::npos);
    EXPECT_NE(active.find("...1 active entities\n"), std::string::npos);
    // A dormant entity is marked.
    a->SetFlag(EF_IS_DORMANT, true);
    // The mark is the "-" behind the colon. The entity still thinks, so being dormant does not
    // take it off the list.
    EXPECT_NE(Output("listActiveEntities").find(":-*unknown*"), std::string::npos);
    EXPECT_EQ(Output("listClientEntities"),
              " Num  Classname           \n"
              "--------------------------------------------------------------------\n...0 entities\n");
}

TEST_F(GameCommandsTest, FadeSoundFadesClassThreeOfTheGameWorld) {
    // A local recorder stands in for the sound system. The real pointer is put back before the
    // check, so a failure cannot leave the global pointing at it.
    hxRecordingSoundSystem sound;
    hxSoundSystem* saved = soundSystem;
    soundSystem = &sound;
    Run("fadeSound");
    // Decibels and seconds. 20 is passed on as -20, since a fade turns the sound down, and without
    // the second argument, as in the next call, the time is 0.
    Run("fadeSound 20 2");
    Run("fadeSound 6");
    soundSystem = saved;
    // The bare command fades nothing; a fade is of world 1, class 3, turned down by the decibels.
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"fade 1 3 -20 2", "fade 1 3 -6 0"}));
}

TEST_F(GameCommandsTest, ReloadScriptRestartsTheProgramAndEndsTheMap) {
    TestFileSystem().Put("scripts/defs.script", "");
    TestFileSystem().Put("scripts/main.script", "void reloaded() {}\n");
    // Stays empty if the command does not throw, and the comparison below then fails. The test
    // needs no flag for the case that no error came.
    std::string error;
    try {
        Run("reloadScript");
    } catch (const hxException&) {
        error = TestCommon().LastErrorText();
    }
    EXPECT_EQ(error, "Exiting map to reload scripts");
    // This function exists only in main.script, so finding it shows that the scripts were compiled
    // anew before the error ended the map.
    EXPECT_NE(gameLocal.program.FindFunction("reloaded"), nullptr);
    gameLocal.program.Clear();
    TestFileSystem().Clear();
}

TEST_F(GameCommandsTest, ListInstancesNamesThePlayersOfEachInstance) {
    Server(false);
    gameLocal.AddInstance(0, true);
    gameLocal.AddInstance(1, true);
    LocalPlayer(0, "ann");
    // Slot 1 stays empty between the two players. The listing passes over it and prints the client
    // numbers 0 and 2, not a running count.
    hxPlayer* bob = LocalPlayer(2, "bob");
    bob->JoinInstance(1);
    EXPECT_EQ(Output("listInstances"), "Instance 0:\n\t0: ann\nInstance 1:\n\t2: bob\n");
    gameLocal.isServer = false;
    TestCommon().Clear();
    Run("listInstances");
    EXPECT_TRUE(Warned("Cmd_ListInstances_f(): listInstances can only be run on a server"));
    // The instances were added by hand, so the test clears them.
    gameLocal.ClearInstances();
}

TEST_F(GameCommandsTest, GiveWeaponsClearsTheWorldsNoWeaponsKeyAndGiveHealthFillsHealth) {
    hxPlayer* player = LocalPlayer();
    player->inventory.maxHealth = 100;
    developer.SetInteger(1);
    // The key is given with this capital letter and must be set to "0" in place. give changes the
    // world's setting, not just the player's weapons.
    hxWorldspawn* world = Spawn<hxWorldspawn>({{"no_Weapons", "1"}});
    gameLocal.world = world;
    EXPECT_EQ(Output("give weapons"), "");
    EXPECT_STREQ(world->spawnArgs.GetString("no_Weapons"), "0");
    player->health = 5;
    Run("give health");
    // Full health is the inventory's maxHealth set above, so 5 becomes 100.
    EXPECT_EQ(player->health, 100);
    // The global world pointer was set by hand and must not stay behind when this test's entities
    // are gone.
    gameLocal.world = nullptr;
}
