// wzBuyingConstants: the buy mode's balance values, keys of the entity definition
// "BuyingGameBalanceConstants".
#pragma once

class hxPlayer;

class wzBuyingConstants {
public:
    // The key's integer value; the default for a null name, a missing key or a missing
    // definition.
    static int Get(const char* name, int defaultValue);
    // The cash a killer earns for an opponent: "playerCashAward_killingOpponent".
    static int OpponentKillAward(const hxPlayer* killer, const hxPlayer* victim);
};
