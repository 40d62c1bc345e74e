// A physics record saved into memory as bytes, and a restore from bytes that reports a refusal,
// for the round trips and damaged-record tables of the physics tests.
#pragma once

#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

inline std::vector<uint8_t> SavedRecord(const std::function<void(hxSaveGame&)>& write) {
    hxFile_Memory file;
    hxSaveGame save(&file);
    write(save);
    const auto* data = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
    return std::vector<uint8_t>(data, data + file.Length());
}

// False when the reader failed (its error thrown or returned).
inline bool RestoredRecord(const std::vector<uint8_t>& bytes, const std::function<void(hxRestoreGame&)>& read) {
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    try {
        read(restore);
    } catch (const hxException&) {
        return false;
    }
    return !restore.Failed();
}

// A little-endian 32-bit value written over the bytes at the offset.
inline void PutRecordInt(std::vector<uint8_t>& bytes, size_t at, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++) bytes[at + size_t(i)] = static_cast<uint8_t>(u >> (8 * i));
}
