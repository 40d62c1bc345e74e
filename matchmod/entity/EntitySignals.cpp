// Script signals of entities: per signal number, the script threads waiting on it with the
// function each runs when the signal fires.
#include "matchmod/entity/Entity.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/script/Thread.h"

namespace {

bool SignalInRange(int signalNum) { return static_cast<unsigned>(signalNum) < static_cast<unsigned>(MAX_SIGNAL); }

}  // namespace

void hxEntity::SetSignal(int signalNum, hxThread* thread, hxScriptFunction* function) {
    // The script's events check the number before they get here; the table is never indexed
    // past its lists.
    if (!SignalInRange(signalNum)) {
        gameLocal.Error("Signal out of range");
        return;
    }
    if (!signals) signals = std::make_unique<hxSignalList>();
    hxList<hxSignal>& list = signals->signal[signalNum];
    const int threadNum = thread->GetThreadNum();
    for (int i = 0; i < list.Num(); i++) {
        if (list[i].threadNum == threadNum) {
            list[i].function = function;
            return;
        }
    }
    if (list.Num() >= MAX_SIGNAL_THREADS) {
        thread->Error("Exceeded maximum number of signals per object");
        return;
    }
    list.Append(hxSignal{threadNum, function});
}

void hxEntity::ClearSignalThread(int signalNum, const hxThread* thread) {
    if (!SignalInRange(signalNum)) {
        gameLocal.Error("Signal out of range");
        return;
    }
    if (!signals) return;
    hxList<hxSignal>& list = signals->signal[signalNum];
    for (int i = 0; i < list.Num(); i++) {
        if (list[i].threadNum == thread->GetThreadNum()) {
            list.RemoveIndex(i);
            return;
        }
    }
}

void hxEntity::DropSignalThreads(int signalNum) {
    if (!SignalInRange(signalNum)) {
        gameLocal.Error("Signal out of range");
        return;
    }
    if (signals) signals->signal[signalNum].Clear();
}

int hxEntity::NumSignalEntries(int signalNum) const {
    if (!signals || !SignalInRange(signalNum)) return 0;
    return signals->signal[signalNum].Num();
}

void hxEntity::RaiseSignal(int signalNum) {
    if (!signals || !SignalInRange(signalNum)) return;
    // The list is taken first: a function that registers again lands in the emptied list and
    // waits for the next firing.
    hxList<hxSignal> taken = signals->signal[signalNum];
    signals->signal[signalNum].Clear();
    for (int i = 0; i < taken.Num(); i++) {
        hxThread* thread = hxThread::GetThread(taken[i].threadNum);
        if (thread == nullptr) continue;
        if (thread == hxThread::CurrentThread()) {
            // The thread raising the signal is in the middle of a statement: clearing its stack
            // would drop the rest of its script, so the function runs on a thread of its own.
            thread = new hxThread(this, taken[i].function);
            thread->Execute();
            continue;
        }
        thread->CallFunction(this, taken[i].function, true);
        thread->Execute();
    }
}

void hxEntity::FireSignal(int signalNum) {
    if (!SignalInRange(signalNum)) {
        gameLocal.Error("Signal out of range");
        return;
    }
    RaiseSignal(signalNum);
}
