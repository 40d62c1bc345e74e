// The module's event families: every definition with its format, return letter and number, the
// registry they form in the fixed family order, and the repeats that share a number.
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/async/NetworkSystem.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/Game.h"
#include "sys/Sys.h"
#include "tests/matchmod/module/ModuleSymbols.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

// Checks the event definitions against a written table, first as linked into the test program and
// then as found inside the built game module. The first group walks the families in order and
// compares names, formats, return letters and numbers, then looks at lookup by name, shared
// numbers and argument layout. The second group loads the module with dlopen, reads its private
// registry through symbol offsets, starts and stops the game, and compares the result between two
// link orders and between repeated loads. The table is the reference for both groups, so a changed
// event needs its row, the totals and often the later numbers changed together.
constexpr int kModuleEvents = 532;
// Definitions outnumber events by 544 - 532 = 12, because twelve definitions repeat a name that an
// earlier family already has and take over its number instead of a new one.
constexpr int kModuleDefinitions = 544;

// One expected definition. The position of a row is part of the expectation: the first test pairs
// row n with the n-th definition met while walking the families, so a new event's row has to go
// exactly where its family defines it.
struct EventRow {
    const char* family;
    const char* name;
    // One letter for each argument, so the length of the string is also the expected argument
    // count: "vvvvde" means six arguments.
    const char* format;
    // Zero stands for an event that returns nothing; otherwise it is a letter like those of the
    // format.
    char returnType;
    // Numbers count up from 0 as new names appear, and a repeated name does not use one up.
    // hxMover's moveAlongVector has 224, its isActive repeats hxCamera's 109, and the following
    // postArrival goes on with 225.
    int number;
};

