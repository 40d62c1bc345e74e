// Script signals of entities: the functions that script threads registered on a signal, run
// when the signal is raised.
#include "matchmod/entity/Entity.h"

#include "matchmod/GameLocal.h"
#include "matchmod/script/Thread.h"

void hxEntity::SetSignal(int signalNum, hxThread* thread, hxScriptFunction* function) {
    if (static_cast<unsigned>(signalNum) >= static_cast<unsigned>(MAX_SIGNAL)) {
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
    if (list.Num() >= MAX_SIGNAL_THREADS) thread->Error("Exceeded maximum number of signals per object");
    list.Append(hxSignal{threadNum, function});
}

void hxEntity::ClearSignal(int signalNum) {
    if (static_cast<unsigned>(signalNum) >= static_cast<unsigned>(MAX_SIGNAL)) {
        gameLocal.Error("Signal out of range");
        return;
    }
    if (!signals) return;
    // The list is taken first: a function that registers again lands in the emptied list.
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

void hxEntity::ClearSignalThread(int signalNum, const hxThread* thread) {
    if (static_cast<unsigned>(signalNum) >= static_cast<unsigned>(MAX_SIGNAL)) {
        gameLocal.Error("Signal out of range");
        return;
    }
    if (!signals) return;
    hxList<hxSignal>& list = signals->signal[signalNum];
    for (int i = list.Num() - 1; i >= 0; i--) {
        if (list[i].threadNum == thread->GetThreadNum()) list.RemoveIndex(i);
    }
}

void hxEntity::ClearSignalAllThreads(const hxThread*, int signalNum) {
    if (static_cast<unsigned>(signalNum) >= static_cast<unsigned>(MAX_SIGNAL)) {
        gameLocal.Error("Signal out of range");
        return;
    }
    if (signals) signals->signal[signalNum].Clear();
}

int hxEntity::NumSignalEntries(int signalNum) const {
    if (!signals || static_cast<unsigned>(signalNum) >= static_cast<unsigned>(MAX_SIGNAL)) return 0;
    return signals->signal[signalNum].Num();
}
