#include "matchmod/mp/BuyingConstants.h"

#include "matchmod/GameLocal.h"

int wzBuyingConstants::Get(const char* name, int defaultValue) {
    if (name == nullptr) return defaultValue;
    // Looked up on every call: a pointer kept across map loads would outlive its declaration.
    const hxDict* constants = gameLocal.FindEntityDefDict("BuyingGameBalanceConstants", false);
    if (constants == nullptr || constants->FindKey(name) == nullptr) return defaultValue;
    return constants->GetInt(name, "0");
}

int wzBuyingConstants::OpponentKillAward(const hxPlayer*, const hxPlayer*) {
    return Get("playerCashAward_killingOpponent", 0);
}
