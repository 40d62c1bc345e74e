// hxChatBudget: how many chat lines one sender may still have passed on to the others. A flood
// from one client would otherwise fill every other client's reliable queue, and a full queue
// drops its client.
#pragma once

class hxChatBudget {
public:
    static constexpr int LINES = 5;
    static constexpr int REFILL_MS = 1000;   // one line back per second

    // A full budget, its refusal notice unsent.
    void Reset() { *this = hxChatBudget{}; }
    // True when a line sent at now (ms, a clock that only moves on) may pass, and spends it.
    bool Take(int now);
    // True for the first line refused since the budget was last full: the sender hears of the
    // limit once per flood, not once per line.
    bool TakeRefusalNotice();

    int Lines() const { return lines; }

private:
    void Refill(int now);

    int lines = LINES;
    int refillTime = 0;   // when the next line comes back; meaningful only below LINES
    bool noticeSent = false;
};
