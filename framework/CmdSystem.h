// hxCmdSystem: the console command system as the game module reaches it. Only the completion
// services exist so far; the order of the virtual operations is part of the engine/module contract.
#pragma once

class hxCmdArgs;

// Receives one completed command line; the text may live in a rotating buffer, so copy it.
typedef void (*hxCompletionCallback)(const char* text);

class hxCmdSystem {
public:
    virtual ~hxCmdSystem() = default;

    // Completions of the argument from the folder's files with one of the extensions (a list of
    // texts ending with a null pointer); the folder part removed when stripFolder is set.
    virtual void CompleteFileName(const hxCmdArgs& args, hxCompletionCallback callback, const char* folder,
                                  bool stripFolder, ...) = 0;
    // Player-model declaration names filtered by team: vornak models, marine models, or both.
    virtual void CompletePlayerModelName(const hxCmdArgs& args, hxCompletionCallback callback, bool vornak,
                                         bool marine) = 0;
    virtual void CompleteDeclName(const hxCmdArgs& args, hxCompletionCallback callback, int declType) = 0;
};

// The module's game-wide pointer, copied from the engine's import record by GetGameAPI.
extern hxCmdSystem* cmdSystem;
