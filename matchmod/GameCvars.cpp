// Every console variable of the game module, declared once. The handles queue on the module's
// static list when the module is loaded, and the game's Init registers the list.
#include "matchmod/GameCvars.h"

#include "baselib/containers/CmdArgs.h"
#include "framework/CmdSystem.h"

#include <cstdio>

namespace {

// Flag words of the declarations below.
constexpr int GAME = CVF_GAME | CVF_STATIC;
constexpr int GAME_BOOL = CVF_BOOL | GAME;
constexpr int GAME_INT = CVF_INTEGER | GAME;
constexpr int GAME_FLOAT = CVF_FLOAT | GAME;
constexpr int READ_ONLY = GAME | CVF_READ_ONLY;
constexpr int SERVER = GAME | CVF_SERVER_INFO;
constexpr int SERVER_ARCHIVE = SERVER | CVF_ARCHIVE;
constexpr int USER = GAME | CVF_USER_INFO;
constexpr int NAME_TEXT = CVF_CASE_SENSITIVE | CVF_STRIP_CARET_SPACE;

const char* FormVersion() {
    static char text[128];
    std::snprintf(text, sizeof(text), "%s %s V%s %s %s", "Orvan", "", "1.4.2", "MacOSX-universal", "Jun 19 2007");
    return text;
}

const char* FormGameName() {
    static char text[64];
    std::snprintf(text, sizeof(text), "RUVU %s", "1.4.2");
    return text;
}

// Offers the command, a blank and each of the texts.
void CompleteTexts(const hxCmdArgs& args, hxCompletionCallback callback, const char* const* texts) {
    char line[256];
    for (int i = 0; texts[i] != nullptr; i++) {
        std::snprintf(line, sizeof(line), "%s %s", args.Argv(0), texts[i]);
        callback(line);
    }
}

const char* gameTypes[] = {"singleplayer", "DM", "Tourney", "Team DM", "CTF", "Arena CTF", "DeadZone", nullptr};
const char* teams[] = {"Marine", "Vornak", nullptr};
const char* readyStates[] = {"Not Ready", "Ready", nullptr};
const char* spectateStates[] = {"Play", "Spectate", nullptr};
const char* zeroToTwo[] = {"0", "1", "2", nullptr};
const char* zeroToEight[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", nullptr};

void CompleteMapName(const hxCmdArgs& args, hxCompletionCallback callback) {
    if (cmdSystem != nullptr) cmdSystem->CompleteFileName(args, callback, "maps", 1, ".map", nullptr);
}
void CompleteGameType(const hxCmdArgs& args, hxCompletionCallback callback) { CompleteTexts(args, callback, gameTypes); }
void CompleteTeam(const hxCmdArgs& args, hxCompletionCallback callback) { CompleteTexts(args, callback, teams); }
void CompleteReady(const hxCmdArgs& args, hxCompletionCallback callback) { CompleteTexts(args, callback, readyStates); }
void CompleteSpectate(const hxCmdArgs& args, hxCompletionCallback callback) {
    CompleteTexts(args, callback, spectateStates);
}
void CompleteZeroToTwo(const hxCmdArgs& args, hxCompletionCallback callback) { CompleteTexts(args, callback, zeroToTwo); }
void CompleteZeroToEight(const hxCmdArgs& args, hxCompletionCallback callback) {
    CompleteTexts(args, callback, zeroToEight);
}

}  // namespace

const char* const gameVersionText = FormVersion();
const char* const gameBuildDate = "Jun 19 2007";

// Version and server information.
hxCVar g_version("g_version", gameVersionText, READ_ONLY, "game version");
hxCVar gamedate("gamedate", gameBuildDate, READ_ONLY, "");
hxCVar gamename("gamename", FormGameName(), READ_ONLY | CVF_SERVER_INFO, "");
hxCVar si_name("si_name", "Orvan Server", SERVER_ARCHIVE | NAME_TEXT, "name of the server");
hxCVar si_gameType("si_gameType", "singleplayer", SERVER_ARCHIVE,
                   "game type - singleplayer, DM, Tourney, Team DM, CTF, Arena CTF, or DeadZone", gameTypes,
                   CompleteGameType);
hxCVar si_map("si_map", "mp/zvdm1", SERVER_ARCHIVE, "map to be played next on server", CompleteMapName);
hxCVar si_mapCycle("si_mapCycle", "", SERVER_ARCHIVE, "map cycle list semicolon delimited");
hxCVar si_usePass("si_usePass", "0", SERVER_ARCHIVE | CVF_BOOL, "enable client password checking");
hxCVar si_pure("si_pure", "1", SERVER | CVF_BOOL, "server is pure and does not allow modified data");
hxCVar si_entityFilter("si_entityFilter", "", SERVER, "filter to use when spawning entities");
hxCVar si_fps("si_fps", "60", SERVER_ARCHIVE | CVF_INTEGER, "Server framerate/game tick rate", 30.0f, 90.0f);
hxCVar si_serverURL("si_serverURL", "", SERVER_ARCHIVE, "server information page");

// Access, relays, downloads and the player's identity.
hxCVar ri_name("ri_name", "", GAME | CVF_ARCHIVE, "override the server's si_name with this for relays");
hxCVar ri_useViewerPass("ri_useViewerPass", "0", GAME_BOOL | CVF_ARCHIVE, "use g_viewerPassword for viewers/repeaters");
hxCVar g_mapCycle("g_mapCycle", "mapcycle", GAME | CVF_ARCHIVE,
                  "map cycling script for multiplayer games - see mapcycle.scriptcfg");
hxCVar net_serverDownload("net_serverDownload", "0", GAME_INT | CVF_ARCHIVE,
                          "enable server download redirects. 0: off 1: client exits and opens si_serverURL in web "
                          "browser 2: client downloads pak files from an URL and connects again 3: client downloads "
                          "pak files from built-in http server and connects again. See net_serverDl* cvars for "
                          "configuration");
hxCVar ui_name("ui_name", "Player", USER | CVF_ARCHIVE | NAME_TEXT, "player name");
hxCVar ui_clan("ui_clan", "", USER | CVF_ARCHIVE | NAME_TEXT, "player clan");
hxCVar ui_team("ui_team", "Marine", USER | CVF_ARCHIVE, "player team", teams, CompleteTeam);
hxCVar ui_ready("ui_ready", "Not Ready", USER, "player is ready to start playing", CompleteReady);
hxCVar ui_spectate("ui_spectate", "Play", USER, "play or spectate", CompleteSpectate);

// Game rules, single player and variables shared with the engine.
hxCVar developer("developer", "0", GAME_BOOL, "");
hxCVar com_forceGenericSIMD("com_forceGenericSIMD", "0", CVF_BOOL | CVF_SYSTEM | CVF_STATIC,
                            "force generic platform independent SIMD");
hxCVar g_skill("g_skill", "1", GAME_INT, "difficulty level", 0.0f, 3.0f);
hxCVar g_flushSave("g_flushSave", "0", GAME_BOOL, "1 = don't buffer file writing for save games.");
hxCVar g_cinematic("g_cinematic", "1", GAME_BOOL,
                   "skips updating entities that aren't marked 'cinematic' '1' during cinematics");
hxCVar g_cinematicMaxSkipTime("g_cinematicMaxSkipTime", "600", GAME_FLOAT,
                              "# of seconds to allow game to run when skipping cinematic.  prevents lock-up when "
                              "cinematic doesn't end.",
                              0.0f, 3600.0f);
hxCVar g_gravity("g_gravity", "1066", GAME_FLOAT, "singleplayer gravity");
hxCVar g_mp_gravity("g_mp_gravity", "800", GAME_FLOAT, "multiplayer gravity");
hxCVar g_simpleItems("g_simpleItems", "0", GAME_BOOL | CVF_ARCHIVE,
                     "render icon representations of items instead of the actual model");

// Debug drawing and diagnostics.
hxCVar g_frametime("g_frametime", "0", GAME_BOOL, "displays timing information for each game frame");
hxCVar g_timeEntities("g_timeEntities", "0", GAME_FLOAT,
                      "when non-zero, shows entities whose think functions exceeded the # of milliseconds specified");
hxCVar g_showActiveEntities("g_showActiveEntities", "0", GAME_BOOL,
                            "draws boxes around thinking entities.  dormant entities (outside of pvs) are drawn "
                            "yellow.  non-dormant are green.");
hxCVar g_showTargets("g_showTargets", "0", GAME_BOOL,
                     "draws entities and thier targets.  hidden entities are drawn grey.");
hxCVar g_showTriggers("g_showTriggers", "0", GAME_BOOL,
                      "draws trigger entities (orange) and thier targets (green).  disabled triggers are drawn grey.");
hxCVar g_debugTriggers("g_debugTriggers", "0", GAME_BOOL, "");
hxCVar g_showCollisionWorld("g_showCollisionWorld", "0", GAME_BOOL, "");
hxCVar g_showClipSectors("g_showClipSectors", "0", GAME_BOOL, "");
hxCVar g_showEntityInfo("g_showEntityInfo", "0", GAME_BOOL, "");
hxCVar cl_showEntityInfo("cl_showEntityInfo", "0", GAME_BOOL, "");
hxCVar pm_thirdPerson("pm_thirdPerson", "0", GAME_BOOL, "enables third person view");
hxCVar ai_showPaths("ai_showPaths", "0", GAME_BOOL, "draws path_* entities");
hxCVar ai_testPredictPath("ai_testPredictPath", "0", GAME_BOOL, "");
hxCVar g_showAreaClipSectors("g_showAreaClipSectors", "0", GAME_FLOAT, "");
hxCVar g_showCollisionTraces("g_showCollisionTraces", "0", GAME_INT, "", 0.0f, 2.0f);
hxCVar g_showPVS("g_showPVS", "0", GAME_INT, "", 0.0f, 2.0f);
hxCVar ai_showObstacleAvoidance("ai_showObstacleAvoidance", "0", GAME_INT,
                                "draws obstacle avoidance information for monsters.  if 2, draws obstacles for "
                                "player, as well",
                                0.0f, 2.0f, CompleteZeroToTwo);
hxCVar g_editEntityMode("g_editEntityMode", "0", GAME_INT,
                        "0 = off\n1 = lights\n2 = sounds\n3 = articulated figures\n4 = particle systems\n5 = "
                        "monsters\n6 = entity names\n7 = entity models\n8 = effects",
                        0.0f, 8.0f, CompleteZeroToEight);
hxCVar g_showCollisionModels("g_showCollisionModels", "0", GAME_INT,
                             "0 = off, 1 = draw collision models, 2 = only draw player collision models.  "
                             "g_maxShowDistance controls distance.");
hxCVar g_showDebugHud("g_showDebugHud", "0", GAME_INT,
                      "displays the debug hud\n0  = off\n1  = player\n2  = physics\n3  = AI\n4  = vehicle\n5  = "
                      "performance\n6  = effects\n7  = map information\n8  = AI performance\n9  = MP\n10 = "
                      "Sound\n32 = scratch\n");
hxCVar g_showPlayback("g_showPlayback", "0", GAME_INT, "show g_currentPlayback");
hxCVar aas_showAreas("aas_showAreas", "0", GAME_INT, "");
hxCVar aas_showProblemAreas("aas_showProblemAreas", "0", GAME_INT, "");
hxCVar aas_test("aas_test", "0", GAME_INT, "");
hxCVar g_maxShowDistance("g_maxShowDistance", "128", GAME_FLOAT,
                         "Distance at which to draw clipmodels and clipworld - Will significantly hurt performance "
                         "at values above 512");