// Every definition of the module, family by family in the order of construction, each family in
// its order of definition.
const EventRow kRows[] = {
    {"hxSound", "On", "", 0, 0},
    {"hxSound", "Off", "", 0, 1},
    {"hxSound", "<timer>", "", 0, 2},
    {"hxThread", "<execute>", "", 0, 3},
    {"hxThread", "<script_setcallback>", "", 0, 4},
    {"hxThread", "terminate", "d", 0, 5},
    {"hxThread", "pause", "", 0, 6},
    {"hxThread", "wait", "f", 0, 7},
    {"hxThread", "waitFrame", "", 0, 8},
    {"hxThread", "waitFor", "e", 0, 9},
    {"hxThread", "waitForThread", "d", 0, 10},
    {"hxThread", "print", "s", 0, 11},
    {"hxThread", "println", "s", 0, 12},
    {"hxThread", "say", "s", 0, 13},
    {"hxThread", "assert", "f", 0, 14},
    {"hxThread", "trigger", "e", 0, 15},
    {"hxThread", "setcvar", "ss", 0, 16},
    {"hxThread", "getcvar", "s", 's', 17},
    {"hxThread", "random", "f", 'f', 18},
    {"hxThread", "getTime", "", 'f', 19},
    {"hxThread", "killthread", "s", 0, 20},
    {"hxThread", "threadname", "s", 0, 21},
    {"hxThread", "getEntity", "s", 'e', 22},
    {"hxThread", "spawn", "s", 'e', 23},
    {"hxThread", "copySpawnArgs", "e", 0, 24},
    {"hxThread", "setSpawnArg", "ss", 0, 25},
    {"hxThread", "SpawnString", "ss", 's', 26},
    {"hxThread", "SpawnFloat", "sf", 'f', 27},
    {"hxThread", "SpawnVector", "sv", 'v', 28},
    {"hxThread", "clearPersistantArgs", "", 0, 29},
    {"hxThread", "setPersistantArg", "ss", 0, 30},
    {"hxThread", "getPersistantString", "s", 's', 31},
    {"hxThread", "getPersistantFloat", "s", 'f', 32},
    {"hxThread", "getPersistantVector", "s", 'v', 33},
    {"hxThread", "angToForward", "v", 'v', 34},
    {"hxThread", "angToRight", "v", 'v', 35},
    {"hxThread", "angToUp", "v", 'v', 36},
    {"hxThread", "sin", "f", 'f', 37},
    {"hxThread", "cos", "f", 'f', 38},
    {"hxThread", "sqrt", "f", 'f', 39},
    {"hxThread", "vecNormalize", "v", 'v', 40},
    {"hxThread", "vecLength", "v", 'f', 41},
    {"hxThread", "DotProduct", "vv", 'f', 42},
    {"hxThread", "CrossProduct", "vv", 'v', 43},
    {"hxThread", "VecToAngles", "v", 'v', 44},
    {"hxThread", "onSignal", "des", 0, 45},
    {"hxThread", "clearSignalThread", "de", 0, 46},
    {"hxThread", "setCamera", "e", 0, 47},
    {"hxThread", "firstPerson", "", 0, 48},
    {"hxThread", "trace", "vvvvde", 'f', 49},
    {"hxThread", "tracePoint", "vvde", 'f', 50},
    {"hxThread", "getTraceFraction", "", 'f', 51},
    {"hxThread", "getTraceEndPos", "", 'v', 52},
    {"hxThread", "getTraceNormal", "", 'v', 53},
    {"hxThread", "getTraceEntity", "", 'e', 54},
    {"hxThread", "getTraceJoint", "", 's', 55},
    {"hxThread", "getTraceBody", "", 's', 56},
    {"hxThread", "fadeIn", "vf", 0, 57},
    {"hxThread", "fadeOut", "vf", 0, 58},
    {"hxThread", "fadeTo", "vff", 0, 59},
    {"hxThread", "music", "s", 0, 60},
    {"hxThread", "error", "s", 0, 61},
    {"hxThread", "warning", "s", 0, 62},
    {"hxThread", "strLength", "s", 'd', 63},
    {"hxThread", "strLeft", "sd", 's', 64},
    {"hxThread", "strRight", "sd", 's', 65},
    {"hxThread", "strSkip", "sd", 's', 66},
    {"hxThread", "strMid", "sdd", 's', 67},
    {"hxThread", "strToFloat", "s", 'f', 68},
    {"hxThread", "radiusDamage", "vEEEsf", 0, 69},
    {"hxThread", "isClient", "", 'f', 70},
    {"hxThread", "isMultiplayer", "", 'f', 71},
    {"hxThread", "getFrameTime", "", 'f', 72},
    {"hxThread", "getTicsPerSecond", "", 'f', 73},
    {"hxThread", "debugLine", "vvvf", 0, 74},
    {"hxThread", "debugArrow", "vvvdf", 0, 75},
    {"hxThread", "debugCircle", "vvvfdf", 0, 76},
    {"hxThread", "debugBounds", "vvvf", 0, 77},
    {"hxThread", "drawText", "svfvdf", 0, 78},
    {"hxThread", "influenceActive", "", 'd', 79},
    {"hxThread", "setSpawnVector", "sv", 0, 80},
    {"hxThread", "asin", "f", 'f', 81},
    {"hxThread", "acos", "f", 'f', 82},
    {"hxThread", "vecRotate", "vv", 'v', 83},
    {"hxThread", "clearSignalAllThreads", "de", 0, 84},
    {"hxThread", "playWorldEffect", "svv", 0, 85},
    {"hxThread", "refProxy", "s", 'e', 86},
    {"hxThread", "releaseProxy", "s", 0, 87},
    {"hxThread", "clampFloat", "fff", 'f', 88},
    {"hxThread", "minFloat", "ff", 'f', 89},
    {"hxThread", "maxFloat", "ff", 'f', 90},
    {"hxThread", "strFind", "ss", 'f', 91},
    {"hxThread", "randomInt", "f", 'f', 92},
    {"hxThread", "setSpecialEffect", "dd", 0, 93},
    {"hxThread", "setSpecialEffectParm", "ddf", 0, 94},
    {"hxThread", "awardAchievement", "s", 0, 95},
    {"hxThread", "ceil", "f", 'f', 96},
    {"hxThread", "floor", "f", 'f', 97},
    {"hxThread", "intVal", "f", 'f', 98},
    {"hxThread", "sendNamedEvent", "ds", 0, 99},
    {"hxThread", "beginManualStreaming", "", 0, 100},
    {"hxThread", "endManualStreaming", "", 0, 101},
    {"hxThread", "setMatSort", "ss", 0, 102},
    {"hxCamera", "<getattachments>", "", 0, 103},
    {"hxCamera", "setFOV", "f", 0, 104},
    {"hxCamera", "getFOV", "", 'f', 105},
    {"hxCamera", "blendFOV", "fff", 0, 106},
    {"hxCamera", "start", "", 0, 107},
    {"hxCamera", "stop", "", 0, 108},
    {"hxCamera", "isActive", "", 'd', 109},
    {"wzWeaponLightningGun", "<lightninggunRestoreHum>", "", 0, 110},
    {"hxAI", "getLeader", "", 'e', 111},
    {"hxAI", "setLeader", "E", 0, 112},
    {"hxAI", "getEnemy", "", 'e', 113},
    {"hxAI", "setEnemy", "E", 0, 114},
    {"hxAI", "setHealth", "f", 0, 115},
    {"hxAI", "setTalkState", "d", 0, 116},
    {"hxAI", "setScript", "ss", 0, 117},
    {"hxAI", "setMoveSpeed", "d", 0, 118},
    {"hxAI", "setPassivePrefix", "s", 0, 119},
    {"hxAI", "enableClip", "", 0, 120},
    {"hxAI", "disableClip", "", 0, 121},
    {"hxAI", "enableGravity", "", 0, 122},
    {"hxAI", "disableGravity", "", 0, 123},
    {"hxAI", "enableAFPush", "", 0, 124},
    {"hxAI", "disableAFPush", "", 0, 125},
    {"hxAI", "enableDamage", "", 0, 126},
    {"hxAI", "disableDamage", "", 0, 127},
    {"hxAI", "enableTarget", "", 0, 128},
    {"hxAI", "disableTarget", "", 0, 129},
    {"hxAI", "enableMovement", "", 0, 130},
    {"hxAI", "disableMovement", "", 0, 131},
    {"hxAI", "takeDamage", "f", 0, 132},
    {"hxAI", "setUndying", "f", 0, 133},
    {"hxAI", "enableAutoBlink", "", 0, 134},
    {"hxAI", "disableAutoBlink", "", 0, 135},
    {"hxAI", "scriptedMove", "efd", 0, 136},
    {"hxAI", "scriptedFace", "ed", 0, 137},
    {"hxAI", "scriptedAnim", "sddd", 0, 138},
    {"hxAI", "scriptedPlaybackMove", "sdd", 0, 139},
    {"hxAI", "scriptedPlaybackAim", "sdd", 0, 140},
    {"hxAI", "scriptedAction", "ed", 0, 141},
    {"hxAI", "scriptedDone", "", 'd', 142},
    {"hxAI", "scriptedStop", "", 0, 143},
    {"hxAI", "scriptedJumpDown", "f", 0, 144},
    {"hxAI", "lookAt", "E", 0, 145},
    {"hxAI", "attack", "ss", 0, 146},
    {"hxAI", "lockEnemyOrigin", "", 0, 147},
    {"hxAI", "stopThinking", "", 0, 148},
    {"hxAI", "<jumpframe>", "", 0, 149},
    {"hxAI", "<kill>", "", 0, 150},
    {"hxAI", "kill", "", 0, 151},
    {"hxAI", "removeUpdateSpawner", "", 0, 152},
    {"hxAI", "allowHiddenMovement", "d", 0, 153},
    {"hxAI", "speak", "s", 0, 154},
    {"hxAI", "speakRandom", "s", 0, 155},
    {"hxAI", "isSpeaking", "", 'f', 156},
    {"hxAI", "isTethered", "", 'f', 157},
    {"hxAI", "isWithinTether", "", 'f', 158},
    {"hxAI", "launchMissile", "vv", 'e', 159},
    {"hxAI", "attackMelee", "s", 'd', 160},
    {"hxAI", "directDamage", "es", 0, 161},
    {"hxAI", "radiusDamageFromJoint", "ss", 0, 162},
    {"hxAI", "meleeAttackToJoint", "ss", 'd', 163},
    {"hxAI", "canBecomeSolid", "", 'f', 164},
    {"hxAI", "becomeSolid", "", 0, 165},
    {"hxAI", "becomeRagdoll", "", 'd', 166},
    {"hxAI", "becomePassive", "d", 0, 167},
    {"hxAI", "becomeAggressive", "", 0, 168},
    {"hxAI", "stopRagdoll", "", 0, 169},
    {"hxAI", "faceEnemy", "", 0, 170},
    {"hxAI", "faceEntity", "E", 0, 171},
    {"hxAI", "findEnemy", "f", 'e', 172},
    {"wzEffect", "lookAtTarget", "", 0, 173},
    {"wzEffect", "attenuate", "f", 0, 174},
    {"hxSecurityCamera", "<reverseSweep>", "", 0, 175},
    {"hxSecurityCamera", "<continueSweep>", "", 0, 176},
    {"hxSecurityCamera", "<pause>", "", 0, 177},
    {"hxSecurityCamera", "<alert>", "", 0, 178},
    {"hxSecurityCamera", "<addLight>", "", 0, 179},
    {"wzMonsterNetworkGuardian", "forceWalkMode", "", 0, 180},
    {"wzMonsterNetworkGuardian", "forceLanding", "", 0, 181},
    {"wzMonsterNetworkGuardian", "forceTakeoff", "", 0, 182},
    {"wzMonsterNetworkGuardian", "allowAutopilot", "f", 0, 183},
    {"wzMonsterNetworkGuardian", "setBattleStage", "f", 0, 184},
    {"hxMover", "<FindGuiTargets>", "", 0, 185},
    {"hxMover", "<teamblocked>", "ee", 0, 186},
    {"hxMover", "<partblocked>", "e", 0, 187},
    {"hxMover", "<reachedpos>", "", 0, 188},
    {"hxMover", "<reachedang>", "", 0, 189},
    {"hxMover", "<postrestore>", "ddddd", 0, 190},
    {"hxMover", "stopMoving", "", 0, 191},
    {"hxMover", "stopRotating", "", 0, 192},
    {"hxMover", "speed", "f", 0, 193},
    {"hxMover", "time", "f", 0, 194},
    {"hxMover", "accelTime", "f", 0, 195},
    {"hxMover", "decelTime", "f", 0, 196},
    {"hxMover", "moveTo", "e", 0, 197},
    {"hxMover", "moveToPos", "v", 0, 198},
    {"hxMover", "move", "ff", 0, 199},
    {"hxMover", "accelTo", "ff", 0, 200},
    {"hxMover", "decelTo", "ff", 0, 201},
    {"hxMover", "rotateDownTo", "df", 0, 202},
    {"hxMover", "rotateUpTo", "df", 0, 203},
    {"hxMover", "rotateTo", "v", 0, 204},
    {"hxMover", "rotate", "v", 0, 205},
    {"hxMover", "rotateOnce", "v", 0, 206},
    {"hxMover", "bob", "ffv", 0, 207},
    {"hxMover", "sway", "ffv", 0, 208},
    {"hxMover", "openPortal", "", 0, 209},
    {"hxMover", "closePortal", "", 0, 210},
    {"hxMover", "accelSound", "s", 0, 211},
    {"hxMover", "decelSound", "s", 0, 212},
    {"hxMover", "stoppedSound", "s", 0, 213},
    {"hxMover", "moveSound", "s", 0, 214},
    {"hxMover", "<initguitargets>", "", 0, 215},
    {"hxMover", "enableSplineAngles", "", 0, 216},
    {"hxMover", "disableSplineAngles", "", 0, 217},
    {"hxMover", "removeInitialSplineAngles", "", 0, 218},
    {"hxMover", "startSpline", "e", 0, 219},
    {"hxMover", "stopSpline", "", 0, 220},
    {"hxMover", "isMoving", "", 'd', 221},
    {"hxMover", "isRotating", "", 'd', 222},
    {"hxMover", "getSplineEntity", "", 'E', 223},
    {"hxMover", "moveAlongVector", "v", 0, 224},
    {"hxMover", "isActive", "", 'd', 109},
    {"hxMover", "postArrival", "", 0, 225},
    {"hxMover", "gotoFloor", "d", 0, 226},
    {"hxMover", "updateFloorInfo", "", 0, 227},
    {"hxMover", "<returntopos1>", "", 0, 228},
    {"hxMover", "<matchteam>", "dd", 0, 229},
    {"hxMover", "enable", "", 0, 230},
    {"hxMover", "disable", "", 0, 231},
    {"hxMover", "<startOpen>", "", 0, 232},
    {"hxMover", "<spawnDoorTrigger>", "", 0, 233},
    {"hxMover", "<spawnSoundTrigger>", "", 0, 234},
    {"hxMover", "open", "", 0, 235},
    {"hxMover", "close", "", 0, 236},
    {"hxMover", "lock", "d", 0, 237},
    {"hxMover", "isOpen", "", 'f', 238},
    {"hxMover", "isLocked", "", 'f', 239},
    {"wzAITactical", "forcePosture", "d", 0, 240},
    {"hxMoveable", "becomeNonSolid", "", 0, 241},
    {"hxMoveable", "<setOwnerFromSpawnArgs>", "", 0, 242},
    {"hxMoveable", "isAtRest", "", 'd', 243},
    {"hxMoveable", "canDamage", "f", 0, 244},
    {"hxMoveable", "setHealth", "f", 0, 115},
    {"hxMoveable", "<radiusDamage>", "es", 0, 245},
    {"hxMoveable", "<respawn>", "", 0, 246},
    {"hxMoveable", "<triggertargets>", "", 0, 247},
    {"hxTarget", "<RestoreInfluece>", "", 0, 248},
    {"hxTarget", "<GatherEntities>", "", 0, 249},
    {"hxTarget", "<Flash>", "fd", 0, 250},
    {"hxTarget", "<ClearFlash>", "f", 0, 251},
    {"hxTarget", "setShieldPercent", "f", 0, 252},
    {"hxTarget", "setMaxBossHealth", "f", 0, 253},
    {"hxTarget", "allowShieldBar", "f", 0, 254},
    {"hxTarget", "allowShieldWarnBar", "f", 0, 255},
    {"hxTarget", "launchProjectile", "e", 0, 256},
    {"hxTarget", "<TipOff>", "", 0, 257},
    {"hxTarget", "<getplayerpos>", "", 0, 258},
    {"hxTarget", "<RestoreVolume>", "", 0, 259},
    {"hxTrigger", "enable", "", 0, 230},
    {"hxTrigger", "disable", "", 0, 231},
    {"hxTrigger", "<triggerAction>", "E", 0, 260},
    {"hxTrigger", "<timer>", "", 0, 2},
    {"hxPlayer", "<zoomin>", "", 0, 261},
    {"hxPlayer", "<zoomout>", "", 0, 262},
    {"hxPlayer", "getButtons", "", 'd', 263},
    {"hxPlayer", "getMove", "", 'v', 264},
    {"hxPlayer", "getViewAngles", "", 'v', 265},
    {"hxPlayer", "setViewAngles", "v", 0, 266},
    {"hxPlayer", "stopFxFov", "", 0, 267},
    {"hxPlayer", "enableWeapon", "", 0, 268},
    {"hxPlayer", "disableWeapon", "", 0, 269},
    {"hxPlayer", "getCurrentWeapon", "", 's', 270},
    {"hxPlayer", "getPreviousWeapon", "", 's', 271},
    {"hxPlayer", "selectWeapon", "s", 0, 272},
    {"hxPlayer", "getWeaponEntity", "", 'e', 273},
    {"hxPlayer", "exitTeleporter", "", 0, 274},
    {"hxPlayer", "hideTip", "", 0, 275},
    {"hxPlayer", "levelTrigger", "", 0, 276},
    {"hxPlayer", "spectatorTouch", "et", 0, 277},
    {"hxPlayer", "getViewPos", "", 'v', 278},
    {"hxPlayer", "<finishHearingLoss>", "f", 0, 279},
    {"hxPlayer", "getAmmoData", "s", 'v', 280},
    {"hxPlayer", "refillAmmo", "", 0, 281},
    {"hxPlayer", "setExtraProjPassEntity", "E", 0, 282},
    {"hxPlayer", "setArmor", "f", 0, 283},
    {"hxPlayer", "damageEffect", "sE", 0, 284},
    {"hxPlayer", "allowFallDamage", "d", 0, 285},
    {"hxPlayer", "enableObjectives", "", 0, 286},
    {"hxPlayer", "disableObjectives", "", 0, 287},
    {"hxPlayer", "<allownewobjectives>", "", 0, 288},
    {"hxProjectile", "<explode>", "", 0, 289},
    {"hxProjectile", "<fizzle>", "", 0, 290},
    {"hxProjectile", "<radiusdmg>", "E", 0, 291},
    {"hxProjectile", "<residualdmg>", "E", 0, 292},
    {"hxProjectile", "<emitdmg>", "E", 0, 293},
    {"hxProjectile", "launchWarheads", "", 0, 294},
    {"wzVehicle", "launchProjectiles", "d", 0, 295},
    {"wzVehicle", "<HUDShockWarningOff>", "", 0, 296},
    {"wzVehicle", "<StalledRestart>", "dd", 0, 297},
    {"wzVehicle", "getViewAngles", "", 'v', 265},
    {"hxLight", "setShader", "s", 0, 298},
    {"hxLight", "getLightParm", "d", 'f', 299},
    {"hxLight", "setLightParm", "df", 0, 300},
    {"hxLight", "setLightParms", "ffff", 0, 301},
    {"hxLight", "setRadiusXYZ", "fff", 0, 302},
    {"hxLight", "setRadius", "f", 0, 303},
    {"hxLight", "On", "", 0, 0},
    {"hxLight", "Off", "", 0, 1},
    {"hxLight", "fadeOutLight", "f", 0, 304},
    {"hxLight", "fadeInLight", "f", 0, 305},
    {"hxLight", "setLightGUI", "s", 0, 306},
    {"hxLight", "setCurrentLightLevel", "d", 0, 307},
    {"hxLight", "setMaxLightLevel", "d", 0, 308},
    {"hxLight", "isOn", "", 'f', 309},
    {"hxLight", "break", "ef", 0, 310},
    {"hxLight", "doneBlinking", "", 0, 311},
    {"hxLight", "doneBlinkingOff", "", 0, 312},
    {"hxLight", "<lightTimer>", "", 0, 313},
    {"hxEntity", "<postspawn>", "", 0, 314},
    {"hxEntity", "<findTargets>", "", 0, 315},
    {"hxEntity", "<touch>", "et", 0, 316},
    {"hxEntity", "getName", "", 's', 317},
    {"hxEntity", "setName", "s", 0, 318},
    {"hxEntity", "activate", "e", 0, 319},
    {"hxEntity", "activateTargets", "e", 0, 320},
    {"hxEntity", "numTargets", "", 'f', 321},
    {"hxEntity", "getTarget", "f", 'e', 322},
    {"hxEntity", "randomTarget", "s", 'e', 323},
    {"hxEntity", "bind", "e", 0, 324},
    {"hxEntity", "bindPosition", "e", 0, 325},
    {"hxEntity", "bindToJoint", "esf", 0, 326},
    {"hxEntity", "unbind", "", 0, 327},
    {"hxEntity", "removeBinds", "", 0, 328},
    {"hxEntity", "<spawnbind>", "", 0, 329},
    {"hxEntity", "setOwner", "e", 0, 330},
    {"hxEntity", "setModel", "s", 0, 331},
    {"hxEntity", "setSkin", "s", 0, 332},
    {"hxEntity", "getWorldOrigin", "", 'v', 333},
    {"hxEntity", "setWorldOrigin", "v", 0, 334},
    {"hxEntity", "getOrigin", "", 'v', 335},
    {"hxEntity", "setOrigin", "v", 0, 336},
    {"hxEntity", "getAngles", "", 'v', 337},
    {"hxEntity", "setAngles", "v", 0, 338},
    {"hxEntity", "getLinearVelocity", "", 'v', 339},
    {"hxEntity", "setLinearVelocity", "v", 0, 340},
    {"hxEntity", "getAngularVelocity", "", 'v', 341},
    {"hxEntity", "setAngularVelocity", "v", 0, 342},
    {"hxEntity", "getSize", "", 'v', 343},
    {"hxEntity", "setSize", "vv", 0, 344},
    {"hxEntity", "getMins", "", 'v', 345},
    {"hxEntity", "getMaxs", "", 'v', 346},
    {"hxEntity", "isHidden", "", 'd', 347},
    {"hxEntity", "hide", "", 0, 348},
    {"hxEntity", "show", "", 0, 349},
    {"hxEntity", "touches", "E", 'd', 350},
    {"hxEntity", "clearSignal", "d", 0, 351},
    {"hxEntity", "getShaderParm", "d", 'f', 352},
    {"hxEntity", "setShaderParm", "df", 0, 353},
    {"hxEntity", "setShaderParms", "ffff", 0, 354},
    {"hxEntity", "setColor", "fff", 0, 355},
    {"hxEntity", "getColor", "", 'v', 356},
    {"hxEntity", "cacheSoundShader", "s", 0, 357},
    {"hxEntity", "startSoundShader", "sd", 'f', 358},
    {"hxEntity", "startSound", "sdd", 'f', 359},
    {"hxEntity", "stopSound", "dd", 0, 360},
    {"hxEntity", "fadeSound", "dff", 0, 361},
    {"hxEntity", "setGuiParm", "ss", 0, 362},
    {"hxEntity", "setGuiFloat", "sf", 0, 363},
    {"hxEntity", "getNextKey", "ss", 's', 364},
    {"hxEntity", "setKey", "ss", 0, 365},
    {"hxEntity", "getKey", "s", 's', 366},
    {"hxEntity", "getIntKey", "s", 'f', 367},
    {"hxEntity", "getFloatKey", "s", 'f', 368},
    {"hxEntity", "getVectorKey", "s", 'v', 369},
    {"hxEntity", "getEntityKey", "s", 'e', 370},
    {"hxEntity", "restorePosition", "", 0, 371},
    {"hxEntity", "<updateCameraTarget>", "", 0, 372},
    {"hxEntity", "distanceTo", "E", 'f', 373},
    {"hxEntity", "distanceToPoint", "v", 'f', 374},
    {"hxEntity", "startFx", "s", 0, 375},
    {"hxEntity", "hasFunction", "s", 'd', 376},
    {"hxEntity", "callFunction", "s", 0, 377},
    {"hxEntity", "setNeverDormant", "d", 0, 378},
    {"hxEntity", "clearSkin", "", 0, 379},
    {"hxEntity", "setContents", "d", 0, 380},
    {"hxEntity", "getLastBlocker", "", 'e', 381},
    {"hxEntity", "earthorvan", "f", 0, 382},
    {"hxEntity", "playAnimNoChannel", "s", 0, 383},
    {"hxEntity", "playAnimXTimes", "sf", 0, 384},
    {"hxEntity", "playEffect", "ssd", 0, 385},
    {"hxEntity", "stopEffect", "s", 0, 386},
    {"hxEntity", "stopAllEffects", "", 0, 387},
    {"hxEntity", "getHealth", "", 'f', 388},
    {"hxEntity", "hideSurface", "s", 0, 389},
    {"hxEntity", "showSurface", "s", 0, 390},
    {"hxEntity", "guiEvent", "s", 0, 391},
    {"hxEntity", "playbackCallback", "ddd", 0, 392},
    {"hxEntity", "getBindMaster", "", 'e', 393},
    {"hxEntity", "applyImpulse", "evv", 0, 394},
    {"hxEntity", "removeNullTargets", "", 0, 395},
    {"hxEntity", "isA", "s", 'f', 396},
    {"hxEntity", "isSameTypeAs", "e", 'f', 397},
    {"hxEntity", "matchPrefix", "ss", 's', 398},
    {"hxEntity", "clearTargetList", "f", 0, 399},
    {"hxEntity", "appendTarget", "E", 'f', 400},
    {"hxEntity", "removeTarget", "e", 0, 401},
    {"hxEntity", "setHealth", "f", 0, 115},
    {"hxEntity", "getJointHandle", "s", 'd', 402},
    {"hxEntity", "clearAllJoints", "", 0, 403},
    {"hxEntity", "clearJoint", "d", 0, 404},
    {"hxEntity", "setJointPos", "ddv", 0, 405},
    {"hxEntity", "setJointAngle", "ddv", 0, 406},
    {"hxEntity", "getJointPos", "d", 'v', 407},
    {"hxEntity", "getJointAngle", "d", 'v', 408},
    {"hxEntity", "setJointAngularVelocity", "sfffd", 0, 409},
    {"hxEntity", "collapseJoints", "ss", 0, 410},
    {"hxEntity", "clearAnims", "", 0, 411},
    {"wzWeaponRailgun", "<railgunRestoreHum>", "", 0, 412},
    {"wzAIHelper", "<appendFromSpawner>", "ee", 0, 413},
    {"wzAIHelper", "tetherSetupLocation", "", 0, 414},
    {"wzAIHelper", "tetherGetLocation", "", 0, 415},
    {"wzTramGate", "<openGate>", "", 0, 416},
    {"wzTramGate", "<closeGate>", "", 0, 417},
    {"hxAFEntity_Base", "clearAnims", "", 0, 411},
    {"hxAFEntity_Base", "SetConstraintPosition", "sv", 0, 418},
    {"hxAFEntity_Base", "tpose", "", 0, 419},
    {"hxAFEntity_Base", "gib", "s", 0, 420},
    {"hxAFEntity_Base", "<gibbed>", "", 0, 421},
    {"hxAFEntity_Base", "setFingerAngle", "f", 0, 422},
    {"hxAFEntity_Base", "stopFingers", "", 0, 423},
    {"wzAIMedic", "disableHeal", "", 0, 424},
    {"wzAIMedic", "enableHeal", "", 0, 425},
    {"wzAIMedic", "takePatient", "e", 0, 426},
    {"hxClass", "<postRestore>", "", 0, 427},
    {"hxClass", "<immediateremove>", "", 0, 428},
    {"hxClass", "remove", "", 0, 429},
    {"hxPlayerStart", "<TeleportStage>", "e", 0, 430},
    {"hxPlayerStart", "<RestoreDamagable>", "", 0, 431},
    {"hxPlayerStart", "<SpawnForcefield>", "", 0, 432},
    {"hxPlayerStart", "<SpawnTriggerHurt>", "", 0, 433},
    {"hxPlayerStart", "Toggle", "", 0, 434},
    {"hxPlayerStart", "<start>", "", 0, 435},
    {"hxPlayerStart", "launchMissiles", "ssssdf", 0, 436},
    {"hxPlayerStart", "<launchMissiles>", "dddd", 0, 437},
    {"hxPlayerStart", "<AnimDone>", "d", 0, 438},
    {"hxPlayerStart", "startRagdoll", "", 0, 439},
    {"hxPlayerStart", "setAnimState", "sd", 0, 440},
    {"hxPlayerStart", "<Splat>", "", 0, 441},
    {"hxPlayerStart", "<resetradiohud>", "e", 0, 442},
    {"wzClientMoveable", "<fadeOut>", "d", 0, 443},
    {"wzClientMoveable", "<clearDepthHack>", "", 0, 444},
    {"wzMonsterBossBuddy", "rechargeShields", "f", 'f', 445},
    {"wzSplineMover", "<onAcceleration>", "", 0, 446},
    {"wzSplineMover", "<onDeceleration>", "", 0, 447},
    {"wzSplineMover", "<onCruising>", "", 0, 448},
    {"wzSplineMover", "<onStartMoving>", "", 0, 449},
    {"wzSplineMover", "<onStopMoving>", "", 0, 450},
    {"wzSplineMover", "setSpline", "E", 0, 451},
    {"wzSplineMover", "setAccel", "f", 0, 452},
    {"wzSplineMover", "setDecel", "f", 0, 453},
    {"wzSplineMover", "setSpeed", "f", 0, 454},
    {"wzSplineMover", "getSpeed", "", 'f', 455},
    {"wzSplineMover", "setIdealSpeed", "f", 0, 456},
    {"wzSplineMover", "getIdealSpeed", "", 'f', 457},
    {"wzSplineMover", "applySpeedScale", "f", 0, 458},
    {"wzSplineMover", "getCurrentTrackInfo", "", 's', 459},
    {"wzSplineMover", "getTrackInfo", "e", 's', 460},
    {"wzSplineMover", "<doneMoving>", "", 'd', 461},
    {"wzSplineMover", "<startSoundPeriodic>", "sddd", 0, 462},
    {"wzSplineMover", "<tramCar_radiusDamage>", "vs", 0, 463},
    {"wzSplineMover", "setIdealTrack", "s", 0, 464},
    {"wzSplineMover", "driverSpeak", "s", 'e', 465},
    {"wzSplineMover", "getDriver", "", 'E', 466},
    {"wzSplineMover", "openDoors", "", 0, 467},
    {"wzSplineMover", "closeDoors", "", 0, 468},
    {"wzSplineMover", "useMountedGun", "e", 0, 469},
    {"wzSplineMover", "setPlayerDamageEnt", "f", 0, 470},
    {"wzSpawner", "removeNullActiveEntities", "", 0, 471},
    {"wzSpawner", "numActiveEntities", "", 'd', 472},
    {"wzSpawner", "getActiveEntity", "d", 'e', 473},
    {"wzMonsterBossDrexan", "allowMoreSpawns", "", 0, 474},
    {"wzMonsterBossDrexan", "setNextAction", "s", 'f', 475},
    {"wzMonsterBossDrexan", "enablePatternMode", "", 0, 476},
    {"wzMonsterBossDrexan", "disablePatternMode", "", 0, 477},
    {"wzMonsterBossDrexan", "stompAttack", "v", 0, 478},
    {"wzMonsterBossDrexan", "separate", "", 0, 479},
    {"wzMonsterBossDrexan", "flyingRotate", "v", 0, 480},
    {"wzMonsterBossDrexan", "scriptedFace", "ed", 0, 137},
    {"wzMonsterBossDrexan", "toggleCornerState", "f", 0, 481},
    {"wzVehicleDriver", "choosePathTarget", "e", 'e', 482},
    {"wzVehicleDriver", "followOffset", "v", 0, 483},
    {"wzVehicleDriver", "fireWeapon", "ff", 0, 484},
    {"hxActor", "enableEyeFocus", "", 0, 485},
    {"hxActor", "disableEyeFocus", "", 0, 486},
    {"hxActor", "enableBlinking", "", 0, 487},
    {"hxActor", "disableBlinking", "", 0, 488},
    {"hxActor", "footstep", "", 0, 489},
    {"hxActor", "leftFoot", "", 0, 490},
    {"hxActor", "rightFoot", "", 0, 491},
    {"hxActor", "EnableWalkIK", "", 0, 492},
    {"hxActor", "DisableWalkIK", "", 0, 493},
    {"hxActor", "EnableLegIK", "d", 0, 494},
    {"hxActor", "DisableLegIK", "d", 0, 495},
    {"hxActor", "stopAnim", "dd", 0, 496},
    {"hxActor", "playAnim", "ds", 'd', 497},
    {"hxActor", "playCycle", "ds", 'd', 498},
    {"hxActor", "idleAnim", "ds", 'd', 499},
    {"hxActor", "setSyncedAnimWeight", "ddf", 0, 500},
    {"hxActor", "setBlendFrames", "dd", 0, 501},
    {"hxActor", "getBlendFrames", "d", 'd', 502},
    {"hxActor", "animDone", "dd", 'd', 503},
    {"hxActor", "overrideAnim", "d", 0, 504},
    {"hxActor", "enableAnim", "dd", 0, 505},
    {"hxActor", "preventPain", "f", 0, 506},
    {"hxActor", "disablePain", "", 0, 507},
    {"hxActor", "enablePain", "", 0, 508},
    {"hxActor", "setAnimPrefix", "s", 0, 509},
    {"hxActor", "hasEnemies", "", 'd', 510},
    {"hxActor", "nextEnemy", "E", 'e', 511},
    {"hxActor", "closestEnemyToPoint", "v", 'e', 512},
    {"hxActor", "getHead", "", 'e', 513},
    {"hxActor", "flashlight", "d", 0, 514},
    {"hxActor", "teleport", "vv", 0, 515},
    {"hxActor", "enterVehicle", "e", 0, 516},
    {"hxActor", "exitVehicle", "d", 0, 517},
    {"hxActor", "<exitVehicle>", "d", 0, 518},
    {"hxActor", "setAnimRate", "f", 0, 519},
    {"hxActor", "damageOverTime", "ddEEvsfd", 0, 520},
    {"hxActor", "damageOverTimeEffect", "dds", 0, 521},
    {"hxActor", "jointCrawlEffect", "sf", 0, 522},
    {"hxItem", "<dropToFloor>", "", 0, 523},
    {"hxItem", "respawn", "", 0, 524},
    {"hxItem", "<respawnFx>", "", 0, 525},
    {"hxItem", "<getplayerpos>", "", 0, 258},
    {"hxItem", "<hideobjective>", "e", 0, 526},
    {"hxItem", "<camshot>", "", 0, 527},
    {"hxItem", "<setGravity>", "", 0, 528},
    {"hxItem", "<resetflag>", "", 0, 529},
    {"hxItem", "<linktrigger>", "", 0, 530},
    {"hxItem", "<resetspawn>", "", 0, 531},
};

