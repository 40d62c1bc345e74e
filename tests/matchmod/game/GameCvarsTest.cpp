// The game's console variables: the rule, single-player and debug families as they register,
// the editor's help entries, and the completions that must not outlive the module.
#include "baselib/containers/Completion.h"
#include "baselib/math/Lcp.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/session/Session.h"
#include "framework/async/AsyncNetwork.h"
#include "matchmod/game/GameCvars.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/NullCVarSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes note of every handle it is handed, in order.
class RecordingCVarSystem : public hxNullCVarSystem {
public:
    // Takes the place of the real system while the static variables register, so the test sees the
    // order in which they arrive. The handle is noted and nothing else is done with it: no record
    // is made and no value is looked at.
    void RegisterCVar(hxCVar* handle) override { handles.push_back(handle); }
    // The index of a handle is its place in the registration order. Duplicates are kept, which
    // lets the test notice a variable that registers twice. The pointers are borrowed from the
    // static variables and are not freed here.
    std::vector<hxCVar*> handles;
};

// One expected declaration. The handle ties the row to the variable object itself, while the name
// is used to look up the system's record, so a variable declared under the wrong name fails even
// though its object exists.
struct Row {
    const char* name;
    const hxCVar* handle;
    // The default text, compared as a string and not as a number, so "0.66667" has to match digit
    // for digit. A null stands for a text that is filled in during the test.
    const char* value;
    // These are the flags before registration settles the cheat flag, so they can't be compared
    // with a record directly; RegisteredFlags turns them into what the record should hold.
    int flags;   // as declared
    // A minimum above the maximum, written 1 and -1 in the table, means that the variable has no
    // range. That is why g_showCollisionModels keeps a 9 in the clamping test below, while g_skill
    // with 0 to 3 turns a 7 into 3.
    float min;
    float max;
    // Null when the variable has no list of allowed values. Otherwise the first entry of that
    // list, which is also the value that an unknown text falls back to, as si_gameType and ui_team
    // show below. A completion list alone doesn't count: ui_ready offers names but has null here.
    const char* firstValueString;
    // The function that offers values on the console, or null for none. Rows compare it by
    // address, so two instances of one template with different arguments, such as the ranges 0 to
    // 2 and 0 to 3, are told apart.
    hxArgCompletion completion;
};

