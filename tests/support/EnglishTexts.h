// The English texts of the default data, for tests that read what the built program prints in
// place of a "#str_" id. The including test defines ORVAN_SOURCE_ROOT.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

// The text written after the id in the language file; the id itself when the file has none.
inline std::string EnglishText(const std::string& id) {
    std::ifstream in(std::string(ORVAN_SOURCE_ROOT) + "/data/zvbase/strings/english_main.lang");
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const size_t key = text.find("\"" + id + "\"");
    if (key == std::string::npos) return id;
    const size_t open = text.find('"', key + id.size() + 2);
    const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    return close == std::string::npos ? id : text.substr(open + 1, close - open - 1);
}
