// The call stack of a crash report ("#<n> <module> 0x<offset>" lines) and what addr2line makes
// of it, for the tests that crash a process and read its report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

struct hxCrashFrame {
    std::string module;   // a file, or "?" where no file held the address
    uint64_t offset = 0;
};

inline std::vector<hxCrashFrame> hxCrashFramesOf(const std::string& report) {
    std::vector<hxCrashFrame> frames;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 2 || line[0] != '#' || line[1] < '0' || line[1] > '9') continue;
        const size_t space = line.find(' ');
        const size_t hex = line.rfind(" 0x");
        if (space == std::string::npos || hex == std::string::npos || hex <= space) continue;
        hxCrashFrame frame;
        frame.module = line.substr(space + 1, hex - space - 1);
        frame.offset = std::strtoull(line.c_str() + hex + 1, nullptr, 16);
        frames.push_back(frame);
    }
    return frames;
}

// addr2line's function and "file:line" lines for each offset inside the module.
inline std::string hxResolveWithAddr2line(const std::string& module, const std::vector<uint64_t>& offsets) {
    std::string command = "addr2line -f -C -e '" + module + "'";
    for (uint64_t offset : offsets) {
        char text[24];
        std::snprintf(text, sizeof(text), " 0x%llx", static_cast<unsigned long long>(offset));
        command += text;
    }
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}
