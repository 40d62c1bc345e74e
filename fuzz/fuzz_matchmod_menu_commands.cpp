// Arbitrary menu command texts of the match, in every menu state (the open menu from the first
// byte, also numbers no menu has), with four players and the match's GUIs as state dictionaries:
// nothing crashes, and the result is null, "continue", a "main" result or a word of the text.
#include "fuzz/support/FuzzMatch.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/StateGui.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (!FuzzMatchPlayers() || size < 2) return 0;
    static hxStateGui guis[5];
    hxMultiplayerGame& match = gameLocal.multiplayerGame;
    if (match.GameState() == nullptr) {
        gameLocal.serverInfo.Set("si_gameType", "DM");
        match.SetGameType();
        gameLocal.serverInfo.Clear();   // pooled texts: nothing may be left at the leak check
    }
    for (hxStateGui& gui : guis) gui.state.Clear();
    match.mainGui = &guis[0];
    match.msgModeGui = &guis[1];
    match.statSummaryGui = &guis[2];
    match.buyMenuGui = &guis[3];
    match.scoreBoard = &guis[4];
    gameLocal.isServer = (data[1] & 1) != 0;
    gameLocal.isClient = !gameLocal.isServer;
    gameLocal.gameType = (data[1] >> 1) % 10;
    match.GameState()->currentState = (data[1] >> 4) % 7;
    // Menus 0-4 and two numbers outside them.
    match.currentMenu = int(data[0] % 7) - (data[0] % 7 == 6 ? 7 : 0);
    FuzzNet().Clear();
    gameLocal.gameTime += 250;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const char* result = nullptr;
    FuzzStep([&] { result = match.HandleGuiCommands(text.c_str()); });
    // A word of the text comes back as the lexer read it (escapes and quotes resolved), so only
    // its bound is checked: never longer than the text it came from.
    if (result != nullptr && std::strcmp(result, "continue") != 0 && std::strncmp(result, "main", 4) != 0 &&
        std::strlen(result) > text.size()) {
        __builtin_trap();
    }
    for (hxStateGui& gui : guis) gui.state.Clear();
    match.mainGui = match.msgModeGui = match.statSummaryGui = match.buyMenuGui = match.scoreBoard = nullptr;
    match.currentMenu = 0;
    match.nextMenu = 0;
    gameLocal.sessionCommand = "";
    return 0;
}
