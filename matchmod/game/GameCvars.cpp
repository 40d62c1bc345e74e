// Every console variable of the game module, declared once. The handles queue on the module's
// static list when the module is loaded, and the game's Init registers the list.
#include "matchmod/game/GameCvars.h"

#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/Completion.h"
#include "baselib/math/Lcp.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "sys/Sys.h"

#include <cstdio>

namespace {

// The release's date, not the day of the build: every build of one release reports the same
// version text, which servers and clients show and compare.
constexpr const char* GAME_RELEASE_DATE = "Jun 19 2007";

// Writes into a function-local static buffer, so the returned pointer stays good for as long as
// the module is loaded; gameVersionText keeps that pointer, so an automatic array here would leave
// it dangling. A text over 127 characters is cut and still terminated. The empty second argument
// keeps its place in the format, which puts two spaces in a row after the first word: "Orvan
// V1.4.2", then the platform name, then "Jun 19 2007". Dropping that argument changes the text
// that gets compared.
const char* FormVersion() {
    static char text[128];
    // The version number is spelt out here and again in FormGameName. Change both together, or
    // g_version and gamename will report different releases.
    std::snprintf(text, sizeof(text), "%s %s V%s %s %s", "Orvan", "", "1.4.2", HX_PLATFORM_NAME, GAME_RELEASE_DATE);
    return text;
}

// Has its own static buffer, separate from the one in FormVersion, so neither text overwrites the
// other and both pointers can be held at once. The result is "RUVU 1.4.2", ten characters and a
// terminator, well inside the 64 bytes.
const char* FormGameName() {
    static char text[64];
    std::snprintf(text, sizeof(text), "RUVU %s", "1.4.2");
    return text;
}

// Value strings: a text outside the list turns into its first entry.
const char* gameTypes[] = {"singleplayer", "DM", "Tourney", "Team DM", "CTF", "Arena CTF", "DeadZone", nullptr};
// The null entry ends the list, and new names go before it. The first name is also the fallback,
// so moving "Marine" from the front changes what a misspelt ui_team becomes. The completion of
// ui_team reads a separate array, teamNames, so a team added here has to be added there too or the
// console will not offer it.
const char* teams[] = {"Marine", "Vornak", nullptr};

}  // namespace

// Filled by a function call while the module loads, and objects within one source file are
// constructed from top to bottom. It therefore has to stay above g_version: a variable constructed
// earlier would be handed the pointer while it is still null.
const char* const gameVersionText = FormVersion();
// Initialised from a compile-time constant, so unlike gameVersionText it is ready before any
// constructor runs. It is the same text that ends the version string, which keeps gamedate and
// g_version in agreement after an edit of the one constant.
const char* const gameBuildDate = GAME_RELEASE_DATE;

// Each family in declaration order; the flag words hold CVF_STATIC.
// Version and server information.
hxCVar g_version("g_version", gameVersionText, 0x11080, "game version");
// The default comes from gameBuildDate, so the date is edited at GAME_RELEASE_DATE and not here.
hxCVar gamedate("gamedate", gameBuildDate, 0x11080, "");
// FormGameName runs once, as this handle is constructed. Its static buffer outlives the call, so
// the default text remains readable however the handle keeps it.
hxCVar gamename("gamename", FormGameName(), 0x11480, "");
hxCVar si_name("si_name", "Orvan Server", 0x621480, "name of the server");
// Default values are passed as text even for switches and numbers. The yes/no variables in this
// file pair CompleteBoolean with an odd flag word, so a new switch is best copied whole from a
// neighbour, flags and completion together, rather than pieced together from a numeric entry.
hxCVar si_isBuyingEnabled("si_isBuyingEnabled", "0", 0x21481, "enable buying in current mode", CompleteBoolean);
// Has meaning in the buying modes, so it goes with si_isBuyingEnabled; the credit amounts for
// those modes are further down, in the si_buyMode variables.
hxCVar si_dropWeaponsInBuyingModes("si_dropWeaponsInBuyingModes", "0", 0x21481,
                                   "dead players drop weapons, even in Buying game modes", CompleteBoolean);
// Two arrays are involved: gameTypes limits the value and gameTypeNames feeds the console
// completion. A new mode has to go into both, and into the help text. The default is the first
// entry of gameTypes, so a start without a setting and a start with an unknown name such as
// "Deathmatch" end in the same place, singleplayer.
hxCVar si_gameType("si_gameType", "singleplayer", 0x21480,
                   "game type - singleplayer, DM, Tourney, Team DM, CTF, Arena CTF, or DeadZone",
                   gameTypes, CompleteStringList<gameTypeNames>);
// The default names a map the project ships (its default deathmatch map): a server started
// without "si_map" has one to run.
hxCVar si_map("si_map", "mp/zvdm1", 0x21480, "map to be played next on server", CompleteMapName);
// One string holds the whole cycle, for example "mp/zvdm1;mp/other" for two maps, so a map name
// cannot itself contain a semicolon. It is distinct from g_mapCycle, which names a script instead
// of listing maps.
hxCVar si_mapCycle("si_mapCycle", "", 0x21480, "map cycle list semicolon delimited");
// The upper bound of 16 is repeated in si_minPlayers and si_privatePlayers. Raising the player
// limit means changing all three declarations, since each carries its own literal.
hxCVar si_maxPlayers("si_maxPlayers", "12", 0x21482, "max number of players allowed on the server", 1.0f, 16.0f);
// Bounded by the same 1 to 16 as si_maxPlayers but not tied to its current value: with
// si_maxPlayers at 8, a minimum of 12 still fits the range given here. It applies when si_warmup
// is on.
hxCVar si_minPlayers("si_minPlayers", "1", 0x21482,
                     "min number of players to start a game (only when warmup is enabled)", 1.0f, 16.0f);
// Zero is outside this range and that of si_tourneyLimit, while si_fragLimit and si_timeLimit
// accept it. Code that reads the limits should not assume one lower bound for the four of them.
hxCVar si_captureLimit("si_captureLimit", "5", 0x21482, "score limit for CTF", 1.0f, 999.0f);
hxCVar si_tourneyLimit("si_tourneyLimit", "3", 0x21482,
                       "number of times a tourney will be run before cycling maps", 1.0f, 999.0f);
hxCVar si_useReady("si_useReady", "0", 0x21481, "require players to ready before starting a match", CompleteBoolean);
hxCVar si_allowVoting("si_allowVoting", "0", 0x21481, "enable or disable server option voting", CompleteBoolean);
// A three-way choice and not a switch, so it has no boolean completion. The default, 2, lets
// players tint their shots in DM and uses team colours in team games; the player's own tint comes
// from ui_hitscanTint.
hxCVar si_allowHitscanTint("si_allowHitscanTint", "2", 0x21482,
                           "use hitscan tint (e.g. rail color) 0 - no tinting allowed, 1 - player hitscan tinting "
                           "allowed in DM and NO hitscan tinting in team games, 2 - player hitscan tinting allowed "
                           "in DM and use team-color hitscan tints in team games");
// The slots are taken out of si_maxPlayers, not added to it. With the default maximum of 12,
// reserving 3 leaves 9 public places; reserving 12 or more leaves none, although the range allows
// up to 16.
hxCVar si_privatePlayers("si_privatePlayers", "0", 0x21482,
                         "number of private player slots reserved on the server.  subtracts from si_maxPlayers, so a "
                         "server with si_maxPlayers 16 and 4 private player slots will only allow 12 public players "
                         "to connect - see g_privatePassword, privatePassword", 0.0f, 16.0f);
// A running count rather than a setting: si_privatePlayers says how many slots are reserved, this
// one how many of them are occupied. Its flag word differs from the settings around it, so do not
// bring it into line with them.
hxCVar si_numPrivatePlayers("si_numPrivatePlayers", "0", 0x11480, "number of private slots currently in use");
hxCVar si_suddenDeathRestart("si_suddenDeathRestart", "1", 0x21480,
                             "toggles whether or not to respawn players/items when team games enter sudden death");
