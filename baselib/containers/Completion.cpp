// The candidate lists of the completion functions.
#include "baselib/containers/Completion.h"

const char* const gameTypeNames[] = {"singleplayer", "DM", "Tourney", "Team DM", "CTF", "Arena CTF", "DeadZone", nullptr};
const char* const teamNames[] = {"Marine", "Vornak", nullptr};
const char* const readyNames[] = {"Not Ready", "Ready", nullptr};
const char* const spectateNames[] = {"Play", "Spectate", nullptr};

