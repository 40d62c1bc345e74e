// What a visibility build calls as it goes: a large map's build runs for seconds, in which the
// loading screen and a loading client's connection must be kept up.
#pragma once

// Every PVS_KEEP_ALIVE_STEPS portals or areas of each pass; none by default.
constexpr int PVS_KEEP_ALIVE_STEPS = 64;
void PVS_SetBuildKeepAlive(void (*callback)());
