// The bytes of a save game that `write` fills, for tests that restore from them.
#pragma once

#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"

#include <cstdint>
#include <functional>
#include <vector>

inline std::vector<uint8_t> Saved(const std::function<void(hxSaveGame&)>& write) {
    hxFile_Memory file;
    {
        hxSaveGame save(&file);
        write(save);
    }
    const auto* data = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
    return std::vector<uint8_t>(data, data + file.Length());
}
