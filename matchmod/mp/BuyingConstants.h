// wzBuyingConstants: the buy mode's balance values, keys of the entity definition
// "BuyingGameBalanceConstants", and the opponent kill award computed from them.
#pragma once

class wzBuyingConstants {
public:
    // The key's integer value (compared without regard to case); the default for a null name,
    // a missing key or a missing definition. The definition is looked up on every call: a
    // pointer kept across map loads would outlive its declaration.
    static int Get(const char* name, int defaultValue);
    // The cash for killing an opponent: in DM and Team DM scaled by the frag limit, in the other
    // game types the plain amount. Kept until the frag limit changes.
    int GetOpponentKillAward();
    // The state of a new map: nothing computed.
    void Reset() {
        killAward = 0;
        killAwardFragLimit = -1;
    }

    int killAward = 0;
    int killAwardFragLimit = -1;
};
