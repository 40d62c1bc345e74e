/*
 * Looks up buy mode balance values by name and, through that same lookup, works out the kill
 * award, which is kept together with the frag limit it was computed for.
 */
#include "matchmod/mp/BuyingConstants.h"

#include "matchmod/game/GameLocal.h"

#include <cstdint>
#include <cstdlib>

int wzBuyingConstants::Get(const char* name, int defaultValue) {
    if (name == nullptr) return defaultValue;
    const hxDict* constants = gameLocal.FindEntityDefDict("BuyingGameBalanceConstants", false);
    if (constants == nullptr) return defaultValue;
    for (int i = 0; i < constants->Count(); i++) {
        const hxKeyValue* pair = constants->PairAt(i);
        if (pair != nullptr && hxStr::CompareNoCase(pair->Key().Text(), name) == 0) {
            // A value that does not start with a number gives 0 here, not the default.
            return std::atoi(pair->Value().Text());
        }
    }
    return defaultValue;
}

int wzBuyingConstants::GetOpponentKillAward() {
    const int fragLimit = gameLocal.serverInfo.GetInt("si_fragLimit", "0");
    if (fragLimit == killAwardFragLimit) return killAward;
    killAwardFragLimit = fragLimit;
    const int base = Get("playerCashAward_killingOpponent", 600);
    const char* type = gameLocal.serverInfo.GetString("si_gameType", "");
    if (hxStr::CompareNoCase(type, "DM") != 0 && hxStr::CompareNoCase(type, "Team DM") != 0) {
        killAward = base;
        return killAward;
    }
    const int minAdjust = Get("killingOpponent_minFragAdjust", 10);
    const int maxAdjust = Get("killingOpponent_maxFragAdjust", 50);
    int adjust = fragLimit;
    if (adjust < minAdjust) adjust = minAdjust;
    else if (adjust > maxAdjust) adjust = maxAdjust;
    // A bound of 0 or less would divide by nothing: the plain amount then.
    if (adjust <= 0) {
        killAward = base;
        return killAward;
    }
    // Multiplying before dividing keeps the precision, and 64 bits keep the product from
    // overflowing. With the default constants a limit of 25 gives 600, 50 gives 300 and 10 gives
    // 1500; a limit of 0 is raised to 10 first.
    const int64_t award = int64_t(base) * Get("killingOpponent_bestFragCount", 25) / adjust;
    killAward = int(award < INT32_MIN ? INT32_MIN : (award > INT32_MAX ? INT32_MAX : award));
    return killAward;
}