// Every game variable, family by family in declaration order.
const Row rows[] = {
    // The version texts are formed when the module loads (null here: read at test time).
    {"g_version", &g_version, nullptr, 0x11080, 1.0f, -1.0f, nullptr, nullptr},
    {"gamedate", &gamedate, nullptr, 0x11080, 1.0f, -1.0f, nullptr, nullptr},
    {"gamename", &gamename, "RUVU 1.4.2", 0x11480, 1.0f, -1.0f, nullptr, nullptr},
    {"si_name", &si_name, "Orvan Server", 0x621480, 1.0f, -1.0f, nullptr, nullptr},
    {"si_isBuyingEnabled", &si_isBuyingEnabled, "0", 0x21481, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"si_dropWeaponsInBuyingModes", &si_dropWeaponsInBuyingModes, "0", 0x21481, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"si_gameType", &si_gameType, "singleplayer", 0x21480, 1.0f, -1.0f, "singleplayer", &CompleteStringList<gameTypeNames>},
    {"si_map", &si_map, "mp/zvdm1", 0x21480, 1.0f, -1.0f, nullptr, &CompleteMapName},
    {"si_mapCycle", &si_mapCycle, "", 0x21480, 1.0f, -1.0f, nullptr, nullptr},
    {"si_maxPlayers", &si_maxPlayers, "12", 0x21482, 1.0f, 16.0f, nullptr, nullptr},
    {"si_minPlayers", &si_minPlayers, "1", 0x21482, 1.0f, 16.0f, nullptr, nullptr},
    {"si_captureLimit", &si_captureLimit, "5", 0x21482, 1.0f, 999.0f, nullptr, nullptr},
    {"si_tourneyLimit", &si_tourneyLimit, "3", 0x21482, 1.0f, 999.0f, nullptr, nullptr},
    {"si_useReady", &si_useReady, "0", 0x21481, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"si_allowVoting", &si_allowVoting, "0", 0x21481, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"si_allowHitscanTint", &si_allowHitscanTint, "2", 0x21482, 1.0f, -1.0f, nullptr, nullptr},
    {"si_privatePlayers", &si_privatePlayers, "0", 0x21482, 0.0f, 16.0f, nullptr, nullptr},
    {"si_numPrivatePlayers", &si_numPrivatePlayers, "0", 0x11480, 1.0f, -1.0f, nullptr, nullptr},
    {"si_suddenDeathRestart", &si_suddenDeathRestart, "1", 0x21480, 1.0f, -1.0f, nullptr, nullptr},
    {"si_fragLimit", &si_fragLimit, "10", 0x21482, 0.0f, 999.0f, nullptr, nullptr},
    {"si_timeLimit", &si_timeLimit, "10", 0x21482, 0.0f, 60.0f, nullptr, nullptr},
    {"si_teamDamage", &si_teamDamage, "0", 0x21481, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"si_warmup", &si_warmup, "1", 0x21481, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"si_usePass", &si_usePass, "0", 0x21481, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"si_pure", &si_pure, "1", 0x1481, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"si_spectators", &si_spectators, "1", 0x21481, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"si_shuffle", &si_shuffle, "0", 0x21481, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"si_autobalance", &si_autobalance, "1", 0x21481, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"si_entityFilter", &si_entityFilter, "", 0x1480, 1.0f, -1.0f, nullptr, nullptr},
    {"si_countDown", &si_countDown, "10", 0x1482, 4.0f, 3600.0f, nullptr, nullptr},
    {"si_weaponStay", &si_weaponStay, "0", 0x1481, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"si_deadZonePowerupTime", &si_deadZonePowerupTime, "45", 0x1482, 1.0f, -1.0f, nullptr, nullptr},
    {"si_buyModeStartingCredits", &si_buyModeStartingCredits, "1000", 0x1482, 1.0f, -1.0f, nullptr, nullptr},
    {"si_buyModeMaxCredits", &si_buyModeMaxCredits, "25000", 0x1482, 1.0f, -1.0f, nullptr, nullptr},
    {"si_buyModeMinCredits", &si_buyModeMinCredits, "0", 0x1482, 1.0f, -1.0f, nullptr, nullptr},
    {"si_controlTime", &si_controlTime, "120", 0x21482, 1.0f, 999.0f, nullptr, nullptr},
    {"si_fps", &si_fps, "60", 0x21482, 30.0f, 90.0f, nullptr, nullptr},
    {"si_voteFlags", &si_voteFlags, "0", 0x21482, 1.0f, -1.0f, nullptr, nullptr},
    {"si_serverURL", &si_serverURL, "", 0x21480, 1.0f, -1.0f, nullptr, nullptr},
    {"si_voiceChat", &si_voiceChat, "1", 0xa1481, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_privatePassword", &g_privatePassword, "", 0x21080, 1.0f, -1.0f, nullptr, nullptr},
    {"privatePassword", &privatePassword, "", 0x5080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_password", &g_password, "", 0x21080, 1.0f, -1.0f, nullptr, nullptr},
    {"password", &password, "", 0x5080, 1.0f, -1.0f, nullptr, nullptr},
    {"ri_useViewerPass", &ri_useViewerPass, "0", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_viewerPassword", &g_viewerPassword, "", 0x21080, 1.0f, -1.0f, nullptr, nullptr},
    {"ri_privateViewers", &ri_privateViewers, "0", 0x1021082, 1.0f, -1.0f, nullptr, nullptr},
    {"g_privateViewerPassword", &g_privateViewerPassword, "", 0x21080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_repeaterPassword", &g_repeaterPassword, "", 0x21080, 1.0f, -1.0f, nullptr, nullptr},
    {"ri_numViewers", &ri_numViewers, "0", 0x1011082, 1.0f, -1.0f, nullptr, nullptr},
    {"ri_numPrivateViewers", &ri_numPrivateViewers, "0", 0x1011082, 1.0f, -1.0f, nullptr, nullptr},
    {"ri_name", &ri_name, "", 0x21080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_noTVChat", &g_noTVChat, "0", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_spectatorChat", &g_spectatorChat, "0", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_repeaterReliableOnly", &g_repeaterReliableOnly, "1", 0x21082, 1.0f, -1.0f, nullptr, nullptr},
    {"g_mapCycle", &g_mapCycle, "mapcycle", 0x21080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_gameReviewPause", &g_gameReviewPause, "30", 0x21882, 2.0f, 3600.0f, nullptr, nullptr},
    {"g_gamelog", &g_gamelog, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"net_serverDownload", &net_serverDownload, "0", 0x21082, 1.0f, -1.0f, nullptr, nullptr},
    {"net_serverDlBaseURL", &net_serverDlBaseURL, "", 0x21080, 1.0f, -1.0f, nullptr, nullptr},
    {"net_serverDlTable", &net_serverDlTable, "", 0x21080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_voiceChatDebug", &g_voiceChatDebug, "0", 0x5082, 1.0f, -1.0f, nullptr, nullptr},
    {"ui_name", &ui_name, "Player", 0x621280, 1.0f, -1.0f, nullptr, nullptr},
    {"ui_team", &ui_team, "Marine", 0x21280, 1.0f, -1.0f, "Marine", &CompleteStringList<teamNames>},
    {"ui_model", &ui_model, "", 0x21280, 1.0f, -1.0f, nullptr, nullptr},
    {"ui_model_backup", &ui_model_backup, "", 0x1280, 1.0f, -1.0f, nullptr, nullptr},
    {"ui_model_marine", &ui_model_marine, "", 0x21280, 1.0f, -1.0f, nullptr, nullptr},
    {"ui_model_vornak", &ui_model_vornak, "", 0x21280, 1.0f, -1.0f, nullptr, nullptr},
    {"ui_clan", &ui_clan, "", 0x621280, 1.0f, -1.0f, nullptr, nullptr},
    {"ui_hitscanTint", &ui_hitscanTint, "120.0 0.6 1.0", 0x21280, 1.0f, -1.0f, nullptr, nullptr},
    {"ui_autoSwitch", &ui_autoSwitch, "1", 0x21281, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ui_autoReload", &ui_autoReload, "1", 0x21281, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ui_showGun", &ui_showGun, "1", 0x21281, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ui_ready", &ui_ready, "Not Ready", 0x1280, 1.0f, -1.0f, nullptr, &CompleteStringList<readyNames>},
    {"ui_spectate", &ui_spectate, "Play", 0x1280, 1.0f, -1.0f, nullptr, &CompleteStringList<spectateNames>},
    {"ui_chat", &ui_chat, "0", 0x13281, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ui_handicap", &ui_handicap, "100", 0x21282, 1.0f, -1.0f, nullptr, nullptr},
    {"gui_ui_name", &gui_ui_name, "", 0x5080, 1.0f, -1.0f, nullptr, nullptr},
    {"hud_showSpeed", &hud_showSpeed, "0", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"hud_showInput", &hud_showInput, "0", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"hud_inputPosition", &hud_inputPosition, "580 90", 0x21080, 1.0f, -1.0f, nullptr, nullptr},
    {"hud_inputColor", &hud_inputColor, "1 0 0", 0x21080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_forceModel", &g_forceModel, "", 0x21080, 1.0f, -1.0f, nullptr, &CompletePlayerModel<true, true>},
    {"g_forceVornakModel", &g_forceVornakModel, "", 0x21080, 1.0f, -1.0f, nullptr, &CompletePlayerModel<true, false>},
    {"g_forceMarineModel", &g_forceMarineModel, "", 0x21080, 1.0f, -1.0f, nullptr, &CompletePlayerModel<false, true>},
    {"pm_jumpheight", &pm_jumpheight, "48", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_stepsize", &pm_stepsize, "16", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_crouchspeed", &pm_crouchspeed, "80", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_speed", &pm_speed, "160", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_walkspeed", &pm_walkspeed, "80", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_noclipspeed", &pm_noclipspeed, "270", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_spectatespeed", &pm_spectatespeed, "450", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_spectatebbox", &pm_spectatebbox, "32", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_usecylinder", &pm_usecylinder, "1", 0x121882, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_minviewpitch", &pm_minviewpitch, "-89", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_maxviewpitch", &pm_maxviewpitch, "89", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_stamina", &pm_stamina, "24", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_staminathreshold", &pm_staminathreshold, "45", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_staminarate", &pm_staminarate, "0.75", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_normalheight", &pm_normalheight, "77", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_crouchheight", &pm_crouchheight, "49", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_crouchviewheight", &pm_crouchviewheight, "32", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_normalviewheight", &pm_normalviewheight, "68", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_deadheight", &pm_deadheight, "20", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_deadviewheight", &pm_deadviewheight, "10", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_crouchrate", &pm_crouchrate, "0.87", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_bboxwidth", &pm_bboxwidth, "32", 0x101884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_air", &pm_air, "1800", 0x1882, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_acceloverride", &pm_acceloverride, "0", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_frictionoverride", &pm_frictionoverride, "-1", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_forcespectatormove", &pm_forcespectatormove, "0", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_slidevelocity", &pm_slidevelocity, "1", 0x1881, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"pm_powerslide", &pm_powerslide, "0.09", 0x1884, 0.0f, 4.0f, nullptr, nullptr},
    {"pm_crouchbob", &pm_crouchbob, "0.5", 0x105884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_walkbob", &pm_walkbob, "0.3", 0x105884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_runbob", &pm_runbob, "0.4", 0x105884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_runpitch", &pm_runpitch, "0.002", 0x105884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_runroll", &pm_runroll, "0.005", 0x105884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_bobup", &pm_bobup, "0.005", 0x105884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_bobpitch", &pm_bobpitch, "0.002", 0x105884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_bobroll", &pm_bobroll, "0.002", 0x5884, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_thirdPersonRange", &pm_thirdPersonRange, "80", 0x101084, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_thirdPersonHeight", &pm_thirdPersonHeight, "0", 0x101084, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_thirdPersonAngle", &pm_thirdPersonAngle, "0", 0x101084, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_thirdPersonClip", &pm_thirdPersonClip, "1", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"pm_thirdPerson", &pm_thirdPerson, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"pm_thirdPersonDeath", &pm_thirdPersonDeath, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"pm_modelView", &pm_modelView, "0", 0x1882, 0.0f, 2.0f, nullptr, &CompleteIntegerRange<0, 2>},
    {"pm_zoomedSlow", &pm_zoomedSlow, "100", 0x125082, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_isZoomed", &pm_isZoomed, "0", 0x105082, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_vehicleCameraSnap", &pm_vehicleCameraSnap, "1", 0x21084, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_vehicleCameraMinDist", &pm_vehicleCameraMinDist, "300", 0x21084, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_vehicleCameraSpeedScale", &pm_vehicleCameraSpeedScale, "0.5", 0x21084, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_vehicleCameraScaleMax", &pm_vehicleCameraScaleMax, "300", 0x21084, 1.0f, -1.0f, nullptr, nullptr},
    {"pm_vehicleSoundLerpScale", &pm_vehicleSoundLerpScale, "10", 0x21084, 1.0f, -1.0f, nullptr, nullptr},
    {"net_clientShowSnapshot", &net_clientShowSnapshot, "0", 0x1082, 0.0f, 3.0f, nullptr, &CompleteIntegerRange<0, 3>},
    {"net_clientShowSnapshotRadius", &net_clientShowSnapshotRadius, "128", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"net_clientMaxPrediction", &net_clientMaxPrediction, "1000", 0x500a, 1.0f, -1.0f, nullptr, nullptr},
    {"net_clientLagOMeter", &net_clientLagOMeter, "0", 0x25081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"net_clientLagOMeterResolution", &net_clientLagOMeterResolution, "16", 0x25082, 1.0f, 100.0f, nullptr, nullptr},
    {"net_clientPredictGUI", &net_clientPredictGUI, "1", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"net_warnStale", &net_warnStale, "1", 0x5082, 1.0f, -1.0f, nullptr, nullptr},
    {"net_clientPredictWeaponSwitch", &net_clientPredictWeaponSwitch, "1", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"net_predictionErrorDecay", &net_predictionErrorDecay, "112", 0x5084, 0.0f, 200.0f, nullptr, nullptr},
    {"net_showPredictionError", &net_showPredictionError, "-1", 0x5082, -1.0f, 32.0f, nullptr, nullptr},
    {"g_predictedProjectiles", &g_predictedProjectiles, "0", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_playerLean", &g_playerLean, "1", 0x21084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_muzzleFlash", &g_muzzleFlash, "1", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_projectileLights", &g_projectileLights, "1", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_doubleVision", &g_doubleVision, "1", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_decals", &g_decals, "1", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_nailTrail", &g_nailTrail, "1", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_grenadeTrail", &g_grenadeTrail, "1", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_rocketTrail", &g_rocketTrail, "1", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_railTrail", &g_railTrail, "1", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_napalmTrail", &g_napalmTrail, "1", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_showPlayerShadow", &g_showPlayerShadow, "0", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_skipPlayerShadowsMP", &g_skipPlayerShadowsMP, "0", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_skipItemShadowsMP", &g_skipItemShadowsMP, "0", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_simpleItems", &g_simpleItems, "0", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_showHud", &g_showHud, "1", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_showProjectilePct", &g_showProjectilePct, "0", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_brassTime", &g_brassTime, "1", 0x21084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_gunX", &g_gunX, "0", 0x21084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_gunY", &g_gunY, "0", 0x21084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_gunZ", &g_gunZ, "0", 0x21084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_weaponFovEffect", &g_weaponFovEffect, "0", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_viewNodalX", &g_viewNodalX, "0", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_viewNodalZ", &g_viewNodalZ, "0", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_fov", &g_fov, "90", 0x21084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_skipViewEffects", &g_skipViewEffects, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_mpWeaponAngleScale", &g_mpWeaponAngleScale, "0", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_crosshairSize", &g_crosshairSize, "32", 0x21082, 16.0f, 48.0f, nullptr, nullptr},
    {"g_crosshairColor", &g_crosshairColor, "1 1 1 1", 0x21080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_crosshairCustom", &g_crosshairCustom, "0", 0x21080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_crosshairCustomFile", &g_crosshairCustomFile, "0", 0x21080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_crosshairCharInfoFar", &g_crosshairCharInfoFar, "1", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_showHudPopups", &g_showHudPopups, "1", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_gunPitch", &g_gunPitch, "0", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_gunYaw", &g_gunYaw, "0", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_gunRoll", &g_gunRoll, "0", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_gunViewStyle", &g_gunViewStyle, "0", 0x25082, 1.0f, -1.0f, nullptr, nullptr},
    {"g_announcerDelay", &g_announcerDelay, "1000", 0x21020, 1.0f, -1.0f, nullptr, nullptr},
    {"r_fixedHorizFOV", &r_fixedHorizFOV, "0", 0x1011, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_earthorvan", &g_earthorvan, "1", 0x1000, 1.0f, -1.0f, nullptr, nullptr},
    {"developer", &developer, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"com_forceGenericSIMD", &com_forceGenericSIMD, "0", 0x1009, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_cinematic", &g_cinematic, "1", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_cinematicMaxSkipTime", &g_cinematicMaxSkipTime, "600", 0x1084, 0.0f, 3600.0f, nullptr, nullptr},
    {"g_monsters", &g_monsters, "1", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_knockback", &g_knockback, "1000", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"g_skill", &g_skill, "1", 0x1082, 0.0f, 3.0f, nullptr, nullptr},
    {"g_nightmare", &g_nightmare, "0", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_gravity", &g_gravity, "1066", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_mp_gravity", &g_mp_gravity, "800", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_skipFX", &g_skipFX, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_skipParticles", &g_skipParticles, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_armorProtection", &g_armorProtection, "0.66667", 0x21084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_armorProtectionMP", &g_armorProtectionMP, "0.66667", 0x21084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_useDynamicProtection", &g_useDynamicProtection, "1", 0x21081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_healthTakeTime", &g_healthTakeTime, "5", 0x21082, 1.0f, -1.0f, nullptr, nullptr},
    {"g_healthTakeAmt", &g_healthTakeAmt, "5", 0x21082, 1.0f, -1.0f, nullptr, nullptr},
    {"g_healthTakeLimit", &g_healthTakeLimit, "25", 0x21082, 1.0f, -1.0f, nullptr, nullptr},
    {"g_vehicleMode", &g_vehicleMode, "1", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"g_allowVehicleGunOverheat", &g_allowVehicleGunOverheat, "1", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_vehicleVelocity", &g_vehicleVelocity, "1000", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_vehicleForce", &g_vehicleForce, "50000", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_dvTime", &g_dvTime, "1", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_dvAmplitude", &g_dvAmplitude, "0.001", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_dvFrequency", &g_dvFrequency, "0.5", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_kickTime", &g_kickTime, "1", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_kickAmplitude", &g_kickAmplitude, "0.0001", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_blobTime", &g_blobTime, "1", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_blobSize", &g_blobSize, "1", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_dropItemRotation", &g_dropItemRotation, "", 0x1080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_flushSave", &g_flushSave, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_stopTime", &g_stopTime, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_disasm", &g_disasm, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"r_showSkel", &r_showSkel, "0", 0x1012, 0.0f, 3.0f, nullptr, &CompleteIntegerRange<0, 3>},
    {"g_debugBounds", &g_debugBounds, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_debugAnim", &g_debugAnim, "-1", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"g_debugMove", &g_debugMove, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_debugDamage", &g_debugDamage, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_debugWeapon", &g_debugWeapon, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_debugScript", &g_debugScript, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_debugMover", &g_debugMover, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_debugTriggers", &g_debugTriggers, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_debugCinematic", &g_debugCinematic, "0", 0x1080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_debugState", &g_debugState, "0", 0x1080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_showPVS", &g_showPVS, "0", 0x1082, 0.0f, 2.0f, nullptr, nullptr},
    {"g_showTargets", &g_showTargets, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_showTriggers", &g_showTriggers, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_showCollisionWorld", &g_showCollisionWorld, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_showCollisionModels", &g_showCollisionModels, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"g_showCollisionTraces", &g_showCollisionTraces, "0", 0x1082, 0.0f, 2.0f, nullptr, nullptr},
    {"g_showClipSectors", &g_showClipSectors, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_showClipSectorFilter", &g_showClipSectorFilter, "0", 0x1080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_showAreaClipSectors", &g_showAreaClipSectors, "0", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_maxShowDistance", &g_maxShowDistance, "128", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_showEntityInfo", &g_showEntityInfo, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_showviewpos", &g_showviewpos, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_showcamerainfo", &g_showcamerainfo, "0", 0x21080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_showTestModelFrame", &g_showTestModelFrame, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_showActiveEntities", &g_showActiveEntities, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_showEnemies", &g_showEnemies, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_frametime", &g_frametime, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_timeEntities", &g_timeEntities, "0", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_showFrameCmds", &g_showFrameCmds, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_showGodDamage", &g_showGodDamage, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_debugVehicle", &g_debugVehicle, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"g_debugVehicleDriver", &g_debugVehicleDriver, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"g_debugVehicleAI", &g_debugVehicleAI, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"g_showRange", &g_showRange, "0", 0x3081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_showDebugHud", &g_showDebugHud, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"cl_showEntityInfo", &cl_showEntityInfo, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_keepEntityStats", &g_keepEntityStats, "0", 0x3081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_testHealthVision", &g_testHealthVision, "0", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_editEntityMode", &g_editEntityMode, "0", 0x1082, 0.0f, 8.0f, nullptr, &CompleteIntegerRange<0, 8>},
    {"g_editEntityDistance", &g_editEntityDistance, "512", 0x21080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_editEntityTextDistance", &g_editEntityTextDistance, "256", 0x21080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_testCTF", &g_testCTF, "0", 0x3081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_dragEntity", &g_dragEntity, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_dragDamping", &g_dragDamping, "0.5", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"g_dragShowSelection", &g_dragShowSelection, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_showPlayback", &g_showPlayback, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"g_currentPlayback", &g_currentPlayback, "", 0x1080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_recordPlayback", &g_recordPlayback, "0", 0x5082, 1.0f, -1.0f, nullptr, nullptr},
    {"g_playPlayback", &g_playPlayback, "0", 0x5082, 1.0f, -1.0f, nullptr, nullptr},
    {"g_testModelRotate", &g_testModelRotate, "0", 0x1080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_testPostProcess", &g_testPostProcess, "", 0x1080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_testModelAnimate", &g_testModelAnimate, "0", 0x1082, 0.0f, 5.0f, nullptr, &CompleteIntegerRange<0, 5>},
    {"g_testModelBlend", &g_testModelBlend, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"g_testDeath", &g_testDeath, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_testScoreboard", &g_testScoreboard, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"g_testPlayer", &g_testPlayer, "", 0x1080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_exportMask", &g_exportMask, "", 0x1080, 1.0f, -1.0f, nullptr, nullptr},
    {"g_forceUndying", &g_forceUndying, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_perfTest_weaponNoFX", &g_perfTest_weaponNoFX, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_perfTest_hitscanShort", &g_perfTest_hitscanShort, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_perfTest_hitscanBBox", &g_perfTest_hitscanBBox, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_perfTest_aiStationary", &g_perfTest_aiStationary, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_perfTest_aiNoDodge", &g_perfTest_aiNoDodge, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_perfTest_aiNoRagdoll", &g_perfTest_aiNoRagdoll, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_perfTest_aiNoObstacleAvoid", &g_perfTest_aiNoObstacleAvoid, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_perfTest_aiUndying", &g_perfTest_aiUndying, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_perfTest_aiNoVisTrace", &g_perfTest_aiNoVisTrace, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_perfTest_noJointTransform", &g_perfTest_noJointTransform, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_perfTest_noPlayerFocus", &g_perfTest_noPlayerFocus, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"g_perfTest_noProjectiles", &g_perfTest_noProjectiles, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_debugScript", &ai_debugScript, "-1", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"ai_debugMove", &ai_debugMove, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_debugTrajectory", &ai_debugTrajectory, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_debugTactical", &ai_debugTactical, "0", 0x1080, 1.0f, -1.0f, nullptr, nullptr},
    {"ai_debugHelpers", &ai_debugHelpers, "0", 0x1080, 1.0f, -1.0f, nullptr, nullptr},
    {"ai_debugFilterString", &ai_debugFilterString, "", 0x1080, 1.0f, -1.0f, nullptr, nullptr},
    {"ai_testPredictPath", &ai_testPredictPath, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_showCombatNodes", &ai_showCombatNodes, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_showPaths", &ai_showPaths, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_showObstacleAvoidance", &ai_showObstacleAvoidance, "0", 0x1082, 0.0f, 2.0f, nullptr, &CompleteIntegerRange<0, 2>},
    {"ai_blockedFailSafe", &ai_blockedFailSafe, "1", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_debugSquad", &ai_debugSquad, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_debugStealth", &ai_debugStealth, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"ai_allowTacticalRush", &ai_allowTacticalRush, "1", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_speeds", &ai_speeds, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_freeze", &ai_freeze, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_animShow", &ai_animShow, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_showCover", &ai_showCover, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"ai_showTacticalFeatures", &ai_showTacticalFeatures, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"ai_disableEntTactical", &ai_disableEntTactical, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_disableAttacks", &ai_disableAttacks, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_disableSimpleThink", &ai_disableSimpleThink, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_disableCover", &ai_disableCover, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_useWZMasterMove", &ai_useWZMasterMove, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_allowOldAAS", &ai_allowOldAAS, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_debugEyeFocus", &ai_debugEyeFocus, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ai_playerPushAlways", &ai_playerPushAlways, "1", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"aas_test", &aas_test, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"aas_showAreas", &aas_showAreas, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"aas_showAreaBounds", &aas_showAreaBounds, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"aas_showPath", &aas_showPath, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"aas_showFlyPath", &aas_showFlyPath, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"aas_showWallEdges", &aas_showWallEdges, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"aas_showHideArea", &aas_showHideArea, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"aas_pullPlayer", &aas_pullPlayer, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"aas_randomPullPlayer", &aas_randomPullPlayer, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"aas_goalArea", &aas_goalArea, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"aas_showPushIntoArea", &aas_showPushIntoArea, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"aas_showProblemAreas", &aas_showProblemAreas, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"aas_showRevReach", &aas_showRevReach, "0", 0x1082, 1.0f, -1.0f, nullptr, nullptr},
    {"af_useLinearTime", &af_useLinearTime, "1", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_useImpulseFriction", &af_useImpulseFriction, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_useJointImpulseFriction", &af_useJointImpulseFriction, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_useSymmetry", &af_useSymmetry, "1", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_skipSelfCollision", &af_skipSelfCollision, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_skipLimits", &af_skipLimits, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_skipFriction", &af_skipFriction, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_forceFriction", &af_forceFriction, "-1", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"af_maxLinearVelocity", &af_maxLinearVelocity, "128", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"af_maxAngularVelocity", &af_maxAngularVelocity, "1.57", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"af_timeScale", &af_timeScale, "1", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"af_jointFrictionScale", &af_jointFrictionScale, "0", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"af_contactFrictionScale", &af_contactFrictionScale, "0", 0x1084, 1.0f, -1.0f, nullptr, nullptr},
    {"af_highlightBody", &af_highlightBody, "", 0x1080, 1.0f, -1.0f, nullptr, nullptr},
    {"af_highlightConstraint", &af_highlightConstraint, "", 0x1080, 1.0f, -1.0f, nullptr, nullptr},
    {"af_showTimings", &af_showTimings, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_showConstraints", &af_showConstraints, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_showConstraintNames", &af_showConstraintNames, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_showConstrainedBodies", &af_showConstrainedBodies, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_showPrimaryOnly", &af_showPrimaryOnly, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_showTrees", &af_showTrees, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_showLimits", &af_showLimits, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_showBodies", &af_showBodies, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_showBodyNames", &af_showBodyNames, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_showMass", &af_showMass, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_showTotalMass", &af_showTotalMass, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_showInertia", &af_showInertia, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_showVelocity", &af_showVelocity, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_showActive", &af_showActive, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"af_testSolid", &af_testSolid, "1", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"rb_showTimings", &rb_showTimings, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"rb_showBodies", &rb_showBodies, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"rb_showMass", &rb_showMass, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"rb_showInertia", &rb_showInertia, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"rb_showVelocity", &rb_showVelocity, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"rb_showActive", &rb_showActive, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"rb_showContacts", &rb_showContacts, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ik_enable", &ik_enable, "1", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"ik_debug", &ik_debug, "0", 0x1081, 1.0f, -1.0f, nullptr, &CompleteBoolean},
    {"fas_debug", &fas_debug, "0", 0x1002, 1.0f, -1.0f, nullptr, nullptr},
    {"fas_threshhold0", &fas_threshhold0, "60", 0x1002, 1.0f, -1.0f, nullptr, nullptr},
    {"fas_threshhold1", &fas_threshhold1, "30", 0x1002, 1.0f, -1.0f, nullptr, nullptr},
    {"fas_blendBias", &fas_blendBias, "1.5", 0x1000, 1.0f, -1.0f, nullptr, nullptr},
    {"fas_intensityBias", &fas_intensityBias, "0", 0x1002, 1.0f, -1.0f, nullptr, nullptr},
    {"fas_timeOffset", &fas_timeOffset, "50", 0x1002, 1.0f, -1.0f, nullptr, nullptr},
};

// The flags a declaration ends with once registered: a variable that nothing exempts is a cheat
// variable, one with an exempting flag never is.
int RegisteredFlags(const Row& row) {
    // One flag out of this set is enough to exempt a variable. A flag that newly exempts variables
    // from being cheats has to be added here too, or the expected flags of the rows that carry it
    // will be wrong.
    constexpr int exempt = CVF_USER_INFO | CVF_SERVER_INFO | CVF_NET_SYNC | CVF_NOT_CHEAT | CVF_INIT | CVF_READ_ONLY |
                           CVF_ARCHIVE | CVF_REPEATER_INFO;
    // Both branches write the cheat flag outright, because a declaration may already carry it.
    // ui_chat is declared a cheat and loses the flag through CVF_USER_INFO; ai_debugMove has no
    // exempting flag and ends up with it.
    return (row.flags & exempt) != 0 ? row.flags & ~CVF_CHEAT : row.flags | CVF_CHEAT;
}

// Adds nothing to GameFixture; the separate type gives these tests a suite name of their own.
class GameCvarsTest : public GameFixture {};

// Two sources are checked against the table. The recorder supplies the order and the number of
// registrations, and the real system's records supply the values, flags, ranges and completions.
// The table runs in declaration order, so positions in the recorder must fall from row to row.
TEST_F(GameCvarsTest, EveryFamilyRegistersInReverseDeclarationOrder) {
    RecordingCVarSystem recorder;
    hxCVarSystem* saved = hxLib::cvarService;
    // Registration goes through this global pointer, so swapping it diverts the handles to the
    // recorder. The old pointer is kept because the second half of the test and the tests after it
    // need the real system.
    hxLib::cvarService = &recorder;
    // The variables have already registered with the real system, so the list has to be handed out
    // a second time for the recorder to see it. This must happen between the two assignments;
    // outside them the recorder would stay empty.
    hxCVar::RegisterStaticVarsAgain();
    // Restored before the first assertion on purpose. A failing ASSERT returns from the test at
    // once, and the global would then be left pointing at a recorder on a dead stack frame.
    hxLib::cvarService = saved;

    // Besides the 374 game variables the list holds the base library's one, constructed after
    // them, so it registers before them. (This process has the engine's variables on it too;
    // the module's own list is counted where the module is loaded.)
    ASSERT_EQ(std::size(rows), 374u);
    // Gives the position of a handle, or the size of the list when the handle isn't in it, because
    // std::find then returns the end. A result is therefore a real position when it is below the
    // size.
    const auto at = [&](const hxCVar* handle) {
        return std::find(recorder.handles.begin(), recorder.handles.end(), handle) - recorder.handles.begin();
    };
    // Rules out the not-found result first, since the comparisons that follow are about positions
    // and would otherwise work with the list's size.
    ASSERT_LT(at(&lcp_showFailures), static_cast<long>(recorder.handles.size()));
    // fas_timeOffset is the last row of the table and so the first game variable to register. The
    // library's variable is constructed later still, which puts it ahead of that one.
    EXPECT_LT(at(&lcp_showFailures), at(&fas_timeOffset));
    // The first and last of 374 variables are 373 places apart. Together with the strictly falling
    // positions checked in the loop, this shows that the game's variables form one unbroken run
    // with no foreign handle among them.
    EXPECT_EQ(at(&g_version) - at(&fas_timeOffset), 373);
    // This lookup goes to the real system and not to the recorder, which holds handles but no
    // records.
    const hxCVar* library = cvarSystem->FindCVar("lcp_showFailures");
    ASSERT_NE(library, nullptr);
    EXPECT_STREQ(library->StringValue(), "0");
    EXPECT_STREQ(library->GetDescription(), "show LCP solver failures");
    // CVF_MODIFIED tells what has happened to a value and not how it was declared, so it is masked
    // out before the comparison. The cheat flag is expected on top of the declared flags because
    // none of them exempts this variable.
    EXPECT_EQ(library->GetFlags() & ~CVF_MODIFIED, 0x1009 | CVF_CHEAT);
    EXPECT_EQ(library->GetCompletion(), &CompleteBoolean);
    // Equal or crossed bounds both mean that there is no range, so the test accepts either.
    EXPECT_GE(library->GetMinValue(), library->GetMaxValue());
    // One past the last possible position, so that the first row passes the falling-order check
    // wherever it is found.
    int previous = static_cast<int>(recorder.handles.size());
    for (const Row& row : rows) {
        // This hides the lambda of the same name for the rest of the loop body. It starts at -1,
        // which no real position can be, to mark a handle that hasn't been seen yet.
        int at = -1;
        int sameName = 0;
        // The scan doesn't stop at the first match. It has to reach the end to catch a second
        // registration of the same handle and to count the handles that share the name.
        for (size_t i = 0; i < recorder.handles.size(); i++) {
            if (recorder.handles[i] == row.handle) {
                // A position already filled in means that the same object came up earlier in the
                // list.
                EXPECT_EQ(at, -1) << row.name << " registered twice";
                at = static_cast<int>(i);
            }
            // Names are counted without regard to case, so two declarations that differ only in
            // capitals count as the same name.
            if (hxStr::CompareNoCase(recorder.handles[i]->GetName(), row.name) == 0) sameName++;
        }
        // One declaration per name in the module; the engine declares four of them as well.
        const bool shared = strcmp(row.name, "developer") == 0 || strcmp(row.name, "com_forceGenericSIMD") == 0 ||
                            strcmp(row.name, "net_clientMaxPrediction") == 0 || strcmp(row.name, "r_showSkel") == 0;
        // For a shared name the count is two because the module and the engine each have a handle
        // of their own. A third declaration, or a lost one, changes the count and fails.
        EXPECT_EQ(sameName, shared ? 2 : 1) << row.name;
        // Has to stop the test before the order check. A missing handle leaves -1, which is less
        // than any position and would pass as correctly ordered.
        ASSERT_GE(at, 0) << row.name;
        // Strictly less, so two rows that name the same handle by mistake also fail. With
        // fas_timeOffset at position p, g_version is expected at p + 373 and the row after it at p
        // + 372.
        EXPECT_LT(at, previous) << row.name;
        previous = at;
        // The handle now reads the system's record: compare what the declaration gave it.
        const hxCVar* record = cvarSystem->FindCVar(row.name);
        // An ASSERT and not an EXPECT, because the lines below read through the pointer.
        ASSERT_NE(record, nullptr) << row.name;
        EXPECT_STREQ(record->GetName(), row.name);
        const char* value = row.value;
        // The two null rows get their text here. They are recognised by handle, so the choice
        // doesn't depend on how the name is spelled in the table.
        if (row.handle == &g_version) value = gameVersionText;
        if (row.handle == &gamedate) value = gameBuildDate;
        // Expects the variable still to hold its default, so nothing earlier in this test may set
        // a value.
        EXPECT_STREQ(record->StringValue(), value) << row.name;
        if (shared) {
            // The record holds both declarations' flags.
            EXPECT_EQ(record->GetFlags() & row.flags, row.flags) << row.name;
        } else {
            // A variable with one declaration must match exactly, so a surplus flag fails as well
            // as a missing one. For the shared names that isn't possible, as the engine's
            // declaration may add flags that the table doesn't know; there the row's flags need
            // only be contained in the record.
            EXPECT_EQ(record->GetFlags() & ~CVF_MODIFIED, RegisteredFlags(row)) << row.name;
        }
        // The bounds are compared as declared, including the crossed pair 1 and -1. A record that
        // replaced such a pair by some other form of "no range" would fail here.
        EXPECT_EQ(record->GetMinValue(), row.min) << row.name;
        EXPECT_EQ(record->GetMaxValue(), row.max) << row.name;
        EXPECT_EQ(record->GetCompletion(), row.completion) << row.name;
        // Checks the link in both directions: a boolean variable without the yes-or-no completion
        // fails, and so does that completion on a variable that isn't declared boolean. A new row
        // therefore has to change both together.
        EXPECT_EQ(record->GetCompletion() == &CompleteBoolean, (row.flags & CVF_BOOL) != 0) << row.name;
        const char** values = record->GetValueStrings();
        // Without a list the pointer itself must be null, not an empty list. With a list, only its
        // first entry is compared; the spelling and order of the others show up in the si_gameType
        // and ui_team cases of a later test.
        if (row.firstValueString == nullptr) {
            EXPECT_EQ(values, nullptr) << row.name;
        } else {
            ASSERT_NE(values, nullptr) << row.name;
            EXPECT_STREQ(values[0], row.firstValueString) << row.name;
        }
    }
}

// Values are set by name through the system and read back as text and as integer. A clamped value
// must show in both readings: the stored text changes as well, so g_skill set to "7" reads "3" and
// not "7".
TEST_F(GameCvarsTest, DeclaredRangesClampAndTextsReadAsNumbers) {
    // The field set is what goes in, text is what the system should hold afterwards, and integer
    // is how that text reads as a number.
    struct Case {
        const char* name;
        const char* set;
        const char* text;
        int integer;
    };
    const Case cases[] = {
        {"g_skill", "7", "3", 3},         {"g_skill", "-2", "0", 0},
        {"g_cinematicMaxSkipTime", "5000", "3600", 3600},
        {"g_showPVS", "9", "2", 2},       {"g_showCollisionModels", "9", "9", 9},
        {"g_debugAnim", "4000", "4000", 4000},
        {"g_dropItemRotation", "", "", 0},
    };
    // g_skill appears twice to reach both ends of its range, 7 down to 3 and -2 up to 0.
    // g_debugAnim has no range and keeps 4000, and an empty text reads as 0.
    for (const Case& c : cases) {
        cvarSystem->SetCVarString(c.name, c.set);
        EXPECT_STREQ(cvarSystem->GetCVarString(c.name), c.text) << c.name;
        EXPECT_EQ(cvarSystem->GetCVarInteger(c.name), c.integer) << c.name;
    }
    // The text stays as declared and isn't rewritten from the parsed number. The integer reading
    // drops the fraction instead of rounding, so 0.66667 gives 0 and not 1.
    EXPECT_STREQ(g_armorProtection.StringValue(), "0.66667");
    EXPECT_FLOAT_EQ(g_armorProtection.FloatValue(), 0.66667f);
    EXPECT_EQ(g_armorProtection.IntegerValue(), 0);
    // The value was set by name in the loop above, and the static handle shows it too. Handle and
    // name lead to the same record.
    EXPECT_EQ(g_debugAnim.IntegerValue(), 4000);
}

// Covers three ways in which a text may be changed when it is set: clamped to a numeric range,
// matched to a list of names, or left alone because the variable has neither.
TEST_F(GameCvarsTest, ServerPlayerAndEditingVariablesKeepTheirRangesAndLists) {
    struct Case {
        const char* name;
        const char* set;
        const char* text;
        // For a variable with a list of values this is the index of the entry and not a number
        // read from the text: "CTF" gives 4 and "Vornak" gives 1.
        int integer;
    };
    // A list entry is matched without regard to case and stored in the list's own spelling, so
    // "ctf" becomes "CTF" and "team dm" becomes "Team DM". A text that matches no entry, such as
    // "capture", falls back to the first one with index 0. Numeric bounds need not start at zero:
    // si_fps set to 10 rises to 30, and net_showPredictionError set to -5 stops at -1.
    const Case cases[] = {
        {"si_maxPlayers", "40", "16", 16},
        {"si_fps", "10", "30", 30},
        {"si_timeLimit", "-5", "0", 0},
        {"si_gameType", "ctf", "CTF", 4},
        {"si_gameType", "team dm", "Team DM", 3},
        {"si_gameType", "capture", "singleplayer", 0},
        {"ui_team", "x", "Marine", 0},
        {"ui_team", "vornak", "Vornak", 1},
        // Completion offers the ready states, but the text is free.
        {"ui_ready", "Maybe", "Maybe", 0},
        {"g_editEntityMode", "9", "8", 8},
        {"g_testModelAnimate", "-1", "0", 0},
        {"pm_powerslide", "9", "4", 4},
        {"net_showPredictionError", "-5", "-1", -1},
        {"net_clientLagOMeterResolution", "0", "1", 1},
        {"g_crosshairSize", "30", "30", 30},
        {"si_numPrivatePlayers", "3", "3", 3},
        {"fas_blendBias", "1.5", "1.5", 1},
    };
    for (const Case& c : cases) {
        // Some variables occur in several cases, and each setting replaces the one before. The
        // results must therefore be read in the same pass, before the next case overwrites them.
        cvarSystem->SetCVarString(c.name, c.set);
        EXPECT_STREQ(cvarSystem->GetCVarString(c.name), c.text) << c.name << " " << c.set;
        // fas_blendBias shows the difference between the two readings: its text stays "1.5" while
        // the integer is 1.
        EXPECT_EQ(cvarSystem->GetCVarInteger(c.name), c.integer) << c.name << " " << c.set;
    }
    EXPECT_STREQ(g_version.StringValue(), gameVersionText);
    // The release's date, whatever day the module was built.
    EXPECT_STREQ(gamedate.StringValue(), "Jun 19 2007");
    // The search text starts with a blank, so the date must stand as a word of its own behind
    // other text and not open the version string.
    EXPECT_NE(std::string(gameVersionText).find(" Jun 19 2007"), std::string::npos);
    // The fraction is still there for a caller that asks for a float, although the same text gave
    // 1 as an integer in the loop above.
    EXPECT_FLOAT_EQ(fas_blendBias.FloatValue(), 1.5f);
    // The registered name has the doubled h, and a lookup with the usual spelling finds nothing.
    // Whoever refers to this variable by name has to use the form checked here.
    EXPECT_NE(cvarSystem->FindCVar("fas_threshhold0"), nullptr);
    EXPECT_EQ(cvarSystem->FindCVar("fas_threshold0"), nullptr);
    // Declared a cheat, but user information exempts it.
    EXPECT_EQ(ui_chat.GetFlags() & CVF_CHEAT, 0);
    // The counterparts to ui_chat: neither of these two has an exempting flag, so both come out of
    // registration as cheat variables.
    EXPECT_NE(g_testCTF.GetFlags() & CVF_CHEAT, 0);
    EXPECT_NE(ai_debugMove.GetFlags() & CVF_CHEAT, 0);
}

// Setting a value that equals the current one leaves the variable unmodified. What counts as equal
// differs: for name variables capitals matter, and for the others they don't. ui_name and ui_model
// stand for the two kinds.
TEST_F(GameCvarsTest, OnlyNameVariablesCountACaseChange) {
    // Puts known lower-case texts in place first, so that the settings below differ from them in
    // capitals alone.
    ui_name.SetString("player");
    ui_model.SetString("marine");
    // The settings above may themselves have marked the variables as modified. Clearing the marks
    // here makes sure that a mark seen later comes from the change of case.
    ui_name.ClearModified();
    ui_model.ClearModified();
    ui_name.SetString("Player");
    ui_model.SetString("Marine");
    // A player who goes from "player" to "Player" has changed names, so the mark is raised and the
    // new spelling is stored.
    EXPECT_TRUE(ui_name.IsModified());
    EXPECT_STREQ(ui_name.StringValue(), "Player");
    // "Marine" equals "marine" here, so the setting is dropped as a whole. It isn't just the mark
    // that stays down: the old spelling remains as the value.
    EXPECT_FALSE(ui_model.IsModified());
    EXPECT_STREQ(ui_model.StringValue(), "marine");
    // Name variables lose the blank behind a caret.
    si_name.SetString("^ 1Red ^ Server");
    // The blank goes after both carets, whether a digit or a letter follows. The blank in front of
    // the second caret stays, so "Red" and the caret remain apart.
    EXPECT_STREQ(si_name.StringValue(), "^1Red ^Server");
}

// Runs the completion of one variable and returns the lines it offers, in order. The variable must
// exist and must have a completion, since neither pointer is checked before it is used.
std::vector<std::string> Completions(const char* name) {
    // Static so that the lambda below can reach it without a capture, which lets it serve where a
    // plain function is wanted. The price is that the function can't be used from two threads at
    // once.
    static std::vector<std::string> found;
    // The static vector keeps its contents from one call to the next, so lines of the previous
    // variable would turn up in this result without this.
    found.clear();
    // The completion receives a command line that consists of just the variable's name. That name
    // returns at the front of the offered lines, as in "pm_modelView 0".
    hxCmdArgs args(name, true);
    cvarSystem->FindCVar(name)->GetCompletion()(args, [](const char* line) { found.emplace_back(line); });
    // Returns a copy, so a later call that clears the static vector doesn't touch a result the
    // caller already holds.
    return found;
}

// The template's two bounds are both included and the values rise by one, so a range of 0 to 8
// offers nine lines and 0 to 2 offers three. The whole vectors are compared, which makes the order
// part of the rule.
TEST_F(GameCvarsTest, IntegerRangeCompletions) {
    EXPECT_EQ(Completions("g_editEntityMode"),
              (std::vector<std::string>{"g_editEntityMode 0", "g_editEntityMode 1", "g_editEntityMode 2",
                                        "g_editEntityMode 3", "g_editEntityMode 4", "g_editEntityMode 5",
                                        "g_editEntityMode 6", "g_editEntityMode 7", "g_editEntityMode 8"}));
    EXPECT_EQ(Completions("net_clientShowSnapshot"),
              (std::vector<std::string>{"net_clientShowSnapshot 0", "net_clientShowSnapshot 1",
                                        "net_clientShowSnapshot 2", "net_clientShowSnapshot 3"}));
    EXPECT_EQ(Completions("pm_modelView"),
              (std::vector<std::string>{"pm_modelView 0", "pm_modelView 1", "pm_modelView 2"}));
    // A list of strings works in the same way: the entries come in list order behind the
    // variable's name, and the first is the default "Play".
    EXPECT_EQ(Completions("ui_spectate"), (std::vector<std::string>{"ui_spectate Play", "ui_spectate Spectate"}));
}

// Whether a value survives the restart depends on the flags of its declaration. Two variables on
// each side of that line are moved off their defaults, so that a kept value and a reset one can be
// told apart.
TEST_F(GameCvarsTest, ARestartResetsOnlyWhatItDoesNotKeep) {
    // Declared beside pm_walkbob in the table, but with one flag bit fewer: 0x5884 against
    // 0x105884. That is why one bobbing variable is reset here and the other isn't, and why
    // copying flags from a neighbouring row can change this behaviour.
    pm_bobroll.SetString("0.5");
    pm_walkbob.SetString("0.9");
    pm_speed.SetString("200");
    g_testHealthVision.SetString("3");
    // CMDMODE_NOW runs the command within this call, so the values can be checked straight away
    // without a further step to empty the command buffer.
    cmdSystem->BufferCommandText(CMDMODE_NOW, "cvar_restart");
    // Back to the declared defaults of "0.002" here and "0" for g_testHealthVision, not to an
    // empty text.
    EXPECT_STREQ(pm_bobroll.StringValue(), "0.002");
    EXPECT_STREQ(pm_walkbob.StringValue(), "0.9");
    EXPECT_STREQ(pm_speed.StringValue(), "200");
    EXPECT_STREQ(g_testHealthVision.StringValue(), "0");
}

// Answers yes to the network question and leaves the rest of hxSession as it is. The test needs a
// session for that one answer, so no server or connection is set up.
class hxNetworkGameSession final : public hxSession {
public:
    bool IsNetworkGame() const override { return true; }
};

// A client in a network game may not change the variables whose values come from the server. The
// attempt must leave the old value in place and print a line that says so, while variables that
// are the client's own still change as usual.
TEST_F(GameCvarsTest, AMultiplayerClientKeepsTheServersMovementValues) {
    hxNetworkGameSession networkGame;
    // The global now points at an object on this test's stack, so it has to be cleared again
    // before the test returns.
    session = &networkGame;
    // The refusal is tested with both parts of the state in place: a session that reports a
    // network game and an active client.
    hxAsyncNetwork::clientActive = true;
    // Empties the captured output, so the exact comparison at the end sees nothing but the
    // messages of the settings below.
    TestCommon().Clear();
    pm_speed.SetString("999");
    pm_walkbob.SetString("9");
    // Archived or exempt variables stay the client's own.
    g_fov.SetString("100");
    net_predictionErrorDecay.SetString("50");
    // Both globals are put back before the checks. The values can then be read outside the network
    // state, and the session pointer doesn't outlast the local object it refers to.
    session = nullptr;
    hxAsyncNetwork::clientActive = false;
    // Still the declared default, so the refused setting was dropped entirely and not stored for
    // later.
    EXPECT_STREQ(pm_speed.StringValue(), "160");
    EXPECT_STREQ(pm_walkbob.StringValue(), "0.3");
    EXPECT_STREQ(g_fov.StringValue(), "100");
    EXPECT_STREQ(net_predictionErrorDecay.StringValue(), "50");
    // The whole output is compared, so this also shows that g_fov and net_predictionErrorDecay
    // were changed without a message. The lines stand in the order of the attempts, one for each
    // refused variable.
    EXPECT_EQ(TestCommon().printed,
              "pm_speed is a synced over the network and cannot be changed on a multiplayer client.\n"
              "pm_walkbob is a synced over the network and cannot be changed on a multiplayer client.\n");
}

// Information strings are built from variables by flag, so a password would be passed on if its
// declaration ever gained one of the three information flags. The test looks for such a leak by
// name and by value.
TEST_F(GameCvarsTest, PasswordsAreArchivedButInNoInformationString) {
    const char* passwords[] = {"g_privatePassword", "privatePassword", "g_password", "password",
                               "g_viewerPassword", "g_privateViewerPassword", "g_repeaterPassword"};
    // All get the same marker text, so one comparison is enough to recognise a password's value
    // wherever it turns up.
    for (const char* name : passwords) cvarSystem->SetCVarString(name, "hunter2");
    for (int flags : {CVF_SERVER_INFO, CVF_USER_INFO, CVF_REPEATER_INFO}) {
        // Collects the variables that carry the given flag into a dictionary of names and values.
        // It is read to the end before the next flag is asked for.
        const hxDict* info = cvarSystem->MoveCVarsToDict(flags);
        ASSERT_NE(info, nullptr);
        // An empty dictionary would let the loop below pass without checking anything, so some
        // content is required first.
        EXPECT_GT(info->Count(), 0);
        for (int i = 0; i < info->Count(); i++) {
            // The fragment occurs in the names of all seven passwords, while si_usePass and
            // ri_useViewerPass don't contain it. Those two merely say that a password is in use
            // and may be listed. A result of -1 means not found.
            EXPECT_EQ(hxStr::FindText(info->PairAt(i)->Key().Text(), "assword", false, 0), -1)
                << info->PairAt(i)->Key().Text();
            // The name check alone would miss a password that is shown under some other key, so
            // the value is compared as well.
            EXPECT_STRNE(info->PairAt(i)->Value().Text(), "hunter2");
        }
    }
    for (const char* name : passwords) {
        // The names that start with g are the server's passwords and are kept in the archive. The
        // other two, password and privatePassword, are what a player enters, and they must not be
        // archived.
        const bool server = name[0] == 'g';
        EXPECT_EQ((cvarSystem->FindCVar(name)->GetFlags() & CVF_ARCHIVE) != 0, server) << name;
    }
}

// Walks the system's linked list of help entries and copies the names out. The copies stay valid
// when the list changes afterwards, which lets the test below compare the state before and after a
// new entry.
std::vector<std::string> EditorNames() {
    std::vector<std::string> names;
    for (const hxCVarHelp* e = cvarSystem->GetCVarEditEntries(-1); e != nullptr; e = e->next) names.push_back(e->cvarName);
    return names;
}

// The entries are declared as statics and handed to the system in one step. Repeating that step
// must change nothing, and the order is the one of declaration, unlike that of the variables
// themselves.
TEST_F(GameCvarsTest, HelpEntriesRegisterOnceInDeclarationOrder) {
    hxCVarHelp::RegisterStaticEntries();
    // The second call is the point of the test: if it added the entries again, the count below
    // would be 60 and not 30.
    hxCVarHelp::RegisterStaticEntries();
    const std::vector<std::string> names = EditorNames();
    ASSERT_EQ(names.size(), 30u);
    EXPECT_EQ(names.front(), "g_showHud");
    // The names keep the spelling of the help entry, which may differ in capitals from the
    // variable it describes; the variable here is g_timeEntities.
    EXPECT_EQ(names[5], "g_timeentities");
    EXPECT_EQ(names.back(), "ai_useWZMasterMove");
    // An entry declared once registration has happened goes in at once, and a second entry for
    // the same variable replaces the first.
    char label[] = "Show Player HUD, again";
    {
        // The inner block ends the life of this entry right after it has registered. What the
        // system lists from here on can't depend on the object any more, so it needs a copy of its
        // own.
        const hxCVarHelp late("g_showhud", label, "Off;On", "0;1", 1);
    }
    // Changes the buffer that the label came from. If the system had kept the pointer and not the
    // text, the label checked at the end would start with an X.
    label[0] = 'X';
    const std::vector<std::string> again = EditorNames();
    // Still 30, because "g_showhud" and the earlier "g_showHud" count as the same variable. The
    // new entry takes the place of the old one and isn't added beside it.
    EXPECT_EQ(again.size(), 30u);
    // Asks for entries with the number 1, the value that the late entry was given as its last
    // argument.
    const hxCVarHelp* first = cvarSystem->GetCVarEditEntries(1);
    // strcmp is strict about capitals, so this finds the lower-case spelling of the replacement
    // and would pass over the entry it replaced. The loop ends either on the match or on null.
    for (; first != nullptr && strcmp(first->cvarName, "g_showhud") != 0; first = first->next) {}
    // Stops here if the search ran off the end, since the label is read through this pointer next.
    ASSERT_NE(first, nullptr);
    // The system's copy keeps its own text.
    EXPECT_STREQ(first->label, "Show Player HUD, again");
}

}  // namespace