// The range starts at 0 here and for si_timeLimit, so 0 is a value that readers of both have to
// handle explicitly.
hxCVar si_fragLimit("si_fragLimit", "10", 0x21482, "frag limit", 0.0f, 999.0f);
hxCVar si_timeLimit("si_timeLimit", "10", 0x21482, "time limit in minutes", 0.0f, 60.0f);
hxCVar si_teamDamage("si_teamDamage", "0", 0x21481, "enable team damage", CompleteBoolean);
hxCVar si_warmup("si_warmup", "1", 0x21481, "do pre-game warmup", CompleteBoolean);
hxCVar si_usePass("si_usePass", "0", 0x21481, "enable client password checking", CompleteBoolean);
hxCVar si_pure("si_pure", "1", 0x1481, "server is pure and does not allow modified data", CompleteBoolean);
hxCVar si_spectators("si_spectators", "1", 0x21481, "allow spectators or require all clients to play", CompleteBoolean);
hxCVar si_shuffle("si_shuffle", "0", 0x21481, "shuffle teams after each round", CompleteBoolean);
hxCVar si_autobalance("si_autobalance", "1", 0x21481, "maintain even teams", CompleteBoolean);
hxCVar si_entityFilter("si_entityFilter", "", 0x1480, "filter to use when spawning entities");
// The lower bound is 4 seconds, so a countdown of 0 is not a way to skip the warmup; si_warmup is
// the switch for that.
hxCVar si_countDown("si_countDown", "10", 0x1482, "pregame countdown in seconds", 4.0f, 3600.0f);
hxCVar si_weaponStay("si_weaponStay", "0", 0x1481,
                     "cannot pick up weapons you already have (get no ammo from them)", CompleteBoolean);
hxCVar si_deadZonePowerupTime("si_deadZonePowerupTime", "45", 0x1482, "Amount of time the dead zone powerup lasts");
// Starting credits belong between si_buyModeMinCredits and si_buyModeMaxCredits. The defaults
// satisfy this, 0 to 25000 with a start of 1000, but no range is given on any of the three, so a
// change to one should be checked against the others.
hxCVar si_buyModeStartingCredits("si_buyModeStartingCredits", "1000", 0x1482,
                                 "Amount of credits players start with in buying enable games");
hxCVar si_buyModeMaxCredits("si_buyModeMaxCredits", "25000", 0x1482,
                            "Maximum amount of credits in buying enable games");
hxCVar si_buyModeMinCredits("si_buyModeMinCredits", "0", 0x1482, "Minimum amount of credits in buying enable games");
// Counts towards winning in DeadZone, where the zone has to be held for this long. It is separate
// from si_deadZonePowerupTime, which sets how long the powerup lasts and carries no range.
hxCVar si_controlTime("si_controlTime", "120", 0x21482, "Time required to hold the dead zone", 1.0f, 999.0f);
// The tick length follows from this value: 60 gives about 16.7 ms per frame, the lower bound of 30
// gives 33.3 ms and the upper bound of 90 gives 11.1 ms. Anything that counts frames rather than
// milliseconds changes its real duration along with it.
hxCVar si_fps("si_fps", "60", 0x21482, "Server framerate/game tick rate", 30.0f, 90.0f);
// A set bit forbids its vote, so 0 permits every kind listed. To forbid kicking and map changes
// add 16 and 32 and set 48; forbidding all eleven takes 2047. Bit positions are what server
// configurations store, so a new vote belongs at bit 11 (+2048) and existing ones must not be
// renumbered. Voting as a whole is switched by si_allowVoting.
hxCVar si_voteFlags("si_voteFlags", "0", 0x21482,
                    "vote flags. bit mask of votes not allowed on this server\nbit  0 (+1)    restart now\nbit  1 "
                    "(+2)    min players\nbit  2 (+4)    auto balance teams\nbit  3 (+8)    shuffle teams\nbit  4 "
                    "(+16)   kick player\nbit  5 (+32)   change map\nbit  6 (+64)   change gametype\nbit  7 (+128)  "
                    "time limit\nbit  8 (+256)  tourney limit\nbit  9 (+512)  capture limit\nbit 10 (+1024) frag "
                    "limit");
hxCVar si_serverURL("si_serverURL", "", 0x21480, "server information page");
hxCVar si_voiceChat("si_voiceChat", "1", 0xa1481, "enables or disables voice chat through the server", CompleteBoolean);

// Access, relays, downloads and the player's identity.
hxCVar g_privatePassword("g_privatePassword", "", 0x21080,
                         "server-side password to access reserved client slots, clients set privatePassword");
// The client's half of a pair: the server holds the expected text in g_privatePassword and the
// player supplies it here. The same split applies to g_password and password below. The two halves
// carry different flag words, so keep them apart when copying an entry.
hxCVar privatePassword("privatePassword", "", 0x5080, "client password used to access a servers private player slots");
hxCVar g_password("g_password", "", 0x21080, "game password");
hxCVar password("password", "", 0x5080, "client password used when connecting");
// Turns on the use of g_viewerPassword for viewers and repeaters; setting that password alone
// leaves this switch at its default of 0.
hxCVar ri_useViewerPass("ri_useViewerPass", "0", 0x21081,
                        "use g_viewerPassword for viewers/repeaters", CompleteBoolean);
hxCVar g_viewerPassword("g_viewerPassword", "", 0x21080, "password for viewers/repeaters");
// The number of reserved viewer slots, which an administrator sets. ri_numViewers and
// ri_numPrivateViewers below are counts of slots in use and have a different flag word for that
// reason's sake alone as far as the declarations differ.
hxCVar ri_privateViewers("ri_privateViewers", "0", 0x1021082, "number of private viewer slots");
hxCVar g_privateViewerPassword("g_privateViewerPassword", "", 0x21080, "privatePassword for private viewer slots");
hxCVar g_repeaterPassword("g_repeaterPassword", "", 0x21080, "privatePassword for repeaters");
hxCVar ri_numViewers("ri_numViewers", "0", 0x1011082, "number of viewer slots in use");
hxCVar ri_numPrivateViewers("ri_numPrivateViewers", "0", 0x1011082, "number of private viewer slots in use");
hxCVar ri_name("ri_name", "", 0x21080, "override the server's si_name with this for relays");
hxCVar g_noTVChat("g_noTVChat", "0", 0x21081, "Server enable/disable flag for viewer chat on ZVTV", CompleteBoolean);
hxCVar g_spectatorChat("g_spectatorChat", "0", 0x21081, "let spectators talk to everyone during game", CompleteBoolean);
// Despite the "Only" in the name this is a level and not a switch: 1 covers repeaters, 2 covers
// repeaters and viewers. That is why it is declared with a numeric flag word and has no boolean
// completion.
hxCVar g_repeaterReliableOnly("g_repeaterReliableOnly", "1", 0x21082,
                              "send unreliable messages reliably. 1: to repeaters 2: to repeaters and viewers");
// Holds the script's name without its extension: the default "mapcycle" refers to
// mapcycle.scriptcfg.
hxCVar g_mapCycle("g_mapCycle", "mapcycle", 0x21080,
                  "map cycling script for multiplayer games - see mapcycle.scriptcfg");
// At least 2 seconds, so the scores cannot be skipped altogether by setting 0; the top of the
// range, 3600, is one hour.
hxCVar g_gameReviewPause("g_gameReviewPause", "30", 0x21882,
                         "scores review time in seconds (at end game)", 2.0f, 3600.0f);
hxCVar g_gamelog("g_gamelog", "0", 0x1081, "enables game logging", CompleteBoolean);
// The mode decides which other variables matter. Mode 1 sends the player to si_serverURL. Modes 2
// and 3 fetch the pak files, with net_serverDlTable naming those on offer, and in mode 3 a
// net_serverDlBaseURL takes the place of the built-in server's own address.
hxCVar net_serverDownload("net_serverDownload", "0", 0x21082,
                          "enable server download redirects. 0: off 1: client exits and opens si_serverURL in web "
                          "browser 2: client downloads pak files from an URL and connects again 3: client downloads "
                          "pak files from built-in http server and connects again. See net_serverDl* cvars for "
                          "configuration");
hxCVar net_serverDlBaseURL("net_serverDlBaseURL", "", 0x21080,
                           "base URL for the download redirection.  also overrides the URL when net_serverDownload "
                           "is set to 3 (built-in HTTP server).");
// Names are separated by semicolons, and a lone * stands for every pak, so a server need not keep
// the list up to date by hand.
hxCVar net_serverDlTable("net_serverDlTable", "", 0x21080,
                         "pak names for which download is provided, seperated by ; - use a * to mark all paks");