// Finds a family's own definition by walking the fixed family order, and returns null when the
// family or the name is not there. It differs from hxEventDef::FindEvent for repeats: for hxLight
// and "On" it gives hxLight's object, while FindEvent gives the one of hxSound, which registered
// the name first. Both comparisons respect case, which the names need, since "<postRestore>" and
// "<postrestore>" are two events.
const hxEventDef* FamilyDefinition(const char* family, const char* name) {
    for (int32_t f = 0; f < eventFamilyCount; f++) {
        if (strcmp(eventFamilyOrder[f]->className, family) != 0) continue;
        for (int32_t i = 0; i < eventFamilyOrder[f]->count; i++) {
            if (strcmp(eventFamilyOrder[f]->defs[i]->GetName(), name) == 0) return eventFamilyOrder[f]->defs[i];
        }
    }
    return nullptr;
}

}  // namespace

TEST(EventTableTest, EveryFamilyDefinesItsRowsInOrderWithTheirNumbers) {
    // An error held by the event definitions would make the comparisons below pointless, so the
    // test stops here if there is one.
    ASSERT_EQ(hxEventDef::HeldError(), nullptr);
    // The row index is declared outside both loops and advanced by the inner one, so it runs on
    // from family to family and does not start again at each.
    size_t row = 0;
    for (int32_t f = 0; f < eventFamilyCount; f++) {
        const hxEventFamily& family = *eventFamilyOrder[f];
        for (int32_t i = 0; i < family.count; i++, row++) {
            // This has to come before kRows is indexed. A definition too many would otherwise read
            // past the end of the table; the assertion ends the test instead.
            ASSERT_LT(row, std::size(kRows));
            const EventRow& want = kRows[row];
            const hxEventDef& def = *family.defs[i];
            SCOPED_TRACE(std::string(want.family) + " " + want.name);
            // The family name is compared for each definition too, so an event that moved to the
            // neighbouring family is noticed even if the overall sequence stayed the same.
            EXPECT_STREQ(family.className, want.family);
            EXPECT_STREQ(def.GetName(), want.name);
            EXPECT_STREQ(def.GetArgFormat(), want.format);
            EXPECT_EQ(def.GetReturnType(), want.returnType);
            // The count is held by the definition separately from the format string, so the two
            // are checked against each other.
            EXPECT_EQ(def.GetNumArgs(), static_cast<int>(strlen(want.format)));
            EXPECT_EQ(def.GetEventNum(), want.number);
        }
    }
    // The bound inside the loop catches definitions without a row; this catches rows left over
    // without a definition.
    EXPECT_EQ(row, std::size(kRows));
    // A family with no definitions would pass through the loop without touching a row, so the
    // number of families is checked by itself.
    EXPECT_EQ(eventFamilyCount, 33);
}

