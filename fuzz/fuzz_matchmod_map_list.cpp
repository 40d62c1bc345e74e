// Arbitrary bits as the server's map list (message 36) a client reads, with the vote page, the
// admin page and the console waiting for it as the first byte says. Nothing crashes, every index
// kept names a map the client knows, the list never holds more paths than the message did, and
// a list that came with maps leaves nothing waiting.
#include "baselib/msg/BitMsg.h"
#include "fuzz/support/FuzzMatch.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestFileSystem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (!FuzzMatchPlayers() || size < 1) return 0;
    auto& maps = TestFileSystem().mapDecls;
    if (maps.empty()) {
        const char* const decls[][3] = {{"mp/duel", "Duel", "DM"}, {"mp/bases", "Bases", "CTF"},
                                        {"mp/zone", "Zone", "DeadZone"}, {"MP/Duel", "Again", "Tourney"}};
        for (const auto& d : decls) {
            hxDict decl;
            decl.Set("path", d[0]);
            decl.Set("name", d[1]);
            decl.Set(d[2], "1");
            maps.push_back(decl);
        }
    }
    static hxStateGui menu;
    hxMultiplayerGame& match = gameLocal.multiplayerGame;
    match.mainGui = &menu;
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    match.mapListRequests = data[0] & 7;
    menu.state.SetInt("currentGametype", (data[0] >> 3) % 8 - 1);
    static uint8_t bytes[8192];
    const int length = int(std::min<size_t>(size - 1, sizeof(bytes)));
    std::copy(data + 1, data + 1 + length, bytes);
    hxBitMsg msg;
    msg.Init(bytes, sizeof(bytes));
    msg.curSize = length;
    msg.BeginReading();
    FuzzStep([&] { match.ClientReadMapList(msg); });
    if (match.serverMapIndices.Num() > length) __builtin_trap();
    for (int i = 0; i < match.serverMapIndices.Num(); i++) {
        if (match.serverMapIndices[i] < 0 || match.serverMapIndices[i] >= int(maps.size())) __builtin_trap();
    }
    // Only an empty list makes a waiting page ask again.
    if (match.serverMapIndices.Num() > 0 && match.mapListRequests != 0) __builtin_trap();
    match.mapListRequests = 0;
    menu.state.Clear();
    match.mainGui = nullptr;
    match.serverMapIndices.Clear();
    return 0;
}