hxCVar g_voiceChatDebug("g_voiceChatDebug", "0", 0x5082, "display info on voicechat net traffic");
hxCVar ui_name("ui_name", "Player", 0x621280, "player name");
// Held to the entries of teams, so a misspelt "Vornac" becomes "Marine", the first of them, and
// not an unknown team. The completion uses teamNames, a different array that must offer the same
// names.
hxCVar ui_team("ui_team", "Marine", 0x21280, "player team", teams, CompleteStringList<teamNames>);
// Three model settings work side by side: this one is the general choice, while ui_model_marine
// and ui_model_vornak apply to the player's side in team games. A blank text is a valid value in
// each and selects the default model.
hxCVar ui_model("ui_model", "", 0x21280, "player model, blank uses default model");
hxCVar ui_model_backup("ui_model_backup", "", 0x1280, "player model backup");
hxCVar ui_model_marine("ui_model_marine", "", 0x21280,
                       "player model used on marine team in team games, blank uses default model");
hxCVar ui_model_vornak("ui_model_vornak", "", 0x21280,
                       "player model used on vornak team in team games, blank uses default model");
hxCVar ui_clan("ui_clan", "", 0x621280, "player clan");
// One string with three numbers separated by spaces: hue, saturation, value. The default has hue
// 120, which is green, at saturation 0.6 and full value; in RGB that is (0.4, 1.0, 0.4), a light
// green. The value part is documented from 0.75 upwards, so a tint cannot be made dark.
hxCVar ui_hitscanTint("ui_hitscanTint", "120.0 0.6 1.0", 0x21280,
                      "a tint applied to select hitscan effects.  Specified as a value in HSV color space. Hue "
                      "[0.0-360.0] Saturation [0.0-1.0] Value [0.75-1.0]");
hxCVar ui_autoSwitch("ui_autoSwitch", "1", 0x21281, "auto switch weapon", CompleteBoolean);
hxCVar ui_autoReload("ui_autoReload", "1", 0x21281, "auto reload weapon", CompleteBoolean);
hxCVar ui_showGun("ui_showGun", "1", 0x21281, "show gun", CompleteBoolean);
// Text and not a 0/1 switch, so code must compare it with the exact words. No value list is
// passed, just a completion, so unlike ui_team this declaration does not replace a stray text with
// a default. ui_spectate below works the same way.
hxCVar ui_ready("ui_ready", "Not Ready", 0x1280, "player is ready to start playing", CompleteStringList<readyNames>);
hxCVar ui_spectate("ui_spectate", "Play", 0x1280, "play or spectate", CompleteStringList<spectateNames>);
hxCVar ui_chat("ui_chat", "0", 0x13281, "player is chatting", CompleteBoolean);
hxCVar ui_handicap("ui_handicap", "100", 0x21282, "player damage output handicap");
hxCVar gui_ui_name("gui_ui_name", "", 0x5080, "copy-over cvar for ui_name");
hxCVar hud_showSpeed("hud_showSpeed", "0", 0x21081,
                     "Show player's movement speed, measured in Units Per Second.", CompleteBoolean);
hxCVar hud_showInput("hud_showInput", "0", 0x21081,
                     "When set to 1, shows the players movement controls on the HUD", CompleteBoolean);
// Two numbers in one string, x then y. Both have to be written when either changes: "580 120"
// moves the display down and leaves x as it is.
hxCVar hud_inputPosition("hud_inputPosition", "580 90", 0x21080, "Input display position (x y)");
// Three components from 0 to 1, so the default "1 0 0" is pure red and a byte-style "255 0 0" is
// out of range. g_crosshairColor takes four numbers, so the two strings are not interchangeable.
hxCVar hud_inputColor("hud_inputColor", "1 0 0", 0x21080, "Input display color (r g b, range 0 to 1)");
hxCVar g_forceModel("g_forceModel", "", 0x21080,
                    "Locally forces all players to this model in non-team gameplay modes.  See g_forceVornakModel, "
                    "g_forceMarineModel.  listModels to list available models", CompletePlayerModel<true, true>);
// The two template arguments choose which side's models are offered: the first stands for Vornak
// and the second for Marine, as a comparison with g_forceMarineModel's <false, true> shows.
// g_forceModel passes true for both because it serves the modes without teams.
hxCVar g_forceVornakModel("g_forceVornakModel", "", 0x21080,
                          "Locally forces Vornak team players to this model in team gameplay modes.  See "
                          "g_forceModel.  listModels to list available models", CompletePlayerModel<true, false>);
hxCVar g_forceMarineModel("g_forceMarineModel", "", 0x21080,
                          "Locally forces Marine team players to this model in team gameplay modes.  See "
                          "g_forceModel.  listModels to list available models", CompletePlayerModel<false, true>);

// Player movement.
hxCVar pm_jumpheight("pm_jumpheight", "48", 0x101884, "approximate hieght the player can jump");
hxCVar pm_stepsize("pm_stepsize", "16", 0x101884, "maximum height the player can step up without jumping");
// Equal to pm_walkspeed and half of pm_speed by default: 80 against 160. The three are independent
// numbers, so scaling the running speed does not carry the other two along.
hxCVar pm_crouchspeed("pm_crouchspeed", "80", 0x101884, "speed the player can move while crouched");
hxCVar pm_speed("pm_speed", "160", 0x101884, "speed the player can move while running");
hxCVar pm_walkspeed("pm_walkspeed", "80", 0x101884, "speed the player can move while walking");
hxCVar pm_noclipspeed("pm_noclipspeed", "270", 0x101884, "speed the player can move while in noclip");
hxCVar pm_spectatespeed("pm_spectatespeed", "450", 0x101884, "speed the player can move while spectating");
hxCVar pm_spectatebbox("pm_spectatebbox", "32", 0x101884, "size of the spectator bounding box");
// Not a plain switch: 0 keeps the bounding box, 1 selects the cylinder approximation and 3 or more
// sets the number of sides, so 8 gives an eight-sided shape. Code must test the number and not
// just whether it is nonzero.
hxCVar pm_usecylinder("pm_usecylinder", "1", 0x121882,
                      "use a cylinder approximation instead of a bounding box for player collision detection (>= 3 - "
                      "custom number of sides)");
// Negative is up, so this minimum is the limit for looking up and pm_maxviewpitch the limit for
// looking down. The defaults allow a sweep of 178, stopping one short of vertical at either end.
hxCVar pm_minviewpitch("pm_minviewpitch", "-89", 0x101884, "amount player's view can look up (negative values are up)");
hxCVar pm_maxviewpitch("pm_maxviewpitch", "89", 0x101884, "amount player's view can look down");
hxCVar pm_stamina("pm_stamina", "24", 0x101884, "length of time player can run");
hxCVar pm_staminathreshold("pm_staminathreshold", "45", 0x101884,
                           "when stamina drops below this value, player gradually slows to a walk");
// With the default pm_stamina of 24, an empty supply takes 24 / 0.75 = 32 to refill, in the same
// unit of time. A larger rate shortens the wait, and a rate of 0 has no refill time at all.
hxCVar pm_staminarate("pm_staminarate", "0.75", 0x101884,
                      "rate that player regains stamina. divide pm_stamina by this value to determine how long it "
                      "takes to fully recharge.");
// The heights come in pairs of box and view, and the view belongs inside its box. By default the
// eye is 9 units under the top when standing (77 and 68), 17 when crouched (49 and 32) and 10 when
// dead (20 and 10). Lowering a box height without its partner can put the eye above the player's
// collision shape.
hxCVar pm_normalheight("pm_normalheight", "77", 0x101884, "height of player's bounding box while standing");
hxCVar pm_crouchheight("pm_crouchheight", "49", 0x101884, "height of player's bounding box while crouched");
hxCVar pm_crouchviewheight("pm_crouchviewheight", "32", 0x101884, "height of player's view while crouched");
hxCVar pm_normalviewheight("pm_normalviewheight", "68", 0x101884, "height of player's view while standing");
hxCVar pm_deadheight("pm_deadheight", "20", 0x101884, "height of player's bounding box while dead");
hxCVar pm_deadviewheight("pm_deadviewheight", "10", 0x101884, "height of player's view while dead");
hxCVar pm_crouchrate("pm_crouchrate", "0.87", 0x101884,
                     "time it takes for player's view to change from standing to crouching");