TEST(EventTableTest, TheFamiliesHoldTheFirstNumbersOneDefinitionEach) {
    // At least, not exactly: the test program may define events of its own, and those raise the
    // count beyond the module's 532.
    ASSERT_GE(hxEventDef::EventCount(), kModuleEvents);
    std::set<const hxEventDef*> familyDefs;
    // The set holds addresses, not names. Two rows that led to the same object would shrink it, so
    // 544 entries show that a repeat such as hxEntity's setHealth is an object of its own and not
    // a reference to the earlier one.
    for (const EventRow& row : kRows) familyDefs.insert(FamilyDefinition(row.family, row.name));
    EXPECT_EQ(familyDefs.size(), static_cast<size_t>(kModuleDefinitions));

    // The first definition of each name is the registered one; later ones only share its number.
    std::map<std::string, const hxEventDef*> first;
    // emplace leaves an existing entry alone, so the first row with a name wins. For "setHealth"
    // that is hxAI's definition; the later ones of hxMoveable and hxEntity are ignored, which
    // brings 544 rows down to 532 names.
    for (const EventRow& row : kRows) first.emplace(row.name, FamilyDefinition(row.family, row.name));
    EXPECT_EQ(first.size(), static_cast<size_t>(kModuleEvents));
    // Goes through the registry by number and closes the circle: the entry at n must carry the
    // number n, be the first definition of its name in the table, and be what a lookup by that
    // name returns. A gap or a swapped pair breaks at least one of the three.
    for (int n = 0; n < kModuleEvents; n++) {
        const hxEventDef* def = hxEventDef::EventAt(n);
        ASSERT_NE(def, nullptr) << n;
        EXPECT_EQ(def->GetEventNum(), n);
        // For a name that is not in the table, operator[] adds a null entry, which then differs
        // from def and fails the check.
        EXPECT_EQ(first[def->GetName()], def) << def->GetName();
        EXPECT_EQ(hxEventDef::FindEvent(def->GetName()), def);
    }
    // Definitions made outside the families (the tests' own) come after them.
    if (const hxEventDef* next = hxEventDef::EventAt(kModuleEvents)) {
        // Its absence from the set shows that the entry right after the module's numbers was made
        // elsewhere. Without such an entry EventAt gives null and there is nothing to check.
        EXPECT_EQ(familyDefs.count(next), 0u);
    }
}

