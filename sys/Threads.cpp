// Threads, the four numbered critical sections, the one manual-reset event and the
// asynchronous timer thread "Async" that drives the common tick.
#include "sys/Platform.h"

#include "baselib/Lib.h"
#include "framework/Common.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <new>

hxThreadRecord* threadTable[MAX_THREADS];
int threadCount = 0;

namespace {

// Recursive, as a section may be re-entered by the thread that holds it.
pthread_mutex_t sections[MAX_CRITICAL_SECTIONS] = {
    PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP,
    PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP};

// The manual-reset event, created by the first wait.
pthread_mutex_t signalLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t signalCondition = PTHREAD_COND_INITIALIZER;
bool signalCreated = false;
bool signalSet = false;

struct hxThreadStart {
    hxThreadFunction function;
    void* parameter;
    int priority;
    const char* name;
    hxThreadRecord* record;   // takes the system's thread number once the thread runs
};

void* ThreadTrampoline(void* argument) {
    hxThreadStart start = *static_cast<hxThreadStart*>(argument);
    delete static_cast<hxThreadStart*>(argument);
    if (start.name != nullptr) {
        char shortName[16];   // the kernel keeps 15 characters
        int i = 0;
        for (; i < 15 && start.name[i] != '\0'; i++) shortName[i] = start.name[i];
        shortName[i] = '\0';
        pthread_setname_np(pthread_self(), shortName);
    }
    // Raising a thread above its process needs a privilege a server rarely has; try quietly.
    if (start.priority == 1 || start.priority == 2) {
        pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), start.priority == 1 ? -5 : -10);
    }
    if (start.record != nullptr) start.record->systemId = static_cast<uint32_t>(syscall(SYS_gettid));
    start.function(start.parameter);
    return nullptr;
}

hxThreadRecord asyncInfo;
int asyncPeriodMs = 16;

unsigned int AsyncThreadBody(void*) {
    Sys_ElapsedMs();
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    const int64_t periodNs = static_cast<int64_t>(asyncPeriodMs) * 1000000;
    // The timer's first expiry is at once: one tick before the first wait.
    if (!platformState.quitRequested.load(std::memory_order_acquire) && hxLib::commonService != nullptr) {
        hxLib::commonService->AsyncTick();
    }
    while (!platformState.quitRequested.load(std::memory_order_acquire)) {
        int64_t nanoseconds = next.tv_nsec + periodNs;
        next.tv_sec += static_cast<time_t>(nanoseconds / 1000000000);
        next.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
        int result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        if (result != 0) {
            Sys_DebugPrintf("hxPacketServer::PacketServerInterrupt: bad wait return\n");
        }
        // After a stall the next expiry is one period from now, as a periodic timer keeps no backlog;
        // the common tick catches up on the tics it missed.
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t nowNs = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
        const int64_t nextNs = int64_t(next.tv_sec) * 1000000000 + next.tv_nsec;
        if (nowNs > nextNs + periodNs) next = now;
        if (platformState.quitRequested.load(std::memory_order_acquire)) break;
        if (hxLib::commonService != nullptr) hxLib::commonService->AsyncTick();
    }
    return 0;
}

}  // namespace

void Sys_StartThread(hxThreadFunction function, void* parameter, int priority, hxThreadRecord& info,
                     const char* name, hxThreadRecord** table, int* count) {
    info.name = name;
    info.handle = 0;
    info.systemId = 0;
    hxThreadStart* start = new (std::nothrow) hxThreadStart{function, parameter, priority, name, &info};
    // The quit signals belong to the main thread, whose loop acts on them; a started thread
    // inherits the mask in place while it is created.
    sigset_t quitSignals, previous;
    sigemptyset(&quitSignals);
    sigaddset(&quitSignals, SIGINT);
    sigaddset(&quitSignals, SIGTERM);
    sigaddset(&quitSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &quitSignals, &previous);
    pthread_t thread;
    bool created = start != nullptr && pthread_create(&thread, nullptr, ThreadTrampoline, start) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (created) {
        static_assert(sizeof(pthread_t) <= sizeof(uintptr_t));
        info.handle = static_cast<uintptr_t>(thread);
    } else {
        delete start;
    }
    if (table == nullptr || count == nullptr) return;
    if (*count < MAX_THREADS) {
        table[*count] = &info;
        (*count)++;
    } else if (hxLib::commonService != nullptr) {
        hxLib::commonService->DeveloperPrintf("WARNING: MAX_THREADS reached\n");
    }
}

void Sys_WaitForThread(hxThreadRecord& info) {
    if (info.handle == 0) return;
    pthread_join(static_cast<pthread_t>(info.handle), nullptr);
    info.handle = 0;
}

void Sys_InitCriticalSections() {
    // The sections are ready from static initialisation on; nothing is left to do.
}

void Sys_LockSection(int section) {
    if (section < 0 || section >= MAX_CRITICAL_SECTIONS) return;
    if (pthread_mutex_trylock(&sections[section]) != 0) {
        pthread_mutex_lock(&sections[section]);
    }
}

void Sys_UnlockSection(int section) {
    if (section < 0 || section >= MAX_CRITICAL_SECTIONS) return;
    pthread_mutex_unlock(&sections[section]);
}

void Sys_WaitForSignal() {
    pthread_mutex_lock(&signalLock);
    signalCreated = true;
    while (!signalSet) {
        pthread_cond_wait(&signalCondition, &signalLock);
    }
    signalSet = false;
    pthread_mutex_unlock(&signalLock);
}

void Sys_Signal() {
    pthread_mutex_lock(&signalLock);
    if (signalCreated) {
        signalSet = true;
        pthread_cond_broadcast(&signalCondition);
    }
    pthread_mutex_unlock(&signalLock);
}

void Sys_StartAsyncThread() {
    int ticMsec = hxLib::commonService != nullptr ? hxLib::commonService->GetGameTicMsec() : 16;
    asyncPeriodMs = ticMsec < 1 ? 1 : (ticMsec > 100 ? 100 : ticMsec);
    platformState.quitRequested.store(false, std::memory_order_release);
    Sys_StartThread(AsyncThreadBody, nullptr, 1, asyncInfo, "Async", threadTable, &threadCount);
    if (asyncInfo.handle == 0 && hxLib::commonService != nullptr) {
        hxLib::commonService->Error("Sys_StartAsyncThread: failed");
    }
}

void Sys_StopAsyncThread() {
    platformState.quitRequested.store(true, std::memory_order_release);
    if (asyncInfo.handle != 0 && static_cast<pthread_t>(asyncInfo.handle) != pthread_self()) {
        Sys_WaitForThread(asyncInfo);
    }
}