// The full width, not a half extent: with the default of 32, a box centred on the player reaches
// 16 units to each side.
hxCVar pm_bboxwidth("pm_bboxwidth", "32", 0x101884, "x/y size of player's bounding box");
hxCVar pm_air("pm_air", "1800", 0x1882,
              "how long in milliseconds the player can go without air before he starts taking damage");
hxCVar pm_acceloverride("pm_acceloverride", "0", 0x1084, "Adjust the player acceleration.");
// The default is -1 here and 0 for pm_acceloverride, so the two are not reset with the same
// number. Writing 0 is a different setting from restoring the default.
hxCVar pm_frictionoverride("pm_frictionoverride", "-1", 0x1084, "Adjust the player friciton.");
hxCVar pm_forcespectatormove("pm_forcespectatormove", "0", 0x1084, "Force the player to move like a spectator (fly).");
hxCVar pm_slidevelocity("pm_slidevelocity", "1", 0x1881,
                        "what to do with velocity when hitting a surface at an angle. 0: use horizontal speed, 1: "
                        "keep some of the impact speed to push along the slide", CompleteBoolean);
// Matters while pm_slidevelocity is 1. The default of 0.09 is far below 1 and so on the fast side;
// values from 1 up to the limit of 4 bring the slide closer to what pm_slidevelocity 0 gives.
hxCVar pm_powerslide("pm_powerslide", "0.09", 0x1884,
                     "adjust the push when pm_slidevelocity == 1, set power < 1 -> more speed, > 1 -> closer to "
                     "pm_slidevelocity 0", 0.0f, 4.0f);
hxCVar pm_crouchbob("pm_crouchbob", "0.5", 0x105884, "bob much faster when crouched");
hxCVar pm_walkbob("pm_walkbob", "0.3", 0x105884, "bob slowly when walking");
hxCVar pm_runbob("pm_runbob", "0.4", 0x105884, "bob faster when running");
hxCVar pm_runpitch("pm_runpitch", "0.002", 0x105884, "");
hxCVar pm_runroll("pm_runroll", "0.005", 0x105884, "");
hxCVar pm_bobup("pm_bobup", "0.005", 0x105884, "");
hxCVar pm_bobpitch("pm_bobpitch", "0.002", 0x105884, "");
hxCVar pm_bobroll("pm_bobroll", "0.002", 0x5884, "");
hxCVar pm_thirdPersonRange("pm_thirdPersonRange", "80", 0x101084, "camera distance from player in 3rd person");
hxCVar pm_thirdPersonHeight("pm_thirdPersonHeight", "0", 0x101084,
                            "height of camera from normal view height in 3rd person");
// The angle, pm_thirdPersonRange and pm_thirdPersonHeight place the camera together. The defaults
// put it 80 units directly behind the player at normal view height; an angle of 90 with the same
// range places it 80 units to the side.
hxCVar pm_thirdPersonAngle("pm_thirdPersonAngle", "0", 0x101084,
                           "direction of camera from player in 3rd person in degrees (0 = behind player, 180 = in "
                           "front)");
hxCVar pm_thirdPersonClip("pm_thirdPersonClip", "1", 0x1081,
                          "clip third person view into world space", CompleteBoolean);
hxCVar pm_thirdPerson("pm_thirdPerson", "0", 0x1081, "enables third person view", CompleteBoolean);
hxCVar pm_thirdPersonDeath("pm_thirdPersonDeath", "0", 0x1081,
                           "enables third person view when player dies", CompleteBoolean);
// The bounds appear twice, as numbers for the variable and as template arguments for the
// completion. The compiler does not compare them, so adding a mode means changing both, along with
// the help text. The same holds for the other variables that use CompleteIntegerRange.
hxCVar pm_modelView("pm_modelView", "0", 0x1882,
                    "draws camera from POV of player model (1 = always, 2 = when dead)",
                    0.0f, 2.0f, CompleteIntegerRange<0, 2>);
// A percentage: 100 leaves the look speed unchanged while zoomed and 50 halves it. pm_isZoomed
// below is state and not a preference, holding the slow speed when it is nonzero.
hxCVar pm_zoomedSlow("pm_zoomedSlow", "100", 0x125082, "Slow look speed while zoomed 0..100% of speed");
hxCVar pm_isZoomed("pm_isZoomed", "0", 0x105082, "if nonzero, is the slow speed");
hxCVar pm_vehicleCameraSnap("pm_vehicleCameraSnap", "1", 0x21084, "");
hxCVar pm_vehicleCameraMinDist("pm_vehicleCameraMinDist", "300", 0x21084, "");
hxCVar pm_vehicleCameraSpeedScale("pm_vehicleCameraSpeedScale", "0.5", 0x21084, "");
hxCVar pm_vehicleCameraScaleMax("pm_vehicleCameraScaleMax", "300", 0x21084, "");
hxCVar pm_vehicleSoundLerpScale("pm_vehicleSoundLerpScale", "10", 0x21084, "");

// Network prediction and the client's view.
hxCVar net_clientShowSnapshot("net_clientShowSnapshot", "0", 0x1082, "", 0.0f, 3.0f, CompleteIntegerRange<0, 3>);
hxCVar net_clientShowSnapshotRadius("net_clientShowSnapshotRadius", "128", 0x1084, "");
// Time and not frames: at the default si_fps of 60, 1000 ms is 60 game frames of prediction, and
// at 30 it is 30 frames.
hxCVar net_clientMaxPrediction("net_clientMaxPrediction", "1000", 0x500a,
                               "maximum number of milliseconds a client can predict ahead of server.");
hxCVar net_clientLagOMeter("net_clientLagOMeter", "0", 0x25081, "draw prediction graph", CompleteBoolean);
hxCVar net_clientLagOMeterResolution("net_clientLagOMeterResolution", "16", 0x25082,
                                     "resolution for predict ahead graph (upper part of lagometer)", 1.0f, 100.0f);
hxCVar net_clientPredictGUI("net_clientPredictGUI", "1", 0x1081,
                            "test guis in networking without prediction", CompleteBoolean);
// A level with more than two settings: 1 limits the warning to the ClientStale call and anything
// above 1 warns every time, hence no boolean completion.
hxCVar net_warnStale("net_warnStale", "1", 0x5082,
                     "Warn stale entity occurences on network client - == 1: only on ClientStale call, > 1 all times");
hxCVar net_clientPredictWeaponSwitch("net_clientPredictWeaponSwitch", "1", 0x21081,
                                     "predict weapon switches locally (most noticeable on high ping servers)",
                                     CompleteBoolean);
// The time over which a wrong prediction is blended out. A larger value hides the correction
// better but shows a position that is off for longer; 0 leaves no time for a fade.
hxCVar net_predictionErrorDecay("net_predictionErrorDecay", "112", 0x5084,
                                "time in milliseconds it takes to fade away prediction errors", 0.0f, 200.0f);
// Takes a client number, and 0 is one of them, so "none" has to be -1. Setting 0 selects the first
// client and does not turn the display off.
hxCVar net_showPredictionError("net_showPredictionError", "-1", 0x5082,
                               "show prediction errors for the given client", -1.0f, 32.0f);
hxCVar g_predictedProjectiles("g_predictedProjectiles", "0", 0x21081,
                              "predict projectiles on the client", CompleteBoolean);
hxCVar g_playerLean("g_playerLean", "1", 0x21084, "scale down or disable client-side player lean");
hxCVar g_muzzleFlash("g_muzzleFlash", "1", 0x21081, "show muzzle flashes", CompleteBoolean);
hxCVar g_projectileLights("g_projectileLights", "1", 0x21081, "show dynamic lights on projectiles", CompleteBoolean);
hxCVar g_doubleVision("g_doubleVision", "1", 0x21081, "show double vision when taking damage", CompleteBoolean);
hxCVar g_decals("g_decals", "1", 0x21081, "show decals such as bullet holes", CompleteBoolean);
hxCVar g_nailTrail("g_nailTrail", "1", 0x21081, "show smoke trails on nail projectiles", CompleteBoolean);
hxCVar g_grenadeTrail("g_grenadeTrail", "1", 0x21081, "show smoke trails on grenade projectiles", CompleteBoolean);
hxCVar g_rocketTrail("g_rocketTrail", "1", 0x21081, "show smoke trails on rocket projectiles", CompleteBoolean);
hxCVar g_railTrail("g_railTrail", "1", 0x21081, "show spiral fx on rail trail", CompleteBoolean);
hxCVar g_napalmTrail("g_napalmTrail", "1", 0x21081, "show fiery trails on napalm projectiles", CompleteBoolean);
hxCVar g_showPlayerShadow("g_showPlayerShadow", "0", 0x21081, "enables shadow of player model", CompleteBoolean);
hxCVar g_skipPlayerShadowsMP("g_skipPlayerShadowsMP", "0", 0x21081,
                             "disables all player shadows in multiplayer", CompleteBoolean);
