// The game module's console variables: one declaration each, in GameCvars.cpp, registered by the
// game's Init.
#pragma once

#include "framework/CVar.h"

// The version texts formed when the module is loaded.
extern const char* const gameVersionText;   // "Orvan  V1.4.2 MacOSX-universal Jun 19 2007"
extern const char* const gameBuildDate;     // "Jun 19 2007"

// These objects are defined in another source file, and C++ fixes no construction order between
// files, so a global initialiser elsewhere should not read them.
extern hxCVar g_flushSave;
// hxGameLocal::SetSkill clamps to 0 through 3 before storing here, so 5 is kept as 3 and -1 as 0;
// a value set by another route does not pass through that clamp.
extern hxCVar g_skill;
extern hxCVar g_version;
extern hxCVar gamedate;
extern hxCVar gamename;
extern hxCVar developer;
extern hxCVar g_debugTriggers;
extern hxCVar com_forceGenericSIMD;
extern hxCVar g_mapCycle;
extern hxCVar si_mapCycle;
extern hxCVar si_map;
extern hxCVar si_gameType;
extern hxCVar si_fps;
extern hxCVar si_name;
extern hxCVar si_pure;
extern hxCVar si_usePass;
extern hxCVar si_serverURL;
extern hxCVar si_entityFilter;
extern hxCVar ri_name;
extern hxCVar ri_useViewerPass;
// SetViewerUserInfo reads the key "ui_name" from each viewer's own dictionary, not this variable.
// There a purely numeric or already used name gains underscores until it is unique, so "42"
// becomes "42_".
extern hxCVar ui_name;
extern hxCVar ui_clan;
extern hxCVar ui_team;
extern hxCVar ui_ready;
extern hxCVar ui_spectate;
extern hxCVar net_serverDownload;
extern hxCVar g_cinematic;
extern hxCVar g_cinematicMaxSkipTime;
extern hxCVar g_gravity;
extern hxCVar g_mp_gravity;
extern hxCVar g_simpleItems;
extern hxCVar g_frametime;
extern hxCVar g_timeEntities;
extern hxCVar g_showActiveEntities;
extern hxCVar g_showTargets;
extern hxCVar g_showTriggers;
extern hxCVar g_showCollisionWorld;
extern hxCVar g_showClipSectors;
extern hxCVar g_showEntityInfo;
extern hxCVar cl_showEntityInfo;
extern hxCVar pm_thirdPerson;
extern hxCVar ai_showPaths;
extern hxCVar ai_testPredictPath;
extern hxCVar g_showAreaClipSectors;
extern hxCVar g_showCollisionTraces;
extern hxCVar g_showPVS;
extern hxCVar ai_showObstacleAvoidance;
extern hxCVar g_editEntityMode;
extern hxCVar g_showCollisionModels;
extern hxCVar g_showDebugHud;
extern hxCVar g_showPlayback;
extern hxCVar aas_showAreas;
extern hxCVar aas_showProblemAreas;
extern hxCVar aas_test;
extern hxCVar g_maxShowDistance;
