// hxCmdSystem: the console command system as both deliverables see it: registration, the command
// text buffer and completion. The order of the virtual operations is part of the engine/module contract.
#pragma once

#include <cstdint>

class hxCmdArgs;
class hxDict;

// Receives one completed command line; the text may live in a rotating buffer, so copy it.
typedef void (*hxCompletionCallback)(const char* text);
// A command's handler and its argument completion.
typedef void (*hxCmdFunction)(const hxCmdArgs& args);
typedef void (*hxArgCompletion)(const hxCmdArgs& args, hxCompletionCallback callback);

// Command flags; the listing commands and the network-game refusal select by them.
enum hxCmdFlags : int32_t {
    CMDFLAG_CHEAT = 1,
    CMDFLAG_SYSTEM = 2,
    CMDFLAG_RENDERER = 4,
    CMDFLAG_SOUND = 8,
    CMDFLAG_GAME = 16,
    CMDFLAG_TOOL = 32,
};

// How BufferCommandText and BufferCommandArgs place their text.
enum hxCmdExecMode : int32_t {
    CMDMODE_NOW = 0,     // tokenize and execute at once
    CMDMODE_INSERT = 1,  // in front of the buffered text
    CMDMODE_APPEND = 2,  // after the buffered text
};

class hxCmdSystem {
public:
    virtual ~hxCmdSystem() = default;

    virtual void Init() = 0;
    virtual void Shutdown() = 0;

    // A name already registered (compared with case) adds nothing.
    virtual void AddCommand(const char* name, hxCmdFunction function, int32_t flags, const char* description,
                            hxArgCompletion completion = nullptr) = 0;
    virtual void RemoveCommand(const char* name) = 0;
    // Removes every command whose flags share a bit with flags.
    virtual void RemoveFlaggedCommands(int32_t flags) = 0;

    // The callback receives every command name.
    virtual void ListCommandNames(hxCompletionCallback callback) = 0;
    // Hands the tokenized text to the completion function of the command it names.
    virtual void CompleteArguments(const char* text, hxCompletionCallback callback) = 0;

    virtual void BufferCommandText(hxCmdExecMode mode, const char* text) = 0;
    // Executes the buffered lines until the buffer is empty or a wait stops it.
    virtual void RunBuffer() = 0;

    // Completions of the argument from the folder's files with one of the extensions (a list of
    // texts ending with a null pointer); the folder part removed when stripFolder is not 0. The
    // flag is an int because va_start after a parameter that undergoes promotion is undefined.
    virtual void CompleteFileName(const hxCmdArgs& args, hxCompletionCallback callback, const char* folder,
                                  int stripFolder, ...) = 0;
    // Player-model declaration names filtered by team: vornak models, marine models, or both.
    virtual void CompletePlayerModelName(const hxCmdArgs& args, hxCompletionCallback callback, bool vornak,
                                         bool marine) = 0;
    virtual void CompleteDeclName(const hxCmdArgs& args, hxCompletionCallback callback, int declType) = 0;

    // Tokenized commands keep their argument boundaries; only CMDMODE_NOW and CMDMODE_APPEND.
    virtual void BufferCommandArgs(hxCmdExecMode mode, const hxCmdArgs& args) = 0;

    // What an engine reload replays: the variables to set again and one command to queue.
    virtual void KeepReloadVariables(const hxDict& variables) = 0;
    virtual void QueueEngineReload(const hxCmdArgs& args) = 0;
    // False when nothing was kept.
    virtual bool ReplayAfterReload() = 0;

    // Forgets the gathered file-name completions, so the next completion lists again.
    virtual void ResetCompletion() = 0;
};

// The engine's instance; in the game module the pointer copied from the engine's import record.
extern hxCmdSystem* cmdSystem;
