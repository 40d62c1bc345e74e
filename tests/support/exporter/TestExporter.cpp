// A stand-in for the outside exporter library, loaded by the exporter tests: it reads the
// converter's command line ("<kind> <source> -dest <target> -game <game> ...") and writes the
// MD5 file head the game reads (version 10 and that command line) below the base path.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

class hxCommon;
class hxSys;

namespace {

std::string answer;
int started = 0;

}  // namespace

#define EXPORTER_ENTRY extern "C" __attribute__((visibility("default")))

EXPORTER_ENTRY bool dllEntry(int version, hxCommon*, hxSys*) {
    started++;
    return version == 10;
}

// Null arguments end a batch: nothing is held between conversions, so there is nothing to free.
EXPORTER_ENTRY const char* Maya_ConvertModel(const char* importPath, const char* basePath, const char* commandLine) {
    if (importPath == nullptr || basePath == nullptr || commandLine == nullptr) return "";
    std::istringstream words(commandLine);
    std::vector<std::string> parts;
    for (std::string word; words >> word;) parts.push_back(word);
    if (parts.size() < 4 || parts[2] != "-dest") {
        answer = std::string("bad command line: ") + commandLine;
        return answer.c_str();
    }
    const std::string source = (std::filesystem::path(importPath) / parts[1]).string();
    if (!std::filesystem::exists(source)) {
        answer = "no source scene " + source;
        return answer.c_str();
    }
    std::filesystem::path target = std::string(basePath).empty() ? std::filesystem::path(parts[3])
                                                                  : std::filesystem::path(basePath) / parts[3];
    std::error_code ignored;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ignored);
    FILE* out = std::fopen(target.c_str(), "wb");
    if (out == nullptr) {
        answer = "cannot write " + target.string();
        return answer.c_str();
    }
    std::fprintf(out, "MD5Version 10\ncommandline \"%s\"\n\n", commandLine);
    std::fclose(out);
    return "Ok";
}

EXPORTER_ENTRY void Maya_Shutdown() { answer.clear(); }
