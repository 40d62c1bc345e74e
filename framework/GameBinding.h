// Loading and binding the game module, and unloading it. The common start-up calls the first
// and the game-facing stop the second.
#pragma once

class hxGame;
class hxGameEdit;
class wzGameLog;

// The three objects the bound module exports; null while no module is bound. They are statics
// of the module: the engine never deletes them.
extern hxGame* game;
extern hxGameEdit* gameEdit;
extern wzGameLog* gameLog;

// Finds the game module, loads it, binds its GetGameAPI and runs the game's initialisation.
// Failures raise hxCommon::Error; a module that was loaded is freed first.
void Com_LoadGameModule();
// Runs the game's shutdown and frees the module; nothing when none is loaded.
void Com_UnloadGameModule();
