// Arbitrary bytes as the game's network state of a network demo, read by a client's game on a
// loaded map as playback does: base states, snapshot PVS words, client entities, stored
// snapshots and the match's block. The first byte picks the client number (0-32) and whether a
// server demo plays; counts and sizes that do not fit refuse the demo, a base naming no
// definition ends the map, and nothing is read past the file or left behind.
#include "framework/files/File.h"
#include "fuzz/support/FuzzNetMap.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartNetGame();
    if (size < 1 || size > (1 << 18)) return 0;
    hxGame* game = FuzzLoadNetMap();
    hxTestFileSystem& fs = TestFileSystem();

    const int clientNum = (data[0] & 0x3F) % (MAX_CLIENTS + 1);
    const bool serverDemo = (data[0] & 0x40) != 0;
    fs.Put("demos/state.bin", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    hxFile* file = fs.OpenFileRead("demos/state.bin", true, nullptr);
    game->SetDemoState(2, serverDemo, false);
    FuzzStep([&] { game->ReadDemoNetworkState(1000, file, clientNum); });
    if (file->Tell() > file->Length()) __builtin_trap();
    fs.CloseFile(file);
    game->SetDemoState(0, false, false);

    FuzzShutdownNetMap(game);
    if (fs.openFiles != 0) __builtin_trap();
    return 0;
}