hxCVar g_skipItemShadowsMP("g_skipItemShadowsMP", "0", 0x21081,
                           "disables all item shadows in multiplayer", CompleteBoolean);
hxCVar g_simpleItems("g_simpleItems", "0", 0x21081,
                     "render icon representations of items instead of the actual model", CompleteBoolean);
hxCVar g_showHud("g_showHud", "1", 0x21081, "", CompleteBoolean);
hxCVar g_showProjectilePct("g_showProjectilePct", "0", 0x21081,
                           "enables display of player hit percentage", CompleteBoolean);
// 0 disables the brass altogether, so it is a special value and not just a very short time.
hxCVar g_brassTime("g_brassTime", "1", 0x21084,
                   "amount of time brass should stay in the world before dissapearing, set to 0 to disable brass");
hxCVar g_gunX("g_gunX", "0", 0x21084, "");
hxCVar g_gunY("g_gunY", "0", 0x21084, "");
hxCVar g_gunZ("g_gunZ", "0", 0x21084, "");
hxCVar g_weaponFovEffect("g_weaponFovEffect", "0", 0x21081,
                         "Adjusts the position of the weapon model with increased fov", CompleteBoolean);
hxCVar g_viewNodalX("g_viewNodalX", "0", 0x1084, "");
hxCVar g_viewNodalZ("g_viewNodalZ", "0", 0x1084, "");
hxCVar g_fov("g_fov", "90", 0x21084, "");
hxCVar g_skipViewEffects("g_skipViewEffects", "0", 0x1081, "skip damage and other view effects", CompleteBoolean);
hxCVar g_mpWeaponAngleScale("g_mpWeaponAngleScale", "0", 0x1084, "Control the weapon sway in MP");
// The bounds hold the size between 16 and 48, while the sizes meant for use go in steps of 8. A
// value such as 20 lies inside the range without being one of the five in the help text.
hxCVar g_crosshairSize("g_crosshairSize", "32", 0x21082, "crosshair size: 16,24,32,40,48", 16.0f, 48.0f);
hxCVar g_crosshairColor("g_crosshairColor", "1 1 1 1", 0x21080, "sets the combat crosshair color");
hxCVar g_crosshairCustom("g_crosshairCustom", "0", 0x21080, "sets the custom combat crosshair");
hxCVar g_crosshairCustomFile("g_crosshairCustomFile", "0", 0x21080, "stores the custom crosshair's filename");
hxCVar g_crosshairCharInfoFar("g_crosshairCharInfoFar", "1", 0x1081,
                              "instead of a green crosshair from far away, full character info always draws",
                              CompleteBoolean);
hxCVar g_showHudPopups("g_showHudPopups", "1", 0x21081,
                       "displays objective and database popups on the hud", CompleteBoolean);
hxCVar g_gunPitch("g_gunPitch", "0", 0x1084, "");
hxCVar g_gunYaw("g_gunYaw", "0", 0x1084, "");
hxCVar g_gunRoll("g_gunRoll", "0", 0x1084, "");
hxCVar g_gunViewStyle("g_gunViewStyle", "0", 0x25082, "style presets\n0 = KT style\n1 = Shouldered style\n");
// The interval in which a second announcer sound is dropped: with 1000, one that comes 400 ms
// after the last is not played.
hxCVar g_announcerDelay("g_announcerDelay", "1000", 0x21020,
                        "no more than one announcer sound will be played in this many ms");
hxCVar r_fixedHorizFOV("r_fixedHorizFOV", "0", 0x1011,
                       "vertical stretch for letterboxed cinematics authored for 4:3 aspect", CompleteBoolean);
hxCVar g_earthorvan("g_earthorvan", "1", 0x1000, "controls earthorvan effect");

// Game rules, single player and variables shared with the engine.
hxCVar developer("developer", "0", 0x1081, "", CompleteBoolean);
hxCVar com_forceGenericSIMD("com_forceGenericSIMD", "0", 0x1009,
                            "force generic platform independent SIMD", CompleteBoolean);
hxCVar g_cinematic("g_cinematic", "1", 0x1081,
                   "skips updating entities that aren't marked 'cinematic' '1' during cinematics", CompleteBoolean);
// A limit on game time, so a cinematic that never ends cannot hold the skip in an endless loop.
// The default of 600 seconds lets ten minutes of game time run; a longer cinematic needs a higher
// value, up to the bound of one hour.
hxCVar g_cinematicMaxSkipTime("g_cinematicMaxSkipTime", "600", 0x1084,
                              "# of seconds to allow game to run when skipping cinematic.  prevents lock-up when "
                              "cinematic doesn't end.", 0.0f, 3600.0f);
hxCVar g_monsters("g_monsters", "1", 0x1081, "", CompleteBoolean);
hxCVar g_knockback("g_knockback", "1000", 0x1082, "");
hxCVar g_skill("g_skill", "1", 0x1082, "difficulty level", 0.0f, 3.0f);
hxCVar g_nightmare("g_nightmare", "0", 0x21081, "if nightmare mode is allowed", CompleteBoolean);
// Singleplayer and multiplayer have separate gravities, and the same jump height needs a different
// launch speed under each. From v = sqrt(2 * g * h), the default pm_jumpheight of 48 takes about
// 320 units per second at 1066 and about 277 at 800. Tune both variables when a change is meant
// for both kinds of game.
hxCVar g_gravity("g_gravity", "1066", 0x1084, "singleplayer gravity");
hxCVar g_mp_gravity("g_mp_gravity", "800", 0x1084, "multiplayer gravity");
hxCVar g_skipFX("g_skipFX", "0", 0x1081, "", CompleteBoolean);
hxCVar g_skipParticles("g_skipParticles", "0", 0x1081, "", CompleteBoolean);
// Written as a fraction although the help speaks of a percentage: at 0.66667, armor takes about 20
// of 30 points of damage and 10 remain. Entering 66 would not mean 66 percent. The multiplayer
// variable below is separate and needs its own change.
hxCVar g_armorProtection("g_armorProtection", "0.66667", 0x21084, "armor takes this percentage of damage");
hxCVar g_armorProtectionMP("g_armorProtectionMP", "0.66667", 0x21084, "armor takes this percentage of damage in mp");
hxCVar g_useDynamicProtection("g_useDynamicProtection", "1", 0x21081,
                              "scale damage and armor dynamically to keep the player alive more often",
                              CompleteBoolean);
// Works with the next two: how often health is taken, how much each time and where it stops. From
// 100 health, steps of 5 down to the limit of 25 make 15 steps.
hxCVar g_healthTakeTime("g_healthTakeTime", "5", 0x21082, "how often to take health in nightmare mode");
hxCVar g_healthTakeAmt("g_healthTakeAmt", "5", 0x21082, "how much health to take in nightmare mode");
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

// Debug drawing and diagnostics.
hxCVar g_disasm("g_disasm", "0", 0x1081,
                "disassemble script into base/script/disasm.txt on the local drive when script is compiled",
                CompleteBoolean);
// Declared with the others rather than at the first frame build: a handle made after the list
// is registered is not in it, and its completion would outlive the module's unload.
hxCVar r_showSkel("r_showSkel", "0", 0x1012,
                  "draw the skeleton when model animates, 1 = draw model with skeleton, 2 = draw skeleton only, 3 = draw joints only",
                  0.0f, 3.0f, CompleteIntegerRange<0, 3>);
hxCVar g_debugBounds("g_debugBounds", "0", 0x1081, "checks for models with bounds > 2048", CompleteBoolean);
// Expects an entity number. 0 is a number an entity can have, so -1 is the value for off, and
// resetting this to 0 would not disable the display.
hxCVar g_debugAnim("g_debugAnim", "-1", 0x1082,
                   "displays information on which animations are playing on the specified entity number.  set to -1 "
                   "to disable.");