// Lists the twelve definitions that come second or later for their name, and shows that each has
// the earlier number but is not the registered object. Code that compares events by number
// therefore treats them as one event, while code that compares addresses would not.
TEST(EventTableTest, RepeatsShareTheNumberOfTheFirstDefinition) {
    struct Repeat {
        const char* family;
        const char* name;
        int number;
    };
    const Repeat repeats[] = {
        {"hxLight", "On", 0},           {"hxLight", "Off", 1},          {"hxTrigger", "<timer>", 2},
        {"hxMover", "isActive", 109},   {"hxMoveable", "setHealth", 115}, {"hxEntity", "setHealth", 115},
        {"hxTrigger", "enable", 230},   {"hxTrigger", "disable", 231},  {"hxItem", "<getplayerpos>", 258},
        {"wzVehicle", "getViewAngles", 265}, {"hxAFEntity_Base", "clearAnims", 411},
        {"wzMonsterBossDrexan", "scriptedFace", 137},
    };
    for (const Repeat& r : repeats) {
        const hxEventDef* def = FamilyDefinition(r.family, r.name);
        ASSERT_NE(def, nullptr) << r.name;
        EXPECT_EQ(def->GetEventNum(), r.number) << r.name;
        // FindEvent must not return the repeat, or a later family would have replaced the first
        // definition in the registry. The next line then shows that the lookup and the number
        // still lead to the same registered object.
        EXPECT_NE(hxEventDef::FindEvent(r.name), def) << r.name;
        EXPECT_EQ(hxEventDef::FindEvent(r.name), hxEventDef::EventAt(r.number)) << r.name;
    }
    // The other side of the repeats: hxAI comes before hxMoveable and hxEntity in the family
    // order, so 115 was given out here and the other two took it over.
    EXPECT_EQ(FamilyDefinition("hxAI", "setHealth")->GetEventNum(), 115);
    EXPECT_EQ(hxEventDef::FindEvent("isActive"), FamilyDefinition("hxCamera", "isActive"));
    // A name with a single definition as a control: it keeps the number from its place in the
    // table.
    EXPECT_EQ(hxEventDef::FindEvent("activate")->GetEventNum(), 319);
}

