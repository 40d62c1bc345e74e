// Arbitrary bytes as the match's snapshot block and as its demo record: the snapshot reader
// keeps every score in its range, and the demo reader either takes the record or refuses
// it, never reading past the file or leaving it anywhere but after the record.
#include "baselib/msg/DeltaBitMsg.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzMatch.h"
#include "fuzz/support/FuzzServices.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (!FuzzMatchPlayers() || size < 2) return 0;
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    gameLocal.gameType = data[0] % 10;
    hxMultiplayerGame& match = gameLocal.multiplayerGame;
    if ((data[1] & 1) == 0) {
        hxBitMsg delta;
        delta.Init(const_cast<uint8_t*>(data + 2), int(size - 2));
        delta.curSize = int(size - 2);
        delta.BeginReading();
        hxDeltaBitMsg reader;
        reader.Init(nullptr, nullptr, nullptr, &delta);
        FuzzStep([&] { match.ReadNetworkInfo(reader); });
        for (const auto& state : match.playerState) {
            if (state.fragCount < -100 || state.fragCount > 999 || state.teamFragCount < -100 ||
                state.teamFragCount > 999 || state.wins < 0 || state.wins > 100 || state.ping < 0 ||
                state.ping > 999) {
                __builtin_trap();
            }
        }
        for (int slot = 0; slot < 4; slot++) {
            const int instance = gameLocal.entities[slot]->CurrentInstance();
            if (instance < 0 || instance > 8) __builtin_trap();
        }
        return 0;
    }
    hxFile_Memory file("fuzz");
    file.Write(data + 2, int(size - 2));
    file.Rewind();
    hxStr refusal;
    bool taken = false;
    FuzzStep([&] { taken = match.ReadDemoPlayerStates(&file, refusal); });
    if (file.Tell() > file.Length()) __builtin_trap();
    if (taken && refusal.Length() != 0) __builtin_trap();
    if (!taken && refusal.Length() == 0) __builtin_trap();
    return 0;
}