hxCVar g_debugMove("g_debugMove", "0", 0x1081, "", CompleteBoolean);
hxCVar g_debugDamage("g_debugDamage", "0", 0x1081, "", CompleteBoolean);
hxCVar g_debugWeapon("g_debugWeapon", "0", 0x1081, "", CompleteBoolean);
hxCVar g_debugScript("g_debugScript", "0", 0x1081, "", CompleteBoolean);
hxCVar g_debugMover("g_debugMover", "0", 0x1081, "", CompleteBoolean);
hxCVar g_debugTriggers("g_debugTriggers", "0", 0x1081, "", CompleteBoolean);
// Holds a state's name and not a number, with * matching all of them, so it carries the flag word
// of the text variables around it.
hxCVar g_debugCinematic("g_debugCinematic", "0", 0x1080, "set to the name of the state you want to debug or * for all");
hxCVar g_debugState("g_debugState", "0", 0x1080, "");
hxCVar g_showPVS("g_showPVS", "0", 0x1082, "", 0.0f, 2.0f);
hxCVar g_showTargets("g_showTargets", "0", 0x1081,
                     "draws entities and thier targets.  hidden entities are drawn grey.", CompleteBoolean);
hxCVar g_showTriggers("g_showTriggers", "0", 0x1081,
                      "draws trigger entities (orange) and thier targets (green).  disabled triggers are drawn grey.",
                      CompleteBoolean);
hxCVar g_showCollisionWorld("g_showCollisionWorld", "0", 0x1081, "", CompleteBoolean);
// Shares g_maxShowDistance with the collision world display: models beyond that distance are not
// drawn. If nothing appears, the distance of 128 may be too short, but raising it above 512 costs
// a lot of frame time.
hxCVar g_showCollisionModels("g_showCollisionModels", "0", 0x1082,
                             "0 = off, 1 = draw collision models, 2 = only draw player collision models.  "
                             "g_maxShowDistance controls distance.");
hxCVar g_showCollisionTraces("g_showCollisionTraces", "0", 0x1082, "", 0.0f, 2.0f);
hxCVar g_showClipSectors("g_showClipSectors", "0", 0x1081, "", CompleteBoolean);
hxCVar g_showClipSectorFilter("g_showClipSectorFilter", "0", 0x1080, "");
hxCVar g_showAreaClipSectors("g_showAreaClipSectors", "0", 0x1084, "");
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
// A threshold in milliseconds, with 0 meaning off. At 5, an entity that thinks for 7 ms is
// reported and one that takes 3 ms is not.
hxCVar g_timeEntities("g_timeEntities", "0", 0x1084,
                      "when non-zero, shows entities whose think functions exceeded the # of milliseconds specified");
hxCVar g_showFrameCmds("g_showFrameCmds", "0", 0x1081, "displays frame commands as they are executed", CompleteBoolean);
hxCVar g_showGodDamage("g_showGodDamage", "0", 0x1081,
                       "displays the amount of damage taken while in god mode on the hud", CompleteBoolean);
hxCVar g_debugVehicle("g_debugVehicle", "0", 0x1082, "");
hxCVar g_debugVehicleDriver("g_debugVehicleDriver", "0", 0x1082, "enables debug features for the func_vehicle_driver");
hxCVar g_debugVehicleAI("g_debugVehicleAI", "0", 0x1082, "enables debug features for the vehicle ai system");
hxCVar g_showRange("g_showRange", "0", 0x3081,
                   "shows the range from the player to the first collision under the players crosshair",
                   CompleteBoolean);
// The page numbers run from 0 to 10 and then jump to 32, so no simple range is declared for them.
// A new page needs an unused number and a line in the help text, which is the one list of pages a
// user sees.
hxCVar g_showDebugHud("g_showDebugHud", "0", 0x1082,
                      "displays the debug hud\n0  = off\n1  = player\n2  = physics\n3  = AI\n4  = vehicle\n5  = "
                      "performance\n6  = effects\n7  = map information\n8  = AI performance\n9  = MP\n10 = Sound\n32 "
                      "= scratch\n");
hxCVar cl_showEntityInfo("cl_showEntityInfo", "0", 0x1081, "", CompleteBoolean);
hxCVar g_keepEntityStats("g_keepEntityStats", "0", 0x3081, "keep track of entity usage stats", CompleteBoolean);

// Tests, editing and performance tests.
hxCVar g_testHealthVision("g_testHealthVision", "0", 0x1084, "");
// The mode numbers are matched by position in the help text and bounded at 8 in both the range and
// the completion. A ninth mode needs all three changed. g_editEntityDistance and
// g_editEntityTextDistance set how far away entities are displayed.
hxCVar g_editEntityMode("g_editEntityMode", "0", 0x1082,
                        "0 = off\n1 = lights\n2 = sounds\n3 = articulated figures\n4 = particle systems\n5 = "
                        "monsters\n6 = entity names\n7 = entity models\n8 = effects",
                        0.0f, 8.0f, CompleteIntegerRange<0, 8>);
hxCVar g_editEntityDistance("g_editEntityDistance", "512", 0x21080, "range to display entities to edit");
// Half of g_editEntityDistance by default, so an entity 400 units away is shown without its text
// and one at 200 is shown with it. Keep it at or below the other distance, since text for an
// undisplayed entity serves no purpose.
hxCVar g_editEntityTextDistance("g_editEntityTextDistance", "256", 0x21080,
                                "range to display entities to edit text information");
hxCVar g_testCTF("g_testCTF", "0", 0x3081, "", CompleteBoolean);
hxCVar g_dragEntity("g_dragEntity", "0", 0x1081,
                    "allows dragging physics objects around by placing the crosshair over them and holding the fire "
                    "button", CompleteBoolean);
hxCVar g_dragDamping("g_dragDamping", "0.5", 0x1084, "");
hxCVar g_dragShowSelection("g_dragShowSelection", "0", 0x1081, "", CompleteBoolean);
// Takes a number, while g_currentPlayback holds the name of the playback to show. Both are needed
// for something to appear.
hxCVar g_showPlayback("g_showPlayback", "0", 0x1082, "show g_currentPlayback");
hxCVar g_currentPlayback("g_currentPlayback", "", 0x1080, "name of playback shown by g_showPlayback");
hxCVar g_recordPlayback("g_recordPlayback", "0", 0x5082, "record the player movement in a playback");
hxCVar g_playPlayback("g_playPlayback", "0", 0x5082, "plays the current playback in a camera path");
hxCVar g_testModelRotate("g_testModelRotate", "0", 0x1080, "test model rotation speed");
hxCVar g_testPostProcess("g_testPostProcess", "", 0x1080, "name of material to draw over screen");
// Modes 3 and 5 step frame by frame and the others play. The bounds of 0 to 5 are repeated in the
// completion, so extend both when adding a mode.
hxCVar g_testModelAnimate("g_testModelAnimate", "0", 0x1082,
                          "test model animation,\n0 = cycle anim with origin reset\n1 = cycle anim with fixed "
                          "origin\n2 = cycle anim with continuous origin\n3 = frame by frame with continuous "
                          "origin\n4 = play anim once\n5 = frame by frame with fixed origin",
                          0.0f, 5.0f, CompleteIntegerRange<0, 5>);
hxCVar g_testModelBlend("g_testModelBlend", "0", 0x1082, "number of frames to blend");
hxCVar g_testDeath("g_testDeath", "0", 0x1081, "", CompleteBoolean);
hxCVar g_testScoreboard("g_testScoreboard", "0", 0x1082, "number of clients to test in the scoreboard gui");
hxCVar g_testPlayer("g_testPlayer", "", 0x1080, "test player classname");
hxCVar g_exportMask("g_exportMask", "", 0x1080, "");
hxCVar g_forceUndying("g_forceUndying", "0", 0x1081, "forces undying state", CompleteBoolean);
// The g_perfTest_ switches each leave out one kind of work so that its cost can be read from the
// difference in frame time. They change what happens in the game as well: hitscans stop at 2048
// units, projectiles vanish, AI stays put. Keep their defaults at 0, and change one at a time for
// a measurement that can be attributed.
hxCVar g_perfTest_weaponNoFX("g_perfTest_weaponNoFX", "0", 0x1081,
                             "no muzzle flash, brass eject, muzzle fx, tracers, impact fx, blood decals or blood "
                             "splats (whew!)", CompleteBoolean);