// Two names that differ in one capital letter belong to different families and take different
// arguments. A lookup that ignored case would merge them, and an event posted for one could then
// arrive with the argument layout of the other.
TEST(EventTableTest, NamesCompareWithCase) {
    const hxEventDef* classRestore = hxEventDef::FindEvent("<postRestore>");
    const hxEventDef* moverRestore = hxEventDef::FindEvent("<postrestore>");
    ASSERT_NE(classRestore, nullptr);
    ASSERT_NE(moverRestore, nullptr);
    EXPECT_EQ(classRestore, FamilyDefinition("hxClass", "<postRestore>"));
    EXPECT_EQ(classRestore->GetEventNum(), 427);
    EXPECT_STREQ(classRestore->GetArgFormat(), "");
    EXPECT_EQ(moverRestore->GetEventNum(), 190);
    EXPECT_STREQ(moverRestore->GetArgFormat(), "ddddd");
    // No event is spelled in lower case here, so the lookup must give null and not fall back to
    // "Toggle", which hxPlayerStart defines.
    EXPECT_EQ(hxEventDef::FindEvent("toggle"), nullptr);
    EXPECT_EQ(hxEventDef::FindEvent("Toggle")->GetEventNum(), 434);
}

// Arguments are packed one after the other, and the size of each follows from its format letter. A
// string takes a fixed 128 bytes whatever its length and a vector takes 12, so strings decide
// which definitions are widest.
TEST(EventTableTest, ArgumentBlocksOfTheWidestDefinitions) {
    const hxEventDef* dot = hxEventDef::FindEvent("damageOverTime");
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->GetNumArgs(), 8);
    EXPECT_EQ(dot->GetArgSize(), 164);   // d d E E v s f d: 4+4+4+4+12+128+4+4
    // Argument 5 is the string. Before it lie two integers, two entities and a vector: 4 x 4 + 12
    // = 28.
    EXPECT_EQ(dot->GetArgOffset(5), 28);
    // Argument 7 is the last integer: the string starts at 28 and takes 128 bytes, the float after
    // it takes 4, so 28 + 128 + 4 = 160. Its own 4 bytes complete the 164.
    EXPECT_EQ(dot->GetArgOffset(7), 160);
    const hxEventDef* missiles = hxEventDef::FindEvent("launchMissiles");
    ASSERT_NE(missiles, nullptr);
    // The format is "ssssdf": four strings of 128 bytes, an integer and a float give 512 + 4 + 4 =
    // 520.
    EXPECT_EQ(missiles->GetArgSize(), 520);
    // The format is "et": 4 bytes for the entity, then a slot for the trace whose size is a
    // constant shared with the event code, so the expectation follows if that constant changes.
    EXPECT_EQ(hxEventDef::FindEvent("<touch>")->GetArgSize(), 4 + EVENT_TRACE_SLOT_BYTES);

    // Takes the maximum over the module's events and not just the two above, so a new event with
    // more string arguments shows up here. A format with five strings would already need 640
    // bytes.
    int widest = 0;
    for (int n = 0; n < kModuleEvents; n++) widest = std::max(widest, hxEventDef::EventAt(n)->GetArgSize());
    EXPECT_EQ(widest, 520);
}

