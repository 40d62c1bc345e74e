// Ready-made completion functions for console commands and variables: each hands the callback
// whole command lines, the line's first argument, a blank and one candidate value.
#pragma once

#include "baselib/containers/CmdArgs.h"
#include "baselib/text/Str.h"
#include "framework/console/CmdSystem.h"
#include "framework/decl/DeclManager.h"

// Declaration type numbers that the completions and commands below name.
constexpr int DECL_TYPE_SKIN = 2;
constexpr int DECL_TYPE_ENTITYDEF = 4;
constexpr int DECL_TYPE_MODELDEF = 5;

// Null-terminated lists of candidate values.
extern const char* const gameTypeNames[];
extern const char* const teamNames[];
extern const char* const readyNames[];
extern const char* const spectateNames[];

template <int min, int max>
void CompleteIntegerRange(const hxCmdArgs& args, hxCompletionCallback callback) {
    for (int i = min; i <= max; i++) callback(FormatTemp("%s %d", args.Argv(0), i));
}

inline void CompleteBoolean(const hxCmdArgs& args, hxCompletionCallback callback) {
    callback(FormatTemp("%s 0", args.Argv(0)));
    callback(FormatTemp("%s 1", args.Argv(0)));
}

template <const char* const* list>
void CompleteStringList(const hxCmdArgs& args, hxCompletionCallback callback) {
    for (int i = 0; list[i] != nullptr; i++) callback(FormatTemp("%s %s", args.Argv(0), list[i]));
}

// The delegating forms do nothing before the engine's command system is known.
inline void CompleteMapName(const hxCmdArgs& args, hxCompletionCallback callback) {
    if (cmdSystem != nullptr) cmdSystem->CompleteFileName(args, callback, "maps/", true, ".map", static_cast<const char*>(nullptr));
}

template <bool vornak, bool marine>
void CompletePlayerModel(const hxCmdArgs& args, hxCompletionCallback callback) {
    if (cmdSystem != nullptr) cmdSystem->CompletePlayerModelName(args, callback, vornak, marine);
}

template <int declType>
void CompleteDeclOfType(const hxCmdArgs& args, hxCompletionCallback callback) {
    if (cmdSystem != nullptr) cmdSystem->CompleteDeclName(args, callback, declType);
}

// The console commands listModelDefs ("lists model defs") and printModelDefs ("prints a model
// def"), whose completion is CompleteDeclOfType<DECL_TYPE_MODELDEF>. Inline, so that the library
// itself does not need the game-wide pointers.
inline void ListModelDefsCommand(const hxCmdArgs& args) {
    if (declManager != nullptr) declManager->ListType(args, DECL_TYPE_MODELDEF);
}

inline void PrintModelDefsCommand(const hxCmdArgs& args) {
    if (declManager != nullptr) declManager->PrintType(args, DECL_TYPE_MODELDEF);
}