hxCVar g_perfTest_hitscanShort("g_perfTest_hitscanShort", "0", 0x1081, "all hitscans capped at 2048", CompleteBoolean);
hxCVar g_perfTest_hitscanBBox("g_perfTest_hitscanBBox", "0", 0x1081,
                              "all hitscans vs bbox, not rendermodel", CompleteBoolean);
hxCVar g_perfTest_aiStationary("g_perfTest_aiStationary", "0", 0x1081,
                               "ai attempts no combat movement", CompleteBoolean);
hxCVar g_perfTest_aiNoDodge("g_perfTest_aiNoDodge", "0", 0x1081, "ai attempts no dodging", CompleteBoolean);
hxCVar g_perfTest_aiNoRagdoll("g_perfTest_aiNoRagdoll", "0", 0x1081, "ai does not ragdoll", CompleteBoolean);
hxCVar g_perfTest_aiNoObstacleAvoid("g_perfTest_aiNoObstacleAvoid", "0", 0x1081,
                                    "ai does not attempt obstacle avoidance", CompleteBoolean);
hxCVar g_perfTest_aiUndying("g_perfTest_aiUndying", "0", 0x1081, "makes all AI undying", CompleteBoolean);
hxCVar g_perfTest_aiNoVisTrace("g_perfTest_aiNoVisTrace", "0", 0x1081, "ai does no vis traces", CompleteBoolean);
hxCVar g_perfTest_noJointTransform("g_perfTest_noJointTransform", "0", 0x1081,
                                   "all joint transforms return origin", CompleteBoolean);
hxCVar g_perfTest_noPlayerFocus("g_perfTest_noPlayerFocus", "0", 0x1081,
                                "doesn't do player focus traces/logic", CompleteBoolean);
hxCVar g_perfTest_noProjectiles("g_perfTest_noProjectiles", "0", 0x1081,
                                "all projectiles are removed instantly", CompleteBoolean);

// AI and navigation.
hxCVar ai_debugScript("ai_debugScript", "-1", 0x1082, "displays script calls for the specified monster entity number");
hxCVar ai_debugMove("ai_debugMove", "0", 0x1081, "draws movement information for monsters", CompleteBoolean);
hxCVar ai_debugTrajectory("ai_debugTrajectory", "0", 0x1081, "draws trajectory tests for monsters", CompleteBoolean);
hxCVar ai_debugTactical("ai_debugTactical", "0", 0x1080, "draws tactical information for monsters");
hxCVar ai_debugHelpers("ai_debugHelpers", "0", 0x1080, "draws ai helpers");
hxCVar ai_debugFilterString("ai_debugFilterString", "", 0x1080, "see ai_debugFilter");
hxCVar ai_testPredictPath("ai_testPredictPath", "0", 0x1081, "", CompleteBoolean);
hxCVar ai_showCombatNodes("ai_showCombatNodes", "0", 0x1081, "draws attack cones for monsters", CompleteBoolean);
hxCVar ai_showPaths("ai_showPaths", "0", 0x1081, "draws path_* entities", CompleteBoolean);
// The middle value, 1, draws for monsters, and 2 adds the obstacles for the player, so code should
// compare levels and not treat the variable as a switch.
hxCVar ai_showObstacleAvoidance("ai_showObstacleAvoidance", "0", 0x1082,
                                "draws obstacle avoidance information for monsters.  if 2, draws obstacles for "
                                "player, as well", 0.0f, 2.0f, CompleteIntegerRange<0, 2>);
hxCVar ai_blockedFailSafe("ai_blockedFailSafe", "1", 0x1081, "enable blocked fail safe handling", CompleteBoolean);
hxCVar ai_debugSquad("ai_debugSquad", "0", 0x1081, "draws squad info for allies", CompleteBoolean);
hxCVar ai_debugStealth("ai_debugStealth", "0", 0x1082, "draws suspicion info for enemies");
hxCVar ai_allowTacticalRush("ai_allowTacticalRush", "1", 0x1081,
                            "allows tactical ai to rush an enemy when hurt", CompleteBoolean);
hxCVar ai_speeds("ai_speeds", "0", 0x1081, "", CompleteBoolean);
hxCVar ai_freeze("ai_freeze", "0", 0x1081, "", CompleteBoolean);
hxCVar ai_animShow("ai_animShow", "0", 0x1081, "", CompleteBoolean);
hxCVar ai_showCover("ai_showCover", "0", 0x1082, "");
hxCVar ai_showTacticalFeatures("ai_showTacticalFeatures", "0", 0x1082, "");
hxCVar ai_disableEntTactical("ai_disableEntTactical", "0", 0x1081,
                             "disables tactical points around entities", CompleteBoolean);
// The ai_disable switches are negative: 1 takes a behaviour away and the default of 0 leaves it in
// place. A test written the usual way round would turn attacks off for everyone.
hxCVar ai_disableAttacks("ai_disableAttacks", "0", 0x1081, "disables attack decisions", CompleteBoolean);
hxCVar ai_disableSimpleThink("ai_disableSimpleThink", "0", 0x1081,
                             "disables simple thinking in AI entities", CompleteBoolean);
hxCVar ai_disableCover("ai_disableCover", "0", 0x1081, "disables AI using cover points", CompleteBoolean);
hxCVar ai_useWZMasterMove("ai_useWZMasterMove", "0", 0x1081,
                          "changes AI to use new master move function", CompleteBoolean);
hxCVar ai_allowOldAAS("ai_allowOldAAS", "0", 0x1081,
                      "allows AI to use most recent AAS file, even if it is not up-to-date. Enable only for testing.",
                      CompleteBoolean);
hxCVar ai_debugEyeFocus("ai_debugEyeFocus", "0", 0x1081, "draws eye focus info", CompleteBoolean);
hxCVar ai_playerPushAlways("ai_playerPushAlways", "1", 0x1081,
                           "always allow player to push buddies, unless scripted", CompleteBoolean);
hxCVar aas_test("aas_test", "0", 0x1082, "");
hxCVar aas_showAreas("aas_showAreas", "0", 0x1082, "");
// Has an effect together with aas_showAreas; setting it alone draws no bounds.
hxCVar aas_showAreaBounds("aas_showAreaBounds", "0", 0x1082,
                          "When show areas is on, this draws the bounds of the areas, too...");
hxCVar aas_showPath("aas_showPath", "0", 0x1082, "");
hxCVar aas_showFlyPath("aas_showFlyPath", "0", 0x1082, "");
hxCVar aas_showWallEdges("aas_showWallEdges", "0", 0x1081, "", CompleteBoolean);
hxCVar aas_showHideArea("aas_showHideArea", "0", 0x1082, "");
hxCVar aas_pullPlayer("aas_pullPlayer", "0", 0x1082, "");
hxCVar aas_randomPullPlayer("aas_randomPullPlayer", "0", 0x1081, "", CompleteBoolean);
hxCVar aas_goalArea("aas_goalArea", "0", 0x1082, "");
hxCVar aas_showPushIntoArea("aas_showPushIntoArea", "0", 0x1081, "", CompleteBoolean);
hxCVar aas_showProblemAreas("aas_showProblemAreas", "0", 0x1082, "");
hxCVar aas_showRevReach("aas_showRevReach", "0", 0x1082, "");

// Physics and animation.
hxCVar af_useLinearTime("af_useLinearTime", "1", 0x1081,
                        "use linear time algorithm for tree-like structures", CompleteBoolean);
hxCVar af_useImpulseFriction("af_useImpulseFriction", "0", 0x1081,
                             "use impulse based contact friction", CompleteBoolean);
hxCVar af_useJointImpulseFriction("af_useJointImpulseFriction", "0", 0x1081,
                                  "use impulse based joint friction", CompleteBoolean);
