// hxChatBudget: a bucket of chat lines per sender, refilled one line a second.
#include "matchmod/mp/ChatBudget.h"

#include <algorithm>
#include <cstdint>

void hxChatBudget::Refill(int now) {
    if (lines >= LINES) return;
    // A clock set back (a new map) restarts the wait rather than granting the whole gap.
    if (now < refillTime - REFILL_MS) refillTime = now + REFILL_MS;
    if (now < refillTime) return;
    const int64_t gained = 1 + (int64_t(now) - refillTime) / REFILL_MS;
    lines = int(std::min<int64_t>(LINES, lines + gained));
    refillTime += int(std::min<int64_t>(gained, LINES)) * REFILL_MS;
    if (lines == LINES) noticeSent = false;
}

bool hxChatBudget::Take(int now) {
    Refill(now);
    if (lines == 0) return false;
    if (lines == LINES) refillTime = now + REFILL_MS;
    lines--;
    return true;
}

bool hxChatBudget::TakeRefusalNotice() {
    if (noticeSent) return false;
    noticeSent = true;
    return true;
}
