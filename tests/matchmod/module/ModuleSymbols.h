// The offsets of a game module's hidden symbols, read from its symbol table, for tests that look
// inside a module they load with dlopen (only GetGameAPI is exported).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

// The module's defined symbols by their demangled names, as "nm -C" prints them, each with its
// offset from the module's load address (the last one where a name stands more than once).
// `types` keeps only the symbols of those nm type letters; empty keeps them all.
inline std::map<std::string, uintptr_t> ModuleSymbolOffsets(const char* module, const char* types = "") {
    std::map<std::string, uintptr_t> offsets;
    const std::string command = std::string("nm -C --defined-only '") + module + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return offsets;
    char line[2048];
    while (fgets(line, sizeof(line), pipe) != nullptr) {
        unsigned long long value = 0;
        char type = 0;
        int used = 0;
        if (sscanf(line, "%llx %c %n", &value, &type, &used) < 2) continue;
        if (types[0] != '\0' && strchr(types, type) == nullptr) continue;
        std::string name(line + used);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        offsets[name] = static_cast<uintptr_t>(value);
    }
    pclose(pipe);
    return offsets;
}

// The symbol's offset from the module's load address, 0 when the module has no such symbol.
inline uintptr_t ModuleSymbolOffset(const char* module, const char* demangled) {
    const std::map<std::string, uintptr_t> offsets = ModuleSymbolOffsets(module);
    const auto found = offsets.find(demangled);
    return found != offsets.end() ? found->second : 0;
}
