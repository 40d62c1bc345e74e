// The benchmark main: starts the library with quiet services, then runs every benchmark.
#include "baselib/Lib.h"
#include "baselib/simd/Simd.h"
#include "sys/Sys.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    hxLib::systemService = hxSysInstance();
    hxLib::commonService = &TestCommon();
    hxLib::cvarService = &TestCVars();
    hxLib::fileService = &TestFileSystem();
    hxLib::Init();
    // The processor the engine and the game select for this machine, as they run.
    hxSIMD::SelectProcessor("bench", false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    hxLib::ShutDown();
    return 0;
}
