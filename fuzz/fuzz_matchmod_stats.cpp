// Arbitrary bits as the statistics messages a client reads: one player's statistics (22), all
// statistics (23) and an award (24), chosen by the first byte. Nothing crashes, received
// counters stay within their wire ranges and only the ten end-game award kinds are kept.
#include "baselib/msg/BitMsg.h"
#include "fuzz/support/FuzzMatch.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/mp/StatManager.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (!FuzzMatchPlayers() || size < 1) return 0;
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    gameLocal.gameTime += 1000;
    static uint8_t bytes[wzStatManager::STATS_BUFFER];
    const int length = int(std::min<size_t>(size - 1, sizeof(bytes)));
    std::copy(data + 1, data + 1 + length, bytes);
    hxBitMsg msg;
    msg.Init(bytes, sizeof(bytes));
    msg.curSize = length;
    msg.BeginReading();
    FuzzStep([&] {
        switch (data[0] % 3) {
        case 0: statManager->ReceiveStat(msg); break;
        case 1: statManager->ReceiveAllStats(msg); break;
        default: statManager->ReceiveInGameAward(msg); statManager->CheckAwardQueue(); break;
        }
    });
    for (const wzPlayerStats& stats : statManager->playerStats) {
        if (stats.kills < 0 || stats.kills > 1023 || stats.deaths < 0 || stats.deaths > 1023) __builtin_trap();
        for (int i = 0; i < stats.endGameAwards.Num(); i++) {
            if (stats.endGameAwards[i] < EGA_MOST_SUICIDES || stats.endGameAwards[i] > EGA_LAST) __builtin_trap();
        }
    }
    if (statManager->awardQueue.Num() > 64) statManager->awardQueue.Clear();
    return 0;
}
