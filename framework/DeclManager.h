// hxDeclManager: the declaration manager as the game module reaches it. Only the console
// listing services exist so far; the order of the virtual operations is part of the contract.
#pragma once

class hxCmdArgs;

class hxDeclManager {
public:
    virtual ~hxDeclManager() = default;

    // Console listing of the declarations of a type, and print of one of them.
    virtual void ListType(const hxCmdArgs& args, int declType) = 0;
    virtual void PrintType(const hxCmdArgs& args, int declType) = 0;
};

// The module's game-wide pointer, copied from the engine's import record by GetGameAPI.
extern hxDeclManager* declManager;
