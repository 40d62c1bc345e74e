// Every console variable of the game module, declared once. The handles queue on the module's
// static list when the module is loaded, and the game's Init registers the list.
#include "matchmod/GameCvars.h"

#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/Completion.h"
#include "framework/CVarSystem.h"
#include "framework/CmdSystem.h"

#include <cstdio>

namespace {

// Flag words of the declarations below.
constexpr int GAME = CVF_GAME | CVF_STATIC;
// A flag word names at most one type bit. Words without one, such as GAME, SERVER and USER, leave
// it to the declaration to add CVF_BOOL or CVF_INTEGER, as si_usePass and si_fps do.
constexpr int GAME_BOOL = CVF_BOOL | GAME;
constexpr int GAME_INT = CVF_INTEGER | GAME;
constexpr int GAME_FLOAT = CVF_FLOAT | GAME;
// Built on GAME, so a declaration that uses it needs no further CVF_GAME or CVF_STATIC; gamename
// only adds CVF_SERVER_INFO to it.
constexpr int READ_ONLY = GAME | CVF_READ_ONLY;
constexpr int SERVER = GAME | CVF_SERVER_INFO;
// Differs from SERVER by the archive bit alone. Choosing between the two decides whether a server
// setting is flagged to be kept: si_map is, si_pure and si_entityFilter are not.
constexpr int SERVER_ARCHIVE = SERVER | CVF_ARCHIVE;
// Carries no archive bit, so each player variable decides for itself: name, clan and team add
// CVF_ARCHIVE, while ui_ready and ui_spectate leave it out because they describe the current
// session.
constexpr int USER = GAME | CVF_USER_INFO;
// Not a complete flag word, as it lacks CVF_GAME and CVF_STATIC. It has to be combined with one
// that has them, such as SERVER_ARCHIVE or USER.
constexpr int NAME_TEXT = CVF_CASE_SENSITIVE | CVF_STRIP_CARET_SPACE;

// The text is built in a static buffer because the pointer outlives the call: gameVersionText
// keeps it and g_version is constructed from it. A plain local array would leave both with a
// dangling pointer. A second call writes the same text again, so earlier pointers stay good.
const char* FormVersion() {
    static char text[128];
    // The last argument repeats the text of gameBuildDate and the third the number in
    // FormGameName, so these literals change together. The size argument cuts a longer text at 127
    // characters and still ends it with a zero.
    std::snprintf(text, sizeof(text), "%s %s V%s %s %s", "Orvan", "", "1.4.2", "MacOSX-universal", "Jun 19 2007");
    return text;
}

// Has its own static buffer, separate from the one in FormVersion, so both results can be held at
// once.
const char* FormGameName() {
    static char text[64];
    std::snprintf(text, sizeof(text), "RUVU %s", "1.4.2");
    return text;
}

// Offers the command, a blank and each of the texts.
void CompleteTexts(const hxCmdArgs& args, hxCompletionCallback callback, const char* const* texts) {
    // One buffer serves all the offers, and each round overwrites the last. The text is valid only
    // during the callback, and a callback that wants to keep it has to copy it. Offers longer than
    // 255 characters are cut.
    char line[256];
    // The null entry is the only end mark, since no count is passed. A list without it would be
    // read past its end; a list holding nothing else makes no offer.
    for (int i = 0; texts[i] != nullptr; i++) {
        // Completing si_gameType, for example, offers "si_gameType singleplayer", then
        // "si_gameType DM" and so on, seven offers in the order of the array. Taking the name from
        // argument 0 lets one list serve several variables.
        std::snprintf(line, sizeof(line), "%s %s", args.Argv(0), texts[i]);
        callback(line);
    }
}

// Handed both to the declaration of si_gameType and to CompleteGameType, so the declared values
// and the offered ones stay the same. The help text of si_gameType spells the names out once more
// and has to be changed by hand.
const char* gameTypes[] = {"singleplayer", "DM", "Tourney", "Team DM", "CTF", "Arena CTF", "DeadZone", nullptr};
// Shared in the same way by ui_team and CompleteTeam. The default of ui_team has to be one of
// these texts.
const char* teams[] = {"Marine", "Vornak", nullptr};
// Used for completion only: ui_ready is declared without a value list. Its default, "Not Ready",
// is spelled as it is here, and a renamed state has to change in both places.
const char* readyStates[] = {"Not Ready", "Ready", nullptr};
const char* spectateStates[] = {"Play", "Spectate", nullptr};
// Covers the declared range 0 to 2 of ai_showObstacleAvoidance. The array and the bounds are
// separate, so a wider range needs more entries here.
const char* zeroToTwo[] = {"0", "1", "2", nullptr};
// Covers the modes 0 to 8 of g_editEntityMode, nine entries and the end mark.
const char* zeroToEight[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", nullptr};

// A completion function receives only the arguments and the callback, with no room for a list.
// Each list therefore gets a small function of its own that names it and leaves the work to
// CompleteTexts.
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

// Has to stay above g_version. Objects of one source file are initialized in the order of their
// definitions, and this one needs a call at load time; placed lower, it would still be null when
// g_version is constructed from it.
const char* const gameVersionText = FormVersion();
// Points at a literal and so is set before any code runs, which makes its place in the file less
// critical than that of gameVersionText.
const char* const gameBuildDate = "Jun 19 2007";

// Version and server information.
hxCVar g_version("g_version", gameVersionText, READ_ONLY, "game version");
hxCVar gamedate("gamedate", gameBuildDate, READ_ONLY, "");
// The name is formed while the handle is being constructed. Its static buffer keeps the text valid
// afterwards, whether or not the handle holds on to the pointer.
hxCVar gamename("gamename", FormGameName(), READ_ONLY | CVF_SERVER_INFO, "");
hxCVar si_name("si_name", "Orvan Server", SERVER_ARCHIVE | NAME_TEXT, "name of the server");
// Both the value list and the completion function are passed, and both rest on gameTypes. The
// default is the first entry of that list and has to remain one of its texts.
hxCVar si_gameType("si_gameType", "singleplayer", SERVER_ARCHIVE,
                   "game type - singleplayer, DM, Tourney, Team DM, CTF, Arena CTF, or DeadZone", gameTypes,
                   CompleteGameType);
hxCVar si_map("si_map", "mp/zvdm1", SERVER_ARCHIVE, "map to be played next on server", CompleteMapName);
// Holds the list of maps itself, unlike g_mapCycle, which names a cycling script.
hxCVar si_mapCycle("si_mapCycle", "", SERVER_ARCHIVE, "map cycle list semicolon delimited");
hxCVar si_usePass("si_usePass", "0", SERVER_ARCHIVE | CVF_BOOL, "enable client password checking");
hxCVar si_pure("si_pure", "1", SERVER | CVF_BOOL, "server is pure and does not allow modified data");
hxCVar si_entityFilter("si_entityFilter", "", SERVER, "filter to use when spawning entities");
// The bounds are in frames per second, so a tick lasts about 33 ms at 30, 16.7 ms at the default
// of 60 and 11 ms at 90. Code that assumes a fixed frame time would be wrong at the other
// settings.
hxCVar si_fps("si_fps", "60", SERVER_ARCHIVE | CVF_INTEGER, "Server framerate/game tick rate", 30.0f, 90.0f);
hxCVar si_serverURL("si_serverURL", "", SERVER_ARCHIVE, "server information page");

// Access, relays, downloads and the player's identity.
hxCVar ri_name("ri_name", "", GAME | CVF_ARCHIVE, "override the server's si_name with this for relays");
hxCVar ri_useViewerPass("ri_useViewerPass", "0", GAME_BOOL | CVF_ARCHIVE, "use g_viewerPassword for viewers/repeaters");
hxCVar g_mapCycle("g_mapCycle", "mapcycle", GAME | CVF_ARCHIVE,
                  "map cycling script for multiplayer games - see mapcycle.scriptcfg");
// Mode 1 sends the client to si_serverURL, so that variable has to be set along with it. The
// pieces of the help text are joined with nothing between them; the blank at the end of a piece is
// what keeps the words apart.
hxCVar net_serverDownload("net_serverDownload", "0", GAME_INT | CVF_ARCHIVE,
                          "enable server download redirects. 0: off 1: client exits and opens si_serverURL in web "
                          "browser 2: client downloads pak files from an URL and connects again 3: client downloads "
                          "pak files from built-in http server and connects again. See net_serverDl* cvars for "
                          "configuration");
hxCVar ui_name("ui_name", "Player", USER | CVF_ARCHIVE | NAME_TEXT, "player name");
hxCVar ui_clan("ui_clan", "", USER | CVF_ARCHIVE | NAME_TEXT, "player clan");
// The value list makes the team names part of the declaration, which ui_ready and ui_spectate do
// without; those two pass a completion function alone.
hxCVar ui_team("ui_team", "Marine", USER | CVF_ARCHIVE, "player team", teams, CompleteTeam);
hxCVar ui_ready("ui_ready", "Not Ready", USER, "player is ready to start playing", CompleteReady);
hxCVar ui_spectate("ui_spectate", "Play", USER, "play or spectate", CompleteSpectate);

// Game rules, single player and variables shared with the engine, in declaration order.
hxCVar developer("developer", "0", 0x1081, "", CompleteBoolean);
hxCVar com_forceGenericSIMD("com_forceGenericSIMD", "0", 0x1009,
                            "force generic platform independent SIMD", CompleteBoolean);
hxCVar g_cinematic("g_cinematic", "1", 0x1081,
                   "skips updating entities that aren't marked 'cinematic' '1' during cinematics", CompleteBoolean);
// Counted in seconds: the default of 600 is ten minutes of game time and the upper bound of 3600
// one hour. The limit ends a skip whose cinematic never finishes.
hxCVar g_cinematicMaxSkipTime("g_cinematicMaxSkipTime", "600", 0x1084,
                              "# of seconds to allow game to run when skipping cinematic.  prevents lock-up when "
                              "cinematic doesn't end.", 0.0f, 3600.0f);
hxCVar g_monsters("g_monsters", "1", 0x1081, "", CompleteBoolean);
hxCVar g_knockback("g_knockback", "1000", 0x1082, "");
hxCVar g_skill("g_skill", "1", 0x1082, "difficulty level", 0.0f, 3.0f);
hxCVar g_nightmare("g_nightmare", "0", 0x21081, "if nightmare mode is allowed", CompleteBoolean);
// The default has to match DEFAULT_GRAVITY_VECTOR in GameConstants.h, which AI move prediction
// uses. The value is a positive strength here and a negative z there, 1066 against -1066; changing
// only one makes predicted moves differ from real falls.
hxCVar g_gravity("g_gravity", "1066", 0x1084, "singleplayer gravity");
hxCVar g_mp_gravity("g_mp_gravity", "800", 0x1084, "multiplayer gravity");
hxCVar g_skipFX("g_skipFX", "0", 0x1081, "", CompleteBoolean);
hxCVar g_skipParticles("g_skipParticles", "0", 0x1081, "", CompleteBoolean);
// A fraction, although the text speaks of a percentage: at 0.66667, a hit of 30 puts about 20 on
// the armor and leaves about 10 for health. Multiplayer has its own variable with the same
// default, so tuning one leaves the other as it is.
hxCVar g_armorProtection("g_armorProtection", "0.66667", 0x21084, "armor takes this percentage of damage");
hxCVar g_armorProtectionMP("g_armorProtectionMP", "0.66667", 0x21084, "armor takes this percentage of damage in mp");
hxCVar g_useDynamicProtection("g_useDynamicProtection", "1", 0x21081,
                              "scale damage and armor dynamically to keep the player alive more often",
                              CompleteBoolean);
hxCVar g_healthTakeTime("g_healthTakeTime", "5", 0x21082, "how often to take health in nightmare mode");
hxCVar g_healthTakeAmt("g_healthTakeAmt", "5", 0x21082, "how much health to take in nightmare mode");
// Works together with the two variables above. With the defaults, going from 100 health down to 25
// is 75 points, or 15 steps of 5, spaced by g_healthTakeTime.
hxCVar g_healthTakeLimit("g_healthTakeLimit", "25", 0x21082, "how low can health get taken in nightmare mode");
hxCVar g_vehicleMode("g_vehicleMode", "1", 0x1082, "enables the new vehicle control system for the ZUR.");
hxCVar g_allowVehicleGunOverheat("g_allowVehicleGunOverheat", "1", 0x1081,
                                 "allows disabling the gun overheating mechanism for vehicles that use it.",
                                 CompleteBoolean);
hxCVar g_vehicleVelocity("g_vehicleVelocity", "1000", 0x1084, "");
hxCVar g_vehicleForce("g_vehicleForce", "50000", 0x1084, "");
hxCVar g_dvTime("g_dvTime", "1", 0x1084, "");
hxCVar g_dvAmplitude("g_dvAmplitude", "0.001", 0x1084, "");
hxCVar g_dvFrequency("g_dvFrequency", "0.5", 0x1084, "");
hxCVar g_kickTime("g_kickTime", "1", 0x1084, "");
hxCVar g_kickAmplitude("g_kickAmplitude", "0.0001", 0x1084, "");
hxCVar g_blobTime("g_blobTime", "1", 0x1084, "");
hxCVar g_blobSize("g_blobSize", "1", 0x1084, "");
hxCVar g_dropItemRotation("g_dropItemRotation", "", 0x1080, "");
hxCVar g_flushSave("g_flushSave", "0", 0x1081, "1 = don't buffer file writing for save games.", CompleteBoolean);
hxCVar g_stopTime("g_stopTime", "0", 0x1081, "", CompleteBoolean);

// Debug drawing and diagnostics, in declaration order.
hxCVar g_disasm("g_disasm", "0", 0x1081,
                "disassemble script into base/script/disasm.txt on the local drive when script is compiled",
                CompleteBoolean);
hxCVar g_debugBounds("g_debugBounds", "0", 0x1081, "checks for models with bounds > 2048", CompleteBoolean);
// The value is an entity number, so 0 cannot serve as the off state as it does for the switches
// around it; -1 does.
hxCVar g_debugAnim("g_debugAnim", "-1", 0x1082,
                   "displays information on which animations are playing on the specified entity number.  set to -1 "
                   "to disable.");
hxCVar g_debugMove("g_debugMove", "0", 0x1081, "", CompleteBoolean);
hxCVar g_debugDamage("g_debugDamage", "0", 0x1081, "", CompleteBoolean);
hxCVar g_debugWeapon("g_debugWeapon", "0", 0x1081, "", CompleteBoolean);
hxCVar g_debugScript("g_debugScript", "0", 0x1081, "", CompleteBoolean);
hxCVar g_debugMover("g_debugMover", "0", 0x1081, "", CompleteBoolean);
hxCVar g_debugTriggers("g_debugTriggers", "0", 0x1081, "", CompleteBoolean);
// Takes a state name or *, so it is declared as text without CompleteBoolean, although its default
// looks like that of a switch.
hxCVar g_debugCinematic("g_debugCinematic", "0", 0x1080,
                        "set to the name of the state you want to debug or * for all");
hxCVar g_debugState("g_debugState", "0", 0x1080, "");
hxCVar g_showPVS("g_showPVS", "0", 0x1082, "", 0.0f, 2.0f);
hxCVar g_showTargets("g_showTargets", "0", 0x1081,
                     "draws entities and thier targets.  hidden entities are drawn grey.", CompleteBoolean);
hxCVar g_showTriggers("g_showTriggers", "0", 0x1081,
                      "draws trigger entities (orange) and thier targets (green).  disabled triggers are drawn grey.",
                      CompleteBoolean);
hxCVar g_showCollisionWorld("g_showCollisionWorld", "0", 0x1081, "", CompleteBoolean);
hxCVar g_showCollisionModels("g_showCollisionModels", "0", 0x1082,
                             "0 = off, 1 = draw collision models, 2 = only draw player collision models.  "
                             "g_maxShowDistance controls distance.");
hxCVar g_showCollisionTraces("g_showCollisionTraces", "0", 0x1082, "", 0.0f, 2.0f);
hxCVar g_showClipSectors("g_showClipSectors", "0", 0x1081, "", CompleteBoolean);
hxCVar g_showClipSectorFilter("g_showClipSectorFilter", "0", 0x1080, "");
hxCVar g_showAreaClipSectors("g_showAreaClipSectors", "0", 0x1084, "");
// Drawing cost grows quickly with this distance, as more of the world falls inside it. The default
// is a quarter of the 512 above which the text warns.
hxCVar g_maxShowDistance("g_maxShowDistance", "128", 0x1084,
                         "Distance at which to draw clipmodels and clipworld - Will significantly hurt performance "
                         "at values above 512");
hxCVar g_showEntityInfo("g_showEntityInfo", "0", 0x1081, "", CompleteBoolean);
hxCVar g_showviewpos("g_showviewpos", "0", 0x1081, "", CompleteBoolean);
hxCVar g_showcamerainfo("g_showcamerainfo", "0", 0x21080,
                        "displays the current frame # for the camera when playing cinematics");
hxCVar g_showTestModelFrame("g_showTestModelFrame", "0", 0x1081,
                            "displays the current animation and frame # for testmodels", CompleteBoolean);
hxCVar g_showActiveEntities("g_showActiveEntities", "0", 0x1081,
                            "draws boxes around thinking entities.  dormant entities (outside of pvs) are drawn "
                            "yellow.  non-dormant are green.", CompleteBoolean);
hxCVar g_showEnemies("g_showEnemies", "0", 0x1081,
                     "draws boxes around monsters that have targeted the the player", CompleteBoolean);
hxCVar g_frametime("g_frametime", "0", 0x1081, "displays timing information for each game frame", CompleteBoolean);
// A threshold, not a switch: at 2, entities whose think took more than 2 ms are shown, and 0 turns
// the display off.
hxCVar g_timeEntities("g_timeEntities", "0", 0x1084,
                      "when non-zero, shows entities whose think functions exceeded the # of milliseconds specified");
hxCVar g_showFrameCmds("g_showFrameCmds", "0", 0x1081,
                       "displays frame commands as they are executed", CompleteBoolean);
hxCVar g_showGodDamage("g_showGodDamage", "0", 0x1081,
                       "displays the amount of damage taken while in god mode on the hud", CompleteBoolean);
hxCVar g_debugVehicle("g_debugVehicle", "0", 0x1082, "");
hxCVar g_debugVehicleDriver("g_debugVehicleDriver", "0", 0x1082,
                            "enables debug features for the func_vehicle_driver");
hxCVar g_debugVehicleAI("g_debugVehicleAI", "0", 0x1082, "enables debug features for the vehicle ai system");
hxCVar g_showRange("g_showRange", "0", 0x3081,
                   "shows the range from the player to the first collision under the players crosshair",
                   CompleteBoolean);
hxCVar g_showDebugHud("g_showDebugHud", "0", 0x1082,
                      "displays the debug hud\n0  = off\n1  = player\n2  = physics\n3  = AI\n4  = vehicle\n5  = "
                      "performance\n6  = effects\n7  = map information\n8  = AI performance\n9  = MP\n10 = Sound\n32 "
                      "= scratch\n");
hxCVar cl_showEntityInfo("cl_showEntityInfo", "0", 0x1081, "", CompleteBoolean);
hxCVar g_keepEntityStats("g_keepEntityStats", "0", 0x3081, "keep track of entity usage stats", CompleteBoolean);

// Variables of the other families.
hxCVar g_simpleItems("g_simpleItems", "0", GAME_BOOL | CVF_ARCHIVE,
                     "render icon representations of items instead of the actual model");

hxCVar pm_thirdPerson("pm_thirdPerson", "0", GAME_BOOL, "enables third person view");
hxCVar ai_showPaths("ai_showPaths", "0", GAME_BOOL, "draws path_* entities");
hxCVar ai_testPredictPath("ai_testPredictPath", "0", GAME_BOOL, "");
// Bounds come before the completion function in the argument list and are given as floats even for
// an integer variable. The range 0 to 2 and zeroToTwo have to agree.
hxCVar ai_showObstacleAvoidance("ai_showObstacleAvoidance", "0", GAME_INT,
                                "draws obstacle avoidance information for monsters.  if 2, draws obstacles for "
                                "player, as well",
                                0.0f, 2.0f, CompleteZeroToTwo);
// A new mode touches three places: the help text, the upper bound and zeroToEight. With only the
// text changed, the mode would lie outside the declared range and would not be offered.
hxCVar g_editEntityMode("g_editEntityMode", "0", GAME_INT,
                        "0 = off\n1 = lights\n2 = sounds\n3 = articulated figures\n4 = particle systems\n5 = "
                        "monsters\n6 = entity names\n7 = entity models\n8 = effects",
                        0.0f, 8.0f, CompleteZeroToEight);
hxCVar g_showPlayback("g_showPlayback", "0", GAME_INT, "show g_currentPlayback");
// Its own text is empty; the names of its values 0 to 3 are found in the editor entry help14.
hxCVar aas_showAreas("aas_showAreas", "0", GAME_INT, "");
hxCVar aas_showProblemAreas("aas_showProblemAreas", "0", GAME_INT, "");
hxCVar aas_test("aas_test", "0", GAME_INT, "");

// The cvar editor's entries, in the order the editor lists them.
namespace {

// Labels and values are two semicolon lists matched by position, so both need the same number of
// parts in the same order. The variable is named by text, which the compiler does not check:
// renaming one above means changing its entry here too.
const hxCVarHelp help00("g_showHud", "Show Player HUD", "Off;On", "0;1", 1);
const hxCVarHelp help01("g_showGun", "Show Player Weapon", "Off;On", "0;1", 1);
const hxCVarHelp help02("g_showTargets", "Show Targets", "Off;On", "0;1", 1);
const hxCVarHelp help03("g_showTriggers", "Show Triggers", "Off;On", "0;1", 1);
const hxCVarHelp help04("g_showEntityInfo", "Show Entity Information", "Off;On", "0;1", 1);
const hxCVarHelp help05("g_timeentities", "Show Entity Times", "Off;0.5s;1.0s", "0;0.5;1.0", 1);
const hxCVarHelp help06("g_showActiveEntities", "Show Active Entities", "Off;On", "0;1", 1);
const hxCVarHelp help07("g_frametime", "Show Game Frame Times", "Off;On", "0;1", 1);
// Entries with the same last argument stand together: 1 up to here, 4 from this one on and 16 from
// help14 to the end. A new entry belongs beside those that share its number.
const hxCVarHelp help08("g_showCollisionWorld", "Show Collision World", "Off;On", "0;1", 4);
const hxCVarHelp help09("g_showCollisionModels", "Show Collision Models", "Off;On", "0;1", 4);
// Three choices matched by position: "Info" stands for 1 and "Lines" for 2, which fits the range 0
// to 2 declared for g_showCollisionTraces.
const hxCVarHelp help10("g_showCollisionTraces", "Show Collision Traces", "Off;Info;Lines", "0;1;2", 4);
const hxCVarHelp help11("rb_showActive", "Show Active Rigid Bodies", "Off;On", "0;1", 4);
const hxCVarHelp help12("rb_showTimings", "Show Rigid Body Timings", "Off;On", "0;1", 4);
const hxCVarHelp help13("af_showTimings", "Show AF Timings", "Off;On", "0;1", 4);
// Here "Single Current" stands for 1, "Single All" for 2 and "Complete" for 3. The entry for
// aas_showProblemAreas repeats the same lists, so a mode added to both variables has to be added
// twice.
const hxCVarHelp help14("aas_showAreas", "Show AAS areas", "Off;Single Current;Single All;Complete", "0;1;2;3", 16);
const hxCVarHelp help15("aas_showProblemAreas", "Show AAS areas with Problems",
                        "Off;Single Current;Single All;Complete", "0;1;2;3", 16);
const hxCVarHelp help16("aas_showPath", "Show AAS Paths", "Off;On", "0;1", 16);
const hxCVarHelp help17("aas_showFlyPath", "Show AAS Flying Paths", "Off;On", "0;1", 16);
const hxCVarHelp help18("aas_showWallEdges", "Show AAS Wall Edges", "Off;On", "0;1", 16);
const hxCVarHelp help19("aas_showHideArea", "Show AAS Hide Areas", "Off;On", "0;1", 16);
const hxCVarHelp help20("aas_goalArea", "Show AAS Goal Areas", "Off;On", "0;1", 16);
const hxCVarHelp help21("ai_debugMove", "Show Movement for monsters", "Off;On", "0;1", 16);
const hxCVarHelp help22("ai_debugTrajectory", "Show Grenade tests for monsters", "Off;On", "0;1", 16);
const hxCVarHelp help23("ai_showCombatNodes", "Show attack cones for monsters", "Off;On", "0;1", 16);
const hxCVarHelp help24("ai_showPaths", "Show all path_* entities", "Off;On", "0;1", 16);
const hxCVarHelp help25("ai_showObstacleAvoidance", "Show obstacle avoidance", "Off;On", "0;1", 16);
const hxCVarHelp help26("ai_speeds", "Show performance load of AI", "Off;On", "0;1", 16);
const hxCVarHelp help27("ai_animShow", "List animations when used.", "Off;On", "0;1", 16);
const hxCVarHelp help28("ai_showTacticalFeatures", "Show player view tactical features.", "Off;On", "0;1", 16);
const hxCVarHelp help29("ai_useWZMasterMove", "Use new master move functions.", "Off;On", "0;1", 16);

}  // namespace
