// The base library's service pointers, start-up and shutdown.
#include "baselib/Lib.h"

#include "baselib/heap/Heap.h"
#include "baselib/simd/Simd.h"
#include "baselib/text/Str.h"
#include "framework/Common.h"

#include <cstdio>

hxSys* hxLib::systemService = nullptr;
hxCommon* hxLib::commonService = nullptr;
hxCVarSystem* hxLib::cvarService = nullptr;
hxFileSystem* hxLib::fileService = nullptr;

// The order matters: the SIMD processor needs memory, the math tables need the processor.
void hxLib::Init() {
    MemoryInit();
    hxStr::StartUpMemory();
    hxSIMD::CreateGeneric();
    // hxMath::Init() and hxPolynomial::Test() go here once math lands.
    // hxDict::Init() goes here once the dictionary lands.
}

void hxLib::ShutDown() {
    // hxDict::Shutdown() goes here once the dictionary lands.
    hxStr::ShutDownMemory();
    hxSIMD::Release();
    MemoryShutdown();
}

void hxLib::Error(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    commonService->Error("%s", text);
}

void hxLib::Warning(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    commonService->DeveloperWarning("%s", text);
}
