// Small sound files for the sound tests: 16-bit RIFF/WAVE bytes of given values, and the setup
// that gives every test a clean file system, variables and sound memory.
#pragma once

#include "framework/decl/DeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

inline void PutLE(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A RIFF file of the given format; the values are written as 16-bit whatever bits it claims.
inline std::string MakeWave(int channels, int rate, int bits, const std::vector<int16_t>& values,
                            int64_t claimedDataSize = -1) {
    std::string fmt;
    PutLE(fmt, 1, 2);
    PutLE(fmt, static_cast<uint32_t>(channels), 2);
    PutLE(fmt, static_cast<uint32_t>(rate), 4);
    PutLE(fmt, static_cast<uint32_t>(rate * channels * bits / 8), 4);
    PutLE(fmt, static_cast<uint32_t>(channels * bits / 8), 2);
    PutLE(fmt, static_cast<uint32_t>(bits), 2);
    std::string data;
    for (int16_t v : values) PutLE(data, static_cast<uint16_t>(v), 2);
    std::string body = "WAVEfmt ";
    PutLE(body, static_cast<uint32_t>(fmt.size()), 4);
    body += fmt;
    body += "data";
    PutLE(body, claimedDataSize < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(claimedDataSize), 4);
    body += data;
    std::string riff = "RIFF";
    PutLE(riff, static_cast<uint32_t>(body.size()), 4);
    return riff + body;
}

// Values 0, 1, 2 ... (wrapping at 16 bits), so a position can be read back from a value.
inline std::vector<int16_t> Ramp(int count, int start = 0) {
    std::vector<int16_t> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>(start + i);
    return v;
}

class SoundFilesTest : public testing::Test {
protected:
    // No declarations here: the sound tests make their shaders themselves.
    void SetUp() override {
        // The output a started system opens plays nowhere.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        savedDecls = declManager;
        declManager = nullptr;
        TestFileSystem().Clear();
        TestCVars().Clear();
        TestCommon().Clear();
    }
    void TearDown() override {
        TestFileSystem().Clear();
        TestCVars().Clear();
        TestCommon().Clear();
        declManager = savedDecls;
    }
    hxDeclManager* savedDecls = nullptr;
};
