// Loading and binding the game module, and unloading it. The common start-up calls the first
// and the game-facing stop the second.
#pragma once

// Finds the game module, loads it, binds its GetGameAPI and runs the game's initialisation.
void Com_LoadGameModule();
// Runs the game's shutdown and frees the module; nothing when none is loaded.
void Com_UnloadGameModule();