hxCVar af_useSymmetry("af_useSymmetry", "1", 0x1081, "use constraint matrix symmetry", CompleteBoolean);
hxCVar af_skipSelfCollision("af_skipSelfCollision", "0", 0x1081, "skip self collision detection", CompleteBoolean);
hxCVar af_skipLimits("af_skipLimits", "0", 0x1081, "skip joint limits", CompleteBoolean);
hxCVar af_skipFriction("af_skipFriction", "0", 0x1081, "skip friction", CompleteBoolean);
// The default is -1, so that is the value that restores normal behaviour. 0 is a friction value in
// its own right and not a reset.
hxCVar af_forceFriction("af_forceFriction", "-1", 0x1084, "force the given friction value");
hxCVar af_maxLinearVelocity("af_maxLinearVelocity", "128", 0x1084, "maximum linear velocity");
hxCVar af_maxAngularVelocity("af_maxAngularVelocity", "1.57", 0x1084, "maximum angular velocity");
hxCVar af_timeScale("af_timeScale", "1", 0x1084, "scales the time");
hxCVar af_jointFrictionScale("af_jointFrictionScale", "0", 0x1084, "scales the joint friction");
hxCVar af_contactFrictionScale("af_contactFrictionScale", "0", 0x1084, "scales the contact friction");
hxCVar af_highlightBody("af_highlightBody", "", 0x1080, "name of the body to highlight");
// Also supplies the constraint for af_showConstrainedBodies, which shows the two bodies joined by
// the one named here and so depends on this name being set.
hxCVar af_highlightConstraint("af_highlightConstraint", "", 0x1080, "name of the constraint to highlight");
hxCVar af_showTimings("af_showTimings", "0", 0x1081, "show articulated figure cpu usage", CompleteBoolean);
hxCVar af_showConstraints("af_showConstraints", "0", 0x1081, "show constraints", CompleteBoolean);
hxCVar af_showConstraintNames("af_showConstraintNames", "0", 0x1081, "show constraint names", CompleteBoolean);
hxCVar af_showConstrainedBodies("af_showConstrainedBodies", "0", 0x1081,
                                "show the two bodies contrained by the highlighted constraint", CompleteBoolean);
hxCVar af_showPrimaryOnly("af_showPrimaryOnly", "0", 0x1081, "show primary constraints only", CompleteBoolean);
hxCVar af_showTrees("af_showTrees", "0", 0x1081, "show tree-like structures", CompleteBoolean);
hxCVar af_showLimits("af_showLimits", "0", 0x1081, "show joint limits", CompleteBoolean);
hxCVar af_showBodies("af_showBodies", "0", 0x1081, "show bodies", CompleteBoolean);
hxCVar af_showBodyNames("af_showBodyNames", "0", 0x1081, "show body names", CompleteBoolean);
hxCVar af_showMass("af_showMass", "0", 0x1081, "show the mass of each body", CompleteBoolean);
hxCVar af_showTotalMass("af_showTotalMass", "0", 0x1081,
                        "show the total mass of each articulated figure", CompleteBoolean);
hxCVar af_showInertia("af_showInertia", "0", 0x1081, "show the inertia tensor of each body", CompleteBoolean);
hxCVar af_showVelocity("af_showVelocity", "0", 0x1081, "show the velocity of each body", CompleteBoolean);
hxCVar af_showActive("af_showActive", "0", 0x1081,
                     "show tree-like structures of articulated figures not at rest", CompleteBoolean);
hxCVar af_testSolid("af_testSolid", "1", 0x1081, "test for bodies initially stuck in solid", CompleteBoolean);
hxCVar rb_showTimings("rb_showTimings", "0", 0x1081, "show rigid body cpu usage", CompleteBoolean);
hxCVar rb_showBodies("rb_showBodies", "0", 0x1081, "show rigid bodies", CompleteBoolean);
hxCVar rb_showMass("rb_showMass", "0", 0x1081, "show the mass of each rigid body", CompleteBoolean);
hxCVar rb_showInertia("rb_showInertia", "0", 0x1081, "show the inertia tensor of each rigid body", CompleteBoolean);
hxCVar rb_showVelocity("rb_showVelocity", "0", 0x1081, "show the velocity of each rigid body", CompleteBoolean);
hxCVar rb_showActive("rb_showActive", "0", 0x1081, "show rigid bodies that are not at rest", CompleteBoolean);
hxCVar rb_showContacts("rb_showContacts", "0", 0x1081, "show rigid body contacts", CompleteBoolean);
hxCVar ik_enable("ik_enable", "1", 0x1081, "enable IK", CompleteBoolean);
hxCVar ik_debug("ik_debug", "0", 0x1081, "show IK debug lines", CompleteBoolean);
// This and the other fas_ variables have flag words unlike those of the physics switches above, so
// do not copy a physics entry when adding one.
hxCVar fas_debug("fas_debug", "0", 0x1002, "debug info for facial animation system");
// Has to stay above fas_threshhold1 for both frame sets to be reachable. With 60 and 30, an
// intensity of 70 meets the first and uses set 0, while 45 misses it and uses set 1. The double h
// is part of the variable's name, so correcting the spelling would break existing configurations.
hxCVar fas_threshhold0("fas_threshhold0", "60", 0x1002, "intensity required to use frame set 0");
hxCVar fas_threshhold1("fas_threshhold1", "30", 0x1002, "intensity required to use frame set 1");
// A multiplier on time: at 1.5, a phoneme blend of 100 ms takes 150 ms, and 1 leaves it as it was.
hxCVar fas_blendBias("fas_blendBias", "1.5", 0x1000, "multiplier to the per phoneme blend time");
// Shifts the intensity that the two thresholds are compared with. A bias of 10 lifts an intensity
// of 25 to 35, past the 30 needed for frame set 1; 0 changes nothing.
hxCVar fas_intensityBias("fas_intensityBias", "0", 0x1002,
                         "bias applied to the intensity of the phoneme when trying to extract the viseme");
hxCVar fas_timeOffset("fas_timeOffset", "50", 0x1002, "ms offset to the viseme frame");

// The cvar editor's entries, in the order the editor lists them.
namespace {

// Arguments are the variable's name, the caption, the choices shown, the values behind them and a
// number that puts the entry in a group. Choices and values are semicolon lists matched by
// position, so both need the same count. The variable is named by text, so the compiler will not
// notice a renamed one; search this list whenever a variable above changes its name.
const hxCVarHelp help00("g_showHud", "Show Player HUD", "Off;On", "0;1", 1);
const hxCVarHelp help01("g_showGun", "Show Player Weapon", "Off;On", "0;1", 1);
const hxCVarHelp help02("g_showTargets", "Show Targets", "Off;On", "0;1", 1);
const hxCVarHelp help03("g_showTriggers", "Show Triggers", "Off;On", "0;1", 1);
const hxCVarHelp help04("g_showEntityInfo", "Show Entity Information", "Off;On", "0;1", 1);
const hxCVarHelp help05("g_timeentities", "Show Entity Times", "Off;0.5s;1.0s", "0;0.5;1.0", 1);
const hxCVarHelp help06("g_showActiveEntities", "Show Active Entities", "Off;On", "0;1", 1);
const hxCVarHelp help07("g_frametime", "Show Game Frame Times", "Off;On", "0;1", 1);
// The group number changes from 1 to 4 here, where the collision and physics entries begin, and to
// 16 at the AAS and AI entries. Give a new entry the number of the entries around it.
const hxCVarHelp help08("g_showCollisionWorld", "Show Collision World", "Off;On", "0;1", 4);
const hxCVarHelp help09("g_showCollisionModels", "Show Collision Models", "Off;On", "0;1", 4);
// Three choices for three values: picking "Lines", the third label, sets the third value, 2. That
// is also the upper bound declared for g_showCollisionTraces, so a further choice would need a
// wider range there.
const hxCVarHelp help10("g_showCollisionTraces", "Show Collision Traces", "Off;Info;Lines", "0;1;2", 4);
const hxCVarHelp help11("rb_showActive", "Show Active Rigid Bodies", "Off;On", "0;1", 4);
const hxCVarHelp help12("rb_showTimings", "Show Rigid Body Timings", "Off;On", "0;1", 4);
const hxCVarHelp help13("af_showTimings", "Show AF Timings", "Off;On", "0;1", 4);
// The one place in this file that names the modes of aas_showAreas: 1 is "Single Current", 2
// "Single All" and 3 "Complete". The variable's own help text is empty, so keep these labels
// accurate when the modes change.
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

// The base library's one variable is linked into the module by this reference; its source file
// comes after the game's in the order of construction, so it heads the static list and registers
// first.
[[gnu::used]] hxCVar* const baseLibraryVariable = &lcp_showFailures;
