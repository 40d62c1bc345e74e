// wzServerAdminData: the settings the main menu's server-admin page applies in one go.
#pragma once

#include "baselib/text/Str.h"

struct wzServerAdminData {
    bool restartMap = false;
    hxStr mapName;
    int gameType = 0;   // 1 "DM" to 8 "DeadZone"
    int captureLimit = 0;
    int fragLimit = 0;
    int tourneyLimit = 0;
    int timeLimit = 0;
    int minPlayers = 0;
    int controlTime = 0;
    bool buying = false;
    bool autoBalance = false;
    bool shuffleTeams = false;
};
