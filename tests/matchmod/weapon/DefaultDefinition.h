// The key/value pairs of one entity definition in the staged default data, for the tests that
// check a shipped weapon or projectile as the match uses it.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using DefinitionPairs = std::vector<std::pair<std::string, std::string>>;

// Empty when the file holds no such definition.
inline DefinitionPairs DefaultDefinition(const std::string& file, const std::string& name) {
    const std::filesystem::path pak = std::filesystem::path(ORVAN_DEFAULT_MAP).parent_path().parent_path().parent_path();
    std::ifstream in(pak / "def" / file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    DefinitionPairs pairs;
    const size_t at = all.find("entityDef " + name + "\n");
    if (at == std::string::npos) return pairs;
    const size_t open = all.find('{', at);
    const size_t close = all.find('}', open);
    std::vector<std::string> quoted;
    for (size_t i = open; i < close; i++) {
        if (all[i] != '"') continue;
        const size_t end = all.find('"', i + 1);
        quoted.push_back(all.substr(i + 1, end - i - 1));
        i = end;
    }
    for (size_t i = 0; i + 1 < quoted.size(); i += 2) pairs.emplace_back(quoted[i], quoted[i + 1]);
    return pairs;
}
