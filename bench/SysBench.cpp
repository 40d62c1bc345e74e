// The platform layer at rest: the CPU an idle server takes (the built program, and its platform
// loop alone: the console wait with stdin closed and "Async" ticking) next to a bare 16 ms
// clock_nanosleep loop, and the jitter of the "Async" ticks next to the bare loop's wake-ups.
#include "sys/Platform.h"

#include "baselib/Lib.h"
#include "tests/support/NullCommon.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kTicMsec = 16;

int64_t NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double CpuSeconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Records when each tick came.
class TickRecorder final : public hxNullCommon {
public:
    std::mutex lock;
    std::vector<int64_t> times;
    void AsyncTick() override {
        std::lock_guard<std::mutex> guard(lock);
        times.push_back(NowNs());
    }
    int GetGameTicMsec() const override { return kTicMsec; }
    void Printf(const char*, ...) override {}
    void VPrintf(const char*, va_list) override {}
    void DeveloperPrintf(const char*, ...) override {}
    void DeveloperWarning(const char*, ...) override {}
    void Warning(const char*, ...) override {}
    void Error(const char*, ...) override {}
    void FatalError(const char*, ...) override {}
};

// The bare peer: an absolute 16 ms clock_nanosleep loop on its own thread.
std::vector<int64_t> BareSleepLoop(int64_t durationNs) {
    std::vector<int64_t> times;
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    const int64_t end = NowNs() + durationNs;
    while (NowNs() < end) {
        int64_t ns = next.tv_nsec + static_cast<int64_t>(kTicMsec) * 1000000;
        next.tv_sec += static_cast<time_t>(ns / 1000000000);
        next.tv_nsec = static_cast<long>(ns % 1000000000);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        times.push_back(NowNs());
    }
    return times;
}

void ReportJitter(benchmark::State& state, const std::vector<int64_t>& times) {
    std::vector<double> deviations;
    for (size_t i = 1; i < times.size(); i++) {
        double interval = static_cast<double>(times[i] - times[i - 1]);
        double d = interval - kTicMsec * 1e6;
        deviations.push_back((d < 0 ? -d : d) * 1e-3);
    }
    if (deviations.empty()) return;
    std::sort(deviations.begin(), deviations.end());
    state.counters["p50_us"] = deviations[deviations.size() / 2];
    state.counters["p99_us"] = deviations[std::min(deviations.size() - 1, deviations.size() * 99 / 100)];
    state.counters["ticks"] = static_cast<double>(times.size());
}

// stdin on /dev/null, as under a service manager, for the scope's lifetime.
class ClosedStdin {
public:
    ClosedStdin() : saved(dup(STDIN_FILENO)) {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        close(null);
    }
    ~ClosedStdin() {
        dup2(saved, STDIN_FILENO);
        close(saved);
    }

private:
    int saved;
};

void BM_AsyncTickJitter(benchmark::State& state) {
    TickRecorder recorder;
    hxCommon* saved = hxLib::commonService;
    for (auto _ : state) {
        hxLib::commonService = &recorder;
        Sys_StartAsyncThread();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        Sys_StopAsyncThread();
        hxLib::commonService = saved;
        platformState.quitRequested = false;
    }
    ReportJitter(state, recorder.times);
}
BENCHMARK(BM_AsyncTickJitter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSleepJitter(benchmark::State& state) {
    std::vector<int64_t> times;
    for (auto _ : state) {
        std::thread loop([&times] { times = BareSleepLoop(3000000000LL); });
        loop.join();
    }
    ReportJitter(state, times);
}
BENCHMARK(BM_BareSleepJitter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten seconds of an idle server's platform side: the main loop waiting on the console up to the
// next tic, "Async" ticking a common object that does nothing.
void BM_IdleServerCpu(benchmark::State& state) {
    TickRecorder recorder;
    hxCommon* saved = hxLib::commonService;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        ClosedStdin closed;
        Sys_ConsoleReset();
        hxLib::commonService = &recorder;
        Sys_StartAsyncThread();
        const double cpuStart = CpuSeconds();
        const int64_t start = NowNs();
        while (NowNs() - start < 10000000000LL) {
            Sys_PollEvents();
            Sys_WaitConsoleInput(kTicMsec);
        }
        Sys_StopAsyncThread();
        cpu = CpuSeconds() - cpuStart;
        wall = static_cast<double>(NowNs() - start) * 1e-9;
        hxLib::commonService = saved;
        platformState.quitRequested = false;
        Sys_ConsoleReset();
    }
    state.counters["core_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_IdleServerCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSleepCpu(benchmark::State& state) {
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpuStart = CpuSeconds();
        const int64_t start = NowNs();
        BareSleepLoop(10000000000LL);
        cpu = CpuSeconds() - cpuStart;
        wall = static_cast<double>(NowNs() - start) * 1e-9;
    }
    state.counters["core_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_BareSleepCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU seconds a child has used so far, from /proc (user and system clock ticks).
double ChildCpuSeconds(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) return 0;
    char text[1024];
    size_t n = std::fread(text, 1, sizeof(text) - 1, f);
    std::fclose(f);
    text[n] = '\0';
    // Fields 14 and 15 follow the parenthesised command name.
    const char* p = std::strrchr(text, ')');
    if (p == nullptr) return 0;
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return 0;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Starts a child with stdin and stdout on /dev/null; body runs in it and never returns.
template <class Body>
pid_t StartChild(Body body) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        body();
        _exit(0);
    }
    return pid;
}

// Ten seconds of the child's CPU once it has settled, in percent of one core.
double IdlePercent(pid_t pid) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double cpuStart = ChildCpuSeconds(pid);
    const int64_t start = NowNs();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double cpu = ChildCpuSeconds(pid) - cpuStart;
    const double wall = static_cast<double>(NowNs() - start) * 1e-9;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 100.0 * cpu / wall;
}

void BM_IdleProgramCpu(benchmark::State& state) {
    double percent = 0;
    char folder[] = "/tmp/orvan-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    for (auto _ : state) {
        pid_t pid = StartChild([&folder] {
            setenv("XDG_DATA_HOME", folder, 1);
            execl(ORVAN_PROGRAM, ORVAN_PROGRAM, static_cast<char*>(nullptr));
        });
        percent = IdlePercent(pid);
    }
    std::string remove = std::string("rm -rf '") + folder + "'";
    if (std::system(remove.c_str()) != 0) state.SkipWithError("could not remove the save folder");
    state.counters["core_percent"] = percent;
}
BENCHMARK(BM_IdleProgramCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSleepProcessCpu(benchmark::State& state) {
    double percent = 0;
    for (auto _ : state) {
        pid_t pid = StartChild([] { BareSleepLoop(60000000000LL); });
        percent = IdlePercent(pid);
    }
    state.counters["core_percent"] = percent;
}
BENCHMARK(BM_BareSleepProcessCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