// Totals over the registered events, so a repeat counts once: "<timer>" is defined by hxSound and
// hxTrigger but adds one to the internal names. The totals catch a changed letter that was also
// changed in the table by mistake.
TEST(EventTableTest, InternalNamesAndReturnLetters) {
    int internal = 0;
    std::map<char, int> returns;
    for (int n = 0; n < kModuleEvents; n++) {
        const hxEventDef* def = hxEventDef::EventAt(n);
        // A leading angle bracket marks an internal name. Names without it, such as "kill" beside
        // "<kill>", are separate events and are not counted.
        if (def->GetName()[0] == '<') internal++;
        returns[def->GetReturnType()]++;
    }
    EXPECT_EQ(internal, 88);
    // The seven counts add up to 532. The key 0 holds the events that return nothing, and the two
    // with 'E' are getSplineEntity and getDriver.
    EXPECT_EQ(returns, (std::map<char, int>{{0, 391}, {'f', 52}, {'v', 27}, {'d', 23}, {'e', 20}, {'s', 17}, {'E', 2}}));
}

// ---- The built module and its twin linked in reverse order --------------------------------------

namespace {

// What one load of the module leaves behind for comparison. The names are copied into strings
// because the module's own text goes away when it is unloaded, and the results are compared after
// that.
struct LoadedOrder {
    std::string printed;
    std::vector<std::string> events;      // the module's registry, in number order
    std::vector<std::string> variables;   // the cvar system's records, in order of creation
};

// Runs a whole life of the module: brings up the command and variable systems, loads the library,
// copies its event names, starts the game, records the output and the variables, then takes
// everything down in reverse. It reports problems with EXPECT because the ASSERT macros return
// without a value and cannot be used in a function that returns one. After a failure the result is
// empty or partly filled, and the callers' comparisons fail as well.
LoadedOrder LoadAndStart(const char* module) {
    LoadedOrder order;
    // The command system comes up before the variable system and goes down after it at the end of
    // the function; the order here and the order there mirror each other.
    cmdSystem->Init();
    cvarSystem->Init();
    // The started game gets two empty scripts and one entity definition, set up before the module
    // is loaded, so the run does not depend on real game data.
    TestFileSystem().Put("scripts/main.script", "");
    TestFileSystem().Put("scripts/defs.script", "");
    hxEntityDefDeclManager decls;
    decls.DefineEntity("aas_types", {{"type", "aas48"}});
    // Drops whatever earlier loads printed. The text is compared between two loads later, so it
    // must hold the output of this one alone.
    TestCommon().Clear();

    // Loading runs the module's static constructors, which is when its events register. RTLD_NOW
    // makes an unresolved symbol fail here and not at some later call, and RTLD_LOCAL keeps the
    // module's symbols from serving libraries loaded later, such as the second build of the same
    // module.
    void* handle = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    if (handle != nullptr) {
        auto getGameAPI = reinterpret_cast<hxGetGameAPIFn>(dlsym(handle, GAME_API_SYMBOL));
        Dl_info info{};
        // The registry sits in an anonymous namespace, so it is not exported and dlsym cannot find
        // it. The helper gives its offset within the module instead, and 0 is taken as not found.
        const uintptr_t defsAt = ModuleSymbolOffset(module, "(anonymous namespace)::eventDefs");
        const uintptr_t countAt = ModuleSymbolOffset(module, "(anonymous namespace)::eventDefCount");
        // The exported entry point does double duty: it is called further down, and dladdr uses
        // its address to find where the module was loaded. If any of the pieces is missing the
        // block is skipped, the event list stays empty and the callers' comparisons fail.
        if (getGameAPI != nullptr && dladdr(reinterpret_cast<void*>(getGameAPI), &info) != 0 && defsAt != 0 &&
            countAt != 0) {
            // The load address changes from run to run while the offsets stay fixed, so the
            // address of a symbol is the base plus its offset.
            const auto base = reinterpret_cast<uintptr_t>(info.dli_fbase);
            // The symbol is an array of pointers to definitions, so its address is read as a
            // pointer to the first element; the count beside it is a plain int and is read through
            // the pointer directly.
            const auto* defs = reinterpret_cast<const hxEventDef* const*>(base + defsAt);
            const int count = *reinterpret_cast<const int*>(base + countAt);
            // The names can be read before the game is started, since the definitions registered
            // while the library was loading. This list belongs to the module and is separate from
            // the registry linked into the test program, which hxEventDef::EventAt shows.
            for (int n = 0; n < count; n++) order.events.emplace_back(defs[n]->GetName());

            // The braces zero the whole structure, so an interface that is not assigned below
            // reaches the module as null and not as a random address.
            hxGameImport import{};
            import.version = GAME_INTERFACE_VERSION;
            import.sys = hxSysInstance();
            import.common = &TestCommon();
            import.cmdSystem = cmdSystem;
            import.cvarSystem = cvarSystem;
            import.fileSystem = &TestFileSystem();
            import.networkSystem = networkSystem;
            import.declManager = &decls;
            hxGame* game = getGameAPI(&import)->game;
            // An exception from the start is turned into a test failure here, so the shutdown, the
            // unloading and the clearing of the shared systems below still run and the next load
            // begins from a known state.
            try {
                game->Init(nullptr, nullptr, nullptr);
            } catch (const hxException& e) {
                ADD_FAILURE() << e.GetError();
            }
            // Taken before Shutdown, so the recorded text covers loading and starting but not what
            // the shutdown prints.
            order.printed = TestCommon().printed;
            // The listing takes a plain function pointer, and a lambda converts to one only
            // without captures. It can still use a static local, so the target list is passed that
            // way. The pointer is set again on each call because it would otherwise refer to the
            // result of an earlier one.
            static std::vector<std::string>* names;
            names = &order.variables;
            cvarSystem->ListVariableNames([](const char* name) { names->emplace_back(name); });
            // The game is shut down while its code is still loaded. The order matters: after
            // dlclose the game object's functions are no longer there to be called.
            game->Shutdown();
        }
        // A failure to unload matters to the callers, which rely on a second load running the
        // static constructors afresh.
        EXPECT_EQ(dlclose(handle), 0);
    }
    cvarSystem->Shutdown();
    cmdSystem->Shutdown();
    TestFileSystem().Clear();
    return order;
}

// Gives the index of a name, or the size of the list when the name is missing. A missing name
// therefore ranks behind all present ones, and an index has to be compared with the size to show
// that the name was found.
size_t Position(const std::vector<std::string>& list, const char* name) {
    return static_cast<size_t>(std::find(list.begin(), list.end(), name) - list.begin());
}

}  // namespace

