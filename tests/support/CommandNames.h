// The commands the engine's command system holds, for tests of what a start registered and a
// shutdown took away.
#pragma once

#include "framework/console/CmdSystem.h"

#include <set>
#include <string>

// The names of the commands registered now.
inline std::set<std::string> CommandNames() {
    static std::set<std::string>* collecting = nullptr;
    std::set<std::string> names;
    collecting = &names;
    cmdSystem->ListCommandNames([](const char* name) { collecting->insert(name); });
    collecting = nullptr;
    return names;
}

inline bool HasCommand(const char* name) { return CommandNames().count(name) != 0; }
