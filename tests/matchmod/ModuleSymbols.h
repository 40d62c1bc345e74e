// The offset of a game module's hidden symbol, read from its symbol table, for tests that look
// inside a module they load with dlopen (only GetGameAPI is exported).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The symbol's offset from the module's load address, 0 when the module has no such symbol. The
// name is the demangled one, as "nm -C" prints it.
inline uintptr_t ModuleSymbolOffset(const char* module, const char* demangled) {
    const std::string command = std::string("nm -C --defined-only '") + module + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return 0;
    uintptr_t offset = 0;
    char line[2048];
    while (fgets(line, sizeof(line), pipe) != nullptr) {
        unsigned long long value = 0;
        char type = 0;
        int used = 0;
        if (sscanf(line, "%llx %c %n", &value, &type, &used) < 2) continue;
        std::string name(line + used);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        if (name == demangled) offset = static_cast<uintptr_t>(value);
    }
    pclose(pipe);
    return offset;
}
