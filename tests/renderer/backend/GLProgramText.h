// The text of one of the default data's GL programs, read from the source tree.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string GLProgramText(const std::string& name) {
    const std::filesystem::path path =
        std::filesystem::path(ORVAN_TEST_DATA) / ".." / ".." / "data" / "zvbase" / "glprogs" / name;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
