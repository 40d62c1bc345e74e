// Arbitrary vote messages: a client's calls and casts (9, 10, 28) on a server with four players,
// or the server's announcements and counts (11, 12, 29) on a client; the first byte picks the
// message, the second the sender and whether a vote already runs. Nothing crashes, and the
// vote's kind stays one the match knows.
#include "fuzz/support/FuzzMatch.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameMessages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (!FuzzMatchPlayers() || size < 2) return 0;
    static const int MESSAGES[] = {GAMEMSG_CALL_VOTE, GAMEMSG_CAST_VOTE, GAMEMSG_CALL_MULTI_VOTE,
                                   GAMEMSG_VOTE_STARTED, GAMEMSG_VOTE_STATUS, GAMEMSG_VOTE_DISPLAY};
    const int message = MESSAGES[data[0] % 6];
    const bool toServer = data[0] % 6 < 3;
    hxMultiplayerGame& match = gameLocal.multiplayerGame;
    gameLocal.serverInfo.Set("si_allowVoting", "1");
    gameLocal.serverInfo.Set("si_voteFlags", (data[0] & 0x80) != 0 ? "16" : "0");
    if ((data[1] & 0x80) == 0) match.Clear();
    gameLocal.gameTime += 250;
    FuzzNet().Clear();

    hxBitMsg msg;
    uint8_t bytes[2048];
    msg.Init(bytes, sizeof(bytes));
    msg.BeginWriting();
    msg.WriteBits(message, 8);
    msg.WriteData(data + 2, int(std::min<size_t>(size - 2, sizeof(bytes) - 1)));
    msg.BeginReading();
    if (toServer) {
        gameLocal.isServer = true;
        gameLocal.isClient = false;
        const int sender = (data[1] & 0x7f) % 6;   // 4 and 5 hold no player
        FuzzStep([&] {
            gameLocal.ServerProcessClientReliableMessage(sender, &msg);
            match.CheckVote();
        });
    } else {
        FuzzStep([&] { gameLocal.ClientHandleReliableMessage(0, &msg); });
        gameLocal.isServer = true;
        gameLocal.isClient = false;
    }
    const int kind = match.voteKind;
    if (kind < 0 || kind > hxMultiplayerGame::VOTEKIND_NONE) __builtin_trap();
    gameLocal.serverInfo.Clear();   // pooled texts: nothing may be left at the leak check
    match.voteArgument = "";
    match.voteText = "";
    match.multiVote = wzVoteData{};
    return 0;
}