// The order in which static objects of different source files are constructed depends on the
// linker. This loads the module in its usual build and in one linked in reverse, and expects the
// same event numbers and the same variable order from both.
TEST(EventTableModuleTest, TheLinkOrderDecidesNeitherEventNumbersNorVariableOrder) {
    std::vector<std::string> expected;
    for (const EventRow& row : kRows) {
        // Keeps the first row of each name and skips the repeats, so the index in the list is the
        // event number: "postArrival" ends up at 225 although twelve definitions in the whole
        // table are left out. The search through the list is slow but runs over a few hundred
        // names.
        if (std::find(expected.begin(), expected.end(), row.name) == expected.end()) expected.emplace_back(row.name);
    }
    ASSERT_EQ(expected.size(), static_cast<size_t>(kModuleEvents));

    const LoadedOrder built = LoadAndStart(ORVAN_GAME_MODULE);
    const LoadedOrder reversed = LoadAndStart(ORVAN_REVERSED_GAME_MODULE);
    // Both builds are held against the table and not just against each other, since two builds
    // could agree on a wrong order.
    for (const LoadedOrder* order : {&built, &reversed}) {
        EXPECT_EQ(order->events, expected);
        // The started game reports its own count, which has to match kModuleEvents. The number is
        // written out in the text, so it changes together with that constant.
        EXPECT_NE(order->printed.find("...532 event definitions\n"), std::string::npos) << order->printed;
        // The static list registers the last declaration first.
        const size_t last = Position(order->variables, "fas_timeOffset");
        // g_version is the variable expected at the very end of the list, so its index serves as
        // the upper bound in the checks below.
        const size_t first = Position(order->variables, "g_version");
        // Position gives the list size for a missing name, so this shows that g_version is there
        // before other positions are compared with it.
        ASSERT_LT(first, order->variables.size());
        // Samples from different parts of the list: what is declared later must stand earlier, so
        // these pairs appear in the reverse of their declaration order.
        EXPECT_LT(last, Position(order->variables, "af_useLinearTime"));
        EXPECT_LT(Position(order->variables, "ai_debugScript"), Position(order->variables, "pm_jumpheight"));
        EXPECT_LT(Position(order->variables, "si_voiceChat"), first);
        // The module's list: the 374 game variables and the base library's one, which heads it.
        EXPECT_EQ(order->variables.size(), 375u);
        // The library's variable takes index 0 and the 374 game variables take 1 to 374, so
        // g_version at 374 below is the last of the 375.
        EXPECT_EQ(Position(order->variables, "lcp_showFailures"), 0u);
        EXPECT_EQ(first, 374u);
    }
    // The checks in the loop sample a few names; this compares the two lists from end to end, so
    // any other pair that changed places with the link order is found.
    EXPECT_EQ(built.variables, reversed.variables);
}

TEST(EventTableModuleTest, LoadingAndUnloadingTwiceGivesTheSameCountsAndCallsNoEngineInterface) {
    // Before the entry point binds the engine, the module's own statics build and go alone.
    cmdSystem->Init();
    // The systems are running while the module is loaded, so a variable or command that its static
    // objects added on their own would be counted further down.
    cvarSystem->Init();
    TestFileSystem().Clear();
    TestCommon().Clear();
    // The second pass shows that the first one left nothing behind that would hinder another load.
    for (int pass = 0; pass < 2; pass++) {
        void* handle = dlopen(ORVAN_GAME_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        EXPECT_EQ(dlclose(handle), 0);
        // RTLD_NOLOAD gives a handle just for a library that is still in memory, so null proves
        // that dlclose really unloaded it. Otherwise the next pass would merely raise a reference
        // count, and the static constructors would not run again.
        EXPECT_EQ(dlopen(ORVAN_GAME_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr);
    }
    // Loading and unloading alone must stay silent: no interface has been handed to the module
    // yet, so no output, warning, error or opened file may come from its static objects.
    EXPECT_EQ(TestCommon().printed, "");
    EXPECT_TRUE(TestCommon().warnings.empty());
    EXPECT_TRUE(TestCommon().errors.empty());
    EXPECT_EQ(TestFileSystem().opened, 0);
    // The counters are static so that the lambdas can reach them without a capture, which a plain
    // function pointer does not allow. Being static they keep their values between uses and have
    // to be reset before each count.
    static int variables;
    static int commands;
    variables = commands = 0;
    cvarSystem->ListVariableNames([](const char*) { variables++; });
    cmdSystem->ListCommandNames([](const char*) { commands++; });
    // The counts so far were taken after the module had come and gone. Restarting both systems
    // gives a fresh count without any load in between, and the two must agree.
    cvarSystem->Shutdown();
    cmdSystem->Shutdown();
    const int engineVariables = variables;
    const int engineCommands = commands;
    cmdSystem->Init();
    cvarSystem->Init();
    variables = commands = 0;
    cvarSystem->ListVariableNames([](const char*) { variables++; });
    cmdSystem->ListCommandNames([](const char*) { commands++; });
    // An extra variable or command in the earlier count would be a record whose memory went away
    // with the module.
    EXPECT_EQ(variables, engineVariables);
    EXPECT_EQ(commands, engineCommands);
    cvarSystem->Shutdown();
    cmdSystem->Shutdown();

    // Started, shut down, unloaded and loaded again: the same numbers and variables.
    const LoadedOrder first = LoadAndStart(ORVAN_GAME_MODULE);
    const LoadedOrder second = LoadAndStart(ORVAN_GAME_MODULE);
    // Two loads that both failed would give equal empty lists, so the size is checked before the
    // lists are compared with each other.
    EXPECT_EQ(first.events.size(), static_cast<size_t>(kModuleEvents));
    EXPECT_EQ(second.events, first.events);
    // The variable system was shut down and started again between the loads, so equal lists show
    // that the second load registers all variables anew, none missing and none twice.
    EXPECT_EQ(second.variables, first.variables);
    // Compile times differ from run to run; everything else printed is the same.
    const std::regex elapsed(": [0-9.]+ ms\n");
    // The pattern takes a number between a colon and "ms" at the end of a line, so ": 12.5 ms"
    // becomes ": ms" in both texts. Other numbers, such as the count of event definitions, stay in
    // place and are still compared.
    EXPECT_EQ(std::regex_replace(second.printed, elapsed, ": ms\n"),
              std::regex_replace(first.printed, elapsed, ": ms\n"));
}
