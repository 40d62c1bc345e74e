// The base library's service pointers, start-up and shutdown.
#include "baselib/Lib.h"

#include "framework/Common.h"

#include <cstdio>

hxSys* hxLib::systemService = nullptr;
hxCommon* hxLib::commonService = nullptr;
hxCVarSystem* hxLib::cvarService = nullptr;
hxFileSystem* hxLib::fileService = nullptr;

void hxLib::Init() {}

void hxLib::ShutDown() {}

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
